// The handlers of the command table for the commands carried out at the
// Command prompt itself: HELP, the parameter commands, CALC, DATE, TIME,
// BYTE, FILE, BIGGER, SMALLER, LOAD, UNLOAD, SORT, BOOK, DELETE, and the
// calls into the features that GREP, PERG, CD, PWD and SUBST belong to.
// The dispatcher has refused what the row's flags refuse before a handler
// runs; each handler reads its argument from the command line and answers
// COMMAND_GOES_ON, or COMMAND_KEEPS_SCREEN when what it drew must stay.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The first word of the argument, or "" when there is none.
std::string first_word(const char* argument)
{
    const char* end = argument;
    while (*end && !is_white_space(*end))
        end++;
    return std::string(argument, static_cast<size_t>(end - argument));
}

int argument_of_line(void)
{
    return argument_number(command_line.text + command_line.scan,
                           command_line.length - command_line.scan);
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

// BIGGER and SMALLER: no argument (or 0) counts as 1.
void resize(bool bigger)
{
    int n = argument_of_line();
    if (n == 0)
        n = 1;
    if (bigger)
        win_grow(n);
    else
        win_shrink(n);
}

// LOAD and UNLOAD: the file named by the argument or asked for.
void key_file(bool load)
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
        msg_show_text("The file name is too long.");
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
                         parameter_keywords, parameter_count, "parameter");
}

// STORE and RESTORE: a parameter, or none for all.  A word that is not one
// leaves the matcher's message on the screen.
int settings_file_command(bool store)
{
    int number = parameter_word(nullptr);
    if (number < KEYWORD_NONE)
        return COMMAND_KEEPS_SCREEN;
    if (store) {
        store_settings(number);
    } else {
        restore_settings(number);
        if (number == KEYWORD_NONE)
            hint_repaint();
    }
    return COMMAND_GOES_ON;
}

// GREP and PERG: a match window of its own draws everything itself.
int match_window(bool perg)
{
    return grep_command(perg) == 1 ? COMMAND_KEEPS_SCREEN : COMMAND_GOES_ON;
}

} // namespace

int help_command(void)
{
    show_help(command_line.text + command_line.scan);
    return COMMAND_GOES_ON;
}

int set_command(void)
{
    int number = parameter_word(nullptr);
    if (number == KEYWORD_NONE)
        number = parameter_word("Set what");
    if (number < KEYWORD_NONE)
        return COMMAND_KEEPS_SCREEN;
    set_parameter(number, command_line.text, COMMAND_LINE_SIZE, &command_line.length,
                  &command_line.scan);
    return COMMAND_GOES_ON;
}

int show_command(void)
{
    int number = parameter_word(nullptr);
    if (number < KEYWORD_NONE)
        return COMMAND_KEEPS_SCREEN;
    if (number == PARAMETER_KEYS)
        show_key_definitions();
    else
        show_parameters(number);
    return COMMAND_GOES_ON;
}

int store_command(void)
{
    return settings_file_command(true);
}

int restore_command(void)
{
    return settings_file_command(false);
}

int calc_command(void)
{
    char output[COMMAND_LINE_SIZE] = "";
    bool at_end = view.current_line == windows.current_head;
    int ok = calculate(at_end ? nullptr : view.current_line->text,
                       at_end ? 0 : view.current_line->length, output, sizeof output);
    if (ok < 0)
        return COMMAND_GOES_ON; // nothing was calculated
    output[sizeof output - 1] = '\0';
    set_paste_text(output, static_cast<int>(strlen(output)));
    if (ok == 0)
        note_failure();
    return COMMAND_GOES_ON;
}

int date_command(void)
{
    char text[64];
    date_text(text, sizeof text);
    char date[16];
    snprintf(date, sizeof date, "%2.2s-%3.3s-%4.4s", text + 8, text + 4, text + 20);
    set_paste_text(date, static_cast<int>(strlen(date)));
    return COMMAND_GOES_ON;
}

int time_command(void)
{
    char text[64];
    date_text(text, sizeof text);
    char clock[16];
    snprintf(clock, sizeof clock, "%8.8s", text + 11);
    set_paste_text(clock, static_cast<int>(strlen(clock)));
    return COMMAND_GOES_ON;
}

int grep_window_command(void)
{
    return match_window(false);
}

int perg_window_command(void)
{
    return match_window(true);
}

int byte_command(void)
{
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
    window_set_modified();
    return COMMAND_GOES_ON;
}

// "d": the directory part, "n": the name part, anything else the whole name.
int file_command(void)
{
    std::string word = first_word(command_argument());
    char first = word.empty() ? 'n' : word[0];
    char which = static_cast<char>(tolower(static_cast<unsigned char>(first)));
    clear_text_block(&model.paste_buffer);
    const window_record* w = &windows.table[windows.current];
    const char* file_name = w->file_name ? w->file_name : "";
    std::string text;
    if (w->is_directory) {
        if (view.current_line == windows.current_head) {
            note_failure();
            ring_bell();
            return COMMAND_GOES_ON;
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
    return COMMAND_GOES_ON;
}

int cd_command(void)
{
    change_directory(command_argument());
    return COMMAND_GOES_ON;
}

int pwd_command(void)
{
    show_current_directory();
    return COMMAND_GOES_ON;
}

int bigger_command(void)
{
    resize(true);
    return COMMAND_GOES_ON;
}

int smaller_command(void)
{
    resize(false);
    return COMMAND_GOES_ON;
}

int load_command(void)
{
    key_file(true);
    return COMMAND_GOES_ON;
}

int unload_command(void)
{
    key_file(false);
    return COMMAND_GOES_ON;
}

int sort_command(void)
{
    const char* argument = command_argument();
    bool descending = tolower(static_cast<unsigned char>(argument[0])) == 'r';
    if (sort_lines(descending) >= 0)
        window_set_modified();
    return COMMAND_GOES_ON;
}

int book_command(void)
{
    const window_record* w = current_window_record();
    std::string name = std::string(w->file_name ? w->file_name : "") + ".KQbookmark";
    window_rename(windows.current, w->file_name, name.c_str());

    if (window_write_bookmark(windows.current) < 0)
        msg_show_queued();
    return COMMAND_GOES_ON;
}

int delete_command(void)
{
    delete_marked_files();
    return COMMAND_GOES_ON;
}

int subst_command(void)
{
    substitute_command(command_argument());
    return COMMAND_GOES_ON;
}
