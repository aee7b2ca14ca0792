// Bookmarks: the small file beside an edited file (its name followed by
// ".KQbookmark") that remembers the cursor's line and byte offset as
// "line,offset".  Reading never trusts the file: numbers that do not fit an
// int, or anything but two numbers, mean no bookmark; and what is not a
// regular file (a FIFO would keep the editor waiting in open) is none.
// Its name is not the user's choice and its directory may be shared, so a
// symbolic link at the name is never followed, neither read nor written
// through: a new bookmark replaces it, whole.
#include "files/files.h"

#include "buffer/buffer.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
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
    // A link at the name is no bookmark: its name is none of the user's
    // choosing, and anyone who may write the directory could plant it.
    const char* why_not = nullptr;
    int fd = open_regular(bookmark_name, O_RDONLY | O_NOFOLLOW, false, &why_not);
    if (fd >= 0) {
        ssize_t n;
        do
            n = read(fd, text, sizeof text - 1);
        while (n < 0 && errno == EINTR);
        got = n > 0 ? static_cast<size_t>(n) : 0;
        close(fd);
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

int write_bookmark(const char* bookmark_file, const line_record* head, const line_record* line,
                   int offset)
{
    if (!bookmark_file)
        return 0;

    // Line numbers count from the first line as 1; the end of the buffer
    // (the head) is one past the last line.
    int number = 1;
    if (head && line) {
        for (const line_record* l = head->next; l != line && l != head; l = l->next)
            number++;
    }

    // Replaced whole, never written through a link planted at its name.
    const char* why_not = nullptr;
    std::string text = std::to_string(number) + "," + std::to_string(offset) + "\n";
    if (replace_small_file(bookmark_file, text, false, 0600, &why_not) != 0) {
        char message[NAME_SIZE + 64];
        snprintf(message, sizeof message, "Unable to update bookmark file '%s'.", bookmark_file);
        msg_queue(message);
        return -1;
    }
    return 0;
}
