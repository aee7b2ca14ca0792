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
#include "help/help.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cctype>
#include <cerrno>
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

// The tab setup the recorded run had in force: the setup of that name when
// it has that ruler, else a setup added with it.
void apply_recorded_tabs(void)
{
    const line_record* name = replay.tabs.lines.next;
    if (name == &replay.tabs.lines || name->next == &replay.tabs.lines)
        return;
    const line_record* ruler = name->next;
    for (int i = 0; i < parameters.tab_setup_count; i++) {
        const tab_setup& t = parameters.tab_setups[i];
        if (t.extent == ruler->length && strcmp(t.name, name->text) == 0 &&
            memcmp(t.ruler, ruler->text, static_cast<size_t>(ruler->length)) == 0) {
            select_tab_setup(i);
            return;
        }
    }
    int added = add_tab_setup(name->text, ruler->text, ruler->length);
    if (added >= 0)
        select_tab_setup(added);
}

// The key definitions the recorded run had, in place of those in force; a
// value that does not read whole changes nothing.
void apply_recorded_definitions(void)
{
    const line_record* line = replay.definitions.lines.next;
    if (line == &replay.definitions.lines)
        return;
    std::string text(line->text ? line->text : "", static_cast<size_t>(line->length));
    const char* p = text.c_str();
    auto number = [&p](int base, unsigned long max, unsigned long* value) {
        while (*p == ' ')
            p++;
        if (!isxdigit(static_cast<unsigned char>(*p)))
            return false;
        char* end = nullptr;
        errno = 0;
        *value = strtoul(p, &end, base);
        if (errno != 0 || end == p || (*end && *end != ' ') || *value > max)
            return false;
        p = end;
        return true;
    };
    struct recorded {
        signed char key;
        std::vector<signed char> keys;
        std::vector<int> counts;
    };
    std::vector<recorded> definitions;
    unsigned long count = 0;
    if (!number(10, 256, &count))
        return;
    for (unsigned long d = 0; d < count; d++) {
        unsigned long key = 0, length = 0;
        if (!number(16, 0xff, &key) || !number(10, MAX_DEFINITION_KEYS, &length))
            return;
        recorded r;
        r.key = static_cast<signed char>(key);
        for (unsigned long i = 0; i < length; i++) {
            unsigned long step = 0, repeat = 0;
            if (!number(16, 0xff, &step) || !number(16, 0xffffffffUL, &repeat))
                return;
            r.keys.push_back(static_cast<signed char>(step));
            r.counts.push_back(static_cast<int>(static_cast<unsigned>(repeat)));
        }
        definitions.push_back(r);
    }
    def_clear_all();
    for (const recorded& r : definitions)
        def_set(r.key, static_cast<int>(r.keys.size()), r.keys.data(), r.counts.data());
}

// Every parameter as the recorded run had it, whatever the settings file
// says now.
void apply_recorded_settings(void)
{
    for (const line_record* line = replay.settings.lines.next; line != &replay.settings.lines;
         line = line->next) {
        for (int i = 0; i < parameter_count; i++) {
            const char* key = parameter_table[i].setting_key;
            if (!key || parameter_table[i].kind == VALUE_TAB_SETUP)
                continue;
            int length = static_cast<int>(strlen(key));
            if (line->length >= length && memcmp(line->text, key, static_cast<size_t>(length)) == 0) {
                set_parameter_from_setting(i, line->text + length, line->length - length);
                break;
            }
        }
    }
    apply_recorded_tabs();
    apply_recorded_definitions();
}

// A replay that ended the program at a key: the user may stop before it.
void offer_to_stop_before_fatal_key(void)
{
    journal_pause_replay(true);
    char prompt[192];
    snprintf(prompt, sizeof prompt,
             "The last run ended at key %d of %d. Stop just before it? (y/n)",
             replay.fatal_key, replay.keys_total);
    term_set_region(1, display.rows);
    term_move(display.rows, 1);
    char answer[8];
    int length = read_input_line(prompt, answer, sizeof answer, true);
    bool stop = length > 0 && input_end_key() == KEY_RETURN && (answer[0] == 'y' || answer[0] == 'Y');
    term_move(display.rows, 1);
    term_clear_eol();
    journal_pause_replay(false);
    if (stop)
        journal_stop_before(replay.fatal_key);
}

// What a recovery needs before the recorded keys: a journal that ended
// cleanly holds nothing to recover; the recorded working directory,
// parameters and files (the name recorded when none was given, the "-m"
// windows) come back.
void prepare_recovery(char* name, bool name_given, bool test, bool* multi)
{
    if (!test && replay.clean) {
        journal_note_unfinished(get_default_journal(), replay.path);
        std::string text = std::string("There is nothing to recover in the journal file ") +
                           replay.path + ": its edit ended cleanly.\r\n";
        while (char* notice = journal_take_notice()) {
            text += std::string(notice) + "\r\n";
            release(notice);
        }
        fatal_exit(text.c_str(), -1);
    }
    if (!test && replay.fatal_key > 0)
        offer_to_stop_before_fatal_key();
    // A name given here means a file here, wherever the recorded run was.
    char here[NAME_SIZE];
    if (name_given) {
        strip_quotes(name);
        expand_home(name);
    }
    if (name_given && name[0] != '/' && strcmp(name, "-") != 0 && getcwd(here, sizeof here)) {
        std::string absolute = std::string(here) + "/" + name;
        copy_name(name, absolute.c_str());
    }
    if (replay.directory[0] && chdir(replay.directory) != 0) {
        std::string text = std::string("Unable to change to the directory ") + replay.directory +
                           " recorded in the journal file " + replay.path + ".\r\n";
        fatal_exit(text.c_str(), -1);
    }
    apply_recorded_settings();
    const journal_file* first = journal_recorded_file(0);
    if (!name_given && first)
        copy_name(name, first->name);
    // Only the further windows of "-m" make a recovery open further
    // windows; a window opened by a key is opened again by its keys.
    for (int i = 1; const journal_file* f = journal_recorded_file(i); i++)
        if (f->further)
            *multi = true;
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

void parse_options(char* text, file_spec_options* options)
{
    size_t room = strlen(text) + 1;
    std::vector<char> value(room > 1 ? room : 2);
    int size = static_cast<int>(value.size());

    if (take_flag(text, '1'))
        file_specs.prompt_mode = 2;
    if (turn_test_into_recover(text))
        options->test = true;
    if (take_flag(text, 'u'))
        editing_setup.show_position = true;
    if (take_value(text, 'k', value.data(), size))
        set_backups_from_option(value.data());
    if (take_flag(text, 'm'))
        options->multi = true;
    if (take_flag(text, 'b'))
        options->kind = KIND_BINARY;
    if (take_flag(text, 'h'))
        options->kind = KIND_HEX;
    if (take_value(text, 'f', value.data(), size)) {
        std::string word = std::string("-f") + value.data();
        start_source(word.c_str());
    }
    if (take_value(text, 'r', value.data(), size)) {
        options->recover = true;
        const char* journal = value[0] ? value.data() : get_default_journal();
        if (!copy_name(options->journal_name, journal)) {
            refuse_long_name(journal);
            options->journal_name[0] = '\0';
        }
    }
    if (take_value(text, 't', value.data(), size))
        options->test = true;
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

bool next_file_specification(char* spec, int size, char* name, file_spec_options* options)
{
    for (;;) {
        if (file_specs.drop_rest) {
            file_specs.drop_rest = false;
            spec[0] = '\0';
        }
        parse_options(spec, options);

        char found[NAME_SIZE];
        for (;;) {
            if (next_name(found)) {
                // Options may stand in a list file's lines; a quoted word or
                // a match of a pattern is a name, whatever it holds.
                if (file_specs.source_kind == SOURCE_LIST)
                    parse_options(found, options);
                if (strspn(found, " ") == strlen(found))
                    continue;
                copy_name(name, found);
                if (options->recover) {
                    char scratch[NAME_SIZE];
                    copy_name(scratch, found);
                    journal_start_replay(options->journal_name, scratch, file_specs.given_blocks,
                                         options->test);
                    prepare_recovery(name, true, options->test, &options->multi);
                }
                if (file_specs.started)
                    return true;
                file_specs.started = true;
                if (options->test) {
                    term_discard();
                    term_output_off();
                }
                return true;
            }
            std::vector<char> word(strlen(spec) + 1);
            if (!take_word(spec, word.data(), static_cast<int>(word.size())))
                break;
            strip_quotes(word.data());
            start_source(word.data());
        }

        if (options->test)
            terminate(0);
        if (options->recover) {
            journal_start_replay(options->journal_name, name, file_specs.given_blocks,
                                 options->test);
            prepare_recovery(name, false, options->test, &options->multi);
            // The recovered file is a name returned: a File prompt after it
            // goes below what its end wrote.
            file_specs.started = true;
            return true;
        }
        if (file_specs.prompt_mode != 0 && file_specs.started) {
            if (file_specs.prompt_mode == 1) {
                file_specs.prompt_mode = 0;
                return false;
            }
            if (options->multi) {
                options->multi = false;
                return false;
            }
            term_move(display.rows, 1);
            term_newline();
            return false;
        }

        // The File prompt.
        options->kind = KIND_TEXT;
        options->multi = false;
        options->recover = false;
        options->test = false;
        file_specs.given_blocks = 0;
        term_set_region(1, display.rows);
        term_move(display.rows, 1);
        if (file_specs.started)
            term_newline();
        else
            file_specs.started = true;
        // What went wrong with the names given (no match, a list that
        // cannot be read) is seen above the prompt.
        if (msg_queued_count() > 0) {
            set_message_wait(false);
            msg_show();
        }
        read_input_line("File", spec, size, true);
        // F1 twice (gold-gold) is the help library here too, and then the
        // question again (Up brings back what was typed).
        while (input_end_key() == KEY_GOLD_GOLD) {
            show_help_root();
            term_set_region(1, display.rows);
            term_move(display.rows, 1);
            term_newline();
            read_input_line("File", spec, size, true);
        }
        // An answer that names nothing ends the program, as cancelling
        // does: asking again would leave no way out but a keypad key.
        if (input_end_key() != KEY_RETURN || names_nothing(spec)) {
            term_clear_eol();
            return false;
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
