// Running another program on the terminal while the display is shut down
// (the window command's Spawn).  The program gets the console's terminal as
// its standard input, output and error, so its output goes to the screen
// even when the editor's own standard output is a file; it runs with the
// default dispositions of the keyboard signals, while the editor ignores
// them until the program has ended, so a ^C typed for the program does not
// end the editor.  The editor ignores SIGPIPE (a closed output pipe is a
// failed save, not its end), but a program it runs gets SIGPIPE as the
// editor itself was given it, or `yes | head` would complain and a loop
// that writes to a closed pipe would never end.  Nothing is captured and the
// program's status is not used.
#include "display/console.h"
#include "display/display.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// SIGPIPE as the editor was started with it, once ignore_broken_pipes ran.
struct inherited_pipe_signal {
    bool known;            // ignore_broken_pipes has taken it
    struct sigaction was;  // the disposition then
};

inherited_pipe_signal pipe_signal = {};

// The keyboard signals as the editor had them, and ignored meanwhile.
struct held_signals {
    struct sigaction interrupt;
    struct sigaction quit;
};

held_signals ignore_keyboard_signals(void)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    held_signals held;
    sigaction(SIGINT, &ignore, &held.interrupt);
    sigaction(SIGQUIT, &ignore, &held.quit);
    return held;
}

void restore_keyboard_signals(const held_signals& held)
{
    sigaction(SIGINT, &held.interrupt, nullptr);
    sigaction(SIGQUIT, &held.quit, nullptr);
}

// In the child: a signal the editor catches goes back to its default; one
// that whoever started the editor ignored stays ignored.
void default_unless_ignored(int signal_number, const struct sigaction& had)
{
    if (had.sa_handler == SIG_IGN)
        return;
    struct sigaction normal = {};
    normal.sa_handler = SIG_DFL;
    sigemptyset(&normal.sa_mask);
    sigaction(signal_number, &normal, nullptr);
}

// In the child, after fork: only async-signal-safe calls.  The reason an
// exec failed goes back through the report pipe, which the exec closes.
[[noreturn]] void run_child(const char* const argv[], int terminal, int report,
                            const held_signals& held)
{
    default_unless_ignored(SIGINT, held.interrupt);
    default_unless_ignored(SIGQUIT, held.quit);
    if (pipe_signal.known)
        default_unless_ignored(SIGPIPE, pipe_signal.was);
    if (terminal >= 0) {
        dup2(terminal, STDIN_FILENO);
        dup2(terminal, STDOUT_FILENO);
        dup2(terminal, STDERR_FILENO);
    }
    execvp(argv[0], const_cast<char* const*>(argv));
    int error = errno;
    ssize_t written;
    do
        written = write(report, &error, sizeof error);
    while (written < 0 && errno == EINTR);
    _exit(127);
}

} // namespace

void ignore_broken_pipes(void)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction was;
    if (sigaction(SIGPIPE, &ignore, &was) != 0)
        return;
    if (!pipe_signal.known) {
        pipe_signal.was = was;
        pipe_signal.known = true;
    }
}

int run_on_terminal(const char* const argv[], int* error)
{
    *error = 0;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    int terminal = con_terminal();
    held_signals held = ignore_keyboard_signals();
    pid_t child = fork();
    if (child == 0)
        run_child(argv, terminal, report[1], held);
    int fork_error = errno;
    close(report[1]);
    int status = -1;
    if (child < 0) {
        *error = fork_error;
    } else {
        int exec_error = 0;
        ssize_t got;
        do
            got = read(report[0], &exec_error, sizeof exec_error);
        while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof exec_error))
            *error = exec_error;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(report[0]);
    restore_keyboard_signals(held);
    return *error ? -1 : status;
}
