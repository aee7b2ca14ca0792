// Keypad command dispatch: one table row per keypad command and per
// control key, saying what the key does, whether it leaves a pending
// "set-copy" for itself and whether a directory listing accepts it.  Every
// other character is typed into the text; a gold letter or extra key that
// reaches the loop (no key definition took it), and a control key typed
// without a command, ring the bell.  Each command takes its repeat count.
#include "editing/editing.h"
#include "display/display.h"
#include "keyboard/keyboard.h"

#include <climits>

namespace {

typedef int (*command_action)(int n);

// Flags of a key's row.
enum : unsigned {
    KEEPS_COPY = 1, // a pending "set-copy" is left for the command
    IN_LISTING = 2, // accepted in a directory listing
    MAY_END = 4,    // the key may end editing of the file (editing_ends)
};

// One keypad command or control key.
struct command_entry {
    int code;              // key code
    command_action action; // what the key does with its repeat count: 0, or -1 on failure
    unsigned flags;        // KEEPS_COPY, IN_LISTING, MAY_END
};

// ---------------------------------------------------------------------------
// Motion commands

int move_up(int n)
{
    if (n > 0)
        cursor_up(n);
    return 0;
}

int move_by_character(int n)
{
    return windows.direction > 0 ? move_right_characters(n) : move_left_characters(n);
}

int move_by_line_key(int n)
{
    // A listing moves back by whole entries.
    if (in_directory_window() && windows.direction < 0) {
        push_key(static_cast<signed char>(KEY_MOVE_UP), n);
        return 0;
    }
    return move_by_line(n);
}

int move_by_section(int n)
{
    int section = editing_setup.section_lines;
    long long per_step = section > 0 ? section : view.last_row - view.first_row + section;
    long long lines = static_cast<long long>(n) * per_step;
    if (lines < 1)
        lines = 1;
    if (lines > INT_MAX)
        lines = INT_MAX;
    if (windows.direction > 0)
        return move_down(static_cast<int>(lines));
    cursor_up(static_cast<int>(lines));
    return 0;
}

// Both ends of the buffer are reached by motions that fail on purpose; the
// failure must not stop a key definition being played back.
int move_to_top_of_file(int)
{
    keep_playing_on();
    move_to_start_of_buffer();
    keep_playing_off();
    view.goal_column = 0;
    return 0;
}

int move_to_end_of_file(int)
{
    keep_playing_on();
    move_to_end_of_buffer();
    keep_playing_off();
    view.goal_column = 0;
    return 0;
}

int set_direction_forward(int)
{
    windows.direction = 1;
    return 0;
}

int set_direction_backward(int)
{
    windows.direction = -1;
    return 0;
}

// ---------------------------------------------------------------------------
// Spots

bool is_current_spot(const mark_entry& entry)
{
    return entry.window == windows.current && entry.line == view.current_line &&
           entry.offset == view.cursor_offset;
}

int mark_spot(int)
{
    for (int i = 0; i < editing.mark_count; i++) {
        if (!is_current_spot(editing.marks[i]))
            continue;
        for (int j = i + 1; j < editing.mark_count; j++)
            editing.marks[j - 1] = editing.marks[j];
        editing.mark_count--;
        return 0;
    }
    if (editing.mark_count < MAX_MARKS)
        editing.marks[editing.mark_count++] = {windows.current, view.current_line,
                                               view.cursor_offset};
    return 0;
}

int return_to_spot(int)
{
    for (int i = editing.mark_count - 1; i >= 0; i--) {
        mark_entry entry = editing.marks[i];
        if (is_current_spot(entry) || entry.window >= windows.count)
            continue;

        load_window_state(entry.window);
        win_show_current();
        int side = compare_position(entry.line, entry.offset);
        int distance = distance_to(entry.line, entry.offset, side);
        if (distance < 0)
            move_left(-distance);
        else if (distance > 0)
            move_right(distance);
        return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The view

int scroll_left(int)
{
    view.left_column += display.columns / 4;
    hint_window(windows.current);
    editing.skip_adjust_once = true;
    return 0;
}

int scroll_right(int)
{
    if (view.left_column <= 1)
        return 0;
    view.left_column -= display.columns / 4;
    if (view.left_column < 1)
        view.left_column = 1;
    hint_window(windows.current);
    editing.skip_adjust_once = true;
    return 0;
}

int repaint(int)
{
    hint_repaint();
    return 0;
}

// Shown at the cursor; it stays until its row is drawn again.
int gold(int)
{
    show_at_cursor("That was interesting.");
    return 0;
}

int nothing(int)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Select range and set-copy

int select_key(int)
{
    select_start();
    return 0;
}

int unselect(int)
{
    mark_remove();
    return 0;
}

int set_copy(int)
{
    editing.copy_pending = true;
    return 0;
}

// ---------------------------------------------------------------------------
// Keys that become other keys or differ in listings

int delete_line_key(int n)
{
    if (!in_directory_window())
        return do_delete_line(n);
    // In a listing the entry is marked for deletion, or unmarked.
    return toggle_entry_mark();
}

int define_key(int)
{
    define_key_command();
    return 0;
}

int special_insert(int n)
{
    if (n == PASTE_COUNT) {
        int length = 0;
        const char* text = pasted_text(&length);
        return do_paste(text, length);
    }
    unsigned code = 0;
    if (character_of_count(n, &code))
        return do_typed_character_code(code);
    return do_typed_character(static_cast<unsigned char>(n), 1);
}

int control_u(int n)
{
    push_key(static_cast<signed char>(KEY_CONTROL_X), n);
    window_set_modified();
    return 0;
}

int return_key(int n)
{
    if (in_directory_window())
        return do_directory_key(static_cast<signed char>(KEY_RETURN), n);
    return do_line_breaks(n);
}

// "enter-command" (and "^Z", which becomes it): the Command prompt that was
// handed down, which answers whether the command ends editing of the file.
bool (*command_prompt)(void);
bool editing_ends; // the key being dispatched ends editing of the file

int enter_command(int)
{
    editing_ends = command_prompt && command_prompt();
    return 0;
}

// "gold-gold" (F1 twice on a PC keyboard): the help library's root, through
// the viewer handed down (it sits above).  A key definition of gold-gold
// takes its place, an empty one gives back a key that does nothing.
void (*help_viewer)(void);

int help_key(int)
{
    if (help_viewer)
        help_viewer();
    return 0;
}

// "^Z" is another way to the Command prompt.
int control_z(int n)
{
    push_key(static_cast<signed char>(KEY_ENTER_COMMAND), n);
    return 0;
}

// ---------------------------------------------------------------------------
// The tables

// Keypad commands in code order: row i is key code -(i + 1).
constexpr command_entry keypad_commands[KEYPAD_KEYS] = {
    {KEY_MOVE_UP, move_up, IN_LISTING},
    {KEY_MOVE_DOWN, move_down, IN_LISTING},
    {KEY_MOVE_RIGHT, move_right_characters, IN_LISTING},
    {KEY_MOVE_LEFT, move_left_characters, IN_LISTING},
    {KEY_MOVE_BY_LINE, move_by_line_key, IN_LISTING},
    {KEY_MOVE_BY_WORD, move_by_word, IN_LISTING},
    {KEY_MOVE_TO_END_OF_LINE, move_to_line_end, IN_LISTING},
    {KEY_MOVE_BY_CHARACTER, move_by_character, IN_LISTING},
    {KEY_SET_DIRECTION_FORWARD, set_direction_forward, IN_LISTING},
    {KEY_SET_DIRECTION_BACKWARD, set_direction_backward, IN_LISTING},
    {KEY_KILL, do_kill, KEEPS_COPY | IN_LISTING},
    {KEY_MOVE_BY_PAGE, do_move_by_page, IN_LISTING},
    {KEY_MOVE_BY_SECTION, move_by_section, IN_LISTING},
    {KEY_APPEND, do_append, KEEPS_COPY},
    {KEY_DELETE_WORD, do_delete_word, KEEPS_COPY},
    {KEY_DELETE_CHARACTER, do_delete_character, KEEPS_COPY},
    {KEY_SELECT, select_key, IN_LISTING},
    {KEY_ENTER, nothing, IN_LISTING},
    {KEY_GOLD, gold, IN_LISTING},
    {KEY_SET_COPY, set_copy, IN_LISTING},
    {KEY_FIND_NEXT, do_find_next, IN_LISTING},
    {KEY_DELETE_LINE, delete_line_key, KEEPS_COPY | IN_LISTING},
    {KEY_OPEN_LINE, do_open_line, 0},
    {KEY_CHANGE_CASE, do_change_case, 0},
    {KEY_DELETE_TO_END_OF_LINE, do_delete_to_end_of_line, KEEPS_COPY},
    {KEY_SPECIAL_INSERT, special_insert, 0},
    {KEY_MOVE_TO_END_OF_FILE, move_to_end_of_file, IN_LISTING},
    {KEY_MOVE_TO_TOP_OF_FILE, move_to_top_of_file, IN_LISTING},
    {KEY_UNKILL, do_unkill, 0},
    {KEY_ENTER_COMMAND, enter_command, IN_LISTING | MAY_END},
    {KEY_WORD_FILL, do_word_fill, 0},
    {KEY_REPLACE, do_replace, 0},
    {KEY_UNDELETE_WORD, do_undelete_word, 0},
    {KEY_UNDELETE_CHARACTER, do_undelete_character, 0},
    {KEY_UNSELECT, unselect, IN_LISTING},
    {KEY_SUBSTITUTE, do_substitute, 0},
    {KEY_GOLD_GOLD, help_key, IN_LISTING},
    {KEY_WINDOW_COMMAND, do_window_command, IN_LISTING},
    {KEY_FIND, do_find, IN_LISTING},
    {KEY_UNDELETE_LINE, do_undelete_line, 0},
    {KEY_RETURN_TO_SPOT, return_to_spot, IN_LISTING},
    {KEY_MARK_SPOT, mark_spot, IN_LISTING},
    {KEY_SCROLL_RIGHT, scroll_right, IN_LISTING},
    {KEY_SCROLL_LEFT, scroll_left, IN_LISTING},
};

// Control keys with a command of their own.
constexpr command_entry control_keys[] = {
    {KEY_CONTROL_H, move_to_line_start, KEEPS_COPY | IN_LISTING},
    {KEY_CONTROL_J, do_delete_word_backward, KEEPS_COPY},
    {KEY_CONTROL_K, define_key, KEEPS_COPY | IN_LISTING},
    {KEY_RETURN, return_key, KEEPS_COPY | IN_LISTING},
    {KEY_CONTROL_U, control_u, KEEPS_COPY},
    {KEY_CONTROL_W, repaint, KEEPS_COPY | IN_LISTING},
    {KEY_CONTROL_X, do_delete_to_line_start, KEEPS_COPY},
    {KEY_CONTROL_Z, control_z, KEEPS_COPY | IN_LISTING},
    {KEY_DELETE, do_delete_backward, KEEPS_COPY},
    {KEY_UNDO, do_undo, 0},
    {KEY_REDO, do_redo, 0},
};

// The letters a listing takes (they open the entry under the cursor).
bool is_listing_letter(int code)
{
    switch (code) {
    case ' ': case 'A': case 'B': case 'H': case 'a': case 'b': case 'h':
        return true;
    default:
        return false;
    }
}

const command_entry* entry_of(int code)
{
    if (code < 0 && code >= -KEYPAD_KEYS)
        return &keypad_commands[-code - 1];
    for (const command_entry& entry : control_keys)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// The keypad table is in code order; a row out of place would run the
// wrong command.
constexpr bool keypad_table_in_order(void)
{
    for (int i = 0; i < KEYPAD_KEYS; i++)
        if (keypad_commands[i].code != -(i + 1))
            return false;
    return true;
}
static_assert(keypad_table_in_order(), "keypad command table out of order");

} // namespace

bool types_a_character(signed char key, int n)
{
    if (key == KEY_SPECIAL_INSERT) {
        // A character typed as its UTF-8 bytes, or a byte 128..255.
        unsigned code = 0;
        return character_of_count(n, &code) || (n < 0 && n >= -128);
    }
    return key >= 0 && n == 1 && !entry_of(key) &&
           !(in_directory_window() && is_listing_letter(key));
}

bool accepted_in_directory(signed char key)
{
    const command_entry* entry = entry_of(key);
    if (entry)
        return (entry->flags & IN_LISTING) != 0;
    return is_listing_letter(key);
}

void set_command_prompt(bool (*run)(void))
{
    command_prompt = run;
}

void set_help_viewer(void (*show)(void))
{
    help_viewer = show;
}

bool dispatch_key(signed char key, int n)
{
    const command_entry* entry = entry_of(key);
    if (!(entry && (entry->flags & KEEPS_COPY)))
        editing.copy_pending = false;
    if (entry) {
        editing_ends = false;
        entry->action(n);
        return (entry->flags & MAY_END) && editing_ends;
    }
    if (in_directory_window() && is_listing_letter(key)) {
        do_directory_key(key, n);
        return false;
    }
    // A gold letter or an extra key that no key definition took has no
    // command: it changes nothing (typing the byte of its code would put
    // into the text what nobody typed).
    if (key < -KEYPAD_KEYS) {
        ring_bell();
        return false;
    }
    // A control key typed with no command of its own (^C, ^Q, ^S, ESC ...)
    // is no character either: it changes nothing.  Its byte is still typed
    // by "special-insert" (the Command prompt's BYTE), or by a key
    // definition that holds it.
    if (key >= 0 && key < KEY_SPACE && key != KEY_TAB && last_key_typed()) {
        ring_bell();
        return false;
    }
    do_typed_character(static_cast<unsigned char>(key), n);
    return false;
}
