// The file commands of the Command prompt: EXIT, QUIT and ABORT end the
// editing of the file, WRITE writes the buffer (or its select range),
// INCLUDE reads a file in at the cursor and TRIM removes trailing blanks.
//
// The rule kept here: EXIT leaves only once everything it was asked to
// write has been written.  A save that fails keeps the user in the editor
// with the buffer as it was and the saver's message shown; the saver itself
// never harms the old file.  Names are never longer than the editor's
// 512-byte name buffers: a name that does not fit is refused.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void show_message(const char* text)
{
    msg_queue(text);
    msg_show();
}

void show_queued_messages(void)
{
    if (msg_queued_count() > 0)
        msg_show();
}

// Refuses a command in a directory listing: bell and the message.
bool refused_in_directory(const char* message)
{
    if (!window_table[current_window].is_directory)
        return false;
    term_bell();
    show_message(message);
    return true;
}

// The name an argument gives, unquoted and, when asked, with "~/" and
// variables expanded.  False, after a message, when it does not fit.
bool take_name(const char* argument, char* name, bool expand)
{
    if (!copy_name(name, argument)) {
        show_message("The file name is too long.");
        return false;
    }
    strip_quotes(name);
    if (expand && !expand_home(name)) {
        msg_queuef("File name too long: %s", name);
        msg_show();
        return false;
    }
    return true;
}

// Where the line holds the word "-n" (either case) of its own, outside
// double quotes, the position just after it; -1 when it holds none.  A name
// such as report -new.txt holds no such word.
int no_backup_option(void)
{
    const char* text = command_line.text;
    int length = command_line.length;
    bool quoted = false;
    for (int i = 0; i < length; i++) {
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\'))
            quoted = !quoted;
        if (quoted || !is_blank(text[i]) || i + 2 >= length || text[i + 1] != '-' ||
            tolower(static_cast<unsigned char>(text[i + 2])) != 'n')
            continue;
        if (i + 3 == length || is_blank(text[i + 3]) || !text[i + 3])
            return i + 3;
    }
    return -1;
}

// The name a save goes to and whether "-n" asked for no backup: the name
// follows the "-n" when there is one, else it is the command's argument;
// unquoted and expanded.  False, after a message, when it does not fit.
bool save_arguments(char* name, int* after_option)
{
    const char* argument = command_argument();
    *after_option = no_backup_option();
    if (*after_option >= 0)
        argument = command_line.text + *after_option +
                   skip_to_argument(command_line.text + *after_option,
                                    command_line.length - *after_option);
    name[0] = '\0';
    return !argument[0] || take_name(argument, name, true);
}

// Before a save would write over the window's own file that someone else
// has changed since it was read, asks the user; false when the answer is
// no.  Whether the question comes depends on the world outside, so it is
// recorded in the journal, and a replay asks it exactly where the recorded
// run did, taking the answer from the recorded keys.
bool may_overwrite(const char* name, int window)
{
    int recorded = journal_recorded_question();
    bool ask = recorded == 1;
    if (recorded < 0 && !driver.journal_test && changed_on_disk(name, window)) {
        journal_note_question();
        ask = true;
    }
    if (!ask)
        return true;
    const char* shown = name ? name : window_table[window].file_name;
    char prompt[NAME_SIZE + 96];
    snprintf(prompt, sizeof prompt, "'%s' changed on disk since it was read. Overwrite it? (y/n)",
             shown);
    char answer[8];
    int length = read_input_line(prompt, answer, sizeof answer, true);
    return length > 0 && input_end_key() == KEY_RETURN && (answer[0] == 'y' || answer[0] == 'Y');
}

// save_buffer after may_overwrite: -1 when the user said no (nothing is
// shown) or the save failed (its message is queued).
int save_checked(const char* name, int window)
{
    if (!may_overwrite(name, window))
        return -1;
    return save_buffer(name, window);
}

// The text on a fresh bottom row: the whole screen scrolls up by one, and
// the text stays there in reverse video while the next file is read.
void show_on_bottom_row(const char* text)
{
    term_set_region(1, screen_rows);
    left_column = 1;
    term_move(screen_rows, 1);
    term_newline();
    term_reverse_on();
    term_put(text);
    term_reverse_off();
    term_flush();
}

void trim_line(line_record** line)
{
    int length = (*line)->length;
    int end = length;
    while (end > 0 && is_blank((*line)->text[end - 1]))
        end--;
    if (end < length)
        remove_bytes(line, end, length);
}

} // namespace

// ---------------------------------------------------------------------------
// Leaving the file

int exit_command(void)
{
    mark_remove();
    save_window_state();
    if (window_table[0].is_directory)
        return 1;

    // "-n": no backup, and the name follows the word.
    char name[NAME_SIZE];
    int after_option = -1;
    if (!save_arguments(name, &after_option))
        return 0;

    // Another window's changed buffer goes to its own file first; when that
    // fails the user stays, or those changes would be lost unseen.
    if (current_window != 0 && window_table[current_window].modified &&
        save_checked(nullptr, current_window) < 0) {
        show_queued_messages();
        return 0;
    }

    const window_record* w = &window_table[0];
    char text[NAME_SIZE + 64];
    if (!w->modified && !name[0]) {
        snprintf(text, sizeof text, "%s, unmodifed, not saved.", w->file_name);
    } else {
        // Set only now, so that it is this save that makes no backup.
        const char* target = name[0] ? name : nullptr;
        if (!may_overwrite(target, 0))
            return 0;
        if (after_option >= 0)
            skip_backup_once();
        int records = save_buffer(target, 0);
        if (records < 0) {
            show_queued_messages();
            return 0;
        }
        snprintf(text, sizeof text, "%s, %d records.", name[0] ? name : w->file_name, records);
    }
    show_on_bottom_row(text);
    return 1;
}

int quit_command(void)
{
    save_window_state();
    return 1;
}

int abort_command(void)
{
    save_window_state();
    abandon_file_specifications();
    return 1;
}

// ---------------------------------------------------------------------------
// Writing and including

void write_command(void)
{
    if (refused_in_directory("You cannot WRITE a directory, sorry."))
        return;
    char name[NAME_SIZE];
    int after_option = -1;
    if (!save_arguments(name, &after_option))
        return;
    // The own file always gets the whole buffer.
    if (!name[0])
        mark_remove();
    const char* target = name[0] ? name : nullptr;
    if (!may_overwrite(target, current_window))
        return;
    if (after_option >= 0)
        skip_backup_once();
    if (save_buffer(target, current_window) < 0 || msg_queued_count() > 0)
        show_queued_messages();
}

void include_command(void)
{
    if (refused_in_directory("You can't INCLUDE a file in a directory listing."))
        return;
    char name[NAME_SIZE];
    const char* argument = command_argument();
    if (argument[0]) {
        if (!take_name(argument, name, false))
            return;
    } else {
        if (read_input_line("File to include", name, sizeof name, true) <= 0)
            return;
        strip_quotes(name);
    }
    char typed[NAME_SIZE];
    memcpy(typed, name, sizeof typed);

    text_block block;
    init_text_block(&block);
    void* image = nullptr;
    int is_directory = 0;
    int count = load_file(name, &block.lines, nullptr, nullptr, nullptr, &is_directory,
                          window_table[current_window].buffer_kind, &image);
    if (is_directory) {
        // Its listing is no text to include.
        clear_text_block(&block);
        term_bell();
        show_message("You can't INCLUDE a directory.");
        return;
    }
    if (count == -1) {
        msg_queuef("Unable to open the file %s.", typed);
    } else if (count > 0) {
        // One more empty piece: the included text ends with a line end.
        insert_line_after(new_line(), block.lines.prev);
        block.line_count = count + 1;
        block.direction = 1;
        insert_block(&block);
    }
    // The lines first: their records may live in the image.
    clear_text_block(&block);
    if (image)
        unmap_file(image);
    show_queued_messages();
    set_modified();
}

// ---------------------------------------------------------------------------
// Trimming

void trim_command(void)
{
    if (refused_in_directory("You cannot TRIM a directory listing."))
        return;
    if (window_table[current_window].buffer_kind != KIND_TEXT) {
        // Trailing blanks of a record are bytes of the file.
        term_bell();
        show_message("You cannot TRIM a binary or hex buffer.");
        return;
    }
    line_record* first = current_head->next;
    line_record* last = current_head->prev;
    if (select_line) {
        // From the cursor's line to the range's other end, in buffer order.
        bool select_first = compare_position(select_line, select_offset) < 0;
        first = select_first ? select_line : current_line;
        last = select_first ? current_line : select_line;
        if (last == current_head)
            last = current_head->prev;
        mark_remove();
    }
    if (first != current_head) {
        for (line_record* line = first;; line = line->next) {
            bool at_last = line == last;
            trim_line(&line);
            if (at_last || line->next == current_head)
                break;
        }
    }
    if (current_line != current_head && cursor_offset > current_line->length)
        cursor_offset = current_line->length;
    cursor_column = current_line == current_head ? 1 : column_of_offset(current_line, cursor_offset);
    // Removed blanks were invisible, but in a hex window every byte shows.
    if (hex_display)
        win_redraw(current_window);
    term_move(cursor_row, cursor_column);
    set_modified();
}
