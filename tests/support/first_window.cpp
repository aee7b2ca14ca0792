// Window 0 as the editing loop's first window.
#include "tests/support/first_window.h"

#include "display/display.h"

// Fills a fresh record for the window, then loads it, has its bottom line found and saves it, in
// that order.
void show_first_window(line_record* head, const char* name, int kind, int last_row)
{
    window_record& w = model.window_table[0];
    w = window_record();
    w.head = head;
    w.file_name = copy_string(name);
    w.buffer_kind = kind;
    w.view.first_row = w.view.cursor_row = 2;
    w.view.last_row = last_row;
    // Derived from the first and last rows, so both must be set before this call.
    zone_rows zone = win_zone(w.view.first_row, w.view.last_row);
    w.view.zone_top = zone.top;
    w.view.zone_bottom = zone.bottom;
    w.view.current_line = w.view.top_line = head->next;
    w.view.cursor_column = w.view.left_column = w.view.goal_column = 1;
    model.window_count = 1;
    model.current_window = -1;
    load_window_state(0);
    win_bottom_line(0);
    save_window_state();
}
