// The console back end: the only code that touches the terminal device.
// One implementation is linked into the program (console_tty.cpp for POSIX
// terminals); the tests link an in-memory one with the same functions.
// Rows and columns here are 0-based.
#pragma once

#include <cstddef>
#include <cstdint>

void con_size(int* rows, int* columns);
uint16_t* con_cells(void);
void con_show(int row, int column);
void con_beep(void);
void con_write(const char* bytes, size_t length);
int con_read_key(void);
void con_begin(void);
void con_end(void);
