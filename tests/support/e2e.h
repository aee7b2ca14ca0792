// End-to-end test harness: runs a program (by default the kq binary) in a
// pseudo-terminal, types keys named as the key-code table names them, feeds
// everything the program writes into an independent terminal emulator
// (libvterm) and compares the emulated screen with the screen the editor
// believes it shows (the dump it writes when KQ_SCREEN_DUMP names a file).
//
// Example:
//
//     e2e::session s;                          // fresh temporary directories
//     s.write_file("a.txt", "one\ntwo\n");     // fixtures in the working directory
//     ASSERT_TRUE(s.start({"a.txt"}));         // kq <cfg> <set> 24 80 a.txt, settled
//     e2e::run_steps(s, {
//         {"move-down", {{2, "one"}, {3, "two"}}, 3, 1},
//         {"gold 3 move-right \"xy\" return", {{3, "twoxy", true}}},
//     });
//     s.send_keys("enter-command \"exit\" return");
//     EXPECT_EQ(s.wait_exit(), 0);
//     EXPECT_EQ(s.read_file("a.txt"), "one\ntwoxy\n\n");
//
// Key strings (send_keys, step::keys) are those of tests/support/keys.h: key
// names, quoted text and "*N" repetitions; a key of the keypad is sent as the
// configuration's string for it (a gold letter the configuration lacks as the
// gold key's string and the letter).
// A key followed by another key is just both strings in a row, as on a real
// keyboard. The test configurations (tests/data/e2e.kq, terminal mode with xterm
// control strings; e2e-pc.kq, PC mode; the same keys) use the VT100 keypad:
// arrows ESC [ A..D; "gold" ESC O P (PF1), "set-copy", "find-next", "delete-line"
// PF2..PF4; keypad 0-9 , - . Enter ESC O p..y l m n M for "move-by-line" ..
// "enter"; the commands 23..40 ("open-line" .. "undelete-line") are gold
// followed by a keypad key, as on an EDT keypad, so "gold gold" is "gold-gold";
// "return-to-spot" .. "scroll-left" are F5..F8, "extra-key-1".."4" F9..F12.
// So "gold" followed by a digit or a letter is a count or a gold letter, but
// "gold move-up" has no gold string: the gold is dropped and it is "move-up".
//
// The kq program is started with four leading arguments: copies of the test
// configuration (tests/data/e2e.kq unless launch_options::configuration names
// another) and settings file (tests/data/e2e.set) in the session's own harness
// directory, and the screen size. The session's layout (all removed at the end,
// unless the environment variable KQ_E2E_KEEP is set):
//   <temp>/work     working directory of the program, where fixtures go
//   <temp>/home     HOME (the test settings name the journal "~/kq.journal")
//   <temp>/harness  configuration and settings copies, the screen dump
// The child gets TERM=xterm, HOME, KQ_SCREEN_DUMP; ROWS, COLS, LINES and COLUMNS
// are removed from the inherited environment. Standard input, output and error
// are the pseudo-terminal, unless launch_options::stdin_pipe gives standard input
// a pipe (as in "echo text | kq -") or capture_stdout sends standard output to
// <temp>/harness/stdout; the terminal stays the controlling terminal (/dev/tty).
//
// Waiting: settle() returns as soon as the program has read every byte sent,
// sleeps in a read of the terminal that only a key can end, and every byte it
// wrote has been taken in (the kernel says all three: /proc/<pid>/syscall, the
// descriptor's link and the terminal's settings; a poll of either side of the
// terminal sees bytes still in flight), or when it has exited. When that cannot
// be seen (the program waits in poll or select, or for a child of its own), it
// returns once the program has written nothing for launch_options::settle_ms
// and, with launch_options::wait_for_read, is blocked in one of those calls.
// Checks of rows and of the shadow screen retry for a grace period while output
// still arrives; a program that never settles or never exits fails the test
// after a time-out instead of hanging it, and the session kills it. Time-outs
// are tripled in sanitizer builds.
//
// The emulator is xterm-like (libvterm). Every byte 160..255 the program writes
// is one character (Latin-1: cell_char gives the byte back); 128..159 act as the
// 8-bit forms of ESC sequences. The alternate screen works, so after a PC-mode
// run has ended the emulator shows the normal screen again.
//
// The shadow screen: the editor writes, at every flush, the file named by
// KQ_SCREEN_DUMP (through a temporary file and a rename):
//   "KQ-SCREEN <rows> <columns> <cursor row> <cursor column>\n" (0-based, row -1
//   while the cursor is not placed), <rows> records of <columns> bytes of the
//   character plane, each followed by "\n", then <rows> records of <columns>
//   characters '0', '1' or '?' (invalid, not compared) of the reverse plane.
// The comparison covers the shadow's rows and columns (it fails when the shadow
// is larger than the terminal) and the cursor when the shadow cursor is placed.
#pragma once

#include "tests/support/child.h"
#include "tests/support/keys.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// How a session starts its program.
struct launch_options {
    std::string program;                  // program to run; empty: the kq binary
    std::vector<std::string> arguments;   // arguments after the program name
    bool configuration_arguments = true;  // kq only: pass "<cfg> <set> <rows> <cols>" first
    std::string configuration = "e2e.kq"; // file of tests/data, or a path; also the key table
    std::string settings = "e2e.set";     // file of tests/data, or a path
    std::string rows_text;                // rows argument for kq; empty: the pty's rows
    std::string columns_text;             // columns argument for kq; empty: the pty's columns
    int rows = 24;                        // size of the pseudo-terminal
    int columns = 80;
    std::string directory;                // working directory; empty: <temp>/work (removed at the end)
    std::vector<std::string> environment; // extra "NAME=value"; a bare "NAME" removes NAME
    bool wait_for_read = true;            // settle waits until the child itself waits
    bool screen_dump = true;              // set KQ_SCREEN_DUMP for the child
    int settle_ms = 40;                   // quiet time that settles when the wait is not seen
    int timeout_ms = 5000;                // longest wait of settle/wait_exit (scaled under sanitizers)
    int grace_ms = 1000;                  // how long checks retry while output still arrives
    bool stdin_pipe = false;              // standard input: a pipe holding stdin_text, then its end
    std::string stdin_text;               // what that pipe holds (at most 64 KiB, a pipe's capacity)
    bool capture_stdout = false;          // standard output goes to a file (captured_stdout())
    bool utf8 = false;                    // a UTF-8 locale (LC_ALL=C.UTF-8; else LC_ALL=C): the
                                          // program's bytes go to the emulator as they are and
                                          // cells are compared as characters
    int mode_1035 = -1;                   // the emulator's report of xterm's mode 1035 (1 set,
                                          // 2 reset); -1: libvterm's own answer
    long long address_space = 0;          // the program's address-space limit in bytes
                                          // (RLIMIT_AS, set in the child); 0: inherited
    bool answer = true;                   // the emulator's replies to the program's queries go
                                          // back to it; false: held (take_held_answers)
};

// The screen the program believes it shows, as read from its dump file.
struct shadow_screen {
    bool present = false;    // a well-formed dump was read
    std::string error;       // why not, when not present
    int rows = 0;            // size of the editor's screen
    int columns = 0;
    int cursor_row = -1;     // 0-based; -1 when not placed
    int cursor_column = 0;
    std::string characters;  // rows x columns bytes, row by row (the byte display)
    std::vector<std::string> cells; // UTF-8 text: each cell's text, "" for a right half
    std::string reverse;     // rows x columns of '0', '1', '?' (invalid)
};

// One row expected on the emulated screen.
struct expected_row {
    int row;              // 1-based; negative counts from the bottom (-1: last row)
    std::string text;     // expected text; trailing blanks are ignored on both sides
    bool prefix = false;  // the row need only begin with text
};

// One step of a step table: keys to send, then what the screen must show.
struct step {
    std::string keys;                // key string as for session::send_keys; may be empty
    std::vector<expected_row> rows;  // rows checked once the screen has settled
    int cursor_row = 0;              // expected cursor, 1-based; 0: not checked
    int cursor_column = 0;
};

// A program running in a pseudo-terminal with its emulated screen. Not copyable;
// the destructor kills the program's process group if it still runs, reaps it
// and removes the temporary directories.
class session {
public:
    explicit session(const launch_options& options = launch_options());
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Starting. Extra arguments (for kq: file specifications) follow the options'
    // arguments. Returns whether the program started and settled; failures are
    // also reported as test failures.
    bool start(const std::vector<std::string>& extra_arguments = {});

    // Input.
    void send_bytes(const std::string& bytes);
    void send_text(const std::string& text);   // typed as it is
    void send_keys(const std::string& keys);   // key string (see the top of this file)
    std::string key_bytes(const std::string& keys) const; // what send_keys would send
    // The emulator's replies held back (launch_options::answer false) since
    // the last call; sent as they are, they come late.
    std::string take_held_answers();
    // Bytes written on the terminal by someone else (another program sharing
    // it): they reach the emulated screen, and the program knows nothing.
    void write_to_terminal(const std::string& bytes);

    // The terminal takes a new size (the program gets SIGWINCH), or the
    // program gets a signal.
    void resize(int rows, int columns);
    void send_signal(int signal_number);
    // Bytes written to the terminal by someone else (the emulator shows
    // them; the program does not know).
    void disturb_screen(const std::string& bytes) { feed(bytes.data(), bytes.size()); }

    // Waiting. Both report a time-out as a test failure.
    bool settle();
    int wait_exit();        // exit status (0..255), 128 + signal, -1 on time-out
    bool running();         // the program has not exited yet
    // The terminal is in line mode with echo (ICANON, ECHO), as a program
    // that leaves it in raw mode would not leave it.
    bool terminal_in_line_mode() const;
    // Pumps output until ok() holds or the grace period ends; returns ok().
    template <class predicate> bool wait_until(predicate ok);

    // The emulated screen (rows and columns 1-based).
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    std::string row_text(int row) const;       // trailing blanks removed; row < 0 from the bottom
    std::string row_cells(int row) const;      // exactly columns() bytes
    unsigned char cell_char(int row, int column) const; // '?' for a non-Latin-1 character
    // The cell's characters as UTF-8 ("" under the right half of a wide
    // character, " " for an empty cell).
    std::string cell_text(int row, int column) const;
    bool cell_reverse(int row, int column) const;
    int cursor_row() const;
    int cursor_column() const;
    int bells() const { return bells_; }        // bells rung so far
    int quiet_settles() const { return quiet_settles_; } // settles the quiet time decided
    pid_t pid() const { return pid_; }          // the program's process (and group) id
    std::string screen_picture() const;         // numbered rows, for failure messages
    const std::string& output() const { return output_; } // every byte the program wrote

    // The editor's shadow screen.
    shadow_screen read_shadow() const;
    // Test assertions: the emulated screen equals the shadow screen cell by cell
    // (invalid cells skipped) and in the cursor when the shadow cursor is placed.
    void expect_screen_matches_shadow();
    // Checks the rows of a step (with retries); reports failures with `context`.
    void expect_rows(const std::vector<expected_row>& rows, const std::string& context = "");

    // Files. Names are relative to the working directory unless absolute.
    const std::string& directory() const { return work_; }
    const std::string& home() const { return home_; }
    std::string path(const std::string& name) const;
    void write_file(const std::string& name, const std::string& content) const;
    std::string read_file(const std::string& name) const; // test failure when missing
    bool file_exists(const std::string& name) const;
    std::string screen_dump_path() const { return harness_ + "/screen"; }
    // What the program wrote to standard output when capture_stdout was set.
    std::string captured_stdout() const;

private:
    bool pump(int wait_ms);               // reads available output; true if any arrived
    void feed(const char* bytes, size_t length);
    bool reap();                          // the program has ended (reaped without waiting)
    bool reap_within(int ms);
    bool sleeping_call(long* number, long* argument) const;
    bool child_waits_for_a_key() const;
    bool signal_pending() const;
    bool controlled_by_this_terminal() const;
    bool child_blocked_reading() const;
    bool input_waiting() const;
    int input_pending() const;
    bool output_waiting() const;
    void drain_after_exit();
    int scaled(int ms) const;
    int screen_row(int row) const;
    std::string diagnostics() const;
    static void on_output(const char* s, size_t len, void* user);
    static int on_bell(void* user);

    launch_options options_;
    std::string root_, work_, home_, harness_;
    std::string configuration_path_, settings_path_;
    std::vector<std::string> key_strings_; // index i: the string of key code -i (0 unused)
    int rows_, columns_;
    int master_ = -1;
    int slave_ = -1;                       // kept open to see unread input
    std::string slave_name_;               // the terminal's device name
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    bool eof_ = false;
    int64_t last_activity_ = 0;            // ms clock of the last output or input
    std::string output_;
    std::string answers_;                  // the emulator's replies, still to be sent
    std::string held_answers_;             // replies held back (launch_options::answer)
    int bells_ = 0;
    int quiet_settles_ = 0;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
};

// A session's options with the shipped configuration and settings
// (data/pc.kq and data/pc.set) in place of the test ones.
launch_options shipped_options(void);

// How run_steps sends a step's keys.
enum class pace {
    all_at_once, // the step's keys in one write
    key_by_key,  // one key at a time, as type_keys does
};

// The one step runner: sends each step's keys, waits for the screen to settle
// and checks the step's rows and cursor and that the emulated screen equals the
// shadow screen.
void run_steps(session& s, const std::vector<step>& steps, pace how = pace::all_at_once);

// Types a key string one key at a time (quoted text one byte at a time); after
// each key the program settles and, while it runs, the emulated screen must
// equal the shadow screen.
void type_keys(session& s, const std::string& keys);
// Text typed byte by byte as type_keys types it (at a prompt, or into the
// buffer).
void type_text(session& s, const std::string& text);

// Whether some row shows text, waiting for it as wait_until does.
bool on_screen(session& s, const std::string& text);

// A line typed at the Command prompt as type_keys types: "enter-command", the
// line's characters, "return".
void type_command(session& s, const std::string& line);

template <class predicate> bool session::wait_until(predicate ok)
{
    int64_t end = now_ms() + scaled(options_.grace_ms);
    for (;;) {
        if (ok())
            return true;
        if (now_ms() >= end)
            return false;
        pump(10);
    }
}

} // namespace e2e
