// SUBST: every occurrence of string1 in the current buffer replaced by
// string2, with the user's search mode (Beginning mode forced).  The result
// is that of going from occurrence to occurrence with the cursor, deleting
// the text matched (in a regular expression or Word mode not as long as
// string1) and inserting string2, the search going on after the inserted
// text (so that text is never searched again).  A SUBST that finds nothing
// changes nothing: the paste buffer and the cursor stay as they were.
// In a text buffer each changed line is built once, in the record it had:
// the occurrences inside one line (string2 without a line end, the deleted
// characters inside the line) are gathered into the line's new text, and
// only an occurrence that deletes or inserts line ends is done with the
// cursor.  The work needs the new text beside the old, no more.  Screen
// output is off while it runs and key definitions keep playing through
// its failures; the screen is drawn once at the end.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"
#include "search/search.h"

#include <cstring>

namespace {

// Moves the lines, count and direction of one block into another, empty
// one; the first is left empty.
void move_block(text_block* from, text_block* to)
{
    while (from->lines.next != &from->lines) {
        line_record* line = from->lines.next;
        unlink_line(line);
        insert_line_after(line, to->lines.prev);
    }
    to->line_count = from->line_count;
    to->direction = from->direction;
    from->line_count = 0;
    from->direction = 1;
}

constexpr long long LONGEST_LINE = 0x7ffffffe; // bytes of a line, its NUL after them
const char SUBST_PROMPT[] = "Substitution command";
const char FORM_NEEDED[] = "The SUBST command requires a string of the form: /string1/string2/";
const char ANY_DELIMITER[] =
    "You can replace '/' with any character not appearing in string1 or string2.";

// A line's new text while it is built.
struct text_builder {
    char* bytes;
    int length;
    int room;
};

void append(text_builder* b, const char* bytes, int count)
{
    if (count <= 0)
        return;
    if (b->length + count > b->room) {
        long long wanted = (static_cast<long long>(b->length) + count) * 2;
        int room = wanted > 0x7fffffff ? 0x7fffffff : static_cast<int>(wanted);
        char* grown = static_cast<char*>(allocate(static_cast<size_t>(room)));
        if (b->length > 0)
            memcpy(grown, b->bytes, static_cast<size_t>(b->length));
        release(b->bytes);
        b->bytes = grown;
        b->room = room;
    }
    memcpy(b->bytes + b->length, bytes, static_cast<size_t>(count));
    b->length += count;
}

search_target current_target(void)
{
    return {windows.current_head, windows.table[windows.current].buffer_kind};
}

// The cursor at (line, offset) with the line on the zone's bottom row, or
// higher when the buffer begins closer, as a motion down to it leaves it.
void place_at(line_record* line, int offset)
{
    view.current_line = line;
    view.cursor_offset = offset;
    view.top_line = line;
    view.cursor_row = view.first_row;
    win_bottom_line(windows.current);
    view.cursor_row += win_scroll_down(view.zone_bottom - view.first_row);
    fill_window_end();
    view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
    view.goal_column = view.cursor_column;
}

// Deletes `length` characters at the cursor, or all that are left when
// fewer remain (the search must get past the occurrence).
void delete_occurrence(int length)
{
    if (chars_available(length) == length) {
        cut_chars(length, nullptr, false);
        return;
    }
    long long rest = view.current_line->length - view.cursor_offset + 1;
    for (const line_record* l = view.current_line->next; l != windows.current_head; l = l->next)
        rest += l->length + 1;
    if (rest > 0x7fffffff)
        rest = 0x7fffffff;
    if (view.current_line != windows.current_head)
        cut_chars(static_cast<int>(rest), nullptr, false);
}

// One occurrence at the cursor: deleted, and string2 inserted after it.
void replace_at_cursor(int length)
{
    window_set_modified();
    delete_occurrence(length);
    insert_block(&model.paste_buffer);
}

// The occurrence at or after (line, offset): the characters it covers
// (in a text buffer what was matched; in binary and hex buffers, where a
// match answers one step, those of string1), 0 when there is none.
int next_occurrence(line_record* line, int offset, int length, search_position* found)
{
    int matched = find_forward(current_target(), line, offset, &model.search_buffer, found);
    if (matched <= 0)
        return 0;
    return windows.table[windows.current].buffer_kind == KIND_TEXT ? matched : length;
}

// Occurrence by occurrence with the cursor: the definition, used where
// lines are records (binary and hex buffers).
long long substitute_one_at_a_time(int length)
{
    long long count = 0;
    search_position found;
    for (;;) {
        int matched = next_occurrence(view.current_line, view.cursor_offset, length, &found);
        if (matched == 0)
            return count;
        place_at(found.line, found.offset);
        replace_at_cursor(matched);
        count++;
    }
}

// The line being rebuilt: its new text so far stands for the old bytes
// before `consumed`; the old bytes from there on are still to come.
struct line_work {
    line_record* line;
    int consumed;
    bool changed;
    text_builder out;
};

// Puts the new text into the line: the buffer is then exact again.
void finish_line(line_work* w)
{
    if (!w->changed)
        return;
    const line_record* line = w->line;
    int continuation = w->out.length; // where the old bytes still to come begin now
    append(&w->out, line->text + w->consumed, line->length - w->consumed);
    w->consumed = continuation;
    replace_line_text(w->line, w->out.bytes, w->out.length);
    w->out.length = 0;
    w->changed = false;
}

// Whether a search at the end of the new text could answer differently
// from one at `consumed` in the old: only the line-start anchor and the
// word-start test look behind a position.
bool context_differs(const line_work& w)
{
    if (!w.changed || !(search_tables.regex_mode || search_tables.word_mode))
        return false;
    if ((w.out.length == 0) != (w.consumed == 0))
        return true;
    if (!search_tables.word_mode)
        return false;
    const unsigned char* old = reinterpret_cast<const unsigned char*>(w.line->text);
    bool new_start = w.out.length == 0 ||
                     is_word_delimiter(static_cast<unsigned char>(w.out.bytes[w.out.length - 1]));
    bool old_start = w.consumed == 0 || is_word_delimiter(old[w.consumed - 1]);
    return new_start != old_start;
}

long long substitute_by_lines(int length)
{
    long long count = 0;
    const line_record* piece = model.paste_buffer.lines.next;
    bool one_line_paste = model.paste_buffer.line_count == 1 && piece != &model.paste_buffer.lines;
    line_work w = {view.current_line, view.cursor_offset, false, {nullptr, 0, 0}};
    line_record* last_line = nullptr; // the cursor after the last replacement
    int last_offset = 0;
    search_position found;
    for (;;) {
        if (context_differs(w))
            finish_line(&w);
        int matched = next_occurrence(w.line, w.consumed, length, &found);
        if (matched == 0)
            break;
        if (found.line != w.line) {
            finish_line(&w);
            w.line = found.line;
            w.consumed = 0;
        }
        int at = found.offset;
        if (one_line_paste && at + matched <= w.line->length) {
            // A line longer than a line can be is not made: the command
            // stops there, the text as it is so far.
            long long now = (w.changed ? w.out.length : w.consumed) + w.line->length - w.consumed;
            if (now - matched + piece->length > LONGEST_LINE)
                break;
            window_set_modified();
            if (!w.changed) {
                append(&w.out, w.line->text, w.consumed);
                w.changed = true;
            }
            append(&w.out, w.line->text + w.consumed, at - w.consumed);
            record_line_piece(w.line, w.out.length, w.line->text + at, matched, piece->length);
            append(&w.out, piece->text, piece->length);
            w.consumed = at + matched;
            last_line = w.line;
            last_offset = w.out.length;
            count++;
            continue;
        }
        // Line ends go or come: with the cursor, on the exact buffer.
        int shift = w.changed ? w.out.length - w.consumed : 0;
        finish_line(&w);
        place_at(w.line, at + shift);
        replace_at_cursor(matched);
        count++;
        w.line = view.current_line;
        w.consumed = view.cursor_offset;
        last_line = view.current_line;
        last_offset = view.cursor_offset;
        if (w.line == windows.current_head)
            break;
    }
    finish_line(&w);
    release(w.out.bytes);
    if (last_line)
        place_at(last_line, last_offset);
    return count;
}

} // namespace

long long substitute_all(int length, bool one_at_a_time)
{
    keep_playing_on();
    bool output_was_on = display_output_on();
    if (output_was_on)
        display_suspend_output();
    view.goal_column = 0;
    cursor_up(MOVE_ALL);
    view.cursor_offset = 0;
    model.paste_buffer.direction = 1;
    bool overstrike = editing_setup.overstrike;
    editing_setup.overstrike = false;
    char end_letter = search_tables.search_mode[LETTER_END];
    search_tables.search_mode[LETTER_END] = 'b';
    set_search_mode(search_tables.search_mode);
    long long count = one_at_a_time || windows.table[windows.current].buffer_kind != KIND_TEXT
                          ? substitute_one_at_a_time(length)
                          : substitute_by_lines(length);
    editing_setup.overstrike = overstrike;
    search_tables.search_mode[LETTER_END] = end_letter;
    if (output_was_on)
        display_resume_output();
    // A regular expression the engine cannot use, once output is back.
    show_search_message();
    keep_playing_off();
    return count;
}

void substitute_command(const char* argument)
{
    char typed[COMMAND_LINE_SIZE];
    const char* text = argument ? argument : "";
    int length = static_cast<int>(strlen(text));
    if (length == 0) {
        length = read_input_line(SUBST_PROMPT, typed, sizeof typed, true);
        if (length <= 0)
            return;
        text = typed;
    }
    char delimiter = text[0];
    const char* second = length > 1 ? static_cast<const char*>(memchr(text + 1, delimiter,
                                                                      static_cast<size_t>(length - 1)))
                                    : nullptr;
    const char* third = nullptr;
    if (second && second + 1 < text + length)
        third = static_cast<const char*>(
            memchr(second + 1, delimiter, static_cast<size_t>(text + length - second - 1)));
    if (!second || !third || second == text + 1) {
        msg_queue(FORM_NEEDED);
        msg_queue(ANY_DELIMITER);
        msg_show();
        return;
    }
    int first_length = static_cast<int>(second - text - 1);
    set_block_from_string(&model.search_buffer, text + 1, first_length);
    // The paste buffer holds string2 afterwards, unless nothing was
    // substituted: what was cut into it is not lost for nothing.
    text_block kept;
    init_text_block(&kept);
    move_block(&model.paste_buffer, &kept);
    window_view where = view;
    set_block_from_string(&model.paste_buffer, second + 1, static_cast<int>(third - second - 1));
    long long count = substitute_all(first_length, false);
    if (count == 0) {
        clear_text_block(&model.paste_buffer);
        move_block(&kept, &model.paste_buffer);
        view = where;
        msg_flash("No match: nothing was substituted.");
        return;
    }
    clear_text_block(&kept);
    char report[64];
    snprintf(report, sizeof report, "%lld substitution%s.", count, count == 1 ? "" : "s");
    msg_flash(report);
}
