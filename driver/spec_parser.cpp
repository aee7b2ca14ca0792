// The file-specification parser: takes the blank-separated words of a
// file specification apart one file at a time, applying the options it
// meets, turning each word into one or more names (a name, the lines of a
// list file, the matches of a wildcard pattern), and asking at the "File"
// prompt for a new file specification when the string is used up.
//
// Names never overrun the 512-byte name buffers: a word or list line that
// does not fit is refused with a message and skipped.
#include "driver/driver.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

file_spec_state file_specs;

namespace {

// "-t" is read as "-r" with the same value: the first " -t" becomes " -r".
bool turn_test_into_recover(char* text)
{
    size_t length = strlen(text);
    for (size_t i = 0; i + 1 < length; i++) {
        bool word_start = i == 0 || text[i - 1] == ' ';
        if (word_start && text[i] == '-' && (text[i + 1] == 't' || text[i + 1] == 'T')) {
            text[i + 1] = 'r';
            return true;
        }
    }
    return false;
}

// A whole decimal number, optionally signed; false for anything else.
bool parse_number(const char* text, int* value)
{
    char* end = nullptr;
    if (!*text)
        return false;
    long number = strtol(text, &end, 10);
    if (*end != '\0')
        return false;
    if (number > 2147483647L)
        number = 2147483647L;
    if (number < -2147483647L)
        number = -2147483647L;
    *value = static_cast<int>(number);
    return true;
}

// The value goes to the saver as typed: it expands "~" and variables and
// appends the "/", once.  A directory too long to hold is refused with the
// saver's message; backups then go beside the files.
void set_backups_from_option(const char* value)
{
    if (set_backups(true, value) < 0)
        set_backups(true, "");
}

void release_source(void)
{
    FILE* list = static_cast<FILE*>(file_specs.list_file);
    if (list && !file_specs.list_is_stdin)
        fclose(list);
    file_specs.list_file = nullptr;
    file_specs.list_is_stdin = false;
    if (file_specs.matches)
        close_matches(static_cast<match_list*>(file_specs.matches));
    file_specs.matches = nullptr;
    release(file_specs.source_word);
    file_specs.source_word = nullptr;
    file_specs.source_kind = SOURCE_NONE;
}

// The next line of the list file without its line end; lines too long for
// a name are refused and skipped.
bool next_list_line(char* name)
{
    FILE* list = static_cast<FILE*>(file_specs.list_file);
    if (!list)
        return false;
    std::string line;
    for (;;) {
        line.clear();
        int c;
        while ((c = getc(list)) != EOF && c != '\n')
            line += static_cast<char>(c);
        if (c == EOF && line.empty())
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < static_cast<size_t>(NAME_SIZE) && line.find('\0') == std::string::npos) {
            memcpy(name, line.c_str(), line.size() + 1);
            return true;
        }
        refuse_long_name(line.c_str());
    }
}

bool next_pattern_match(char* name)
{
    if (!file_specs.matches) {
        char pattern[NAME_SIZE];
        if (!copy_name(pattern, file_specs.source_word) || !expand_home(pattern))
            return false;
        file_specs.matches = open_matches(pattern);
        if (!file_specs.matches)
            return false;
        if (static_cast<match_list*>(file_specs.matches)->count == 0)
            msg_queuef("No files match %s.", file_specs.source_word);
    }
    match_list* list = static_cast<match_list*>(file_specs.matches);
    while (next_match(list, name)) {
        if (strcmp(file_name_part(name), "..") != 0)
            return true;
    }
    return false;
}

} // namespace

void start_source(const char* word)
{
    release_source();
    file_specs.source_word = copy_string(word);
    file_specs.source_done = false;
    if ((word[0] == '-') && (word[1] == 'f' || word[1] == 'F')) {
        file_specs.source_kind = SOURCE_LIST;
        const char* path = word + 2;
        if (!*path) {
            // A terminal would be read in raw mode: no key ends the list.
            if (isatty(STDIN_FILENO)) {
                msg_queue("Standard input is a terminal: give the list of names through a pipe "
                          "or a file.");
            } else {
                file_specs.list_file = stdin;
                file_specs.list_is_stdin = true;
            }
        } else {
            char name[NAME_SIZE];
            const char* why_not = nullptr;
            // A list that cannot be read yields no names, and says why
            // (missing, a FIFO, a device, a directory, a name too long).
            if (!copy_name(name, path) || !expand_home(name)) {
                refuse_long_name(path);
            } else {
                file_specs.list_file = open_regular_stream(name, true, &why_not);
                if (!file_specs.list_file)
                    msg_queuef("Unable to read the list file '%s': %s.", name, why_not);
            }
        }
    } else if (has_wildcard(word)) {
        file_specs.source_kind = SOURCE_MATCHES;
    } else {
        file_specs.source_kind = SOURCE_SINGLE;
    }
}

bool next_name(char* name)
{
    if (file_specs.source_done || file_specs.source_kind == SOURCE_NONE)
        return false;
    bool found = false;
    switch (file_specs.source_kind) {
    case SOURCE_SINGLE:
        found = copy_name(name, file_specs.source_word);
        if (!found)
            refuse_long_name(file_specs.source_word);
        break;
    case SOURCE_LIST:
        found = next_list_line(name);
        if (!found && file_specs.list_file && !file_specs.list_is_stdin)
            fclose(static_cast<FILE*>(file_specs.list_file));
        if (!found)
            file_specs.list_file = nullptr;
        break;
    case SOURCE_MATCHES:
        found = next_pattern_match(name);
        if (!found && file_specs.matches) {
            close_matches(static_cast<match_list*>(file_specs.matches));
            file_specs.matches = nullptr;
        }
        break;
    }
    // A single name is given once; every source reports its end only once
    // and then stays exhausted until the next word starts a new one.
    if (!found || file_specs.source_kind == SOURCE_SINGLE)
        file_specs.source_done = true;
    return found;
}

void parse_options(char* text, bool* recover, char* journal_name, bool* test,
                   bool* multi, int* kind)
{
    size_t room = strlen(text) + 1;
    std::vector<char> value(room > 1 ? room : 2);
    int size = static_cast<int>(value.size());

    if (take_flag(text, '1'))
        file_specs.prompt_mode = 2;
    if (turn_test_into_recover(text))
        *test = true;
    if (take_flag(text, 'u'))
        editing_setup.show_position = true;
    if (take_value(text, 'k', value.data(), size))
        set_backups_from_option(value.data());
    if (take_flag(text, 'm'))
        *multi = true;
    if (take_flag(text, 'b'))
        *kind = KIND_BINARY;
    if (take_flag(text, 'h'))
        *kind = KIND_HEX;
    if (take_value(text, 'f', value.data(), size)) {
        std::string word = std::string("-f") + value.data();
        start_source(word.c_str());
    }
    if (take_value(text, 'r', value.data(), size)) {
        *recover = true;
        const char* journal = value[0] ? value.data() : get_default_journal();
        if (!copy_name(journal_name, journal)) {
            refuse_long_name(journal);
            journal_name[0] = '\0';
        }
    }
    if (take_value(text, 't', value.data(), size))
        *test = true;
    if (take_value(text, 'i', value.data(), size)) {
        int line = 0;
        if (parse_number(value.data(), &line))
            set_initial_line(line > 0 ? line : 1);
    }
    // "-s", "-p", "-l", "-w", "-c": the named blocks' texts.
    for (const named_block& named : named_blocks) {
        if (take_value(text, named.option, value.data(), size)) {
            set_block_text(value.data(), named.block);
            file_specs.given_blocks |= named.bit;
        }
    }
}

// Whether a file specification holds nothing but blanks.
static bool names_nothing(const char* spec)
{
    for (const char* p = spec; *p; p++)
        if (*p != ' ' && *p != '\t')
            return false;
    return true;
}

int next_file_specification(char* spec, int size, char* name, bool* recover,
                            char* journal_name, bool* test, bool* multi, int* kind)
{
    for (;;) {
        if (file_specs.drop_rest) {
            file_specs.drop_rest = false;
            spec[0] = '\0';
        }
        parse_options(spec, recover, journal_name, test, multi, kind);

        char found[NAME_SIZE];
        for (;;) {
            if (next_name(found)) {
                // Options may stand in a list file's lines; a quoted word or
                // a match of a pattern is a name, whatever it holds.
                if (file_specs.source_kind == SOURCE_LIST)
                    parse_options(found, recover, journal_name, test, multi, kind);
                if (strspn(found, " ") == strlen(found))
                    continue;
                copy_name(name, found);
                if (*recover) {
                    char scratch[NAME_SIZE];
                    copy_name(scratch, found);
                    journal_start_replay(journal_name, scratch, file_specs.given_blocks);
                }
                if (file_specs.started)
                    return 1;
                file_specs.started = true;
                if (*test) {
                    term_discard();
                    term_output_off();
                }
                return 1;
            }
            std::vector<char> word(strlen(spec) + 1);
            if (!take_word(spec, word.data(), static_cast<int>(word.size())))
                break;
            strip_quotes(word.data());
            start_source(word.data());
        }

        if (*test)
            terminate(0);
        if (*recover) {
            journal_start_replay(journal_name, name, file_specs.given_blocks);
            return 1;
        }
        if (file_specs.prompt_mode != 0 && file_specs.started) {
            if (file_specs.prompt_mode == 1) {
                file_specs.prompt_mode = 0;
                return 0;
            }
            if (*multi) {
                *multi = false;
                return 0;
            }
            term_move(model.screen_rows, 1);
            term_newline();
            return 0;
        }

        // The File prompt.
        *kind = KIND_TEXT;
        *multi = false;
        *recover = false;
        *test = false;
        file_specs.given_blocks = 0;
        term_set_region(1, model.screen_rows);
        term_move(model.screen_rows, 1);
        if (file_specs.started)
            term_newline();
        else
            file_specs.started = true;
        view.last_row = model.screen_rows;
        // What went wrong with the names given (no match, a list that
        // cannot be read) is seen above the prompt.
        if (msg_queued_count() > 0) {
            set_message_wait(false);
            msg_show();
        }
        read_input_line("File", spec, size, true);
        // An answer that names nothing ends the program, as cancelling
        // does: asking again would leave no way out but a keypad key.
        if (input_end_key() != KEY_RETURN || names_nothing(spec)) {
            term_clear_eol();
            return 0;
        }
        term_newline();
    }
}

void abandon_file_specifications(void)
{
    file_specs.source_done = true;
    file_specs.drop_rest = true;
    if (file_specs.prompt_mode != 2)
        file_specs.prompt_mode = 0;
    clear_multi_window();
}

void suppress_prompt(int value)
{
    if (file_specs.prompt_mode == 0 || file_specs.prompt_mode == 1)
        file_specs.prompt_mode = value;
}

void reset_file_spec_state(void)
{
    release_source();
    file_specs = file_spec_state{};
}
