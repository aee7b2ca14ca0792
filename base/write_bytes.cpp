// Writing every byte to a descriptor: the one loop that retries partial
// writes and interruptions, for the saver, the journal, the screen dump and
// the console.  It calls only write() and reads errno, so a signal handler
// may use it.
#include "base/base.h"

#include <cerrno>
#include <unistd.h>

namespace {
constexpr size_t WRITE_PIECE = size_t(1) << 30; // largest single write request
}

bool write_every_byte(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        size_t ask = length < WRITE_PIECE ? length : WRITE_PIECE;
        ssize_t n = write(fd, bytes, ask);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO; // nothing written and no reason given
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}
