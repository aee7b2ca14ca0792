// Opening the editor's own files (settings, journals, list files) to read
// them without ever blocking.
//
// The rule kept here: opening never waits (a FIFO is opened without
// blocking), and what is not a regular file is refused, since a FIFO or a
// device could keep the editor waiting in open or read with no key that
// gets out.  A pipe is read only when the user named one on purpose as an
// open descriptor (/dev/fd/N, /dev/stdin, /proc/self/fd/N, as a shell's
// process substitution gives): then waiting for its writer is what was
// asked for.
#include "files/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool starts_with(const char* text, const char* start)
{
    return strncmp(text, start, strlen(start)) == 0;
}

// /dev/stdin, or /dev/fd/ or /proc/self/fd/ followed by a number.
bool names_a_descriptor(const char* path)
{
    if (strcmp(path, "/dev/stdin") == 0)
        return true;
    const char* number = starts_with(path, "/dev/fd/")        ? path + 8
                         : starts_with(path, "/proc/self/fd/") ? path + 14
                                                               : nullptr;
    if (!number || !*number)
        return false;
    for (const char* p = number; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

} // namespace

int open_regular(const char* path, int flags, bool pipe_on_purpose, const char** why_not)
{
    *why_not = nullptr;
    int fd;
    do
        fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENXIO: a FIFO with no reader opened to write, or a device or
        // socket with nothing behind it; none of them is a regular file.
        *why_not = errno == ENXIO ? "Not a regular file" : strerror(errno);
        return -1;
    }
    struct stat status;
    bool pipe_wanted = pipe_on_purpose && names_a_descriptor(path);
    if (fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) ||
                                     (pipe_wanted && S_ISFIFO(status.st_mode)))) {
        *why_not = S_ISDIR(status.st_mode) ? strerror(EISDIR) : "Not a regular file";
        close(fd);
        return -1;
    }
    // From here on reads wait as reads of a file do.
    int now = fcntl(fd, F_GETFL);
    if (now >= 0)
        fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    return fd;
}

FILE* open_regular_stream(const char* path, bool pipe_on_purpose, const char** why_not)
{
    int fd = open_regular(path, O_RDONLY, pipe_on_purpose, why_not);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "r");
    if (!stream) {
        *why_not = strerror(errno);
        close(fd);
    }
    return stream;
}
