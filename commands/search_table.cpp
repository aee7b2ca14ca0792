// The search table parameter's file: its name is brought into its unquoted
// and expanded form (in the parameter's own room, which it never passes)
// and the file read into the search engine's table.  Only a regular file is
// read: a FIFO or a device would hold the editor up with no key that gets
// out, so it counts as a file that cannot be opened.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "files/files.h"
#include "search/search.h"

#include <cstdio>
#include <cstring>

int load_search_table(char* name, int size)
{
    if (!name || size <= 0)
        return -1;
    char path[NAME_SIZE];
    size_t length = strnlen(name, static_cast<size_t>(size));
    if (length >= static_cast<size_t>(size) || length >= sizeof path)
        return -1;
    memcpy(path, name, length + 1);
    strip_quotes(path);
    expand_home(path);
    // The expanded name is stored when it fits; it is read either way.
    size_t expanded = strlen(path);
    if (expanded < static_cast<size_t>(size))
        memcpy(name, path, expanded + 1);
    const char* why_not = nullptr;
    FILE* file = open_regular_stream(path, false, &why_not);
    if (!file)
        return -1; // the table stays as it was
    read_search_table(file);
    fclose(file);
    return 0;
}
