// The one way the program ends.  terminate and fatal_exit sit in the bottom
// layer so that any layer may end the program; the terminal is put back as
// it was found through what the display hands down (set_exit_hooks), so no
// end, normal or fatal, leaves it in raw mode or on the editor's screen; on
// every end but a normal one the journal first marks the key being carried
// out (set_fatal_note).
#include "base/base.h"

#include <cstdio>
#include <cstdlib>

namespace {

// What the display and the journal do before the program goes; null until
// they say.
struct exit_hooks {
    void (*leave_screen)(void);     // the cursor to the last row, output sent
    void (*restore_terminal)(void); // the terminal's settings as they were found
    void (*note_fatal)(void);       // the journal marks the key being carried out
};

exit_hooks hooks;

void restore_terminal(void)
{
    fflush(stdout);
    if (hooks.restore_terminal)
        hooks.restore_terminal();
}

void note_fatal(void)
{
    if (hooks.note_fatal)
        hooks.note_fatal();
}

} // namespace

void set_exit_hooks(void (*leave_screen)(void), void (*restore)(void))
{
    hooks.leave_screen = leave_screen;
    hooks.restore_terminal = restore;
}

void set_fatal_note(void (*note)(void))
{
    hooks.note_fatal = note;
}

void terminate(int status)
{
    if (status != 0)
        note_fatal();
    restore_terminal();
    exit(status);
}

void fatal_exit(const char* message, int status)
{
    note_fatal();
    restore_terminal();
    fputs(printable_text(message).c_str(), stdout);
    fflush(stdout);
    exit(status);
}

void fatal_abort(const char* message)
{
    note_fatal();
    restore_terminal();
    fputs(printable_text(message).c_str(), stdout);
    fflush(stdout);
    abort();
}

void out_of_memory(void)
{
    if (hooks.leave_screen)
        hooks.leave_screen();
    fatal_exit("\r\n\nRan out of memory, sorry.\r\n", -1);
}
