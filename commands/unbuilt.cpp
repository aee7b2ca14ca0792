// The work of line-mode commands that later parts of the editor carry out:
// the sort itself, the help viewer, the calculator, the settings file, the
// search table, match windows, substitution and key-definition files.
// The dispatcher has already read and checked the command line; until each
// feature is built it fails as a command that cannot act does:
// note_failure, nothing shown.  Replace a stub by removing
// it here and defining it where it belongs.
#include "commands/commands.h"

#include "buffer/buffer.h"

int sort_lines(bool)
{
    note_failure();
    return -1;
}

void show_help(const char*)
{
    note_failure();
}

int calculate(const char*, int, char* output, int size)
{
    if (output && size > 0)
        output[0] = '\0';
    note_failure();
    return -1;
}

void store_settings(int)
{
    note_failure();
}

void restore_settings(int)
{
    note_failure();
}

// Not a command: SET SEARCH TABLE takes the table as unreadable and keeps
// the letter "n".
int load_search_table(char*, int)
{
    return 0;
}

int grep_command(bool)
{
    note_failure();
    return -1;
}

void substitute_command(const char*)
{
    note_failure();
}

int def_load(const char*)
{
    note_failure();
    return -1;
}

int def_unload(const char*)
{
    note_failure();
    return -1;
}
