// The window table and the working copies of the current window's cursor
// and scroll state.  Only save_window_state and load_window_state move the
// twelve working fields between the globals and a record.
#include "buffer/buffer.h"
#include "display/display.h"

#include <cstring>

// Holds the current window's cursor and scroll state in globals, with a table of records that keep
// the same state for windows not being worked on. Switching takes two steps: save_window_state
// writes the globals to the current record, then load_window_state fills them from another. The
// load does not save, so skipping the first step loses the changes. A current_window of -1 means
// no window is loaded.
window_record window_table[MAX_WINDOWS];
int window_count = 0;
int current_window = -1;
line_record* current_head = nullptr;

line_record* current_line = nullptr;
line_record* top_line = nullptr;
line_record* bottom_line = nullptr;
int cursor_offset = 0;
int first_row = 1;
int last_row = 1;
int zone_top = 1;
int zone_bottom = 1;
int cursor_row = 1;
int cursor_column = 1;
int left_column = 1;
int goal_column = 1;

// Not part of the saved state: load_window_state derives it from the record's buffer_kind.
bool hex_display = false;
int current_direction = 1;
line_record* select_line = nullptr;
int select_offset = 0;
int screen_rows = 24;
int screen_columns = 80;

namespace {

// The default ruler: a stop every eighth position, 161 positions long.
char default_ruler[DEFAULT_RULER + 1];

const char* make_default_ruler()
{
    // Positions count from 0, so the stops fall at 0, 8, 16 and so on.
    for (int i = 0; i < DEFAULT_RULER; i++)
        default_ruler[i] = i % 8 == 0 ? 't' : ' ';
    default_ruler[DEFAULT_RULER] = '\0';
    return default_ruler;
}

} // namespace

const char* tab_ruler = make_default_ruler();
int tab_ruler_extent = DEFAULT_RULER;

void set_tab_ruler(const char* ruler, int extent)
{
    // The pointer is kept, not the text, so a caller's ruler must outlive its use here. With a
    // null ruler the extent is ignored.
    tab_ruler = ruler ? ruler : default_ruler;
    tab_ruler_extent = ruler ? extent : DEFAULT_RULER;
}

void save_window_state(void)
{
    if (current_window < 0)
        return;
    window_record* w = &window_table[current_window];
    w->current_line = current_line;
    w->top_line = top_line;
    w->bottom_line = bottom_line;
    w->cursor_offset = cursor_offset;
    w->first_row = first_row;
    w->last_row = last_row;
    w->zone_top = zone_top;
    w->zone_bottom = zone_bottom;
    w->cursor_row = cursor_row;
    w->cursor_column = cursor_column;
    w->left_column = left_column;
    w->goal_column = goal_column;
}

void load_window_state(int index)
{
    // Runs while the globals still describe the window being left; reloading the current window
    // skips it.
    if (index != current_window)
        mark_remove();
    const window_record* w = &window_table[index];
    current_window = index;
    current_head = w->head;
    current_line = w->current_line;
    top_line = w->top_line;
    bottom_line = w->bottom_line;
    cursor_offset = w->cursor_offset;
    first_row = w->first_row;
    last_row = w->last_row;
    zone_top = w->zone_top;
    zone_bottom = w->zone_bottom;
    cursor_row = w->cursor_row;
    cursor_column = w->cursor_column;
    left_column = w->left_column;
    goal_column = w->goal_column;
    hex_display = w->buffer_kind == KIND_HEX;
    // Has to follow the loads above, since it passes on the new window's rows.
    term_set_region(first_row, last_row);
}

int register_window(const char* file_name)
{
    // The table's last slot is never handed out here: with ten slots, indexes 0 to 8 are given and
    // then -1, with nothing changed.
    if (window_count >= MAX_WINDOWS - 1)
        return -1;
    window_record* w = &window_table[window_count];
    w->head = current_head;
    w->modified = 0;
    // Saves into the record of current_window, which is the new record only if the caller has
    // already set current_window to window_count.
    save_window_state();
    w->file_name = copy_string(file_name);
    return window_count++;
}

void reset_buffer_state(void)
{
    memset(window_table, 0, sizeof window_table);
    window_count = 0;
    // Until the next load, save_window_state now does nothing, so the reset values below cannot
    // reach a record.
    current_window = -1;
    current_head = nullptr;
    current_line = top_line = bottom_line = nullptr;
    cursor_offset = 0;
    first_row = last_row = zone_top = zone_bottom = cursor_row = 1;
    cursor_column = left_column = goal_column = 1;
    hex_display = false;
    current_direction = 1;
    select_line = nullptr;
    select_offset = 0;
    // Brings back the default ruler with its full extent, whatever the 0 says. The screen size is
    // not reset.
    set_tab_ruler(nullptr, 0);
}
