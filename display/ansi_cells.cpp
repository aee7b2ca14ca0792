// PC-mode cells on an ANSI (ECMA-48) terminal.  Keeps a copy of the cells the
// terminal shows and sends only the cells that differ: cursor position, video
// attribute, character.  Used by the POSIX console back end in PC mode, so a
// configuration without control strings works on any ANSI terminal.  A
// cell holds a glyph (display.h): a wide character goes out once, from its
// left cell, and takes both.
#include "display/console.h"
#include "display/display.h"
#include "buffer/buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t BLANK_CELL = 0x07u << CELL_ATTRIBUTE_SHIFT | ' '; // space, normal
constexpr uint32_t UNKNOWN_CELL = 0xFFFFFFFFu; // equals no cell that is ever drawn
constexpr int REVERSE = 0x70;
constexpr int NORMAL = 0x07;
constexpr int GAP_RESENT = 4; // unchanged cells resent rather than skipped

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

// Cells whose glyph may be sent again to pass them: no half of a wide one.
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
        size_t length = byte >= 0xA0 && screen->utf8 ? static_cast<size_t>(utf8_encode(byte, text)) : 1;
        if (length == 1)
            text[0] = static_cast<char>(byte);
        put_bytes(out, text, length);
        return;
    }
    char text[MAX_GLYPH_BYTES];
    put_bytes(out, text, static_cast<size_t>(glyph_text(glyph, text)));
}

void put_address(ansi_screen* screen, chunk* out, int row, int column)
{
    char text[32];
    snprintf(text, sizeof text, "\033[%d;%dH", row + 1, column + 1);
    put_text(out, text);
    screen->cursor_row = row;
    screen->cursor_column = column;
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
    screen->clear_first = false;
}

void ansi_release(ansi_screen* screen)
{
    release(screen->shown);
    screen->shown = nullptr;
    screen->rows = 0;
    screen->columns = 0;
}

void ansi_clear(ansi_screen* screen, ansi_writer write)
{
    static const char text[] = "\033[0m\033[H\033[2J";
    write(text, sizeof text - 1);
    size_t count = static_cast<size_t>(screen->rows) * static_cast<size_t>(screen->columns);
    for (size_t i = 0; i < count; i++)
        screen->shown[i] = BLANK_CELL;
    screen->attribute = NORMAL;
    screen->cursor_row = 0;
    screen->cursor_column = 0;
}

void ansi_invalidate(ansi_screen* screen, int first_row, int last_row)
{
    if (!screen->shown)
        return;
    if (first_row <= 0 && last_row >= screen->rows - 1) {
        screen->clear_first = true;
        return;
    }
    if (first_row < 0)
        first_row = 0;
    if (last_row >= screen->rows)
        last_row = screen->rows - 1;
    for (int row = first_row; row <= last_row; row++)
        for (int column = 0; column < screen->columns; column++)
            screen->shown[row * screen->columns + column] = UNKNOWN_CELL;
    screen->attribute = -1;
    screen->cursor_row = -1;
}

void ansi_encode_cells(ansi_screen* screen, const uint32_t* cells, int cursor_row,
                       int cursor_column, ansi_writer write)
{
    if (screen->clear_first) {
        screen->clear_first = false;
        ansi_clear(screen, write);
    }
    chunk out;
    out.length = 0;
    out.write = write;
    int columns = screen->columns;
    for (int row = 0; row < screen->rows; row++) {
        const uint32_t* line = cells + row * columns;
        uint32_t* shown = screen->shown + row * columns;
        for (int column = 0; column < columns; column++) {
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
                    put_character(screen, &out, line[i]);
            } else if (screen->cursor_row != row || screen->cursor_column != column) {
                put_address(screen, &out, row, column);
            }
            put_attribute(screen, &out, attribute_of(line[column]));
            put_character(screen, &out, line[column]);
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
    }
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
