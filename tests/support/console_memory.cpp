// In-memory console for tests (see console_memory.h).  Links without the test
// framework, so the benchmarks can use it too.
#include "tests/support/console_memory.h"
#include "display/console.h"
#include "display/display.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

// Stands in for the terminal behind the con_ functions and keeps what a program draws, writes and
// reads in one static memory_console. Drawing goes into the buffer handed out by con_cells, and
// con_show copies it with the cursor into the record that console_memory_state returns. Keys come
// from a queue the tests fill, and terminal sizes from a second queue read in step with it. With
// ANSI encoding on, con_show also passes the cells to the encoder, whose screen is remade when the
// buffer is. The state is shared by the whole process, so console_memory_reset is what separates
// one test from the next.
constexpr uint32_t BLANK_CONSOLE_CELL = 0x07u << CELL_ATTRIBUTE_SHIFT | ' ';

struct memory_console {
    int rows = 24;           // size reported for a request of 0
    int columns = 80;
    int requested_rows = 0;  // what con_size was asked for (0: the size above)
    int requested_columns = 0;
    std::vector<uint32_t> buffer; // what con_cells returns
    std::string output;
    std::deque<int> keys;    // bytes, CON_SCREEN_CHANGED (a size from sizes), CON_STOP
    std::deque<std::pair<int, int>> sizes; // the terminal's size at each CON_SCREEN_CHANGED
    int (*on_empty)(void) = nullptr;
    console_memory_screen screen{{}, 0, 0, -1, -1, 0, 0, 0, 0, 0};
    bool ansi = false;       // con_show sends the cells through the encoder
    bool ansi_utf8 = false;
    ansi_screen shown{};     // what the encoder's terminal shows
    std::string ansi_output; // the encoder's bytes
    long long queued = 0;    // entries ever queued in keys
    long long taken = 0;     // entries ever taken from keys
    std::deque<std::pair<long long, long long>> bursts; // each burst: its first entry, its size
    long long burst_left = 0; // entries of the burst being read still to come
};


memory_console& console()
{
    static memory_console instance;
    return instance;
}

void to_ansi_output(const char* bytes, size_t length)
{
    console().ansi_output.append(bytes, length);
}

// The encoder's screen at the cell buffer's size, cleared.
void size_encoder(void)
{
    memory_console& c = console();
    if (!c.ansi)
        return;
    ansi_release(&c.shown);
    ansi_init(&c.shown, c.screen.rows, c.screen.columns, c.ansi_utf8);
    ansi_clear(&c.shown, to_ansi_output);
}

} // namespace

void console_memory_reset(void)
{
    // The assignment below overwrites the encoder's screen, so what it holds must be released
    // first.
    ansi_release(&console().shown);
    console() = memory_console();
}

void console_memory_queue_resize(int rows, int columns)
{
    console().keys.push_back(CON_SCREEN_CHANGED);
    console().queued++;
    console().sizes.push_back({rows, columns});
}

void console_memory_queue_stop(void)
{
    console().keys.push_back(CON_STOP);
    console().queued++;
}

void console_memory_encode_ansi(bool utf8)
{
    memory_console& c = console();
    c.ansi = true;
    c.ansi_utf8 = utf8;
    // Before the first size is known rows and columns are 0, and the encoder's screen is left for
    // con_size or con_cells to set up.
    if (c.screen.rows > 0 && c.screen.columns > 0)
        size_encoder();
}

std::string console_memory_take_ansi(void)
{
    std::string taken;
    taken.swap(console().ansi_output);
    return taken;
}

void console_memory_set_size(int rows, int columns)
{
    console().rows = rows;
    console().columns = columns;
}

std::string console_memory_take_output(void)
{
    std::string taken;
    taken.swap(console().output);
    return taken;
}

void console_memory_queue_keys(const std::string& bytes)
{
    for (char byte : bytes) {
        console().keys.push_back(static_cast<unsigned char>(byte));
        console().queued++;
    }
}

void console_memory_queue_burst(const std::string& bytes)
{
    if (bytes.empty())
        return;
    console().bursts.push_back({console().queued, static_cast<long long>(bytes.size())});
    console_memory_queue_keys(bytes);
}

int console_memory_keys_left(void)
{
    return static_cast<int>(console().keys.size());
}

void console_memory_on_empty(int (*handler)(void))
{
    console().on_empty = handler;
}

const console_memory_screen& console_memory_state(void)
{
    // The reference is to the live record, so later console calls and a reset show through it;
    // copy it to keep a state.
    return console().screen;
}

void con_current_size(int* rows, int* columns)
{
    memory_console& c = console();
    *rows = c.requested_rows > 0 ? c.requested_rows : c.rows;
    *columns = c.requested_columns > 0 ? c.requested_columns : c.columns;
}


void con_stop(void)
{
    console().screen.stops++;
}

void con_size(int* rows, int* columns)
{
    memory_console& c = console();
    // A dimension left to the terminal is stored as 0, so con_current_size follows later resizes
    // for it. After a request of 50 x 0 on 24 x 80 it answers 50 x 80.
    c.requested_rows = *rows > 0 ? *rows : 0;
    c.requested_columns = *columns > 0 ? *columns : 0;
    if (*rows <= 0)
        *rows = c.rows;
    if (*columns <= 0)
        *columns = c.columns;
    c.screen.rows = *rows;
    c.screen.columns = *columns;
    c.buffer.assign(static_cast<size_t>(*rows) * static_cast<size_t>(*columns), BLANK_CONSOLE_CELL);
    size_encoder();
}

// The buffer always holds the shadow screen's size.
uint32_t* con_cells(void)
{
    memory_console& c = console();
    size_t count = static_cast<size_t>(term_view().rows > 0 ? term_view().rows : 0) *
                   static_cast<size_t>(term_view().columns > 0 ? term_view().columns : 0);
    if (count > 0 && c.buffer.size() != count) {
        c.buffer.assign(count, BLANK_CONSOLE_CELL);
        c.screen.rows = display.rows;
        c.screen.columns = display.columns;
        size_encoder();
    }
    return c.buffer.empty() ? nullptr : c.buffer.data();
}

void con_show(int row, int column)
{
    memory_console& c = console();
    // A copy, so that drawing done after this call does not alter what counts as shown.
    c.screen.cells = c.buffer;
    c.screen.cursor_row = row;
    c.screen.cursor_column = column;
    c.screen.shows++;
    if (c.ansi && c.shown.shown)
        ansi_encode_cells(&c.shown, c.buffer.data(), row, column, to_ansi_output);
}

void con_scroll_rows(int top, int bottom, int n)
{
    memory_console& c = console();
    if (c.ansi)
        ansi_note_move(&c.shown, top, bottom, n);
}

void con_forget_rows(int first, int last)
{
    memory_console& c = console();
    if (c.ansi)
        ansi_forget_rows(&c.shown, first, last);
}

void con_beep(void)
{
    console().screen.beeps++;
}

void con_write(const char* bytes, size_t length)
{
    console().output.append(bytes, length);
}

int con_read_key(void)
{
    memory_console& c = console();
    if (c.keys.empty()) {
        if (c.on_empty)
            return c.on_empty();
        fprintf(stderr, "console_memory: con_read_key with no key bytes left\n");
        abort();
    }
    int byte = c.keys.front();
    c.keys.pop_front();
    if (c.burst_left > 0)
        c.burst_left--;
    if (!c.bursts.empty() && c.bursts.front().first == c.taken) {
        c.burst_left = c.bursts.front().second - 1; // the burst arrives with its first byte
        c.bursts.pop_front();
    }
    c.taken++;
    if (byte == CON_SCREEN_CHANGED && !c.sizes.empty()) {
        c.rows = c.sizes.front().first;
        c.columns = c.sizes.front().second;
        c.sizes.pop_front();
    }
    return byte;
}

bool con_has_keyboard(void)
{
    return true;
}

// A byte is waiting when one is queued; the memory console has no clock.
bool con_key_waiting(int)
{
    // A negative mark at the front does not count as a waiting byte.
    return !console().keys.empty() && console().keys.front() >= 0;
}

bool con_typed_ahead(void)
{
    return console().burst_left > 0;
}

// Only the rest of the burst being read has arrived.
bool con_take_typed_byte(unsigned char byte)
{
    memory_console& c = console();
    for (long long i = 0; i < c.burst_left && i < static_cast<long long>(c.keys.size()); i++) {
        if (c.keys[static_cast<size_t>(i)] != byte)
            continue;
        c.keys.erase(c.keys.begin() + i);
        c.burst_left--;
        c.queued--;
        for (auto& burst : c.bursts)
            burst.first--;
        return true;
    }
    return false;
}

void con_begin(void)
{
    memory_console& c = console();
    c.screen.begins++;
    if (c.ansi && c.shown.shown)
        ansi_clear(&c.shown, to_ansi_output);
}

void con_end(void)
{
    console().screen.ends++;
}

int con_terminal(void)
{
    return -1;
}
