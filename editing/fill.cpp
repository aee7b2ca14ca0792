// "word-fill": the lines of the select range reflowed to the wrap margin.
// Words are runs of bytes other than blank and tab, measured in display
// columns (a UTF-8 character as wide as it shows, a tab to its stop).  The
// lines from the range's first up to, not including, its last are filled
// together: a line that reaches past the margin is broken before the word
// that reaches past it (one blank before that word goes), and a line is
// joined with the next one, with one blank between, while the next word
// still fits.  The paragraph delimiter (a search string in which a carriage
// return stands for a line end) separates paragraphs, which are filled
// apart.  A word longer than the margin keeps a line of its own; the
// range's last line is neither joined nor broken, unless the range lies in
// one line, which is then filled alone.
//
// The fill walks the text once, from the range's start, with a cursor of
// its own, and changes it through the line layer, so every reference (the
// marks, the window's lines) follows the text; each line is rebuilt a
// bounded number of times, so a fill costs time linear in the text it
// covers.  The breaks of one line are made when the walk leaves it, from
// the last to the first, so that each break moves only the piece after it
// (breaking as the walk goes would copy the rest of a long line at every
// break).  The window is drawn once, at the end.
#include "editing/editing.h"
#include "display/display.h"
#include "search/search.h"

#include <vector>

namespace {

bool is_fill_blank(unsigned char byte)
{
    return byte == ' ' || byte == '\t';
}

unsigned char byte_of(const line_record* line, int offset)
{
    return static_cast<unsigned char>(line->text[offset]);
}

// Where the fill stands: a line, an offset in it and the 0-based display
// position of that offset, counted from where the line being filled
// begins: `start`, after the last of the line's breaks not made yet.
struct fill_cursor {
    line_record* line;
    int offset;
    long long position;
    int start;               // offset where the line being filled begins
    std::vector<int> breaks; // offsets the line breaks before (the blank
                             // before each goes), in order, not made yet
};

// Past the word at the cursor (if one starts there) and the blanks after
// it, as "move-by-word" goes: a word that ends its line stops at the end.
int after_word(const line_record* line, int offset)
{
    int at = offset;
    int length = line->length;
    if (at < length && !is_fill_blank(byte_of(line, at))) {
        while (at < length && !is_fill_blank(byte_of(line, at)))
            at++;
        if (at == length)
            return at;
    }
    while (at < length && is_fill_blank(byte_of(line, at)))
        at++;
    return at;
}

// Back to the start of the word before the offset, not before `low`.
int word_start_before(const line_record* line, int offset, int low)
{
    int at = offset;
    while (at > low && is_fill_blank(byte_of(line, at - 1)))
        at--;
    while (at > low && !is_fill_blank(byte_of(line, at - 1)))
        at--;
    return at;
}

void advance_to(fill_cursor* c, int offset)
{
    if (offset > c->offset)
        c->position = advance_columns(static_cast<int>(c->position), c->line->text + c->offset,
                                      offset - c->offset);
    c->offset = offset;
}

// The line's breaks made, last first: the cursor goes to the same text in
// the line that begins at the last break.
void make_breaks(fill_cursor* c)
{
    if (c->breaks.empty())
        return;
    line_record* last = nullptr;
    for (size_t i = c->breaks.size(); i-- > 0;) {
        int at = c->breaks[i];
        line_record* part = c->line;
        remove_bytes(&part, at - 1, at);
        split_line(&part, at - 1);
        if (!last)
            last = part->next;
    }
    c->offset -= c->breaks.back();
    c->line = last;
    c->start = 0;
    c->breaks.clear();
}

void go_to_next_line(fill_cursor* c)
{
    make_breaks(c);
    c->line = c->line->next;
    c->offset = 0;
    c->position = 0;
}

// The blank before offset goes and the line breaks there (when the walk
// leaves the line): the cursor goes to the start of the new line, which
// begins with what stood at offset.
void break_before(fill_cursor* c, int offset)
{
    c->breaks.push_back(offset);
    c->start = offset;
    c->offset = offset;
    c->position = 0;
}

// The cursor's line is joined to the line before it, one blank between,
// when the cursor's next word then ends within the margin.  `before` is
// the display position after the previous line's last byte.
void join_if_it_fits(fill_cursor* c, long long before, int margin)
{
    line_record* line = c->line;
    int end = after_word(line, 0);
    long long start = before + 1; // where the word would begin
    long long width = line->length == 0 ? 1 : advance_columns(static_cast<int>(start), line->text, end) - start;
    if (margin < before + 1 + width + 1)
        return;
    line_record* previous = line->prev;
    int joint = previous->length;
    join_with_next(&previous);
    insert_bytes(&previous, joint, " ", 1);
    c->line = previous;
    c->offset = joint + 1;
    c->position = start;
}

// The fill from the start of `first`; it ends when the cursor enters
// `stop` (the range's last line, or the line after a one-line range).
// Answers where the cursor ended.
fill_cursor fill_lines(line_record* first, line_record* stop, const text_block* paragraph)
{
    int margin = editing_setup.wrap_margin;
    search_target target = {windows.current_head, KIND_TEXT};
    fill_cursor c = {first, 0, 0, 0, {}};
    hold_line(&c.line); // joins and breaks rebuild the lines it stands on
    hold_line(&stop);
    for (;;) {
        if (c.position > margin) {
            // A word reaches past the margin: the line breaks before it.
            int start = word_start_before(c.line, c.offset, c.start);
            if (start > c.start) {
                break_before(&c, start);
                continue;
            }
            // A word longer than the line's room keeps its line.
            int end = after_word(c.line, c.start);
            if (end >= c.line->length) {
                go_to_next_line(&c);
                if (c.line == stop || c.line == windows.current_head)
                    break;
            } else {
                break_before(&c, end);
            }
            continue;
        }
        int steps = match_at(target, c.line, c.offset, paragraph);
        if (steps > 0) {
            // A paragraph ends here: the walk goes past its delimiter and
            // starts the next paragraph afresh.
            make_breaks(&c);
            bool stopped = false;
            for (int i = 0; i < steps && !stopped; i++) {
                if (c.offset < c.line->length) {
                    c.offset++;
                } else {
                    go_to_next_line(&c);
                    stopped = c.line == stop || c.line == windows.current_head;
                }
            }
            if (stopped)
                break;
            c.position = column_of_offset(c.line, c.offset) - 1;
            continue;
        }
        if (c.offset < c.line->length) {
            advance_to(&c, after_word(c.line, c.offset));
            continue;
        }
        long long before = c.position;
        go_to_next_line(&c);
        if (c.line == stop || c.line == windows.current_head)
            break;
        join_if_it_fits(&c, before, margin);
    }
    make_breaks(&c);
    let_go_line(&stop);
    let_go_line(&c.line);
    return c;
}

// The cursor at its new place, on the window's rows when the window still
// shows it, else with its line in the window's zone.
void show_cursor_at(line_record* line, int offset)
{
    view.current_line = line;
    view.cursor_offset = line == windows.current_head ? 0 : offset;
    const line_record* shown = view.top_line;
    int row = view.first_row;
    while (row < view.last_row && shown != line && shown != windows.current_head) {
        shown = shown->next;
        row++;
    }
    if (shown == line) {
        view.cursor_row = row;
    } else {
        int number = current_line_number();
        view.cursor_row = view.first_row;
        go_to_line(number, view.cursor_offset);
    }
    win_bottom_line(windows.current);
    place_cursor();
    hint_window(windows.current);
}

void fill_select_range(void)
{
    line_record* head = windows.current_head;
    line_record* first = view.current_line;
    line_record* last = view.current_line;
    if (windows.select_line != view.current_line) {
        bool select_first = compare_position(windows.select_line, windows.select_offset) < 0;
        first = select_first ? windows.select_line : view.current_line;
        last = select_first ? view.current_line : windows.select_line;
    }
    mark_remove();
    if (first == head) {
        show_cursor_at(head, 0);
        return;
    }
    // The lines change in number all along: the line numbers are counted
    // afresh once, afterwards.
    note_lines_changed();
    text_block paragraph;
    init_text_block(&paragraph);
    if (editing_setup.paragraph_length > 0)
        set_block_from_string(&paragraph, editing_setup.paragraph_delimiter,
                              editing_setup.paragraph_length);
    set_search_mode(INTERNAL_SEARCH_MODE);
    fill_cursor end = fill_lines(first, first == last ? first->next : last, &paragraph);
    set_search_mode(search_tables.search_mode);
    clear_text_block(&paragraph);
    show_cursor_at(end.line, end.offset);
}

} // namespace

int do_word_fill(int)
{
    if (!windows.select_line || current_window_record()->buffer_kind != KIND_TEXT) {
        note_failure();
        return -1;
    }
    fill_select_range();
    window_set_modified();
    return 0;
}
