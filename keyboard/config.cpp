// The terminal configuration file: the 19 terminal strings, the key strings
// and duplication keys.  Reading the file has no side effects, so a bad file
// is refused before the terminal is touched; every refusal names its cause
// and no line of the file can overrun a buffer or shift the lines after it.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/console.h"
#include "files/files.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Reading lines and numbers

namespace {

struct line_reader {
    FILE* file;      // the configuration file
    int line_number; // 1-based number of the line read last
};

enum line_result { LINE_OK, LINE_END, LINE_TOO_LONG, LINE_ERROR };

} // namespace

static int fail(std::string* message, const char* format, ...)
{
    char text[2 * NAME_SIZE + 200];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    *message = text;
    return -1;
}

// Reads one line without its line end (LF, or CR LF).  A line that holds
// more than CONFIG_LINE_SIZE - 1 bytes is consumed whole and refused, so it
// never turns into two lines.
static line_result read_line(line_reader* reader, char* line, int* length)
{
    int used = 0;
    bool too_long = false;
    int byte;
    while ((byte = getc(reader->file)) != EOF && byte != '\n') {
        if (used < CONFIG_LINE_SIZE)
            line[used++] = static_cast<char>(byte);
        else
            too_long = true;
    }
    if (ferror(reader->file))
        return LINE_ERROR;
    if (byte == EOF && used == 0 && !too_long)
        return LINE_END;
    reader->line_number++;
    if (used > 0 && line[used - 1] == '\r')
        used--;
    if (too_long || used > CONFIG_LINE_SIZE - 1)
        return LINE_TOO_LONG;
    *length = used;
    return LINE_OK;
}

enum number_result { NUMBER_OK, NUMBER_MISSING, NUMBER_AT_END };

static void skip_space(line_reader* reader)
{
    int byte;
    while ((byte = getc(reader->file)) != EOF) {
        if (byte == '\n')
            reader->line_number++;
        if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r' &&
            byte != '\v' && byte != '\f') {
            ungetc(byte, reader->file);
            return;
        }
    }
}

// A decimal number followed by any white space, as a formatted scan reads
// "%d ".  The value saturates far beyond any count the file may hold.
static number_result read_number(line_reader* reader, long* value)
{
    skip_space(reader);
    int byte = getc(reader->file);
    if (byte == EOF)
        return NUMBER_AT_END;
    bool negative = false;
    if (byte == '-' || byte == '+') {
        negative = byte == '-';
        byte = getc(reader->file);
    }
    if (byte < '0' || byte > '9') {
        if (byte != EOF)
            ungetc(byte, reader->file);
        return NUMBER_MISSING;
    }
    long number = 0;
    while (byte >= '0' && byte <= '9') {
        if (number < 100000000)
            number = number * 10 + (byte - '0');
        byte = getc(reader->file);
    }
    if (byte != EOF)
        ungetc(byte, reader->file);
    skip_space(reader);
    *value = negative ? -number : number;
    return NUMBER_OK;
}

int decode_escaped_line(const char* text, int length, char* out)
{
    int used = 0;
    for (int i = 0; i < length; i++) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte != BYTE_ESCAPE) {
            out[used++] = static_cast<char>(byte);
            continue;
        }
        if (i + 3 >= length)
            return -1;
        int value = 0;
        for (int k = 1; k <= 3; k++) {
            char digit = text[i + k];
            if (digit < '0' || digit > '9')
                return -1;
            value = value * 10 + (digit - '0');
        }
        out[used++] = static_cast<char>(value % 256);
        i += 3;
    }
    return used;
}

// ---------------------------------------------------------------------------
// The file

static int line_fault(line_result result, const line_reader* reader,
                      std::string* message, const char* missing)
{
    if (result == LINE_TOO_LONG)
        return fail(message,
                    "Line %d of the configuration file is longer than %d characters.\r\n",
                    reader->line_number, CONFIG_LINE_SIZE - 1);
    if (result == LINE_ERROR)
        return fail(message, "Error reading configuration file.\r\n");
    return fail(message, "%s", missing);
}

static int bad_escape(const line_reader* reader, std::string* message)
{
    return fail(message,
                "Line %d of the configuration file has a broken byte escape "
                "(byte 29 must be followed by three digits).\r\n",
                reader->line_number);
}

// Reads the next line with its byte escapes decoded into decoded (room for
// CONFIG_LINE_SIZE bytes): the decoded length, or -1 with the message of
// the fault (missing: what a line that is not there means).
static int read_decoded_line(line_reader* reader, char* decoded, const char* missing,
                             std::string* message)
{
    char line[CONFIG_LINE_SIZE];
    int length = 0;
    line_result result = read_line(reader, line, &length);
    if (result != LINE_OK)
        return line_fault(result, reader, message, missing);
    int size = decode_escaped_line(line, length, decoded);
    if (size < 0)
        return bad_escape(reader, message);
    return size;
}

static int read_terminal_strings(line_reader* reader, terminal_configuration* out,
                                 std::string* message)
{
    char decoded[CONFIG_LINE_SIZE + 1];
    for (int i = 0; i < TS_COUNT; i++) {
        int size = read_decoded_line(reader, decoded, "Error reading configuration file.\r\n",
                                     message);
        if (size < 0)
            return size;
        decoded[size] = '\0';
        out->description.strings[i] = copy_string(decoded);
    }
    bool pc_mode = true;
    for (int i = 0; i < TS_COUNT; i++)
        if (i != TS_EOB_MARKER && out->description.strings[i][0] != '~')
            pc_mode = false;
    out->description.pc_mode = pc_mode;
    return 0;
}

static int read_key_strings(line_reader* reader, terminal_configuration* out,
                            std::string* message)
{
    long count = 0;
    number_result number = read_number(reader, &count);
    if (number != NUMBER_OK)
        return fail(message,
                    "The number of key strings is missing from the configuration file.\r\n");
    if (count < 0 || count > MAX_KEY_STRINGS)
        return fail(message,
                    "The configuration file lists %ld key strings; 0 to %d are possible.\r\n",
                    count, MAX_KEY_STRINGS);
    char decoded[CONFIG_LINE_SIZE];
    for (int i = 0; i < count; i++) {
        int size = read_decoded_line(reader, decoded,
                                     "Error reading key strings from configuration file.\r\n",
                                     message);
        if (size < 0)
            return size;
        if (size > MAX_KEY_STRING)
            return fail(message,
                        "Key string %d (%s) of the configuration file is longer "
                        "than %d bytes.\r\n",
                        i + 1, key_name(-(i + 1)), MAX_KEY_STRING);
        key_string* key = &out->keys[i];
        key->length = size;
        if (size > 0) {
            key->bytes = static_cast<char*>(allocate(static_cast<size_t>(size)));
            memcpy(key->bytes, decoded, static_cast<size_t>(size));
        }
        out->key_count = i + 1;
    }
    return 0;
}

// The duplication section is optional and never an error: it ends at the
// first line that is missing or does not decode to exactly two bytes.
static void read_duplication_pairs(line_reader* reader, terminal_configuration* out)
{
    long promised = 0;
    if (read_number(reader, &promised) != NUMBER_OK || promised <= 0)
        return;
    std::vector<duplication_pair> pairs;
    char line[CONFIG_LINE_SIZE];
    char decoded[CONFIG_LINE_SIZE];
    while (static_cast<long>(pairs.size()) < promised) {
        int length = 0;
        if (read_line(reader, line, &length) != LINE_OK)
            break;
        if (decode_escaped_line(line, length, decoded) != 2)
            break;
        pairs.push_back({static_cast<unsigned char>(decoded[0]),
                         static_cast<unsigned char>(decoded[1])});
    }
    if (pairs.empty())
        return;
    size_t bytes = pairs.size() * sizeof(duplication_pair);
    out->pairs = static_cast<duplication_pair*>(allocate(bytes));
    memcpy(out->pairs, pairs.data(), bytes);
    out->pair_count = static_cast<int>(pairs.size());
}

int parse_terminal_configuration(const char* path, terminal_configuration* out,
                                 std::string* message)
{
    memset(out, 0, sizeof *out);
    // Not a regular file (a FIFO, a device, a directory): refused at once,
    // unless it is a pipe named as an open descriptor (/dev/fd/N).
    const char* why_not = nullptr;
    FILE* file = open_regular_stream(path, true, &why_not);
    if (!file)
        return fail(message, "Can't open configuration file %s.\r\n", path);
    line_reader reader = {file, 0};
    int result = read_terminal_strings(&reader, out, message);
    if (result == 0)
        result = read_key_strings(&reader, out, message);
    if (result == 0)
        read_duplication_pairs(&reader, out);
    if (result == 0 && ferror(file))
        result = fail(message, "Error reading configuration file.\r\n");
    fclose(file);
    if (result < 0)
        free_terminal_configuration(out);
    return result;
}

void free_terminal_configuration(terminal_configuration* config)
{
    for (int i = 0; i < TS_COUNT; i++)
        release(config->description.strings[i]);
    for (int i = 0; i < MAX_KEY_STRINGS; i++)
        release(config->keys[i].bytes);
    release(config->pairs);
    memset(config, 0, sizeof *config);
}

// ---------------------------------------------------------------------------
// The escape delay

// How long ESC waits for the rest of an escape sequence: KQ_ESCDELAY in
// milliseconds (0 to 10000; 0: no time-out), else the default.
int escape_delay_from_environment(void)
{
    const char* text = getenv("KQ_ESCDELAY");
    if (!text || !*text)
        return DEFAULT_ESCAPE_DELAY;
    int value = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return DEFAULT_ESCAPE_DELAY;
        value = value * 10 + (*p - '0');
        if (value > MAX_ESCAPE_DELAY)
            return MAX_ESCAPE_DELAY;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Start-up

[[noreturn]] static void fatal(const std::string& message)
{
    fatal_exit(message.c_str(), -1);
}

void read_terminal_configuration(const char* path, terminal_configuration* config)
{
    std::string message;
    if (parse_terminal_configuration(path, config, &message) < 0)
        fatal(message);
    install_key_tree(config);
    set_escape_delay(escape_delay_from_environment());
}
