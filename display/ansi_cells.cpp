// PC-mode cells on an ANSI (ECMA-48) terminal.  Keeps a copy of the cells the
// terminal shows and sends only the cells that differ: cursor position, video
// attribute, character.  Used by the POSIX console back end in PC mode, so a
// configuration without control strings works on any ANSI terminal.
#include "display/console.h"
#include "buffer/buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint16_t BLANK_CELL = 0x0720; // space, normal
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

int attribute_of(uint16_t value)
{
    return (value >> 8) == REVERSE ? REVERSE : NORMAL;
}

void put_attribute(ansi_screen* screen, chunk* out, int attribute)
{
    if (screen->attribute == attribute)
        return;
    put_text(out, attribute == REVERSE ? "\033[7m" : "\033[0m");
    screen->attribute = attribute;
}

void put_character(ansi_screen* screen, chunk* out, uint16_t value)
{
    unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    if (is_coded_byte(byte))
        byte = '?';
    if (byte >= 0xA0 && screen->utf8) {
        char pair[2] = {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
        put_bytes(out, pair, 2);
    } else {
        char single = static_cast<char>(byte);
        put_bytes(out, &single, 1);
    }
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
    screen->shown = static_cast<uint16_t*>(allocate(count * sizeof(uint16_t)));
    for (size_t i = 0; i < count; i++)
        screen->shown[i] = BLANK_CELL;
    screen->rows = rows;
    screen->columns = columns;
    screen->attribute = -1;
    screen->cursor_row = -1;
    screen->cursor_column = 0;
    screen->utf8 = utf8;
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

void ansi_encode_cells(ansi_screen* screen, const uint16_t* cells, int cursor_row,
                       int cursor_column, ansi_writer write)
{
    chunk out;
    out.length = 0;
    out.write = write;
    int columns = screen->columns;
    for (int row = 0; row < screen->rows; row++) {
        const uint16_t* line = cells + row * columns;
        uint16_t* shown = screen->shown + row * columns;
        for (int column = 0; column < columns; column++) {
            if (line[column] == shown[column])
                continue;
            // A short stretch of unchanged cells in the current attribute is
            // cheaper to send again than to skip with a cursor position.
            int gap = column - screen->cursor_column;
            bool resend = screen->cursor_row == row && gap > 0 && gap <= GAP_RESENT;
            for (int i = column - gap; resend && i < column; i++)
                if (attribute_of(line[i]) != screen->attribute)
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
            if (column == columns - 1)
                screen->cursor_row = -1; // waiting to wrap: position not known
            else
                screen->cursor_column = column + 1;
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
