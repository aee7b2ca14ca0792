// Drawing a window: its title row and its text rows, from the window's view
// and buffer, into the shadow screen (and, in terminal mode, onto the
// terminal).  Only the display's update calls these: whatever changes text
// or moves a view records redraw hints, and the update draws the rows the
// hints name.  Drawing walks only the lines shown and renders only the
// rows drawn, so a row costs its width, not its line's length.
#include "display/display.h"
#include "journal/journal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char DEFINING_TITLE[] = "Defining key...";
const char JOURNAL_OFF_TITLE[] = "[journal off] ";

// The display column at screen column 1 of a view.
int left_of(const window_view& v)
{
    return v.left_column < 1 ? 1 : v.left_column;
}

// To column 1 of the row after `row`: a newline where that cannot scroll.
void next_row(int row)
{
    if (row == term_view().region_bottom || row >= display.rows)
        term_move_screen(row + 1, 1);
    else
        term_newline();
}

int eob_marker_length(void)
{
    const char* marker = terminal.strings[TS_EOB_MARKER];
    return marker ? static_cast<int>(strlen(marker)) : 0;
}

// The select-range marker character for a position of the buffer `head`,
// drawn in reverse video at the screen cursor.
void draw_marker(const line_record* head, const line_record* line, int offset)
{
    term_reverse_on();
    term_put(mark_text(head, line, offset));
    term_reverse_off();
}

// One text row from column 1 of the row the cursor is on; left is the
// display column shown at screen column 1.  The select range's start is
// marked only in the current window, where the range is.
void draw_line(int w, const line_record* head, int left, const line_record* line, int row)
{
    if (line->flags & LINE_MARKED)
        term_reverse_on();
    char* text = nullptr;
    int shown = render_span(line, left, display.columns, &text);
    if (shown > 0)
        term_put(text);
    if (shown < display.columns)
        term_clear_eol();
    term_reverse_off();
    if (w != windows.current || line != windows.select_line)
        return;
    int offset = windows.select_offset < line->length ? windows.select_offset : line->length;
    int column = column_of_offset(line, offset) - (left - 1);
    if (column >= 1 && column <= display.columns) {
        term_move_screen(row, column);
        draw_marker(head, line, offset);
    }
}

// The row after the buffer's last line.
void draw_end_row(int w, const line_record* head, int left, int row)
{
    if (left != 1) {
        term_clear_eol();
        return;
    }
    term_put_eob_marker();
    if (eob_marker_length() < display.columns)
        term_clear_eol();
    if (w == windows.current && windows.select_line == head) {
        term_move_screen(row, 1);
        draw_marker(head, head, 0);
    }
}

} // namespace

// What the title says after the name: that the buffer was changed, and how
// the file is laid out when that is not LF line ends and UTF-8 text.
std::string title_marks(const window_record& r)
{
    std::string marks;
    if (r.modified)
        marks += " [modified]";
    if (r.is_directory)
        return marks;
    if (r.buffer_kind == KIND_BINARY)
        return marks + " [binary]";
    if (r.buffer_kind == KIND_HEX)
        return marks + " [hex]";
    int format = r.head ? buffer_format(r.head) : 0;
    if (format & FORMAT_CRLF)
        marks += " [CRLF]";
    else if (format & FORMAT_MIXED)
        marks += " [CRLF+LF]";
    if (format & FORMAT_UTF16)
        marks += " [UTF-16]";
    else if (format & FORMAT_NOT_UTF8)
        marks += " [bytes]";
    return marks;
}

const char* win_title(int window)
{
    if (window == defining_window())
        return DEFINING_TITLE;
    if (window < 0 || window >= windows.count || !windows.table[window].file_name)
        return "";
    const window_record& r = windows.table[window];
    // The keys typed now would be lost in a crash: every title says so
    // first, where a long name cannot push it off the screen.
    static std::string title;
    title = journal_off() ? JOURNAL_OFF_TITLE : "";
    title += r.file_name;
    title += title_marks(r);
    return title.c_str();
}

void draw_window_rows(int w, int r1, int r2)
{
    const line_record* head = windows.table[w].head;
    if (!head)
        return;
    const window_view& v = *view_of_window(w);
    if (r1 < v.first_row)
        r1 = v.first_row;
    if (r2 > v.last_row)
        r2 = v.last_row;
    if (r1 > r2)
        return;
    bool saved_hex = model.hex_display;
    model.hex_display = windows.table[w].buffer_kind == KIND_HEX;
    const line_record* line = v.top_line ? v.top_line : head->next;
    int left = left_of(v);
    int row = v.first_row;
    while (row < r1 && line != head) {
        line = line->next;
        row++;
    }
    bool ended = row < r1; // the end-of-buffer row lies above r1
    term_reverse_off();
    term_move_screen(r1, 1);
    for (row = r1; row <= r2; row++) {
        if (row > r1)
            next_row(row - 1);
        if (ended) {
            term_clear_eol();
        } else if (line != head) {
            draw_line(w, head, left, line, row);
            line = line->next;
        } else {
            draw_end_row(w, head, left, row);
            ended = true;
        }
    }
    model.hex_display = saved_hex;
}

void draw_window_title(int w, const char* text)
{
    int row = view_of_window(w)->first_row - 1;
    if (row < 1)
        return;
    const char* title = text ? text : win_title(w);
    term_move_screen(row, 1);
    term_reverse_on();
    term_put(title);
    term_reverse_off();
    if (static_cast<int>(strlen(title)) < display.columns)
        term_clear_eol();
}

const char* mark_text(const line_record* head, const line_record* line, int offset)
{
    static char text[MAX_GLYPH_BYTES];
    text[1] = '\0';
    if (line == head) {
        text[0] = term_eob_char();
        return text;
    }
    if (offset >= line->length || model.hex_display) {
        text[0] = offset >= line->length ? ' ' : '<';
        return text;
    }
    unsigned char byte = static_cast<unsigned char>(line->text[offset]);
    text[0] = byte == '\t' ? ' ' : is_coded_byte(byte) ? '<' : static_cast<char>(byte);
    if (model.utf8_text && byte >= 0x80) {
        // The character there, with its marks; a byte of no character is
        // shown in code form, so its marker is "<".
        int end = next_character(line, offset);
        unsigned code = 0;
        int length = end - offset;
        if (length < 2 || !utf8_sequence(reinterpret_cast<const unsigned char*>(line->text + offset),
                                         length, &code)) {
            text[0] = '<';
        } else {
            if (length > MAX_GLYPH_BYTES - 1)
                length = MAX_GLYPH_BYTES - 1;
            memcpy(text, line->text + offset, static_cast<size_t>(length));
            text[length] = '\0';
        }
    }
    return text;
}
