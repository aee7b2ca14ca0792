// Bookmarks: the small file beside an edited file (its name followed by
// ".KQbookmark") that remembers the cursor's line and byte offset as
// "line,offset".  Reading never trusts the file: numbers that do not fit an
// int, or anything but two numbers, mean no bookmark; and what is not a
// regular file (a FIFO would keep the editor waiting in open) is none.
#include "files/files.h"

#include "buffer/buffer.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char BOOKMARK_SUFFIX[] = ".KQbookmark";

// Reads a decimal int the way "%d" does (white space, a sign, digits);
// false when there is none or it does not fit.
bool scan_int(const char** text, int* out)
{
    const char* p = *text;
    while (isspace(static_cast<unsigned char>(*p)))
        p++;
    const char* digits = p;
    if (*digits == '+' || *digits == '-')
        digits++;
    if (!isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char* end;
    long value = strtol(p, &end, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return false;
    *out = static_cast<int>(value);
    *text = end;
    return true;
}

} // namespace

int read_bookmark(const char* path, char* bookmark_name, int* offset)
{
    size_t length = strlen(path);
    if (length + sizeof BOOKMARK_SUFFIX > static_cast<size_t>(NAME_SIZE)) {
        bookmark_name[0] = '\0'; // a name that long cannot hold a bookmark
        return 0;
    }
    memcpy(bookmark_name, path, length);
    memcpy(bookmark_name + length, BOOKMARK_SUFFIX, sizeof BOOKMARK_SUFFIX);

    char text[128];
    size_t got = 0;
    const char* why_not = nullptr;
    if (FILE* file = open_regular_stream(bookmark_name, false, &why_not)) {
        got = fread(text, 1, sizeof text - 1, file);
        fclose(file);
    }
    text[got] = '\0';

    const char* p = text;
    int line = 0;
    int column = 0;
    if (!scan_int(&p, &line) || *p++ != ',' || !scan_int(&p, &column)) {
        bookmark_name[0] = '\0';
        return 0;
    }
    *offset = column < 0 ? 0 : column;
    return line <= 0 ? 1 : line;
}

int write_bookmark(int window)
{
    if (window < 0 || window >= MAX_WINDOWS)
        return 0;
    const window_record* w = &model.window_table[window];
    if (!w->bookmark_file)
        return 0;

    // Line numbers count from the first line as 1; the end of the buffer
    // (the head) is one past the last line.
    int line = 1;
    if (w->head && w->view.current_line) {
        for (const line_record* l = w->head->next; l != w->view.current_line && l != w->head;
             l = l->next)
            line++;
    }

    const char* why_not = nullptr;
    int fd = open_regular(w->bookmark_file, O_WRONLY | O_CREAT | O_TRUNC, false, &why_not);
    FILE* file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (fd >= 0 && !file)
        close(fd);
    bool written = file != nullptr;
    if (file) {
        written = fprintf(file, "%d,%d\n", line, w->view.cursor_offset) > 0;
        written = fclose(file) == 0 && written;
    }
    if (!written) {
        char text[NAME_SIZE + 64];
        snprintf(text, sizeof text, "Unable to update bookmark file '%s'.", w->bookmark_file);
        msg_queue(text);
        return -1;
    }
    return 0;
}
