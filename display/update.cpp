// The update: the redraw hints turned into screen output, once per pass of
// the editing loop and before every wait for a key.  The rows the hints
// moved are moved on the terminal first (line deletion and insertion in a
// scrolling region), then the dirty rows are drawn from their windows, the
// select range's highlighting is brought up to date, the position
// indicator drawn where it changed, and the cursor put at the current
// window's cursor.  The rows a prompt or a message display holds are left
// alone until they are given back; their hints wait.
//
// Nothing else in the editor draws windows: code above the display records
// hints (windows/) and calls the display's own operations for prompts,
// messages and the few texts shown for a moment.
#include "display/display.h"

#include <cstring>
#include <string>

display_state display = {24, 80};

namespace {

struct update_state {
    std::string indicator;      // the position indicator's text; empty: none shown
    int indicator_start;        // screen column where the indicator last began
    int reserved_first;         // rows a prompt or a message display holds; 0: none
    int reserved_last;
    bool reserved_disturbed;    // the screen was cleared or written over under them
    bool cursor_held;           // a prompt or a message display places the cursor
    int defining_window;        // window titled "Defining key..."; -1: none
    int override_window;        // window whose title row shows override_text; -1: none
    std::string override_text;
    int partner_window;         // window of the character shown in reverse video for a
                                // moment (a bracket's partner); -1: none
    int partner_row;            // its screen row, and its display column in the
    int partner_column;         // line (the window's sideways scroll taken off when drawn)
    char partner_character;     // the character
};

const update_state fresh_state = {std::string(), 0, 0, 0, false, false, -1, -1, std::string(),
                                  -1, 0, 0, ' '};
update_state state = fresh_state;

bool reserved(int row)
{
    return state.reserved_first > 0 && row >= state.reserved_first && row <= state.reserved_last;
}

bool dirty(int row)
{
    return row >= 1 && row <= hints.rows && hints.dirty[row - 1] && !reserved(row);
}

// The scrolling region a move is made in: the window's text rows when the
// move ends on its last row (where the region usually is already), else the
// rows of the move.
void apply_move(const row_move& m)
{
    int top = m.top, bottom = m.bottom;
    for (int w = 0; w < windows.count; w++) {
        const window_view* v = view_of_window(w);
        if (!windows.table[w].hidden && m.bottom == v->last_row && m.top >= v->first_row) {
            top = v->first_row;
            break;
        }
    }
    term_set_region(top, bottom);
    term_move_screen(m.top, 1);
    if (m.n > 0)
        term_delete_lines(m.n);
    else
        term_insert_lines(-m.n);
}

void draw_indicator(int row)
{
    const char* shown = state.indicator.c_str();
    int length = static_cast<int>(state.indicator.size());
    int start = display.columns - length + 1; // screen column
    if (start < 1) {
        shown += 1 - start; // a screen narrower than the text shows its end
        start = 1;
    }
    if (state.indicator_start < start) {
        term_move_screen(row, state.indicator_start);
        term_clear_eol();
    }
    term_move_screen(row, start);
    term_reverse_on();
    term_put(shown);
    term_reverse_off();
    state.indicator_start = start;
}

// Draws window w's dirty title and text rows; true when its title was drawn.
bool draw_dirty_rows(int w)
{
    const window_view* v = view_of_window(w);
    bool title = dirty(v->first_row - 1);
    if (title && w == state.override_window) {
        // Shown once: the next time the title row is drawn, the title is.
        draw_window_title(w, state.override_text.c_str());
        state.override_window = -1;
    } else if (title) {
        draw_window_title(w, nullptr);
    }
    for (int row = v->first_row; row <= v->last_row; row++) {
        if (!dirty(row))
            continue;
        int end = row;
        while (end < v->last_row && dirty(end + 1))
            end++;
        draw_window_rows(w, row, end);
        row = end;
    }
    return title;
}

// The hints drawn: none is left but those of reserved rows.
void forget_drawn_hints(void)
{
    for (int row = 1; row <= hints.rows; row++)
        if (!reserved(row))
            hints.dirty[row - 1] = 0;
    hints.move_count = 0;
    hints.repaint = false;
    hints.indicator = false;
}

} // namespace

void display_update(void)
{
    if (!term_output_enabled() || term_columns() == 0 || windows.count == 0 ||
        windows.current < 0)
        return;
    if (hints.repaint) {
        // Also how a disturbed screen is put right: nothing about the
        // terminal is taken for granted.
        term_forget_terminal();
        term_clear_screen();
        set_pending_rows(0, 0);
        state.reserved_disturbed = state.reserved_first > 0;
        state.indicator_start = display.columns + 1;
    } else if (!moves_hidden()) {
        for (int i = 0; i < hints.move_count; i++)
            apply_move(hints.moves[i]);
    }
    // Rows are drawn with newlines from one to the next, which the terminal
    // takes only with a scrolling region it is known to hold.
    if (!term_region_known())
        term_set_region(view.first_row, view.last_row);
    if (!state.cursor_held)
        settle_select_range();
    bool indicator = hints.indicator;
    for (int w = 0; w < windows.count; w++) {
        if (windows.table[w].hidden)
            continue;
        if (draw_dirty_rows(w) && w == windows.current) {
            indicator = true;
            state.indicator_start = display.columns + 1; // the title cleared the row
        }
    }
    if (key_hint_row() > 0 && dirty(key_hint_row()))
        draw_key_hint();
    forget_drawn_hints();
    if (!state.cursor_held)
        draw_flash();
    if (!state.cursor_held && windows.select_line)
        show_select_range();
    int partner_column = state.partner_window >= 0 && state.partner_window < windows.count
                             ? state.partner_column -
                                   view_of_window(state.partner_window)->left_column + 1
                             : 0;
    if (partner_column >= 1 && partner_column <= display.columns &&
        !windows.table[state.partner_window].hidden && !state.cursor_held &&
        !reserved(state.partner_row)) {
        char text[2] = {state.partner_character, '\0'};
        term_move_screen(state.partner_row, partner_column);
        term_reverse_on();
        term_put(text);
        term_reverse_off();
    }
    int title_row = view.first_row - 1;
    if (indicator && !state.indicator.empty() && title_row >= 1 && !reserved(title_row))
        draw_indicator(title_row);
    if (!state.cursor_held)
        term_move(view.cursor_row, view.cursor_column);
}

void display_ready_for_key(bool typed_ahead)
{
    if (!typed_ahead)
        display_update();
    term_flush();
}

void win_set_indicator(const char* text)
{
    const char* shown = text ? text : "";
    if (state.indicator == shown)
        return;
    // An indicator that goes leaves its row to the title.
    if (!shown[0] && windows.current >= 0)
        hint_title(windows.current);
    state.indicator = shown;
    hints.indicator = true;
}

void win_show_in_title(int window, const char* text)
{
    state.override_window = window;
    state.override_text = text ? text : "";
    hint_title(window);
}

void win_redraw_title(int window)
{
    if (window == state.override_window)
        state.override_window = -1;
    hint_title(window);
}

void win_title_defining(int window)
{
    state.defining_window = window;
}

int defining_window(void)
{
    return state.defining_window;
}

void show_at_cursor(const char* text)
{
    display_update();
    term_move(view.cursor_row, view.cursor_column);
    term_reverse_on();
    term_put(text);
    term_reverse_off();
}

void show_matching_cell(int window, int row, int column, char character)
{
    clear_matching_cell();
    if (window < 0 || window >= windows.count || column < 1)
        return;
    const window_view* v = view_of_window(window);
    if (row < v->first_row || row > v->last_row)
        return;
    state.partner_window = window;
    state.partner_row = row;
    state.partner_column = column;
    state.partner_character = character;
}

void clear_matching_cell(void)
{
    if (state.partner_window < 0)
        return;
    if (state.partner_window < windows.count)
        hint_rows(state.partner_window, state.partner_row, state.partner_row);
    state.partner_window = -1;
}

row_hold reserve_rows(int first, int last)
{
    display_update();
    row_hold previous = {state.reserved_first, state.reserved_last, state.reserved_disturbed,
                         state.cursor_held};
    state.reserved_first = first;
    state.reserved_last = last;
    state.reserved_disturbed = false;
    state.cursor_held = true;
    return previous;
}

void release_rows(const row_hold& previous)
{
    // A hold inside another (messages shown while a prompt waits) wrote
    // over the outer one's rows where they meet.
    bool over = previous.first > 0 && state.reserved_first > 0 &&
                previous.first <= state.reserved_last && state.reserved_first <= previous.last;
    state.reserved_first = previous.first;
    state.reserved_last = previous.last;
    state.reserved_disturbed = previous.disturbed || over;
    state.cursor_held = previous.cursor_held;
}

bool reserved_rows_disturbed(void)
{
    bool disturbed = state.reserved_disturbed;
    state.reserved_disturbed = false;
    return disturbed;
}

void show_on_fresh_row(const char* text)
{
    display_update();
    term_set_region(1, display.rows);
    term_move_screen(display.rows, 1);
    term_newline();
    term_reverse_on();
    term_put(text);
    term_reverse_off();
    term_flush();
}

void display_suspend_output(void)
{
    term_output_off();
}

void display_resume_output(void)
{
    term_output_on();
    hint_repaint();
}

bool display_output_on(void)
{
    return term_output_enabled();
}

void display_leave_clearing(int row)
{
    display_update();
    if (row > 0) {
        term_move_screen(row, 1);
        term_clear_eos();
    }
    term_end();
    term_flush();
}

void display_return(void)
{
    term_begin();
    term_invalidate_rows(1, display.rows);
    hint_repaint();
}

void reset_update_state(void)
{
    state = fresh_state;
    state.indicator_start = display.columns;
}
