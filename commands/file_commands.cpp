// The file commands of the Command prompt: EXIT, QUIT and ABORT end the
// editing of the file, WRITE writes the buffer (or its select range),
// INCLUDE reads a file in at the cursor and TRIM removes trailing blanks
// (the last three are refused in directory listings by their rows of the
// command table before they run).
//
// The rule kept here: EXIT leaves only once everything it was asked to
// write has been written.  A save that fails keeps the user in the editor
// with the buffer as it was and the saver's message shown; the saver itself
// never harms the old file.  Every file EXIT writes is reported by its own
// name, and a listing is never written.  Names are never longer than the
// editor's 512-byte name buffers: a name that does not fit is refused.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The name an argument gives, unquoted and, when asked, with "~/" and
// variables expanded.  False, after a message, when it does not fit.
bool take_name(const char* argument, char* name, bool expand)
{
    if (!copy_name(name, argument)) {
        msg_show_text("The file name is too long.");
        return false;
    }
    strip_quotes(name);
    if (expand && !expand_home(name)) {
        refuse_long_name(name);
        msg_show();
        return false;
    }
    return true;
}

// Where the line holds the word "-n" (either case) of its own, outside
// double quotes, the position just after it; -1 when it holds none.  A name
// such as report -new.txt holds no such word.
int no_backup_option(const command_args& args)
{
    const char* text = args.text;
    int length = args.length;
    bool quoted = false;
    for (int i = 0; i < length; i++) {
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\'))
            quoted = !quoted;
        if (quoted || !is_white_space(text[i]) || i + 2 >= length || text[i + 1] != '-' ||
            tolower(static_cast<unsigned char>(text[i + 2])) != 'n')
            continue;
        if (i + 3 == length || !text[i + 3] || is_white_space(text[i + 3]))
            return i + 3;
    }
    return -1;
}

// The name a save goes to and whether "-n" asked for no backup: the name
// follows the "-n" when there is one, else it is the command's argument;
// unquoted and expanded.  False, after a message, when it does not fit.
bool save_arguments(const command_args& args, char* name, int* after_option)
{
    const char* argument = args.argument;
    *after_option = no_backup_option(args);
    if (*after_option >= 0)
        argument = args.text + *after_option +
                   skip_to_argument(args.text + *after_option, args.length - *after_option);
    name[0] = '\0';
    return !argument[0] || take_name(argument, name, true);
}

void trim_line(line_record** line)
{
    int length = (*line)->length;
    int end = length;
    while (end > 0 && is_white_space((*line)->text[end - 1]))
        end--;
    if (end < length)
        remove_bytes(line, end, length);
}

} // namespace

// ---------------------------------------------------------------------------
// Leaving the file

namespace {

// Shows what was written, each on a fresh bottom row, as the editing ends.
void show_reports(const std::vector<std::string>& reports)
{
    for (const std::string& report : reports)
        show_on_fresh_row(report.c_str());
}

// A save failed (or the user would not overwrite): what was written stays
// written, and is said with the failure.
command_outcome stay_after(const std::vector<std::string>& reports)
{
    for (const std::string& report : reports)
        msg_queue(report.c_str());
    msg_show_queued();
    return COMMAND_GOES_ON;
}

// QUIT and ABORT drop every changed buffer, each only on the user's word:
// false when one is to stay.
bool may_discard_all(void)
{
    for (int w = 0; w < windows.count; w++) {
        question_answer answer = ask_to_discard(w);
        if (answer == ANSWER_NO || answer == ANSWER_CANCELLED)
            return false;
    }
    return true;
}

} // namespace

command_outcome exit_command(const command_args& args)
{
    mark_remove();

    bool main_is_listing = windows.table[0].is_directory != 0;

    // "-n": no backup, and the name follows the word.  A listing as the
    // main window takes no name.
    char name[NAME_SIZE] = "";
    int after_option = -1;
    if (main_is_listing)
        after_option = no_backup_option(args);
    else if (!save_arguments(args, name, &after_option))
        return COMMAND_GOES_ON;

    // The other windows' changed buffers: the user says for each whether
    // its file is saved (a buffer without a file whether it may go), before
    // anything is written, so that a cancel changes nothing.  The current
    // window's own file is saved unasked: EXIT says so (a match window
    // there, which has no file, is asked about as any buffer without one).
    int current = windows.current;
    bool save_too[MAX_WINDOWS] = {};
    for (int w = 1; w < windows.count; w++) {
        bool has_file = window_has_unsaved_file(w);
        if (w == current && has_file) {
            save_too[w] = true;
            continue;
        }
        question_answer answer = has_file ? ask_to_save(w) : ask_to_discard(w);
        if (answer == ANSWER_CANCELLED || (!has_file && answer == ANSWER_NO))
            return COMMAND_GOES_ON;
        save_too[w] = has_file && answer == ANSWER_YES;
    }

    // The current window's file is written first, then those the user
    // chose, each reported by its own name; when one fails (or the user
    // would rather not overwrite) the user stays, or those changes would be
    // lost unseen.  A listing is never written.
    std::vector<std::string> reports;
    bool only_save = main_is_listing && after_option >= 0; // "-n" for the first save there is
    int order[MAX_WINDOWS];
    int saves = 0;
    if (current != 0 && save_too[current])
        order[saves++] = current;
    for (int w = 1; w < windows.count; w++)
        if (save_too[w] && w != current)
            order[saves++] = w;
    for (int i = 0; i < saves; i++) {
        std::string report;
        if (save_whole_window(order[i], nullptr, only_save, &report) < 0)
            return stay_after(reports);
        only_save = false;
        reports.push_back(report);
    }
    if (main_is_listing) {
        show_reports(reports);
        return COMMAND_ENDS_EDITING;
    }

    const window_record* w = &windows.table[0];
    if (!w->modified && !name[0]) {
        reports.push_back(std::string(w->file_name) + ", unmodified, not saved.");
    } else {
        std::string report;
        if (save_whole_window(0, name[0] ? name : nullptr, after_option >= 0, &report) < 0)
            return stay_after(reports);
        reports.push_back(report);
    }
    show_reports(reports);
    return COMMAND_ENDS_EDITING;
}

command_outcome quit_command(const command_args&)
{
    return may_discard_all() ? COMMAND_ENDS_EDITING : COMMAND_GOES_ON;
}

command_outcome abort_command(const command_args&)
{
    if (!may_discard_all())
        return COMMAND_GOES_ON;
    command_line.abandoned = true;
    return COMMAND_ENDS_EDITING;
}

bool abandon_requested(void)
{
    bool abandoned = command_line.abandoned;
    command_line.abandoned = false;
    return abandoned;
}

// ---------------------------------------------------------------------------
// Writing and including

namespace {

// WRITE to a name: the select range when there is one (in box cut mode,
// in a text buffer, the rectangle between its corners, copied as "kill"
// would cut it), else the whole buffer.
int write_range(const char* name)
{
    bool rectangle = windows.select_line && editing_setup.box_cut &&
                     windows.table[windows.current].buffer_kind == KIND_TEXT;
    if (!rectangle)
        return window_save(windows.current, name, nullptr);
    text_block block;
    init_text_block(&block);
    copy_chars(select_distance(), &block, false, true);
    int result = window_save(windows.current, name, &block);
    clear_text_block(&block);
    return result;
}

} // namespace

command_outcome write_command(const command_args& args)
{
    char name[NAME_SIZE];
    int after_option = -1;
    if (!save_arguments(args, name, &after_option))
        return COMMAND_GOES_ON;
    // The own file always gets the whole buffer.
    if (!name[0])
        mark_remove();
    const char* target = name[0] ? name : nullptr;
    int current = windows.current;
    int records = 0;
    std::string report;
    if (!target || (!windows.select_line && window_is_own_file(current, target))) {
        records = save_whole_window(current, target, after_option >= 0, &report);
    } else if (!may_overwrite(target, current)) {
        return COMMAND_GOES_ON;
    } else {
        if (after_option >= 0)
            skip_backup_once();
        records = write_range(target);
        char text[NAME_SIZE + 64];
        snprintf(text, sizeof text, "%s, %d records.", target, records);
        report = text;
    }
    // What was written is said on the bottom row until the next key, as
    // peers say it; with a note (a write in place) or a failure the
    // messages are shown together and wait for a key.
    if (records >= 0 && msg_queued_count() == 0) {
        msg_flash(report.c_str());
        return COMMAND_GOES_ON;
    }
    if (records >= 0)
        msg_queue(report.c_str());
    msg_show_queued();
    return COMMAND_GOES_ON;
}

command_outcome include_command(const command_args& args)
{
    char name[NAME_SIZE];
    const char* argument = args.argument;
    if (argument[0]) {
        if (!take_name(argument, name, false))
            return COMMAND_GOES_ON;
    } else {
        if (read_input_line("File to include", name, sizeof name, true) <= 0)
            return COMMAND_GOES_ON;
        strip_quotes(name);
    }
    char typed[NAME_SIZE];
    memcpy(typed, name, sizeof typed);

    text_block block;
    init_text_block(&block);
    window_file found;
    int count = load_file(name, &block.lines, windows.table[windows.current].buffer_kind, &found);
    if (found.is_directory) {
        // Its listing is no text to include.
        clear_text_block(&block);
        ring_bell();
        msg_show_text("You can't INCLUDE a directory.");
        return COMMAND_GOES_ON;
    }
    if (count == LOAD_NO_FILE) {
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
    if (found.image)
        unmap_file(found.image);
    msg_show_queued();
    window_set_modified();
    return COMMAND_GOES_ON;
}

// ---------------------------------------------------------------------------
// Trimming

command_outcome trim_command(const command_args&)
{
    if (windows.table[windows.current].buffer_kind != KIND_TEXT) {
        // Trailing blanks of a record are bytes of the file.
        ring_bell();
        msg_show_text("You cannot TRIM a binary or hex buffer.");
        return COMMAND_GOES_ON;
    }
    line_record* first = windows.current_head->next;
    line_record* last = windows.current_head->prev;
    if (windows.select_line) {
        // From the cursor's line to the range's other end, in buffer order.
        bool select_first = compare_position(windows.select_line, windows.select_offset) < 0;
        first = select_first ? windows.select_line : view.current_line;
        last = select_first ? view.current_line : windows.select_line;
        if (last == windows.current_head)
            last = windows.current_head->prev;
        mark_remove();
    }
    if (first != windows.current_head) {
        for (line_record* line = first;; line = line->next) {
            bool at_last = line == last;
            trim_line(&line);
            if (at_last || line->next == windows.current_head)
                break;
        }
    }
    if (view.current_line != windows.current_head && view.cursor_offset > view.current_line->length)
        view.cursor_offset = view.current_line->length;
    view.cursor_column = view.current_line == windows.current_head
                             ? 1
                             : column_of_offset(view.current_line, view.cursor_offset);
    // Removed blanks were invisible, but in a hex window every byte shows.
    if (model.hex_display)
        hint_window(windows.current);
    window_set_modified();
    return COMMAND_GOES_ON;
}
