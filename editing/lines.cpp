// The line layer: every change to the text of one line of the current
// buffer.  Inserting and removing bytes, splitting a line and joining it
// with the next build a new line record that owns its text (with a NUL after
// it), link it where the old record was and free the old one; overwriting
// rewrites the text of the record it is given.  Whatever referred to the old
// record is brought over to the new one: the working copies of the current
// window, the lines held by the range layer, every mark, the select range
// start, the record-number cache and the caller's own reference.  Fixing the
// references scans the eight marks at most, so a change costs the length of
// the line, never the size of the buffer.
#include "editing/editing.h"

#include <climits>
#include <cstring>

namespace {

constexpr int MAX_HELD = 4;

struct line_layer_state {
    line_record** held[MAX_HELD]; // references retarget_line keeps valid
    int held_count;               // entries of held in use
};

line_layer_state layer;

// A record of `length` bytes of its own (contents left to the caller), NUL
// after them; it keeps the listing mark of the record it stands for.
line_record* build_line(int length, const line_record* standing_for)
{
    line_record* line = new_line();
    line->text = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    line->text[length] = '\0';
    line->length = length;
    line->flags = LINE_OWNS_TEXT;
    if (standing_for)
        line->flags |= standing_for->flags & LINE_MARKED;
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

// Links y where x is, unlinks x, moves the working copies, held lines and
// the record-number cache over to y and frees x.  Marks and the select range
// start, whose offsets follow rules of their own, are moved by the caller.
void replace_line(line_record* x, line_record* y)
{
    insert_line_after(y, x->prev);
    unlink_line(x);
    retarget_line(x, y);
    note_line_replaced(x, y);
    free_line(x);
}

} // namespace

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
    if (count <= 0 || !x || x == model.current_head)
        return;
    if (count > INT_MAX - 1 - x->length) { // the commands refuse it before
        note_failure();
        return;
    }
    int a = clamp(offset, 0, x->length);
    line_record* y = build_line(x->length + count, x);
    copy_bytes(y->text, x, 0, a);
    memcpy(y->text + a, bytes, static_cast<size_t>(count));
    copy_bytes(y->text + a + count, x, a, x->length);
    for (int i = 0; i < editing.mark_count; i++) {
        mark_entry& mark = editing.marks[i];
        if (mark.line != x)
            continue;
        mark.line = y;
        if (mark.offset > a)
            mark.offset += count;
    }
    if (model.select_line == x) {
        model.select_line = y;
        if (model.select_offset > a)
            model.select_offset += count;
    }
    replace_line(x, y);
    *line = y;
}

void overwrite_bytes(line_record** line, int offset, const char* bytes, int count)
{
    line_record* x = *line;
    if (count <= 0 || !x || x == model.current_head)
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
        return;
    }
    memmove(x->text + a, bytes, static_cast<size_t>(count));
}

void remove_bytes(line_record** line, int from, int to)
{
    line_record* x = *line;
    if (!x || x == model.current_head)
        return;
    int a = clamp(from, 0, x->length);
    int b = clamp(to, 0, x->length);
    if (a >= b)
        return;
    int removed = b - a;
    line_record* y = build_line(x->length - removed, x);
    copy_bytes(y->text, x, 0, a);
    copy_bytes(y->text + a, x, b, x->length);
    // A mark inside the removed bytes goes to the byte before them; the
    // select range start there goes there too, but one exactly at the
    // start of the removed bytes stays.
    for (int i = 0; i < editing.mark_count; i++) {
        mark_entry& mark = editing.marks[i];
        if (mark.line != x)
            continue;
        mark.line = y;
        if (mark.offset >= b)
            mark.offset -= removed;
        else if (mark.offset >= a)
            mark.offset = a > 0 ? a - 1 : 0;
    }
    if (model.select_line == x) {
        model.select_line = y;
        if (model.select_offset > a && model.select_offset >= b)
            model.select_offset -= removed;
        else if (model.select_offset > a)
            model.select_offset = a > 0 ? a - 1 : 0;
    }
    replace_line(x, y);
    *line = y;
}

void split_line(line_record** line, int offset)
{
    line_record* x = *line;
    if (!x)
        return;
    if (x == model.current_head) {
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
    for (int i = 0; i < editing.mark_count; i++) {
        mark_entry& mark = editing.marks[i];
        if (mark.line == x && mark.offset >= a) {
            mark.line = z;
            mark.offset -= a;
        }
    }
    if (model.select_line == x && model.select_offset > a) {
        model.select_line = z;
        model.select_offset -= a;
    }
    remove_bytes(line, a, x->length);
    insert_line_after(z, *line);
    note_lines_inserted(*line, 1);
}

void join_with_next(line_record** line)
{
    line_record* x = *line;
    if (!x || x == model.current_head)
        return;
    line_record* n = x->next;
    if (n == model.current_head) {
        // The last line: only an empty one goes, its references to the end
        // of the buffer.
        if (x->length != 0)
            return;
        note_lines_removing(x, 1);
        unlink_line(x);
        retarget_line(x, n);
        for (int i = 0; i < editing.mark_count; i++) {
            if (editing.marks[i].line == x) {
                editing.marks[i].line = n;
                editing.marks[i].offset = 0;
            }
        }
        if (model.select_line == x) {
            model.select_line = n;
            model.select_offset = 0;
        }
        free_line(x);
        *line = n;
        return;
    }
    line_record* y = build_line(x->length + n->length, x);
    copy_bytes(y->text, x, 0, x->length);
    copy_bytes(y->text + x->length, n, 0, n->length);
    for (int i = 0; i < editing.mark_count; i++) {
        mark_entry& mark = editing.marks[i];
        if (mark.line == n) {
            mark.line = y;
            mark.offset += x->length;
        } else if (mark.line == x) {
            mark.line = y;
        }
    }
    if (model.select_line == n) {
        model.select_line = y;
        model.select_offset += x->length;
    } else if (model.select_line == x) {
        model.select_line = y;
    }
    note_lines_removing(n, 1);
    unlink_line(n);
    retarget_line(n, y);
    replace_line(x, y);
    free_line(n);
    *line = y;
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
    // Binary and hex buffers hold the same records, shown two ways: between
    // them the records are copied as they are, as a line feed added to
    // each would be a byte the file never had.
    bool records_both = source_kind != KIND_TEXT && destination_kind != KIND_TEXT;
    if (source_kind == destination_kind || records_both) {
        for (const line_record* line = source->next; line != source; line = line->next) {
            insert_line_after(copy_line(line), destination->prev);
            count++;
        }
        return count;
    }
    // Between text and records: the lines, each followed by a line feed,
    // make one stream, cut into records of BINARY_RECORD bytes and a
    // shorter rest.
    char record[BINARY_RECORD];
    int filled = 0;
    auto emit = [&]() {
        line_record* line = build_line(filled, nullptr);
        memcpy(line->text, record, static_cast<size_t>(filled));
        insert_line_after(line, destination->prev);
        count++;
        filled = 0;
    };
    for (const line_record* line = source->next; line != source; line = line->next) {
        for (int i = 0; i <= line->length; i++) {
            record[filled++] = i < line->length ? line->text[i] : '\n';
            if (filled == BINARY_RECORD)
                emit();
        }
    }
    if (filled > 0)
        emit();
    return count;
}
