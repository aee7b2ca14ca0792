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
    return line == windows.current_head;
}

bool is_first_line(const line_record* line)
{
    return line->prev == windows.current_head;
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
    view.cursor_offset = offset_at_goal(view.current_line, view.goal_column, &view.cursor_column);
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

int character_steps(int n, bool* all)
{
    *all = true;
    if (n == 0)
        return 0;
    if (!model.utf8_text || model.hex_display) {
        // A byte is a character: the motions count the steps themselves.
        return n;
    }
    const line_record* line = view.current_line;
    int offset = view.cursor_offset;
    long long steps = 0;
    long long left = n > 0 ? n : -static_cast<long long>(n);
    for (; left > 0 && steps < MOVE_ALL; left--) {
        if (n > 0) {
            if (is_end_of_buffer(line))
                break;
            if (offset >= line->length) {
                line = line->next;
                offset = 0;
                steps++;
            } else {
                int next = next_character(line, offset);
                steps += next - offset;
                offset = next;
            }
        } else if (offset > 0) {
            int before = previous_character(line, offset);
            steps += offset - before;
            offset = before;
        } else {
            if (is_first_line(line))
                break;
            line = line->prev;
            offset = line->length;
            steps++;
        }
    }
    *all = left == 0;
    if (steps > MOVE_ALL)
        steps = MOVE_ALL;
    return n > 0 ? static_cast<int>(steps) : -static_cast<int>(steps);
}

// A count of 0 or less moves nothing (and -n of the least int has no value).
int move_right_characters(int n)
{
    if (n <= 0)
        return 0;
    bool all = true;
    int steps = character_steps(n, &all);
    // Short of n: one step more runs into the end and fails there.
    return move_right(all || steps == MOVE_ALL ? steps : steps + 1);
}

int move_left_characters(int n)
{
    if (n <= 0)
        return 0;
    bool all = true;
    int steps = -character_steps(-n, &all);
    return move_left(all || steps == MOVE_ALL ? steps : steps + 1);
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

int move_to_end_of_buffer(void)
{
    const line_record* head = windows.current_head;
    int rows = view.last_row - view.first_row + 1;
    // Near enough, the window scrolls there as with any motion down.
    const line_record* line = view.current_line;
    for (int i = 0; i <= 2 * rows && line != head; i++)
        line = line->next;
    if (line == head)
        return move_down(MOVE_ALL);
    line_record* top = windows.current_head;
    for (int i = 0; i < rows - 1 && top->prev != head; i++)
        top = top->prev;
    view.current_line = windows.current_head;
    view.cursor_offset = 0;
    view.cursor_column = 1;
    view.top_line = top;
    view.cursor_row = view.last_row;
    win_bottom_line(windows.current);
    hint_window(windows.current);
    return fail(); // as a motion down by as many lines as there are
}

int move_to_start_of_buffer(void)
{
    const line_record* first = windows.current_head->next;
    int rows = view.last_row - view.first_row + 1;
    const line_record* line = view.current_line;
    for (int i = 0; i <= 2 * rows && line != first && line != windows.current_head; i++)
        line = line->prev;
    if (line == first || first == windows.current_head) {
        cursor_up(MOVE_ALL);
        return move_left(MOVE_ALL);
    }
    view.current_line = view.top_line = windows.current_head->next;
    view.cursor_offset = 0;
    view.cursor_column = view.goal_column = 1;
    view.cursor_row = view.first_row;
    win_bottom_line(windows.current);
    hint_window(windows.current);
    return fail(); // as a motion up by as many lines as there are
}

int move_to_line_end(int n)
{
    int result = 0;
    for (int i = 0; i < n; i++) {
        if (windows.direction > 0) {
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
    if (windows.direction < 0) {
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
        if (windows.direction > 0) {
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
    if (windows.current_head->next == windows.current_head) {
        view.current_line = view.top_line = windows.current_head;
        return;
    }
    line_record* line = windows.current_head->next;
    for (int number = 1; number < line_number && line != windows.current_head; number++)
        line = line->next;
    go_to_line_record(line, offset);
}

void go_to_line_record(line_record* line, int offset)
{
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
    for (const line_record* l = top; l != windows.current_head && shown < rows; l = l->next)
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
