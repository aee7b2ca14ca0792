// Recording keystrokes and replaying them.  The journal file holds the
// edited file's name, the five named buffers as "name=text" lines, then the
// keys as pairs of hexadecimal numbers "%x %x ", a line end after a line
// reaches 115 characters; a "? " among them marks where a question that
// depends on the world outside (a file changed on disk) was asked.  The
// file is created readable by its owner only (it holds everything typed)
// and never through a symbolic link.
#include "journal/journal.h"
#include "buffer/buffer.h"
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

journal_state journal = {-1, nullptr, "", 0, "", false};

namespace {

constexpr char QUESTION_MARKER = '?'; // a question was asked here

[[noreturn]] void journal_fatal(const char* format, const char* value)
{
    std::string text(strlen(format) + strlen(value) + 1, '\0');
    snprintf(&text[0], text.size(), format, value);
    fatal_exit(text.c_str(), -1);
}

// The journal path with quotes removed and "~" and variables expanded.
bool clean_path(const char* path, char* out)
{
    if (!copy_name(out, path))
        return false;
    strip_quotes(out);
    return expand_home(out);
}

void write_all(const char* bytes, size_t length)
{
    if (journal.fd < 0 || write_every_byte(journal.fd, bytes, length))
        return;
    // The disk refused: stop journalling rather than fail the edit.
    close(journal.fd);
    journal.fd = -1;
}

// A FIFO or device named as the journal is refused: opening or writing it
// could hold the editor up for ever.
int open_for_writing(const char* path, int flags)
{
    const char* why_not = nullptr;
    int fd = open_regular(path, O_WRONLY | O_CREAT | O_NOFOLLOW | flags, false, &why_not);
    if (fd >= 0)
        fchmod(fd, 0600);
    return fd;
}

// Reads one line without its line feed; false at the end of the file.
bool read_line(FILE* file, std::string* line)
{
    line->clear();
    int c;
    while ((c = getc(file)) != EOF && c != '\n')
        *line += static_cast<char>(c);
    return c != EOF || !line->empty();
}

void end_replay(void)
{
    if (journal.replay)
        fclose(static_cast<FILE*>(journal.replay));
    journal.replay = nullptr;
    journal.fd = open_for_writing(journal.replay_path, O_APPEND);
    if (journal.fd < 0)
        journal_fatal("Unable to append to the journal file %s.\r\n", journal.replay_path);
    journal.line_length = 0;
}

} // namespace

void journal_open(const char* edited_name)
{
    journal_close();
    char path[NAME_SIZE];
    if (!clean_path(get_default_journal(), path) || !path[0])
        return;
    journal.fd = open_for_writing(path, O_TRUNC);
    if (journal.fd < 0)
        return;
    std::string header = std::string(edited_name) + "\n";
    for (const named_block& b : named_blocks) {
        header += b.name;
        header += '=';
        const line_record* first = b.block->lines.next;
        if (first != &b.block->lines && first->length > 0)
            header.append(first->text, static_cast<size_t>(first->length));
        header += '\n';
    }
    write_all(header.data(), header.size());
    journal.line_length = 0;
}

// Appends one "%x %x " pair to a line of pairs being gathered, with the
// line end once the line holds JOURNAL_LINE characters.
static void gather_pair(std::string* out, signed char key, unsigned count)
{
    char pair[32];
    int length = snprintf(pair, sizeof pair, "%x %x ", static_cast<unsigned char>(key), count);
    journal.line_length += length;
    if (journal.line_length >= JOURNAL_LINE) {
        pair[length++] = '\n';
        journal.line_length = 0;
    }
    out->append(pair, static_cast<size_t>(length));
}

void journal_put(signed char key, int count)
{
    if (journal.fd < 0)
        return;
    std::string pair;
    gather_pair(&pair, key, static_cast<unsigned>(count));
    write_all(pair.data(), pair.size());
}

void journal_put_text(signed char key, const char* text, int length)
{
    if (journal.fd < 0)
        return;
    std::string pairs;
    pairs.reserve(static_cast<size_t>(length) * 4 + 64);
    gather_pair(&pairs, key, JOURNAL_TEXT_BEGIN);
    for (int i = 0; i < length; i += 3) {
        int n = length - i < 3 ? length - i : 3;
        unsigned count = JOURNAL_TEXT_BYTES | static_cast<unsigned>(n) << 24;
        for (int j = 0; j < n; j++)
            count |= static_cast<unsigned>(static_cast<unsigned char>(text[i + j])) << (16 - 8 * j);
        gather_pair(&pairs, key, count);
    }
    gather_pair(&pairs, key, JOURNAL_TEXT_END);
    write_all(pairs.data(), pairs.size());
}

bool journal_text_bytes(int count, char* bytes, int* n)
{
    unsigned value = static_cast<unsigned>(count);
    unsigned size = (value >> 24) & 0x3F;
    if ((value & 0xC0000000u) != JOURNAL_TEXT_BYTES || size < 1 || size > 3)
        return false;
    for (unsigned j = 0; j < size; j++)
        bytes[j] = static_cast<char>((value >> (16 - 8 * j)) & 0xFF);
    *n = static_cast<int>(size);
    return true;
}

void journal_close(void)
{
    if (journal.fd < 0)
        return;
    write_all("\n", 1);
    if (journal.fd >= 0)
        close(journal.fd);
    journal.fd = -1;
    journal.line_length = 0;
}

void journal_start_replay(const char* path, char* edited_name, int preset_blocks)
{
    journal_close();
    if (journal.replay)
        fclose(static_cast<FILE*>(journal.replay));
    journal.replay = nullptr;
    char clean[NAME_SIZE];
    if (!clean_path(path, clean))
        journal_fatal("Unable to open the journal file %s.\r\n", path);
    const char* why_not = nullptr;
    FILE* file = open_regular_stream(clean, false, &why_not);
    if (!file)
        journal_fatal("Unable to open the journal file %s.\r\n", clean);
    std::string line;
    if (!read_line(file, &line) || line.size() >= static_cast<size_t>(NAME_SIZE))
        journal_fatal("Unable to read the edited file name from the journal file %s.\r\n", clean);
    memcpy(edited_name, line.c_str(), line.size() + 1);
    for (const named_block& b : named_blocks) {
        if (!read_line(file, &line))
            journal_fatal("Unexpected end-of-file or error while reading the %s buffer "
                          "from the journal file.\r\n", b.name);
        size_t name_length = strlen(b.name);
        if (line.compare(0, name_length, b.name) != 0) {
            std::string text = std::string("Was expecting ") + b.name +
                               "=<string> in journal file, found " + line + ".\r\n";
            fatal_exit(text.c_str(), -1);
        }
        if (preset_blocks & b.bit)
            continue;
        std::string value = line.size() > name_length + 1 ? line.substr(name_length + 1) : "";
        clear_text_block(b.block);
        if (!value.empty()) {
            insert_line_after(new_line_text(value.data(), static_cast<int>(value.size())),
                              &b.block->lines);
            b.block->line_count = 1;
            b.block->direction = 1;
        }
    }
    journal.replay = file;
    copy_name(journal.replay_path, clean);
    journal.line_length = 0;
}

// Skips white space and a question marker that no question took (a replay
// that has gone out of step with its recording asks nothing extra).
void skip_to_key(FILE* file)
{
    int c;
    while ((c = getc(file)) != EOF && (c == ' ' || c == '\n' || c == '\r' || c == '\t' ||
                                       c == QUESTION_MARKER)) {
    }
    if (c != EOF)
        ungetc(c, file);
}

bool journal_next(signed char* key, int* count)
{
    FILE* file = static_cast<FILE*>(journal.replay);
    if (!file)
        return false;
    skip_to_key(file);
    unsigned int code = 0, repeat = 0;
    int got = fscanf(file, "%x %x", &code, &repeat);
    if (got == EOF) {
        end_replay();
        return false;
    }
    if (got != 2)
        journal_fatal("There is an error in the journal file %s.\r\n", journal.replay_path);
    *key = static_cast<signed char>(code & 0xff);
    *count = static_cast<int>(repeat);
    return true;
}

bool journal_replaying(void)
{
    return journal.replay != nullptr;
}

void set_default_journal(const char* name)
{
    snprintf(journal.default_name, sizeof journal.default_name, "%s", name);
}

const char* get_default_journal(void)
{
    return journal.default_name;
}

void set_journal_test(int flag)
{
    journal.test = flag != 0;
}

void journal_note_question(void)
{
    FILE* file = static_cast<FILE*>(journal.replay);
    if (file) {
        int c;
        while ((c = getc(file)) != EOF && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
        }
        if (c != EOF) {
            ungetc(c, file);
            return; // the replay goes on: its own marker decides
        }
        end_replay();
    }
    if (journal.fd < 0)
        return;
    char marker[4] = {QUESTION_MARKER, ' ', '\0', '\0'};
    size_t length = 2;
    journal.line_length += 2;
    if (journal.line_length >= JOURNAL_LINE) {
        marker[length++] = '\n';
        journal.line_length = 0;
    }
    write_all(marker, length);
}

int journal_recorded_question(void)
{
    FILE* file = static_cast<FILE*>(journal.replay);
    if (!file)
        return -1;
    int c;
    while ((c = getc(file)) != EOF && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
    }
    if (c == EOF)
        return -1;
    if (c == QUESTION_MARKER)
        return 1;
    ungetc(c, file);
    return 0;
}

void reset_journal_state(void)
{
    journal_close();
    if (journal.replay)
        fclose(static_cast<FILE*>(journal.replay));
    journal.replay = nullptr;
    journal.replay_path[0] = '\0';
    journal.default_name[0] = '\0';
    journal.test = false;
}
