// "change-case": the case of the select range (the rectangle it shows in
// box cut mode), of the search match at the cursor, or of a number of
// characters from the cursor, changed in the way the "casechange" setting
// says.  Only the 52 ASCII letters ever change;
// the bytes are changed in place and the lines keep their records.
#include <climits>
#include <string>

#include "display/display.h"
#include "editing/editing.h"
#include "search/search.h"

namespace {

bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
char to_upper(unsigned char c) { return static_cast<char>(is_lower(c) ? c - 'a' + 'A' : c); }
char to_lower(unsigned char c) { return static_cast<char>(is_upper(c) ? c - 'A' + 'a' : c); }

// White space or punctuation: a letter after it starts a word.
bool starts_word_after(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || (c > ' ' && c < '0') ||
           (c > '9' && c < 'A') || (c > 'Z' && c < 'a') || (c > 'z' && c < 127);
}

char translated(unsigned char c, unsigned char before, bool first, int mode)
{
    switch (mode) {
    case CASE_UPPER:
        return to_upper(c);
    case CASE_LOWER:
        return to_lower(c);
    case CASE_OPPOSITE:
        return is_upper(c) ? to_lower(c) : to_upper(c);
    default:
        return first || starts_word_after(before) ? to_upper(c) : to_lower(c);
    }
}

int user_mode(void)
{
    int mode = editing_setup.case_change;
    return mode >= CASE_UPPER && mode <= CASE_CAPITALIZE ? mode : CASE_OPPOSITE;
}

// Box cut mode on a text buffer: the rectangle that the select range
// shows, display columns lo..hi of each of its lines (the columns of its two
// ends).  A byte that an edge cuts in two is no letter, so only the bytes
// that start inside count.  The cursor stays.
void change_case_box(int mode)
{
    int c1 = column_of_offset(windows.select_line, windows.select_offset);
    int c2 = column_of_offset(view.current_line, view.cursor_offset);
    int lo = c1 < c2 ? c1 : c2;
    int hi = c1 < c2 ? c2 : c1;
    bool select_first = compare_position(windows.select_line, windows.select_offset) < 0;
    line_record* line = select_first ? windows.select_line : view.current_line;
    line_record* last = select_first ? view.current_line : windows.select_line;
    long long lines = 1;
    for (;; lines++) {
        if (line != windows.current_head) {
            int from = 0, to = 0;
            offset_of_column(line, lo, &from);
            offset_of_column(line, hi + 1, &to);
            change_case_bytes(line, from, to, mode);
        }
        if (line == last)
            break;
        line = line->next;
    }
    if (select_first)
        redraw_rows(static_cast<long long>(view.cursor_row) - lines + 1, view.cursor_row);
    else
        redraw_rows(view.cursor_row, static_cast<long long>(view.cursor_row) + lines - 1);
}

} // namespace

void change_case_bytes(line_record* line, int from, int to, int mode)
{
    if (!line || line == windows.current_head)
        return;
    if (from < 0)
        from = 0;
    if (to > line->length)
        to = line->length;
    if (from >= to)
        return;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line->text);
    std::string changed(static_cast<size_t>(to - from), '\0');
    bool differs = false;
    for (int i = from; i < to; i++) {
        char c = translated(text[i], i > from ? text[i - 1] : 0, i == from, mode);
        changed[static_cast<size_t>(i - from)] = c;
        differs |= c != static_cast<char>(text[i]);
    }
    // A line that stays as it is keeps its text where it lies (a file
    // image is not copied for nothing).
    if (differs)
        overwrite_bytes(&line, from, changed.data(), to - from);
}

int change_case_range(int steps, bool move, int mode)
{
    if (steps == 0)
        return 0;
    line_record* other = nullptr;
    int other_offset = 0;
    int lines = 0;
    if (!step_from_cursor(steps, &other, &other_offset, &lines))
        return -1;
    line_record* line = steps > 0 ? view.current_line : other;
    int from = steps > 0 ? view.cursor_offset : other_offset;
    line_record* last = steps > 0 ? other : view.current_line;
    int last_offset = steps > 0 ? other_offset : view.cursor_offset;
    for (;;) {
        int to = line == last ? last_offset : line->length;
        change_case_bytes(line, from, to, mode);
        if (line == last)
            break;
        line = line->next;
        from = 0;
    }
    if (steps > 0)
        redraw_rows(view.cursor_row, static_cast<long long>(view.cursor_row) + lines - 1);
    else
        redraw_rows(static_cast<long long>(view.cursor_row) - lines + 1, view.cursor_row);
    if (move) {
        if (steps > 0)
            move_right(steps);
        else
            move_left(-steps);
    }
    return 0;
}

int do_change_case(int n)
{
    int mode = user_mode();
    editing.copy_pending = false;
    set_search_mode(search_tables.search_mode);
    window_set_modified();
    if (windows.select_line) {
        if (editing_setup.box_cut && windows.table[windows.current].buffer_kind == KIND_TEXT) {
            change_case_box(mode);
            mark_remove();
            return 0;
        }
        int distance = select_distance();
        mark_remove();
        change_case_range(distance, false, mode);
        return 0;
    }
    int match = search_match_length_at_cursor();
    if (match != 0) {
        // In Exact mode the cursor stays where it is.  In General mode it
        // goes to the far end of the changed text when that end lies along
        // the current direction (the end of a Beginning-mode match going
        // forward, the start of an End-mode match going backward), and
        // stays otherwise: it is then already past the match for the next
        // search, and moving to the other end would have "find-next" find
        // the same match again.
        bool along = (match > 0) == (windows.direction > 0);
        change_case_range(match, search_tables.search_mode[LETTER_CASE] != 'e' && along, mode);
        return 0;
    }
    // A count from a loaded key definition may be any int; one whose
    // distance does not fit an int does not fit in a buffer either.
    long long wanted = static_cast<long long>(n) * windows.direction;
    int steps = wanted < -INT_MAX || wanted > INT_MAX ? 0 : chars_available(static_cast<int>(wanted));
    if (n != 0 && (steps == 0 || change_case_range(steps, true, mode) < 0)) {
        note_failure();
        return -1;
    }
    return 0;
}
