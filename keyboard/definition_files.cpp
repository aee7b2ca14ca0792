// Key definitions as text: the files that "unlo" writes and "load" reads,
// and the lines SHOW KEYS shows.  A definition is written as
//     key:gold-A = [2]move-up [1]x
// with the elements wrapped before column 80 onto lines indented by eight
// blanks.  Reading accepts any layout of elements after a "key:" line,
// names only whole names of the key-code table, and stops at the first
// element it cannot take, with a message; what was read before it stays.
// Nothing read can overrun: lines are read into a bounded buffer (a longer
// line stops the loading), names into a buffer of the longest name's size,
// counts are checked against the range of an int.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "files/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int UNLOAD_WIDTH = 80;   // elements are wrapped before this column
constexpr int CONTINUATION = 8;    // blanks that begin a continuation line
constexpr int NAME_ROOM = 32;      // longer than any key name

void show_error(const char* format, const char* text)
{
    msg_queuef(format, text);
    msg_show();
}

// ---------------------------------------------------------------------------
// Writing

// The element " [count]name".
int format_element(char* out, int size, signed char key, int count)
{
    return snprintf(out, static_cast<size_t>(size), " [%d]%s", count, key_name(key));
}

bool write_definition(FILE* file, const key_definition* d)
{
    int length = fprintf(file, "key:%s =", key_name(d->key));
    for (int i = 0; i < d->length; i++) {
        char element[NAME_ROOM + 16];
        int size = format_element(element, sizeof element, d->keys[i], d->counts[i]);
        if (length + size > UNLOAD_WIDTH) {
            fprintf(file, "\n%*s", CONTINUATION, "");
            length = CONTINUATION;
        }
        fputs(element, file);
        length += size;
    }
    return fputc('\n', file) != EOF;
}

// ---------------------------------------------------------------------------
// Reading

struct load_state {
    const char* path;      // the file, for messages
    bool collecting;       // a "key:" line has been read
    signed char key;       // the key it names
    signed char* keys;     // the elements read for it (MAX_DEFINITION_KEYS)
    int* counts;
    int length;            // elements read
    bool failed;           // a message has been shown: stop
};

// The word at text (up to a blank or the end) as a key code.
bool key_of_word(const char* text, int length, int* used, signed char* key)
{
    int n = 0;
    while (n < length && !is_blank(text[n]))
        n++;
    *used = n;
    if (n == 0 || n >= NAME_ROOM)
        return false;
    char name[NAME_ROOM];
    memcpy(name, text, static_cast<size_t>(n));
    name[n] = '\0';
    if (memchr(name, '\0', static_cast<size_t>(n)))
        return false;
    return key_code_of_name(name, key);
}

// The rest of a line for a message: printable, NUL-free and bounded.
void message_text(const char* text, int length, char* out, int size)
{
    int n = 0;
    for (int i = 0; i < length && n < size - 1; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out[n++] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    out[n] = '\0';
}

bool refuse(load_state* load, const char* format, const char* text, int length)
{
    char shown[256];
    message_text(text, length, shown, sizeof shown);
    show_error(format, shown);
    load->failed = true;
    return false;
}

// "[count]" at text: the count and the bytes it took; false when the text
// is not one or the count does not fit an int.
bool read_count(const char* text, int length, int* count, int* used, bool* too_large)
{
    *too_large = false;
    int i = 0;
    if (i >= length || text[i] != '[')
        return false;
    i++;
    bool negative = i < length && text[i] == '-';
    if (negative)
        i++;
    int digits = 0;
    long long value = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        if (value <= INT_MAX)
            value = value * 10 + (text[i] - '0');
        i++;
        digits++;
    }
    if (digits == 0 || i >= length || text[i] != ']')
        return false;
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN) {
        *too_large = true;
        return false;
    }
    *count = static_cast<int>(value);
    *used = i + 1;
    return true;
}

// The elements of one line, from text on.
bool read_elements(load_state* load, const char* text, int length)
{
    int at = 0;
    for (;;) {
        while (at < length && is_blank(text[at]))
            at++;
        if (at >= length)
            return true;
        const char* element = text + at;
        int left = length - at;
        int count = 0, used = 0;
        bool too_large = false;
        if (!read_count(element, left, &count, &used, &too_large))
            return refuse(load, too_large ? "Count out of range:%s" : "Unrecognized key name:%s",
                          element, left);
        int name_length = 0;
        signed char key = 0;
        if (!key_of_word(element + used, left - used, &name_length, &key))
            return refuse(load, "Unrecognized key name:%s", element, left);
        if (load->length >= MAX_DEFINITION_KEYS)
            return refuse(load, "Too many keys in the definition of %s.", key_name(load->key),
                          static_cast<int>(strlen(key_name(load->key))));
        load->keys[load->length] = key;
        load->counts[load->length] = count;
        load->length++;
        at += used + name_length;
    }
}

void finish_definition(load_state* load)
{
    if (load->collecting)
        def_set(load->key, load->length, load->keys, load->counts);
    load->collecting = false;
    load->length = 0;
}

bool read_key_line(load_state* load, const char* text, int length)
{
    finish_definition(load);
    const char* name = text + 4;
    int left = length - 4;
    int used = 0;
    signed char key = 0;
    if (left <= 0 || is_blank(name[0]))
        return refuse(load, "A line of %s names no key after \"key:\".", load->path,
                      static_cast<int>(strlen(load->path)));
    if (!key_of_word(name, left, &used, &key))
        return refuse(load, "Unrecognized key name:%s", name, left);
    load->collecting = true;
    load->key = key;
    int at = used;
    while (at < left && (is_blank(name[at]) || name[at] == '='))
        at++;
    return read_elements(load, name + at, left - at);
}

enum line_result { LINE_OK, LINE_END, LINE_TOO_LONG };

// One line without its line end (LF or CR LF) into line (room for
// DEFINITION_LINE_SIZE characters).
line_result read_line(FILE* file, char* line, int* length)
{
    int used = 0;
    int c;
    while ((c = getc(file)) != EOF && c != '\n') {
        if (used >= DEFINITION_LINE_SIZE) {
            while ((c = getc(file)) != EOF && c != '\n') {
            }
            *length = used;
            return LINE_TOO_LONG;
        }
        line[used++] = static_cast<char>(c);
    }
    if (c == EOF && used == 0)
        return LINE_END;
    if (used > 0 && line[used - 1] == '\r')
        used--;
    *length = used;
    return LINE_OK;
}

void load_lines(FILE* file, load_state* load)
{
    char* line = static_cast<char*>(allocate(DEFINITION_LINE_SIZE + 1));
    int number = 0;
    for (;;) {
        int length = 0;
        line_result result = read_line(file, line, &length);
        if (result == LINE_END)
            break;
        number++;
        bool key_line = length >= 4 && memcmp(line, "key:", 4) == 0;
        if (result == LINE_TOO_LONG) {
            if (key_line)
                finish_definition(load); // the definition before it is whole
            char where[32];
            snprintf(where, sizeof where, "%d", number);
            msg_queuef("Line %s of the key definitions is longer than %d characters.", where,
                       DEFINITION_LINE_SIZE);
            msg_show();
            load->failed = true;
            break;
        }
        bool ok = key_line ? read_key_line(load, line, length)
                           : !load->collecting || read_elements(load, line, length);
        if (!ok)
            break;
    }
    if (!load->failed)
        finish_definition(load);
    release(line);
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points

int def_unload(const char* path)
{
    // The definitions are gathered first, then replace the file whole: the
    // file the name's links name (the user chose the name), never a FIFO
    // or a device, and at every moment its old text or its new.
    char* gathered = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&gathered, &size);
    bool ok = file != nullptr;
    for (const key_definition* d = def_first(); d && ok; d = d->next)
        ok = write_definition(file, d);
    if (file && ferror(file))
        ok = false;
    if (file && fclose(file) != 0)
        ok = false;
    std::string text = ok && gathered ? std::string(gathered, size) : std::string();
    free(gathered);
    if (!ok) {
        show_error("Unable to write the key definitions to '%s'.", path);
        return -1;
    }
    const char* why_not = nullptr;
    if (replace_small_file(path, text, true, 0600, &why_not) != 0) {
        msg_queuef("Unable to write the key definitions to '%s': %s.", path, why_not);
        msg_show();
        return -1;
    }
    return 0;
}

int def_load(const char* path)
{
    // Only a regular file is read: a FIFO or a device could hold the editor
    // up in open or read with no key that gets out.
    const char* why_not = nullptr;
    FILE* file = open_regular_stream(path, false, &why_not);
    if (!file) {
        msg_queuef("Unable to read key definitions from '%s': %s.", path, why_not);
        msg_show();
        return -1;
    }
    def_clear_all();
    load_state load = {};
    load.path = path;
    load.keys = static_cast<signed char*>(allocate(MAX_DEFINITION_KEYS));
    load.counts = static_cast<int*>(allocate(MAX_DEFINITION_KEYS * sizeof(int)));
    load_lines(file, &load);
    bool read_error = ferror(file) != 0;
    fclose(file);
    release(load.keys);
    release(load.counts);
    if (read_error && !load.failed) {
        show_error("Unable to read key definitions from '%s'.", path);
        return -1;
    }
    return load.failed ? -1 : 0;
}

int def_describe(const key_definition* d, char* out, int size)
{
    if (size <= 0)
        return 0;
    int length = snprintf(out, static_cast<size_t>(size), "key:%s =", key_name(d->key));
    for (int i = 0; i < d->length && length < size - 1; i++)
        length += format_element(out + length, size - length, d->keys[i], d->counts[i]);
    return length < size ? length : size - 1;
}

void show_key_definitions(void)
{
    int page = display.rows - 1;
    if (page < 1)
        page = 1;
    if (page > 30)
        page = 30;
    if (!def_first()) {
        msg_show_text("No keys are defined.");
        return;
    }
    char line[1024];
    for (const key_definition* d = def_first(); d; d = d->next) {
        def_describe(d, line, sizeof line);
        msg_queue(line);
        if (msg_queued_count() >= page)
            msg_show();
    }
    if (msg_queued_count() > 0)
        msg_show();
}
