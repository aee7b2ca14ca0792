// SORT: the lines of the current buffer, or of the select range, ordered by
// their text (in box cut mode by the text inside the range's rectangle),
// ascending or descending.  Lines with equal keys keep their order.
//
// The rule kept here: a sort moves what a line is, never the line records.
// Each record of the range stays where it is in the list and receives the
// text, length and flags of the line that belongs at its place; nothing is
// copied or relinked, so the cost beyond the sort itself is three words per
// line.  What belongs to a line goes with it: its line end (LINE_CR_END),
// its listing mark and the spots remembered on it.  What belongs to a place
// stays: the cursor, the window's rows, the select range (put back as it
// was) and the record's own LINE_IN_SLAB.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"

namespace {

// What a line is, as the sort moves it.
struct line_contents {
    char* text;
    int length;
    int flags; // all but LINE_IN_SLAB, which belongs to the record
};

// The lines a SORT orders, in buffer order.
struct sort_range {
    line_record* first; // null: no line
    line_record* last;
    bool box;           // keyed by the rectangle's columns lo..hi
    int lo;
    int hi;
};

int column_at(const line_record* line, int offset)
{
    return line == windows.current_head ? 1 : column_of_offset(line, offset);
}

// The range, with the select range (if any) removed from the screen; the
// start it had is kept in *select_line and *select_offset.
sort_range range_to_sort(line_record** select_line, int* select_offset)
{
    line_record* head = windows.current_head;
    sort_range range = {head->next, head->prev, false, 0, 0};
    *select_line = windows.select_line;
    *select_offset = windows.select_offset;
    if (!*select_line) {
        if (range.first == head)
            range.first = nullptr;
        return range;
    }
    int side = compare_position(*select_line, *select_offset);
    range.box = editing_setup.box_cut;
    if (range.box) {
        int c1 = column_at(*select_line, *select_offset);
        int c2 = column_at(view.current_line, view.cursor_offset);
        range.lo = c1 < c2 ? c1 : c2;
        range.hi = c1 < c2 ? c2 : c1;
    }
    mark_remove();
    // A range that ends at the start of a line leaves that line out (a
    // rectangle takes it); one that ends at the end of the buffer ends at
    // its last line.
    bool start_first = side <= 0;
    line_record* from = start_first ? *select_line : view.current_line;
    line_record* to = start_first ? view.current_line : *select_line;
    int to_offset = start_first ? view.cursor_offset : *select_offset;
    if (!range.box && to_offset == 0)
        to = to->prev;
    else if (to == head)
        to = head->prev;
    range.first = from;
    range.last = to;
    if (from == head || to == from->prev)
        range.first = nullptr;
    return range;
}

int count_range(const sort_range& range)
{
    int n = 1;
    for (const line_record* line = range.first; line != range.last; line = line->next)
        n++;
    return n;
}

// The marks on lines of the range, by their place in it; -1 for the others.
void place_marks(line_record* const* lines, int n, int* places)
{
    for (int m = 0; m < editing.mark_count; m++)
        places[m] = -1;
    for (int i = 0; i < n; i++) {
        for (int m = 0; m < editing.mark_count; m++) {
            const mark_entry& mark = editing.marks[m];
            if (mark.window == windows.current && mark.line == lines[i])
                places[m] = i;
        }
    }
}

// Gives each record the contents of the line whose key came at its place.
// The marks follow their lines.
void write_back(line_record* const* lines, const line_contents* contents, const int* order,
                int n)
{
    int places[MAX_MARKS];
    place_marks(lines, n, places);
    for (int i = 0; i < n; i++) {
        const line_contents& c = contents[order[i]];
        line_record* line = lines[i];
        line->text = c.text;
        line->length = c.length;
        line->flags = (line->flags & LINE_IN_SLAB) | c.flags;
        forget_line_columns(line);
        for (int m = 0; m < editing.mark_count; m++)
            if (places[m] >= 0 && order[i] == places[m])
                editing.marks[m].line = line;
    }
}

int clamp_offset(const line_record* line, int offset)
{
    if (line == windows.current_head || offset < 0)
        return 0;
    return offset > line->length ? line->length : offset;
}

} // namespace

int sort_lines(bool descending)
{
    if (current_window_record()->buffer_kind != KIND_TEXT) {
        ring_bell();
        msg_show_text("You cannot SORT a binary or hex buffer.");
        return -1;
    }
    line_record* select_line = nullptr;
    int select_offset = 0;
    sort_range range = range_to_sort(&select_line, &select_offset);
    bool moved = false;
    if (range.first) {
        int n = count_range(range);
        size_t count = static_cast<size_t>(n);
        line_record** lines = static_cast<line_record**>(allocate(sizeof(line_record*) * count));
        line_contents* contents = static_cast<line_contents*>(allocate(sizeof(line_contents) * count));
        sort_key* keys = static_cast<sort_key*>(allocate(sizeof(sort_key) * count));
        text_block pieces;
        init_text_block(&pieces);
        line_record* line = range.first;
        for (int i = 0; i < n; i++, line = line->next) {
            lines[i] = line;
            contents[i] = {line->text, line->length, line->flags & ~LINE_IN_SLAB};
            keys[i] = {line->text, line->length};
            if (range.box) {
                append_columns(&pieces, line, range.lo, range.hi);
                const line_record* piece = pieces.lines.prev;
                keys[i] = {piece->text, piece->length};
            }
        }
        int* order = sort_keys(keys, n, descending);
        for (int i = 0; i < n && !moved; i++)
            moved = order[i] != i;
        if (moved) {
            // The history keeps the order: four bytes a line, not the text.
            record_lines_reordered(range.first, order, n);
            write_back(lines, contents, order, n);
        }
        release(order);
        clear_text_block(&pieces);
        release(keys);
        release(contents);
        release(lines);
    }
    // The places stay: the cursor and the select range where they were.
    view.cursor_offset = clamp_offset(view.current_line, view.cursor_offset);
    view.cursor_column = column_at(view.current_line, view.cursor_offset);
    view.goal_column = view.cursor_column;
    hint_window(windows.current);
    if (select_line) {
        windows.select_line = select_line;
        windows.select_offset = clamp_offset(select_line, select_offset);
        // A listing sorted by a rectangle (by size, by date) is left
        // without the range.
        if (range.box && in_directory_window())
            mark_remove();
    }
    return moved ? 0 : -1;
}
