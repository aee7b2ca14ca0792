// The work of line-mode commands that later parts of the editor carry out:
// the sort itself, the calculator and the match windows.
// The dispatcher has already read and checked the command line; until each
// feature is built it fails as a command that cannot act does:
// note_failure, nothing shown.  Replace a stub by removing it here and
// defining it where it belongs.
#include "commands/commands.h"

#include "buffer/buffer.h"

int sort_lines(bool)
{
    note_failure();
    return -1;
}

int calculate(const char*, int, char* output, int size)
{
    if (output && size > 0)
        output[0] = '\0';
    note_failure();
    return CALC_NOTHING;
}

int grep_command(bool)
{
    note_failure();
    return -1;
}
