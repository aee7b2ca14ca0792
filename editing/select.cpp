// The select range: one end is the position select_line / select_offset,
// the other the cursor.  This file starts a range and measures it; the
// display shows it (its highlighting is brought up to date at every update).
#include "editing/editing.h"
#include "display/display.h"

void select_start(void)
{
    mark_remove();
    windows.select_line = view.current_line;
    windows.select_offset = view.cursor_offset;
    hint_rows(windows.current, view.cursor_row, view.cursor_row);
}

int select_distance(void)
{
    if (!windows.select_line)
        return 0;
    int side = compare_position(windows.select_line, windows.select_offset);
    return distance_to(windows.select_line, windows.select_offset, side);
}
