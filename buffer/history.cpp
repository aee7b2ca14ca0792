// A buffer's history of changes as storage: an array of steps, the done
// ones oldest first and then the undone ones, each holding its change
// records in pieces of its own that grow from a few hundred bytes to a
// megabyte each (so a large step is written once, never copied, and holds
// little room beyond its records).  Dropping the oldest steps moves
// the start of the array on (it is moved down only when room is needed),
// so a limit reached at every key costs nothing per key.  The ids of the
// states are never given twice, so the state the file holds is recognised
// exactly when the buffer comes back to it, and never once that state can
// no longer be reached.
#include "buffer/buffer.h"

#include <cstring>

namespace {

// What a step costs besides its records.
constexpr size_t STEP_COST = sizeof(history_step);
// The room of a step's first piece, and the most a piece grows to (a
// larger record gets a piece of its own size).
constexpr size_t FIRST_PIECE = 256;
constexpr size_t LARGEST_PIECE = 1 << 20;

void free_step(change_history* h, history_step* step)
{
    h->bytes -= step->length + STEP_COST;
    step_release(step);
    *step = history_step();
}

// A new newest piece with room for at least `count` bytes.
void add_piece(history_step* step, size_t count)
{
    size_t room = step->newest ? step->newest->room * 2 : FIRST_PIECE;
    if (room > LARGEST_PIECE)
        room = LARGEST_PIECE;
    if (room < count)
        room = count;
    history_chunk* piece = static_cast<history_chunk*>(allocate(sizeof(history_chunk)));
    piece->older = step->newest;
    piece->bytes = static_cast<unsigned char*>(allocate(room));
    piece->length = 0;
    piece->room = room;
    step->newest = piece;
}

// Room for one more entry at the end of the array.
void make_room(change_history* h)
{
    if (h->end < h->room)
        return;
    if (h->first > 0) {
        int kept = h->end - h->first;
        memmove(h->steps, h->steps + h->first, static_cast<size_t>(kept) * sizeof(history_step));
        h->applied -= h->first;
        h->end -= h->first;
        h->first = 0;
        if (h->end < h->room)
            return;
    }
    int room = h->room < 16 ? 16 : h->room * 2;
    history_step* steps =
        static_cast<history_step*>(allocate(static_cast<size_t>(room) * sizeof(history_step)));
    if (h->end > 0)
        memcpy(steps, h->steps, static_cast<size_t>(h->end) * sizeof(history_step));
    release(h->steps);
    h->steps = steps;
    h->room = room;
}

void drop_undone(change_history* h)
{
    while (h->end > h->applied)
        free_step(h, &h->steps[--h->end]);
}

} // namespace

change_history* new_history(void)
{
    change_history* h = static_cast<change_history*>(allocate(sizeof(change_history)));
    *h = change_history();
    h->next_id = 1;
    h->saved_id = 0;
    h->open_serial = -1;
    return h;
}

void free_history(change_history* h)
{
    if (!h)
        return;
    for (int i = h->first; i < h->end; i++)
        step_release(&h->steps[i]);
    release(h->steps);
    release(h);
}

void clear_history(change_history* h, bool text_unchanged)
{
    long long state = history_state(h);
    for (int i = h->first; i < h->end; i++)
        free_step(h, &h->steps[i]);
    h->first = h->applied = h->end = 0;
    h->base_id = h->next_id++;
    if (text_unchanged && h->saved_id == state)
        h->saved_id = h->base_id;
    else if (!text_unchanged)
        h->saved_id = -1;
    h->open_serial = -1;
    h->after_line = nullptr;
}

long long history_state(const change_history* h)
{
    return h->applied > h->first ? h->steps[h->applied - 1].id : h->base_id;
}

history_step* history_last_done(change_history* h)
{
    return h->applied > h->first ? &h->steps[h->applied - 1] : nullptr;
}

history_step* history_next_undone(change_history* h)
{
    return h->end > h->applied ? &h->steps[h->applied] : nullptr;
}

int history_done_count(const change_history* h)
{
    return h->applied - h->first;
}

history_step* history_add_step(change_history* h)
{
    drop_undone(h);
    make_room(h);
    history_step* step = &h->steps[h->end++];
    *step = history_step();
    step->id = h->next_id++;
    h->applied = h->end;
    h->bytes += STEP_COST;
    return step;
}

void step_reserve(history_step* step, size_t count)
{
    history_chunk* piece = step->newest;
    if (!piece || piece->room - piece->length < count)
        add_piece(step, count);
}

void step_append(history_step* step, const void* bytes, size_t count)
{
    if (count == 0)
        return;
    history_chunk* piece = step->newest;
    if (!piece) {
        add_piece(step, count);
        piece = step->newest;
    }
    if (piece->length + count > piece->room) {
        // A record longer than its reservation: its piece grows, so that
        // the record stays in one piece.
        size_t room = piece->room * 2;
        while (room < piece->length + count)
            room *= 2;
        unsigned char* grown = static_cast<unsigned char*>(allocate(room));
        memcpy(grown, piece->bytes, piece->length);
        release(piece->bytes);
        piece->bytes = grown;
        piece->room = room;
    }
    memcpy(piece->bytes + piece->length, bytes, count);
    piece->length += count;
    step->length += count;
}

void step_fit(history_step* step)
{
    history_chunk* piece = step->newest;
    if (!piece || piece->room < (1 << 16) || piece->room - piece->length < piece->room / 4)
        return;
    unsigned char* fitted = static_cast<unsigned char*>(allocate(piece->length));
    memcpy(fitted, piece->bytes, piece->length);
    release(piece->bytes);
    piece->bytes = fitted;
    piece->room = piece->length;
}

void step_release(history_step* step)
{
    while (step->newest) {
        history_chunk* piece = step->newest;
        step->newest = piece->older;
        release(piece->bytes);
        release(piece);
    }
    step->length = 0;
}

void history_append(change_history* h, history_step* step, const void* bytes, size_t count)
{
    step_append(step, bytes, count);
    h->bytes += count;
}

void history_take_changes(change_history* h, history_step* step, history_step* from)
{
    h->bytes -= step->length;
    step_release(step);
    step->newest = from->newest;
    step->length = from->length;
    from->newest = nullptr;
    from->length = 0;
    h->bytes += step->length;
}

void history_mark_undone(change_history* h)
{
    if (h->applied > h->first)
        h->applied--;
    h->open_serial = -1;
}

void history_mark_redone(change_history* h)
{
    if (h->applied < h->end)
        h->applied++;
    h->open_serial = -1;
}

int history_drop_oldest(change_history* h, long long max_steps, long long max_bytes)
{
    int dropped = 0;
    while (h->applied - h->first > 1) {
        bool too_many = max_steps >= 0 && h->applied - h->first > max_steps;
        bool too_big = max_bytes >= 0 && h->bytes > static_cast<size_t>(max_bytes);
        if (!too_many && !too_big)
            break;
        h->base_id = h->steps[h->first].id;
        free_step(h, &h->steps[h->first]);
        h->first++;
        dropped++;
    }
    return dropped;
}

void history_note_saved(change_history* h)
{
    h->saved_id = history_state(h);
}

void history_note_unsaved(change_history* h)
{
    h->saved_id = -1;
}

bool history_at_saved(const change_history* h)
{
    return h->saved_id == history_state(h);
}

void set_numbered_line(const line_record* line, const line_record* head, int number)
{
    model.numbered.line = line;
    model.numbered.head = head;
    model.numbered.number = number;
}

void forget_numbered_line(const line_record* line)
{
    if (model.numbered.line == line)
        model.numbered.line = nullptr;
}

void numbered_line_moved(const line_record* from, const line_record* to)
{
    if (model.numbered.line == from)
        model.numbered.line = to;
}
