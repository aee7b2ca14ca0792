// The position indicator and the line number it shows.  Lines carry no
// numbers, so the number of the cursor's line is kept in a cache: one line
// with its number, taken in one window.  Each lookup walks from the cached
// line towards the cursor's line in both directions at once, so it costs
// the lines the cursor moved; only an invalid cache costs a count from the
// first line.  Code that links lines into or out of the buffer keeps the
// cache valid through the notes below (or drops it with
// note_lines_changed).
#include "editing/editing.h"
#include "display/display.h"

#include <cstdio>
#include <cstring>

namespace {

// Notes that would walk further than this from the cached line drop the
// cache instead: the next lookup then counts once from the first line.
constexpr int NOTE_WALK_LIMIT = 1 << 16;

line_number_cache& cache = editing.line_number;

bool cache_usable(void)
{
    return cache.valid && cache.window == windows.current && cache.head == windows.current_head;
}

void remember(const line_record* line, int number)
{
    cache.valid = true;
    cache.window = windows.current;
    cache.head = windows.current_head;
    cache.line = line;
    cache.number = number;
}

int count_from_first_line(void)
{
    int number = 1;
    for (const line_record* line = windows.current_head->next; line != view.current_line;
         line = line->next) {
        if (line == windows.current_head)
            break; // not in this buffer: take the end of the buffer
        number++;
        editing.line_number_steps++;
    }
    return number;
}

// Walks from the cached line in both directions until one walker meets
// current_line; 0 when neither does (the cache does not belong to this
// buffer's lines any more).
int walk_from_cache(void)
{
    return walk_to_line(cache.line, cache.number, view.current_line, -1);
}

// Where line lies against the cached line: -1 before, 0 the same, +1 after;
// 2 when that is further away than NOTE_WALK_LIMIT lines (or not found).
int side_of_cache(const line_record* line)
{
    return side_of_line(cache.line, line, windows.current_head, NOTE_WALK_LIMIT);
}

// The current window, where its buffer's line count is kept; -1 when the
// current buffer is not a window's.
int tally_window(void)
{
    if (windows.current < 0 || windows.current >= windows.count ||
        windows.table[windows.current].head != windows.current_head)
        return -1;
    return windows.current;
}

void tally_add(int lines)
{
    window_add_lines(tally_window(), lines);
}

void tally_forget(void)
{
    window_forget_line_count(tally_window());
}

} // namespace

int walk_to_line(const line_record* from, int number, const line_record* target, long long limit)
{
    if (from == target)
        return number;
    const line_record* forward = from;
    const line_record* backward = from;
    int forward_number = number, backward_number = number;
    bool forward_alive = from != windows.current_head;
    bool backward_alive = true;
    for (long long step = 0; (limit < 0 || step < limit) && (forward_alive || backward_alive);
         step++) {
        if (forward_alive) {
            forward = forward->next;
            forward_number++;
            editing.line_number_steps++;
            if (forward == target)
                return forward_number;
            forward_alive = forward != windows.current_head;
        }
        if (backward_alive) {
            if (backward->prev == windows.current_head) {
                backward_alive = false;
            } else {
                backward = backward->prev;
                backward_number--;
                editing.line_number_steps++;
                if (backward == target)
                    return backward_number;
            }
        }
    }
    return 0;
}

int buffer_line_count(void)
{
    int w = tally_window();
    int lines = 0;
    if (window_line_count(w, &lines))
        return lines;
    lines = count_lines(windows.current_head);
    if (w >= 0)
        window_set_line_count(w, lines);
    return lines;
}

void note_buffer_line_count(int window, int lines)
{
    window_set_line_count(window, lines);
}

int current_line_number(void)
{
    // The end of the buffer has the number after the last line's.
    int lines = 0;
    if (view.current_line == windows.current_head && window_line_count(tally_window(), &lines)) {
        remember(view.current_line, lines + 1);
        return lines + 1;
    }
    if (view.current_line == windows.current_head->next) {
        remember(view.current_line, 1);
        return 1;
    }
    int number = cache_usable() ? walk_from_cache() : 0;
    if (number <= 0)
        number = count_from_first_line();
    remember(view.current_line, number);
    return number;
}

void note_current_line_number(int number)
{
    remember(view.current_line, number);
}

void note_lines_changed(void)
{
    cache.valid = false;
    tally_forget();
}

void note_line_replaced(const line_record* old_line, const line_record* new_line)
{
    if (cache_usable() && cache.line == old_line)
        cache.line = new_line;
}

void note_lines_inserted(const line_record* after, int count)
{
    if (count > 0)
        tally_add(count);
    if (!cache_usable() || count <= 0)
        return;
    // Inserted after the head: at the start of the buffer, before every line.
    int side = after == windows.current_head ? -1 : side_of_cache(after);
    if (side == 2)
        cache.valid = false;
    else if (side < 0)
        cache.number += count;
}

void note_lines_removing(const line_record* first, int count)
{
    if (count > 0) {
        int lines = 0; // the head is no line
        const line_record* line = first;
        for (int i = 0; i < count && line != windows.current_head; i++, line = line->next)
            lines++;
        if (lines < count)
            tally_forget();
        else
            tally_add(-lines);
    }
    if (!cache_usable() || count <= 0)
        return;
    const line_record* line = first;
    for (int i = 0; i < count; i++, line = line->next) {
        if (line == windows.current_head) {
            cache.valid = false; // a range through the head is no range of lines
            return;
        }
        if (line == cache.line) {
            // The cached line goes: the line after the range takes the
            // number of the range's first line.
            const line_record* after = line;
            for (int j = i; j < count; j++)
                after = after->next;
            cache.line = after;
            cache.number -= i;
            return;
        }
    }
    int side = side_of_cache(first);
    if (side == 2)
        cache.valid = false;
    else if (side < 0)
        cache.number -= count;
}

void show_position_indicator(void)
{
    if (!editing_setup.show_position || !display_output_on()) {
        win_set_indicator(nullptr);
        return;
    }
    char text[128];
    snprintf(text, sizeof text, "%cRec %d,Byt %d,Col %d%s%s",
             windows.direction > 0 ? '>' : '<', current_line_number(), view.cursor_offset + 1,
             view.cursor_column - view.left_column + 1, editing_setup.overstrike ? ",Ovr" : "",
             editing_setup.box_cut ? ",Box" : "");
    win_set_indicator(text);
}
