// Display columns: how a line's bytes map to screen columns, and the
// rendering of a line into the characters the screen shows.  A tab moves to
// the next stop of the current ruler (every 8 positions beyond its extent);
// a byte that is not printable is shown as four columns "<xx>"; in a hex
// window every byte is shown that way.  Rectangles of display columns are
// read from a line without changing it: a tab or coded byte that a
// rectangle's edge cuts in two gives blanks for its columns inside.
#include "buffer/buffer.h"

#include <cstring>
#include <string>

namespace {

// The shared render buffer: grows by doubling, never shrinks.
char* render_buffer = nullptr;
int render_size = 0;

void grow_render_buffer(int needed)
{
    if (needed <= render_size)
        return;
    int size = render_size ? render_size : 8192;
    while (size < needed)
        size *= 2;
    char* bigger = static_cast<char*>(allocate(static_cast<size_t>(size)));
    if (render_buffer) {
        memcpy(bigger, render_buffer, static_cast<size_t>(render_size));
        release(render_buffer);
    }
    render_buffer = bigger;
    render_size = size;
}

const char hex_digits[] = "0123456789abcdef";

} // namespace

bool is_white_space(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_coded_byte(unsigned char byte)
{
    unsigned char low = byte & 0x7f;
    return low < 32 || low == 127;
}

int next_tab_stop(int position)
{
    if (position >= model.tab_ruler_extent)
        return position - position % 8 + 8;
    for (int next = position + 1; next < model.tab_ruler_extent; next++)
        if (model.tab_ruler[next] == 't')
            return next;
    return model.tab_ruler_extent;
}

int position_after_byte(int position, unsigned char byte)
{
    if (byte == '\t')
        return next_tab_stop(position);
    return position + (is_coded_byte(byte) ? 4 : 1);
}

int column_of_offset(const line_record* line, int offset)
{
    if (model.hex_display)
        return 4 * offset + 1;
    int position = 0;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line->text);
    for (int i = 0; i < offset && i < line->length; i++)
        position = position_after_byte(position, text[i]);
    return position + 1;
}

column_span offset_of_column(const line_record* line, int column, int* offset)
{
    if (model.hex_display) {
        int index = column > 0 ? (column - 1) / 4 : 0;
        if (index < line->length) {
            *offset = index;
            return {4 * index + 1, 4 * index + 4};
        }
        *offset = line->length;
        return {4 * line->length + 1, 4 * line->length};
    }
    int position = 0;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line->text);
    for (int i = 0; i < line->length; i++) {
        int start = position;
        position = position_after_byte(position, text[i]);
        if (position >= column) {
            *offset = i;
            return {start + 1, position};
        }
    }
    *offset = line->length;
    return {position + 1, position};
}

int render_line(int length, const char* text, const char* ruler, int extent,
                char** out, int minimum_size, bool visible_blanks)
{
    grow_render_buffer(minimum_size);
    grow_render_buffer(64);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    bool expand_tabs = !visible_blanks && !model.hex_display;
    int position = 0;
    for (int i = 0; i < length; i++) {
        unsigned char byte = bytes[i];
        if (byte == '\t' && expand_tabs) {
            if (position < extent) {
                do {
                    grow_render_buffer(position + 2);
                    render_buffer[position++] = ' ';
                } while (position < extent && ruler[position] == ' ');
            } else {
                do {
                    grow_render_buffer(position + 2);
                    render_buffer[position++] = ' ';
                } while (position % 8 != 0);
            }
            continue;
        }
        grow_render_buffer(position + 5);
        if (model.hex_display || is_coded_byte(byte) || (visible_blanks && byte == ' ')) {
            render_buffer[position++] = '<';
            render_buffer[position++] = hex_digits[byte >> 4];
            render_buffer[position++] = hex_digits[byte & 15];
            render_buffer[position++] = '>';
        } else {
            render_buffer[position++] = static_cast<char>(byte);
        }
    }
    render_buffer[position] = '\0';
    *out = render_buffer;
    return position;
}

int advance_columns(int position, const char* text, int length)
{
    if (model.hex_display)
        return position + 4 * length;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < length; i++) {
        if (bytes[i] == '\t')
            position = next_tab_stop(position);
        else if (is_coded_byte(bytes[i]))
            position += 4;
        else
            position++;
    }
    return position;
}

void append_columns(text_block* block, const line_record* line, int first, int last)
{
    // Display positions are 0-based: the rectangle is [low, high).
    int low = first - 1, high = last;
    std::string piece;
    int position = 0;
    for (int i = 0; i < line->length && position < high; i++) {
        int end = advance_columns(position, line->text + i, 1);
        if (position >= low && end <= high)
            piece += line->text[i];
        else if (end > low)
            piece.append(static_cast<size_t>((end < high ? end : high) -
                                             (position > low ? position : low)),
                         ' ');
        position = end;
    }
    if (position < low)
        position = low;
    if (position < high)
        piece.append(static_cast<size_t>(high - position), ' ');
    line_record copy = {};
    copy.text = &piece[0];
    copy.length = static_cast<int>(piece.size());
    append_piece(block, &copy, 0, copy.length);
}
