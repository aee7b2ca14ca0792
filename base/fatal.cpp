// The one way a broken invariant ends the program.  check_failed and
// KQ_ASSERT hand the description to the fatal handler the driver installs,
// which restores the terminal before it prints.
#include "base/base.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Until the driver installs its own: no terminal to restore.
[[noreturn]] void print_and_abort(const char* message)
{
    fflush(stdout);
    fprintf(stderr, "%s\n", printable_text(message).c_str());
    abort();
}

void (*fatal_handler)(const char* message) = print_and_abort;

} // namespace

void set_fatal_handler(void (*handler)(const char* message))
{
    fatal_handler = handler ? handler : print_and_abort;
}

void check_failed(const char* what)
{
    char message[320];
    snprintf(message, sizeof message, "Invariant broken: %s\r\n", what);
    fatal_handler(message);
    abort(); // a handler must not return
}

void assertion_failed(const char* condition, const char* file, int line)
{
    char what[256];
    snprintf(what, sizeof what, "%s (%s:%d)", condition, file, line);
    check_failed(what);
}
