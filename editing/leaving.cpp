// What a buffer that is about to go asks first: a window closed, the
// editing of the file ended.  No changed buffer goes without the user's
// word: a buffer with a file is offered a save ("Save 'b.txt'? (y/n)"),
// one without is only dropped when the user says so, and a save never
// writes over a file that someone else changed since it was read unasked.
// Every question is recorded in the journal where it is asked, so that a
// replay asks it at the same place and takes its answer from the keys
// recorded after it.
#include "editing/editing.h"
#include "display/display.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cstdio>
#include <string>

namespace {

// The name a question gives a window by: its file, else its title.
std::string shown_name(int w)
{
    const char* name = windows.table[w].file_name;
    return name && name[0] ? name : win_title(w);
}

} // namespace

bool may_overwrite(const char* name, int window)
{
    // Whether the question comes depends on the world outside: a replay
    // asks it exactly where the recorded run did.
    recorded_question recorded = journal_recorded_question();
    bool ask = recorded == QUESTION_ASKED;
    if (recorded == QUESTION_NOT_REPLAYED && !journal.test && window_changed_on_disk(window, name)) {
        journal_note_question();
        ask = true;
    }
    if (!ask)
        return true;
    const char* shown = name ? name : windows.table[window].file_name;
    char prompt[NAME_SIZE + 96];
    snprintf(prompt, sizeof prompt, "'%s' changed on disk since it was read. Overwrite it? (y/n)",
             shown);
    char answer[8];
    int length = read_input_line(prompt, answer, sizeof answer, true);
    return length > 0 && input_end_key() == KEY_RETURN && (answer[0] == 'y' || answer[0] == 'Y');
}

bool window_has_unsaved_file(int w)
{
    // A match window's name is its title, no file of the user's: its
    // changes are asked about as those of a buffer without a file.
    const window_record& r = windows.table[w];
    return r.modified && !r.is_directory && !r.made_from && r.file_name && r.file_name[0];
}

question_answer ask_to_save(int w)
{
    std::string prompt = "Save '" + shown_name(w) + "'? (y/n)";
    return ask_question(prompt.c_str(), window_has_unsaved_file(w));
}

question_answer ask_to_discard(int w)
{
    const window_record& r = windows.table[w];
    std::string prompt = "Discard the changes to '" + shown_name(w) + "'? (y/n)";
    return ask_question(prompt.c_str(), r.modified && !r.is_directory);
}

int save_whole_window(int w, const char* name, bool no_backup, std::string* report)
{
    if (w == windows.current)
        mark_remove(); // the whole buffer, not a select range
    if (!may_overwrite(name, w))
        return -1;
    // Set only now, so that it is this save that makes no backup.
    if (no_backup)
        skip_backup_once();
    int records = window_save(w, name, nullptr); // a save to its own file: unmodified
    if (records < 0)
        return records;
    char text[NAME_SIZE + 64];
    snprintf(text, sizeof text, "%s, %d records.", name ? name : windows.table[w].file_name,
             records);
    *report = text;
    return records;
}

bool let_buffer_go(int w)
{
    bool has_file = window_has_unsaved_file(w);
    question_answer answer = has_file ? ask_to_save(w) : ask_to_discard(w);
    if (answer == ANSWER_CANCELLED)
        return false;
    if (has_file && answer == ANSWER_YES) {
        std::string report;
        if (save_whole_window(w, nullptr, false, &report) < 0) {
            msg_show_queued();
            return false;
        }
        // Said as WRITE says it: a note on the bottom row, or with the
        // save's own notes when it has any.
        if (msg_queued_count() == 0)
            msg_flash(report.c_str());
        else
            msg_queue(report.c_str());
    }
    // A changed buffer without a file goes only when the user says so.
    return has_file || answer != ANSWER_NO;
}
