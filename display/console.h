// The console back end: the only code that touches the terminal device.
// One implementation is linked into the program (console_tty.cpp for POSIX
// terminals); the tests link an in-memory one with the same functions.
// Rows and columns here are 0-based.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Records

// Rows top..bottom (0-based) of a cell buffer moved up n rows (down -n when
// n is negative); the rows they left are blank.
struct ansi_move {
    int top;
    int bottom;
    int n;
};

constexpr int ANSI_MOVES = 16; // moves kept from one encoding to the next

// What an ANSI terminal shows of a cell buffer (PC mode on a terminal).
struct ansi_screen {
    uint32_t* shown;    // cells the terminal shows, rows x columns; 0xFFFFFFFF: not known
    int rows;           // size of shown
    int columns;
    int attribute;      // attribute the terminal draws in: 0x07, 0x70; -1 unknown
    int cursor_row;     // the terminal's cursor; -1 when not known
    int cursor_column;
    bool utf8;          // characters 160..254 of the byte display go out as UTF-8, else
                        // as bytes (characters of UTF-8 text always as UTF-8)
    int region_top;     // the terminal's scrolling region, 0-based; -1 when not known
    int region_bottom;
    ansi_move moves[ANSI_MOVES]; // row moves of the cells since the last encoding
    int move_count;
    bool clear_pending; // the next encoding clears the screen first
};

typedef void (*ansi_writer)(const char* bytes, size_t length);

// ---------------------------------------------------------------------------
// Constants

// What con_read_key answers instead of a byte when the screen must be laid
// out and painted again: the terminal's size changed, or the program went
// on after being stopped from outside (CON_SCREEN_CHANGED); or the user
// asked the program to stop (CON_STOP): the caller leaves the display,
// calls con_stop, and comes back as after CON_SCREEN_CHANGED.
constexpr int CON_SCREEN_CHANGED = -2;
constexpr int CON_STOP = -3;
// A cell of the console's buffer: the attribute (0x07 normal, 0x70
// reverse) in the top byte, the glyph (display.h) in the rest.
constexpr int CELL_ATTRIBUTE_SHIFT = 24;
constexpr uint32_t CELL_GLYPH = (1u << CELL_ATTRIBUTE_SHIFT) - 1;

// ---------------------------------------------------------------------------
// Operations

// console_tty.cpp (or tests/support/console_memory.cpp): the console
// operations and the terminal a program run is given.
void con_size(int* rows, int* columns);
uint32_t* con_cells(void);
void con_show(int row, int column);
// What the display knows of the cells between two con_show calls, for a back
// end that sends only what changed: con_scroll_rows says rows top..bottom
// (0-based) moved up n rows (down -n when n is negative) and the rows they
// left are blank; con_forget_rows says rows first..last of the screen may no
// longer show what was last shown (all rows: the screen was cleared), so the
// next con_show shows them whole.  A console that copies every cell at each
// con_show ignores both.
void con_scroll_rows(int top, int bottom, int n);
void con_forget_rows(int first, int last);
void con_beep(void);
void con_write(const char* bytes, size_t length);
int con_read_key(void);
// Whether a key byte can be read within the given time (without reading
// it); the key decoder asks this to tell ESC alone from an escape sequence.
bool con_key_waiting(int milliseconds);
// Whether key bytes were typed ahead: they can be read now, without a wait.
// The display's update waits while they are there.
bool con_typed_ahead(void);
// Whether `byte` was typed ahead (the terminal is read without a wait):
// the first such byte before any bracketed paste is taken out, and every
// other byte stays typed ahead in its order.  Long work asks it for ^C.
bool con_take_typed_byte(unsigned char byte);
// Whether there is a keyboard at all (a silent journal test may run
// without a terminal): a wait for a key is then not to be attempted.
bool con_has_keyboard(void);
void con_begin(void);
void con_end(void);
// The size of the screen now: the rows and columns con_size was asked for
// where they were not 0 (they stay fixed), else the terminal's.
void con_current_size(int* rows, int* columns);
// Stops the program as the terminal's suspend key would (it goes on when
// continued); the display has been left.
void con_stop(void);
// The descriptor of the terminal the console opened itself, for a program
// run while the display is shut down; -1 when the console uses standard
// input and output (a program run inherits them) or has no terminal.
int con_terminal(void);

// ansi_cells.cpp: cells onto an ANSI terminal, sending only what changed.
// Rows noted as moved are moved on the terminal first (where that leaves
// fewer rows to send), rows that end in blanks are erased to their end.
// Sequences: CSI row;col H (CR LF to the start of the next row where that
// cannot scroll), CSI 0 m, CSI 7 m, CSI 2 J, CSI K, CSI top;bottom r
// and CSI r (scrolling region), CSI n M and CSI n L (delete and insert lines);
// in the byte display characters below 32, 127..159 and 255 are sent as "?";
// a wide character goes out once, from its left cell, and takes both.
void ansi_init(ansi_screen* screen, int rows, int columns, bool utf8);
void ansi_release(ansi_screen* screen);
// Clears the terminal (whole-screen region, normal video, cursor home).
void ansi_clear(ansi_screen* screen, ansi_writer write);
// Notes a move of the cells' rows (as con_scroll_rows says) for the next
// encoding; moves beyond ANSI_MOVES are left to the cell comparison.
void ansi_note_move(ansi_screen* screen, int top, int bottom, int n);
// The next encoding sends rows first..last whole (all rows: clears first).
void ansi_forget_rows(ansi_screen* screen, int first, int last);
void ansi_encode_cells(ansi_screen* screen, const uint32_t* cells, int cursor_row,
                       int cursor_column, ansi_writer write);
bool ansi_locale_is_utf8(void);
