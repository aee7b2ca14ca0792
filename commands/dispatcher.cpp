// The line-mode command dispatcher: reads a line at the Command prompt,
// recognises its command word by unambiguous abbreviation (the first four
// letters count), refuses it as its row's flags say, and runs the row's
// handler (simple_commands.cpp, file_commands.cpp, or a call into the
// feature it belongs to).  The keyword matcher serves the parameter words of
// SET, SHOW, STORE and RESTORE too.  The command line is a fixed 512-byte
// buffer that the input line editor never fills past 511 bytes; every text
// made from it is bounded by the buffer it goes into.
//
// Adding a command: one handler and one row of the command table below.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "keyboard/keyboard.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

command_line_state command_line;

namespace {

constexpr int KEYWORD_LETTERS = 4; // letters of a keyword that count
const char COMMAND_PROMPT[] = "Command";

int prompt_row = 0; // the screen row a command word was last typed on; 0: none

// The row the prompt was typed on, drawn from the buffer again: the
// current window's last row, and the row of the prompt itself when the
// command moved the window's end (the key hint's row given back).
void redraw_prompt_row(void)
{
    if (windows.current < 0)
        return;
    hint_rows(windows.current, view.last_row, view.last_row);
    if (prompt_row > 0 && prompt_row != view.last_row)
        hint_screen_row(prompt_row);
}

// "Ambiguous command. It matches 'calc' and 'cd'."
std::string ambiguity_message(const char* kind, const char* const* table, const bool* candidate,
                              int entries)
{
    int remaining = 0;
    for (int i = 0; i < entries; i++)
        remaining += candidate[i] ? 1 : 0;
    std::string text = std::string("Ambiguous ") + kind + ". It matches ";
    int listed = 0;
    for (int i = 0; i < entries; i++) {
        if (!candidate[i])
            continue;
        listed++;
        if (listed == remaining && remaining > 1)
            text += "and ";
        text += "'";
        text += table[i];
        if (listed == remaining)
            text += "'.";
        else if (listed == remaining - 1)
            text += "' ";
        else
            text += "', ";
    }
    return text;
}

// Whether the command line begins with the whole keyword: commands that
// destroy cannot be abbreviated, nor typed after blanks.
bool spelled_out(const char* keyword, const command_args& args)
{
    for (int i = 0; i < KEYWORD_LETTERS; i++) {
        if (i >= args.length)
            return false;
        if (tolower(static_cast<unsigned char>(args.text[i])) != keyword[i])
            return false;
    }
    return true;
}

bool listing_has_marks(void)
{
    for (const line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
        if (l->flags & LINE_MARKED)
            return true;
    return false;
}

// Refuses the command as its row's flags say, with the refusal's message:
// true when it is not to run.
bool refused(const command_row& row, const command_args& args)
{
    bool listing = in_directory_window();
    if ((row.flags & COMMAND_NOT_IN_LISTING) && listing) {
        ring_bell();
        msg_show_text(row.refusal);
        return true;
    }
    if ((row.flags & COMMAND_ONLY_IN_LISTING) && !listing) {
        msg_show_text(row.refusal);
        return true;
    }
    if ((row.flags & COMMAND_NEEDS_MARKS) && !listing_has_marks()) {
        msg_show_text("There are no files marked for deletion.");
        return true;
    }
    if ((row.flags & COMMAND_SPELLED_OUT) && !spelled_out(row.keyword, args)) {
        std::string text =
            std::string("You cannot abbreviate the ") + row.name + " command; it's too dangerous.";
        msg_show_text(text.c_str());
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The command table: keyword, whole word, handler, flags, refusal, name.  The order is
// the commands' numbers and the order in which an ambiguous word lists
// them.

constexpr command_row rows[] = {
    {"exit", "exit", exit_command, COMMAND_MAY_END, nullptr, nullptr},
    {"quit", "quit", quit_command, COMMAND_MAY_END, nullptr, nullptr},
    {"help", "help", help_command, 0, nullptr, nullptr},
    {"set", "set", set_command, 0, nullptr, nullptr},
    {"show", "show", show_command, 0, nullptr, nullptr},
    {"stor", "store", store_command, 0, nullptr, nullptr},
    {"rest", "restore", restore_command, 0, nullptr, nullptr},
    {"incl", "include", include_command, COMMAND_NOT_IN_LISTING,
     "You can't INCLUDE a file in a directory listing.", nullptr},
    {"writ", "write", write_command, COMMAND_NOT_IN_LISTING,
     "You cannot WRITE a directory, sorry.", nullptr},
    {"calc", "calculate", calc_command, 0, nullptr, nullptr},
    {"date", "date", date_command, 0, nullptr, nullptr},
    {"time", "time", time_command, 0, nullptr, nullptr},
    {"abor", "abort", abort_command, COMMAND_MAY_END, nullptr, nullptr},
    {"grep", "grep", grep_window_command, 0, nullptr, nullptr},
    {"byte", "byte", byte_command, COMMAND_NOT_IN_LISTING,
     "You cannot insert data into a directory, sorry.", nullptr},
    {"file", "file", file_command, 0, nullptr, nullptr},
    {"trim", "trim", trim_command, COMMAND_NOT_IN_LISTING, "You cannot TRIM a directory listing.",
     nullptr},
    {"cd", "cd", cd_command, 0, nullptr, nullptr},
    {"pwd", "pwd", pwd_command, 0, nullptr, nullptr},
    {"bigg", "bigger", bigger_command, 0, nullptr, nullptr},
    {"smal", "smaller", smaller_command, 0, nullptr, nullptr},
    {"load", "load", load_command, 0, nullptr, nullptr},
    {"unlo", "unload", unload_command, 0, nullptr, nullptr},
    {"sort", "sort", sort_command, COMMAND_SPELLED_OUT, nullptr, "SORT"},
    {"book", "bookmark", book_command, COMMAND_NOT_IN_LISTING,
     "You cannot BOOK a directory listing.", nullptr},
    {"dele", "delete", delete_command,
     COMMAND_ONLY_IN_LISTING | COMMAND_NEEDS_MARKS | COMMAND_SPELLED_OUT,
     "The DELETE command only applies to directory-mode windows.", "DELETE"},
    {"perg", "perg", perg_window_command, 0, nullptr, nullptr},
    {"subs", "substitute", subst_command, COMMAND_NOT_IN_LISTING,
     "You cannot make substitutions in a directory listing.", nullptr},
    {"undo", "undo", undo_command, COMMAND_NOT_IN_LISTING,
     "A directory listing has nothing to undo.",
     nullptr},
    {"redo", "redo", redo_command, COMMAND_NOT_IN_LISTING,
     "A directory listing has nothing to redo.",
     nullptr},
};

constexpr int ROW_COUNT = static_cast<int>(sizeof rows / sizeof rows[0]);

constexpr std::array<const char*, ROW_COUNT> keywords = keywords_of(rows);

// A refusal needs its message, a spelled-out command its name.
constexpr bool rows_complete(void)
{
    for (const command_row& row : rows) {
        if (!row.keyword || !row.word)
            return false;
        for (int i = 0; row.keyword[i]; i++)
            if (row.word[i] != row.keyword[i])
                return false;
        if ((row.flags & (COMMAND_NOT_IN_LISTING | COMMAND_ONLY_IN_LISTING)) && !row.refusal)
            return false;
        if ((row.flags & COMMAND_SPELLED_OUT) && !row.name)
            return false;
    }
    return true;
}
static_assert(rows_complete(),
              "a command row lacks its keyword, its whole word (beginning with the keyword), "
              "refusal or name");
static_assert(ROW_COUNT <= MAX_KEYWORDS, "more commands than match_keyword can tell apart");

// The handler's view of the command line: the line, where the command
// word ended and the argument after it.
command_args arguments_of(const command_line_state& c)
{
    int scan = c.scan < 0 ? 0 : (c.scan > c.length ? c.length : c.scan);
    const char* argument = c.text + scan + skip_to_argument(c.text + scan, c.length - scan);
    return command_args{c.text, c.length, scan, argument};
}

// Whether the word typed for a command (from the line's first non-blank to
// the scan) is the beginning of the command's whole word, every letter: a
// word that goes on otherwise ("quux", "undo") names no command.  The
// substitution shortcut has no word.
bool word_fits(const command_row& row, const command_line_state& c)
{
    int at = 0;
    while (at < c.scan && is_white_space(c.text[at]))
        at++;
    for (int i = 0; at + i < c.scan; i++) {
        char typed = static_cast<char>(tolower(static_cast<unsigned char>(c.text[at + i])));
        if (!row.word[i] || row.word[i] != typed)
            return false;
    }
    return true;
}

// The index of "subs" in a keyword table; -1 when it has none.
int substitution_entry(const char* const* table, int entries)
{
    for (int i = 0; i < entries; i++)
        if (strcmp(table[i], "subs") == 0)
            return i;
    return -1;
}

} // namespace

const command_row* const command_table = rows;
const int command_count = ROW_COUNT;
const char* const* const command_keywords = keywords.data();

// ---------------------------------------------------------------------------
// The dispatcher

bool run_line_command(void)
{
    command_line_state& c = command_line;
    int number = match_keyword(COMMAND_PROMPT, c.text, COMMAND_LINE_SIZE, &c.length, &c.scan,
                               command_keywords, command_count, "command");
    if (number < 0)
        return false;
    const command_row& row = rows[number];
    if (!word_fits(row, c)) {
        msg_show_text("Unrecognized command. Try 'help'.");
        redraw_prompt_row();
        return false;
    }
    command_args args = arguments_of(c);
    command_outcome result = refused(row, args) ? COMMAND_GOES_ON : row.handler(args);
    if (result == COMMAND_ENDS_EDITING && (row.flags & COMMAND_MAY_END))
        return true;
    if (result != COMMAND_KEEPS_SCREEN)
        redraw_prompt_row();
    return false;
}

int command_number(const char* keyword)
{
    for (int i = 0; i < ROW_COUNT; i++)
        if (strcmp(rows[i].keyword, keyword) == 0)
            return i;
    return -1;
}

int match_keyword(const char* prompt, char* buffer, int size, int* length, int* scan,
                  const char* const* table, int entries, const char* kind)
{
    if (prompt) {
        prompt_row = windows.current >= 0 ? view.last_row : 0;
        int typed = read_input_line(prompt, buffer, size, true);
        if (typed <= 0) {
            redraw_prompt_row();
            return KEYWORD_NONE;
        }
        *length = typed;
        *scan = 0;
        // s/old/new/ at the Command prompt is the substitution command.
        int subst = substitution_entry(table, entries);
        if (prompt[0] == 'C' && subst >= 0 && typed >= 5 &&
            (buffer[0] == 's' || buffer[0] == 'S') && !isalpha(static_cast<unsigned char>(buffer[1]))) {
            buffer[0] = ' ';
            return subst;
        }
    }
    int end = *length < size ? *length : size - 1;
    int at = *scan < 0 ? 0 : *scan;
    while (at < end && is_white_space(buffer[at]))
        at++;
    if (at >= end) {
        redraw_prompt_row();
        return KEYWORD_NONE;
    }

    bool candidate[MAX_KEYWORDS];
    if (entries > static_cast<int>(sizeof candidate))
        entries = static_cast<int>(sizeof candidate);
    for (int i = 0; i < entries; i++)
        candidate[i] = true;
    for (int k = 0; k < KEYWORD_LETTERS; k++) {
        char typed = static_cast<char>(tolower(static_cast<unsigned char>(buffer[at + k])));
        int remaining = 0, last = -1;
        for (int i = 0; i < entries; i++) {
            // A keyword shorter than k + 1 letters has ended: its NUL never
            // equals a typed character.
            if (candidate[i] && (strlen(table[i]) <= static_cast<size_t>(k) || table[i][k] != typed))
                candidate[i] = false;
            if (candidate[i]) {
                remaining++;
                last = i;
            }
        }
        if (remaining == 0) {
            std::string text = std::string("Unrecognized ") + kind + ". Try 'help'.";
            msg_show_text(text.c_str());
            redraw_prompt_row();
            return KEYWORD_UNRECOGNIZED;
        }
        if (remaining == 1) {
            int word_end = at + k;
            while (word_end < end && !is_white_space(buffer[word_end]))
                word_end++;
            *scan = word_end;
            return last;
        }
        int next = at + k + 1;
        if (next >= end || is_white_space(buffer[next]) || k == KEYWORD_LETTERS - 1) {
            std::string text = ambiguity_message(kind, table, candidate, entries);
            msg_show_text(text.c_str());
            redraw_prompt_row();
            return KEYWORD_AMBIGUOUS;
        }
    }
    return KEYWORD_AMBIGUOUS; // not reached: the last letter decides above
}

int skip_to_argument(const char* text, int length)
{
    int at = 0;
    while (at < length && text[at] && !is_white_space(text[at]))
        at++;
    while (at < length && text[at] && is_white_space(text[at]))
        at++;
    return at;
}

int argument_number(const char* text, int length, bool* number_given)
{
    if (number_given)
        *number_given = true;
    int at = skip_to_argument(text, length);
    if (at >= length || !text[at])
        return 0;
    // The argument runs to the end of the line; only its leading number counts.
    std::string argument(text + at, static_cast<size_t>(length - at));
    const char* start = argument.c_str();
    char* stop = nullptr;
    errno = 0;
    long value = strtol(start, &stop, 10);
    if (stop == start) {
        ring_bell();
        size_t word = strcspn(start, " \t");
        msg_queuef("'%.*s' is not a number.", static_cast<int>(word < 60 ? word : 60), start);
        if (number_given)
            *number_given = false;
        return 0;
    }
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void set_paste_text(const char* text, int length)
{
    clear_text_block(&model.paste_buffer);
    line_record* line = length > 0 ? new_line_text(text, length) : new_line();
    insert_line_after(line, &model.paste_buffer.lines);
    model.paste_buffer.line_count = 1;
    model.paste_buffer.direction = 1;
}

void reset_command_state(void)
{
    command_line.text[0] = '\0';
    command_line.length = 0;
    command_line.scan = 0;
    command_line.fixed_time = 0;
    command_line.abandoned = false;
    reset_parameters();
    reset_settings_state();
}
