// The select range: one end is the position select_line / select_offset,
// the other the cursor.  This file starts a range, measures it and keeps its
// highlighting on the screen: the text between the two ends (in box cut
// mode the rectangle of display columns between them) in reverse video on
// the visible rows of the current window.  Each pass of the editing loop
// brings the highlighting up to date; a row is written only when the screen
// does not already show it as it should, so an unchanged range costs no
// output.  The first and last highlighted rows are kept as the window's
// pending rows, which are drawn normally again when the range goes.
#include "editing/editing.h"
#include "display/display.h"

#include <string>
#include <vector>

namespace {

// What one screen row of the current window should show.
struct row_picture {
    std::string chars;                  // one byte per screen column, as written
    std::vector<unsigned char> reverse; // 1 where the cell is in reverse video
    bool highlighted;                   // part of the range is on the row
};

// The row showing `line` (null: a row below the end of the buffer), with
// display columns from..to - 1 in reverse video.
row_picture picture_of(const line_record* line, int from, int to)
{
    int columns = model.screen_columns;
    int left = view.left_column < 1 ? 1 : view.left_column;
    row_picture picture;
    picture.chars.assign(static_cast<size_t>(columns), ' ');
    picture.reverse.assign(static_cast<size_t>(columns), 0);
    picture.highlighted = false;
    if (!line)
        return picture;
    if (line == model.current_head) {
        if (left != 1)
            return picture;
        const char* marker = term_eob_marker();
        for (int i = 0; marker[i] && i < columns; i++)
            picture.chars[static_cast<size_t>(i)] = marker[i];
        if (model.select_line == model.current_head) {
            picture.chars[0] = term_eob_char();
            picture.reverse[0] = 1;
        }
        return picture;
    }
    char* text = nullptr;
    int count = render_line(line->length, line->text, model.tab_ruler, model.tab_ruler_extent,
                            &text, left + columns, false);
    for (int s = 0; s < columns; s++) {
        int column = left + s; // display column of screen column s + 1
        if (column - 1 < count)
            picture.chars[static_cast<size_t>(s)] = text[column - 1];
        if (column >= from && column < to) {
            picture.reverse[static_cast<size_t>(s)] = 1;
            picture.highlighted = true;
        }
    }
    if (line == model.select_line) {
        int offset = model.select_offset < line->length ? model.select_offset : line->length;
        int s = column_of_offset(line, offset) - left;
        if (s >= 0 && s < columns) {
            picture.chars[static_cast<size_t>(s)] = mark_char(model.current_head, line, offset);
            picture.reverse[static_cast<size_t>(s)] = 1;
        }
    }
    return picture;
}

// Writes a row with its reverse-video runs; the blanks at its end are
// cleared.
void put_row(int row, const row_picture& picture)
{
    int end = model.screen_columns;
    while (end > 0 && picture.chars[static_cast<size_t>(end - 1)] == ' ' &&
           !picture.reverse[static_cast<size_t>(end - 1)])
        end--;
    term_move(row, view.left_column);
    for (int i = 0; i < end;) {
        int j = i;
        while (j < end && picture.reverse[static_cast<size_t>(j)] == picture.reverse[static_cast<size_t>(i)])
            j++;
        if (picture.reverse[static_cast<size_t>(i)])
            term_reverse_on();
        else
            term_reverse_off();
        term_put(picture.chars.substr(static_cast<size_t>(i), static_cast<size_t>(j - i)).c_str());
        i = j;
    }
    term_reverse_off();
    if (end < model.screen_columns)
        term_clear_eol();
}

} // namespace

void select_start(void)
{
    mark_remove();
    model.select_line = view.current_line;
    model.select_offset = view.cursor_offset;
    term_move(view.cursor_row, view.cursor_column);
    mark_draw(view.current_line, view.cursor_offset);
    term_move(view.cursor_row, view.cursor_column);
}

int select_distance(void)
{
    if (!model.select_line)
        return 0;
    int side = compare_position(model.select_line, model.select_offset);
    return distance_to(model.select_line, model.select_offset, side);
}

void show_select_range(void)
{
    if (!model.select_line || model.current_window < 0 || !model.current_head)
        return;
    const window_record* window = &model.window_table[model.current_window];
    bool box = editing_setup.box_cut;
    if (window->is_directory ||
        (model.select_line == view.current_line && model.select_offset == view.cursor_offset) ||
        (box && window->buffer_kind != KIND_TEXT)) {
        redraw_pending_rows();
        return;
    }
    if (!term_output_enabled())
        return;

    // The lines on the window's rows; null below the end-of-buffer row.
    int rows = view.last_row - view.first_row + 1;
    if (rows < 1)
        return;
    std::vector<const line_record*> shown(static_cast<size_t>(rows), nullptr);
    int select_index = -1, cursor_index = -1;
    const line_record* line = view.top_line ? view.top_line : model.current_head->next;
    for (int i = 0; i < rows; i++) {
        shown[static_cast<size_t>(i)] = line;
        if (line == model.select_line && select_index < 0)
            select_index = i;
        if (line == view.current_line && cursor_index < 0)
            cursor_index = i;
        if (line == model.current_head)
            break;
        line = line->next;
    }
    if (cursor_index < 0)
        return; // the cursor is not on the window: nothing to show it against

    bool select_first;
    if (model.select_line == view.current_line)
        select_first = model.select_offset < view.cursor_offset;
    else if (select_index >= 0)
        select_first = select_index < cursor_index;
    else
        select_first = compare_position(model.select_line, model.select_offset) < 0;

    // The stretch of rows from the range's first line to its last.
    int first_index, last_index;
    const line_record* start_line;
    const line_record* end_line;
    int start_offset, end_offset;
    if (select_first) {
        first_index = select_index >= 0 ? select_index : 0;
        last_index = cursor_index;
        start_line = model.select_line;
        start_offset = model.select_offset;
        end_line = view.current_line;
        end_offset = view.cursor_offset;
    } else {
        first_index = cursor_index;
        last_index = select_index >= 0 ? select_index : rows - 1;
        start_line = view.current_line;
        start_offset = view.cursor_offset;
        end_line = model.select_line;
        end_offset = model.select_offset;
    }
    int low = 0, high = 0;
    if (box) {
        int c1 = column_of_offset(model.select_line, model.select_offset);
        int c2 = column_of_offset(view.current_line, view.cursor_offset);
        low = c1 < c2 ? c1 : c2;
        high = c1 < c2 ? c2 : c1;
    }

    int old_first = 0, old_last = 0;
    bool had_pending = get_pending_rows(&old_first, &old_last);
    int new_first = view.first_row + first_index;
    int new_last = view.first_row + last_index;
    int from = new_first, to = new_last;
    if (had_pending) {
        if (old_first < from)
            from = old_first;
        if (old_last > to)
            to = old_last;
    }
    if (from < view.first_row)
        from = view.first_row;
    if (to > view.last_row)
        to = view.last_row;
    for (int row = from; row <= to; row++) {
        const line_record* l = shown[static_cast<size_t>(row - view.first_row)];
        int a = 0, b = 0;
        if (row >= new_first && row <= new_last && l && l != model.current_head) {
            if (box) {
                a = low;
                b = high + 1;
            } else {
                a = l == start_line ? column_of_offset(l, start_offset) : 1;
                b = l == end_line ? column_of_offset(l, end_offset)
                                  : column_of_offset(l, l->length) + 1;
            }
        }
        row_picture picture = picture_of(l, a, b);
        if (term_row_shows(row, picture.chars.data(), picture.reverse.data(), model.screen_columns))
            continue;
        if (picture.highlighted)
            put_row(row, picture);
        else
            win_redraw_rows(model.current_window, row, row);
    }
    set_pending_rows(new_first, new_last);
}
