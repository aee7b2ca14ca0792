// The select range on the screen: the text between the range's start and
// the cursor (in box cut mode the rectangle of display columns between
// them) in reverse video on the visible rows of the current window, and
// the start's marker.  Each update brings the highlighting up to date; a
// row is written only when the screen does not already show it as it
// should, so an unchanged range costs no output.  The first and last
// highlighted rows are kept as the pending rows (with the redraw hints,
// which move them with the rows), and are drawn normally again when the
// range goes.
#include "display/display.h"

#include <string>
#include <vector>

namespace {

struct highlight_state {
    bool box; // the range is a rectangle (box cut mode)
};

highlight_state highlight = {false};

// What one screen row of the current window should show.
struct row_picture {
    std::vector<uint32_t> glyphs;       // what each screen column holds
    std::vector<unsigned char> reverse; // 1 where the cell is in reverse video
    bool highlighted;                   // part of the range is on the row
};

// The row showing `line` (null: a row below the end of the buffer), with
// display columns from..to - 1 in reverse video.
row_picture picture_of(const line_record* line, int from, int to)
{
    int columns = display.columns;
    int left = view.left_column < 1 ? 1 : view.left_column;
    row_picture picture;
    picture.glyphs.assign(static_cast<size_t>(columns), ' ');
    picture.reverse.assign(static_cast<size_t>(columns), 0);
    picture.highlighted = false;
    if (!line)
        return picture;
    if (line == windows.current_head) {
        if (left != 1)
            return picture;
        glyphs_of(term_eob_marker(), picture.glyphs.data(), columns);
        if (windows.select_line == windows.current_head) {
            glyphs_of(mark_text(windows.current_head, line, 0), picture.glyphs.data(), 1);
            picture.reverse[0] = 1;
        }
        return picture;
    }
    char* text = nullptr;
    render_span(line, left, columns, &text);
    glyphs_of(text, picture.glyphs.data(), columns);
    for (int s = 0; s < columns; s++) {
        int column = left + s; // display column of screen column s + 1
        if (column >= from && column < to) {
            picture.reverse[static_cast<size_t>(s)] = 1;
            picture.highlighted = true;
        }
    }
    if (line == windows.select_line) {
        int offset = windows.select_offset < line->length ? windows.select_offset : line->length;
        int s = column_of_offset(line, offset) - left;
        if (s >= 0 && s < columns) {
            int cells = glyphs_of(mark_text(windows.current_head, line, offset),
                                  picture.glyphs.data() + s, columns - s);
            for (int i = 0; i < cells; i++)
                picture.reverse[static_cast<size_t>(s + i)] = 1;
        }
    }
    return picture;
}

// Writes a row with its reverse-video runs; the blanks at its end are
// cleared.
void put_row(int row, const row_picture& picture)
{
    int end = display.columns;
    while (end > 0 && picture.glyphs[static_cast<size_t>(end - 1)] == ' ' &&
           !picture.reverse[static_cast<size_t>(end - 1)])
        end--;
    term_move_screen(row, 1);
    for (int i = 0; i < end;) {
        int j = i;
        std::string text;
        while (j < end && picture.reverse[static_cast<size_t>(j)] == picture.reverse[static_cast<size_t>(i)]) {
            char bytes[MAX_GLYPH_BYTES];
            text.append(bytes, static_cast<size_t>(glyph_text(picture.glyphs[static_cast<size_t>(j)], bytes)));
            j++;
        }
        if (picture.reverse[static_cast<size_t>(i)])
            term_reverse_on();
        else
            term_reverse_off();
        term_put(text.c_str());
        i = j;
    }
    term_reverse_off();
    if (end < display.columns)
        term_clear_eol();
}

// The rows the range takes on the window: from its first line to its last.
struct range_rows {
    std::vector<const line_record*> shown; // the lines on the rows; null below the end
    int first_index;                       // rows (0-based in the window) of the range
    int last_index;
    const line_record* start_line;         // the range's two ends in buffer order
    int start_offset;
    const line_record* end_line;
    int end_offset;
};

// False when the cursor is not on the window: nothing to show the range
// against.
bool find_range_rows(range_rows* r)
{
    int rows = view.last_row - view.first_row + 1;
    if (rows < 1)
        return false;
    r->shown.assign(static_cast<size_t>(rows), nullptr);
    int select_index = -1, cursor_index = -1;
    const line_record* line = view.top_line ? view.top_line : windows.current_head->next;
    for (int i = 0; i < rows; i++) {
        r->shown[static_cast<size_t>(i)] = line;
        if (line == windows.select_line && select_index < 0)
            select_index = i;
        if (line == view.current_line && cursor_index < 0)
            cursor_index = i;
        if (line == windows.current_head)
            break;
        line = line->next;
    }
    if (cursor_index < 0)
        return false;

    bool select_first;
    if (windows.select_line == view.current_line)
        select_first = windows.select_offset < view.cursor_offset;
    else if (select_index >= 0)
        select_first = select_index < cursor_index;
    else
        select_first = compare_position(windows.select_line, windows.select_offset) < 0;
    if (select_first) {
        r->first_index = select_index >= 0 ? select_index : 0;
        r->last_index = cursor_index;
        r->start_line = windows.select_line;
        r->start_offset = windows.select_offset;
        r->end_line = view.current_line;
        r->end_offset = view.cursor_offset;
    } else {
        r->first_index = cursor_index;
        r->last_index = select_index >= 0 ? select_index : rows - 1;
        r->start_line = view.current_line;
        r->start_offset = view.cursor_offset;
        r->end_line = windows.select_line;
        r->end_offset = windows.select_offset;
    }
    return true;
}

// Whether the range is shown highlighted: not in a listing, not while it
// is empty, not as a rectangle of a binary or hex buffer.
bool range_shown(void)
{
    if (!windows.select_line || windows.current < 0 || !windows.current_head)
        return false;
    const window_record* window = &windows.table[windows.current];
    return !window->is_directory &&
           !(windows.select_line == view.current_line &&
             windows.select_offset == view.cursor_offset) &&
           !(highlight.box && window->buffer_kind != KIND_TEXT);
}

} // namespace

void set_select_shape(bool box)
{
    highlight.box = box;
}

void settle_select_range(void)
{
    if (!range_shown())
        redraw_pending_rows();
}

void show_select_range(void)
{
    if (!range_shown() || !term_output_enabled())
        return;
    bool box = highlight.box;
    range_rows range;
    if (!find_range_rows(&range))
        return;
    int low = 0, high = 0;
    if (box) {
        int c1 = column_of_offset(windows.select_line, windows.select_offset);
        int c2 = column_of_offset(view.current_line, view.cursor_offset);
        low = c1 < c2 ? c1 : c2;
        high = c1 < c2 ? c2 : c1;
    }

    int new_first = view.first_row + range.first_index;
    int new_last = view.first_row + range.last_index;
    int from = new_first, to = new_last;
    if (hints.highlight_first > 0) {
        if (hints.highlight_first < from)
            from = hints.highlight_first;
        if (hints.highlight_last > to)
            to = hints.highlight_last;
    }
    if (from < view.first_row)
        from = view.first_row;
    if (to > view.last_row)
        to = view.last_row;
    for (int row = from; row <= to; row++) {
        const line_record* l = range.shown[static_cast<size_t>(row - view.first_row)];
        int a = 0, b = 0;
        if (row >= new_first && row <= new_last && l && l != windows.current_head) {
            if (box) {
                a = low;
                b = high + 1;
            } else {
                a = l == range.start_line ? column_of_offset(l, range.start_offset) : 1;
                b = l == range.end_line ? column_of_offset(l, range.end_offset)
                                        : column_of_offset(l, l->length) + 1;
            }
        }
        row_picture picture = picture_of(l, a, b);
        if (term_row_shows(row, picture.glyphs.data(), picture.reverse.data(), display.columns))
            continue;
        if (picture.highlighted)
            put_row(row, picture);
        else
            draw_window_rows(windows.current, row, row);
    }
    set_pending_rows(new_first, new_last);
}

void mark_remove(void)
{
    if (!windows.select_line)
        return;
    redraw_pending_rows();
    const line_record* line = windows.select_line;
    windows.select_line = nullptr;
    if (windows.current < 0 || windows.current >= windows.count || !windows.current_head)
        return;
    const line_record* shown = view.top_line ? view.top_line : windows.current_head->next;
    for (int row = view.first_row; row <= view.last_row; row++) {
        if (shown == line) {
            hint_rows(windows.current, row, row);
            return;
        }
        if (shown == windows.current_head)
            return;
        shown = shown->next;
    }
}

void redraw_pending_rows(void)
{
    if (hints.highlight_first <= 0)
        return;
    int first = hints.highlight_first;
    int last = hints.highlight_last;
    set_pending_rows(0, 0);
    hint_rows(windows.current, first, last);
}

void set_pending_rows(int first, int last)
{
    if (first <= 0 || last < first) {
        hints.highlight_first = 0;
        hints.highlight_last = 0;
        return;
    }
    hints.highlight_first = first;
    hints.highlight_last = last;
}

bool get_pending_rows(int* first, int* last)
{
    if (hints.highlight_first <= 0)
        return false;
    *first = hints.highlight_first;
    *last = hints.highlight_last;
    return true;
}
