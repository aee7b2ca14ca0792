// Shadow screen and terminal output.
//
// Every change the editor makes to the screen goes through this file.  The
// shadow holds what the screen shows: a character and a reverse flag per cell,
// the cursor, the video mode and the scrolling region.  Each operation changes
// the shadow exactly as the screen changes and, in terminal mode, sends the
// control strings of the terminal description, gathered 64 bytes at a time;
// only cells that differ from the shadow are sent.  In PC mode nothing goes
// through the terminal path: each flush copies the shadow into the console's
// cells, and the console is told which rows moved and which rows the screen
// may no longer show, so that a console that sends only what changed can
// scroll and repaint as terminal mode does.
//
// Besides the shadow, this file keeps what it knows about the terminal: whether
// the terminal's cursor is where the shadow's is (setting a scrolling region,
// inserting or deleting lines, clearing the screen and writing the last column
// may leave it elsewhere), which scrolling region the terminal holds, and which
// video mode it is in.  A control string is sent only where its effect on the
// terminal is the change made to the shadow; where it would not be, the same
// change is made another way.  A lost cursor is put back (cursor_address) just
// before the next output that depends on it, and at each flush.  Blanking
// operations (clears, line insertion and deletion, scrolling) run in normal
// video, because terminals differ in whether they blank in the current mode;
// the shadow's blank cells are always normal.
#include "display/display.h"
#include "display/console.h"
#include "buffer/buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

terminal_description terminal;

namespace {

constexpr int OUTPUT_SIZE = 64; // pending terminal output
constexpr int WORK_SIZE = 128;  // a control string after substitution
constexpr unsigned char INVALID = 0xFF;

struct screen_state {
    int rows;                // screen rows; 0 until the shadow is allocated
    int columns;             // screen columns
    char* chars;             // byte plane, rows x columns: each glyph's byte
    uint32_t* glyphs;        // glyph plane: what each cell holds
    unsigned char* reverse;  // reverse plane: 0, 1 or INVALID
    int cursor_row;          // 0-based; -1 until the cursor is first placed
    int cursor_column;       // 0-based
    int mode;                // current video mode: 0 normal, 1 reverse
    int region_top;          // scrolling region, 1-based, inclusive
    int region_bottom;
    bool started;            // term_begin ran and term_end has not
    bool output_enabled;     // output is sent (the shadow is kept regardless)
    char output[OUTPUT_SIZE];
    int fill;                // bytes pending in output
    bool cursor_lost;        // the terminal's cursor may not be the shadow's
    int terminal_top;        // region the terminal holds; 0 when not known
    int terminal_bottom;
    int terminal_mode;       // video mode last sent; -1 when not known
    char* dump_path;         // KQ_SCREEN_DUMP, or null
};

// Nothing allocated, output on, the cursor and the terminal's region and
// mode unknown: the shadow before term_allocate_screen.
constexpr screen_state initial_screen(void)
{
    screen_state s{};
    s.cursor_row = -1;
    s.region_top = 1;
    s.output_enabled = true;
    s.cursor_lost = true;
    s.terminal_mode = -1;
    return s;
}

screen_state screen = initial_screen();

// ---------------------------------------------------------------------------
// The terminal description

const char* string_of(int index)
{
    const char* string = terminal.strings[index];
    return string ? string : "";
}

// A capability is present when its string is neither "~..." nor empty: an
// empty string does nothing, so nothing may rely on it.
bool present(int index)
{
    const char* string = terminal.strings[index];
    return string && string[0] && string[0] != '~';
}

bool sending(void)
{
    return !terminal.pc_mode && screen.output_enabled;
}

// ---------------------------------------------------------------------------
// Substitution into the working buffer; a string that would outgrow it is cut.

struct work_buffer {
    char bytes[WORK_SIZE];
    int length;
};

void work_add(work_buffer* work, char byte)
{
    if (work->length < WORK_SIZE - 1)
        work->bytes[work->length++] = byte;
}

void work_add_number(work_buffer* work, int n)
{
    if (n < 0)
        n = 0;
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0)
        work_add(work, digits[--count]);
}

// ---------------------------------------------------------------------------
// Sending, and what it does to the terminal's state

void send_string(int index)
{
    if (sending() && present(index))
        term_write(terminal.strings[index]);
}

void send_address(int row, int column)
{
    if (sending() && present(TS_CURSOR_ADDRESS))
        term_send_pair(terminal.strings[TS_CURSOR_ADDRESS], row, column);
}

// Puts the terminal's cursor back at the shadow's.
void sync_cursor(void)
{
    if (!screen.cursor_lost || !sending() || screen.cursor_row < 0 ||
        !present(TS_CURSOR_ADDRESS))
        return;
    send_address(screen.cursor_row + 1, screen.cursor_column + 1);
    screen.cursor_lost = false;
}

// Puts the terminal's cursor at a cell (0-based); false if it cannot.
bool place(int row, int column)
{
    if (row == screen.cursor_row && column == screen.cursor_column) {
        sync_cursor();
        return !screen.cursor_lost;
    }
    if (!present(TS_CURSOR_ADDRESS))
        return false;
    send_address(row + 1, column + 1);
    screen.cursor_lost = true;
    return true;
}

// Puts the terminal's cursor on a row (1-based), at any column.
void place_row(int row)
{
    if (row - 1 == screen.cursor_row)
        sync_cursor();
    else
        place(row - 1, 0);
}

void send_mode(int mode)
{
    if (!sending() || screen.terminal_mode == mode)
        return;
    send_string(mode ? TS_REVERSE_ON : TS_REVERSE_OFF);
    screen.terminal_mode = mode;
}

// Sends a string that blanks cells: in normal video.
void send_blanking(int index)
{
    send_mode(0);
    send_string(index);
}

void send_blanking_count(int index, int n)
{
    send_mode(0);
    if (sending() && present(index))
        term_send_count(terminal.strings[index], n);
}

// Sends one glyph at the shadow cursor, in the current mode.
void send_glyph(uint32_t glyph)
{
    if (!sending())
        return;
    sync_cursor();
    send_mode(screen.mode);
    char text[MAX_GLYPH_BYTES + 1];
    int length = glyph_text(glyph, text);
    text[length] = '\0';
    term_write(text);
    // After the last column the terminal waits to wrap: its cursor is not
    // where the shadow's stays.
    if (screen.cursor_column + glyph_width(glyph) - 1 >= screen.columns - 1)
        screen.cursor_lost = true;
}

// The region the terminal holds: with no scroll_region string (or a one-row
// screen) always the whole screen; 0, 0 when not known.
int terminal_top(void)
{
    if (!present(TS_SCROLL_REGION) || screen.rows == 1)
        return 1;
    return screen.terminal_top;
}

int terminal_bottom(void)
{
    if (!present(TS_SCROLL_REGION) || screen.rows == 1)
        return screen.rows;
    return screen.terminal_bottom;
}

bool region_known(void)
{
    return terminal_top() > 0;
}

bool region_in_step(void)
{
    return terminal_top() == screen.region_top && terminal_bottom() == screen.region_bottom;
}

// Gives the terminal a scrolling region; false if it cannot hold that one.
bool send_region(int top, int bottom)
{
    if (!sending() || !present(TS_SCROLL_REGION) || top >= bottom)
        return false;
    term_send_pair(terminal.strings[TS_SCROLL_REGION], top, bottom);
    screen.terminal_top = top;
    screen.terminal_bottom = bottom;
    screen.cursor_lost = true; // terminals home the cursor on a new region
    return true;
}

bool terminal_region_whole(void)
{
    if (terminal_top() == 1 && terminal_bottom() == screen.rows)
        return true;
    return send_region(1, screen.rows);
}

// ---------------------------------------------------------------------------
// The shadow planes

int cell(int row, int column)
{
    return row * screen.columns + column;
}

bool blank_cell(int index)
{
    return screen.glyphs[index] == ' ' && screen.reverse[index] == 0;
}

void set_cell(int index, uint32_t glyph, unsigned char mode)
{
    screen.glyphs[index] = glyph;
    screen.chars[index] = static_cast<char>(glyph_byte(glyph));
    screen.reverse[index] = mode;
}

void blank_cells(int from, int count)
{
    memset(screen.chars + from, ' ', static_cast<size_t>(count));
    memset(screen.reverse + from, 0, static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        screen.glyphs[from + i] = ' ';
}

// Moves count cells from one place of the planes to another.
void move_cells(int to, int from, int count)
{
    memmove(screen.chars + to, screen.chars + from, static_cast<size_t>(count));
    memmove(screen.reverse + to, screen.reverse + from, static_cast<size_t>(count));
    memmove(screen.glyphs + to, screen.glyphs + from, static_cast<size_t>(count) * sizeof(uint32_t));
}

// Rows top..bottom (1-based) move up n; the last n become blank.
void shift_up(int top, int bottom, int n)
{
    if (terminal.pc_mode)
        con_scroll_rows(top - 1, bottom - 1, n);
    int width = screen.columns;
    int moved = bottom - top + 1 - n;
    if (moved > 0)
        move_cells(cell(top - 1, 0), cell(top - 1 + n, 0), moved * width);
    blank_cells(cell(bottom - n, 0), n * width);
}

// Rows top..bottom move down n (rows pushed past bottom are lost); the first n
// become blank.
void shift_down(int top, int bottom, int n)
{
    if (terminal.pc_mode)
        con_scroll_rows(top - 1, bottom - 1, -n);
    int width = screen.columns;
    int moved = bottom - top + 1 - n;
    if (moved > 0)
        move_cells(cell(top - 1 + n, 0), cell(top - 1, 0), moved * width);
    blank_cells(cell(top - 1, 0), n * width);
}

// ---------------------------------------------------------------------------
// Changes made on the terminal without its own operation for them

// Blanks a row (0-based) on the terminal from a column, as the shadow shows
// before it is blanked there: clear_eol, or spaces over what is not blank.
void erase_on_terminal(int row, int from)
{
    if (!sending())
        return;
    if (present(TS_CLEAR_EOL)) {
        if (place(row, from))
            send_blanking(TS_CLEAR_EOL);
        return;
    }
    int last = -1;
    for (int column = from; column < screen.columns; column++)
        if (!blank_cell(cell(row, column)))
            last = column;
    if (last < 0 || !place(row, from))
        return;
    send_mode(0);
    for (int column = from; column <= last; column++)
        term_write(" ");
    screen.cursor_lost = true;
}

// Sends the whole shadow again: the repaint for a terminal that cannot move
// lines.  Cells marked invalid are shown (and become) normal.
void resend_screen(void)
{
    if (!sending() || !present(TS_CURSOR_ADDRESS))
        return;
    bool cleared = present(TS_CLEAR_SCREEN);
    if (cleared)
        send_blanking(TS_CLEAR_SCREEN);
    for (int row = 0; row < screen.rows; row++) {
        int last = screen.columns - 1;
        if (cleared)
            while (last >= 0 && blank_cell(cell(row, last)))
                last--;
        if (last < 0)
            continue;
        send_address(row + 1, 1);
        for (int column = 0; column <= last; column++) {
            int index = cell(row, column);
            if (screen.reverse[index] == INVALID)
                screen.reverse[index] = 0;
            if (screen.glyphs[index] == GLYPH_RIGHT_HALF)
                continue; // sent with its left half
            send_mode(screen.reverse[index]);
            char text[MAX_GLYPH_BYTES + 1];
            int length = glyph_text(screen.glyphs[index], text);
            text[length] = '\0';
            term_write(text);
        }
    }
    screen.cursor_lost = true;
}

// Blanks region rows first..last (1-based) on the terminal one by one.
bool erase_rows(int first, int last)
{
    if (!present(TS_CURSOR_ADDRESS))
        return false;
    for (int row = first; row <= last; row++)
        erase_on_terminal(row - 1, 0);
    return true;
}

// After a line insertion or deletion at row c some terminals put the cursor
// at the row's start, some leave it: only a cursor at the start is known.
void at_line_start_or_lost(int c)
{
    if (c != screen.cursor_row + 1 || screen.cursor_column != 0)
        screen.cursor_lost = true;
}

// Whether the terminal's region runs from row c or above down to the
// shadow region's bottom, as line deletion and insertion at c need.
bool terminal_region_holds(int c)
{
    return terminal_bottom() == screen.region_bottom && terminal_top() > 0 && terminal_top() <= c;
}

// Sends the line deletion or insertion string with count n at row c, first
// giving the terminal a region that ends where the shadow's does (the
// string works from the cursor down to the region's bottom).  False when
// the terminal's region cannot be made to fit.
bool count_in_region(int string, int c, int n)
{
    int top = screen.region_top, bottom = screen.region_bottom;
    if (!terminal_region_holds(c)) {
        int new_top = top < bottom ? top : 1;
        if (!send_region(new_top, bottom))
            terminal_region_whole();
    }
    if (!terminal_region_holds(c))
        return false;
    place_row(c);
    send_blanking_count(string, n);
    at_line_start_or_lost(c);
    return true;
}

// Deletes n lines at row c (1-based) of the shadow's region on the terminal,
// before the shadow changes.  False when the terminal cannot do it.
bool terminal_delete(int c, int n)
{
    int top = screen.region_top, bottom = screen.region_bottom;
    if (present(TS_DELETE_LINE)) {
        if (count_in_region(TS_DELETE_LINE, c, n))
            return true;
        // The terminal deletes down to the screen's last row: the rows below
        // the region come back with an insertion under it.
        if (present(TS_INSERT_LINE) && terminal_top() == 1 && terminal_bottom() == screen.rows &&
            present(TS_CURSOR_ADDRESS)) {
            place_row(c);
            send_blanking_count(TS_DELETE_LINE, n);
            send_address(bottom - n + 1, 1);
            send_blanking_count(TS_INSERT_LINE, n);
            screen.cursor_lost = true;
            return true;
        }
    }
    if (present(TS_SCROLL_REGION) && present(TS_INDEX) && present(TS_CURSOR_ADDRESS) && c < bottom) {
        send_region(c, bottom);
        send_address(bottom, 1);
        send_mode(0);
        for (int i = 0; i < n; i++)
            send_string(TS_INDEX);
        send_region(top, bottom);
        screen.cursor_lost = true;
        return true;
    }
    if (n == bottom - c + 1)
        return erase_rows(c, bottom);
    return false;
}

// Inserts n blank lines at row c of the shadow's region on the terminal.
bool terminal_insert(int c, int n)
{
    int top = screen.region_top, bottom = screen.region_bottom;
    if (present(TS_INSERT_LINE)) {
        if (count_in_region(TS_INSERT_LINE, c, n))
            return true;
        // The terminal pushes rows off the screen's bottom: first delete, under
        // the region, the rows the insertion pushes out of it.
        if (present(TS_DELETE_LINE) && terminal_top() == 1 && terminal_bottom() == screen.rows &&
            present(TS_CURSOR_ADDRESS)) {
            send_address(bottom - n + 1, 1);
            send_blanking_count(TS_DELETE_LINE, n);
            send_address(c, 1);
            send_blanking_count(TS_INSERT_LINE, n);
            screen.cursor_lost = true;
            return true;
        }
    }
    if (present(TS_SCROLL_REGION) && present(TS_REVERSE_INDEX) && present(TS_CURSOR_ADDRESS) &&
        c < bottom) {
        send_region(c, bottom);
        send_address(c, 1);
        send_mode(0);
        for (int i = 0; i < n; i++)
            send_string(TS_REVERSE_INDEX);
        send_region(top, bottom);
        screen.cursor_lost = true;
        return true;
    }
    if (n == bottom - c + 1)
        return erase_rows(c, bottom);
    return false;
}

// The shadow exists and its cursor has been placed.
bool cursor_placed(void)
{
    return screen.chars && screen.cursor_row >= 0;
}

// Deletes (insert false) or inserts n lines at row c of the region, on the
// terminal (the whole screen sent again when it cannot) and in the shadow:
// the rows from c to the region's bottom move up or down.
void move_region_rows(int c, int n, bool insert)
{
    bool repaint = sending() && !(insert ? terminal_insert(c, n) : terminal_delete(c, n));
    if (insert)
        shift_down(c, screen.region_bottom, n);
    else
        shift_up(c, screen.region_bottom, n);
    if (repaint)
        resend_screen();
}

// Scrolls the shadow's region up (or down) one row, on the terminal too.
void region_up(void)
{
    move_region_rows(screen.region_top, 1, false);
}

void region_down(void)
{
    move_region_rows(screen.region_top, 1, true);
}

// Passes on the terminal a run of unchanged cells that is followed by a
// changed one: skipped with cursor_right when longer than four cells, else
// (or with no cursor_right) sent again.
void pass_run(int start, int run)
{
    screen.cursor_column = start;
    if (!sending())
        return;
    if (screen.cursor_lost && present(TS_CURSOR_ADDRESS)) {
        screen.cursor_column = start + run;
        sync_cursor();
        return;
    }
    // The right half of a wide character cannot be sent on its own.
    bool halves = screen.glyphs[cell(screen.cursor_row, start)] == GLYPH_RIGHT_HALF;
    if ((run > 4 || halves) && present(TS_CURSOR_RIGHT)) {
        sync_cursor();
        term_send_count(terminal.strings[TS_CURSOR_RIGHT], run);
        return;
    }
    if (halves) {
        screen.cursor_column = start + run;
        screen.cursor_lost = true;
        return;
    }
    for (int i = 0; i < run; i++) {
        uint32_t glyph = screen.glyphs[cell(screen.cursor_row, start + i)];
        if (glyph == GLYPH_RIGHT_HALF)
            continue;
        screen.cursor_column = start + i;
        send_glyph(glyph);
    }
}

// A wide character of which one half was written over: the other half, at
// column of row (0-based), becomes a blank, on the terminal too.  The
// terminal's cursor is not where the shadow's is afterwards.
void blank_other_half(int row, int column)
{
    set_cell(cell(row, column), ' ', 0);
    if (!sending() || !place(row, column))
        return;
    send_mode(0);
    term_write(" ");
    screen.cursor_lost = true;
}

void write_dump(void)
{
    // UTF-8 text: each cell's text, cells parted by the byte 31 (a cell
    // under the right half of a wide character is empty).
    bool utf8 = model.utf8_text;
    std::string content = std::string(utf8 ? "KQ-SCREEN-UTF8 " : "KQ-SCREEN ") +
                          std::to_string(screen.rows) + " " +
                          std::to_string(screen.columns) + " " +
                          std::to_string(screen.cursor_row) + " " +
                          std::to_string(screen.cursor_row < 0 ? 0 : screen.cursor_column) + "\n";
    for (int row = 0; row < screen.rows; row++) {
        if (!utf8) {
            content.append(screen.chars + cell(row, 0), static_cast<size_t>(screen.columns));
        } else {
            for (int column = 0; column < screen.columns; column++) {
                char text[MAX_GLYPH_BYTES];
                if (column > 0)
                    content += '\x1f';
                content.append(text, static_cast<size_t>(glyph_text(screen.glyphs[cell(row, column)], text)));
            }
        }
        content += '\n';
    }
    for (int row = 0; row < screen.rows; row++) {
        for (int column = 0; column < screen.columns; column++) {
            unsigned char value = screen.reverse[cell(row, column)];
            content += value == 0 ? '0' : value == 1 ? '1' : '?';
        }
        content += '\n';
    }
    std::string temporary = std::string(screen.dump_path) + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    bool complete = write_every_byte(fd, content.data(), content.size());
    close(fd);
    if (complete)
        rename(temporary.c_str(), screen.dump_path);
    else
        unlink(temporary.c_str());
}

void show_on_console(void)
{
    uint32_t* cells = con_cells();
    if (!cells)
        return;
    int count = screen.rows * screen.columns;
    for (int i = 0; i < count; i++) {
        uint32_t attribute = screen.reverse[i] == 1 ? 0x70 : 0x07;
        cells[i] = attribute << CELL_ATTRIBUTE_SHIFT | screen.glyphs[i];
    }
    con_show(screen.cursor_row, screen.cursor_column);
}

void release_planes(void)
{
    release(screen.chars);
    release(screen.reverse);
    release(screen.glyphs);
    screen.chars = nullptr;
    screen.reverse = nullptr;
    screen.glyphs = nullptr;
}

void release_description(void)
{
    for (int i = 0; i < TS_COUNT; i++) {
        release(terminal.strings[i]);
        terminal.strings[i] = nullptr;
    }
    terminal.pc_mode = false;
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up

void term_set_description(const terminal_description* description)
{
    for (int i = 0; i < TS_COUNT; i++) {
        const char* string = description->strings[i];
        char* copy = copy_string(string ? string : "~");
        release(terminal.strings[i]);
        terminal.strings[i] = copy;
    }
    terminal.pc_mode = description->pc_mode;
}

void term_allocate_screen(int rows, int columns)
{
    release_planes();
    if (rows < 1)
        rows = 1;
    if (columns < 1)
        columns = 1;
    size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    screen.chars = static_cast<char*>(allocate(count));
    screen.glyphs = static_cast<uint32_t*>(allocate(count * sizeof(uint32_t)));
    for (size_t i = 0; i < count; i++)
        screen.glyphs[i] = ' ';
    screen.reverse = static_cast<unsigned char*>(allocate(count));
    memset(screen.chars, ' ', count);
    memset(screen.reverse, 0, count);
    screen.rows = rows;
    screen.columns = columns;
    screen.cursor_row = -1;
    screen.cursor_column = 0;
    screen.region_top = 1;
    screen.region_bottom = rows;
    screen.cursor_lost = true;
    // A terminal that changed its size has reset its scrolling region.
    screen.terminal_top = 0;
    screen.terminal_bottom = 0;
    display.rows = rows;
    display.columns = columns;
    hints_resize(rows);
    release(screen.dump_path);
    screen.dump_path = nullptr;
    const char* dump = getenv("KQ_SCREEN_DUMP");
    if (dump && dump[0])
        screen.dump_path = copy_string(dump);
}

void reset_screen_state(void)
{
    release_planes();
    release(screen.dump_path);
    release_description();
    screen = initial_screen();
}

void reset_display_state(void)
{
    reset_screen_state();
    display.rows = 24;
    display.columns = 80;
    set_pending_rows(0, 0);
    reset_update_state();
    reset_key_hint();
    reset_text_view();
    msg_flash_done();
    set_message_wait(false);
}

int term_columns(void)
{
    return screen.columns;
}

screen_view term_view(void)
{
    screen_view view;
    view.rows = screen.rows;
    view.columns = screen.columns;
    view.chars = screen.chars;
    view.glyphs = screen.glyphs;
    view.reverse = screen.reverse;
    view.cursor_row = screen.cursor_row;
    view.cursor_column = screen.cursor_column;
    view.mode = screen.mode;
    view.region_top = screen.region_top;
    view.region_bottom = screen.region_bottom;
    return view;
}

// ---------------------------------------------------------------------------
// Output layer

void term_write(const char* bytes)
{
    if (terminal.pc_mode || !screen.output_enabled || !bytes)
        return;
    for (; *bytes; bytes++) {
        screen.output[screen.fill++] = *bytes;
        if (screen.fill == OUTPUT_SIZE) {
            con_write(screen.output, OUTPUT_SIZE);
            screen.fill = 0;
        }
    }
}

void term_flush(void)
{
    if (!terminal.pc_mode) {
        if (sending() && cursor_placed())
            sync_cursor();
        if (screen.fill > 0 && screen.output_enabled)
            con_write(screen.output, static_cast<size_t>(screen.fill));
        screen.fill = 0;
    } else if (screen.output_enabled && cursor_placed()) {
        show_on_console();
    }
    if (screen.chars && screen.dump_path)
        write_dump();
}

void term_discard(void)
{
    screen.fill = 0;
    // What was discarded may have moved the cursor, set a region or a mode.
    screen.cursor_lost = true;
    screen.terminal_top = 0;
    screen.terminal_bottom = 0;
    screen.terminal_mode = -1;
}

void term_output_off(void)
{
    term_flush();
    screen.output_enabled = false;
}

void term_output_on(void)
{
    term_flush();
    screen.output_enabled = true;
    screen.cursor_lost = true;
}

bool term_output_enabled(void)
{
    return screen.output_enabled;
}

// ---------------------------------------------------------------------------
// Parameterised sending

void term_send_count(const char* string, int n)
{
    if (!sending() || !string)
        return;
    work_buffer work;
    work.length = 0;
    int repeat = n;
    for (const char* p = string; *p; p++) {
        if (*p == '%') {
            work_add_number(&work, n);
            repeat = 1;
            if (p[1])
                p++;
            continue;
        }
        work_add(&work, *p);
    }
    work.bytes[work.length] = 0;
    for (int i = 0; i < repeat; i++)
        term_write(work.bytes);
}

void term_send_pair(const char* string, int a, int b)
{
    if (!sending() || !string)
        return;
    const char* p = string;
    int first = a, second = b;
    if (p[0] == '\033' && p[1] == '&') {
        p += 2;
        first = b - 1;
        second = a - 1;
    }
    work_buffer work;
    work.length = 0;
    int parameter = first;
    for (; *p; p++) {
        if (*p == '%') {
            work_add_number(&work, parameter);
            parameter = second;
            if (p[1])
                p++;
            continue;
        }
        work_add(&work, *p);
    }
    work.bytes[work.length] = 0;
    term_write(work.bytes);
}

// ---------------------------------------------------------------------------
// Screen operations

void term_move(int row, int column)
{
    if (!screen.chars)
        return;
    column -= view.left_column - 1;
    if (row < 1)
        row = 1;
    if (row > screen.rows)
        row = screen.rows;
    if (column < 1)
        column = 1;
    if (column > screen.columns)
        column = screen.columns;
    // The terminal's cursor is there already: nothing is sent.
    if (row - 1 == screen.cursor_row && column - 1 == screen.cursor_column && !screen.cursor_lost)
        return;
    screen.cursor_row = row - 1;
    screen.cursor_column = column - 1;
    if (sending() && present(TS_CURSOR_ADDRESS)) {
        send_address(row, column);
        screen.cursor_lost = false;
    } else {
        screen.cursor_lost = true;
    }
}

bool term_region_known(void)
{
    return !sending() || region_known();
}

void term_move_screen(int row, int column)
{
    term_move(row, column + view.left_column - 1);
}

void term_move_in_row(int row, int column)
{
    int on_row = row < 1 ? 1 : row > screen.rows ? screen.rows : row;
    if (screen.cursor_row != on_row - 1) {
        term_move_screen(row, column);
        return;
    }
    int here = screen.cursor_column + 1;
    if (column > here)
        term_right(column - here);
    else if (column < here)
        term_left(here - column);
}

void term_set_region(int top, int bottom)
{
    if (!screen.chars)
        return;
    if (top < 1)
        top = 1;
    if (top > screen.rows)
        top = screen.rows;
    if (bottom < 1)
        bottom = 1;
    if (bottom > screen.rows)
        bottom = screen.rows;
    // Terminals ignore an upside-down region; so does the shadow.
    if (top > bottom)
        return;
    screen.region_top = top;
    screen.region_bottom = bottom;
    // A one-row region cannot be given to a terminal: the scrolling operations
    // then blank the row another way.
    if (top < bottom && !region_in_step())
        send_region(top, bottom);
}

// Line deletion (insert false) or insertion at the cursor's row, n lines
// cut to what the region holds below it.
static void change_lines_at_cursor(int n, bool insert)
{
    if (!cursor_placed())
        return;
    int c = screen.cursor_row + 1, bottom = screen.region_bottom;
    // Outside the region terminals ignore line deletion and insertion: so
    // does the shadow.
    if (c < screen.region_top || c > bottom)
        return;
    if (n > bottom - c + 1)
        n = bottom - c + 1;
    if (n < 1)
        n = 1;
    move_region_rows(c, n, insert);
}

void term_delete_lines(int n)
{
    change_lines_at_cursor(n, false);
}

void term_insert_lines(int n)
{
    change_lines_at_cursor(n, true);
}

void term_scroll_up(void)
{
    if (!cursor_placed())
        return;
    int row = screen.cursor_row + 1;
    if (row == screen.region_bottom) {
        if (sending() && region_in_step() && present(TS_INDEX)) {
            sync_cursor();
            send_blanking(TS_INDEX);
            shift_up(screen.region_top, screen.region_bottom, 1);
        } else {
            region_up();
        }
        return;
    }
    if (sending()) {
        if (present(TS_INDEX) && region_known() && row != terminal_bottom()) {
            sync_cursor();
            send_string(TS_INDEX);
        } else {
            screen.cursor_lost = true;
        }
    }
    if (screen.cursor_row < screen.rows - 1)
        screen.cursor_row++;
}

void term_scroll_down(void)
{
    if (!cursor_placed())
        return;
    int row = screen.cursor_row + 1;
    if (row == screen.region_top) {
        if (sending() && region_in_step() && present(TS_REVERSE_INDEX)) {
            sync_cursor();
            send_blanking(TS_REVERSE_INDEX);
            shift_down(screen.region_top, screen.region_bottom, 1);
        } else {
            region_down();
        }
        return;
    }
    if (sending()) {
        if (present(TS_REVERSE_INDEX) && region_known() && row != terminal_top()) {
            sync_cursor();
            send_string(TS_REVERSE_INDEX);
        } else {
            screen.cursor_lost = true;
        }
    }
    if (screen.cursor_row > 0)
        screen.cursor_row--;
}

void term_reverse_on(void)
{
    // Sent with the next character, so that blanking in between stays normal.
    screen.mode = 1;
}

void term_reverse_off(void)
{
    screen.mode = 0;
}

void term_bell(void)
{
    if (present(TS_BELL))
        send_string(TS_BELL);
    else
        con_beep();
}

void term_forget_terminal(void)
{
    screen.cursor_lost = true;
    screen.terminal_top = 0;
    screen.terminal_bottom = 0;
    screen.terminal_mode = -1;
    if (terminal.pc_mode && screen.chars)
        con_forget_rows(0, screen.rows - 1);
}

void term_clear_screen(void)
{
    if (!screen.chars)
        return;
    if (terminal.pc_mode)
        con_forget_rows(0, screen.rows - 1);
    if (sending()) {
        if (present(TS_CLEAR_SCREEN)) {
            send_blanking(TS_CLEAR_SCREEN);
            screen.cursor_lost = true; // the string may home the cursor
        } else {
            for (int row = 0; row < screen.rows; row++)
                erase_on_terminal(row, 0);
        }
    }
    blank_cells(0, screen.rows * screen.columns);
}

// Blanking from the right half of a wide character blanks its left half.
static void blank_left_half(void)
{
    int column = screen.cursor_column;
    if (column > 0 && screen.glyphs[cell(screen.cursor_row, column)] == GLYPH_RIGHT_HALF) {
        blank_other_half(screen.cursor_row, column - 1);
        screen.cursor_column = column;
    }
}

void term_clear_eol(void)
{
    if (!cursor_placed())
        return;
    blank_left_half();
    int from = cell(screen.cursor_row, screen.cursor_column);
    int end = cell(screen.cursor_row, screen.columns);
    int index = from;
    while (index < end && blank_cell(index))
        index++;
    if (index == end)
        return;
    erase_on_terminal(screen.cursor_row, screen.cursor_column);
    blank_cells(from, end - from);
}

void term_clear_eos(void)
{
    if (!cursor_placed())
        return;
    blank_left_half();
    if (sending()) {
        if (present(TS_CLEAR_EOS)) {
            sync_cursor();
            send_blanking(TS_CLEAR_EOS);
        } else {
            for (int row = screen.cursor_row; row < screen.rows; row++)
                erase_on_terminal(row, row == screen.cursor_row ? screen.cursor_column : 0);
        }
    }
    int from = cell(screen.cursor_row, screen.cursor_column);
    blank_cells(from, screen.rows * screen.columns - from);
}

void term_right(int n)
{
    if (!cursor_placed())
        return;
    int room = screen.columns - 1 - screen.cursor_column;
    if (n > room)
        n = room;
    if (n <= 0)
        return;
    if (sending()) {
        if (present(TS_CURSOR_RIGHT)) {
            sync_cursor();
            term_send_count(terminal.strings[TS_CURSOR_RIGHT], n);
        } else {
            screen.cursor_lost = true;
        }
    }
    screen.cursor_column += n;
}

void term_left(int n)
{
    if (!cursor_placed())
        return;
    if (n > screen.cursor_column)
        n = screen.cursor_column;
    if (n <= 0)
        return;
    if (sending()) {
        if (present(TS_CURSOR_LEFT)) {
            sync_cursor();
            term_send_count(terminal.strings[TS_CURSOR_LEFT], n);
        } else {
            screen.cursor_lost = true;
        }
    }
    screen.cursor_column -= n;
}

void term_newline(void)
{
    if (!cursor_placed())
        return;
    int row = screen.cursor_row + 1;
    if (row == screen.region_bottom) {
        if (sending() && region_in_step() && present(TS_NEWLINE)) {
            sync_cursor();
            send_blanking(TS_NEWLINE);
            shift_up(screen.region_top, screen.region_bottom, 1);
        } else {
            region_up();
            screen.cursor_lost = true;
        }
        screen.cursor_column = 0;
        return;
    }
    if (sending()) {
        if (present(TS_NEWLINE) && region_known() && row != terminal_bottom()) {
            sync_cursor();
            send_string(TS_NEWLINE);
        } else {
            screen.cursor_lost = true;
        }
    }
    screen.cursor_column = 0;
    if (screen.cursor_row < screen.rows - 1)
        screen.cursor_row++;
}

void term_return(void)
{
    if (!cursor_placed())
        return;
    if (sending()) {
        if (present(TS_CARRIAGE_RETURN)) {
            sync_cursor();
            send_string(TS_CARRIAGE_RETURN);
        } else {
            screen.cursor_lost = true;
        }
    }
    screen.cursor_column = 0;
}

void term_put(const char* text)
{
    if (!cursor_placed() || !text)
        return;
    int columns = screen.columns;
    int row = screen.cursor_row;
    unsigned char mode = static_cast<unsigned char>(screen.mode);
    int column = screen.cursor_column;
    int first = column;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Writing into the right half of a wide character takes its left half.
    if (*p && column > 0 && screen.glyphs[cell(row, column)] == GLYPH_RIGHT_HALF) {
        blank_other_half(row, column - 1);
        screen.cursor_column = column;
    }
    int run = 0; // unchanged cells just before column, not yet passed
    while (*p && column < columns) {
        glyph_unit unit = next_glyph(p);
        p += unit.bytes;
        if (unit.width == 2 && column + 1 >= columns)
            unit = {' ', 1, 0}; // no room for both halves
        int index = cell(row, column);
        bool same = screen.glyphs[index] == unit.glyph && screen.reverse[index] == mode &&
                    (unit.width == 1 || (screen.glyphs[index + 1] == GLYPH_RIGHT_HALF &&
                                         screen.reverse[index + 1] == mode));
        if (same) {
            run += unit.width;
            column += unit.width;
            continue;
        }
        if (run > 0)
            pass_run(column - run, run);
        run = 0;
        set_cell(index, unit.glyph, mode);
        if (unit.width == 2)
            set_cell(index + 1, GLYPH_RIGHT_HALF, mode);
        screen.cursor_column = column;
        send_glyph(unit.glyph);
        column += unit.width;
    }
    int end = column < columns ? column : columns - 1;
    if (run > 0) {
        int start = column - run;
        screen.cursor_column = start;
        // A lost cursor stays lost: the next output puts it back directly.
        if (end > start && sending() && !screen.cursor_lost) {
            if (present(TS_CURSOR_RIGHT)) {
                sync_cursor();
                term_send_count(terminal.strings[TS_CURSOR_RIGHT], end - start);
            } else {
                screen.cursor_lost = true;
            }
        }
    }
    // The left half of a wide character written over: its right half goes.
    if (column > first && column < columns &&
        screen.glyphs[cell(row, column)] == GLYPH_RIGHT_HALF)
        blank_other_half(row, column);
    screen.cursor_column = end;
}

void term_put_eob_marker(void)
{
    term_put(string_of(TS_EOB_MARKER));
}

const char* term_eob_marker(void)
{
    return string_of(TS_EOB_MARKER);
}

bool term_row_shows(int row, const uint32_t* glyphs, const unsigned char* reverse, int count)
{
    if (row < 1 || row > screen.rows || screen.columns != count)
        return false;
    const uint32_t* shown = screen.glyphs + cell(row - 1, 0);
    const unsigned char* shown_reverse = screen.reverse + cell(row - 1, 0);
    for (int s = 0; s < count; s++)
        if (shown[s] != glyphs[s] || shown_reverse[s] != reverse[s])
            return false;
    return true;
}

char term_eob_char(void)
{
    const char* marker = string_of(TS_EOB_MARKER);
    return marker[0] ? marker[0] : ' ';
}

void term_invalidate_rows(int first, int last)
{
    if (!screen.chars)
        return;
    if (first < 1)
        first = 1;
    if (last > screen.rows)
        last = screen.rows;
    if (first > last)
        return;
    if (terminal.pc_mode)
        con_forget_rows(first - 1, last - 1);
    memset(screen.reverse + cell(first - 1, 0), INVALID,
           static_cast<size_t>((last - first + 1) * screen.columns));
}

void term_to_last_row(void)
{
    term_move(display.rows, 1);
    term_flush();
}

void term_begin(void)
{
    con_begin();
    screen.cursor_lost = true;
    screen.terminal_top = 0;
    screen.terminal_bottom = 0;
    screen.terminal_mode = -1;
    // A missing init string ("~...") is not sent: it would show on the screen.
    if (!terminal.pc_mode && terminal.strings[TS_INIT] && terminal.strings[TS_INIT][0] != '~')
        term_write(terminal.strings[TS_INIT]);
    screen.started = true;
    screen.mode = 0;
}

void term_end(void)
{
    if (screen.started && !terminal.pc_mode) {
        send_mode(0);
        if (terminal.strings[TS_RESET] && terminal.strings[TS_RESET][0] != '~')
            term_write(terminal.strings[TS_RESET]);
    }
    if (terminal.pc_mode && cursor_placed()) {
        screen.cursor_column = 0;
        term_clear_eol();
        if (screen.cursor_row > 0)
            screen.cursor_row--;
    }
    // The terminal's cursor stays where reset left it.
    screen.cursor_lost = false;
    term_flush();
    con_end();
    screen.mode = 0;
    screen.started = false;
    screen.cursor_lost = true;
    screen.terminal_top = 0;
    screen.terminal_bottom = 0;
    screen.terminal_mode = -1;
}
