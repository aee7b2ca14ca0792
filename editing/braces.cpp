// C-friendly braces: a "}" typed in C-friendly mode goes under the
// indentation of the line that holds its "{".  The "{" is found by a scan
// back from the cursor that counts braces and passes over what is not code:
// block comments, line comments, string literals and character constants
// (an escaped quote inside them does not end them).  On a line that holds
// code the "}" starts a new line of its own; on an empty or blank line it
// takes the line.  When no "{" is found (or the line holding it has no
// indentation and more than the brace), the "}" goes in as typed.
//
// The scan reads lines of at most SCAN_LIMIT bytes in all (a "{" further
// back is not found), so a "}" typed at the end of a huge file that has no
// "{" for it costs a bounded time.
#include "editing/editing.h"
#include "display/display.h"

#include <string>

namespace {

constexpr long long SCAN_LIMIT = 8LL << 20; // bytes the scan for the "{" reads at most

// What the backward scan is inside of.
struct scan_state {
    bool comment;   // a block comment
    bool string;    // a string literal
    bool character; // a character constant
};

// Whether the quote at offset is escaped: an odd run of backslashes before it.
bool escaped(const line_record* line, int offset)
{
    int backslashes = 0;
    for (int i = offset - 1; i >= 0 && line->text[i] == '\\'; i--)
        backslashes++;
    return backslashes % 2 == 1;
}

// Where a line comment ("//" outside literals and block comments of the
// line) begins in line; its length when there is none.  A block comment
// open at the line's end is left to the backward scan.
int line_comment_start(const line_record* line)
{
    bool string = false, character = false, comment = false;
    const char* t = line->text;
    for (int i = 0; i < line->length; i++) {
        char c = t[i];
        char next = i + 1 < line->length ? t[i + 1] : '\0';
        if (comment) {
            if (c == '*' && next == '/') {
                comment = false;
                i++;
            }
        } else if (string || character) {
            if (c == '\\')
                i++;
            else if ((string && c == '"') || (character && c == '\''))
                string = character = false;
        } else if (c == '/' && next == '/') {
            return i;
        } else if (c == '/' && next == '*') {
            comment = true;
            i++;
        } else if (c == '"') {
            string = true;
        } else if (c == '\'') {
            character = true;
        }
    }
    return line->length;
}

// One byte of the scan, read from right to left; true when it is the "{"
// that brings the depth to 0.
bool scan_byte(const line_record* line, int offset, scan_state* s, int* depth)
{
    char c = line->text[offset];
    char before = offset > 0 ? line->text[offset - 1] : '\0';
    if (c == '/' && before == '*' && !s->string && !s->character) {
        s->comment = true; // the end of a block comment, read first
        return false;
    }
    if (c == '*' && before == '/' && s->comment) {
        s->comment = false;
        return false;
    }
    if (s->comment)
        return false;
    if (c == '"' && !s->character) {
        if (!(s->string && escaped(line, offset)))
            s->string = !s->string;
        return false;
    }
    if (c == '\'' && !s->string) {
        if (!(s->character && escaped(line, offset)))
            s->character = !s->character;
        return false;
    }
    if (s->string || s->character)
        return false;
    if (c == '}')
        (*depth)++;
    else if (c == '{' && --*depth == 0)
        return true;
    return false;
}

// The line holding the "{" that the "}" at the cursor closes; null when
// the start of the buffer (or the scan's limit) comes first.
const line_record* brace_line(void)
{
    const line_record* line = view.current_line;
    int end = view.cursor_offset; // bytes of the line before the cursor
    if (line == windows.current_head) {
        line = line->prev;
        end = line->length;
    }
    scan_state s = {false, false, false};
    int depth = 1;
    long long read = 0;
    while (line != windows.current_head) {
        read += line->length + 1;
        if (read > SCAN_LIMIT)
            return nullptr;
        int code_end = line_comment_start(line);
        if (end > code_end)
            end = code_end;
        for (int i = end - 1; i >= 0; i--) {
            if (scan_byte(line, i, &s, &depth))
                return line;
        }
        // Literals end with their line.
        s.string = s.character = false;
        line = line->prev;
        end = line->length;
    }
    return nullptr;
}

int indentation_of(const line_record* line)
{
    int i = 0;
    while (i < line->length && is_blank(line->text[i]))
        i++;
    return i;
}

bool holds_code(const line_record* line)
{
    if (line == windows.current_head)
        return false;
    return indentation_of(line) < line->length;
}

void insert_text(const std::string& text)
{
    text_block block;
    init_text_block(&block);
    insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())), &block.lines);
    block.line_count = 1;
    block.direction = 1;
    insert_block(&block);
    clear_text_block(&block);
}

} // namespace

void close_brace(void)
{
    const line_record* found =
        current_window_record()->buffer_kind == KIND_TEXT ? brace_line() : nullptr;
    int indent = found ? indentation_of(found) : 0;
    if (!found || (indent == 0 && found->length > 1)) {
        insert_block(&editing.typed_character);
        return;
    }
    std::string text(found->text, static_cast<size_t>(indent));
    text += '}';
    if (holds_code(view.current_line)) {
        // A line of its own, without the indentation a line break may copy.
        bool auto_tabs = editing_setup.auto_tabs;
        editing_setup.auto_tabs = false;
        insert_line_breaks(1);
        editing_setup.auto_tabs = auto_tabs;
        insert_text(text);
        return;
    }
    if (view.current_line == windows.current_head) {
        insert_line_breaks(1);
        move_left(1);
    }
    replace_line_text(view.current_line, text.data(), static_cast<int>(text.size()));
    view.cursor_offset = static_cast<int>(text.size());
    redraw_rows(view.cursor_row, view.cursor_row);
    place_cursor();
}
