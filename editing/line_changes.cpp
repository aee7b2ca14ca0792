// The line layer: every change to the text of one line of the current
// buffer.  Removing bytes, splitting a line and joining it with the next
// build a new line record that owns its text (with a NUL after it), link it
// where the old record was and free the old one; inserting and overwriting
// rewrite the text of the record they are given, which keeps spare room as
// it grows (make_room), so that a long line typed or pasted into costs time
// linear in its length.  Whatever referred to the old
// record is brought over to the new one: the working copies of the current
// window, the lines held by the range layer, every mark, the select range
// start, the line-number cache and the caller's own reference, all by
// one rule (move_references).  Fixing the references scans the eight marks
// at most, so a change costs the length of the line, never the size of the
// buffer.  Widening bytes and opening a column serve the rectangles of box
// cut mode: they turn only a tab or coded byte that a rectangle's edge cuts
// into blanks, and pad a line only up to where a rectangle begins.  Each
// change is told to the history of changes (undo.cpp) just before it is
// made.
#include "editing/editing.h"

#include <climits>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAX_HELD = 4;

struct line_layer_state {
    line_record** held[MAX_HELD]; // references move_references keeps valid
    int held_count;               // entries of held in use
};

line_layer_state layer;

// A record of `length` bytes of its own (contents left to the caller), NUL
// after them; it keeps the listing mark and the line end of the record it
// stands for.
line_record* build_line(int length, const line_record* standing_for)
{
    line_record* line = new_line();
    line->text = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    line->text[length] = '\0';
    line->length = length;
    line->flags = LINE_OWNS_TEXT;
    if (standing_for)
        line->flags |= standing_for->flags & (LINE_MARKED | LINE_CR_END);
    return line;
}

void copy_bytes(char* to, const line_record* from, int start, int end)
{
    if (end > start)
        memcpy(to, from->text + start, static_cast<size_t>(end - start));
}

int clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

// Gives x text of its own with room for `length` bytes and a NUL, keeping
// its bytes.  A line that must grow gets half as much again as it needs,
// so that a line typed or pasted byte by byte is copied a bounded number
// of times per byte: inserting into one line is amortised linear.  The
// record stays, so no reference to it changes.
void make_room(line_record* x, int length)
{
    bool own = (x->flags & LINE_OWNS_TEXT) && x->text;
    size_t needed = static_cast<size_t>(length) + 1;
    if (own && allocated_size(x->text) >= needed)
        return;
    size_t room = needed;
    if (own || length > 64)
        room += needed / 2;
    char* text = static_cast<char*>(allocate(room));
    copy_bytes(text, x, 0, x->length);
    text[x->length] = '\0';
    if (own)
        release(x->text);
    x->text = text;
    x->flags |= LINE_OWNS_TEXT;
    note_line_text_changed(x, x->length);
}

// Every reference to the whole record old_line (the working copies and the
// held lines) goes to new_line.
void retarget_line(line_record* old_line, line_record* new_line)
{
    if (view.top_line == old_line)
        view.top_line = new_line;
    if (view.bottom_line == old_line)
        view.bottom_line = new_line;
    if (view.current_line == old_line)
        view.current_line = new_line;
    for (int i = 0; i < layer.held_count; i++)
        if (*layer.held[i] == old_line)
            *layer.held[i] = new_line;
}

// One position moved: on old_line at from or later, it goes to new_line.
void move_position(line_record*& line, int& offset, const line_record* old_line, int from,
                   line_record* new_line, int delta, int floor)
{
    if (line != old_line || offset < from)
        return;
    line = new_line;
    offset = clamp(offset + delta, floor, new_line->length);
}

// Links y where x is, unlinks x, carries every reference to x that is
// still there over to y unchanged, tells the line-number cache and
// frees x.
void replace_line(line_record* x, line_record* y)
{
    insert_line_after(y, x->prev);
    unlink_line(x);
    move_references(x, 0, 0, y, 0, 0);
    note_line_replaced(x, y);
    numbered_line_moved(x, y);
    free_line(x);
}

// The line layer's own changes inside a change it is making are part of
// that change.
struct unrecorded_scope {
    unrecorded_scope() { pause_recording(); }
    ~unrecorded_scope() { resume_recording(); }
    unrecorded_scope(const unrecorded_scope&) = delete;
    unrecorded_scope& operator=(const unrecorded_scope&) = delete;
};

} // namespace

void move_references(line_record* old_line, int marks_from, int select_from,
                     line_record* new_line, int delta, int floor)
{
    for (int i = 0; i < editing.mark_count; i++) {
        mark_entry& mark = editing.marks[i];
        move_position(mark.line, mark.offset, old_line, marks_from, new_line, delta, floor);
    }
    move_position(windows.select_line, windows.select_offset, old_line, select_from, new_line, delta,
                  floor);
    if (marks_from <= 0 && select_from <= 0)
        retarget_line(old_line, new_line);
}

void hold_line(line_record** reference)
{
    if (layer.held_count < MAX_HELD)
        layer.held[layer.held_count++] = reference;
}

void let_go_line(line_record** reference)
{
    for (int i = 0; i < layer.held_count; i++) {
        if (layer.held[i] != reference)
            continue;
        layer.held[i] = layer.held[--layer.held_count];
        return;
    }
}

void insert_bytes(line_record** line, int offset, const char* bytes, int count)
{
    line_record* x = *line;
    if (count <= 0 || !x || x == windows.current_head)
        return;
    if (count > MAX_LINE_LENGTH - x->length) {
        note_failure(); // no line may grow past what a length can count
        return;
    }
    int a = clamp(offset, 0, x->length);
    record_change(x, a, 0, count);
    std::string own_bytes;
    if (x->text && bytes >= x->text && bytes < x->text + x->length) {
        own_bytes.assign(bytes, static_cast<size_t>(count)); // make_room may move them
        bytes = own_bytes.data();
    }
    make_room(x, x->length + count);
    memmove(x->text + a + count, x->text + a, static_cast<size_t>(x->length - a) + 1);
    memmove(x->text + a, bytes, static_cast<size_t>(count));
    x->length += count;
    note_line_text_changed(x, a);
    // What stood after the insertion point moves on with its text.
    move_references(x, a + 1, a + 1, x, count, 0);
}

void overwrite_bytes(line_record** line, int offset, const char* bytes, int count)
{
    line_record* x = *line;
    if (count <= 0 || !x || x == windows.current_head)
        return;
    int a = clamp(offset, 0, x->length);
    if (a == x->length) {
        insert_bytes(line, a, bytes, count);
        return;
    }
    if (count > INT_MAX - 1 - a) {
        note_failure();
        return;
    }
    record_change(x, a, count < x->length - a ? count : x->length - a, count);
    // A longer line, or one whose text lies in a file image, gets text of
    // its own first; the record stays, so no reference changes.
    if (a + count > x->length || !(x->flags & LINE_OWNS_TEXT) || !x->text) {
        int length = a + count > x->length ? a + count : x->length;
        char* text = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
        copy_bytes(text, x, 0, x->length);
        memcpy(text + a, bytes, static_cast<size_t>(count));
        text[length] = '\0';
        if ((x->flags & LINE_OWNS_TEXT) && x->text)
            release(x->text);
        x->text = text;
        x->length = length;
        x->flags |= LINE_OWNS_TEXT;
        note_line_text_changed(x, a);
        return;
    }
    memmove(x->text + a, bytes, static_cast<size_t>(count));
    note_line_text_changed(x, a);
}

void remove_bytes(line_record** line, int from, int to)
{
    line_record* x = *line;
    if (!x || x == windows.current_head)
        return;
    int a = clamp(from, 0, x->length);
    int b = clamp(to, 0, x->length);
    if (a >= b)
        return;
    int removed = b - a;
    record_change(x, a, removed, 0);
    line_record* y = build_line(x->length - removed, x);
    copy_bytes(y->text, x, 0, a);
    copy_bytes(y->text + a, x, b, x->length);
    // What stood after the removed bytes moves back with its text; a mark
    // inside them goes to the byte before them, and so does the select
    // range start, except that one exactly at their start stays.
    move_references(x, a, a + 1, y, -removed, a > 0 ? a - 1 : 0);
    replace_line(x, y);
    *line = y;
}

void split_line(line_record** line, int offset)
{
    line_record* x = *line;
    if (!x)
        return;
    record_line_end_inserted(x, offset);
    if (x == windows.current_head) {
        // At the end of the buffer: a new empty last line.
        line_record* z = build_line(0, nullptr);
        insert_line_after(z, x->prev);
        note_lines_inserted(z->prev, 1);
        *line = z;
        return;
    }
    int a = clamp(offset, 0, x->length);
    line_record* z = build_line(x->length - a, x);
    copy_bytes(z->text, x, a, x->length);
    // Marks at the split go with the second part; a select range start
    // there stays at the end of the first.
    move_references(x, a, a + 1, z, -a, 0);
    {
        unrecorded_scope inside;
        remove_bytes(line, a, x->length);
    }
    insert_line_after(z, *line);
    note_lines_inserted(*line, 1);
}

void join_with_next(line_record** line)
{
    line_record* x = *line;
    if (!x || x == windows.current_head)
        return;
    line_record* n = x->next;
    if (n == windows.current_head) {
        // The last line: only an empty one goes, its references to the end
        // of the buffer.
        if (x->length != 0)
            return;
        record_line_end_removed(x);
        note_lines_removing(x, 1);
        unlink_line(x);
        move_references(x, 0, 0, n, 0, 0);
        free_line(x);
        *line = n;
        return;
    }
    record_line_end_removed(x);
    line_record* y = build_line(x->length + n->length, x);
    // The joined line ends where the next line ended, with its line end.
    y->flags = (y->flags & ~LINE_CR_END) | (n->flags & LINE_CR_END);
    copy_bytes(y->text, x, 0, x->length);
    copy_bytes(y->text + x->length, n, 0, n->length);
    note_lines_removing(n, 1);
    unlink_line(n);
    move_references(n, 0, 0, y, x->length, 0);
    replace_line(x, y);
    free_line(n);
    *line = y;
}

namespace {

// Rebuilds each character of bytes from..to - 1 whose columns are not its
// bytes as that many blanks; with only_several, only characters of several
// bytes (a tab or coded byte stays).  Answers where the bytes now end.
int blank_wide_units(line_record** line, int from, int to, bool only_several)
{
    line_record* x = *line;
    if (!x || x == windows.current_head)
        return to;
    int a = clamp(from, 0, x->length);
    int b = clamp(to, a, x->length);
    // The characters of [a, b): where each starts, its bytes and the
    // columns it spans; one whose columns are not its bytes is widened.
    struct unit_span {
        int start, bytes, width;
    };
    std::vector<unit_span> units;
    int position = column_of_offset(x, a) - 1;
    long long length = x->length;
    for (int i = a; i < b;) {
        int next = next_character(x, i);
        int end = advance_columns(position, x->text + i, next - i);
        int width = only_several && next - i == 1 ? 1 : end - position;
        units.push_back({i, next - i, width});
        if (width != next - i)
            length += width - (next - i);
        position = end;
        i = next;
    }
    if (!units.empty())
        b = units.back().start + units.back().bytes;
    if (length == x->length && std::all_of(units.begin(), units.end(), [](const unit_span& u) {
            return u.width == u.bytes;
        }))
        return b;
    record_change(x, a, b - a, static_cast<int>(length - x->length) + b - a);
    line_record* y = build_line(static_cast<int>(length), x);
    copy_bytes(y->text, x, 0, a);
    char* out = y->text + a;
    for (const unit_span& u : units) {
        if (u.width != u.bytes) {
            memset(out, ' ', static_cast<size_t>(u.width));
            out += u.width;
        } else {
            memcpy(out, x->text + u.start, static_cast<size_t>(u.bytes));
            out += u.bytes;
        }
    }
    copy_bytes(out, x, b, x->length);
    // Each reference keeps its display column: one on a widened character
    // stays on its first blank, and what follows moves on by the bytes the
    // widening added before it (taken from the right, so each moves once).
    int added = static_cast<int>(length - x->length);
    int shift = added;
    for (size_t k = units.size(); k-- > 0;) {
        const unit_span& u = units[k];
        if (u.width == u.bytes)
            continue;
        move_references(x, u.start + u.bytes, u.start + u.bytes, y, shift, 0);
        shift -= u.width - u.bytes;
    }
    replace_line(x, y);
    *line = y;
    return b + added;
}

} // namespace

int widen_bytes(line_record** line, int from, int to)
{
    return blank_wide_units(line, from, to, false);
}

int narrow_characters(line_record** line, int from, int to)
{
    if (!model.utf8_text || model.hex_display)
        return to;
    return blank_wide_units(line, from, to, true);
}

int open_column(line_record** line, int column, bool pad)
{
    line_record* x = *line;
    if (!x || x == windows.current_head)
        return 0;
    int offset = 0;
    column_span span = offset_of_column(x, column, &offset);
    if (offset < x->length) {
        if (span.first_column < column)
            widen_bytes(line, offset, next_character(x, offset));
        return offset + (column - span.first_column);
    }
    // Beyond the end: the line's last column is span.first_column - 1.
    int missing = column - span.first_column;
    if (pad && missing > 0) {
        std::string blanks(static_cast<size_t>(missing), ' ');
        insert_bytes(line, offset, blanks.data(), missing);
        return offset + missing;
    }
    return offset;
}

void replace_line_text(line_record* line, const char* text, int length)
{
    if (!line || line == windows.current_head)
        return;
    record_line_text(line, text, length);
    give_line_text(line, text, length);
    // The record stays, so every reference to it does; offsets past the
    // new end go to it.
    move_references(line, length + 1, length + 1, line, 0, 0);
    if (view.current_line == line && view.cursor_offset > length)
        view.cursor_offset = length;
}

line_record* copy_line(const line_record* line)
{
    line_record* copy = build_line(line->length, nullptr);
    copy_bytes(copy->text, line, 0, line->length);
    return copy;
}

int copy_line_list(const line_record* source, line_record* destination, int source_kind,
                   int destination_kind)
{
    empty_line_list(destination);
    int count = 0;
    int format = buffer_format(source);
    // Binary and hex buffers hold the same 32-byte lines, shown two ways:
    // between them the lines are copied as they are, as a line feed added to
    // each would be a byte the file never had.  A text copy keeps the file's
    // layout (its line ends, a missing last line end, UTF-16), so that it is
    // written back as the file was.
    bool binary_both = source_kind != KIND_TEXT && destination_kind != KIND_TEXT;
    if (source_kind == destination_kind || binary_both) {
        for (const line_record* line = source->next; line != source; line = line->next) {
            line_record* copy = copy_line(line);
            copy->flags |= line->flags & LINE_CR_END;
            insert_line_after(copy, destination->prev);
            count++;
        }
        set_buffer_format(destination, format);
        return count;
    }
    // From text to a binary kind: the file's bytes as it would be written
    // (each line and its own line end, in UTF-16 after the byte-order mark
    // when the file was so) make one stream, cut into lines of
    // BINARY_LINE_LENGTH bytes and a shorter rest.
    char piece[BINARY_LINE_LENGTH];
    int filled = 0;
    auto emit = [&]() {
        line_record* line = build_line(filled, nullptr);
        memcpy(line->text, piece, static_cast<size_t>(filled));
        insert_line_after(line, destination->prev);
        count++;
        filled = 0;
    };
    bool utf16 = (format & FORMAT_UTF16) != 0;
    auto put = [&](char c) {
        piece[filled++] = c;
        if (filled == BINARY_LINE_LENGTH)
            emit();
    };
    auto put_char = [&](char c) {
        put(c);
        if (utf16)
            put('\0');
    };
    if (utf16) {
        put('\xFF');
        put('\xFE');
    }
    for (const line_record* line = source->next; line != source; line = line->next) {
        for (int i = 0; i < line->length; i++)
            put_char(line->text[i]);
        if (line->next == source && (format & FORMAT_NO_FINAL_END))
            break;
        if ((format & FORMAT_CRLF) || ((format & FORMAT_MIXED) && (line->flags & LINE_CR_END)))
            put_char('\r');
        put_char('\n');
    }
    if (filled > 0)
        emit();
    return count;
}
