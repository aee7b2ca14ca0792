// The input line editor: every prompt reads its answer here, typed on the
// current window's last row after the prompt shown in reverse video.  The
// answer is edited in place in the caller's buffer and never grows past
// capacity - 1 bytes (typed text beyond that is dropped, recalled and pasted
// text is cut), so the buffer cannot overrun.  Deletions go into line 1 of
// the same named buffers as in the text; each prompt text keeps a ring of
// its past answers that move-up and move-down recall.  After each key the
// row is rewritten only from the first position that differs from what was
// drawn last.  While text is UTF-8 the cursor moves and deletes by whole
// characters and stands at their display columns, as in the text.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "journal/journal.h"
#include "search/search.h"

#include <cstring>
#include <string>

namespace {

// One past answer of a prompt.
struct history_entry {
    history_entry* next; // newer entry; the newest's next is the oldest
    history_entry* prev; // older entry; the oldest's prev is the newest
    char* text;          // own copy, NUL-terminated
    int length;          // bytes of text
};

// The history of one prompt text.
struct prompt_record {
    prompt_record* next;   // next record of the prompt list
    char* prompt;          // own copy of the prompt text
    history_entry* newest; // newest entry; null while the ring is empty
    history_entry* recall; // entry that move-up and move-down step from
};

// What outlives one call.
struct input_line_state {
    prompt_record* prompts; // one record per distinct prompt text
    int end_key;            // key code that ended the last input
    bool search_answer;     // the next input is read_search_line's
    bool cancelled;         // ^C or ESC ended it: the answer was dropped
};

input_line_state input;

// The editing state of one call.
struct line_edit {
    char* text;            // the caller's buffer: the answer
    int capacity;          // its size; the answer holds capacity - 1 bytes at most
    int length;            // bytes of the answer
    int cursor;            // cursor index, 0..length
    int anchor;            // select anchor index; -1: none
    bool line_mode;        // Return ends the input, direction keys set the direction
    bool search_answer;    // so too, but ^J types a line break (read_search_line)
    const char* prompt;    // the prompt text
    prompt_record* record; // the prompt's history
    int answer_column;     // screen column of the answer's first byte
    char* shown;           // display text drawn last (own, NUL-terminated)
    int shown_length;      // its length
    int shown_columns;     // the display columns it covers
    int shown_size;        // room in shown
    int shown_anchor;      // display position of the anchor drawn last; -1: none
    bool row_disturbed;    // window rows were redrawn: the row must be drawn afresh
};

// ---------------------------------------------------------------------------
// Prompt history

char* copy_bytes(const char* text, int length)
{
    char* own = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    if (length > 0)
        memcpy(own, text, static_cast<size_t>(length));
    own[length] = '\0';
    return own;
}

prompt_record* prompt_of(const char* prompt)
{
    for (prompt_record* record = input.prompts; record; record = record->next)
        if (strcmp(record->prompt, prompt) == 0)
            return record;
    prompt_record* record = static_cast<prompt_record*>(allocate(sizeof(prompt_record)));
    record->prompt = copy_string(prompt);
    record->newest = nullptr;
    record->recall = nullptr;
    record->next = input.prompts;
    input.prompts = record;
    return record;
}

// Links a new entry just after the newest; it becomes the newest and the
// recall position.
history_entry* add_entry(prompt_record* record, const char* text, int length)
{
    history_entry* entry = static_cast<history_entry*>(allocate(sizeof(history_entry)));
    entry->text = copy_bytes(text, length);
    entry->length = length;
    if (!record->newest) {
        entry->next = entry->prev = entry;
    } else {
        history_entry* after = record->newest;
        entry->prev = after;
        entry->next = after->next;
        after->next->prev = entry;
        after->next = entry;
    }
    record->newest = entry;
    record->recall = entry;
    return entry;
}

void set_entry_text(history_entry* entry, const char* text, int length)
{
    release(entry->text);
    entry->text = copy_bytes(text, length);
    entry->length = length;
}

// ---------------------------------------------------------------------------
// The search string in the answer

// Where the search string is next found in the answer, seeking from the
// cursor in the current direction with the user's search mode (the
// cursor's own position is never a match): the offset of the position
// found, -1 when there is none.  The answer is searched as a buffer of
// one line of its own.
int seek_search_string(line_edit* edit)
{
    line_record head = {};
    line_record line = {};
    head.next = head.prev = &line;
    line.next = line.prev = &head;
    line.text = edit->text;
    line.length = edit->length;
    search_position kept = last_match_position();
    int steps = search_from({&head, KIND_TEXT}, &line, edit->cursor, windows.direction,
                            &model.search_buffer, search_tables.search_mode, 1);
    search_position found = last_match_position();
    search_tables.last_match = kept; // the answer is no buffer to come back to
    if (show_search_message())
        edit->row_disturbed = true;
    if (steps == 0 || found.line != &line)
        return -1;
    return found.offset;
}

// ---------------------------------------------------------------------------
// Characters of the answer

bool text_is_utf8(void)
{
    return model.utf8_text && !model.hex_display;
}

// The bytes of the character at text[i]: while text is UTF-8 a printable
// character's sequence with the combining marks after it, else one byte.
int character_bytes(const char* text, int length, int i)
{
    if (!text_is_utf8() || i >= length)
        return 1;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned code = 0;
    int n = utf8_sequence(bytes + i, length - i, &code);
    if (n <= 0 || character_width(code) < 0)
        return 1;
    while (i + n < length && bytes[i + n] >= 0x80) {
        unsigned mark = 0;
        int more = utf8_sequence(bytes + i + n, length - i - n, &mark);
        if (more <= 0 || character_width(mark) != 0)
            break;
        n += more;
    }
    return n;
}

// The start of the character that holds byte index (or, with by_position,
// display position `target`) of text, and in *position its display
// position; the end of text when it ends first.
int character_start(const char* text, int length, int target, bool by_position, int* position)
{
    int i = 0, p = 0;
    while (i < length) {
        int bytes = character_bytes(text, length, i);
        int next = advance_columns(p, text + i, bytes);
        if ((by_position ? next : i + bytes) > target)
            break;
        i += bytes;
        p = next;
    }
    *position = p;
    return i;
}

// The index n characters after (n > 0) or before the cursor, stopping at
// either end of the answer.
int characters_from_cursor(const line_edit* edit, int n)
{
    int at = edit->cursor;
    for (; n > 0 && at < edit->length; n--)
        at += character_bytes(edit->text, edit->length, at);
    for (; n < 0 && at > 0; n++) {
        int position = 0;
        at = character_start(edit->text, edit->length, at - 1, false, &position);
    }
    return at;
}

// ---------------------------------------------------------------------------
// Changing the answer

// Makes block hold one line with the given bytes.
void put_one_line(text_block* block, const char* text, int length, int direction)
{
    clear_text_block(block);
    insert_line_after(new_line_text(text, length), &block->lines);
    block->line_count = 1;
    block->direction = direction;
}

enum keep_rule { KEEP_ALL, KEEP_FIRST, KEEP_LAST };

// Deletes the k bytes before the cursor into block (all of them, or only
// the first or the last character), which then holds them as its only line
// with direction +1.  Nothing happens when there is nothing to delete, so
// the buffer keeps what it held.
void delete_before(line_edit* edit, int k, text_block* block, keep_rule keep)
{
    if (k <= 0)
        return;
    int from = edit->cursor - k;
    char* start = edit->text + from;
    if (keep == KEEP_ALL) {
        put_one_line(block, start, k, 1);
    } else if (keep == KEEP_FIRST) {
        put_one_line(block, start, character_bytes(edit->text, edit->length, from), 1);
    } else {
        int position = 0;
        int last = character_start(edit->text, edit->length, edit->cursor - 1, false, &position);
        put_one_line(block, edit->text + last, edit->cursor - last, 1);
    }
    memmove(start, edit->text + edit->cursor, static_cast<size_t>(edit->length - edit->cursor));
    edit->cursor -= k;
    edit->length -= k;
}

// Deletes the k bytes after the cursor: the cursor first moves over them.
// The block's direction becomes -1, so undeleting leaves the cursor before.
void delete_after(line_edit* edit, int k, text_block* block, keep_rule keep)
{
    if (k <= 0)
        return;
    edit->cursor += k;
    delete_before(edit, k, block, keep);
    block->direction = -1;
}

// Room for k more bytes at the cursor, cut to what is left; the answer after
// the cursor moves right.  Answers how many bytes fit.
int open_gap(line_edit* edit, int k)
{
    int room = edit->capacity - 1 - edit->length;
    if (k > room)
        k = room;
    if (k <= 0)
        return 0;
    char* at = edit->text + edit->cursor;
    memmove(at + k, at, static_cast<size_t>(edit->length - edit->cursor));
    edit->length += k;
    return k;
}

void insert_text(line_edit* edit, const char* text, int k, bool advance)
{
    // Text cut to the room left ends before a character it would split.
    int room = edit->capacity - 1 - edit->length;
    if (k > room && room >= 0 && text_is_utf8()) {
        int position = 0;
        k = character_start(text, k, room, false, &position);
    }
    int fitted = open_gap(edit, k);
    if (fitted == 0)
        return;
    memcpy(edit->text + edit->cursor, text, static_cast<size_t>(fitted));
    if (advance)
        edit->cursor += fitted;
}

// A character typed count times; the count never makes more than fits.
void insert_repeated(line_edit* edit, unsigned char byte, int count)
{
    int fitted = open_gap(edit, count);
    memset(edit->text + edit->cursor, byte, static_cast<size_t>(fitted));
    edit->cursor += fitted;
}

// Line 1 of a block; the cursor passes it only when the block's direction
// is +1.
void insert_block_line(line_edit* edit, const text_block* block)
{
    const line_record* line = block->lines.next;
    if (line == &block->lines)
        return;
    insert_text(edit, line->text, line->length, block->direction == 1);
}

void replace_answer(line_edit* edit, const char* text, int length)
{
    if (length > edit->capacity - 1)
        length = edit->capacity - 1;
    if (length > 0)
        memcpy(edit->text, text, static_cast<size_t>(length));
    edit->length = length;
    edit->cursor = length;
}

// "append" and "kill": the text between the select anchor (or, without one,
// the next occurrence of the search string) and the cursor leaves the
// answer for the paste buffer.  Kill replaces the paste buffer (an empty
// range empties it); append adds to the end of its line 1.
void cut_to_paste(line_edit* edit, bool kill)
{
    int mark = edit->anchor >= 0 ? edit->anchor : seek_search_string(edit);
    edit->anchor = -1;
    if (mark < 0)
        return;
    int from = mark < edit->cursor ? mark : edit->cursor;
    int to = mark < edit->cursor ? edit->cursor : mark;
    std::string cut(edit->text + from, static_cast<size_t>(to - from));
    memmove(edit->text + from, edit->text + to, static_cast<size_t>(edit->length - to));
    edit->length -= to - from;
    edit->cursor = from;
    if (kill) {
        clear_text_block(&model.paste_buffer);
        if (!cut.empty())
            put_one_line(&model.paste_buffer, cut.data(), static_cast<int>(cut.size()), 1);
        model.paste_buffer.direction = mark > from ? -1 : 1;
        return;
    }
    if (cut.empty())
        return;
    line_record* first = model.paste_buffer.lines.next;
    if (first == &model.paste_buffer.lines) {
        put_one_line(&model.paste_buffer, cut.data(), static_cast<int>(cut.size()), 1);
        return;
    }
    std::string joined(first->text ? first->text : "", static_cast<size_t>(first->length));
    joined += cut;
    give_line_text(first, joined.data(), static_cast<int>(joined.size()));
    model.paste_buffer.direction = 1;
}

// ---------------------------------------------------------------------------
// Drawing

// The display position (0-based, from the answer's first column) of the
// byte at index: tabs go to the next tab stop, a byte that is not printable
// takes four columns, and with hex_display every byte does; a UTF-8
// character takes its columns.
int display_position(const line_edit* edit, int index)
{
    if (text_is_utf8())
        return advance_columns(0, edit->text, index);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(edit->text);
    int position = 0;
    for (int i = 0; i < index; i++)
        position = model.hex_display ? position + 4 : position_after_byte(position, bytes[i]);
    return position;
}

// The terminal cursor to display position on the answer's row.
void move_on_row(const line_edit* edit, int position)
{
    prompt_cursor(edit->answer_column + position);
}

void keep_shown(line_edit* edit, const char* display, int length)
{
    if (length + 1 > edit->shown_size) {
        int size = edit->shown_size ? edit->shown_size : 128;
        while (size < length + 1)
            size *= 2;
        release(edit->shown);
        edit->shown = static_cast<char*>(allocate(static_cast<size_t>(size)));
        edit->shown_size = size;
    }
    memcpy(edit->shown, display, static_cast<size_t>(length) + 1);
    edit->shown_length = length;
}


// Rewrites the row from the first display position that differs from what
// was drawn last.  Only changed cells are sent (term_put compares with the
// shadow screen), so the cells before the difference are never touched;
// the rest of the row is cleared when the answer got shorter.  The anchor's
// cell is drawn in reverse video (a space at the end of the answer).
void redraw(line_edit* edit)
{
    if (edit->row_disturbed || prompt_disturbed()) {
        edit->answer_column = prompt_label(edit->prompt);
        edit->shown_length = 0;
        edit->shown_columns = 0;
        edit->shown_anchor = -1;
        edit->row_disturbed = false;
    }
    char* display = nullptr;
    int length = render_line(edit->length, edit->text, model.tab_ruler, model.tab_ruler_extent,
                             &display, 0, false);
    int anchor = edit->anchor >= 0 ? display_position(edit, edit->anchor) : -1;
    int columns = prompt_columns();
    // Display bytes are columns, except for the characters of UTF-8 text:
    // differences are then drawn from the start of the character that holds
    // them, and the anchor's cell is its whole character.
    int width = text_is_utf8() ? advance_columns(0, display, length) : length;

    int first = 0;
    while (first < length && first < edit->shown_length && display[first] == edit->shown[first])
        first++;
    int first_position = first;
    if (text_is_utf8())
        first = character_start(display, length, first, false, &first_position);
    if (edit->shown_anchor >= 0 && edit->shown_anchor != anchor &&
        edit->shown_anchor < first_position)
        first = character_start(display, length, edit->shown_anchor, true, &first_position);
    int old_extent = edit->shown_columns + (edit->shown_anchor == edit->shown_columns ? 1 : 0);

    if ((first_position < width || first_position < old_extent) &&
        edit->answer_column + first_position <= columns) {
        prompt_put(edit->answer_column + first_position, display + first, false);
        if (width < old_extent && edit->answer_column + width <= columns)
            prompt_clear_rest();
    }
    if (anchor >= 0 && (anchor != edit->shown_anchor || first_position <= anchor) &&
        edit->answer_column + anchor <= columns) {
        int cell_position = 0;
        int at = character_start(display, length, anchor, true, &cell_position);
        std::string cell = anchor < width
                               ? std::string(display + at, static_cast<size_t>(character_bytes(
                                                               display, length, at)))
                               : std::string(" ");
        prompt_put(edit->answer_column + anchor, cell.c_str(), true);
    }
    edit->shown_anchor = anchor;
    keep_shown(edit, display, length);
    edit->shown_columns = width;
}

// ---------------------------------------------------------------------------
// Keys

void recall(line_edit* edit, bool older)
{
    prompt_record* record = edit->record;
    if (!record->newest)
        return;
    record->recall = older ? record->recall->prev : record->recall->next;
    replace_answer(edit, record->recall->text, record->recall->length);
}

// One character right (step 1) or left (-1), when there is one.
void move_cursor(line_edit* edit, int step)
{
    edit->cursor = characters_from_cursor(edit, step);
}

// ^C and ESC give up the answer.
bool is_cancel_key(signed char key)
{
    return key == KEY_CONTROL_C || key == KEY_ESCAPE;
}

// Carries out one key; true when it ends the input.
bool edit_key(line_edit* edit, signed char key, int n)
{
    switch (key) {
    case KEY_MOVE_UP:
    case KEY_MOVE_DOWN:
        recall(edit, key == KEY_MOVE_UP);
        return false;
    case KEY_MOVE_RIGHT:
        move_cursor(edit, 1);
        return false;
    case KEY_MOVE_LEFT:
        move_cursor(edit, -1);
        return false;
    case KEY_MOVE_BY_CHARACTER:
        move_cursor(edit, windows.direction == -1 ? -1 : 1);
        return false;
    case KEY_MOVE_BY_LINE:
        edit->cursor = 0;
        return false;
    case KEY_MOVE_BY_WORD:
        edit->cursor =
            word_offset_in_text(n, edit->text, edit->length, edit->cursor, windows.direction);
        return false;
    case KEY_MOVE_TO_END_OF_LINE:
        edit->cursor = edit->length;
        return false;
    case KEY_SET_DIRECTION_FORWARD:
    case KEY_SET_DIRECTION_BACKWARD:
        if (!edit->line_mode && !edit->search_answer)
            return true;
        windows.direction = key == KEY_SET_DIRECTION_FORWARD ? 1 : -1;
        return false;
    case KEY_SPECIAL_INSERT: {
        // A paste gives its first line; a character its UTF-8 bytes.
        unsigned code = 0;
        if (n == PASTE_COUNT) {
            int length = 0;
            const char* text = pasted_text(&length);
            int line = 0;
            while (line < length && text[line] != '\r' && text[line] != '\n')
                line++;
            insert_text(edit, text, line, true);
        } else if (character_of_count(n, &code)) {
            char bytes[4];
            insert_text(edit, bytes, utf8_encode(code, bytes), true);
        } else {
            insert_repeated(edit, static_cast<unsigned char>(n & 0xFF), 1);
        }
        return false;
    }
    case KEY_DELETE:
        delete_before(edit, edit->cursor - characters_from_cursor(edit, -n), &model.char_buffer,
                      KEEP_FIRST);
        return false;
    case KEY_CONTROL_J: {
        if (edit->search_answer) { // a line break in the search string
            insert_repeated(edit, '\r', 1);
            return false;
        }
        int start = word_offset_in_text(n, edit->text, edit->length, edit->cursor, -1);
        delete_before(edit, edit->cursor - start, &model.word_buffer, KEEP_ALL);
        return false;
    }
    case KEY_CONTROL_U:
        if (edit->cursor == 0)
            return false;
        edit->cursor = edit->length;
        delete_before(edit, edit->length, &model.line_buffer, KEEP_ALL);
        return false;
    case KEY_UNDELETE_LINE:
        insert_block_line(edit, &model.line_buffer);
        return false;
    case KEY_UNDELETE_CHARACTER:
        insert_block_line(edit, &model.char_buffer);
        return false;
    case KEY_UNDELETE_WORD:
        insert_block_line(edit, &model.word_buffer);
        return false;
    case KEY_UNKILL:
        insert_block_line(edit, &model.paste_buffer);
        return false;
    case KEY_DELETE_TO_END_OF_LINE:
    case KEY_DELETE_LINE:
        delete_after(edit, edit->length - edit->cursor, &model.line_buffer, KEEP_ALL);
        return false;
    case KEY_SELECT:
        // Removing the windows' select range redraws window rows, and the
        // answer's row is one of them.
        edit->row_disturbed = windows.select_line != nullptr;
        mark_remove();
        edit->anchor = edit->cursor;
        return false;
    case KEY_DELETE_CHARACTER:
        delete_after(edit, characters_from_cursor(edit, n) - edit->cursor, &model.char_buffer,
                     KEEP_LAST);
        return false;
    case KEY_DELETE_WORD: {
        int end = word_offset_in_text(n, edit->text, edit->length, edit->cursor, 1);
        delete_after(edit, end - edit->cursor, &model.word_buffer, KEEP_ALL);
        return false;
    }
    case KEY_APPEND:
    case KEY_KILL:
        cut_to_paste(edit, key == KEY_KILL);
        return false;
    default:
        break;
    }
    if (key == KEY_CONTROL_K && recording_window() >= 0) {
        define_key_command();
        return false;
    }
    // "^H" goes to the start of the line in the text, and so here: a
    // backspace byte in an answer is never what was meant.
    if (key == KEY_CONTROL_H) {
        edit->cursor = 0;
        return false;
    }
    // A gold letter or extra key without a definition has no command, nor
    // have "undo" and "redo" on one line.
    if (key < -KEYPAD_KEYS || key == KEY_UNDO || key == KEY_REDO) {
        ring_bell();
        return false;
    }
    if (key < 0 || (key == KEY_RETURN && (edit->line_mode || edit->search_answer)))
        return true;
    if (is_cancel_key(key))
        return true;
    // Any other control byte means nothing in a line-mode answer (a name,
    // a command): it rings the bell rather than hide itself there
    // (special-insert types any byte).  Where bytes are asked for (a
    // search string, a delimiter; Return is one of them) it is typed.
    if (edit->line_mode && key < KEY_SPACE && key != KEY_TAB) {
        ring_bell();
        return false;
    }
    insert_repeated(edit, static_cast<unsigned char>(key), n);
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points

int read_input_line(const char* prompt, char* buffer, int capacity, bool line_mode)
{
    if (!buffer || capacity < 1)
        return -1;
    line_edit edit = {};
    edit.text = buffer;
    edit.capacity = capacity;
    edit.anchor = -1;
    edit.line_mode = line_mode;
    edit.search_answer = input.search_answer;
    input.search_answer = false; // a prompt opened meanwhile is an ordinary one
    edit.prompt = prompt;
    edit.record = prompt_of(prompt);
    edit.shown_anchor = -1;
    history_entry* entry = add_entry(edit.record, "", 0);

    bool saved_hex_display = model.hex_display;
    if (line_mode)
        model.hex_display = false;
    prompt_open();
    edit.answer_column = prompt_label(prompt);
    def_suspend_letters(true);

    signed char key = 0;
    for (;;) {
        move_on_row(&edit, display_position(&edit, edit.cursor));
        int n = read_key(&key);
        // A negative count comes only with a byte 128..255 that the decoder
        // delivers as special-insert: it is text, inserted as that byte.
        if (n < 0 && key != KEY_SPECIAL_INSERT)
            continue;
        if (edit_key(&edit, key, n))
            break;
        if (edit.anchor > edit.length)
            edit.anchor = edit.length;
        redraw(&edit);
    }

    input.end_key = key;
    input.cancelled = is_cancel_key(key);
    buffer[edit.length] = '\0';
    // A cancelled answer stays in the history, to be recalled, but is
    // given to no one.
    set_entry_text(entry, buffer, edit.length);
    if (input.cancelled) {
        edit.length = 0;
        buffer[0] = '\0';
    }
    def_suspend_letters(false);
    release(edit.shown);
    prompt_close();
    if (line_mode)
        model.hex_display = saved_hex_display;
    return edit.length;
}

int read_search_line(const char* prompt, char* buffer, int capacity)
{
    input.search_answer = true;
    int length = read_input_line(prompt, buffer, capacity, false);
    input.search_answer = false;
    return length;
}

int input_end_key(void)
{
    return input.end_key;
}

bool input_cancelled(void)
{
    return input.cancelled;
}

question_answer ask_question(const char* prompt, bool needed)
{
    // The edit's state, which a replay gives back, says whether it is
    // asked; a question not asked must not take the mark of one that
    // follows it.
    if (!needed)
        return ANSWER_NOT_ASKED;
    if (journal_recorded_question() == QUESTION_NOT_REPLAYED)
        journal_note_question();
    for (;;) {
        char answer[8];
        int length = read_input_line(prompt, answer, sizeof answer, true);
        if (input_cancelled())
            return ANSWER_CANCELLED;
        char first = length > 0 && input_end_key() == KEY_RETURN ? answer[0] : '\0';
        if (first == 'y' || first == 'Y')
            return ANSWER_YES;
        if (first == 'n' || first == 'N')
            return ANSWER_NO;
        // A key definition that answers neither stops as at a failed
        // command: the keyboard answers, and no playback keeps a question
        // asking.
        ring_bell();
        note_failure();
    }
}

void add_prompt_history(const char* prompt, const char* text)
{
    add_entry(prompt_of(prompt), text, static_cast<int>(strlen(text)));
}

void reset_input_line_state(void)
{
    while (input.prompts) {
        prompt_record* record = input.prompts;
        input.prompts = record->next;
        if (record->newest) {
            history_entry* entry = record->newest->next;
            for (;;) {
                history_entry* next = entry->next;
                bool last = entry == record->newest;
                release(entry->text);
                release(entry);
                if (last)
                    break;
                entry = next;
            }
        }
        release(record->prompt);
        release(record);
    }
    input.end_key = 0;
    input.search_answer = false;
    input.cancelled = false;
}
