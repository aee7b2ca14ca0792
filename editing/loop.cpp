// The editing loop: starts on window 0, which the driver has opened on the
// buffer it read, then reads one key after another and dispatches it until
// a command ends editing of the file.  Before each key it keeps the cursor
// inside the view horizontally and sets the position indicator's text; the
// screen is brought up to date when the key is awaited.  In a directory
// listing it refuses the keys that have no meaning there, with the bell.
#include "editing/editing.h"
#include "display/display.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cstring>

editing_settings editing_setup;
editing_state editing;

namespace {

void reset_settings(void)
{
    editing_settings& s = editing_setup;
    s.section_lines = DEFAULT_SECTION_LINES;
    memcpy(s.page_delimiter, DEFAULT_PAGE_DELIMITER, sizeof DEFAULT_PAGE_DELIMITER);
    s.page_length = static_cast<int>(sizeof DEFAULT_PAGE_DELIMITER) - 1;
    memcpy(s.paragraph_delimiter, DEFAULT_PARAGRAPH_DELIMITER, sizeof DEFAULT_PARAGRAPH_DELIMITER);
    s.paragraph_length = static_cast<int>(sizeof DEFAULT_PARAGRAPH_DELIMITER) - 1;
    s.overstrike = false;
    s.box_cut = false;
    s.auto_tabs = false;
    s.auto_wrap = false;
    s.wrap_margin = DEFAULT_WRAP_MARGIN;
    s.c_friendly = false;
    s.paren_matching = true;
    memcpy(s.parens, DEFAULT_PARENS, sizeof DEFAULT_PARENS);
    s.parens_length = static_cast<int>(sizeof DEFAULT_PARENS) - 1;
    s.show_position = false;
    memcpy(s.shell, DEFAULT_SHELL, sizeof DEFAULT_SHELL);
    s.case_change = CASE_OPPOSITE;
    s.key_hint = KEY_HINT_OFF;
    s.key_hint_text[0] = '\0';
    s.return_searches = false;
    memcpy(s.undo_limit, DEFAULT_UNDO_LIMIT, sizeof DEFAULT_UNDO_LIMIT);
    apply_undo_limit();
}

// A block of one line: the typed-character block keeps one byte of its
// own, the typed-run block gets its text for each use.
void set_up_one_line_block(text_block* block, int length)
{
    reset_text_block(block);
    line_record* line = length > 0 ? new_line_text(" ", length) : new_line();
    insert_line_after(line, &block->lines);
    block->line_count = 1;
    block->direction = 1;
}

// The loop's own state, set afresh for every file.
void reset_loop_state(void)
{
    editing.mark_count = 0;
    editing.copy_pending = false;
    editing.box_cut_pending = false;
    editing.box_paste_pending = false;
    editing.skip_adjust_once = false;
    editing.matching_display_off = false;
    editing.key_hint_dropped = false;
    editing.line_number.valid = false;
    memset(editing.remembered_lines, 0, sizeof editing.remembered_lines);
    free_kept_listings();
    reset_text_block(&editing.scratch);
    set_up_one_line_block(&editing.typed_character, 1);
    set_up_one_line_block(&editing.typed_run, 0);
}

// Keeps the cursor inside the screen's columns, never in the last one:
// a cursor beyond the right edge is brought to column screen_columns - 9,
// one left of the view to column 11 (or the view goes back to column 1).
void adjust_horizontally(void)
{
    if (editing.skip_adjust_once) {
        editing.skip_adjust_once = false;
        return;
    }
    int left = view.left_column;
    if (view.cursor_column >= view.left_column + display.columns - 1) {
        left = view.cursor_column - display.columns + 10;
        if (left > view.cursor_column) // a screen narrower than ten columns
            left = view.cursor_column;
    } else if (view.cursor_column < view.left_column) {
        left = view.cursor_column - 10;
        if (left < 1)
            left = 1;
    }
    if (left != view.left_column) {
        view.left_column = left;
        hint_rows(windows.current, view.first_row, view.last_row);
    }
}

// In a listing the cursor stays on the name column of an entry.
void keep_to_name_column(void)
{
    if (!current_window_record()->is_directory || view.current_line == windows.current_head)
        return;
    int name = listing_name_offset();
    if (name > view.current_line->length)
        name = view.current_line->length;
    if (view.cursor_offset < name) {
        view.cursor_offset = name;
        view.cursor_column = column_of_offset(view.current_line, name);
    }
}

// Reads the next further file into a window of its own; false when there
// is no further file (or no room).
bool open_further_window(int kind, bool (*further_file)(char* name))
{
    char name[NAME_SIZE] = "";
    if (!further_file(name))
        return false;
    // A file that cannot be read has been reported; the next file may do.
    return open_file_window(name, kind, 0, NAME_SPECIFIED, true) != OPEN_NO_ROOM;
}

// The further windows a replayed journal recorded, in their order, each on
// the text it started on; false when it recorded none.
bool open_recorded_windows(void)
{
    char name[NAME_SIZE];
    if (!journal_further_recorded(name))
        return false;
    do {
        if (windows.count > 7 || spare_window_rows() < 4 || !win_can_open())
            break;
        if (open_file_window(name, KIND_TEXT, 0, NAME_EXACT, true) == OPEN_NO_ROOM)
            break;
    } while (journal_further_recorded(name));
    return true;
}

// Further windows for the further files ("-m"), while fewer than eight
// windows are open and the windows can spare the rows.
void open_further_windows(bool (*further_file)(char* name))
{
    if (!further_file)
        return;
    if (open_recorded_windows())
        return;
    int kind = windows.table[0].buffer_kind;
    for (;;) {
        if (windows.count > 7 || spare_window_rows() < 4 || !win_can_open())
            break;
        if (!open_further_window(kind, further_file))
            break;
    }
}

// The terminal changed size or came back from a stop while a key was
// awaited: the windows are laid out and painted again, and the cursor,
// which may now be beyond the right edge, and the indicator follow.
void follow_terminal(void)
{
    win_follow_terminal();
    if (windows.count == 0 || windows.current < 0)
        return;
    adjust_horizontally();
    show_position_indicator();
    display_ready_for_key(false);
}

// One pass: check, adjust, show, read, filter, dispatch.  True when editing
// ends.
bool run_once(void)
{
#if KQ_CHECKS
    if (const char* fault = check_editing_state())
        check_failed(fault);
#endif
    show_journal_notices();
    adjust_horizontally();
    set_select_shape(editing_setup.box_cut);
    show_position_indicator();
    keep_to_name_column();
    signed char key = 0;
    int n = read_key(&key);
    clear_matching(); // the partner the previous key showed
    msg_flash_done();
    note_key_for_hint(key);
    // A key taken from the keyboard or the journal begins a step of the
    // history; the keys it pushes or plays back belong to it.
    bool fresh = keyboard.keys_taken != recorder.keys_seen;
    recorder.keys_seen = keyboard.keys_taken;
    history_key(key, n, fresh, keyboard.taken_directly);
    if (current_window_record()->is_directory && !accepted_in_directory(key)) {
        ring_bell();
        return false;
    }
    bool ends = dispatch_key(key, n);
    if (!ends)
        show_history_notices();
    return ends;
}

} // namespace

void editing_loop(char* file_name, bool (*further_file)(char* name))
{
    reset_loop_state();
    editing.loop_file_name = file_name;
    windows.direction = 1;
    if (editing.initial_line > 0) {
        go_to_line(editing.initial_line, editing.initial_offset);
        set_initial_line(0);
        set_initial_offset(0);
    }
    win_bottom_line(windows.current);
    hint_repaint();
    apply_key_hint();

    open_further_windows(further_file);
    // What the loader had to say about the files (a short read, a UTF-16
    // file) is seen before the first key is taken.
    msg_show_queued();

    set_screen_change_handler(follow_terminal);
    while (!run_once()) {
    }
    set_screen_change_handler(nullptr);
    free_kept_listings();
    editing.loop_file_name = nullptr;
}

void reset_editing_state(void)
{
    reset_settings();
    reset_loop_state();
    reset_history_state();
    editing.line_number_steps = 0;
    editing.loop_file_name = nullptr;
    set_initial_line(0);
    set_initial_offset(0);
}

void set_initial_line(int line)
{
    editing.initial_line = line;
}

void set_initial_offset(int offset)
{
    editing.initial_offset = offset;
}
