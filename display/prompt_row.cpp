// The prompt row: where a prompt and the answer being typed are shown, the
// last row of the current window (the screen's last row while no window is
// open, or while the text view holds the screen).  While a prompt is open its row is the prompt's: the display's
// update leaves it alone and keeps the cursor where the prompt put it.  The
// input line editor draws through these operations only; columns here are
// screen columns, 1-based, whatever the window's sideways scroll.
#include "display/display.h"

namespace {

int row_of_prompt = 0;  // the open prompt's row; 0: none
row_hold outer_hold = {}; // what held rows before the prompt

int shown_row(void)
{
    if (text_view_is_open())
        return display.rows;
    if (windows.count > 0 && windows.current >= 0)
        return view.last_row;
    return display.rows;
}

} // namespace

void prompt_open(void)
{
    row_of_prompt = shown_row();
    outer_hold = reserve_rows(row_of_prompt, row_of_prompt);
}

void prompt_close(void)
{
    term_return();
    term_flush();
    release_rows(outer_hold);
    row_of_prompt = 0;
}

bool prompt_disturbed(void)
{
    return reserved_rows_disturbed();
}

void prompt_label(const char* prompt)
{
    term_move_screen(row_of_prompt, 1);
    term_clear_eol();
    term_reverse_on();
    term_put(prompt);
    term_put(">");
    term_reverse_off();
}

void prompt_cursor(int column)
{
    term_move_in_row(row_of_prompt, column);
}

void prompt_put(int column, const char* text, bool reverse)
{
    prompt_cursor(column);
    if (reverse)
        term_reverse_on();
    term_put(text);
    if (reverse)
        term_reverse_off();
}

void prompt_clear_rest(void)
{
    term_clear_eol();
}

int prompt_columns(void)
{
    return term_columns();
}
