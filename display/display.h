// The display: the shadow screen and terminal output, the window layout and
// redraw, and the message line.  Editing code reaches the screen only
// through these operations; only display/ talks to the console.
#pragma once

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
void term_invalidate_rows(int first, int last);
void term_begin(void);
void term_end(void);
void reset_screen_state(void);

// message.cpp: the message queue.
void msg_queue(const char* text);
void msg_show(void);
int msg_queued_count(void);
const char* msg_queued_text(int index);
void msg_clear(void);

// window.cpp: window drawing.
void mark_remove(void);

// ---------------------------------------------------------------------------
// Globals

extern terminal_description terminal;
