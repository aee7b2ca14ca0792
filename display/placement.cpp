// Cursor placement after a change or a motion, on the working copies of the
// current window: the cursor row is kept inside the window's zone by
// scrolling, and a window whose buffer ends above its last row is scrolled
// down so that it shows as many lines as the buffer has.  Everything here
// walks only the lines between the cursor and the window's rows.
#include "display/display.h"
#include "buffer/buffer.h"

int keep_cursor_in_zone(void)
{
    if (cursor_row > zone_bottom) {
        int scrolled = win_scroll_up(cursor_row - zone_bottom);
        cursor_row -= scrolled;
        return scrolled;
    }
    if (cursor_row < zone_top) {
        int scrolled = win_scroll_down(zone_top - cursor_row);
        cursor_row += scrolled;
        return scrolled;
    }
    return 0;
}

void fill_window_end(void)
{
    if (bottom_line || !current_head)
        return;
    int rows = last_row - first_row + 1;
    int lines = 0;
    for (const line_record* line = top_line ? top_line : current_head->next;
         line != current_head; line = line->next) {
        // More lines than rows: the buffer does not end in the window, and
        // bottom_line was stale.
        if (++lines >= rows) {
            win_bottom_line(current_window);
            return;
        }
    }
    int end_row = first_row + lines;
    if (end_row < last_row)
        cursor_row += win_scroll_down(last_row - end_row);
}

int place_cursor(void)
{
    cursor_column = column_of_offset(current_line, cursor_offset);
    keep_cursor_in_zone();
    fill_window_end();
    term_move(cursor_row, cursor_column);
    goal_column = cursor_column;
    return cursor_column;
}

void cursor_up(int count)
{
    const line_record* first_line = current_head->next;
    int moved = 0;
    if (current_line != first_line && count > 0) {
        while (moved < count && current_line != first_line) {
            current_line = current_line->prev;
            cursor_row--;
            moved++;
        }
    }
    if (moved < count)
        note_failure();
    int end = column_of_offset(current_line, current_line->length);
    if (goal_column < end) {
        cursor_column = offset_of_column(current_line, goal_column, &cursor_offset).first_column;
    } else {
        cursor_offset = current_line->length;
        cursor_column = end;
    }
    keep_cursor_in_zone();
}
