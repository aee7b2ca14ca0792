// The history of changes: undo and redo, many levels, for every change.
//
// Every change to the text of a buffer is told here just before it is made
// and recorded by position, never by line record (the line layer builds a
// new record for most changes): a line number, a byte offset, the bytes
// the change removes (a line end counting one character, with the line's
// LINE_CR_END and LINE_MARKED flags) and the number of characters it
// inserts.  A SORT is recorded as the order it gives the lines.  The
// records of one step are kept oldest first in the step's pieces; to
// revert a step, its records are reverted newest first, each by removing
// what it inserted and inserting what it removed, and what the reverting
// removes is written as the records of the reverting itself, which is what
// the step holds once it is undone: redoing is reverting the revert.  So a
// history holds the removed text and the positions, never a copy of a
// buffer, and a step of a single character costs a few bytes.
//
// Numbering a line is the costly part on a long buffer, so the line last
// numbered is kept (buffer/'s numbered line, which free_line forgets and
// the line layer moves to a rebuilt record): a change near the last one
// costs the lines between them, so a SUBST walking forward and its undo
// walking back cost the lines they pass, and typing on one line nothing.
//
// A record, in the step's bytes:
//   TEXT_CHANGE, line, offset, inserted, k, then k times (length, bytes,
//   flags of the line end that follows them) and (length, bytes): the
//   removed text, k line ends in it
//   LINE_ORDER, first line, count, count * 4 bytes (the order, little-endian)
// followed by the record's length written backward (read from its last
// byte), so that the records can be walked newest first.  Numbers are
// unsigned LEB128.
#include "editing/editing.h"
#include "display/display.h"
#include "keyboard/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

history_recorder recorder;

namespace {

constexpr unsigned char TEXT_CHANGE = 0;
constexpr unsigned char LINE_ORDER = 1;
constexpr int LINE_END_FLAGS = LINE_CR_END | LINE_MARKED;
// A walk from a known line that goes further gives way to the buffer's ends.
constexpr int WALK_LIMIT = 1 << 16;

const char DROPPED[] = "The oldest undo steps are dropped: the history is kept within SET UNDO.";
const char TOO_BIG[] = "That change is too big to undo within SET UNDO; nothing before it can be "
                       "undone.";
const char BROKEN[] = "The undo history no longer fits the text and has been dropped.";

// ---------------------------------------------------------------------------
// Record bytes

// Where a record goes: a step of a history (recording, the history
// counting its bytes), or a step of its own (the records a revert writes,
// which then replace the step's).  Small pieces gather here first, so that
// a record of a few bytes reaches its step in one append.
struct record_writer {
    change_history* history;  // null: a step of its own
    history_step* step;
    size_t record_length;     // bytes of the record written so far
    unsigned char staged[64]; // bytes not yet in the step
    size_t staged_length;
};

record_writer writer_to(change_history* history, history_step* step)
{
    record_writer w;
    w.history = history;
    w.step = step;
    w.record_length = 0;
    w.staged_length = 0;
    return w;
}

void flush(record_writer& w)
{
    if (w.staged_length == 0)
        return;
    if (w.history)
        history_append(w.history, w.step, w.staged, w.staged_length);
    else
        step_append(w.step, w.staged, w.staged_length);
    w.staged_length = 0;
}

void put(record_writer& w, const void* bytes, size_t count)
{
    w.record_length += count;
    if (w.staged_length + count > sizeof w.staged) {
        flush(w);
        if (count > sizeof w.staged) {
            if (w.history)
                history_append(w.history, w.step, bytes, count);
            else
                step_append(w.step, bytes, count);
            return;
        }
    }
    memcpy(w.staged + w.staged_length, bytes, count);
    w.staged_length += count;
}

// A number takes at most ten bytes.
unsigned char* room_for_number(record_writer& w)
{
    if (w.staged_length + 10 > sizeof w.staged)
        flush(w);
    return w.staged + w.staged_length;
}

void put_number(record_writer& w, unsigned long long value)
{
    unsigned char* out = room_for_number(w);
    unsigned char* start = out;
    do {
        unsigned char b = value & 0x7F;
        value >>= 7;
        *out++ = static_cast<unsigned char>(value ? b | 0x80 : b);
    } while (value);
    w.staged_length += static_cast<size_t>(out - start);
    w.record_length += static_cast<size_t>(out - start);
}

// A record of about `size` bytes begins: it is to lie in one piece of the
// step.
void begin_record(record_writer& w, unsigned char tag, size_t size)
{
    step_reserve(w.step, size);
    w.record_length = 0;
    put(w, &tag, 1);
}

// The record's length, most significant group first, every byte but the
// first with its high bit set: read from the end, the byte without it is
// the last one.
void end_record(record_writer& w)
{
    unsigned long long length = w.record_length;
    unsigned char groups[10];
    int n = 0;
    do {
        groups[n++] = length & 0x7F;
        length >>= 7;
    } while (length);
    unsigned char* out = room_for_number(w);
    for (int i = 0; i < n; i++)
        *out++ = static_cast<unsigned char>(groups[n - 1 - i] | (i == 0 ? 0 : 0x80));
    w.staged_length += static_cast<size_t>(n);
    flush(w);
}

unsigned long long read_number(const unsigned char*& p, const unsigned char* end)
{
    unsigned long long value = 0;
    int shift = 0;
    while (p < end && shift < 64) {
        unsigned char b = *p++;
        value |= static_cast<unsigned long long>(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80))
            break;
    }
    return value;
}

// One record as read.
struct change_record {
    unsigned char tag;
    long long line;
    long long offset;                 // TEXT_CHANGE
    long long inserted;
    long long line_ends;              // in the removed text
    const unsigned char* removed;     // the removed text's pieces
    const unsigned char* end;         // the end of the record's fields
    long long count;                  // LINE_ORDER: lines
    const unsigned char* order;       //   and their order
};

// The record that ends at `end` (its length after it); *start: where it
// begins.  False when the bytes are no record.
bool read_record(const unsigned char* base, const unsigned char* end, const unsigned char** start,
                 change_record* r)
{
    const unsigned char* p = end;
    unsigned long long length = 0;
    int shift = 0;
    size_t trailer = 0;
    for (;;) {
        if (p == base || shift >= 63)
            return false;
        unsigned char b = *--p;
        trailer++;
        length |= static_cast<unsigned long long>(b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80))
            break;
    }
    if (length == 0 || length > static_cast<size_t>(p - base))
        return false;
    const unsigned char* q = p - length;
    *start = q;
    *r = change_record();
    r->end = p;
    r->tag = *q++;
    r->line = static_cast<long long>(read_number(q, p));
    if (r->tag == TEXT_CHANGE) {
        r->offset = static_cast<long long>(read_number(q, p));
        r->inserted = static_cast<long long>(read_number(q, p));
        r->line_ends = static_cast<long long>(read_number(q, p));
        r->removed = q;
        return true;
    }
    if (r->tag == LINE_ORDER) {
        r->count = static_cast<long long>(read_number(q, p));
        r->order = q;
        return r->count >= 0 && static_cast<unsigned long long>(p - q) ==
                                    4ULL * static_cast<unsigned long long>(r->count);
    }
    return false;
}

// One piece of a removed text: bytes, and the flags of the line end after
// them (the last piece has none).
struct text_piece {
    const char* bytes;
    long long length;
    int flags;
};

bool read_piece(const unsigned char*& p, const unsigned char* end, bool last, text_piece* piece)
{
    piece->length = static_cast<long long>(read_number(p, end));
    if (piece->length < 0 || piece->length > end - p)
        return false;
    piece->bytes = reinterpret_cast<const char*>(p);
    p += piece->length;
    piece->flags = 0;
    if (!last) {
        if (p >= end)
            return false;
        piece->flags = *p++ & LINE_END_FLAGS;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Line numbers

bool is_head(const line_record* line)
{
    return line == windows.current_head;
}

// The bytes of line from offset on ("" for a line without text).
const char* text_from(const line_record* line, long long offset)
{
    return line->text ? line->text + offset : "";
}

bool numbered_usable(void)
{
    return model.numbered.line && model.numbered.head == windows.current_head;
}

bool cache_usable(void)
{
    const line_number_cache& c = editing.line_number;
    return c.valid && c.line && c.window == windows.current && c.head == windows.current_head;
}

// The 1-based number of a line of the current buffer (its head: the
// number after the last line's); 0 when it is none of its lines.
int number_of(const line_record* line)
{
    const line_record* head = windows.current_head;
    if (line == head->next)
        return 1;
    if (numbered_usable()) {
        // The line last numbered or one beside it: SUBST going on to the
        // next line, its undo coming back.
        const numbered_line& known = model.numbered;
        if (known.line == line)
            return known.number;
        if (known.line->next == line)
            return known.number + 1;
        if (known.line->prev == line && line != head)
            return known.number - 1;
    }
    const line_number_cache& c = editing.line_number;
    if (cache_usable() && c.line == line)
        return c.number;
    int number = 0;
    if (numbered_usable())
        number = walk_to_line(model.numbered.line, model.numbered.number, line, WALK_LIMIT);
    if (!number && cache_usable())
        number = walk_to_line(c.line, c.number, line, WALK_LIMIT);
    if (number)
        return number;
    int lines = buffer_line_count();
    if (line == head)
        return lines + 1;
    // From both ends of the buffer at once: the cost is the nearer end.
    const line_record* forward = head->next;
    const line_record* backward = head->prev;
    int forward_number = 1, backward_number = lines;
    while (forward != head || backward != head) {
        if (forward == line)
            return forward_number;
        if (backward == line)
            return backward_number;
        if (forward != head) {
            forward = forward->next;
            forward_number++;
        }
        if (backward != head) {
            backward = backward->prev;
            backward_number--;
        }
    }
    return 0;
}

// The line with number n (lines + 1: the head); null when there is none,
// from the known line nearest to it.
line_record* line_at(long long n)
{
    line_record* head = windows.current_head;
    if (n < 1)
        return nullptr;
    struct anchor {
        line_record* line;
        long long number;
    };
    anchor best = {head->next, 1};
    auto consider = [&](const line_record* line, long long number) {
        long long d = number > n ? number - n : n - number;
        long long b = best.number > n ? best.number - n : n - best.number;
        if (d < b)
            best = {const_cast<line_record*>(line), number};
    };
    if (numbered_usable())
        consider(model.numbered.line, model.numbered.number);
    if (cache_usable())
        consider(editing.line_number.line, editing.line_number.number);
    long long distance = best.number > n ? best.number - n : n - best.number;
    if (distance > WALK_LIMIT) {
        long long lines = buffer_line_count();
        if (n > lines + 1)
            return nullptr;
        consider(head, lines + 1);
    }
    line_record* line = best.line;
    long long number = best.number;
    if (line == head && number > n) {
        line = head->prev;
        number--;
    }
    while (number < n) {
        if (is_head(line))
            return nullptr;
        line = line->next;
        number++;
    }
    while (number > n) {
        line = line->prev;
        number--;
        if (is_head(line))
            return nullptr;
    }
    return line;
}

void remember_line(const line_record* line, int number)
{
    if (line && !is_head(line) && number > 0)
        set_numbered_line(line, windows.current_head, number);
    else
        model.numbered.line = nullptr;
}

// ---------------------------------------------------------------------------
// Recording

// The current buffer's history when its changes are recorded; null
// otherwise.  A change that goes unrecorded leaves the known line number
// behind, so it is forgotten.
change_history* recording_history(void)
{
    if (recorder.quiet > 0)
        return nullptr;
    int w = windows.current;
    change_history* h = window_history(w);
    bool recorded = h && windows.table[w].head == windows.current_head &&
                    !windows.table[w].is_directory && editing_setup.undo_max_steps != 0 &&
                    !(recorder.lost_serial == recorder.key_serial && recorder.lost_history == h);
    if (!recorded) {
        if (numbered_usable())
            model.numbered.line = nullptr;
        bool kept = h && (history_last_done(h) || history_next_undone(h));
        if (kept && editing_setup.undo_max_steps == 0)
            clear_history(h, false);
        return nullptr;
    }
    return h;
}

// The cursor after the last done step, numbered while its line is still
// one of the buffer's (before the buffer changes again).
void number_pending_cursor(change_history* h)
{
    if (!h->after_line)
        return;
    history_step* step = history_last_done(h);
    int number = number_of(h->after_line);
    if (step && number > 0) {
        step->after_line = number;
        step->after_offset = h->after_offset;
    }
    h->after_line = nullptr;
}

// The step the key's changes go into: the one it opened, the typing step
// before it that a typed character continues, or a new one.
history_step* step_for(change_history* h, int line, int offset, bool one_line)
{
    number_pending_cursor(h);
    history_step* last = history_last_done(h);
    if (last && h->open_serial == recorder.key_serial) {
        if (!recorder.key_typing)
            last->typing = false;
        return last;
    }
    if (last && one_line && recorder.key_typing && last->typing &&
        last->serial == recorder.key_serial - 1 && !history_next_undone(h) &&
        h->saved_id != last->id && last->join_line == line && last->join_offset == offset) {
        last->serial = recorder.key_serial;
        last->after_line = 0;
        h->open_serial = recorder.key_serial;
        return last;
    }
    // Where the key began, while nothing of this buffer has changed since.
    line_record* cursor = view.current_line;
    int cursor_offset = view.cursor_offset;
    line_record* select = windows.select_line;
    int select_offset = windows.select_offset;
    if (recorder.key_window == windows.table[windows.current].serial_number &&
        recorder.key_head == windows.current_head) {
        cursor = recorder.key_line;
        cursor_offset = recorder.key_offset;
        select = recorder.key_select_line;
        select_offset = recorder.key_select_offset;
    }
    int before = number_of(cursor);
    int select_number = select ? number_of(select) : 0;
    history_step* step = history_add_step(h);
    step->serial = recorder.key_serial;
    step->before_line = before > 0 ? before : line;
    step->before_offset = before > 0 ? cursor_offset : offset;
    step->select_line = select_number;
    step->select_offset = select_offset;
    step->typing = recorder.key_typing;
    h->open_serial = recorder.key_serial;
    if (editing_setup.undo_max_steps > 0 &&
        history_drop_oldest(h, editing_setup.undo_max_steps, -1) > 0 && !h->told_dropped) {
        h->told_dropped = true;
        recorder.tell_dropped = true;
    }
    return step;
}

// After a record: where a typed character would continue the step, the
// line now known, and the memory limit kept (the oldest steps go first; a
// step that alone exceeds it cannot be kept).
void finish_change(change_history* h, history_step* step, const line_record* known, int number,
                   int line, long long join_offset)
{
    if (step->typing && join_offset >= 0) {
        step->join_line = line;
        step->join_offset = static_cast<int>(join_offset);
    } else {
        step->join_line = 0;
    }
    remember_line(known, number);
    long long limit = editing_setup.undo_max_bytes;
    if (limit < 0 || h->bytes <= static_cast<size_t>(limit))
        return;
    if (history_drop_oldest(h, -1, limit) > 0 && !h->told_dropped) {
        h->told_dropped = true;
        recorder.tell_dropped = true;
    }
    if (h->bytes <= static_cast<size_t>(limit))
        return;
    clear_history(h, false);
    recorder.lost_serial = recorder.key_serial;
    recorder.lost_history = h;
    recorder.tell_lost = true;
}

// A line of the buffer that cannot be found: what follows is not
// recorded, and nothing before it can be undone.
void lose_history(change_history* h)
{
    clear_history(h, false);
    recorder.lost_serial = recorder.key_serial;
    recorder.lost_history = h;
    model.numbered.line = nullptr;
}

// The fields of a text record before its removed text, which holds
// `removed` bytes in line_ends + 1 pieces.
void put_text_header(record_writer& w, long long line, long long offset, long long inserted,
                     long long line_ends, long long removed)
{
    size_t pieces = static_cast<size_t>(line_ends) + 1;
    begin_record(w, TEXT_CHANGE, 64 + static_cast<size_t>(removed) + 11 * pieces);
    put_number(w, static_cast<unsigned long long>(line));
    put_number(w, static_cast<unsigned long long>(offset));
    put_number(w, static_cast<unsigned long long>(inserted));
    put_number(w, static_cast<unsigned long long>(line_ends));
}

void put_piece(record_writer& w, const char* bytes, long long length)
{
    put_number(w, static_cast<unsigned long long>(length));
    put(w, bytes, static_cast<size_t>(length));
}

void put_flags(record_writer& w, int flags)
{
    unsigned char byte = static_cast<unsigned char>(flags & LINE_END_FLAGS);
    put(w, &byte, 1);
}

// A change about to be recorded: where its record goes and the number of
// the line it names.
struct change_start {
    record_writer w;
    int number;
};

// The step for a change at (line, offset), opened or joined (one_line: a
// change inside the line, which a typed character may be); false when the
// change is not recorded.  The head stands for the end of the buffer.
bool start_change(const line_record* line, int offset, bool one_line, change_start* c)
{
    change_history* h = recording_history();
    if (!h)
        return false;
    c->number = number_of(line);
    if (c->number == 0) {
        lose_history(h);
        return false;
    }
    c->w = writer_to(h, step_for(h, c->number, offset, one_line));
    return true;
}

void finish(change_start& c, const line_record* known, int number, long long join_offset)
{
    finish_change(c.w.history, c.w.step, known, number, c.number, join_offset);
}

// A change inside one line: `removed` bytes (given) at offset, `inserted`
// bytes in their place.
void record_in_line(const line_record* line, int offset, const char* removed, int removed_length,
                    int inserted)
{
    change_start c;
    if ((removed_length <= 0 && inserted <= 0) || !start_change(line, offset, true, &c))
        return;
    put_text_header(c.w, c.number, offset, inserted, 0, removed_length);
    put_piece(c.w, removed, removed_length);
    end_record(c.w);
    finish(c, line, c.number, static_cast<long long>(offset) + inserted);
}

// ---------------------------------------------------------------------------
// Reverting

// Removes `count` characters at (x, offset), written first as the removed
// text of a record into w (whose header says `inserted`); answers the line
// that now has x's number (the head when x went), or null when the text
// has fewer characters there.  *line_ends: the line ends removed.
line_record* remove_characters(line_record* x, int offset, long long count, record_writer& w,
                               long long line, long long inserted, long long* removed_ends)
{
    // Where the removal ends, and the line ends inside it.
    line_record* end = x;
    long long end_offset = offset;
    long long left = count;
    long long line_ends = 0;
    for (;;) {
        long long rest = (is_head(end) ? 0 : end->length) - end_offset;
        if (left <= rest)
            break;
        if (is_head(end))
            return nullptr;
        left -= rest + 1;
        end = end->next;
        end_offset = 0;
        line_ends++;
    }
    end_offset += left;
    // Removing the last line end leaves the line's first part without one:
    // only a whole last line (or the empty one) goes.
    if (is_head(end) && line_ends > 0 && offset > 0)
        return nullptr;
    *removed_ends = line_ends;
    put_text_header(w, line, offset, inserted, line_ends, count - line_ends);
    const line_record* piece = x;
    long long from = offset;
    for (long long i = 0; i < line_ends; i++) {
        put_piece(w, text_from(piece, from), piece->length - from);
        put_flags(w, piece->flags);
        piece = piece->next;
        from = 0;
    }
    put_piece(w, is_head(piece) ? "" : text_from(piece, from), end_offset - from);
    if (line_ends == 0) {
        remove_bytes(&x, offset, static_cast<int>(end_offset));
        return x;
    }
    hold_line(&end);
    remove_bytes(&x, offset, x->length);
    long long between = line_ends - 1;
    if (between > 0) {
        line_record* first = x->next;
        note_lines_removing(first, static_cast<int>(between));
        x->next = end;
        end->prev = x;
        line_record* gone = first;
        for (long long i = 0; i < between; i++) {
            line_record* next = gone->next;
            move_references(gone, 0, 0, x, 0, offset);
            free_line(gone);
            gone = next;
        }
    }
    if (!is_head(end))
        remove_bytes(&end, 0, static_cast<int>(end_offset));
    let_go_line(&end);
    join_with_next(&x);
    return x;
}

// `count` pieces of a removed text read into new lines linked after
// `after`, each with the flags of its line end; answers the last of them
// (`after` itself for none), or null when the record is short.
line_record* link_pieces(const unsigned char*& p, const unsigned char* end, long long count,
                         line_record* after)
{
    line_record* before = after;
    long long linked = 0;
    bool sound = true;
    for (; linked < count; linked++) {
        text_piece piece;
        if (!read_piece(p, end, false, &piece)) {
            sound = false;
            break;
        }
        line_record* line = new_line_text(piece.bytes, static_cast<int>(piece.length));
        line->flags |= piece.flags;
        insert_line_after(line, after);
        after = line;
    }
    if (linked > 0)
        note_lines_inserted(before, static_cast<int>(linked));
    return sound ? after : nullptr;
}

// Inserts the removed text of r at (x, offset); answers the line that now
// has x's number, or null when the text cannot go there.
line_record* insert_removed(line_record* x, int offset, const change_record& r)
{
    const unsigned char* p = r.removed;
    text_piece piece;
    if (r.line_ends == 0) {
        if (!read_piece(p, r.end, true, &piece))
            return nullptr;
        if (piece.length > 0) {
            if (is_head(x))
                return nullptr;
            insert_bytes(&x, offset, piece.bytes, static_cast<int>(piece.length));
        }
        return x;
    }
    if (is_head(x)) {
        // New last lines, each with its line end.
        line_record* last = x->prev;
        if (!link_pieces(p, r.end, r.line_ends, last))
            return nullptr;
        if (!read_piece(p, r.end, true, &piece) || piece.length != 0)
            return nullptr;
        return last->next;
    }
    if (!read_piece(p, r.end, false, &piece))
        return nullptr;
    split_line(&x, offset);
    insert_bytes(&x, offset, piece.bytes, static_cast<int>(piece.length));
    x->flags = (x->flags & ~LINE_END_FLAGS) | piece.flags;
    line_record* after = link_pieces(p, r.end, r.line_ends - 1, x);
    if (!after || !read_piece(p, r.end, true, &piece))
        return nullptr;
    line_record* rest = after->next;
    insert_bytes(&rest, 0, piece.bytes, static_cast<int>(piece.length));
    return x;
}

// The characters of r's removed text.
long long removed_characters(const change_record& r)
{
    const unsigned char* p = r.removed;
    long long total = 0;
    text_piece piece;
    for (long long i = 0; i <= r.line_ends; i++) {
        if (!read_piece(p, r.end, i == r.line_ends, &piece))
            return -1;
        total += piece.length + (i < r.line_ends ? 1 : 0);
    }
    return total;
}

// What is learnt while a step is reverted.
struct revert_result {
    int lines_touched;   // 1: every change was inside one line, of number line
    long long line;
    bool lines_moved;    // line ends came or went, or lines were reordered
};

bool revert_text(const change_record& r, history_step* out, revert_result* result)
{
    line_record* x = line_at(r.line);
    if (!x || r.offset < 0 || r.offset > (is_head(x) ? 0 : x->length))
        return false;
    long long inserted = removed_characters(r);
    if (inserted < 0)
        return false;
    remember_line(x, static_cast<int>(r.line));
    record_writer w = writer_to(nullptr, out);
    int offset = static_cast<int>(r.offset);
    long long removed_ends = 0;
    if (r.inserted > 0) {
        x = remove_characters(x, offset, r.inserted, w, r.line, inserted, &removed_ends);
        if (!x)
            return false;
    } else {
        put_text_header(w, r.line, offset, inserted, 0, 0);
        put_piece(w, "", 0);
    }
    x = insert_removed(x, offset, r);
    if (!x)
        return false;
    end_record(w);
    remember_line(x, static_cast<int>(r.line));
    if (result->lines_touched == 0 || (result->lines_touched == 1 && result->line == r.line)) {
        result->lines_touched = 1;
        result->line = r.line;
    } else {
        result->lines_touched = 2;
    }
    result->lines_moved = result->lines_moved || r.line_ends > 0 || removed_ends > 0;
    return true;
}

// A reordering of count lines undone: the contents now at place i go back
// to place order[i]; the record of that is the inverse order.
bool revert_order(const change_record& r, history_step* out, revert_result* result)
{
    if (r.count <= 0 || r.count > 0x7FFFFFFF)
        return false;
    int n = static_cast<int>(r.count);
    line_record* first = line_at(r.line);
    if (!first || is_head(first))
        return false;
    size_t count = static_cast<size_t>(n);
    int* order = static_cast<int*>(allocate(count * sizeof(int)));
    unsigned char* seen = static_cast<unsigned char*>(allocate(count));
    memset(seen, 0, count);
    bool sound = true;
    for (size_t i = 0; i < count && sound; i++) {
        const unsigned char* b = r.order + 4 * i;
        unsigned v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24;
        sound = v < count && !seen[v];
        if (sound) {
            seen[v] = 1;
            order[i] = static_cast<int>(v);
        }
    }
    release(seen);
    line_record** lines = static_cast<line_record**>(allocate(count * sizeof(line_record*)));
    line_record* line = first;
    for (size_t i = 0; i < count && sound; i++, line = line->next) {
        sound = !is_head(line);
        lines[i] = line;
    }
    if (!sound) {
        release(lines);
        release(order);
        return false;
    }
    struct contents {
        char* text;
        int length;
        int flags;
    };
    contents* now = static_cast<contents*>(allocate(count * sizeof(contents)));
    for (size_t i = 0; i < count; i++)
        now[i] = {lines[i]->text, lines[i]->length, lines[i]->flags & ~LINE_IN_SLAB};
    // The spots remembered on the lines follow their contents.
    int places[MAX_MARKS];
    for (int m = 0; m < editing.mark_count; m++) {
        places[m] = -1;
        for (size_t i = 0; i < count && editing.marks[m].window == windows.current; i++)
            if (editing.marks[m].line == lines[i])
                places[m] = static_cast<int>(i);
    }
    for (size_t i = 0; i < count; i++) {
        line_record* to = lines[order[i]];
        to->text = now[i].text;
        to->length = now[i].length;
        to->flags = (to->flags & LINE_IN_SLAB) | now[i].flags;
        forget_line_columns(to);
    }
    for (int m = 0; m < editing.mark_count; m++)
        if (places[m] >= 0)
            editing.marks[m].line = lines[order[places[m]]];
    record_writer w = writer_to(nullptr, out);
    begin_record(w, LINE_ORDER, 64 + 4 * count);
    put_number(w, static_cast<unsigned long long>(r.line));
    put_number(w, count);
    unsigned char* inverse = static_cast<unsigned char*>(allocate(4 * count));
    for (size_t i = 0; i < count; i++) {
        unsigned v = static_cast<unsigned>(i);
        unsigned char* b = inverse + 4 * static_cast<size_t>(order[i]);
        b[0] = v & 0xFF;
        b[1] = (v >> 8) & 0xFF;
        b[2] = (v >> 16) & 0xFF;
        b[3] = (v >> 24) & 0xFF;
    }
    put(w, inverse, 4 * count);
    end_record(w);
    release(inverse);
    release(now);
    release(lines);
    release(order);
    remember_line(first, static_cast<int>(r.line));
    result->lines_touched = 2;
    result->lines_moved = true;
    return true;
}

// Reverts the records of step, newest first, into out (the records of the
// reverting, in the order it made them).  False on a record that does not
// fit the text.
bool revert_changes(const history_step* step, history_step* out, revert_result* result)
{
    for (const history_chunk* piece = step->newest; piece; piece = piece->older) {
        const unsigned char* base = piece->bytes;
        const unsigned char* end = base + piece->length;
        while (end > base) {
            const unsigned char* start = nullptr;
            change_record r;
            if (!read_record(base, end, &start, &r))
                return false;
            bool done = r.tag == TEXT_CHANGE ? revert_text(r, out, result)
                                             : revert_order(r, out, result);
            if (!done)
                return false;
            end = start;
        }
    }
    return true;
}

// The cursor at (line number, offset): on its row when the window shows
// the line, else with the line brought into the window's zone.  Answers
// whether the window kept its lines on their rows.
bool place_cursor_at(int number, int offset)
{
    line_record* line = line_at(number);
    if (!line) {
        line = windows.current_head;
        number = number_of(line);
    }
    const line_record* top = view.top_line;
    const line_record* shown = view.top_line;
    int row = view.first_row;
    while (shown && shown != line && !is_head(shown) && row < view.last_row) {
        shown = shown->next;
        row++;
    }
    bool kept = shown == line;
    if (kept) {
        view.current_line = line;
        view.cursor_row = row;
        view.cursor_offset = is_head(line) ? 0 : offset < 0 ? 0 : offset > line->length ? line->length : offset;
    } else {
        go_to_line_record(line, offset);
    }
    place_cursor();
    win_bottom_line(windows.current);
    if (view.current_line == line)
        note_current_line_number(number);
    return kept && view.top_line == top;
}

// Reverts the last done step (undo) or the next undone one (redo).
// False when the history does not fit the text (it is then dropped).
bool revert_step(change_history* h, history_step* step, bool undoing)
{
    // The select range goes first, its highlighting with it; an undo puts
    // back the one the step began with.
    bool selecting = windows.select_line != nullptr;
    mark_remove();
    history_step out = history_step();
    revert_result result = {0, 0, false};
    recorder.quiet++;
    bool sound = revert_changes(step, &out, &result);
    recorder.quiet--;
    if (!sound) {
        step_release(&out);
        clear_history(h, false);
        model.numbered.line = nullptr;
        recorder.tell_broken = true;
        hint_window(windows.current);
#if KQ_CHECKS
        check_failed("the undo history does not fit the text");
#endif
        return false;
    }
    step_fit(&out);
    history_take_changes(h, step, &out);
    if (undoing)
        history_mark_undone(h);
    else
        history_mark_redone(h);
    int line = undoing ? step->before_line : step->after_line;
    int offset = undoing ? step->before_offset : step->after_offset;
    if (line <= 0) {
        line = static_cast<int>(result.line > 0 ? result.line : 1);
        offset = 0;
    }
    bool kept = place_cursor_at(line, offset);
    if (undoing && step->select_line > 0) {
        line_record* select = line_at(step->select_line);
        if (select) {
            windows.select_line = select;
            windows.select_offset = is_head(select) ? 0
                                    : step->select_offset > select->length ? select->length
                                                                           : step->select_offset;
        }
    }
    if (kept && result.lines_touched == 1 && !result.lines_moved && !selecting &&
        !windows.select_line && result.line == line)
        hint_rows(windows.current, view.cursor_row, view.cursor_row);
    else
        hint_window(windows.current);
    if (history_at_saved(h))
        window_set_unmodified(windows.current);
    else
        window_set_modified();
    hint_title(windows.current);
    return true;
}

// The step the key (or a playback) has open takes no more changes: the
// cursor now is where it left it.
void close_open_step(change_history* h)
{
    if (h->open_serial < 0)
        return;
    h->open_serial = -1;
    h->after_line = view.current_line;
    h->after_offset = view.cursor_offset;
}

// After an undo or redo inside a key, changes the key makes later begin
// where the undo left the cursor.
void recapture_key(void)
{
    recorder.key_window = windows.table[windows.current].serial_number;
    recorder.key_head = windows.current_head;
    recorder.key_line = view.current_line;
    recorder.key_offset = view.cursor_offset;
    recorder.key_select_line = windows.select_line;
    recorder.key_select_offset = windows.select_offset;
}

// Up to n steps undone or redone; the number done.
int revert_steps(int n, bool undoing)
{
    change_history* h = window_history(windows.current);
    if (!h || in_directory_window())
        return 0;
    close_open_step(h);
    number_pending_cursor(h);
    int done = 0;
    for (; done < n; done++) {
        history_step* step = undoing ? history_last_done(h) : history_next_undone(h);
        if (!step || !revert_step(h, step, undoing))
            break;
    }
    if (done > 0)
        recapture_key();
    return done;
}

int revert_key(int n, bool undoing)
{
    if (n <= 0)
        return 0;
    if (revert_steps(n, undoing) < n) {
        ring_bell();
        note_failure();
        return -1;
    }
    return 0;
}

// The limit's text: a number of steps, or of megabytes with "M" or "MB".
bool parse_limit(const char* text, long long* steps, long long* bytes)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p < '0' || *p > '9')
        return false;
    char* stop = nullptr;
    long long value = strtoll(p, &stop, 10);
    if (value < 0 || value > (1LL << 40))
        return false;
    p = stop;
    while (*p == ' ' || *p == '\t')
        p++;
    bool megabytes = false;
    if (*p == 'm' || *p == 'M') {
        megabytes = true;
        p++;
        if (*p == 'b' || *p == 'B')
            p++;
    }
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p)
        return false;
    if (value == 0) {
        *steps = 0;
        *bytes = -1;
    } else if (megabytes) {
        *steps = -1;
        *bytes = value << 20;
    } else {
        *steps = value;
        *bytes = -1;
    }
    return true;
}

// The limit in force as its setting's text.
void write_limit(void)
{
    // The limits stay below 2^40: the text fits.
    char text[32];
    if (editing_setup.undo_max_steps == 0)
        snprintf(text, sizeof text, "0");
    else if (editing_setup.undo_max_steps > 0)
        snprintf(text, sizeof text, "%lld", editing_setup.undo_max_steps);
    else
        snprintf(text, sizeof text, "%lldM", editing_setup.undo_max_bytes >> 20);
    size_t room = sizeof editing_setup.undo_limit;
    strncpy(editing_setup.undo_limit, text, room - 1);
    editing_setup.undo_limit[room - 1] = '\0';
}

} // namespace

// ---------------------------------------------------------------------------
// The key and its step

void history_key(signed char key, int count, bool fresh, bool direct)
{
    if (fresh) {
        recorder.key_serial++;
        // The steps the keys before made take no more changes; their
        // cursor afterwards is where those keys left it.
        for (int w = 0; w < windows.count; w++) {
            change_history* h = window_history(w);
            if (h && h->open_serial >= 0) {
                const window_view* v = view_of_window(w);
                // A typing step may grow again with the next character.
                history_step* last = history_last_done(h);
                if (last && !last->typing)
                    step_fit(last);
                h->open_serial = -1;
                h->after_line = v->current_line;
                h->after_offset = v->cursor_offset;
            }
        }
        recorder.key_window = -1;
        if (windows.current >= 0 && windows.current < windows.count)
            recapture_key();
    }
    recorder.key_typing = fresh && direct && types_a_character(key, count);
}

int do_undo(int n)
{
    return revert_key(n, true);
}

int do_redo(int n)
{
    return revert_key(n, false);
}

int undo_steps(int n)
{
    return revert_steps(n, true);
}

int redo_steps(int n)
{
    return revert_steps(n, false);
}

void show_history_notices(void)
{
    bool any = false;
    if (recorder.tell_dropped) {
        msg_queue(DROPPED);
        any = true;
    }
    if (recorder.tell_lost) {
        msg_queue(TOO_BIG);
        any = true;
    }
    if (recorder.tell_broken) {
        msg_queue(BROKEN);
        any = true;
    }
    recorder.tell_dropped = recorder.tell_lost = recorder.tell_broken = false;
    if (any && windows.current >= 0)
        msg_show();
}

void apply_undo_limit(void)
{
    long long steps = 0, bytes = 0;
    if (!parse_limit(editing_setup.undo_limit, &steps, &bytes)) {
        write_limit();
        msg_queue("SET UNDO takes a number of steps, or of megabytes with M (256M).");
        return;
    }
    editing_setup.undo_max_steps = steps;
    editing_setup.undo_max_bytes = bytes;
    write_limit();
    // A lower limit holds at once.
    for (int w = 0; w < windows.count; w++) {
        change_history* h = window_history(w);
        if (!h)
            continue;
        if (steps == 0)
            clear_history(h, true);
        else
            history_drop_oldest(h, steps, bytes);
    }
}

void reset_history_state(void)
{
    recorder = history_recorder();
    recorder.key_window = -1;
    recorder.lost_serial = -1;
}

void pause_recording(void)
{
    recorder.quiet++;
}

void resume_recording(void)
{
    recorder.quiet--;
}

// ---------------------------------------------------------------------------
// What the changes tell

void record_change(const line_record* line, int offset, int removed, int inserted)
{
    record_in_line(line, offset, text_from(line, offset), removed, inserted);
}

void record_line_piece(const line_record* line, int offset, const char* removed,
                       int removed_length, int inserted)
{
    record_in_line(line, offset, removed, removed_length, inserted);
    if (recorder.quiet == 0)
        recorder.piece_line = line;
}

void record_line_text(const line_record* line, const char* text, int length)
{
    if (recorder.piece_line == line) {
        recorder.piece_line = nullptr;
        return;
    }
    // What lies between the bytes both texts begin and end with.
    int old_length = line->length;
    int prefix = 0;
    while (prefix < old_length && prefix < length && line->text[prefix] == text[prefix])
        prefix++;
    int suffix = 0;
    while (suffix < old_length - prefix && suffix < length - prefix &&
           line->text[old_length - 1 - suffix] == text[length - 1 - suffix])
        suffix++;
    record_change(line, prefix, old_length - prefix - suffix, length - prefix - suffix);
}

void record_line_end_removed(const line_record* line)
{
    change_start c;
    if (is_head(line) || !start_change(line, line->length, false, &c))
        return;
    put_text_header(c.w, c.number, line->length, 0, 1, 0);
    put_piece(c.w, "", 0);
    put_flags(c.w, line->flags);
    put_piece(c.w, "", 0);
    end_record(c.w);
    finish(c, line, c.number, -1);
}

void record_line_end_inserted(const line_record* line, int offset)
{
    if (is_head(line))
        offset = 0;
    else
        offset = offset < 0 ? 0 : offset > line->length ? line->length : offset;
    change_start c;
    if (!start_change(line, offset, false, &c))
        return;
    put_text_header(c.w, c.number, offset, 1, 0, 0);
    put_piece(c.w, "", 0);
    end_record(c.w);
    finish(c, line, c.number, -1);
}

void record_lines_removed(const line_record* first, int count)
{
    change_start c;
    if (count <= 0 || is_head(first) || !start_change(first, 0, false, &c))
        return;
    long long bytes = 0;
    const line_record* line = first;
    for (int i = 0; i < count && !is_head(line); i++, line = line->next)
        bytes += line->length;
    put_text_header(c.w, c.number, 0, 0, count, bytes);
    line = first;
    for (int i = 0; i < count && !is_head(line); i++, line = line->next) {
        put_piece(c.w, text_from(line, 0), line->length);
        put_flags(c.w, line->flags);
    }
    put_piece(c.w, "", 0);
    end_record(c.w);
    // The lines go: the one before them keeps its number.
    finish(c, first->prev, c.number - 1, -1);
}

void record_lines_inserted(const line_record* after, long long characters)
{
    // The lines go in where the line after `after` begins.
    change_start c;
    if (characters <= 0 || !start_change(after->next, 0, false, &c))
        return;
    put_text_header(c.w, c.number, 0, characters, 0, 0);
    put_piece(c.w, "", 0);
    end_record(c.w);
    finish(c, after, c.number - 1, -1);
}

void record_lines_reordered(const line_record* first, const int* order, int count)
{
    change_start c;
    if (count <= 0 || is_head(first) || !start_change(first, 0, false, &c))
        return;
    record_writer& w = c.w;
    begin_record(w, LINE_ORDER, 64 + 4 * static_cast<size_t>(count));
    put_number(w, static_cast<unsigned long long>(c.number));
    put_number(w, static_cast<unsigned long long>(count));
    unsigned char bytes[4096];
    size_t filled = 0;
    for (int i = 0; i < count; i++) {
        unsigned v = static_cast<unsigned>(order[i]);
        bytes[filled++] = v & 0xFF;
        bytes[filled++] = (v >> 8) & 0xFF;
        bytes[filled++] = (v >> 16) & 0xFF;
        bytes[filled++] = (v >> 24) & 0xFF;
        if (filled == sizeof bytes) {
            put(w, bytes, filled);
            filled = 0;
        }
    }
    put(w, bytes, filled);
    end_record(w);
    finish(c, first, c.number, -1);
}
