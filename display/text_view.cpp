// The text view: the whole screen as a scrolling terminal, for the help
// viewer.  While it is open the screen is its own (the update leaves every
// row alone), text goes onto the bottom row and a newline scrolls the whole
// screen up; prompts read their answers on the bottom row too.  Closing it
// gives the rows back and has the whole screen painted again.
#include "display/display.h"

#include <string>

namespace {

constexpr int TAB_WIDTH = 8; // a tab in the text goes to the next multiple of 8

struct text_view_state {
    bool open;       // the view holds the screen
    row_hold outer;  // what held rows before it
    int column;      // 0-based column of the cursor on the bottom row
};

text_view_state state = {false, {}, 0};

} // namespace

void text_view_open(void)
{
    if (state.open)
        return;
    state.outer = reserve_rows(1, display.rows);
    state.open = true;
    state.column = 0;
    term_set_region(1, display.rows);
    term_move_screen(display.rows, 1);
    term_newline();
    term_flush();
}

bool text_view_is_open(void)
{
    return state.open;
}

void text_view_put(const char* text, int length, bool reverse)
{
    if (!state.open)
        return;
    // Tabs become blanks; what the glyphs cannot show they show as "?".
    std::string shown;
    for (int i = 0; i < length && text[i]; i++) {
        if (text[i] == '\t') {
            int to = (state.column + static_cast<int>(shown.size())) / TAB_WIDTH * TAB_WIDTH +
                     TAB_WIDTH;
            shown.append(static_cast<size_t>(to - state.column) - shown.size(), ' ');
        } else {
            shown += text[i];
        }
    }
    if (state.column >= display.columns)
        return;
    term_move_screen(display.rows, state.column + 1);
    if (reverse)
        term_reverse_on();
    term_put(shown.c_str());
    if (reverse)
        term_reverse_off();
    state.column += static_cast<int>(shown.size());
}

void text_view_newline(void)
{
    if (!state.open)
        return;
    term_set_region(1, display.rows);
    term_move_screen(display.rows, 1);
    term_newline();
    state.column = 0;
}

void text_view_clear_row(void)
{
    if (!state.open)
        return;
    term_move_screen(display.rows, 1);
    term_clear_eol();
    state.column = 0;
}

void text_view_close(void)
{
    if (!state.open)
        return;
    state.open = false;
    release_rows(state.outer);
    if (windows.current >= 0)
        term_set_region(view.first_row, view.last_row);
    hint_repaint();
}

void reset_text_view(void)
{
    state = text_view_state{false, {}, 0};
}
