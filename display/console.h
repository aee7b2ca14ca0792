// The console back end: the only code that touches the terminal device.
// One implementation is linked into the program (console_tty.cpp for POSIX
// terminals); the tests link an in-memory one with the same functions.
// Rows and columns here are 0-based.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Records

// What an ANSI terminal shows of a cell buffer (PC mode on a terminal).
struct ansi_screen {
    uint16_t* shown;    // cells the terminal shows, rows x columns
    int rows;           // size of shown
    int columns;
    int attribute;      // attribute the terminal draws in: 0x07, 0x70; -1 unknown
    int cursor_row;     // the terminal's cursor; -1 when not known
    int cursor_column;
    bool utf8;          // characters 160..254 go out as UTF-8, else as bytes
};

typedef void (*ansi_writer)(const char* bytes, size_t length);

// ---------------------------------------------------------------------------
// Operations

// console_tty.cpp (or tests/support/console_memory.cpp): the eight operations
// and the terminal a program run is given.
void con_size(int* rows, int* columns);
uint16_t* con_cells(void);
void con_show(int row, int column);
void con_beep(void);
void con_write(const char* bytes, size_t length);
int con_read_key(void);
// Whether a key byte can be read within the given time (without reading
// it); the key decoder asks this to tell ESC alone from an escape sequence.
bool con_key_waiting(int milliseconds);
// Whether there is a keyboard at all (a silent journal test may run
// without a terminal): a wait for a key is then not to be attempted.
bool con_has_keyboard(void);
void con_begin(void);
void con_end(void);
// The descriptor of the terminal the console opened itself, for a program
// run while the display is shut down; -1 when the console uses standard
// input and output (a program run inherits them) or has no terminal.
int con_terminal(void);

// ansi_cells.cpp: cells onto an ANSI terminal, sending only what changed.
// Sequences: CSI row;col H, CSI 0 m, CSI 7 m, CSI 2 J; characters below 32,
// 127..159 and 255 are sent as "?".
void ansi_init(ansi_screen* screen, int rows, int columns, bool utf8);
void ansi_release(ansi_screen* screen);
void ansi_clear(ansi_screen* screen, ansi_writer write);
void ansi_encode_cells(ansi_screen* screen, const uint16_t* cells, int cursor_row,
                       int cursor_column, ansi_writer write);
bool ansi_locale_is_utf8(void);
