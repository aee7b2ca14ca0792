// The VT100 of the in-process tests and the benchmarks.
#include "tests/support/vt100.h"

// Supplies a fixed string table that start_vt100_terminal hands to the terminal layer before
// beginning it and allocating its screen.
const char* const VT100_STRINGS[TS_COUNT] = {
    "",         "",         "\033[%d;%dH", "\033[%d;%dr", "\033[7m", "\033[m", "\007",
    "\033[%dM", "\033[%dL", "\033[2J",     "\033[K",      "\033M",   "\033D",  "\033[%dC",
    "\033[%dD", "\r\n",     "[EOB]",       "\r",          "\033[J",
};

void start_vt100_terminal(int rows, int columns)
{
    terminal_description description;
    // The cast only fits the field's type; these are string literals and must not be written
    // through.
    for (int i = 0; i < TS_COUNT; i++)
        description.strings[i] = const_cast<char*>(VT100_STRINGS[i]);
    description.pc_mode = false;
    term_set_description(&description);
    term_begin();
    term_allocate_screen(rows, columns);
}
