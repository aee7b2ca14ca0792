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
//   Both modes:
//     CSI ? 1035 $ p, CSI c   at the first con_begin: how xterm's mode 1035
//                         stands (the answer CSI ? 1035 ; n $ y), and a
//                         device attributes request, answered after it by
//                         every terminal that answers at all.  Nothing
//                         waits for the answers: they are taken out of the
//                         keys read while they are awaited (until the
//                         device attributes come, for ANSWER_WINDOW_MS)
//     CSI ? 2004 h        bracketed paste on, at con_begin
//     CSI ? 2004 l        bracketed paste off, at con_end (and on every way out)
//     CSI ? 1035 h / l    at con_end: mode 1035 as it was found (when not
//                         known, h after PC mode, nothing in terminal mode)
//
// Signals: SIGWINCH (the terminal's size changed) and SIGCONT (going on
// after a stop) make con_read_key answer CON_SCREEN_CHANGED, SIGTSTP (kill
// -TSTP: the suspend key itself arrives as ^Z) CON_STOP.  The handlers only
// note the signal, so nothing is drawn inside a handler; while con_read_key
// waits in its read, a handler also jumps out of the wait, so no signal is
// lost between the check of the notes and the read.  (The wait is a plain
// read of the terminal, which is also what tests see the program wait in.)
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
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int MAX_SIZE = 2000; // rows or columns, as the configuration reader accepts

const char PC_ENTER[] = "\033[?1049h\033[?1035l\033=";
const char PC_LEAVE[] = "\033[0m\033[r\033[?1049l\033>";
const char PASTE_ON[] = "\033[?2004h";
const char PASTE_OFF[] = "\033[?2004l";
const char ASK_MODES[] = "\033[?1035$p\033[c";
const char NUMLOCK_SET[] = "\033[?1035h";
const char NUMLOCK_RESET[] = "\033[?1035l";
constexpr int ANSWER_WINDOW_MS = 2000; // how long keys are looked through for the answers
constexpr int ANSWER_REST_MS = 20;      // wait for the rest of an answer cut short

struct console_state {
    bool opened;            // the terminal was looked for
    int input;              // descriptor keys are read from; -1 for none
    int output;             // descriptor the screen is written to; -1 for none
    bool own_descriptor;    // input == output was opened here (/dev/tty)
    struct termios saved;   // settings found at con_begin
    volatile sig_atomic_t raw;      // raw mode is on (saved holds what to restore)
    volatile sig_atomic_t pc_screen; // PC mode: the alternate screen is on
    volatile sig_atomic_t pasting;   // bracketed paste is on
    bool handlers;          // exit and signal handlers installed
    int rows;               // size of the cell buffer
    int columns;
    uint32_t* cells;        // the cell buffer con_cells returns
    ansi_screen shown;      // what the terminal shows of it (PC mode)
    int requested_rows;     // rows con_size was asked for; 0: the terminal's
    int requested_columns;  // columns likewise
    volatile sig_atomic_t resized;    // SIGWINCH came
    volatile sig_atomic_t stop_asked; // SIGTSTP came
    volatile sig_atomic_t continued;  // SIGCONT came
    struct termios raw_settings;      // the raw mode, set again after a stop
    bool asked;             // the terminal was asked how its modes stand
    bool awaiting;          // its answers may still come among the keys
    long long asked_at;     // when it was asked (ms of the monotonic clock)
    int numlock_mode;       // mode 1035 as found: 1 or 3 set, 2 or 4 reset, 0 unknown
    unsigned char typed[512]; // bytes read from the terminal, not yet handed out
    int typed_next;         // next byte of typed to hand out
    int typed_count;        // bytes of typed in use
};

console_state initial_console(void)
{
    console_state c{};
    c.input = c.output = -1;
    c.shown.attribute = c.shown.cursor_row = -1;
    return c;
}

console_state console = initial_console();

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
    if (console.pasting) {
        write_all(PASTE_OFF, sizeof PASTE_OFF - 1);
        console.pasting = 0;
    }
    bool was_pc_screen = console.pc_screen;
    if (console.pc_screen) {
        write_all(PC_LEAVE, sizeof PC_LEAVE - 1);
        console.pc_screen = 0;
    }
    if (console.raw || was_pc_screen) {
        int mode = console.numlock_mode;
        if (mode == 1 || mode == 3 || (mode == 0 && was_pc_screen))
            write_all(NUMLOCK_SET, sizeof NUMLOCK_SET - 1);
        else if (mode == 2 || mode == 4)
            write_all(NUMLOCK_RESET, sizeof NUMLOCK_RESET - 1);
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

// The wait for a key, left by a handler's jump while armed.
sigjmp_buf wait_jump;
volatile sig_atomic_t wait_armed = 0;

void wake_up(void)
{
    if (wait_armed) {
        wait_armed = 0;
        siglongjmp(wait_jump, 1);
    }
}

void on_resize(int)
{
    int saved_errno = errno;
    console.resized = 1;
    wake_up();
    errno = saved_errno;
}

void on_stop(int)
{
    int saved_errno = errno;
    console.stop_asked = 1;
    wake_up();
    errno = saved_errno;
}

void on_continue(int)
{
    int saved_errno = errno;
    console.continued = 1;
    wake_up();
    errno = saved_errno;
}

void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction previous;
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        return; // ignored by whoever started the program: keep it so
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

void install_handlers(void)
{
    if (console.handlers)
        return;
    console.handlers = true;
    atexit(at_exit);
    catch_signal(SIGWINCH, on_resize);
    catch_signal(SIGTSTP, on_stop);
    catch_signal(SIGCONT, on_continue);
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
    console.raw_settings = raw;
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

// ---------------------------------------------------------------------------
// The terminal's answers

// The length of the answer CSI ? ... final at bytes (parameters digits and
// ";", one "$" allowed before the final byte), 0 when there is none there,
// -1 when it may still be coming.
int answer_length(const unsigned char* bytes, int count, unsigned char* final)
{
    const char start[] = "\033[?";
    for (int i = 0; i < 3; i++) {
        if (i >= count)
            return -1;
        if (bytes[i] != static_cast<unsigned char>(start[i]))
            return 0;
    }
    for (int i = 3; i < count; i++) {
        unsigned char byte = bytes[i];
        if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '$')
            continue;
        *final = byte;
        return i + 1;
    }
    return -1;
}

long long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void keep_typed(const unsigned char* bytes, int count)
{
    if (console.typed_next == console.typed_count)
        console.typed_next = console.typed_count = 0;
    int room = static_cast<int>(sizeof console.typed) - console.typed_count;
    if (count > room)
        count = room; // never more than was asked for by read_terminal
    memcpy(console.typed + console.typed_count, bytes, static_cast<size_t>(count));
    console.typed_count += count;
}

// Room left in typed for a read.
int typed_room(void)
{
    if (console.typed_next == console.typed_count)
        console.typed_next = console.typed_count = 0;
    return static_cast<int>(sizeof console.typed) - console.typed_count;
}

// Takes the answers out of bytes read: the mode report gives mode 1035's
// state, the device attributes end the awaiting; every other byte was
// typed and is kept for con_read_key.  An answer cut short at the end
// waits a moment for its rest, as long as typed has room for it.
void take_answers(const unsigned char* bytes, int count)
{
    unsigned char joined[sizeof console.typed];
    int room = typed_room();
    int length = count < room ? count : room;
    memcpy(joined, bytes, static_cast<size_t>(length));
    int i = 0;
    while (i < length) {
        if (!console.awaiting) {
            keep_typed(joined + i, length - i);
            return;
        }
        unsigned char final = 0;
        int answer = answer_length(joined + i, length - i, &final);
        if (answer < 0 && length < room) {
            struct pollfd wanted = {console.input, POLLIN, 0};
            if (poll(&wanted, 1, ANSWER_REST_MS) > 0) {
                ssize_t got = read(console.input, joined + length,
                                   static_cast<size_t>(room - length));
                if (got > 0) {
                    length += static_cast<int>(got);
                    continue;
                }
            }
            answer = 0; // nothing more came: it was typed
        }
        if (answer > 0 && (final == 'y' || final == 'c')) {
            int mode = 0, state = 0;
            if (final == 'y' && sscanf(reinterpret_cast<char*>(joined + i + 3), "%d;%d", &mode,
                                       &state) == 2 && mode == 1035)
                console.numlock_mode = state;
            if (final == 'c')
                console.awaiting = false;
            i += answer;
            continue;
        }
        keep_typed(joined + i, 1);
        i++;
    }
}

// Reads what the terminal has (waiting for one byte at least) into typed,
// the answers taken out while they are awaited: the bytes read, 0 at the
// end of the terminal, -1 with errno on an error.
ssize_t read_terminal(void)
{
    unsigned char bytes[sizeof console.typed];
    ssize_t got = read(console.input, bytes, static_cast<size_t>(typed_room()));
    if (got <= 0)
        return got;
    if (console.awaiting && now_ms() - console.asked_at > ANSWER_WINDOW_MS)
        console.awaiting = false; // a terminal that answers does so at once
    if (console.awaiting)
        take_answers(bytes, static_cast<int>(got));
    else
        keep_typed(bytes, static_cast<int>(got));
    return got;
}

// Asks once how mode 1035 stands, so that it can be left as it was found.
// The answers come among the keys; nothing waits for them, so a terminal
// that answers nothing costs nothing.
void ask_terminal(void)
{
    if (console.asked || console.input < 0 || console.output < 0)
        return;
    console.asked = true;
    console.awaiting = true;
    console.asked_at = now_ms();
    write_all(ASK_MODES, sizeof ASK_MODES - 1);
}

[[noreturn]] void no_keys(const char* message)
{
    restore_terminal();
    fputs(printable_text(message).c_str(), stdout);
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
    console.cells = static_cast<uint32_t*>(allocate(count * sizeof(uint32_t)));
    for (size_t i = 0; i < count; i++)
        console.cells[i] = 0x07u << CELL_ATTRIBUTE_SHIFT | ' ';
    ansi_init(&console.shown, rows, columns, ansi_locale_is_utf8());
    // The screen was cleared when the alternate screen came on.
    if (console.pc_screen)
        ansi_clear(&console.shown, ansi_write);
}

} // namespace

void con_current_size(int* rows, int* columns)
{
    open_terminal();
    int want_rows = console.requested_rows;
    int want_columns = console.requested_columns;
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
}


void con_stop(void)
{
    struct sigaction stop, ours;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP); // stopped here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    console.continued = 0;
    console.stop_asked = 0;
}

void con_size(int* rows, int* columns)
{
    open_terminal();
    console.requested_rows = *rows > 0 ? *rows : 0;
    console.requested_columns = *columns > 0 ? *columns : 0;
    con_current_size(rows, columns);
    size_cells(*rows, *columns);
}

// The buffer always holds the shadow screen's size, even if that was not the
// size con_size gave.
uint32_t* con_cells(void)
{
    if (display.rows > 0 && display.columns > 0 &&
        (display.rows != console.rows || display.columns != console.columns))
        size_cells(display.rows, display.columns);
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

namespace {

// After going on from a stop that was not asked for (SIGSTOP): whoever
// had the terminal meanwhile may have changed its settings and modes.
void take_terminal_back(void)
{
    if (console.raw)
        while (tcsetattr(console.input, TCSADRAIN, &console.raw_settings) < 0 && errno == EINTR) {
        }
    if (console.pasting)
        write_all(PASTE_ON, sizeof PASTE_ON - 1);
    if (console.pc_screen) {
        write_all(PC_ENTER, sizeof PC_ENTER - 1);
        ansi_forget_rows(&console.shown, 0, console.rows - 1);
    }
}


} // namespace

int con_read_key(void)
{
    if (console.input < 0 && console.typed_next >= console.typed_count)
        no_keys("No terminal to read keys from.\r\n");
    for (;;) {
        if (console.typed_next < console.typed_count)
            return console.typed[console.typed_next++];
        if (sigsetjmp(wait_jump, 1) != 0)
            continue; // a signal ended the wait: its note is looked at now
        wait_armed = 1;
        if (console.stop_asked) {
            wait_armed = 0;
            console.stop_asked = 0;
            return CON_STOP;
        }
        if (console.continued) {
            wait_armed = 0;
            console.continued = 0;
            console.resized = 0;
            take_terminal_back();
            return CON_SCREEN_CHANGED;
        }
        if (console.resized) {
            wait_armed = 0;
            console.resized = 0;
            return CON_SCREEN_CHANGED;
        }
        ssize_t count = read_terminal();
        wait_armed = 0;
        if (count > 0)
            continue; // typed bytes are handed out above (answers are not)
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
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
    if (console.typed_next < console.typed_count)
        return true;
    if (console.input < 0)
        return false;
    struct pollfd wanted = {console.input, POLLIN, 0};
    long long until = now_ms() + (milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        long long left = until - now_ms();
        int ready = poll(&wanted, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0) {
            if (ready == 0 && left <= 0)
                return false;
            continue;
        }
        // The terminal's answers are no keys: only typed bytes count.  An
        // end or an error is for the next read to report.
        if (read_terminal() <= 0 || console.typed_next < console.typed_count)
            return true;
    }
}

bool con_typed_ahead(void)
{
    return con_key_waiting(0);
}

bool con_take_typed_byte(unsigned char byte)
{
    if (console.input >= 0 && typed_room() > 0) {
        struct pollfd wanted = {console.input, POLLIN, 0};
        if (poll(&wanted, 1, 0) > 0)
            read_terminal();
    }
    static const char paste_start[] = "\033[200~";
    int end = console.typed_count;
    for (int i = console.typed_next; i < end; i++) {
        // A paste is text: a byte inside it is no key.
        if (console.typed[i] == '\033' && end - i >= 6 &&
            memcmp(console.typed + i, paste_start, 6) == 0)
            return false;
        if (console.typed[i] != byte)
            continue;
        memmove(console.typed + i, console.typed + i + 1, static_cast<size_t>(end - i - 1));
        console.typed_count--;
        return true;
    }
    return false;
}

void con_begin(void)
{
    open_terminal();
    if (console.output < 0)
        return;
    install_handlers();
    set_raw_mode();
    ask_terminal();
    if (!console.pasting) {
        write_all(PASTE_ON, sizeof PASTE_ON - 1);
        console.pasting = 1;
    }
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
