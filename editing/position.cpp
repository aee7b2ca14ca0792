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
    return cache.valid && cache.window == model.current_window && cache.head == model.current_head;
}

void remember(const line_record* line, int number)
{
    cache.valid = true;
    cache.window = model.current_window;
    cache.head = model.current_head;
    cache.line = line;
    cache.number = number;
}

int count_from_first_line(void)
{
    int number = 1;
    for (const line_record* line = model.current_head->next; line != view.current_line;
         line = line->next) {
        if (line == model.current_head)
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
    const line_record* forward = cache.line;
    const line_record* backward = cache.line;
    int forward_number = cache.number;
    int backward_number = cache.number;
    bool forward_alive = forward != model.current_head;
    bool backward_alive = true;
    if (cache.line == view.current_line)
        return cache.number;
    while (forward_alive || backward_alive) {
        if (forward_alive) {
            forward = forward->next;
            forward_number++;
            editing.line_number_steps++;
            if (forward == view.current_line)
                return forward_number;
            if (forward == model.current_head)
                forward_alive = false;
        }
        if (backward_alive) {
            if (backward->prev == model.current_head) {
                backward_alive = false;
            } else {
                backward = backward->prev;
                backward_number--;
                editing.line_number_steps++;
                if (backward == view.current_line)
                    return backward_number;
            }
        }
    }
    return 0;
}

// Where line lies against the cached line: -1 before, 0 the same, +1 after;
// 2 when that is further away than NOTE_WALK_LIMIT lines (or not found).
int side_of_cache(const line_record* line)
{
    return side_of_line(cache.line, line, model.current_head, NOTE_WALK_LIMIT);
}

} // namespace

int current_line_number(void)
{
    int number = cache_usable() ? walk_from_cache() : 0;
    if (number <= 0)
        number = count_from_first_line();
    remember(view.current_line, number);
    return number;
}

void note_lines_changed(void)
{
    cache.valid = false;
}

void note_line_replaced(const line_record* old_line, const line_record* new_line)
{
    if (cache_usable() && cache.line == old_line)
        cache.line = new_line;
}

void note_lines_inserted(const line_record* after, int count)
{
    if (!cache_usable() || count <= 0)
        return;
    // Inserted after the head: at the start of the buffer, before every line.
    int side = after == model.current_head ? -1 : side_of_cache(after);
    if (side == 2)
        cache.valid = false;
    else if (side < 0)
        cache.number += count;
}

void note_lines_removing(const line_record* first, int count)
{
    if (!cache_usable() || count <= 0)
        return;
    const line_record* line = first;
    for (int i = 0; i < count; i++, line = line->next) {
        if (line == model.current_head) {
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
    if (!editing_setup.show_position || !term_output_enabled())
        return;
    char text[128];
    snprintf(text, sizeof text, "%cRec %d,Byt %d,Col %d%s%s",
             model.current_direction > 0 ? '>' : '<', current_line_number(), view.cursor_offset + 1,
             view.cursor_column - view.left_column + 1, editing_setup.overstrike ? ",Ovr" : "",
             editing_setup.box_cut ? ",Box" : "");
    int length = static_cast<int>(strlen(text));
    const char* shown = text;
    int start = model.screen_columns - length + 1; // screen column
    if (start < 1) {
        shown += 1 - start; // a screen narrower than the text shows its end
        start = 1;
    }
    int row = view.first_row - 1;
    if (row < 1)
        return;
    // term_move takes text columns: screen column c is text column
    // c + left_column - 1.
    if (editing.indicator_start < start) {
        term_move(row, editing.indicator_start + view.left_column - 1);
        term_clear_eol();
    }
    term_move(row, start + view.left_column - 1);
    term_reverse_on();
    term_put(shown);
    term_reverse_off();
    editing.indicator_start = start;
}
