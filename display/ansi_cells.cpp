// PC-mode cells on an ANSI (ECMA-48) terminal.  Keeps a copy of the cells the
// terminal shows and sends only the cells that differ: cursor position, video
// attribute, character.  Used by the POSIX console back end in PC mode, so a
// configuration without control strings works on any ANSI terminal.
//
// The copy is changed only together with the bytes that make the terminal
// change the same way, so it always equals the terminal.  Row moves the
// display reports are replayed on the terminal (scrolling region and line
// deletion or insertion) before the cells are compared, where the move leaves
// more rows equal to the new cells; a row whose tail turns blank is erased
// to its end.  Both blank in normal video.  A cell holds a glyph
// (display.h): a wide character goes out once, from its left cell, and
// takes both.
#include "display/console.h"
#include "display/display.h"
#include "buffer/buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t BLANK_CELL = 0x07u << CELL_ATTRIBUTE_SHIFT | ' '; // space, normal
constexpr int REVERSE = 0x70;
constexpr int NORMAL = 0x07;
constexpr uint32_t UNKNOWN_CELL = 0xFFFFFFFFu; // equals no cell of a cell buffer
constexpr int GAP_RESENT = 4; // unchanged cells resent rather than skipped
constexpr int ERASE_AFTER = 3; // changed blank tail cells sent as blanks, more are erased

// Output gathered in chunks for the writer.
struct chunk {
    char bytes[512];
    size_t length;
    ansi_writer write;
};

void flush_chunk(chunk* out)
{
    if (out->length > 0)
        out->write(out->bytes, out->length);
    out->length = 0;
}

void put_bytes(chunk* out, const char* bytes, size_t length)
{
    if (out->length + length > sizeof out->bytes)
        flush_chunk(out);
    memcpy(out->bytes + out->length, bytes, length);
    out->length += length;
}

void put_text(chunk* out, const char* text)
{
    put_bytes(out, text, strlen(text));
}

int attribute_of(uint32_t value)
{
    return (value >> CELL_ATTRIBUTE_SHIFT) == REVERSE ? REVERSE : NORMAL;
}

uint32_t glyph_of(uint32_t value)
{
    return value & CELL_GLYPH;
}

// Cells that may be sent again to pass them: no half of a wide character.
bool narrow(uint32_t value)
{
    return glyph_width(glyph_of(value)) == 1;
}

void put_attribute(ansi_screen* screen, chunk* out, int attribute)
{
    if (screen->attribute == attribute)
        return;
    put_text(out, attribute == REVERSE ? "\033[7m" : "\033[0m");
    screen->attribute = attribute;
}

void put_character(ansi_screen* screen, chunk* out, uint32_t value)
{
    uint32_t glyph = glyph_of(value);
    if (glyph < 0x100 && !model.utf8_text) { // a byte of the byte display
        unsigned char byte = static_cast<unsigned char>(glyph);
        if (is_coded_byte(byte))
            byte = '?';
        char text[4];
        size_t length = 1;
        if (byte >= 0xA0 && screen->utf8)
            length = static_cast<size_t>(utf8_encode(byte, text));
        else
            text[0] = static_cast<char>(byte);
        put_bytes(out, text, length);
        return;
    }
    char text[MAX_GLYPH_BYTES];
    put_bytes(out, text, static_cast<size_t>(glyph_text(glyph, text)));
}

// The cursor to a cell: to the start of the next row by carriage return and
// line feed, which cannot scroll there (the row is not the region's bottom),
// else by its address.
void put_address(ansi_screen* screen, chunk* out, int row, int column)
{
    bool next_row_start = column == 0 && screen->cursor_row >= 0 && row == screen->cursor_row + 1 &&
                          screen->region_bottom >= 0 && screen->cursor_row != screen->region_bottom;
    char text[32];
    if (next_row_start)
        snprintf(text, sizeof text, "%s\n", screen->cursor_column == 0 ? "" : "\r");
    else
        snprintf(text, sizeof text, "\033[%d;%dH", row + 1, column + 1);
    put_text(out, text);
    screen->cursor_row = row;
    screen->cursor_column = column;
}

void put_number_sequence(chunk* out, int n, char final_byte)
{
    char text[24];
    if (n == 1)
        snprintf(text, sizeof text, "\033[%c", final_byte);
    else
        snprintf(text, sizeof text, "\033[%d%c", n, final_byte);
    put_text(out, text);
}

void blank_shown(ansi_screen* screen, int from, int count)
{
    for (int i = 0; i < count; i++)
        screen->shown[from + i] = BLANK_CELL;
}

void forget_moves(ansi_screen* screen)
{
    screen->move_count = 0;
}

void clear_into(ansi_screen* screen, chunk* out)
{
    put_text(out, "\033[0m\033[r\033[H\033[2J");
    size_t count = static_cast<size_t>(screen->rows) * static_cast<size_t>(screen->columns);
    for (size_t i = 0; i < count; i++)
        screen->shown[i] = BLANK_CELL;
    screen->attribute = NORMAL;
    screen->cursor_row = 0;
    screen->cursor_column = 0;
    screen->region_top = 0;
    screen->region_bottom = screen->rows - 1;
    screen->clear_pending = false;
    forget_moves(screen);
}

// ---------------------------------------------------------------------------
// Row moves

bool rows_equal(const uint32_t* a, const uint32_t* b, int columns)
{
    return memcmp(a, b, static_cast<size_t>(columns) * sizeof(uint32_t)) == 0;
}

bool row_blank(const uint32_t* row, int columns)
{
    for (int column = 0; column < columns; column++)
        if (row[column] != BLANK_CELL)
            return false;
    return true;
}

// Whether making the move on the terminal leaves more rows of the region
// showing what the cells hold than leaving the rows where they are.
bool move_pays(const ansi_screen* screen, const uint32_t* cells, const ansi_move* move)
{
    int columns = screen->columns;
    int height = move->bottom - move->top + 1;
    int up = move->n > 0 ? move->n : -move->n;
    int before = 0, after = 0;
    for (int row = move->top; row <= move->bottom; row++) {
        const uint32_t* wanted = cells + row * columns;
        if (rows_equal(screen->shown + row * columns, wanted, columns))
            before++;
        int from = move->n > 0 ? row + up : row - up; // the row that comes here
        bool from_inside = from >= move->top && from <= move->bottom && up < height;
        if (from_inside ? rows_equal(screen->shown + from * columns, wanted, columns)
                        : row_blank(wanted, columns))
            after++;
    }
    return after > before;
}

// Makes the move on the terminal: a region that ends at the move's bottom
// row and holds its top, then lines deleted (up) or inserted (down) at the
// top, which blank in the current attribute: normal.
void send_move(ansi_screen* screen, chunk* out, const ansi_move* move)
{
    int columns = screen->columns;
    int height = move->bottom - move->top + 1;
    int up = move->n > 0 ? move->n : -move->n;
    if (up > height)
        up = height;
    put_attribute(screen, out, NORMAL);
    if (screen->region_bottom != move->bottom || screen->region_top < 0 ||
        screen->region_top > move->top) {
        if (move->top == 0 && move->bottom == screen->rows - 1) {
            put_text(out, "\033[r");
        } else {
            char text[32];
            snprintf(text, sizeof text, "\033[%d;%dr", move->top + 1, move->bottom + 1);
            put_text(out, text);
        }
        screen->region_top = move->top;
        screen->region_bottom = move->bottom;
        screen->cursor_row = -1; // terminals home the cursor on a new region
    }
    if (screen->cursor_row != move->top || screen->cursor_column != 0)
        put_address(screen, out, move->top, 0);
    put_number_sequence(out, up, move->n > 0 ? 'M' : 'L');
    screen->cursor_row = -1; // some terminals take the cursor to the row's start
    uint32_t* top = screen->shown + move->top * columns;
    size_t moved = static_cast<size_t>((height - up) * columns) * sizeof(uint32_t);
    if (move->n > 0) {
        memmove(top, top + up * columns, moved);
        blank_shown(screen, (move->bottom - up + 1) * columns, up * columns);
    } else {
        memmove(top + up * columns, top, moved);
        blank_shown(screen, move->top * columns, up * columns);
    }
}

// The noted moves, each where it pays; a one-row region cannot be given to a
// terminal, so a move within one row is left to the comparison.
void replay_moves(ansi_screen* screen, chunk* out, const uint32_t* cells)
{
    for (int i = 0; i < screen->move_count; i++) {
        const ansi_move* move = &screen->moves[i];
        if (move->top < move->bottom && move_pays(screen, cells, move))
            send_move(screen, out, move);
    }
    forget_moves(screen);
}

// ---------------------------------------------------------------------------
// Cells

// Sends the cells of one row that differ from what the terminal shows; a
// blank tail of the row that differs in more than a few cells is erased.
void encode_row(ansi_screen* screen, chunk* out, int row, const uint32_t* line)
{
    int columns = screen->columns;
    uint32_t* shown = screen->shown + row * columns;
    int end = columns;
    while (end > 0 && line[end - 1] == BLANK_CELL)
        end--;
    int tail_changes = 0;
    for (int column = end; column < columns; column++)
        if (shown[column] != BLANK_CELL)
            tail_changes++;
    bool erase = tail_changes > ERASE_AFTER;
    int limit = erase ? end : columns;
    for (int column = 0; column < limit; column++) {
        if (line[column] == shown[column])
            continue;
        if (glyph_of(line[column]) == GLYPH_RIGHT_HALF) {
            shown[column] = line[column]; // drawn with its left half
            continue;
        }
        // A short stretch of unchanged cells in the current attribute is
        // cheaper to send again than to skip with a cursor position.
        int gap = column - screen->cursor_column;
        bool resend = screen->cursor_row == row && gap > 0 && gap <= GAP_RESENT;
        for (int i = column - gap; resend && i < column; i++)
            if (attribute_of(line[i]) != screen->attribute || !narrow(line[i]))
                resend = false;
        if (resend) {
            for (int i = column - gap; i < column; i++)
                put_character(screen, out, line[i]);
        } else if (screen->cursor_row != row || screen->cursor_column != column) {
            put_address(screen, out, row, column);
        }
        put_attribute(screen, out, attribute_of(line[column]));
        put_character(screen, out, line[column]);
        shown[column] = line[column];
        int width = glyph_width(glyph_of(line[column]));
        if (width == 2 && column + 1 < columns)
            shown[column + 1] = line[column + 1];
        if (column + width >= columns)
            screen->cursor_row = -1; // waiting to wrap: position not known
        else
            screen->cursor_column = column + width;
        column += width - 1;
    }
    if (!erase)
        return;
    if (screen->cursor_row != row || screen->cursor_column != end)
        put_address(screen, out, row, end);
    put_attribute(screen, out, NORMAL);
    put_text(out, "\033[K");
    blank_shown(screen, row * columns + end, columns - end);
}

} // namespace

void ansi_init(ansi_screen* screen, int rows, int columns, bool utf8)
{
    size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    screen->shown = static_cast<uint32_t*>(allocate(count * sizeof(uint32_t)));
    for (size_t i = 0; i < count; i++)
        screen->shown[i] = BLANK_CELL;
    screen->rows = rows;
    screen->columns = columns;
    screen->attribute = -1;
    screen->cursor_row = -1;
    screen->cursor_column = 0;
    screen->utf8 = utf8;
    screen->region_top = -1;
    screen->region_bottom = -1;
    screen->move_count = 0;
    screen->clear_pending = false;
}

void ansi_release(ansi_screen* screen)
{
    release(screen->shown);
    screen->shown = nullptr;
    screen->rows = 0;
    screen->columns = 0;
    screen->move_count = 0;
}

void ansi_clear(ansi_screen* screen, ansi_writer write)
{
    chunk out;
    out.length = 0;
    out.write = write;
    clear_into(screen, &out);
    flush_chunk(&out);
}

void ansi_note_move(ansi_screen* screen, int top, int bottom, int n)
{
    if (top < 0)
        top = 0;
    if (bottom > screen->rows - 1)
        bottom = screen->rows - 1;
    if (top > bottom || n == 0)
        return;
    int height = bottom - top + 1;
    if (screen->move_count > 0) {
        ansi_move* last = &screen->moves[screen->move_count - 1];
        if (last->top == top && last->bottom == bottom && (last->n > 0) == (n > 0)) {
            long sum = static_cast<long>(last->n) + n;
            last->n = static_cast<int>(sum > height ? height : sum < -height ? -height : sum);
            return;
        }
    }
    if (screen->move_count == ANSI_MOVES)
        return;
    ansi_move* move = &screen->moves[screen->move_count++];
    move->top = top;
    move->bottom = bottom;
    move->n = n > height ? height : n < -height ? -height : n;
}

void ansi_forget_rows(ansi_screen* screen, int first, int last)
{
    if (first < 0)
        first = 0;
    if (last > screen->rows - 1)
        last = screen->rows - 1;
    if (first > last || !screen->shown)
        return;
    // What the terminal shows is known again only by sending it: moves noted
    // before would work on rows that are no longer known.
    forget_moves(screen);
    if (first == 0 && last == screen->rows - 1) {
        screen->clear_pending = true;
        return;
    }
    size_t from = static_cast<size_t>(first) * static_cast<size_t>(screen->columns);
    size_t count = static_cast<size_t>(last - first + 1) * static_cast<size_t>(screen->columns);
    for (size_t i = 0; i < count; i++)
        screen->shown[from + i] = UNKNOWN_CELL;
}

void ansi_encode_cells(ansi_screen* screen, const uint32_t* cells, int cursor_row,
                       int cursor_column, ansi_writer write)
{
    chunk out;
    out.length = 0;
    out.write = write;
    if (screen->clear_pending)
        clear_into(screen, &out);
    replay_moves(screen, &out, cells);
    for (int row = 0; row < screen->rows; row++)
        encode_row(screen, &out, row, cells + row * screen->columns);
    if (screen->cursor_row != cursor_row || screen->cursor_column != cursor_column)
        put_address(screen, &out, cursor_row, cursor_column);
    flush_chunk(&out);
}

bool ansi_locale_is_utf8(void)
{
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = getenv(name);
        if (!value || !value[0])
            continue;
        const char* dot = strchr(value, '.');
        if (!dot)
            return false;
        const char* codeset = dot + 1;
        return strncasecmp(codeset, "utf-8", 5) == 0 || strncasecmp(codeset, "utf8", 4) == 0;
    }
    return false;
}
