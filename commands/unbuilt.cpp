// The work of line-mode commands that later parts of the editor carry out:
// the help viewer.
// The dispatcher has already read and checked the command line; until each
// feature is built it fails as a command that cannot act does:
// note_failure, nothing shown.  Replace a stub by removing it here and
// defining it where it belongs.
#include "commands/commands.h"

#include "buffer/buffer.h"

void show_help(const char*)
{
    note_failure();
}
