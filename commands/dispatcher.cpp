// The line-mode command dispatcher: reads a line at the Command prompt,
// recognises its command word by unambiguous abbreviation (the first four
// letters count), carries out the simple commands itself and hands the
// others on.  The keyword matcher serves the parameter words of SET, SHOW,
// STORE and RESTORE too.  The command line is a fixed 512-byte buffer that
// the input line editor never fills past 511 bytes; every text made from it
// is bounded by the buffer it goes into.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

command_line_state command_line;

// The commands in number order; entries count on at most four letters,
// the shorter ones end with their NUL.
const char* const command_keywords[COMMAND_COUNT] = {
    "exit", "quit", "help", "set",  "show", "stor", "rest", "incl", "writ", "calc",
    "date", "time", "abor", "grep", "byte", "file", "trim", "cd",   "pwd",  "bigg",
    "smal", "load", "unlo", "sort", "book", "dele", "perg", "subs",
};

// The parameters in number order.  "box " ends in a blank so that a typed
// "box" is unique after three letters.
const char* const parameter_keywords[PARAMETER_COUNT] = {
    "shel", "tabs", "wrap", "sect", "word", "page", "para", "sear",
    "stab", "clos", "pare", "defa", "auto", "cfri", "box ", "awrp",
    "case", "over", "grep", "wild", "posi", "modi", "vers", "keys",
};

namespace {

constexpr int KEYWORD_LETTERS = 4; // letters of a keyword that count
const char COMMAND_PROMPT[] = "Command";

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void show_message(const char* text)
{
    msg_queue(text);
    msg_show();
}

// Shows whatever a called operation queued and did not show.
void show_queued_messages(void)
{
    if (msg_queued_count() > 0)
        msg_show();
}

// The row the prompt was typed on, drawn from the buffer again.
void redraw_prompt_row(void)
{
    if (model.current_window >= 0)
        win_redraw_rows(model.current_window, view.last_row, view.last_row);
}

bool in_directory_window(void)
{
    return model.window_table[model.current_window].is_directory != 0;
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

// ---------------------------------------------------------------------------
// Commands carried out here

// The first word of the argument, or "" when there is none.
std::string first_word(const char* argument)
{
    const char* end = argument;
    while (*end && !is_blank(*end))
        end++;
    return std::string(argument, static_cast<size_t>(end - argument));
}

time_t clock_now(void)
{
    if (command_line.fixed_time != 0)
        return static_cast<time_t>(command_line.fixed_time);
    return time(nullptr);
}

// The fixed-width 24-character local date text, "Wed Jun 30 21:49:08 1993".
void date_text(char* out, size_t size)
{
    time_t now = clock_now();
    struct tm local;
    if (!localtime_r(&now, &local) ||
        strftime(out, size, "%a %b %e %H:%M:%S %Y", &local) != 24) {
        snprintf(out, size, "%s", "Thu Jan  1 00:00:00 1970");
    }
}

void date_command(void)
{
    char text[64];
    date_text(text, sizeof text);
    char date[16];
    snprintf(date, sizeof date, "%2.2s-%3.3s-%4.4s", text + 8, text + 4, text + 20);
    set_paste_text(date, static_cast<int>(strlen(date)));
}

void time_command(void)
{
    char text[64];
    date_text(text, sizeof text);
    char clock[16];
    snprintf(clock, sizeof clock, "%8.8s", text + 11);
    set_paste_text(clock, static_cast<int>(strlen(clock)));
}

int argument_of_line(void)
{
    return argument_number(command_line.text + command_line.scan,
                           command_line.length - command_line.scan);
}

void byte_command(void)
{
    if (in_directory_window()) {
        term_bell();
        show_message("You cannot insert data into a directory, sorry.");
        return;
    }
    int value = argument_of_line();
    if (value < 0)
        value = 0;
    if (value > 255)
        value = 255;
    char byte = static_cast<char>(value);
    editing.copy_pending = false;
    text_block block;
    init_text_block(&block);
    insert_line_after(new_line_text(&byte, 1), &block.lines);
    block.line_count = 1;
    block.direction = 1;
    insert_block(&block);
    clear_text_block(&block);
    set_modified();
}

// "d": the directory part, "n": the name part, anything else the whole name.
void file_command(void)
{
    std::string word = first_word(command_argument());
    char which = static_cast<char>(tolower(static_cast<unsigned char>(word.empty() ? 'n' : word[0])));
    clear_text_block(&model.paste_buffer);
    const window_record* w = &model.window_table[model.current_window];
    const char* file_name = w->file_name ? w->file_name : "";
    std::string text;
    if (w->is_directory) {
        if (view.current_line == model.current_head) {
            note_failure();
            term_bell();
            return;
        }
        int offset = listing_name_offset();
        std::string entry;
        if (view.current_line->length > offset)
            entry.assign(view.current_line->text + offset,
                         static_cast<size_t>(view.current_line->length - offset));
        if (which == 'd')
            text = file_name;
        else if (which == 'n')
            text = entry;
        else
            text = std::string(file_name) + entry;
    } else {
        const char* name_part = file_name_part(file_name);
        if (which == 'd')
            text.assign(file_name, static_cast<size_t>(name_part - file_name));
        else if (which == 'n')
            text = name_part;
        else
            text = file_name;
    }
    if (!text.empty())
        set_paste_text(text.data(), static_cast<int>(text.size()));
}

// BIGGER and SMALLER: no argument (or 0) counts as 1.
void resize_command(bool bigger)
{
    int n = argument_of_line();
    if (n == 0)
        n = 1;
    if (bigger)
        win_grow(n);
    else
        win_shrink(n);
}

void book_command(void)
{
    window_record* w = &model.window_table[model.current_window];
    std::string name = std::string(w->file_name ? w->file_name : "") + ".KQbookmark";
    if (w->bookmark_file)
        release(w->bookmark_file);
    w->bookmark_file = copy_string(name.c_str());
    save_window_state();
    if (!write_bookmark(model.current_window))
        show_queued_messages();
}

// Whether the command line begins with the whole keyword: commands that
// destroy cannot be abbreviated, nor typed after blanks.
bool spelled_out(const char* keyword)
{
    for (int i = 0; i < KEYWORD_LETTERS; i++) {
        if (i >= command_line.length)
            return false;
        if (tolower(static_cast<unsigned char>(command_line.text[i])) != keyword[i])
            return false;
    }
    return true;
}

void sort_command(void)
{
    if (!spelled_out("sort")) {
        show_message("You cannot abbreviate the SORT command; it's too dangerous.");
        return;
    }
    const char* argument = command_argument();
    bool descending = tolower(static_cast<unsigned char>(argument[0])) == 'r';
    if (sort_lines(descending) >= 0)
        set_modified();
}

bool listing_has_marks(void)
{
    for (const line_record* l = model.current_head->next; l != model.current_head; l = l->next)
        if (l->flags & LINE_MARKED)
            return true;
    return false;
}

void delete_command(void)
{
    if (!in_directory_window()) {
        show_message("The DELETE command only applies to directory-mode windows.");
        return;
    }
    if (!listing_has_marks()) {
        show_message("There are no files marked for deletion.");
        return;
    }
    if (!spelled_out("dele")) {
        show_message("You cannot abbreviate the DELETE command; it's too dangerous.");
        return;
    }
    delete_marked_files();
}

void calc_command(void)
{
    char output[COMMAND_LINE_SIZE] = "";
    bool at_end = view.current_line == model.current_head;
    int ok = calculate(at_end ? nullptr : view.current_line->text,
                       at_end ? 0 : view.current_line->length, output, sizeof output);
    if (ok < 0)
        return; // nothing was calculated
    output[sizeof output - 1] = '\0';
    set_paste_text(output, static_cast<int>(strlen(output)));
    if (ok == 0)
        note_failure();
}

// LOAD and UNLOAD: the file named by the argument or asked for.
void key_file_command(bool load)
{
    char name[NAME_SIZE];
    const char* argument = command_argument();
    if (argument[0]) {
        snprintf(name, sizeof name, "%s", argument);
    } else {
        const char* prompt = load ? "File to load key definitions from"
                                  : "File to unload key definitions to";
        if (read_input_line(prompt, name, sizeof name, true) <= 0)
            return;
    }
    strip_quotes(name);
    if (!expand_home(name)) {
        show_message("The file name is too long.");
        return;
    }
    if (load)
        def_load(name);
    else
        def_unload(name);
}

// The parameter word after SET, SHOW, STORE or RESTORE.
int parameter_word(const char* prompt)
{
    command_line_state& c = command_line;
    return match_keyword(prompt, c.text, COMMAND_LINE_SIZE, &c.length, &c.scan,
                         parameter_keywords, PARAMETER_COUNT, "parameter");
}

// 1 when the dispatcher is to end at once (an unrecognised or ambiguous
// parameter), else 0.
int set_command(void)
{
    int number = parameter_word(nullptr);
    if (number < KEYWORD_NONE)
        return 1;
    if (number == KEYWORD_NONE) {
        number = parameter_word("Set what");
        if (number < KEYWORD_NONE)
            return 1;
    }
    if (number >= 0 && number < PARAMETER_POSITION)
        set_parameter(number, command_line.text, COMMAND_LINE_SIZE, &command_line.length,
                      &command_line.scan);
    return 0;
}

int show_command(void)
{
    int number = parameter_word(nullptr);
    if (number < KEYWORD_NONE)
        return 1;
    if (number == PARAMETER_KEYS)
        show_key_definitions();
    else
        show_parameters(number);
    return 0;
}

int settings_command(bool store)
{
    int number = parameter_word(nullptr);
    if (number < KEYWORD_NONE)
        return 1;
    if (store) {
        store_settings(number);
    } else {
        restore_settings(number);
        if (number == KEYWORD_NONE)
            win_repaint_all();
    }
    return 0;
}

// Carries out command number; 1 or 0 is the dispatcher's result, and
// *redraw tells whether the prompt row is to be drawn again.
int carry_out(int number, bool* redraw)
{
    *redraw = true;
    switch (number) {
    case COMMAND_EXIT:
        if (exit_command() == 1)
            return 1;
        break;
    case COMMAND_QUIT:
        return quit_command();
    case COMMAND_ABORT:
        return abort_command();
    case COMMAND_HELP:
        show_help(command_line.text + command_line.scan);
        break;
    case COMMAND_SET:
        *redraw = set_command() == 0;
        break;
    case COMMAND_SHOW:
        *redraw = show_command() == 0;
        break;
    case COMMAND_STORE:
    case COMMAND_RESTORE:
        *redraw = settings_command(number == COMMAND_STORE) == 0;
        break;
    case COMMAND_INCLUDE:
        include_command();
        break;
    case COMMAND_WRITE:
        write_command();
        break;
    case COMMAND_CALC:
        calc_command();
        break;
    case COMMAND_DATE:
        date_command();
        break;
    case COMMAND_TIME:
        time_command();
        break;
    case COMMAND_GREP:
    case COMMAND_PERG:
        // A match window of its own draws everything itself.
        *redraw = grep_command(number == COMMAND_PERG) != 1;
        break;
    case COMMAND_BYTE:
        byte_command();
        break;
    case COMMAND_FILE:
        file_command();
        break;
    case COMMAND_TRIM:
        trim_command();
        break;
    case COMMAND_CD:
        change_directory(command_argument());
        break;
    case COMMAND_PWD:
        show_current_directory();
        break;
    case COMMAND_BIGGER:
    case COMMAND_SMALLER:
        resize_command(number == COMMAND_BIGGER);
        break;
    case COMMAND_LOAD:
    case COMMAND_UNLOAD:
        key_file_command(number == COMMAND_LOAD);
        break;
    case COMMAND_SORT:
        sort_command();
        break;
    case COMMAND_BOOK:
        book_command();
        break;
    case COMMAND_DELETE:
        delete_command();
        break;
    case COMMAND_SUBST:
        substitute_command(command_argument());
        break;
    default:
        break;
    }
    return 0;
}

struct command_defaults {
    command_defaults() { reset_command_state(); }
} defaults_at_start;

} // namespace

// ---------------------------------------------------------------------------
// The dispatcher

int run_line_command(void)
{
    command_line_state& c = command_line;
    int number = match_keyword(COMMAND_PROMPT, c.text, COMMAND_LINE_SIZE, &c.length, &c.scan,
                               command_keywords, COMMAND_COUNT, "command");
    if (number < 0)
        return 0;
    bool redraw = true;
    if (carry_out(number, &redraw) == 1)
        return 1;
    if (redraw)
        redraw_prompt_row();
    return 0;
}

// "enter-command" (and "^Z", which becomes it): a result of 1 ends the
// editing of the file.
int do_enter_command(int)
{
    return run_line_command();
}

int match_keyword(const char* prompt, char* buffer, int size, int* length, int* scan,
                  const char* const* table, int entries, const char* kind)
{
    if (prompt) {
        int typed = read_input_line(prompt, buffer, size, true);
        if (typed <= 0) {
            redraw_prompt_row();
            return KEYWORD_NONE;
        }
        *length = typed;
        *scan = 0;
        // s/old/new/ at the Command prompt is the substitution command.
        if (prompt[0] == 'C' && typed >= 5 && (buffer[0] == 's' || buffer[0] == 'S') &&
            !isalpha(static_cast<unsigned char>(buffer[1]))) {
            buffer[0] = ' ';
            return COMMAND_SUBST;
        }
    }
    int end = *length < size ? *length : size - 1;
    int at = *scan < 0 ? 0 : *scan;
    while (at < end && is_blank(buffer[at]))
        at++;
    if (at >= end) {
        redraw_prompt_row();
        return KEYWORD_NONE;
    }

    bool candidate[64];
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
            std::string text = std::string("Unrecognized ") + kind + ". Try 'help.'";
            show_message(text.c_str());
            redraw_prompt_row();
            return KEYWORD_UNRECOGNIZED;
        }
        if (remaining == 1) {
            int word_end = at + k;
            while (word_end < end && !is_blank(buffer[word_end]))
                word_end++;
            *scan = word_end;
            return last;
        }
        int next = at + k + 1;
        if (next >= end || is_blank(buffer[next]) || k == KEYWORD_LETTERS - 1) {
            std::string text = ambiguity_message(kind, table, candidate, entries);
            show_message(text.c_str());
            redraw_prompt_row();
            return KEYWORD_AMBIGUOUS;
        }
    }
    return KEYWORD_AMBIGUOUS; // not reached: the last letter decides above
}

int skip_to_argument(const char* text, int length)
{
    int at = 0;
    while (at < length && text[at] && !is_blank(text[at]))
        at++;
    while (at < length && text[at] && is_blank(text[at]))
        at++;
    return at;
}

int argument_number(const char* text, int length)
{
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
        term_bell();
        return 0;
    }
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

const char* command_argument(void)
{
    command_line_state& c = command_line;
    int scan = c.scan < 0 ? 0 : (c.scan > c.length ? c.length : c.scan);
    return c.text + scan + skip_to_argument(c.text + scan, c.length - scan);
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
}
