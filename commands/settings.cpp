// The settings file: its path for the whole run, its creation when it is
// missing (a copy of the shipped pc.set; the user's own file of the short
// command line with its directories), its first line (the default
// journal, which the journal keeps), and reading it: at start-up
// every parameter (after every parameter got its default), and at RESTORE
// every parameter or one.
// The lines of parameters are found by the first setting key of the
// parameter table that the line holds; the tab setups and the key
// definitions have sections of their own, and nothing after the key
// definitions is read.
//
// The file is read twice: once to check it whole, then to take the values.
// So a file in error changes nothing: at start-up it ends the program with
// settings_error, at RESTORE it says so and the editing goes on.  No line,
// value or number can overrun anything: lines are bounded by
// SETTINGS_LINE_LIMIT, values longer than their room, numbers beyond their
// range and counts beyond their table are errors, not cut.
#include "commands/commands.h"
#include "buffer/buffer.h"
#include "display/console.h"
#include "display/display.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"
#include "search/search.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static char settings_file[NAME_SIZE];
static bool settings_storable; // STORE may write settings_file (it is not the shipped one)

namespace {

// Creates a missing settings file as a copy of the program's pc.set (or
// empty when there is none).  The file is created exclusively,
// so a name that appeared meanwhile, or a dangling symbolic link, is never
// written through.  A file that cannot be created is left to the settings
// reader to report.
void create_settings_file(const char* path)
{
    int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (descriptor < 0)
        return;
    FILE* target = fdopen(descriptor, "wb");
    if (!target) {
        close(descriptor);
        return;
    }
    std::string model = program_file("pc.set");
    const char* why_not = nullptr;
    FILE* source = open_regular_stream(model.c_str(), false, &why_not);
    if (source) {
        char line[512];
        while (fgets(line, sizeof line, source))
            fputs(line, target);
        fclose(source);
    }
    fclose(target);
}

// Makes every missing directory of path's directory part, each for the
// user alone; false when one cannot be made.
bool make_directories_of(const char* path)
{
    std::string directory = path;
    size_t cut = directory.find_last_of('/');
    if (cut == std::string::npos || cut == 0)
        return true;
    directory.resize(cut);
    for (size_t at = 1; at <= directory.size(); at++) {
        if (at < directory.size() && directory[at] != '/')
            continue;
        std::string part = directory.substr(0, at);
        struct stat status;
        if (stat(part.c_str(), &status) == 0)
            continue;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

} // namespace

int prepare_user_settings_file(const char* user_path, char* path, std::string* message)
{
    char text[2 * NAME_SIZE + 80];
    if (!copy_name(path, user_path)) {
        snprintf(text, sizeof text, "The settings file name %s is too long.", user_path);
        *message = text;
        return -1;
    }
    struct stat status;
    if (stat(path, &status) == 0)
        return 0;
    if (make_directories_of(path))
        create_settings_file(path);
    if (stat(path, &status) != 0) {
        snprintf(text, sizeof text, "Unable to make the settings file %s: %s.", path,
                 strerror(errno));
        *message = text;
        return -1;
    }
    return 0;
}

int prepare_settings_file(const char* settings_text, char* path, std::string* message)
{
    char text[2 * NAME_SIZE + 80];
    if (!copy_name(path, settings_text)) {
        snprintf(text, sizeof text, "The settings file name %s is too long.\r\n", settings_text);
        *message = text;
        return -1;
    }
    strip_quotes(path);
    if (!expand_home(path)) {
        snprintf(text, sizeof text, "The settings file name %s is too long once expanded.\r\n",
                 path);
        *message = text;
        return -1;
    }
    struct stat status;
    if (stat(path, &status) != 0)
        create_settings_file(path);
    return 0;
}

void set_settings_file(const char* path)
{
    if (!copy_name(settings_file, path))
        settings_file[0] = '\0';
}

void set_settings_storable(bool storable)
{
    settings_storable = storable;
}

bool settings_file_storable(void)
{
    return settings_storable;
}

const char* get_settings_file(void)
{
    return settings_file;
}

void reset_settings_state(void)
{
    settings_file[0] = '\0';
    settings_storable = true;
}

// ---------------------------------------------------------------------------
// Lines

bool read_settings_line(void* stream, settings_line* line)
{
    FILE* file = static_cast<FILE*>(stream);
    line->length = 0;
    line->too_long = false;
    line->end[0] = '\0';
    int c = getc(file);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = getc(file)) {
        if (line->length >= SETTINGS_LINE_LIMIT) {
            line->too_long = true;
            continue;
        }
        if (line->length + 2 > line->size) {
            int size = line->size ? 2 * line->size : 256;
            char* bigger = static_cast<char*>(allocate(static_cast<size_t>(size)));
            if (line->length > 0)
                memcpy(bigger, line->text, static_cast<size_t>(line->length));
            release(line->text);
            line->text = bigger;
            line->size = size;
        }
        line->text[line->length++] = static_cast<char>(c);
    }
    if (!line->text) {
        line->text = static_cast<char*>(allocate(256));
        line->size = 256;
    }
    if (c == '\n') {
        bool crlf = line->length > 0 && line->text[line->length - 1] == '\r';
        if (crlf)
            line->length--;
        strcpy(line->end, crlf ? "\r\n" : "\n");
    }
    line->text[line->length] = '\0';
    return true;
}

void release_settings_line(settings_line* line)
{
    release(line->text);
    *line = settings_line{};
}

bool is_settings_comment(const settings_line* line)
{
    return line->length == 0 || line->text[0] == '!' || line->text[0] == '#';
}

bool is_blank_settings_line(const settings_line* line)
{
    for (int i = 0; i < line->length; i++)
        if (!is_blank(line->text[i]))
            return false;
    return true;
}

static const char* find_bytes(const char* text, int length, const char* key)
{
    size_t key_length = strlen(key);
    if (key_length == 0 || static_cast<size_t>(length) < key_length)
        return nullptr;
    for (int i = 0; i + static_cast<int>(key_length) <= length; i++)
        if (memcmp(text + i, key, key_length) == 0)
            return text + i;
    return nullptr;
}

// The key that comes first in the line decides, not the first key of the
// table that the line holds anywhere: a value may hold another key's text
// (a shell command with "wrap=" in it), and the setting's own key comes
// before its value.  On a line with one key both rules agree.
int settings_key_of(const settings_line* line, int* value_at)
{
    int found = -1;
    const char* first = nullptr;
    for (int i = 0; i < parameter_count; i++) {
        const char* key = parameter_table[i].setting_key;
        if (!key)
            continue;
        const char* at = find_bytes(line->text, line->length, key);
        if (at && (!first || at < first)) {
            first = at;
            found = i;
            *value_at = static_cast<int>(at - line->text + strlen(key));
        }
    }
    return found;
}

// A decimal number after optional blanks and a sign; what follows is
// ignored.  False when there is no digit or the number is out of range.
bool scan_settings_number(const char* text, int length, long long* value)
{
    int i = 0;
    while (i < length && is_blank(text[i]))
        i++;
    bool negative = i < length && text[i] == '-';
    if (i < length && (text[i] == '-' || text[i] == '+'))
        i++;
    long long number = 0;
    int digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        number = number * 10 + (text[i] - '0');
        if (number > 2147483647LL)
            return false;
    }
    if (digits == 0)
        return false;
    *value = negative ? -number : number;
    return true;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// One pass over the file: apply false only checks.
struct settings_pass {
    FILE* file;
    int selected;      // the parameter read, or -1 for all
    bool apply;        // take the values (else only check them)
    settings_line line;
};

bool selects(const settings_pass& pass, int number)
{
    return pass.selected == -1 || pass.selected == number;
}

bool next_line(settings_pass* pass)
{
    return read_settings_line(pass->file, &pass->line) && !pass->line.too_long;
}

// The tab setup section after "tabs=": "curtab=" and the current setup's
// number, then the setups' names and rulers.  Blank lines before
// "curtab=" and between it and the first name are skipped, and so are
// blanks before the first name.
bool read_tab_setups(settings_pass* pass, long long count)
{
    if (count < 1 || count > MAX_TAB_SETUPS)
        return false;
    do {
        if (!next_line(pass))
            return false;
    } while (is_blank_settings_line(&pass->line));
    const char* text = pass->line.text;
    int at = 0;
    while (at < pass->line.length && is_blank(text[at]))
        at++;
    long long current = 0;
    if (strncmp(text + at, "curtab=", 7) != 0 ||
        !scan_settings_number(text + at + 7, pass->line.length - at - 7, &current) ||
        current < 0 || current >= count)
        return false;
    std::string names[MAX_TAB_SETUPS];
    std::string rulers[MAX_TAB_SETUPS];
    do {
        if (!next_line(pass))
            return false;
    } while (is_blank_settings_line(&pass->line));
    for (int i = 0; i < count; i++) {
        if (i > 0 && !next_line(pass))
            return false;
        int skip = 0;
        while (i == 0 && skip < pass->line.length && pass->line.text[skip] == ' ')
            skip++;
        names[i].assign(pass->line.text + skip, static_cast<size_t>(pass->line.length - skip));
        if (!next_line(pass))
            return false;
        rulers[i].assign(pass->line.text, static_cast<size_t>(pass->line.length));
        if (names[i].size() >= TAB_SETUP_TEXT_SIZE || rulers[i].size() >= TAB_SETUP_TEXT_SIZE)
            return false;
    }
    if (!pass->apply)
        return true;
    clear_tab_setups();
    for (int i = 0; i < count; i++)
        add_tab_setup(names[i].c_str(), rulers[i].data(), static_cast<int>(rulers[i].size()));
    select_tab_setup(static_cast<int>(current));
    return true;
}

bool skip_lines(settings_pass* pass, long long count)
{
    for (long long i = 0; i < count; i++)
        if (!read_settings_line(pass->file, &pass->line))
            return true; // a short section that is not read is no error
    return true;
}

// The numbers of the key definition section, separated by blanks and line
// ends, from the rest of the "ndefined=" line on.
struct number_stream {
    settings_pass* pass;
    std::string text; // what is left of the line being read
    size_t at;
};

// Whether the stream stands on white space (false at its end).
bool at_white_space(const number_stream* in)
{
    return in->at < in->text.size() && is_white_space(static_cast<unsigned char>(in->text[in->at]));
}

// The next number in base 10 or 16, at most max; false when none is left or
// the word is not such a number.
bool next_number(number_stream* in, int base, unsigned long long max, unsigned long long* value)
{
    for (;;) {
        while (at_white_space(in))
            in->at++;
        if (in->at < in->text.size())
            break;
        if (!next_line(in->pass))
            return false;
        in->text.assign(in->pass->line.text, static_cast<size_t>(in->pass->line.length));
        in->at = 0;
    }
    unsigned long long number = 0;
    int digits = 0;
    while (in->at < in->text.size() && !at_white_space(in)) {
        char c = in->text[in->at++];
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0)
            return false;
        number = number * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (number > max)
            return false;
        digits++;
    }
    *value = number;
    return digits > 0;
}

bool read_key_definitions(settings_pass* pass, int value_at)
{
    const settings_line& line = pass->line;
    long long count = 0;
    if (!scan_settings_number(line.text + value_at, line.length - value_at, &count) || count < 0)
        return false;
    // The numbers after the count, on its line and the lines that follow.
    int after = value_at;
    while (after < line.length && is_blank(line.text[after]))
        after++;
    if (after < line.length && (line.text[after] == '+' || line.text[after] == '-'))
        after++;
    while (after < line.length && line.text[after] >= '0' && line.text[after] <= '9')
        after++;
    number_stream in = {pass, std::string(line.text + after, static_cast<size_t>(line.length - after)),
                        0};
    signed char* keys = static_cast<signed char*>(allocate(MAX_DEFINITION_KEYS));
    int* counts = static_cast<int*>(allocate(MAX_DEFINITION_KEYS * sizeof(int)));
    bool ok = true;
    for (long long d = 0; d < count && ok; d++) {
        unsigned long long key = 0, length = 0;
        ok = next_number(&in, 16, 0xff, &key) &&
             next_number(&in, 10, MAX_DEFINITION_KEYS, &length);
        for (unsigned long long i = 0; ok && i < length; i++) {
            unsigned long long step = 0, repeat = 0;
            ok = next_number(&in, 16, 0xff, &step) && next_number(&in, 16, 0xffffffffULL, &repeat);
            keys[i] = static_cast<signed char>(step);
            counts[i] = static_cast<int>(static_cast<unsigned>(repeat));
        }
        if (ok && pass->apply)
            def_set(static_cast<signed char>(key), static_cast<int>(length), keys, counts);
    }
    release(keys);
    release(counts);
    return ok;
}

// Once the search mode and the table's name are read, the search table is
// read when the mode asks for it, whichever of "search=" and "stable=" came
// first (or when the file has no "stable=" line and the default name
// holds); a table that cannot be read turns table matching off.
void check_search_table_letter(void)
{
    if (search_tables.search_mode[LETTER_TABLE] != 't')
        return;
    if (load_search_table(parameters.search_table,
                          static_cast<int>(sizeof parameters.search_table)) < 0) {
        search_tables.search_mode[LETTER_TABLE] = 'n';
        set_search_mode(search_tables.search_mode);
    }
}

bool read_setting(settings_pass* pass, int number, int value_at)
{
    const settings_line& line = pass->line;
    const char* value = line.text + value_at;
    int length = line.length - value_at;
    if (selects(*pass, number)) {
        bool ok = pass->apply ? set_parameter_from_setting(number, value, length)
                              : check_parameter_setting(number, value, length);
        if (!ok)
            return false;
    }
    return true;
}

// The lines after the first; false at the first error.
bool read_lines(settings_pass* pass)
{
    while (read_settings_line(pass->file, &pass->line)) {
        if (pass->line.too_long)
            return false;
        if (is_settings_comment(&pass->line))
            continue;
        int value_at = 0;
        int number = settings_key_of(&pass->line, &value_at);
        if (number < 0)
            continue;
        if (number == PARAMETER_KEYS)
            return !selects(*pass, PARAMETER_KEYS) || read_key_definitions(pass, value_at);
        if (number == PARAMETER_TABS) {
            long long count = 0;
            if (!scan_settings_number(pass->line.text + value_at, pass->line.length - value_at,
                                      &count))
                return false;
            bool ok = selects(*pass, PARAMETER_TABS) ? read_tab_setups(pass, count)
                                                      : skip_lines(pass, 2 * count + 1);
            if (!ok)
                return false;
            continue;
        }
        if (!read_setting(pass, number, value_at))
            return false;
    }
    return !ferror(pass->file);
}

bool read_pass(FILE* file, int selected, bool apply)
{
    settings_pass pass = {file, selected, apply, {}};
    bool ok = read_settings_line(file, &pass.line) && !pass.line.too_long &&
              pass.line.length < NAME_SIZE;
    if (ok && apply)
        set_default_journal(pass.line.text);
    if (ok)
        ok = read_lines(&pass);
    if (ok && apply && selects(pass, PARAMETER_SEARCH))
        check_search_table_letter();
    release_settings_line(&pass.line);
    return ok;
}

// Checks the file, then reads it: false (nothing changed) when it cannot
// be opened (*opened false) or is in error.
bool read_settings(int selected, bool* opened)
{
    // A FIFO or device named as the settings file would hold the editor up.
    const char* why_not = nullptr;
    FILE* file = open_regular_stream(settings_file, false, &why_not);
    *opened = file != nullptr;
    if (!file)
        return false;
    bool ok = read_pass(file, selected, false);
    if (ok) {
        rewind(file);
        if (selected == -1)
            reset_parameters();
        ok = read_pass(file, selected, true);
    }
    fclose(file);
    return ok;
}

const char* error_text(void)
{
    static char text[NAME_SIZE + 80];
    snprintf(text, sizeof text, "There is an error in the user configuration file '%s'.",
             settings_file);
    return text;
}

} // namespace

void settings_error(void)
{
    msg_queue(error_text());
    if (con_has_keyboard()) {
        set_message_wait(true);
        msg_show();
    } else {
        msg_clear();
    }
    display_leave_clearing(0);
    std::string shown = std::string(error_text()) + "\r\n";
    fatal_exit(shown.c_str(), -1);
}

void read_settings_file(int argument)
{
    bool opened = false;
    if (read_settings(argument, &opened))
        return;
    if (!opened)
        fatal_exit("Unable to open the setup file.\r\n", -1);
    settings_error();
}

// RESTORE: a file that is missing or in error is reported and changes
// nothing; ending the program here would lose the edit in progress.
void restore_settings(int number)
{
    bool opened = false;
    if (!read_settings(number, &opened)) {
        msg_show_text(opened ? error_text() : "Unable to open the setup file.");
        return;
    }
    if ((number == -1 || number == PARAMETER_TABS) && windows.current >= 0 &&
        view.current_line) {
        view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
        if (number == PARAMETER_TABS)
            hint_repaint();
    }
}
