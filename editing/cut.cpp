// The range layer: cutting and copying a run of characters that starts at
// the cursor and may span many lines, into a text block or nowhere, as a
// stream (line ends counting one character each) or as a rectangle of
// display columns, in insert mode (the text goes) or overstrike mode (it is
// blanked), and the counts that turn lines and words into characters.
//
// A rectangle changes only its own columns: a copy changes no text, and a
// cut turns into blanks only a tab or coded byte that the rectangle's edge
// cuts in two; the block's pieces hold the bytes inside as they are.
//
// A cut keeps every reference valid: the line layer moves the ones on the
// lines it rebuilds, and marks or the select range start on lines a cut
// frees go to the cursor's position after the cut, the range's start.  A cut
// costs the lines of its range: the lines between its ends are unlinked in
// one splice and freed in one pass, the line-number cache is told once,
// and the window is brought up to date with terminal line deletion and
// insertion, drawing only the rows whose contents changed, so the screen
// output of a cut is at most about a window's worth whatever its size.
#include "editing/editing.h"
#include "display/display.h"
#include "search/search.h"

#include <cstring>
#include <string>

namespace {

struct position {
    line_record* line; // a line of the current buffer, or its head
    int offset;        // byte offset in line
};

// The text a cut or copy covers.
struct cut_range {
    position start; // first position of the range
    position end;   // stream: just after the range; box: its last position
    int lines;      // lines touched, the end position's line included
    bool backward;  // the range ends at the cursor
    bool moved_up;  // a backward box from the end of the buffer moved up first
};

bool is_head(const line_record* line)
{
    return line == windows.current_head;
}

int fail(void)
{
    note_failure();
    return -1;
}

// The range of a cut or copy of n characters: 0, -1 when it cannot be had,
// 1 for a backward box in an empty buffer (nothing to take).
int find_range(int n, bool box, cut_range* range)
{
    range->backward = n < 0;
    range->moved_up = false;
    if (n >= 0 && is_head(view.current_line))
        return -1;
    line_record* saved_line = view.current_line;
    int saved_offset = view.cursor_offset, saved_row = view.cursor_row;
    int saved_column = view.cursor_column, saved_goal = view.goal_column;
    if (n < 0 && box && is_head(view.current_line)) {
        if (windows.current_head->next == windows.current_head)
            return 1;
        // A rectangle needs a real line at its bottom: the last line's start.
        view.current_line = windows.current_head->prev;
        view.cursor_offset = 0;
        view.cursor_row--;
        view.cursor_column = view.goal_column = 1;
        range->moved_up = true;
        n += view.current_line->length + 1;
    }
    position other;
    int lines = 0;
    if (!step_from_cursor(n, &other.line, &other.offset, &lines)) {
        view.current_line = saved_line;
        view.cursor_offset = saved_offset;
        view.cursor_row = saved_row;
        view.cursor_column = saved_column;
        view.goal_column = saved_goal;
        range->moved_up = false;
        return -1;
    }
    position cursor = {view.current_line, view.cursor_offset};
    range->start = n >= 0 ? cursor : other;
    range->end = n >= 0 ? other : cursor;
    range->lines = lines;
    if (box && is_head(range->end.line)) {
        range->end = {windows.current_head->prev, 0};
        range->lines--;
    }
    return 0;
}

// Joins a block's line with the piece after it.
void join_block_lines(line_record* first)
{
    line_record* piece = first->next;
    int length = first->length + piece->length;
    char* text = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    if (first->length > 0)
        memcpy(text, first->text, static_cast<size_t>(first->length));
    if (piece->length > 0)
        memcpy(text + first->length, piece->text, static_cast<size_t>(piece->length));
    text[length] = '\0';
    if ((first->flags & LINE_OWNS_TEXT) && first->text)
        release(first->text);
    first->text = text;
    first->length = length;
    first->flags = LINE_OWNS_TEXT;
    unlink_line(piece);
    free_line(piece);
}

// Empties the block unless the new text is appended to what it holds;
// answers whether it is.
bool start_block(text_block* block, bool append)
{
    bool appending = append && block->line_count > 0 && block->lines.next != &block->lines;
    if (!appending)
        clear_text_block(block);
    return appending;
}

void fill_block_stream(text_block* block, bool append, const cut_range& range)
{
    bool appending = start_block(block, append);
    line_record* old_last = block->lines.prev;
    const position& s = range.start;
    const position& e = range.end;
    if (s.line == e.line) {
        append_piece(block, s.line, s.offset, e.offset);
    } else {
        append_piece(block, s.line, s.offset, s.line->length);
        for (const line_record* line = s.line->next; line != e.line; line = line->next)
            append_piece(block, line, 0, line->length);
        append_piece(block, e.line, 0, e.offset);
    }
    if (appending) {
        join_block_lines(old_last);
        block->line_count += range.lines - 1;
    } else {
        block->line_count = range.lines;
    }
    block->direction = range.backward ? -1 : 1;
}

// Overstrike blanks a character by its columns: one blank for a byte, as
// many as it spans for a character of several bytes while text is UTF-8.
void blank_bytes(line_record** line, int from, int to)
{
    if (to <= from)
        return;
    to = narrow_characters(line, from, to);
    std::string blanks(static_cast<size_t>(to - from), ' ');
    overwrite_bytes(line, from, blanks.data(), to - from);
}

// Takes columns lo..hi out of one line of a rectangle: removed, or in
// overstrike mode blanked.  Only a tab or coded byte that an edge of the
// rectangle cuts in two becomes blanks outside it; a line that ends before
// lo stays as it is, and nothing is added beyond a line's end.  Answers the
// offset at which column lo starts afterwards (the line's length when the
// line ends before it).
int cut_columns(line_record** line, int lo, int hi)
{
    int from = open_column(line, lo, false);
    int to = open_column(line, hi + 1, false);
    if (to <= from)
        return from;
    if (!editing_setup.overstrike) {
        remove_bytes(line, from, to);
        return from;
    }
    // Every column becomes a blank: wide bytes inside are widened first,
    // so that each byte left is one column.
    to = widen_bytes(line, from, to);
    blank_bytes(line, from, to);
    return from;
}

// ---------------------------------------------------------------------------
// The window

bool window_shown(void)
{
    return display_output_on() && windows.current >= 0 && windows.current < windows.count;
}

// The window's rows from row down move up count rows (line deletion).
void delete_rows(int row, int count)
{
    hint_move(row, view.last_row, count);
}

// The window's rows from row down move down count rows (line insertion).
void insert_rows(int row, int count)
{
    hint_move(row, view.last_row, -count);
}

// The line `count` lines above line, or the first line when fewer are
// there; *moved: how many it went up.
line_record* line_above(line_record* line, int count, int* moved)
{
    const line_record* first = windows.current_head->next;
    int steps = 0;
    while (steps < count && line != first) {
        line = line->prev;
        steps++;
    }
    *moved = steps;
    return line;
}

// The row of the end-of-buffer position while the cursor's line is on
// `row`; last_row + 1 when it lies below the window.
int end_of_buffer_row(int row)
{
    if (is_head(view.current_line))
        return row;
    const line_record* line = view.current_line->next;
    for (int r = row + 1; r <= view.last_row; r++, line = line->next)
        if (is_head(line))
            return r;
    return view.last_row + 1;
}

// After a forward cut that removed `removed` lines below the cursor's row:
// the rows below it move up, the rows coming into view at the bottom are
// drawn, and where the buffer ends above the last row, lines from above the
// window come in at the top.  Rows that line deletion brought in blank and
// that lie beyond the end of the buffer stay as they are.
void show_forward_cut(int row, int removed)
{
    int above = 0;
    view.top_line = line_above(view.current_line, row - view.first_row, &above);
    view.cursor_row = view.first_row + above;
    if (!window_shown() || row < view.first_row || row > view.last_row) {
        win_bottom_line(windows.current);
        if (window_shown())
            hint_window(windows.current);
        return;
    }
    row = view.cursor_row;
    int below = view.last_row - row;
    int end_row = end_of_buffer_row(row);
    int wanted = end_row < view.last_row ? view.last_row - end_row : 0;
    int from_above = 0;
    line_above(view.top_line, wanted, &from_above);
    int gone = removed < below ? removed : below;
    if (gone > 0) {
        delete_rows(row + 1, gone);
        int drawn_to = view.last_row - from_above;
        redraw_rows(view.last_row - gone + 1, end_row < drawn_to ? end_row : drawn_to);
    }
    redraw_rows(row, row);
    win_bottom_line(windows.current);
    if (from_above > 0)
        view.cursor_row += win_scroll_down(from_above);
}

// After a backward cut of `lines` lines that ended on the cursor's row: lines
// from above the window come in at the top first, and the rest of the gap is
// closed by moving the cursor's row up and deleting rows below it.
void show_backward_cut(int row, int lines, bool reached_end)
{
    int room = row - view.first_row > 0 ? row - view.first_row : 0;
    int above = 0;
    view.top_line = line_above(view.current_line, room, &above);
    int new_row = view.first_row + above;
    view.cursor_row = new_row;
    int start_row = row - (lines - 1);
    int kept_rows =
        start_row > view.first_row ? start_row - view.first_row : 0; // lines above the range
    int brought = above - kept_rows;
    if (!window_shown() || row < view.first_row || row > view.last_row || brought < 0) {
        win_bottom_line(windows.current);
        if (window_shown())
            hint_window(windows.current);
        return;
    }
    int first_stale = start_row > view.first_row ? start_row : view.first_row;
    int closed = row - new_row;
    if (row - first_stale > 0)
        delete_rows(first_stale + 1, row - first_stale);
    if (brought > 0)
        insert_rows(view.first_row, brought);
    int end_row = end_of_buffer_row(new_row);
    redraw_rows(view.first_row, view.first_row + brought - 1);
    redraw_rows(new_row, new_row);
    if (reached_end && new_row + 1 <= end_row)
        redraw_rows(new_row + 1, new_row + 1); // the end-of-buffer marker
    redraw_rows(view.last_row - closed + 1, end_row < view.last_row ? end_row : view.last_row);
    win_bottom_line(windows.current);
}

// ---------------------------------------------------------------------------
// The cuts

// A rectangle: columns lo..hi of each line of the range.  With `cut` the
// columns are removed (blanked in overstrike mode) and the cursor goes to
// the top left; a copy changes no text and leaves the cursor where it is.
void take_box(const cut_range& range, text_block* block, bool append, bool cut)
{
    int c1 = column_of_offset(range.start.line, range.start.offset);
    int c2 = column_of_offset(range.end.line, range.end.offset);
    int lo = c1 < c2 ? c1 : c2;
    int hi = c1 < c2 ? c2 : c1;
    bool appending = block && start_block(block, append);
    line_record* line = range.start.line;
    line_record* first = line;
    int first_offset = 0;
    for (int i = 0; i < range.lines; i++) {
        if (block)
            append_columns(block, line, lo, hi);
        if (cut) {
            int offset = cut_columns(&line, lo, hi);
            if (i == 0) {
                first = line;
                first_offset = offset;
            }
        }
        line = line->next;
    }
    if (block) {
        block->line_count = appending ? block->line_count + range.lines : range.lines;
        block->direction = range.backward ? -1 : 1;
    }
    if (!cut)
        return;
    view.current_line = first;
    view.cursor_offset = first_offset;
    if (range.backward)
        view.cursor_row -= range.lines - 1;
    redraw_rows(view.cursor_row, static_cast<long long>(view.cursor_row) + range.lines - 1);
}

// A stream of several lines in insert mode: the first line's part goes, the
// lines between are unlinked and freed, the last line's part goes and the
// two ends are joined.
void cut_lines(const cut_range& range)
{
    int pending_first = 0, pending_last = 0;
    if (get_pending_rows(&pending_first, &pending_last))
        redraw_pending_rows(); // the highlighted rows are about to move
    int row = view.cursor_row;
    line_record* start = range.start.line;
    line_record* end = range.end.line;
    int start_offset = range.start.offset;
    bool reached_end = is_head(end);
    // The window's lines are found again from the cursor afterwards; until
    // then they must not point into the lines that go.
    view.top_line = start;
    view.bottom_line = nullptr;
    hold_line(&end);
    remove_bytes(&start, start_offset, start->length);

    int between = range.lines - 2;
    if (between > 0) {
        line_record* first = start->next;
        record_lines_removed(first, between);
        note_lines_removing(first, between);
        start->next = end;
        end->prev = start;
        line_record* line = first;
        for (int i = 0; i < between; i++) {
            line_record* next = line->next;
            // References into the freed lines go to the range's start
            // (the start line ends there now), which the join below
            // carries to the cursor's position.
            move_references(line, 0, 0, start, 0, start_offset);
            free_line(line);
            line = next;
        }
    }
    if (!reached_end)
        remove_bytes(&end, 0, range.end.offset);
    let_go_line(&end);
    join_with_next(&start);
    view.current_line = start;
    view.cursor_offset = is_head(start) ? 0 : start_offset;

    int removed = between + (reached_end ? (is_head(start) ? 1 : 0) : 1);
    if (range.backward)
        show_backward_cut(row, range.lines, reached_end);
    else
        show_forward_cut(row, removed);
}

void cut_stream(const cut_range& range)
{
    line_record* start = range.start.line;
    int from = range.start.offset;
    if (range.lines == 1) {
        if (editing_setup.overstrike)
            blank_bytes(&start, from, range.end.offset);
        else
            remove_bytes(&start, from, range.end.offset);
        view.current_line = start;
        view.cursor_offset = from;
        redraw_rows(view.cursor_row, view.cursor_row);
        return;
    }
    if (!editing_setup.overstrike) {
        cut_lines(range);
        return;
    }
    // Overstrike: every character of the range becomes a blank, and every
    // line end stays.
    line_record* line = start;
    blank_bytes(&line, from, line->length);
    start = line;
    line = line->next;
    for (int i = 1; i < range.lines - 1; i++) {
        blank_bytes(&line, 0, line->length);
        line = line->next;
    }
    if (!is_head(line))
        blank_bytes(&line, 0, range.end.offset);
    view.current_line = start;
    view.cursor_offset = from;
    if (range.backward)
        view.cursor_row -= range.lines - 1;
    redraw_rows(view.cursor_row, static_cast<long long>(view.cursor_row) + range.lines - 1);
}

// The range of a cut or copy of n characters into block: 1 with it in
// *range; 0 when there is nothing to take (the block is emptied unless the
// text is appended to it); -1 after note_failure.
int range_to_take(int n, bool box, text_block* block, bool append, cut_range* range)
{
    if (n == 0 && !box) {
        if (block && !append)
            clear_text_block(block);
        return 0;
    }
    int found = find_range(n, box, range);
    if (found > 0) {
        if (block && !append)
            clear_text_block(block);
        return 0;
    }
    if (found < 0)
        return fail();
    return 1;
}

} // namespace

bool step_from_cursor(int n, line_record** to_line, int* to_offset, int* lines)
{
    line_record* line = view.current_line;
    int offset = view.cursor_offset;
    int count = 1;
    long long left = n < 0 ? -static_cast<long long>(n) : n;
    if (n >= 0) {
        while (left > line->length - offset) {
            if (is_head(line))
                return false;
            left -= line->length - offset + 1;
            line = line->next;
            offset = 0;
            count++;
        }
        offset += static_cast<int>(left);
    } else {
        while (left > offset) {
            if (line->prev == windows.current_head)
                return false; // the first line's start (or an empty buffer)
            left -= offset + 1;
            line = line->prev;
            offset = line->length;
            count++;
        }
        offset -= static_cast<int>(left);
    }
    *to_line = line;
    *to_offset = offset;
    *lines = count;
    return true;
}

int cut_chars(int n, text_block* block, bool append)
{
    bool box = editing.box_cut_pending;
    editing.box_cut_pending = false;
    if (editing.copy_pending) {
        editing.copy_pending = false;
        return copy_chars(n, block, append, box);
    }
    cut_range range;
    int taken = range_to_take(n, box, block, append, &range);
    if (taken <= 0)
        return taken;
    if (box) {
        take_box(range, block, append, true);
    } else {
        if (block)
            fill_block_stream(block, append, range);
        cut_stream(range);
    }
    place_cursor();
    return 0;
}

int copy_chars(int n, text_block* block, bool append, bool box)
{
    int saved_column = view.cursor_column, saved_goal = view.goal_column;
    cut_range range;
    int taken = range_to_take(n, box, block, append, &range);
    if (taken <= 0)
        return taken;
    if (!box) {
        if (block)
            fill_block_stream(block, append, range);
        return 0;
    }
    take_box(range, block, append, false);
    if (range.moved_up) {
        view.current_line = windows.current_head;
        view.cursor_offset = 0;
        view.cursor_row++;
        view.cursor_column = saved_column;
        view.goal_column = saved_goal;
    }
    return 0;
}

int chars_available(int n)
{
    if (n == 0)
        return 0;
    if (model.utf8_text && !model.hex_display) {
        // Characters of several bytes: the steps they take, all or nothing.
        bool all = true;
        int steps = character_steps(n, &all);
        return all ? steps : 0;
    }
    position to;
    int lines = 0;
    if (n > 0 && is_head(view.current_line))
        return 0;
    return step_from_cursor(n, &to.line, &to.offset, &lines) ? n : 0;
}

int chars_to_line_end(int n)
{
    if (n > 0) {
        if (is_head(view.current_line))
            return 0;
        const line_record* line = view.current_line;
        long long total = line->length - view.cursor_offset + 1;
        for (int i = 1; i < n; i++) {
            line = line->next;
            if (is_head(line))
                return 0;
            total += line->length + 1;
        }
        return total > MOVE_ALL ? 0 : static_cast<int>(total);
    }
    if (n < 0) {
        const line_record* line = view.current_line;
        int offset = view.cursor_offset;
        long long total = 0;
        for (int i = 0; i < -static_cast<long long>(n); i++) {
            if (offset > 0) {
                total += offset;
            } else {
                if (line->prev == windows.current_head)
                    return 0;
                line = line->prev;
                total += line->length + 1;
            }
            offset = 0;
        }
        return total > MOVE_ALL ? 0 : -static_cast<int>(total);
    }
    return 0;
}

int chars_in_words(int n)
{
    if (n == 0)
        return 0;
    const line_record* line = view.current_line;
    int offset = view.cursor_offset;
    long long total = 0;
    long long steps = n > 0 ? n : -static_cast<long long>(n);
    for (long long i = 0; i < steps; i++) {
        if (n > 0) {
            if (is_head(line))
                return 0;
            int length = line->length;
            const unsigned char* text = reinterpret_cast<const unsigned char*>(line->text);
            if (offset >= length) {
                total += length - offset + 1;
                line = line->next;
                offset = 0;
                continue;
            }
            // As move_by_word: over the rest of a word (stopping at the
            // line end when the word ends it), then over the delimiters.
            int at = offset;
            if (!is_word_delimiter(text[at])) {
                while (at < length && !is_word_delimiter(text[at]))
                    at++;
            }
            if (at < length) {
                while (at < length && is_word_delimiter(text[at]))
                    at++;
            }
            total += at - offset;
            offset = at;
        } else {
            if (offset == 0) {
                if (line->prev == windows.current_head)
                    return 0;
                line = line->prev;
                offset = line->length;
                total += 1;
                continue;
            }
            const unsigned char* text = reinterpret_cast<const unsigned char*>(line->text);
            int at = offset;
            while (at > 0 && is_word_delimiter(text[at - 1]))
                at--;
            while (at > 0 && !is_word_delimiter(text[at - 1]))
                at--;
            total += offset - at;
            offset = at;
        }
    }
    if (total > MOVE_ALL)
        return 0;
    return n > 0 ? static_cast<int>(total) : -static_cast<int>(total);
}
