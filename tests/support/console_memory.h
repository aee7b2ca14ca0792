// In-memory console for tests: the console operations of display/console.h
// without a terminal.  It records every byte written, the cells and cursor of
// each con_show, the beeps and begin/end calls, and reads keys from a scripted
// queue.  On request it also sends the cells of each con_show through the
// ANSI encoder, as the POSIX console does in PC mode, and keeps those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Back to a fresh console: nothing written, no keys, size 24 x 80.
void console_memory_reset(void);

// The size con_size reports for a request of 0 (the default 24 x 80).
void console_memory_set_size(int rows, int columns);

// Every byte con_write received since the last call; clears them.
std::string console_memory_take_output(void);

// From now on each con_show sends the cells through the ANSI encoder (UTF-8
// or single bytes for characters 160..254), told of the moved and forgotten
// rows as the POSIX console is; con_begin clears the encoder's screen as
// entering the alternate screen does.  The bytes are kept apart from
// con_write's.
void console_memory_encode_ansi(bool utf8);
// Every byte the ANSI encoder sent since the last call; clears them.
std::string console_memory_take_ansi(void);

// Bytes for con_read_key, returned in order after those already queued.
void console_memory_queue_keys(const std::string& bytes);
int console_memory_keys_left(void);
// Bytes that arrive all at once, after those already queued: once the first
// is read, the rest count as typed ahead (con_typed_ahead), so the display's
// update waits for the last of them.  Bytes queued by
// console_memory_queue_keys are taken as typed one key at a time.
void console_memory_queue_burst(const std::string& bytes);
// After the keys queued so far: the terminal takes the given size and
// con_read_key answers CON_SCREEN_CHANGED; or it answers CON_STOP.
void console_memory_queue_resize(int rows, int columns);
void console_memory_queue_stop(void);

// What con_read_key does when no key is left: by default it reports the
// starved read on standard error and aborts, as a test that runs out of keys
// is broken.  A handler returns the byte to deliver.
void console_memory_on_empty(int (*handler)(void));

// The cells and cursor of the last con_show; shows counts the calls.
struct console_memory_screen {
    std::vector<uint32_t> cells; // rows x columns, as con_show found them (console.h cells)
    int rows;
    int columns;
    int cursor_row;
    int cursor_column;
    int shows;   // con_show calls
    int beeps;   // con_beep calls
    int begins;  // con_begin calls
    int ends;    // con_end calls
    int stops;   // con_stop calls
};
const console_memory_screen& console_memory_state(void);
