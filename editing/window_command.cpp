// The window command: the "Open,Close,Move,Spawn" prompt.  Open reads a
// file (or copies the current buffer) into a new window, Close closes a
// window other than the main one, Move makes another window current (from
// a GREP or PERG window, Move alone goes to the line in the window it was
// made from), and Spawn runs a command or the shell with the display shut down.
//
// The rules kept here: a window's changed buffer never goes without the
// user's word (Close offers to save it first); a window's marks never
// outlive its buffer (closing a window removes its marks, and the marks of
// the windows below follow them one index up); a program run by Spawn gets the command exactly as typed,
// handed to the system's command interpreter, and afterwards the whole
// screen is drawn again, as the program may have written anywhere on it.
// A recovery never runs a program again: what it did lies outside the
// text, and it is done already.  The user is told, once the replay is
// over, what was not run again.  Whether a message followed a run depends
// on the world outside, so it is recorded in the journal like a question,
// and a replay shows one there too, taking the key that ended it.
#include "editing/editing.h"
#include "display/display.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr char WINDOW_PROMPT[] = "Open,Close,Move,Spawn";
constexpr char OPEN_PROMPT[] = "Open file";
constexpr char SUBPROCESS_TITLE[] = "Subprocess";
constexpr char COMMAND_INTERPRETER[] = "/bin/sh";
constexpr int ANSWER_SIZE = 512;

// What a branch of the command answers: done, or the prompt is asked again.
enum branch_result { BRANCH_DONE, BRANCH_ASK_AGAIN };

// Open's options: "-b", "-h" or "-i" and a line number.
struct open_options {
    bool kind_chosen; // "-b" or "-h" was given
    int kind;         // the kind they chose; KIND_TEXT otherwise
    int start_line;   // "-i": line to start on (1 or more); 0: none
};

void redraw_last_row(void)
{
    hint_rows(windows.current, view.last_row, view.last_row);
}

// The current window moved one down for each "n" and one up for each "l"
// (either case) of the rest; other characters do not count.
int selected_window(const char* rest)
{
    int window = windows.current;
    for (; *rest; rest++) {
        char c = static_cast<char>(tolower(static_cast<unsigned char>(*rest)));
        if (c == 'n')
            window++;
        else if (c == 'l')
            window--;
    }
    return window;
}

// ---------------------------------------------------------------------------
// Close and Move

void close_window(const char* rest, bool alone)
{
    redraw_last_row();
    int window = windows.count == 2 && alone ? 1 : selected_window(rest);
    if (window < 1) {
        msg_show_text("You cannot close the main window.");
        return;
    }
    if (window >= windows.count) {
        msg_show_text("Window improperly selected.");
        return;
    }
    if (!let_buffer_go(window))
        return;
    if (window == windows.current)
        mark_remove();
    win_close(window);
    drop_marks_of_window(window, true);
    note_lines_changed();
    msg_show_queued(); // what the save had to say besides its report
}

// A match window's line leads to its line in the window it was made from:
// the cursor goes there, at the same place in the line when the line is an
// unchanged copy of it.  False when the current window is no match window
// or its source is gone.
bool move_to_source(void)
{
    int source = -1, number = 0;
    bool copy = false;
    if (!window_match_source(windows.current, view.current_line, &source, &number, &copy))
        return false;
    int offset = copy ? view.cursor_offset : 0;
    load_window_state(source);
    win_show_current();
    int here = current_line_number();
    if (number > here)
        move_down(number - here);
    else if (number < here)
        cursor_up(here - number);
    int length = view.current_line == windows.current_head ? 0 : view.current_line->length;
    view.cursor_offset = offset < length ? offset : length;
    place_cursor();
    return true;
}

void move_to_window(const char* rest, bool alone)
{
    redraw_last_row();
    if (alone && move_to_source())
        return;
    int target;
    if (alone) {
        target = windows.current == 0 ? windows.count - 1 : windows.current - 1;
    } else {
        target = selected_window(rest);
        if (target < 0)
            target = 0;
    }
    if (target > windows.count - 1)
        target = windows.count - 1;
    load_window_state(target);
    win_show_current();
}

// ---------------------------------------------------------------------------
// Open

// The rest, blanks skipped, may begin with an option word: "-b" binary,
// "-h" hex, "-i" and a line number (values below 1 count as 1).  What
// follows the option word and its blanks (or, without one, the rest itself)
// is the file's name; *name points there ("": none, it is asked for).
open_options parse_open_options(const char* rest, const char** name)
{
    open_options options = {false, KIND_TEXT, 0};
    while (is_blank(*rest))
        rest++;
    *name = rest;
    if (*rest != '-')
        return options;
    const char* dash = rest;
    const char* after = dash;
    while (*after && !is_blank(*after))
        after++;
    while (is_blank(*after))
        after++;
    *name = after;
    if (dash[1] == 'b') {
        options.kind_chosen = true;
        options.kind = KIND_BINARY;
    } else if (dash[1] == 'h') {
        options.kind_chosen = true;
        options.kind = KIND_HEX;
    } else if (dash[1] == 'i') {
        long long line = 0;
        for (const char* d = dash + 2; isdigit(static_cast<unsigned char>(*d)) && line < INT_MAX; d++)
            line = line * 10 + (*d - '0');
        options.start_line = line < 1 ? 1 : line > INT_MAX ? INT_MAX : static_cast<int>(line);
    }
    return options;
}

// The new current window at its start line (the caller has opened it).
void go_to_start_line(int start_line)
{
    if (start_line - 1 > 0)
        move_down(start_line - 1);
}

// A second window on a copy of the current buffer, converted to the kind
// an option chose.
void open_copy(const open_options& options)
{
    const window_record* from = current_window_record();
    int from_kind = from->buffer_kind;
    int kind = options.kind_chosen ? options.kind : from_kind;
    int is_directory = from->is_directory;
    char title[NAME_SIZE];
    if (!copy_name(title, from->file_name ? from->file_name : ""))
        title[0] = '\0';
    line_record* head = new_head();
    copy_line_list(windows.current_head, head, from_kind, kind);
    if (win_open(title, head, kind) < 0) {
        free_line_list(head);
        return;
    }
    window_file listing = {};
    listing.kind = kind;
    listing.is_directory = is_directory;
    listing.lines = -1;
    window_take_file(windows.current, &listing);
    go_to_start_line(options.start_line);
}

// Open refused for want of rows: the command fails with the bell.
void refuse_for_rows(void)
{
    note_failure();
    redraw_last_row();
    ring_bell();
}

// The rest of an Open answer: what follows the letter, or the whole word
// when the answer spells "open" out ("op", "open").
const char* open_rest(const char* answer)
{
    static const char word[] = "open";
    int length = 0;
    while (answer[length] && !is_blank(answer[length]))
        length++;
    bool spelled = length >= 2 && length <= 4;
    for (int i = 0; spelled && i < length; i++)
        spelled = tolower(static_cast<unsigned char>(answer[i])) == word[i];
    return answer + (spelled ? length : 1);
}

branch_result open_window(const char* answer)
{
    const char* rest = open_rest(answer);
    if (spare_window_rows() <= 3) {
        refuse_for_rows();
        return BRANCH_DONE;
    }
    if (windows.count >= MAX_WINDOWS) {
        msg_show_text("You must close a window first.");
        return BRANCH_ASK_AGAIN;
    }
    if (!win_can_open()) {
        refuse_for_rows();
        return BRANCH_DONE;
    }
    const char* given = "";
    open_options options = parse_open_options(rest, &given);
    mark_remove();
    char name[ANSWER_SIZE];
    if (given[0]) {
        // "o NAME": the text after the letter is the answer.
        if (!copy_name(name, given)) {
            redraw_last_row();
            msg_show_text("The file name is too long.");
            return BRANCH_ASK_AGAIN;
        }
    } else if (read_input_line(OPEN_PROMPT, name, sizeof name, true) < 0) {
        name[0] = '\0';
    } else if (input_cancelled()) {
        redraw_last_row();
        return BRANCH_DONE;
    }
    strip_quotes(name);
    bool fits = expand_home(name);
    redraw_last_row();
    if (!fits) {
        msg_queuef("File name too long: %s", name);
        msg_show();
        return BRANCH_ASK_AGAIN;
    }
    if (!name[0]) {
        open_copy(options);
        return BRANCH_DONE;
    }
    int kind = options.kind_chosen ? options.kind : KIND_TEXT;
    return open_file_window(name, kind, options.start_line, NAME_TYPED) == OPEN_UNREADABLE
               ? BRANCH_ASK_AGAIN
               : BRANCH_DONE;
}

// ---------------------------------------------------------------------------
// Spawn

void report_start_failure(const char* program, int error)
{
    if (error)
        msg_queuef("Unable to run %s. %s", program, strerror(error));
}

// What a run left to say, shown; the journal records that it was shown.
void show_after_run(void)
{
    if (msg_queued_count() == 0)
        return;
    journal_note_question();
    msg_show();
}

// A replayed Spawn: nothing runs; the user hears of it after the replay,
// and where the recorded run showed a message, so does the replay.
void pass_over_in_replay(const std::string& what)
{
    journal_notice(("Not run again by the recovery: " + what).c_str());
    if (journal_recorded_question() == QUESTION_ASKED) {
        msg_queuef("Not run again by the recovery: %s", what.c_str());
        msg_show();
    }
}

// The command as the user typed it, run by the command interpreter.
void run_command(const char* command)
{
    if (journal_replaying()) {
        pass_over_in_replay(command);
        return;
    }
    display_leave_clearing(0);
    const char* const argv[] = {COMMAND_INTERPRETER, "-c", command, nullptr};
    int error = 0;
    run_on_terminal(argv, &error);
    sleep(1);
    display_return();
    report_start_failure(COMMAND_INTERPRETER, error);
    show_after_run();
}

// The shell of the "shell" setting in a "Subprocess" window of its own,
// closed again when the shell ends.
void run_shell(void)
{
    char shell[NAME_SIZE];
    if (!copy_name(shell, editing_setup.shell))
        shell[0] = '\0';
    strip_quotes(shell);
    if (!expand_home(shell)) {
        msg_queuef("File name too long: %s", shell);
        msg_show();
        return;
    }
    if (!shell[0]) {
        memcpy(shell, COMMAND_INTERPRETER, sizeof COMMAND_INTERPRETER);
    }
    redraw_last_row();
    line_record* head = new_head();
    int subprocess = win_open(SUBPROCESS_TITLE, head, KIND_TEXT);
    if (subprocess < 0) {
        free_line_list(head);
        ring_bell();
        return;
    }
    if (journal_replaying()) {
        win_close(subprocess);
        drop_marks_of_window(subprocess, true);
        note_lines_changed();
        pass_over_in_replay(std::string("the shell ") + shell);
        return;
    }
    // The shell starts on the new window's rows, cleared.
    display_leave_clearing(view.first_row);
    const char* const argv[] = {shell, nullptr};
    int error = 0;
    run_on_terminal(argv, &error);
    display_return();
    win_close(subprocess);
    drop_marks_of_window(subprocess, true);
    note_lines_changed();
    report_start_failure(shell, error);
    show_after_run();
}

// "S" and a command after its first word runs the command; "S" alone (or
// with nothing after the first word) the shell.
branch_result spawn(const char* answer)
{
    const char* at = answer;
    while (*at && !is_blank(*at))
        at++;
    while (is_blank(*at))
        at++;
    if (*at) {
        run_command(at);
        return BRANCH_ASK_AGAIN;
    }
    if (windows.count >= MAX_WINDOWS) {
        msg_show_text("You must close a window first.");
        return BRANCH_ASK_AGAIN;
    }
    run_shell();
    return BRANCH_DONE;
}

} // namespace

int do_window_command(int)
{
    for (;;) {
        char answer[ANSWER_SIZE];
        int length = read_input_line(WINDOW_PROMPT, answer, sizeof answer, true);
        if (length < 0)
            answer[0] = '\0';
        const char* start = answer;
        while (is_blank(*start))
            start++;
        if (!*start) {
            redraw_last_row();
            return 0;
        }
        const char* rest = start + 1;
        bool alone = *rest == '\0';
        branch_result result = BRANCH_ASK_AGAIN;
        switch (tolower(static_cast<unsigned char>(*start))) {
        case 'c':
            close_window(rest, alone);
            result = BRANCH_DONE;
            break;
        case 'm':
            move_to_window(rest, alone);
            result = BRANCH_DONE;
            break;
        case 'o':
            result = open_window(start);
            break;
        case 's':
            result = spawn(start);
            break;
        default:
            break;
        }
        if (result == BRANCH_DONE)
            return 0;
    }
}

int open_file_window(char* name, int kind, int start_line, int name_form, bool further)
{
    if (spare_window_rows() <= 3 || !win_can_open())
        return OPEN_NO_ROOM; // nothing is read for a window that cannot open
    line_record* head = new_head();
    window_file file;
    // While a journal is replayed, the file is read as it recorded it.
    if (journal_load_window(name, head, kind, name_form, &file) == LOAD_FAILED) {
        free_line_list(head);
        msg_show_queued();
        return OPEN_UNREADABLE;
    }
    if (win_open(name, head, file.kind) < 0) {
        free_line_list(head);
        unmap_file(file.image); // after the lines: they may live in its slab
        return OPEN_NO_ROOM;
    }
    window_take_file(windows.current, &file);
    if (start_line > 0) {
        go_to_start_line(start_line);
    } else if (file.bookmark[0]) {
        // A line beyond the end is the end of the buffer, an offset beyond
        // its line the line's end.
        go_to_line(file.bookmark_line, file.bookmark_offset);
    }
    journal_note_file(windows.current, name, file.kind,
                      file.bookmark[0] ? file.bookmark_line : 0,
                      file.bookmark[0] ? file.bookmark_offset : 0, further);
    msg_show_queued();
    return 0;
}

void drop_marks_of_window(int window, bool window_closed)
{
    int kept = 0;
    for (int i = 0; i < editing.mark_count; i++) {
        mark_entry mark = editing.marks[i];
        if (mark.window == window)
            continue;
        if (window_closed && mark.window > window)
            mark.window--;
        editing.marks[kept++] = mark;
    }
    editing.mark_count = kept;
}
