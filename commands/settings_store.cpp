// STORE: the settings file rewritten with the current values of every
// parameter (-1) or of one, every other line kept byte for byte (its own
// line end included).  Only the lines of the parameters stored change; at
// the "ndefined=" line the setting keys that the file lacks get a line (a
// parameter being stored its value, the others their default), and storing
// the key definitions rewrites their section.
// Comments are copied as they are: a key inside a comment is no setting.
// A file without the "ndefined=" line gets the keys being stored that it
// lacks (and the key definitions, when they are stored) at its end.  STORE
// says where it stored.
//
// The new file is written to a temporary file created exclusively beside
// the settings file (never through a link), flushed to the disk and then
// renamed over it; on any failure the temporary file is removed and the
// settings file stays as it was.
#include "commands/commands.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int DEFINITION_LINE = 80; // a line end follows the step that passes it

struct store_state {
    FILE* in;                      // the settings file
    FILE* out;                     // the temporary file
    int selected;                  // the parameter stored, or -1 for all
    settings_line line;            // the line read last
    bool met[64];                  // setting keys met so far (by parameter number)
    char last_byte;                // the last byte written; 0: none yet
};

bool selects(const store_state& s, int number)
{
    return s.selected == -1 || s.selected == number;
}

void put(store_state* s, const char* text, size_t length)
{
    fwrite(text, 1, length, s->out);
    if (length > 0)
        s->last_byte = text[length - 1];
}

void put(store_state* s, const std::string& text)
{
    put(s, text.data(), text.size());
}

void copy_line(store_state* s)
{
    put(s, s->line.text, static_cast<size_t>(s->line.length));
    put(s, s->line.end, strlen(s->line.end));
}

// The line with the text after its key replaced.
void rewrite_line(store_state* s, int value_at, const std::string& value)
{
    put(s, s->line.text, static_cast<size_t>(value_at));
    put(s, value);
    put(s, s->line.end[0] ? s->line.end : "\n", s->line.end[0] ? strlen(s->line.end) : 1);
}

bool next_line(store_state* s)
{
    return read_settings_line(s->in, &s->line);
}

// After "tabs=": the "curtab=" line gets the current setup's number when
// the tab setup is stored; the names and rulers are copied.
void store_tab_section(store_state* s, int value_at)
{
    long long count = 0;
    bool counted = scan_settings_number(s->line.text + value_at, s->line.length - value_at, &count);
    copy_line(s);
    if (!counted)
        return;
    bool found = false;
    while (!found && next_line(s)) {
        if (is_blank_settings_line(&s->line)) {
            copy_line(s);
            continue;
        }
        found = true;
        const char* at = strstr(s->line.text, "curtab=");
        long long current = 0;
        if (selects(*s, PARAMETER_TABS) && at &&
            scan_settings_number(at + 7, s->line.length - static_cast<int>(at + 7 - s->line.text),
                                 &current)) {
            put(s, "curtab=" + std::to_string(parameters.current_tab_setup));
            put(s, s->line.end[0] ? s->line.end : "\n", s->line.end[0] ? strlen(s->line.end) : 1);
        } else {
            copy_line(s);
        }
    }
    if (!found)
        return;
    bool first = true;
    for (long long i = 0; i < 2 * count && next_line(s); i++) {
        // Blank lines before the first name belong to no setup.
        if (first && is_blank_settings_line(&s->line)) {
            copy_line(s);
            i--;
            continue;
        }
        first = false;
        copy_line(s);
    }
}

// The value written for a stored key: a switch replaces only its first
// letter and keeps the rest of the line; the search mode is its six letters
// and the line ends after them; every other value replaces the rest.
std::string stored_value(const settings_line& line, int number, int value_at)
{
    std::string value = parameter_setting_text(number);
    const parameter_row& row = parameter_table[number];
    if (row.kind == VALUE_SWITCH && value_at < line.length)
        return value + std::string(line.text + value_at + 1,
                                   static_cast<size_t>(line.length - value_at - 1));
    return value;
}

void store_setting(store_state* s, int number, int value_at)
{
    s->met[number] = true;
    if (!selects(*s, number)) {
        copy_line(s);
        return;
    }
    const parameter_row& row = parameter_table[number];
    if (row.kind == VALUE_NUMBER) {
        // Whatever stood before the key goes: the line is the key and the number.
        std::string line = std::string(row.setting_key) + parameter_setting_text(number);
        put(s, line);
        put(s, s->line.end[0] ? s->line.end : "\n", s->line.end[0] ? strlen(s->line.end) : 1);
        return;
    }
    rewrite_line(s, value_at, stored_value(s->line, number, value_at));
}

// The key definition section: the count, then per definition its key, its
// length and its steps, lines broken after the step that passes column 80.
void store_definitions(store_state* s)
{
    int count = 0;
    for (const key_definition* d = def_first(); d; d = d->next)
        count++;
    put(s, "ndefined=" + std::to_string(count) + "\n");
    int written = 0;
    char text[64];
    for (const key_definition* d = def_first(); d; d = d->next) {
        int n = snprintf(text, sizeof text, "%x %d ", static_cast<unsigned char>(d->key),
                         d->length);
        put(s, text, static_cast<size_t>(n));
        written += n;
        for (int i = 0; i < d->length; i++) {
            n = snprintf(text, sizeof text, "%x %x ", static_cast<unsigned char>(d->keys[i]),
                         static_cast<unsigned>(d->counts[i]));
            put(s, text, static_cast<size_t>(n));
            written += n;
            if (written > DEFINITION_LINE) {
                put(s, "\n", 1);
                written = 0;
            }
        }
    }
    if (written > 0)
        put(s, "\n", 1);
}

// At "ndefined=": the setting keys not met get a line, then the
// definitions are written anew or the rest of the file is copied.  A key
// that is being stored gets its current value (else a STORE on a file
// without the key's line, such as the shipped one, would write the default
// and lose the value the user asked to keep); the others get their default.
void store_end(store_state* s)
{
    for (int i = 0; i < parameter_count; i++) {
        const char* key = parameter_table[i].setting_key;
        if (!key || i == PARAMETER_TABS || i == PARAMETER_KEYS || s->met[i])
            continue;
        put(s, std::string(key) +
                   (selects(*s, i) ? parameter_setting_text(i) : parameter_default_setting_text(i)) +
                   "\n");
    }
    if (selects(*s, PARAMETER_KEYS)) {
        store_definitions(s);
        return;
    }
    copy_line(s);
    while (next_line(s)) {
        if (s->line.too_long)
            return;
        copy_line(s);
    }
}

// A file that ends without the "ndefined=" line still gets what is
// stored: the selected keys it lacks, with their values, and the key
// definitions when they are stored, after its last line.
void store_at_end(store_state* s)
{
    std::string lines;
    for (int i = 0; i < parameter_count; i++) {
        const char* key = parameter_table[i].setting_key;
        if (!key || i == PARAMETER_TABS || i == PARAMETER_KEYS || s->met[i] || !selects(*s, i))
            continue;
        lines += std::string(key) + parameter_setting_text(i) + "\n";
    }
    bool definitions = selects(*s, PARAMETER_KEYS);
    if (lines.empty() && !definitions)
        return; // the file stays as it was
    if (s->last_byte != '\n')
        put(s, "\n", 1);
    put(s, lines);
    if (definitions)
        store_definitions(s);
}

// What became of the lines.
enum store_result { STORED, STORE_LINE_TOO_LONG, STORE_EMPTY_FILE };

// Copies and rewrites the lines.
store_result store_lines(store_state* s)
{
    if (!next_line(s))
        return STORE_EMPTY_FILE; // no journal line to keep the others below
    if (s->line.too_long)
        return STORE_LINE_TOO_LONG;
    copy_line(s); // the default journal
    while (next_line(s)) {
        if (s->line.too_long)
            return STORE_LINE_TOO_LONG;
        int value_at = 0;
        int number = is_settings_comment(&s->line) ? -1 : settings_key_of(&s->line, &value_at);
        if (number < 0) {
            copy_line(s);
        } else if (number == PARAMETER_TABS) {
            store_tab_section(s, value_at);
        } else if (number == PARAMETER_KEYS) {
            store_end(s);
            return s->line.too_long ? STORE_LINE_TOO_LONG : STORED;
        } else {
            store_setting(s, number, value_at);
        }
    }
    store_at_end(s);
    return STORED;
}

} // namespace

void store_settings(int number)
{
    const char* path = get_settings_file();
    if (!settings_file_storable()) {
        msg_queuef("Unable to store the settings: %s holds the shipped defaults, and there is "
                   "no settings file of your own ($XDG_CONFIG_HOME/kq or ~/.config/kq).",
                   path);
        msg_show();
        return;
    }
    store_state s = {};
    s.selected = number;
    const char* why_not = nullptr;
    s.in = open_regular_stream(path, false, &why_not); // a FIFO would hold the editor up
    if (!s.in) {
        msg_show_text("Unable to open the original setup file.");
        return;
    }
    std::string temporary = directory_of(path) + "_key_.tmp.XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd >= 0) {
        struct stat status;
        if (fstat(fileno(s.in), &status) == 0)
            fchmod(fd, status.st_mode & 07777);
        s.out = fdopen(fd, "wb");
        if (!s.out)
            close(fd);
    }
    if (!s.out) {
        if (fd >= 0)
            unlink(temporary.c_str());
        fclose(s.in);
        msg_show_text("Unable to write to the setup file.");
        return;
    }
    store_result result = store_lines(&s);
    bool read_error = ferror(s.in) != 0;
    release_settings_line(&s.line);
    fclose(s.in);
    bool written = fflush(s.out) == 0 && !ferror(s.out) && fsync(fileno(s.out)) == 0;
    written = fclose(s.out) == 0 && written;
    if (result != STORED || read_error || !written) {
        unlink(temporary.c_str());
        msg_show_text(
            result == STORE_LINE_TOO_LONG
                ? "The setup file has a line too long to store; it was left as it was."
            : result == STORE_EMPTY_FILE
                ? "The setup file is empty: it has no first line (the journal) to store below."
            : read_error ? "Unable to open the original setup file."
                         : "Unable to write to the setup file.");
        return;
    }
    if (rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        msg_show_text("Unable to replace the original setup file.");
        return;
    }
    std::string text = std::string("Settings stored in ") + path + ".";
    msg_flash(text.c_str());
}
