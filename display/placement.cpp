// Scrolling a window and placing its cursor, on the window's view (the
// working copy for the current window): the cursor row is kept inside the
// window's zone by scrolling, and a window whose buffer ends above its last
// row is scrolled down so that it shows as many lines as the buffer has.
// A scroll moves the view's lines and records what the screen must do (the
// window's rows moved, the rows that come into view drawn); nothing is
// drawn here.  Everything walks only the lines between the cursor and the
// window's rows.
#include "display/display.h"

namespace {

line_record* bottom_of(line_record* head, line_record* top, int first, int last)
{
    line_record* line = top ? top : head->next;
    for (int row = first; row < last; row++) {
        if (line == head)
            return nullptr;
        line = line->next;
    }
    return line;
}

bool usable(int w)
{
    return w >= 0 && w < windows.count && windows.table[w].head;
}

} // namespace

void win_bottom_line(int window)
{
    if (window < 0)
        window = windows.current;
    if (!usable(window))
        return;
    window_view* v = view_of_window(window);
    v->bottom_line = bottom_of(windows.table[window].head, v->top_line, v->first_row, v->last_row);
}

int scroll_window_up(int w, int n)
{
    if (!usable(w))
        return 0;
    window_view* v = view_of_window(w);
    line_record* head = windows.table[w].head;
    int k = 0;
    while (k < n && v->bottom_line && v->bottom_line != head) {
        v->top_line = v->top_line->next;
        v->bottom_line = v->bottom_line->next;
        k++;
    }
    if (k == 0)
        return 0;
    if (k > v->last_row - v->first_row) {
        hint_rows(w, v->first_row, v->last_row);
        return k;
    }
    hint_move(v->first_row, v->last_row, k);
    hint_rows(w, v->last_row - k + 1, v->last_row);
    return k;
}

int scroll_window_down(int w, int n)
{
    if (!usable(w))
        return 0;
    window_view* v = view_of_window(w);
    const line_record* first_line = windows.table[w].head->next;
    int k = 0;
    while (k < n && v->top_line != first_line) {
        v->top_line = v->top_line->prev;
        k++;
    }
    if (k > 0) {
        if (k > v->last_row - v->first_row) {
            hint_rows(w, v->first_row, v->last_row);
        } else {
            hint_move(v->first_row, v->last_row, -k);
            hint_rows(w, v->first_row, v->first_row + k - 1);
        }
    }
    win_bottom_line(w);
    return k;
}

int win_scroll_up(int n)
{
    return scroll_window_up(windows.current, n);
}

int win_scroll_down(int n)
{
    return scroll_window_down(windows.current, n);
}

int keep_window_in_zone(int w)
{
    window_view* v = view_of_window(w);
    if (v->cursor_row > v->zone_bottom) {
        int scrolled = scroll_window_up(w, v->cursor_row - v->zone_bottom);
        v->cursor_row -= scrolled;
        return scrolled;
    }
    if (v->cursor_row < v->zone_top) {
        int scrolled = scroll_window_down(w, v->zone_top - v->cursor_row);
        v->cursor_row += scrolled;
        return scrolled;
    }
    return 0;
}

int keep_cursor_in_zone(void)
{
    return keep_window_in_zone(windows.current);
}

void fill_end_of_window(int w)
{
    if (!usable(w))
        return;
    window_view* v = view_of_window(w);
    line_record* head = windows.table[w].head;
    if (v->bottom_line)
        return;
    int rows = v->last_row - v->first_row + 1;
    int lines = 0;
    for (const line_record* line = v->top_line ? v->top_line : head->next; line != head;
         line = line->next) {
        // More lines than rows: the buffer does not end in the window, and
        // bottom_line was stale.
        if (++lines >= rows) {
            win_bottom_line(w);
            return;
        }
    }
    int end_row = v->first_row + lines;
    if (end_row < v->last_row)
        v->cursor_row += scroll_window_down(w, v->last_row - end_row);
}

void fill_window_end(void)
{
    fill_end_of_window(windows.current);
}

int place_cursor(void)
{
    view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
    keep_cursor_in_zone();
    fill_window_end();
    view.goal_column = view.cursor_column;
    return view.cursor_column;
}

void cursor_up(int count)
{
    const line_record* first_line = windows.current_head->next;
    int moved = 0;
    if (view.current_line != first_line && count > 0) {
        while (moved < count && view.current_line != first_line) {
            view.current_line = view.current_line->prev;
            view.cursor_row--;
            moved++;
        }
    }
    if (moved < count)
        note_failure();
    view.cursor_offset = offset_at_goal(view.current_line, view.goal_column, &view.cursor_column);
    keep_cursor_in_zone();
}
