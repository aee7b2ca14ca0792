// The display: the shadow screen and terminal output, the window layout and
// redraw, and the message line.  Editing code reaches the screen only
// through these operations; only display/ talks to the console.
//
// Screen dump.  When the environment variable KQ_SCREEN_DUMP names a file
// (read once, by term_allocate_screen), every term_flush rewrites that file
// with the shadow screen as it stands (also while output is off), through
// "<file>.tmp" and a rename, in this form:
//   "KQ-SCREEN <rows> <columns> <cursor row> <cursor column>\n" (0-based;
//       cursor row -1 while the cursor has not been placed);
//   <rows> lines of <columns> raw bytes of the character plane, each
//       followed by "\n";
//   <rows> lines of <columns> characters of the reverse plane ('0' normal,
//       '1' reverse, '?' invalid), each followed by "\n".
// End-to-end tests compare it with what a terminal emulator shows.
#pragma once

#include "buffer/buffer.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Records

// Indexes of the terminal description strings, in configuration file order.
enum term_string_index : int {
    TS_INIT,
    TS_RESET,
    TS_CURSOR_ADDRESS,
    TS_SCROLL_REGION,
    TS_REVERSE_ON,
    TS_REVERSE_OFF,
    TS_BELL,
    TS_DELETE_LINE,
    TS_INSERT_LINE,
    TS_CLEAR_SCREEN,
    TS_CLEAR_EOL,
    TS_REVERSE_INDEX,
    TS_INDEX,
    TS_CURSOR_RIGHT,
    TS_CURSOR_LEFT,
    TS_NEWLINE,
    TS_EOB_MARKER,
    TS_CARRIAGE_RETURN,
    TS_CLEAR_EOS,
    TS_COUNT
};

// What the terminal configuration file says about the screen.
struct terminal_description {
    char* strings[TS_COUNT]; // own copies; "~..." marks a missing capability
    bool pc_mode;            // every string but eob_marker is missing
};

// A look at the shadow screen (tests; the planes are the shadow's own).
struct screen_view {
    int rows;                     // 0 before term_allocate_screen
    int columns;
    const char* chars;            // character plane, row by row
    const unsigned char* reverse; // 0 normal, 1 reverse, 0xFF invalid
    int cursor_row;               // 0-based; -1 until first placed
    int cursor_column;            // 0-based
    int mode;                     // current video mode: 0 normal, 1 reverse
    int region_top;               // scrolling region, 1-based, inclusive
    int region_bottom;
};

// ---------------------------------------------------------------------------
// Operations

// screen.cpp: shadow screen and terminal output.
void term_set_description(const terminal_description* description);
void term_allocate_screen(int rows, int columns);
void term_write(const char* bytes);
void term_flush(void);
void term_discard(void);
void term_output_off(void);
void term_output_on(void);
bool term_output_enabled(void);
void term_send_count(const char* string, int n);
void term_send_pair(const char* string, int a, int b);
void term_move(int row, int column);
// The cursor to a screen column of row: by cursor_right or cursor_left when
// it is on that row already, else as term_move does.
void term_move_in_row(int row, int column);
void term_set_region(int top, int bottom);
void term_delete_lines(int n);
void term_insert_lines(int n);
void term_scroll_down(void);
void term_scroll_up(void);
void term_reverse_on(void);
void term_reverse_off(void);
void term_bell(void);
void term_clear_screen(void);
void term_clear_eol(void);
void term_clear_eos(void);
void term_right(int n);
void term_left(int n);
void term_newline(void);
void term_return(void);
void term_put(const char* text);
void term_put_eob_marker(void);
char term_eob_char(void);
const char* term_eob_marker(void); // "" when the description has none
// Whether screen row (1-based) shows count cells as given: the bytes as
// they were written (term_put shows a control byte as "?") with reverse
// flags 0 or 1.  False for a row off the screen or a count that is not
// the screen's width.
bool term_row_shows(int row, const char* chars, const unsigned char* reverse, int count);
void term_invalidate_rows(int first, int last);
void term_begin(void);
void term_end(void);
// The cursor to the start of the last row and the output sent: where a
// message printed as the program ends belongs.
void term_to_last_row(void);
void reset_screen_state(void); // no shadow, no terminal description
// The subsystem as the program starts: screen state reset, no select-range
// highlight pending, messages without windows not waiting.
void reset_display_state(void);
screen_view term_view(void);
int term_columns(void); // columns of the shadow screen (0 before it exists)

// message.cpp: showing the message queue of buffer/.  msg_show shows every
// queued message and empties the queue; each display ends with a key read
// through the key wait handed down (none: nothing waits).
void msg_show(void);
void msg_show_text(const char* text); // queues text and shows the queue
// Shows what the search engine has to report, if anything (a regular
// expression it cannot use); true when there was something to show.
bool show_search_message(void);
void msg_show_queued(void);           // shows the queue when it holds anything
void msg_set_key_wait(void (*wait)(void));
void set_message_wait(bool flag); // messages shown with no window wait for a key

// window_layout.cpp: window layout and redraw.  load_window_state makes a
// window current: the working copy of its view from its record, the select
// range dropped when another window was current, its scrolling region set.
void load_window_state(int index);
struct zone_rows {
    int top;    // highest row the cursor may take before the window scrolls
    int bottom; // lowest row the cursor may take before the window scrolls
};
const char* win_title(int window);
// While a key definition is recorded its window is titled "Defining
// key..." (the recording, above, says which; -1: none).
void win_title_defining(int window);
void win_redraw(int window);
void win_redraw_rows(int window, int first, int last);
void win_redraw_title(int window);
// A text in reverse video on the window's title row, in place of its title
// until the title is drawn again.
void win_show_in_title(int window, const char* text);
void win_repaint_all(void);
zone_rows win_zone(int first, int last);
void win_bottom_line(int window);
int win_scroll_up(int n);
int win_scroll_down(int n);
void win_open(const char* title, line_record* head, int kind);
void win_close(int window);
void win_grow(int n);
void win_shrink(int n);
// The select-range marker's character at a position of the buffer head:
// the character there, a blank for a tab or the line end, "<" for a coded
// byte (every byte in hex display), the end-of-buffer marker's first.
char mark_char(const line_record* head, const line_record* line, int offset);
void mark_draw(const line_record* line, int offset);
void mark_remove(void);
void redraw_pending_rows(void);
void reset_window_display(void);
// The rows of the current window drawn highlighted for the select range;
// first 0: none.  redraw_pending_rows draws them normally again.
void set_pending_rows(int first, int last);
bool get_pending_rows(int* first, int* last); // false: none
// Whether one more window fits: fewer than 8 are open and, after the rows
// win_open takes, every window keeps a text row.  win_open refuses (and
// calls note_failure) when this is false.
bool win_can_open(void);

// subprocess.cpp: a program run on the terminal (the display shut down
// first by the caller).  argv[0] is found on PATH; argv ends with null.
// Answers the wait status, or -1 with errno's value in *error when the
// program could not be started.
int run_on_terminal(const char* const argv[], int* error);
// Ignores SIGPIPE for the editor (a write to a closed pipe fails with
// EPIPE instead of ending it); the programs run_on_terminal starts get it
// as the editor was started with it.
void ignore_broken_pipes(void);

// placement.cpp: cursor placement after a change or a motion.
int keep_cursor_in_zone(void);
void fill_window_end(void);
int place_cursor(void);
void cursor_up(int count);

// ---------------------------------------------------------------------------
// Globals

extern terminal_description terminal;
