// Console back end for POSIX terminals: the only code that touches the
// terminal device.  The terminal is /dev/tty (standard input and output when
// it cannot be opened and they are terminals), so standard input and output
// stay free for files.  con_begin puts it in raw mode; con_end restores the
// saved settings exactly, and every way out of the program passes through it
// (terminate, the exit handler, and the handlers of the signals that end a
// program).  With no terminal at all everything but reading a key works and
// writes go nowhere, so silent journal tests run anywhere.
//
// Escape sequences this back end sends itself (terminal mode sends only the
// bytes given to con_write):
//   BEL                   con_beep
//   PC mode, at con_begin:
//     CSI ? 1049 h        alternate screen on
//     CSI ? 1035 l        xterm: Num Lock does not override the keypad mode
//     ESC =               application keypad
//     CSI 0 m, CSI H, CSI 2 J   normal video, cursor home, clear the screen
//   PC mode, con_show (ansi_cells.cpp):
//     CSI row ; col H     cursor position
//     CSI 7 m, CSI 0 m    reverse video on (attribute 0x70), normal (0x07)
//     CSI K               erase to the end of the row
//     CSI t ; b r, CSI r  scrolling region rows t..b, the whole screen
//     CSI n M, CSI n L    delete, insert n lines (rows the display moved)
//     CSI 2 J             clear the screen (after con_forget_rows of all rows)
//   PC mode, at con_end:
//     CSI 0 m             normal video
//     CSI r               the whole screen as scrolling region
//     CSI ? 1049 l        alternate screen off
//     ESC >               numeric keypad
#include "display/console.h"
#include "display/display.h"
#include "buffer/buffer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int MAX_SIZE = 2000; // rows or columns, as the configuration reader accepts

const char PC_ENTER[] = "\033[?1049h\033[?1035l\033=";
const char PC_LEAVE[] = "\033[0m\033[r\033[?1049l\033>";

struct console_state {
    bool opened;            // the terminal was looked for
    int input;              // descriptor keys are read from; -1 for none
    int output;             // descriptor the screen is written to; -1 for none
    bool own_descriptor;    // input == output was opened here (/dev/tty)
    struct termios saved;   // settings found at con_begin
    volatile sig_atomic_t raw;      // raw mode is on (saved holds what to restore)
    volatile sig_atomic_t pc_screen; // PC mode: the alternate screen is on
    bool handlers;          // exit and signal handlers installed
    int rows;               // size of the cell buffer
    int columns;
    uint16_t* cells;        // the cell buffer con_cells returns
    ansi_screen shown;      // what the terminal shows of it (PC mode)
};

console_state console = {false, -1, -1, false, {}, 0, 0, false, 0, 0, nullptr, {}};

void open_terminal(void)
{
    if (console.opened)
        return;
    console.opened = true;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && isatty(fd)) {
        console.input = fd;
        console.output = fd;
        console.own_descriptor = true;
        return;
    }
    if (fd >= 0)
        close(fd);
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        console.input = STDIN_FILENO;
        console.output = STDOUT_FILENO;
    }
}

// Writes every byte; only async-signal-safe calls, for the signal handlers.
// A terminal that went away is told by the next key read.
void write_all(const char* bytes, size_t length)
{
    if (console.output >= 0)
        write_every_byte(console.output, bytes, length);
}

// Leaves the screen and the terminal settings as they were found.  Safe in a
// signal handler.
void restore_terminal(void)
{
    if (console.pc_screen) {
        write_all(PC_LEAVE, sizeof PC_LEAVE - 1);
        console.pc_screen = 0;
    }
    if (console.raw) {
        while (tcsetattr(console.input, TCSADRAIN, &console.saved) < 0 && errno == EINTR) {
        }
        console.raw = 0;
    }
}

void on_fatal_signal(int signal_number)
{
    int saved_errno = errno;
    restore_terminal();
    errno = saved_errno;
    // The handler was reset to the default action: die of the same signal.
    raise(signal_number);
}

void at_exit(void)
{
    restore_terminal();
}

void install_handlers(void)
{
    if (console.handlers)
        return;
    console.handlers = true;
    atexit(at_exit);
    static const int signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV,
                                  SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE};
    for (int signal_number : signals) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = on_fatal_signal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        struct sigaction previous;
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue; // ignored by whoever started the program: keep it so
        sigaction(signal_number, &action, nullptr);
    }
}

void set_raw_mode(void)
{
    if (console.input < 0 || console.raw)
        return;
    if (tcgetattr(console.input, &console.saved) < 0)
        return;
    struct termios raw = console.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT |
                                          INPCK | PARMRK);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    console.raw = 1;
    while (tcsetattr(console.input, TCSADRAIN, &raw) < 0) {
        if (errno != EINTR) {
            console.raw = 0;
            return;
        }
    }
}

void ansi_write(const char* bytes, size_t length)
{
    write_all(bytes, length);
}

int clamp_size(int value)
{
    if (value < 1)
        return 1;
    return value > MAX_SIZE ? MAX_SIZE : value;
}

[[noreturn]] void no_keys(const char* message)
{
    restore_terminal();
    fputs(message, stdout);
    terminate(-1);
}

// Gives the cell buffer (and the copy of what the terminal shows) a size.
void size_cells(int rows, int columns)
{
    release(console.cells);
    ansi_release(&console.shown);
    console.rows = rows;
    console.columns = columns;
    size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    console.cells = static_cast<uint16_t*>(allocate(count * sizeof(uint16_t)));
    for (size_t i = 0; i < count; i++)
        console.cells[i] = 0x0720;
    ansi_init(&console.shown, rows, columns, ansi_locale_is_utf8());
    // The screen was cleared when the alternate screen came on.
    if (console.pc_screen)
        ansi_clear(&console.shown, ansi_write);
}

} // namespace

void con_size(int* rows, int* columns)
{
    open_terminal();
    int want_rows = *rows > 0 ? *rows : 0;
    int want_columns = *columns > 0 ? *columns : 0;
    if ((want_rows == 0 || want_columns == 0) && console.output >= 0) {
        struct winsize size;
        if (ioctl(console.output, TIOCGWINSZ, &size) == 0) {
            if (want_rows == 0)
                want_rows = size.ws_row;
            if (want_columns == 0)
                want_columns = size.ws_col;
        }
    }
    *rows = clamp_size(want_rows > 0 ? want_rows : 24);
    *columns = clamp_size(want_columns > 0 ? want_columns : 80);
    size_cells(*rows, *columns);
}

// The buffer always holds the shadow screen's size, even if that was not the
// size con_size gave.
uint16_t* con_cells(void)
{
    if (model.screen_rows > 0 && model.screen_columns > 0 &&
        (model.screen_rows != console.rows || model.screen_columns != console.columns))
        size_cells(model.screen_rows, model.screen_columns);
    return console.cells;
}

void con_show(int row, int column)
{
    if (console.output < 0 || !console.cells || !console.pc_screen)
        return;
    if (row < 0 || row >= console.rows)
        row = console.rows - 1;
    if (column < 0 || column >= console.columns)
        column = console.columns - 1;
    ansi_encode_cells(&console.shown, console.cells, row, column, ansi_write);
}

void con_scroll_rows(int top, int bottom, int n)
{
    ansi_note_move(&console.shown, top, bottom, n);
}

void con_forget_rows(int first, int last)
{
    ansi_forget_rows(&console.shown, first, last);
}

void con_beep(void)
{
    write_all("\a", 1);
}

void con_write(const char* bytes, size_t length)
{
    write_all(bytes, length);
}

int con_read_key(void)
{
    if (console.input < 0)
        no_keys("No terminal to read keys from.\r\n");
    for (;;) {
        unsigned char byte;
        ssize_t count = read(console.input, &byte, 1);
        if (count == 1)
            return byte;
        if (count < 0 && errno == EINTR)
            continue;
        no_keys("The terminal has gone: no more keys can be read.\r\n");
    }
}

bool con_has_keyboard(void)
{
    open_terminal();
    return console.input >= 0;
}

bool con_key_waiting(int milliseconds)
{
    if (console.input < 0)
        return false;
    struct pollfd wanted = {console.input, POLLIN, 0};
    for (;;) {
        int ready = poll(&wanted, 1, milliseconds);
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return false;
    }
}

void con_begin(void)
{
    open_terminal();
    if (console.output < 0)
        return;
    install_handlers();
    set_raw_mode();
    if (terminal.pc_mode && !console.pc_screen) {
        write_all(PC_ENTER, sizeof PC_ENTER - 1);
        console.pc_screen = 1;
        if (console.shown.shown)
            ansi_clear(&console.shown, ansi_write);
    }
}

void con_end(void)
{
    restore_terminal();
}

int con_terminal(void)
{
    open_terminal();
    return console.own_descriptor ? console.input : -1;
}
