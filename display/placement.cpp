// Cursor placement after a change or a motion, on the working copies of the
// current window: the cursor row is kept inside the window's zone by
// scrolling, and a window whose buffer ends above its last row is scrolled
// down so that it shows as many lines as the buffer has.  Everything here
// walks only the lines between the cursor and the window's rows.
#include "display/display.h"
#include "buffer/buffer.h"

int keep_cursor_in_zone(void)
{
    if (view.cursor_row > view.zone_bottom) {
        int scrolled = win_scroll_up(view.cursor_row - view.zone_bottom);
        view.cursor_row -= scrolled;
        return scrolled;
    }
    if (view.cursor_row < view.zone_top) {
        int scrolled = win_scroll_down(view.zone_top - view.cursor_row);
        view.cursor_row += scrolled;
        return scrolled;
    }
    return 0;
}

void fill_window_end(void)
{
    if (view.bottom_line || !model.current_head)
        return;
    int rows = view.last_row - view.first_row + 1;
    int lines = 0;
    for (const line_record* line = view.top_line ? view.top_line : model.current_head->next;
         line != model.current_head; line = line->next) {
        // More lines than rows: the buffer does not end in the window, and
        // bottom_line was stale.
        if (++lines >= rows) {
            win_bottom_line(model.current_window);
            return;
        }
    }
    int end_row = view.first_row + lines;
    if (end_row < view.last_row)
        view.cursor_row += win_scroll_down(view.last_row - end_row);
}

int place_cursor(void)
{
    view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
    keep_cursor_in_zone();
    fill_window_end();
    term_move(view.cursor_row, view.cursor_column);
    view.goal_column = view.cursor_column;
    return view.cursor_column;
}

void cursor_up(int count)
{
    const line_record* first_line = model.current_head->next;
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
    int end = column_of_offset(view.current_line, view.current_line->length);
    if (view.goal_column < end) {
        view.cursor_column =
            offset_of_column(view.current_line, view.goal_column, &view.cursor_offset).first_column;
    } else {
        view.cursor_offset = view.current_line->length;
        view.cursor_column = end;
    }
    keep_cursor_in_zone();
}
