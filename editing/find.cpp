// The keypad commands that search: "find" with its "Search for" prompt,
// "find-next", "replace", "substitute" and "move-by-page", and the match at
// the cursor that "kill", "append" and "change-case" take without a select
// range.  User searches go by the user's search mode letters, internal
// ones ("move-by-page") by Exact, Beginning and nothing else.  A search
// that finds nothing rings the bell and says so until the next key; what
// the engine has to report (a regular expression it cannot use) is shown
// after the search.
#include "editing/editing.h"
#include "display/display.h"
#include "keyboard/keyboard.h"
#include "search/search.h"

#include <climits>
#include <string>

namespace {

constexpr int SEARCH_ANSWER_SIZE = 513; // "Search for" takes up to 512 characters
const char SEARCH_PROMPT[] = "Search for";
const char EMBEDDED_RETURNS[] = "Embedded <cr>s don't work when SET SEARCH WORD is in effect.";
constexpr size_t NOT_FOUND_SHOWN = 60; // bytes of the search string a "not found" shows

int fail(void)
{
    note_failure();
    return -1;
}

search_target current_target(void)
{
    return {windows.current_head, windows.table[windows.current].buffer_kind};
}

// The cursor goes by the signed steps a search answered.
void move_by(int steps)
{
    if (steps > 0)
        move_right(steps);
    else if (steps < 0)
        move_left(-steps);
}

// The n-th occurrence of the search buffer from (line, offset) along
// direction, in the user's mode: the steps to it, 0 when there is none.
int user_search(line_record* line, int offset, int direction, int n)
{
    int steps = search_from(current_target(), line, offset, direction, &model.search_buffer,
                            search_tables.search_mode, n);
    show_search_message();
    return steps;
}

// The search buffer's match at the cursor in the user's mode.
int user_match_at_cursor(void)
{
    set_search_mode(search_tables.search_mode);
    int m = match_at(current_target(), view.current_line, view.cursor_offset, &model.search_buffer);
    show_search_message();
    return m;
}

// "'x' not found.", x the search string (its line breaks as "<cr>", a long
// one cut), shown until the next key.
void say_not_found(void)
{
    std::string text;
    for (const line_record* line = model.search_buffer.lines.next;
         line != &model.search_buffer.lines; line = line->next) {
        if (line != model.search_buffer.lines.next)
            text += "<cr>";
        text.append(line->text ? line->text : "", static_cast<size_t>(line->length));
        if (text.size() > NOT_FOUND_SHOWN)
            break;
    }
    if (text.size() > NOT_FOUND_SHOWN)
        text = text.substr(0, NOT_FOUND_SHOWN) + "...";
    for (char& c : text)
        if (static_cast<unsigned char>(c) < ' ')
            c = '?';
    msg_flash(("'" + text + "' not found.").c_str());
}

int not_found_with_bell(void)
{
    ring_bell();
    say_not_found();
    return fail();
}

} // namespace

int search_match_length_at_cursor(void)
{
    return user_match_at_cursor();
}

int do_find(int n)
{
    char answer[SEARCH_ANSWER_SIZE];
    int length = editing_setup.return_searches
                     ? read_search_line(SEARCH_PROMPT, answer, sizeof answer)
                     : read_input_line(SEARCH_PROMPT, answer, sizeof answer, false);
    hint_rows(windows.current, view.last_row, view.last_row);
    if (length <= 0)
        return 0;
    int end_key = input_end_key();
    if (end_key == KEY_SET_DIRECTION_FORWARD)
        windows.direction = 1;
    else if (end_key == KEY_SET_DIRECTION_BACKWARD)
        windows.direction = -1;
    set_block_from_string(&model.search_buffer, answer, length);
    if (search_tables.search_mode[LETTER_WORD] == 'w' && model.search_buffer.line_count > 1) {
        clear_text_block(&model.search_buffer);
        msg_show_text(EMBEDDED_RETURNS);
        return 0;
    }
    int steps = user_search(view.current_line, view.cursor_offset, windows.direction, n);
    if (steps == 0) {
        discard_pushed_keys();
        return not_found_with_bell();
    }
    move_by(steps);
    return 0;
}

int do_find_next(int n)
{
    // A listing searched backward starts from the start of the entry, so
    // the entry's own name is found again.
    bool from_line_start = windows.table[windows.current].is_directory && windows.direction < 0;
    int saved_offset = view.cursor_offset;
    if (from_line_start)
        view.cursor_offset = 0;
    int steps = user_search(view.current_line, view.cursor_offset, windows.direction, n);
    if (steps == 0) {
        view.cursor_offset = saved_offset;
        return not_found_with_bell();
    }
    move_by(steps);
    return 0;
}

int do_replace(int)
{
    int m = user_match_at_cursor();
    if (m == 0)
        return fail();
    cut_chars(m, &editing.scratch, false);
    insert_block(&model.paste_buffer);
    window_set_modified();
    return 0;
}

int do_substitute(int n)
{
    if (user_match_at_cursor() == 0)
        return fail();
    model.paste_buffer.direction = windows.direction;
    bool output_was_on = display_output_on();
    if (n < 2)
        switch_matching_display();
    else if (output_was_on)
        display_suspend_output();
    int result = 0;
    bool ran_out = false;
    for (int i = 0; i < n; i++) {
        set_search_mode(search_tables.search_mode);
        int m = match_at(current_target(), view.current_line, view.cursor_offset, &model.search_buffer);
        cut_chars(m, &editing.scratch, false);
        window_set_modified();
        if (model.paste_buffer.line_count > 0)
            insert_block(&model.paste_buffer);
        if (windows.direction > 0)
            move_left(1);
        int steps = user_search(view.current_line, view.cursor_offset, windows.direction, 1);
        if (steps == 0) {
            ran_out = true;
            discard_pushed_keys();
            result = fail();
            break;
        }
        move_by(steps);
    }
    model.paste_buffer.direction = 1;
    if (n < 2) {
        switch_matching_display();
    } else if (output_was_on) {
        display_resume_output();
        place_cursor();
    }
    // Rung once output is back, so that it is heard.
    if (ran_out)
        ring_bell();
    return result;
}

int do_move_by_page(int n)
{
    if (editing_setup.page_length <= 0)
        return 0;
    text_block* delimiter = &editing.scratch;
    set_block_from_string(delimiter, editing_setup.page_delimiter, editing_setup.page_length);
    set_search_mode(INTERNAL_SEARCH_MODE);
    if (windows.direction < 0 &&
        match_at(current_target(), view.current_line, view.cursor_offset, delimiter) == 0 &&
        n < INT_MAX)
        n++;
    int steps = search_from(current_target(), view.current_line, view.cursor_offset, windows.direction,
                            delimiter, INTERNAL_SEARCH_MODE, n);
    if (steps == 0) {
        push_key(static_cast<signed char>(windows.direction > 0 ? KEY_MOVE_TO_END_OF_FILE
                                                                : KEY_MOVE_TO_TOP_OF_FILE),
                 1);
        return fail();
    }
    move_by(steps);
    // The delimiter's line goes to the window's first row and the cursor to
    // the top of the zone.  Near the end of the buffer the window shows
    // what there is (no failure of the command), and the cursor never goes
    // back above the delimiter's line, or paging forward would find the
    // same delimiter again.
    if (view.cursor_row <= view.zone_bottom) {
        int down = view.zone_bottom - view.first_row;
        int below = view.zone_top - view.first_row;
        int moved = 0;
        for (const line_record* l = view.current_line; moved < down && l != windows.current_head; l = l->next)
            moved++;
        keep_playing_on();
        move_down(down);
        int up = moved - (below < moved ? below : moved);
        if (up > 0)
            cursor_up(up);
        keep_playing_off();
    }
    return 0;
}
