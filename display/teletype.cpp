// The teletype: a dialogue written line after line from the screen's last
// row upward, the whole screen scrolling like a printing terminal, for
// programs that run before any window exists (the configuration wizard).
// Answers are read on the last row through the prompt operations.
#include "display/display.h"

void teletype_begin(void)
{
    term_set_region(1, display.rows);
    term_clear_screen();
    term_move(display.rows, 1);
    term_newline();
}

void teletype_put(const char* text)
{
    term_put(text);
}

void teletype_clear_row(void)
{
    term_return();
    term_clear_eol();
}

void teletype_newline(void)
{
    term_newline();
}

void teletype_flush(void)
{
    term_flush();
}

void teletype_end(void)
{
    term_flush();
    term_end();
}
