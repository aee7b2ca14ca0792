// Cursor motion: by characters, lines, line ends, line starts and words, to
// a numbered line, and the distance between two positions.  Motions change
// only the working copies of the current window: the cursor's line, offset,
// column and row follow each step, the goal column is set by horizontal
// motion and kept by vertical motion, and keep_cursor_in_zone scrolls the
// window afterwards.  Every walk starts at the cursor, so a motion costs the
// lines it crosses, never the size of the buffer.
#include "editing/editing.h"
#include "display/display.h"
#include "search/search.h"

#include <climits>

namespace {

bool is_end_of_buffer(const line_record* line)
{
    return line == model.current_head;
}

bool is_first_line(const line_record* line)
{
    return line->prev == model.current_head;
}

unsigned char byte_at(const line_record* line, int offset)
{
    return static_cast<unsigned char>(line->text[offset]);
}

// cursor_column from cursor_offset; horizontal motions also set the goal.
void set_column(void)
{
    view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
}

void set_column_and_goal(void)
{
    set_column();
    view.goal_column = view.cursor_column;
}

// The column rule of vertical motion: the byte whose span holds the goal
// column, or the end of the line when the goal lies beyond it.
void take_goal_column(void)
{
    int end = column_of_offset(view.current_line, view.current_line->length);
    if (view.goal_column < end) {
        column_span span =
            offset_of_column(view.current_line, view.goal_column, &view.cursor_offset);
        view.cursor_column = span.first_column;
    } else {
        view.cursor_offset = view.current_line->length;
        view.cursor_column = end;
    }
}

int fail(void)
{
    note_failure();
    return -1;
}

// Goes to column 1 of the current line with the goal there too: where word
// motion stops when it runs into an end of the buffer.
int fail_at_line_start(void)
{
    view.cursor_offset = 0;
    view.cursor_column = 1;
    view.goal_column = 1;
    keep_cursor_in_zone();
    return fail();
}

} // namespace

int move_right(int n)
{
    if (n <= 0)
        return 0;
    int result = 0;
    while (view.current_line->length - view.cursor_offset < n) {
        if (is_end_of_buffer(view.current_line)) {
            result = fail();
            n = 0;
            break;
        }
        n -= view.current_line->length - view.cursor_offset + 1;
        view.current_line = view.current_line->next;
        view.cursor_offset = 0;
        view.cursor_row++;
    }
    view.cursor_offset += n;
    set_column_and_goal();
    keep_cursor_in_zone();
    return result;
}

int move_left(int n)
{
    if (n <= 0)
        return 0;
    int result = 0;
    while (view.cursor_offset < n) {
        n -= view.cursor_offset + 1;
        if (is_first_line(view.current_line)) {
            view.cursor_offset = 0;
            result = fail();
            n = 0;
            break;
        }
        view.current_line = view.current_line->prev;
        view.cursor_offset = view.current_line->length;
        view.cursor_row--;
    }
    view.cursor_offset -= n;
    set_column_and_goal();
    keep_cursor_in_zone();
    return result;
}

int move_down(int n)
{
    if (n <= 0)
        return 0;
    int steps = 0;
    while (steps < n && !is_end_of_buffer(view.current_line)) {
        view.current_line = view.current_line->next;
        view.cursor_row++;
        steps++;
    }
    take_goal_column();
    keep_cursor_in_zone();
    return steps < n ? fail() : 0;
}

int move_to_line_end(int n)
{
    int result = 0;
    for (int i = 0; i < n; i++) {
        if (model.current_direction > 0) {
            if (is_end_of_buffer(view.current_line)) {
                view.cursor_offset = 0;
                result = fail();
                break;
            }
            if (view.cursor_offset == view.current_line->length) {
                view.current_line = view.current_line->next;
                view.cursor_row++;
            }
            view.cursor_offset = view.current_line->length;
        } else {
            if (is_first_line(view.current_line)) {
                result = fail();
                break;
            }
            view.current_line = view.current_line->prev;
            view.cursor_row--;
            view.cursor_offset = view.current_line->length;
        }
    }
    set_column_and_goal();
    keep_cursor_in_zone();
    return result;
}

int move_to_line_start(int n)
{
    if (n <= 0)
        return 0;
    int rows_up = view.cursor_column == 1 ? n : n - 1;
    view.cursor_offset = 0;
    view.cursor_column = 1;
    view.goal_column = 1;
    if (rows_up > 0)
        cursor_up(rows_up);
    view.goal_column = view.cursor_column;
    keep_cursor_in_zone();
    return 0;
}

int move_by_line(int n)
{
    if (n <= 0)
        return 0;
    view.goal_column = 1;
    if (model.current_direction < 0) {
        move_to_line_start(1);
        if (n != 1)
            cursor_up(n - 1);
        return 0;
    }
    return move_down(n);
}

int move_by_word(int n)
{
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; i++) {
        if (model.current_direction > 0) {
            if (is_end_of_buffer(view.current_line))
                return fail_at_line_start();
            int length = view.current_line->length;
            if (view.cursor_offset >= length) {
                view.current_line = view.current_line->next;
                view.cursor_offset = 0;
                view.cursor_row++;
                continue;
            }
            int at = view.cursor_offset;
            if (!is_word_delimiter(byte_at(view.current_line, at))) {
                while (at < length && !is_word_delimiter(byte_at(view.current_line, at)))
                    at++;
                if (at == length) {
                    view.cursor_offset = length;
                    continue;
                }
            }
            while (at < length && is_word_delimiter(byte_at(view.current_line, at)))
                at++;
            view.cursor_offset = at;
        } else {
            if (view.cursor_offset == 0) {
                if (is_first_line(view.current_line))
                    return fail_at_line_start();
                view.current_line = view.current_line->prev;
                view.cursor_offset = view.current_line->length;
                view.cursor_row--;
                continue;
            }
            int at = view.cursor_offset;
            while (at > 0 && is_word_delimiter(byte_at(view.current_line, at - 1)))
                at--;
            while (at > 0 && !is_word_delimiter(byte_at(view.current_line, at - 1)))
                at--;
            view.cursor_offset = at;
        }
    }
    set_column_and_goal();
    keep_cursor_in_zone();
    return 0;
}

void go_to_line(int line_number, int offset)
{
    if (model.current_head->next == model.current_head) {
        view.current_line = view.top_line = model.current_head;
        return;
    }
    line_record* line = model.current_head->next;
    for (int number = 1; number < line_number && line != model.current_head; number++)
        line = line->next;
    view.current_line = line;

    // Up to (zone_top - first_row) lines above the cursor's line.
    line_record* top = line;
    int above = 0;
    while (above < view.zone_top - view.first_row && !is_first_line(top)) {
        top = top->prev;
        above++;
    }
    // The end-of-buffer row should sit no higher than last_row: count the
    // rows from top to the end of the buffer, as far as the window reaches.
    int rows = view.last_row - view.first_row + 1;
    int shown = 0;
    for (const line_record* l = top; l != model.current_head && shown < rows; l = l->next)
        shown++;
    int empty = rows - 1 - shown;
    while (empty > 0 && !is_first_line(top)) {
        top = top->prev;
        above++;
        empty--;
    }
    view.top_line = top;
    view.cursor_row = view.first_row + above;
    view.cursor_offset = offset < line->length ? (offset < 0 ? 0 : offset) : line->length;
    set_column_and_goal();
}

int compare_position(const line_record* line, int offset)
{
    if (line == view.current_line)
        return offset < view.cursor_offset ? -1 : offset > view.cursor_offset ? 1 : 0;
    return side_of_line(view.current_line, line, model.current_head, MOVE_ALL);
}

int side_of_line(const line_record* from, const line_record* line, const line_record* head,
                 int limit)
{
    if (line == from)
        return 0;
    if (line == head)
        return 1;
    if (from == head)
        return -1;
    const line_record* forward = from;
    const line_record* backward = from;
    for (int step = 0; step < limit; step++) {
        forward = forward->next;
        if (forward == line)
            return 1;
        if (forward == head)
            return -1;
        backward = backward->prev;
        if (backward == line)
            return -1;
        if (backward == head)
            return 1;
    }
    return 2;
}

int distance_to(const line_record* line, int offset, int comparison)
{
    if (line == view.current_line)
        return offset - view.cursor_offset;
    long long distance = 0;
    if (comparison > 0) {
        distance = view.current_line->length - view.cursor_offset + 1;
        for (const line_record* l = view.current_line->next; l != line; l = l->next)
            distance += l->length + 1;
        distance += offset;
    } else if (comparison < 0) {
        distance = view.cursor_offset + 1;
        for (const line_record* l = view.current_line->prev; l != line; l = l->prev)
            distance += l->length + 1;
        distance += line->length - offset;
        distance = -distance;
    }
    // A distance beyond an int is as far as any motion can go anyway.
    if (distance > INT_MAX)
        return INT_MAX;
    if (distance < -INT_MAX)
        return -INT_MAX;
    return static_cast<int>(distance);
}
