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

#include "windows/windows.h"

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

// One cell's worth of a text: its glyph, the cells it takes, the bytes of
// the text it stands for.
struct glyph_unit {
    uint32_t glyph; // what the cell holds
    int width;      // 1, or 2 for a wide character (its right half a cell of its own)
    int bytes;      // bytes of the text it came from
};

// A look at the shadow screen (tests; the planes are the shadow's own).
struct screen_view {
    int rows;                     // 0 before term_allocate_screen
    int columns;
    const char* chars;            // character plane, row by row: each glyph's byte
                                  // (glyph_byte; "?" for a character beyond it)
    const uint32_t* glyphs;       // glyph plane: what each cell holds
    const unsigned char* reverse; // 0 normal, 1 reverse, 0xFF invalid
    int cursor_row;               // 0-based; -1 until first placed
    int cursor_column;            // 0-based
    int mode;                     // current video mode: 0 normal, 1 reverse
    int region_top;               // scrolling region, 1-based, inclusive
    int region_bottom;
};

// Rows held by a prompt or a message display, as reserve_rows answers them.
struct row_hold {
    int first;        // first row held; 0: none
    int last;         // last row held
    bool disturbed;   // the screen was cleared or written over under them
    bool cursor_held; // the holder places the cursor
};

// The screen's size, which only the display sets (term_allocate_screen).
struct display_state {
    int rows;    // rows of the screen
    int columns; // columns of the screen
};

// Glyphs beyond the characters' codes: the cell under the right half of a
// wide character, and the clusters (a character with combining marks).
constexpr uint32_t GLYPH_RIGHT_HALF = 0x110000;
constexpr uint32_t GLYPH_FIRST_CLUSTER = 0x110001;
constexpr int MAX_CLUSTERS = 4096;   // clusters the glyph table holds
constexpr int MAX_GLYPH_BYTES = 32;  // bytes of a cell's text, with room for a NUL

// ---------------------------------------------------------------------------
// Operations

// glyphs.cpp: texts cut into cells.  In the byte display a byte is a cell
// (a control byte shows as "?"); while text is UTF-8 (model.utf8_text) a
// character with its combining marks is a cell (two for a wide one) and a
// byte of no valid sequence, or a character that cannot be shown, is "?".
glyph_unit next_glyph(const unsigned char* text); // text NUL-terminated, not empty
int glyph_text(uint32_t glyph, char* out);        // the bytes it is sent as (out:
                                                  // MAX_GLYPH_BYTES); right half: 0
int glyph_width(uint32_t glyph);                  // cells it takes: 0 for a right half
unsigned char glyph_byte(uint32_t glyph);         // its byte, or '?'
// The cells of a whole text, at most columns (a wide character that would
// not fit becomes a blank); answers the cells filled.
int glyphs_of(const char* text, uint32_t* out, int columns);
// The text as the screen would show it, for printing outside the screen:
// every unit the screen shows as "?" (a control byte, a byte of no valid
// sequence, a character that cannot be shown) is "?", the rest as it is.
std::string shown_form(const char* text, size_t length);
void reset_glyphs(void); // forgets the clusters (with the shadow screen)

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
// term_move takes a text column of the current window (its sideways scroll
// taken off); term_move_screen a screen column.
void term_move(int row, int column);
void term_move_screen(int row, int column);
// The cursor to a screen column of row: by cursor_right or cursor_left when
// it is on that row already, else as term_move_screen does.
void term_move_in_row(int row, int column);
void term_set_region(int top, int bottom);
// Whether the terminal's scrolling region is known (always, when nothing is
// sent): a newline moves the cursor without scrolling only then.
bool term_region_known(void);
void term_delete_lines(int n);
void term_insert_lines(int n);
void term_scroll_down(void);
void term_scroll_up(void);
void term_reverse_on(void);
void term_reverse_off(void);
void term_bell(void);
void term_clear_screen(void);
// The terminal may have been written to from outside: its cursor, region
// and video mode are no longer known (nor, in PC mode, what it shows).
void term_forget_terminal(void);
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
// Whether screen row (1-based) shows count cells as given: the glyphs (as
// glyphs_of cuts the text written) with reverse flags 0 or 1.  False for a
// row off the screen or a count that is not the screen's width.
bool term_row_shows(int row, const uint32_t* glyphs, const unsigned char* reverse, int count);
void term_invalidate_rows(int first, int last);
void term_begin(void);
void term_end(void);
// The cursor to the start of the last row and the output sent: where a
// message printed as the program ends belongs.
void term_to_last_row(void);
void reset_screen_state(void); // no shadow, no terminal description
// The subsystem as the program starts: screen state reset, no select-range
// highlight pending, no indicator, messages without windows not waiting.
void reset_display_state(void);
screen_view term_view(void);
int term_columns(void); // columns of the shadow screen (0 before it exists)

// message.cpp: showing the message queue of base/.  msg_show shows every
// queued message and empties the queue; each display ends with a key read
// through the key wait handed down (none: nothing waits).
void msg_show(void);
void msg_show_text(const char* text); // queues text and shows the queue
// Shows what the search engine has to report, if anything (a regular
// expression it cannot use); true when there was something to show.
bool show_search_message(void);
void msg_show_queued(void);           // shows the queue when it holds anything
void msg_set_key_wait(void (*wait)(void));
// A message that waits for nothing ("'x' not found."): shown in reverse
// video on the current window's last row from the next update until the
// editing loop reads its next key (msg_flash_done), when the row is drawn
// from its window again.
void msg_flash(const char* text);
void msg_flash_done(void);
void draw_flash(void); // for the update
void set_message_wait(bool flag); // messages shown with no window wait for a key

// update.cpp: the update, and what the display shows besides the windows.
// display_update draws what the redraw hints say (the rows moved, the
// dirty rows, the select range, the position indicator) and puts the
// cursor at the current window's cursor, unless a prompt or a message
// display holds it.  Nothing is drawn while output is off or no window is
// open; the hints wait.
void display_update(void);
// Before a key is read from the keyboard: the screen brought up to date
// (unless keys were typed ahead: the update waits for the last of them) and
// what was drawn sent.
void display_ready_for_key(bool typed_ahead);
// The position indicator's text, shown at the right of the current
// window's title row; null or "": none.
void win_set_indicator(const char* text);
// A text in reverse video on the window's title row, in place of its title
// until win_redraw_title gives the title back.
void win_show_in_title(int window, const char* text);
void win_redraw_title(int window);
// While a key definition is recorded its window is titled "Defining
// key..." (the recording, above, says which; -1: none).
void win_title_defining(int window);
int defining_window(void);
// A text in reverse video at the cursor, left until its row is drawn again.
void show_at_cursor(const char* text);
// A character shown in reverse video for a moment at a screen row of a
// window and a display column of the line there (the partner of a bracket
// just typed): drawn by every update until clear_matching_cell, which has
// its row drawn normally again.  A place off the window's rows, or beyond
// the screen's columns as the window is scrolled sideways, shows nothing.
void show_matching_cell(int window, int row, int column, char character);
void clear_matching_cell(void);
// A text on a fresh bottom row (the whole screen scrolls up by one), left
// in reverse video while the next file is read.
void show_on_fresh_row(const char* text);
// Rows first..last are held by a prompt or a message display: the update
// leaves them (and the cursor) alone until release_rows gives back the hold
// that reserve_rows answered (a message display may hold rows while a
// prompt holds its own).  reserve_rows brings the screen up to date first.
// reserved_rows_disturbed: whether the screen was cleared or written over
// under the rows held since (answered once).
row_hold reserve_rows(int first, int last);
void release_rows(const row_hold& previous);
bool reserved_rows_disturbed(void);
// Output off for a long operation (the hints wait), and on again with the
// whole screen painted.
void display_suspend_output(void);
void display_resume_output(void);
bool display_output_on(void);
// The display left for a program run on the terminal (the screen cleared
// from row down first, when row is above 0), and taken up again (every row
// drawn anew at the next update: the program may have written anywhere).
void display_leave_clearing(int row);
void display_return(void);
void reset_update_state(void);

// prompt_row.cpp: the prompt row, the current window's last row (the
// screen's last while no window is open), for the input line editor.
// Columns are screen columns, 1-based.
void prompt_open(void);  // the screen up to date, the row the prompt's
void prompt_close(void); // the cursor to the row's start, the row given back
bool prompt_disturbed(void); // the screen was cleared under the prompt (once)
int prompt_label(const char* prompt); // the row cleared, prompt (shortened to fit) and ">" in reverse; the answer's column
void prompt_cursor(int column);
void prompt_put(int column, const char* text, bool reverse);
void prompt_clear_rest(void); // from the cursor to the row's end
int prompt_columns(void);

// text_view.cpp: the whole screen as a scrolling terminal (the help
// viewer's).  While it is open the update leaves every row alone and
// prompts read their answers on the bottom row.
void text_view_open(void);   // the screen held, a newline, the cursor at the bottom row's start
bool text_view_is_open(void);
// Text at the cursor on the bottom row (a tab as blanks to the next
// multiple of 8, cut at the screen's edge), in reverse video when asked.
void text_view_put(const char* text, int length, bool reverse);
void text_view_newline(void);  // the screen up one row, the cursor at the new row's start
void text_view_clear_row(void); // the bottom row cleared, the cursor at its start
void text_view_close(void);    // the rows given back, the whole screen painted anew
void reset_text_view(void);

// draw.cpp: drawing a window into the shadow screen, for the update.
const char* win_title(int window);
void draw_window_rows(int window, int first, int last);
// The title row: text in place of the title when given.
void draw_window_title(int window, const char* text);
// The text of the select-range marker at a position of the buffer head
// (valid until the next call): the character there, a blank for a tab or
// the line's end, "<" for a byte in code form, the end-of-buffer marker's
// first byte at the buffer's end.
const char* mark_text(const line_record* head, const line_record* line, int offset);

// select_highlight.cpp: the select range on the screen.  mark_remove drops
// the range (its rows drawn normally again at the next update);
// show_select_range (the update) brings the highlighting up to date.
void set_select_shape(bool box); // the range is a rectangle (box cut mode)
// Before the rows are drawn: a range that is not to be shown (in a listing,
// empty, a rectangle of binary records) has its highlighted rows drawn
// normally again.
void settle_select_range(void);
void show_select_range(void);
void mark_remove(void);
void redraw_pending_rows(void); // the highlighted rows drawn normally again
// The rows of the current window drawn highlighted for the select range;
// first 0: none.
void set_pending_rows(int first, int last);
bool get_pending_rows(int* first, int* last); // false: none

// window_layout.cpp: where the windows stand.  win_open_first makes window
// 0 on the whole screen below its title row and makes it current; win_open
// splits rows off for a new window at the bottom and makes it current
// (its index, or -1 after note_failure when it does not fit); win_close
// closes a window other than window 0 and gives its rows to its
// neighbours.
bool win_can_open(void);
int win_open_first(line_record* head, const char* name, int kind, bool is_directory);
int win_open(const char* title, line_record* head, int kind);
void win_close(int window);
void win_grow(int n);
void win_shrink(int n);
// The last window grows down to row last (rows given back to the windows).
void win_extend_last(int last);
// Rows the windows could give a new one: over all windows, their rows less
// three where that is positive.  More than three are needed to open one.
int spare_window_rows(void);

// key_hint.cpp: the key hint row at the bottom of the screen.  While a
// hint is shown the windows end on the row above it.
void win_set_key_hint(const char* text); // null or "": none; the windows follow
int key_hint_rows(int screen_rows);      // rows a screen of that size gives the hint: 0 or 1
int windows_bottom_row(void);            // the last row the windows may take
int key_hint_row(void);                  // the hint's row; 0: none shown
void draw_key_hint(void);                // for the update
void reset_key_hint(void);               // no hint

// placement.cpp: scrolling a window and placing the cursor.  A scroll
// records the rows moved and the rows coming into view as hints.
void win_bottom_line(int window); // -1: the current window
int scroll_window_up(int window, int n);   // lines scrolled
int scroll_window_down(int window, int n);
int win_scroll_up(int n); // the current window
int win_scroll_down(int n);
int keep_window_in_zone(int window);
int keep_cursor_in_zone(void);
void fill_end_of_window(int window);
void fill_window_end(void);
int place_cursor(void);
void cursor_up(int count);

// resize.cpp: the screen following the terminal's size.  win_fit_screen
// lays the windows out on a screen of the given size, hiding those that do
// not fit; win_follow_terminal does that for the size the console reports
// now (or only repaints, when the size stayed), after CON_SCREEN_CHANGED,
// and brings the screen up to date.  win_show_current lays the windows out
// again when the current window is hidden.
void win_fit_screen(int rows, int columns);
void win_follow_terminal(void);
void win_show_current(void);
bool any_window_hidden(void);

// teletype.cpp: a dialogue before any window exists, written from the
// last row upward with the whole screen scrolling; teletype_end brings the
// terminal back as the program found it.
void teletype_begin(void); // a clear screen, the cursor on a new last row
void teletype_put(const char* text);
void teletype_clear_row(void); // the cursor's row empty, the cursor at its start
void teletype_newline(void);
void teletype_flush(void);
void teletype_end(void);

// subprocess.cpp: a program run on the terminal (the display shut down
// first by the caller).  argv[0] is found on PATH; argv ends with null.
// Answers the wait status, or -1 with errno's value in *error when the
// program could not be started.
int run_on_terminal(const char* const argv[], int* error);
// Ignores SIGPIPE for the editor (a write to a closed pipe fails with
// EPIPE instead of ending it); the programs run_on_terminal starts get it
// as the editor was started with it.
void ignore_broken_pipes(void);

// ---------------------------------------------------------------------------
// Globals

extern terminal_description terminal;
extern display_state display; // written only by the display
