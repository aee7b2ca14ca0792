// The handlers of the command table for the commands carried out at the
// Command prompt itself: HELP, the parameter commands, CALC, DATE, TIME,
// BYTE, FILE, BIGGER, SMALLER, LOAD, UNLOAD, SORT, BOOK, DELETE, and the
// calls into the features that GREP, PERG, CD, PWD and SUBST belong to.
// The dispatcher has refused what the row's flags refuse before a handler
// runs; each handler reads its argument from the record it is given and
// answers COMMAND_GOES_ON, or COMMAND_KEEPS_SCREEN when what it drew must
// stay.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "calc/calc.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "help/help.h"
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

// The number after the command word; 0 for none.  An argument that is no
// number is refused: false, with the message shown.
bool argument_of_line(const command_args& args, int* number)
{
    bool given = true;
    *number = argument_number(args.text + args.scan, args.length - args.scan, &given);
    if (!given)
        msg_show_queued();
    return given;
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
void resize(bool bigger, const command_args& args)
{
    int n = 0;
    if (!argument_of_line(args, &n))
        return;
    if (n == 0)
        n = 1;
    if (bigger)
        win_grow(n);
    else
        win_shrink(n);
}

// LOAD and UNLOAD: the file named by the argument or asked for.
void key_file(bool load, const char* argument)
{
    char name[NAME_SIZE];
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

// The copy of the command line that SET, SHOW, STORE and RESTORE scan word
// by word (and into which SET reads a line it asks for).
struct parameter_line {
    char text[COMMAND_LINE_SIZE]; // the line, NUL-terminated
    int length;                   // bytes in text
    int scan;                     // index just after the last word recognised
};

parameter_line copy_of_line(const command_args& args)
{
    parameter_line line;
    line.length = args.length < COMMAND_LINE_SIZE ? args.length : COMMAND_LINE_SIZE - 1;
    memcpy(line.text, args.text, static_cast<size_t>(line.length));
    line.text[line.length] = '\0';
    line.scan = args.scan;
    return line;
}

// The parameter word after SET, SHOW, STORE or RESTORE.
int parameter_word(const char* prompt, parameter_line* line)
{
    return match_keyword(prompt, line->text, COMMAND_LINE_SIZE, &line->length, &line->scan,
                         parameter_keywords, parameter_count, "parameter");
}

// STORE and RESTORE: a parameter, or none for all.  A word that is not one
// leaves the matcher's message on the screen.
command_outcome settings_file_command(bool store, const command_args& args)
{
    parameter_line line = copy_of_line(args);
    int number = parameter_word(nullptr, &line);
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
command_outcome match_window(bool perg, const command_args& args)
{
    return grep_command(perg, args.argument) == 0 ? COMMAND_KEEPS_SCREEN : COMMAND_GOES_ON;
}

} // namespace

command_outcome help_command(const command_args& args)
{
    show_help(args.text + args.scan);
    return COMMAND_GOES_ON;
}

command_outcome set_command(const command_args& args)
{
    parameter_line line = copy_of_line(args);
    int number = parameter_word(nullptr, &line);
    if (number == KEYWORD_NONE)
        number = parameter_word("Set what", &line);
    if (number < KEYWORD_NONE)
        return COMMAND_KEEPS_SCREEN;
    set_parameter(number, line.text, COMMAND_LINE_SIZE, &line.length, &line.scan);
    return COMMAND_GOES_ON;
}

command_outcome show_command(const command_args& args)
{
    parameter_line line = copy_of_line(args);
    int number = parameter_word(nullptr, &line);
    if (number < KEYWORD_NONE)
        return COMMAND_KEEPS_SCREEN;
    if (number == PARAMETER_KEYS)
        show_key_definitions();
    else
        show_parameters(number);
    return COMMAND_GOES_ON;
}

command_outcome store_command(const command_args& args)
{
    return settings_file_command(true, args);
}

command_outcome restore_command(const command_args& args)
{
    return settings_file_command(false, args);
}

command_outcome calc_command(const command_args&)
{
    char output[CALC_OUTPUT_SIZE] = "";
    bool at_end = view.current_line == windows.current_head;
    int result = calculate(at_end ? nullptr : view.current_line->text,
                           at_end ? 0 : view.current_line->length, output, sizeof output);
    set_paste_text(output, static_cast<int>(strlen(output)));
    if (result < 0)
        note_failure();
    return COMMAND_GOES_ON;
}

command_outcome date_command(const command_args&)
{
    char text[64];
    date_text(text, sizeof text);
    char date[16];
    snprintf(date, sizeof date, "%2.2s-%3.3s-%4.4s", text + 8, text + 4, text + 20);
    set_paste_text(date, static_cast<int>(strlen(date)));
    return COMMAND_GOES_ON;
}

command_outcome time_command(const command_args&)
{
    char text[64];
    date_text(text, sizeof text);
    char clock[16];
    snprintf(clock, sizeof clock, "%8.8s", text + 11);
    set_paste_text(clock, static_cast<int>(strlen(clock)));
    return COMMAND_GOES_ON;
}

command_outcome grep_window_command(const command_args& args)
{
    return match_window(false, args);
}

command_outcome perg_window_command(const command_args& args)
{
    return match_window(true, args);
}

command_outcome byte_command(const command_args& args)
{
    int value = 0;
    // A word that is no number inserts no byte nobody asked for.
    if (!argument_of_line(args, &value))
        return COMMAND_GOES_ON;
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
command_outcome file_command(const command_args& args)
{
    std::string word = first_word(args.argument);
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
            msg_show_text("The cursor is on no entry of the listing.");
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

command_outcome cd_command(const command_args& args)
{
    change_directory(args.argument);
    return COMMAND_GOES_ON;
}

command_outcome pwd_command(const command_args&)
{
    show_current_directory();
    return COMMAND_GOES_ON;
}

command_outcome bigger_command(const command_args& args)
{
    resize(true, args);
    return COMMAND_GOES_ON;
}

command_outcome smaller_command(const command_args& args)
{
    resize(false, args);
    return COMMAND_GOES_ON;
}

command_outcome load_command(const command_args& args)
{
    key_file(true, args.argument);
    return COMMAND_GOES_ON;
}

command_outcome unload_command(const command_args& args)
{
    key_file(false, args.argument);
    return COMMAND_GOES_ON;
}

command_outcome sort_command(const command_args& args)
{
    bool descending = tolower(static_cast<unsigned char>(args.argument[0])) == 'r';
    if (sort_lines(descending) >= 0)
        window_set_modified();
    return COMMAND_GOES_ON;
}

command_outcome book_command(const command_args&)
{
    const window_record* w = current_window_record();
    std::string name = std::string(w->file_name ? w->file_name : "") + ".KQbookmark";
    window_rename(windows.current, w->file_name, name.c_str());

    if (window_write_bookmark(windows.current) < 0)
        msg_show_queued();
    return COMMAND_GOES_ON;
}

command_outcome delete_command(const command_args&)
{
    delete_marked_files();
    return COMMAND_GOES_ON;
}

command_outcome subst_command(const command_args& args)
{
    substitute_command(args.argument);
    return COMMAND_GOES_ON;
}
