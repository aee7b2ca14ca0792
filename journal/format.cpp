// The journal's layout after the five buffer lines, read into events and
// records.  The rule it keeps: nothing after the first damage is replayed
// until a "cut=" line says where the edit goes on, so a key that was lost
// or garbled never lets the keys after it land in the wrong place.  A key
// pair is whole only when white space follows its count (the writer always
// writes one), so a count cut short by a full disk is damage too.
#include "journal/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr char ESCAPE = BYTE_ESCAPE;

// A line feed is left out on purpose: parse_journal_rest has already split the text at line feeds,
// so none reaches this test. A carriage return counts as blank, which lets key lines with CR LF
// ends still parse.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A token of one to eight hexadecimal digits.
// A mark's keyword: lower-case letters only, so that a garbled key line
// holding "=" is damage, not a mark.
bool is_keyword(const char* text, size_t length)
{
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; i++)
        if (text[i] < 'a' || text[i] > 'z')
            return false;
    return true;
}

// Eight digits are the most that fit 32 bits, so v cannot overflow. On failure *value is left as
// it was.
bool parse_hex(const char* token, size_t length, unsigned int* value)
{
    if (length == 0 || length > 8)
        return false;
    unsigned int v = 0;
    for (size_t i = 0; i < length; i++) {
        if (!is_hex(token[i]))
            return false;
        char c = token[i];
        // Setting bit 0x20 folds upper case to lower, so one subtraction serves both. For "1B" the
        // digits are 1 and 'b' - 'a' + 10 = 11, giving 1 * 16 + 11 = 27.
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = v * 16 + static_cast<unsigned int>(digit);
    }
    *value = v;
    return true;
}

// A stop's token: "!" and one to fifteen hexadecimal digits, the steps.
bool parse_stop(const char* token, size_t length, long long* steps)
{
    if (length < 2 || length > 16 || token[0] != '!')
        return false;
    long long v = 0;
    for (size_t i = 1; i < length; i++) {
        char c = token[i];
        if (!is_hex(c))
            return false;
        v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *steps = v;
    return true;
}

// The whole text must be a number that fits an int: "12x" stops at 'x' and is refused, and a
// number too long for strtoll comes back as its limit, which the range test refuses. On failure
// *value keeps what it held, so callers rely on the default they set before.
bool parse_int(const std::string& text, int* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (*end || v < -2147483647LL - 1 || v > 2147483647LL)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// A key, not a question's marker nor a record.
bool is_key(const journal_item& item)
{
    return !item.question && !item.deletion && !item.stop && !item.listing;
}

// Room for one more entry in an array of plain records (allocate's),
// doubled when full, first entries at the start.
template <class record>
void make_room(record** array, int count, int* capacity, int first)
{
    if (count < *capacity)
        return;
    int wanted = *capacity ? 2 * *capacity : first;
    record* grown = static_cast<record*>(allocate(static_cast<size_t>(wanted) * sizeof *grown));
    if (count > 0)
        memcpy(grown, *array, static_cast<size_t>(count) * sizeof *grown);
    release(*array);
    *array = grown;
    *capacity = wanted;
}

void add_item(replay_state* s, journal_item item)
{
    make_room(&s->items, s->item_count, &s->item_capacity, 256);
    s->items[s->item_count++] = item;
    if (is_key(item))
        s->keys_total++;
    s->clean = false;
    if (is_key(item))
        s->fatal_key = 0;
}

// Keeps the events up to and including the n-th key.
void keep_keys(replay_state* s, int n)
{
    int keys = 0;
    int kept = 0;
    while (kept < s->item_count && keys < n) {
        if (is_key(s->items[kept]))
            keys++;
        kept++;
    }
    s->item_count = kept;
    s->keys_total = keys;
}

// The blank-separated fields of a "file=" line after its window number.
void read_file_fields(const std::string& value, replay_state* s)
{
    // With no blank, find gives npos and substr takes the whole value as the window number. A
    // number that is bad or out of range drops the whole record.
    size_t blank = value.find(' ');
    int window = -1;
    if (!parse_int(value.substr(0, blank), &window) || window < 0 || window >= MAX_WINDOWS)
        return;
    journal_file f = journal_file{};
    f.used = true;
    f.window = window;
    size_t at = blank;
    // Here at is the blank before the next field. Fields are split at every blank, so a blank
    // inside a name has to arrive as an escape (032). Two blanks in a row yield an empty key,
    // which matches nothing.
    while (at != std::string::npos && at < value.size()) {
        size_t start = at + 1;
        at = value.find(' ', start);
        std::string field = value.substr(start, at == std::string::npos ? std::string::npos
                                                                          : at - start);
        size_t equals = field.find('=');
        // Flags such as "further" have no "=": the key is then the whole field and the text is
        // empty.
        std::string key = field.substr(0, equals);
        std::string text = equals == std::string::npos ? "" : field.substr(equals + 1);
        std::string bytes = journal_unescape(text.data(), text.size());
        if (key == "kind") {
            parse_int(text, &f.kind);
        } else if (key == "start") {
            size_t comma = text.find(',');
            parse_int(text.substr(0, comma), &f.start_line);
            if (comma != std::string::npos)
                parse_int(text.substr(comma + 1), &f.start_offset);
        } else if (key == "absent") {
            f.absent = true;
        } else if (key == "further") {
            f.further = true;
        } else if (key == "size") {
            f.size = strtoll(text.c_str(), nullptr, 10);
            f.has_identity = true;
        } else if (key == "time") {
            f.mtime_ns = strtoll(text.c_str(), nullptr, 10);
        } else if (key == "hash") {
            // Base 16, because journal_note_file writes the hash as sixteen hexadecimal digits,
            // while size and time are decimal.
            f.hash = strtoull(text.c_str(), nullptr, 16);
        } else if (key == "base") {
            // The strict comparison leaves room for the closing zero that size() + 1 copies. A
            // base that is too long just stays empty, but a name that is too long leaves f.name
            // empty and so drops the record below.
            if (bytes.size() < NAME_SIZE)
                memcpy(f.base, bytes.c_str(), bytes.size() + 1);
        } else if (key == "name") {
            if (bytes.size() < NAME_SIZE)
                memcpy(f.name, bytes.c_str(), bytes.size() + 1);
        }
    }
    if (f.name[0])
        add_journal_file(&s->files, f);
}

// The value of a "key=" field among blank-separated ones ("" when missing).
std::string field_bytes(const std::string& value, const char* key)
{
    std::string wanted = std::string(" ") + key + "=";
    size_t at = (" " + value).find(wanted);
    if (at == std::string::npos)
        return "";
    at += wanted.size() - 1;
    size_t end = value.find(' ', at);
    size_t length = end == std::string::npos ? value.size() - at : end - at;
    return journal_unescape(value.data() + at, length);
}

// A "marked=" or "stopped=" record, an event among the keys.
void read_deletion(const std::string& key, const std::string& value, replay_state* s)
{
    journal_deletion d = journal_deletion{};
    std::string text;
    if (key == "marked") {
        d.kind = DELETION_ENTRY;
        long long numbers[6];
        const char* p = value.c_str();
        int read = 0;
        for (; read < 6; read++) {
            char* end = nullptr;
            errno = 0;
            numbers[read] = strtoll(p, &end, 10);
            if (end == p || *end != ' ' || errno)
                break;
            p = end + 1;
        }
        d.known = read == 6;
        if (d.known) {
            d.type = static_cast<int>(numbers[0]);
            d.device = numbers[1];
            d.inode = numbers[2];
            d.size = numbers[3];
            d.mtime_ns = numbers[4];
            d.ctime_ns = numbers[5];
        }
        std::string directory = field_bytes(value, "directory");
        text = field_bytes(value, "name");
        if (directory.size() >= NAME_SIZE || text.empty())
            return;
        memcpy(d.directory, directory.c_str(), directory.size() + 1);
    } else {
        d.kind = DELETION_STOPPED;
        size_t blank = value.find(' ');
        if (!parse_int(value.substr(0, blank), &d.stopped) || d.stopped < 0)
            return;
        if (blank != std::string::npos)
            text = journal_unescape(value.data() + blank + 1, value.size() - blank - 1);
    }
    if (text.size() >= NAME_SIZE)
        text.resize(NAME_SIZE - 1);
    memcpy(d.name, text.c_str(), text.size() + 1);
    make_room(&s->deletions, s->deletion_count, &s->deletion_capacity, 8);
    s->deletions[s->deletion_count] = d;
    journal_item item = journal_item{};
    item.count = s->deletion_count++;
    item.deletion = true;
    add_item(s, item);
}

// A "listing=" record, an event among the keys: its count, its error and
// then as many blank-separated pieces as it says, else it is damage (a
// listing cut short would put the keys after it on other entries).
bool read_listing(const std::string& value, replay_state* s)
{
    journal_listing l = journal_listing{};
    size_t first = value.find(' ');
    size_t second = first == std::string::npos ? first : value.find(' ', first + 1);
    if (second == std::string::npos || !parse_int(value.substr(0, first), &l.lines) ||
        l.lines < 0 || !parse_int(value.substr(first + 1, second - first - 1), &l.error))
        return false;
    const char* text = value.data() + second + 1;
    l.length = value.size() - second - 1;
    size_t blanks = 0;
    for (size_t i = 0; i < l.length; i++)
        blanks += text[i] == ' ';
    if (l.length == 0 || blanks != static_cast<size_t>(l.lines))
        return false;
    l.text = static_cast<char*>(allocate(l.length + 1));
    memcpy(l.text, text, l.length);
    l.text[l.length] = '\0';
    make_room(&s->listings, s->listing_count, &s->listing_capacity, 8);
    s->listings[s->listing_count] = l;
    journal_item item = journal_item{};
    item.count = s->listing_count++;
    item.listing = true;
    add_item(s, item);
    return true;
}

// The list is a ring with block->lines as its head, so inserting after lines.prev appends. The
// block must have been initialised first.
void append_line(text_block* block, const std::string& text)
{
    insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())), block->lines.prev);
    block->line_count++;
}

// A line that holds "=": a mark or a record.  In damage only "cut=" counts.
// False: the record is damaged.
bool read_mark(const std::string& key, const std::string& value, replay_state* s, bool* damaged)
{
    int number = 0;
    if (key == "cut") {
        if (parse_int(value, &number) && number >= 0 && number <= s->keys_total) {
            keep_keys(s, number);
            *damaged = false;
            s->damage_line = 0;
            s->fatal_key = 0;
        }
        return true;
    }
    if (*damaged)
        return true;
    if (key == "journal") {
        s->version2 = true;
    } else if (key == "directory") {
        std::string bytes = journal_unescape(value.data(), value.size());
        if (bytes.size() < NAME_SIZE)
            memcpy(s->directory, bytes.c_str(), bytes.size() + 1);
    } else if (key == "blocks") {
        const char* p = value.c_str();
        for (int i = 0; i < NAMED_BLOCK_COUNT; i++) {
            char* end = nullptr;
            long lines = strtol(p, &end, 10);
            if (end == p || *end != ',')
                return true;
            p = end + 1;
            long direction = strtol(p, &end, 10);
            if (end == p || lines < 0 || lines > 2147483647L)
                return true;
            s->block_lines[i] = static_cast<int>(lines);
            s->block_direction[i] = direction < 0 ? -1 : 1;
            p = end;
        }
        s->blocks_recorded = true;
    } else if (key == "set") {
        append_line(&s->settings, journal_unescape(value.data(), value.size()));
    } else if (key == "tabs") {
        size_t blank = value.find(' ');
        clear_text_block(&s->tabs);
        append_line(&s->tabs, journal_unescape(value.data(), blank == std::string::npos
                                                                   ? value.size() : blank));
        std::string ruler = blank == std::string::npos ? "" : value.substr(blank + 1);
        append_line(&s->tabs, journal_unescape(ruler.data(), ruler.size()));
    } else if (key == "keys") {
        clear_text_block(&s->definitions);
        append_line(&s->definitions, value);
    } else if (key == "file") {
        read_file_fields(value, s);
    } else if (key == "recorded") {
        s->records_deletions = s->records_deletions || value.find("deletions") != std::string::npos;
    } else if (key == "listing") {
        return read_listing(value, s);
    } else if (key == "marked" || key == "stopped") {
        read_deletion(key, value, s);
    } else if (key == "fatal") {
        if (parse_int(value, &number) && number > 0 && number <= s->keys_total)
            s->fatal_key = number;
    } else if (key == "end") {
        s->clean = true;
    }
    // Any other mark is information a later layout may add: it is passed over.
    return true;
}

} // namespace

// Reading by offset leaves the descriptor's position alone, so the header goes to the start of the
// file after take_candidate has examined and emptied it. On failure *text holds only what was read
// so far.
bool read_journal_text(int fd, std::string* text)
{
    char piece[65536];
    text->clear();
    for (;;) {
        ssize_t n = pread(fd, piece, sizeof piece, static_cast<off_t>(text->size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text->append(piece, static_cast<size_t>(n));
    }
}

// Stricter than the settings file's reading: only an escape with three
// digits that code a byte stands for it, so a damaged name is not read as
// another name.
std::string journal_unescape(const char* text, size_t length)
{
    std::string bytes;
    for (size_t i = 0; i < length; i++) {
        // 256 means "no byte". An escape followed by 065 gives 65, 'A'; one followed by 299 fails
        // the range test, so the escape is copied and its digits follow as plain characters.
        int value = 256;
        if (text[i] == ESCAPE && i + 3 < length && text[i + 1] >= '0' && text[i + 1] <= '2' &&
            text[i + 2] >= '0' && text[i + 2] <= '9' && text[i + 3] >= '0' && text[i + 3] <= '9')
            value = 100 * (text[i + 1] - '0') + 10 * (text[i + 2] - '0') + (text[i + 3] - '0');
        if (value > 255) {
            bytes += text[i]; // an escape that codes no byte stands for itself
            continue;
        }
        bytes += static_cast<char>(value);
        i += 3;
    }
    return bytes;
}

void add_journal_file(journal_files* list, const journal_file& entry)
{
    make_room(&list->entries, list->count, &list->capacity, MAX_WINDOWS);
    list->entries[list->count++] = entry;
}

void clear_journal_files(journal_files* list)
{
    release(list->entries);
    *list = journal_files{};
}

void clear_replay_items(replay_state* state)
{
    release(state->items);
    state->items = nullptr;
    state->item_count = 0;
    state->item_capacity = 0;
    state->keys_total = 0;
    release(state->deletions);
    state->deletions = nullptr;
    state->deletion_count = 0;
    state->deletion_capacity = 0;
    for (int i = 0; i < state->listing_count; i++)
        release(state->listings[i].text);
    release(state->listings);
    state->listings = nullptr;
    state->listing_count = 0;
    state->listing_capacity = 0;
}

void parse_journal_rest(const char* text, size_t length, size_t at, int first_line,
                        replay_state* s)
{
    bool damaged = false;
    bool have_code = false;     // a key code waits for its count
    unsigned int code = 0;
    bool last_was_count = false; // the last token read completed a pair
    int line_number = first_line;
    auto damage = [&](int line) {
        if (!damaged && s->damage_line == 0)
            s->damage_line = line;
        damaged = true;
        have_code = false;
    };
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n')
            end++;
        const char* line = text + at;
        size_t line_length = end - at;
        const void* equals = memchr(line, '=', line_length);
        size_t key_length =
            equals ? static_cast<size_t>(static_cast<const char*>(equals) - line) : 0;
        if (equals && !is_keyword(line, key_length)) {
            damage(line_number);
        } else if (equals) {
            std::string key(line, key_length);
            std::string value(line + key_length + 1, line_length - key_length - 1);
            if (!value.empty() && value.back() == '\r')
                value.pop_back();
            if (have_code && key == "cut")
                have_code = false;
            else if (have_code)
                damage(line_number);
            // A listing without its line end was cut short where it was written.
            if (key == "listing" && end >= length)
                damage(line_number);
            else if (!read_mark(key, value, s, &damaged))
                damage(line_number);
            last_was_count = false;
        } else if (!damaged) {
            size_t i = 0;
            while (i < line_length && !damaged) {
                while (i < line_length && is_space(line[i]))
                    i++;
                size_t start = i;
                while (i < line_length && !is_space(line[i]))
                    i++;
                if (i == start)
                    break;
                unsigned int value = 0;
                long long steps = 0;
                if (i - start == 1 && line[start] == '?' && !have_code) {
                    add_item(s, journal_item{0, 0, 0, true, false, false, false});
                    last_was_count = false;
                } else if (!have_code && parse_stop(line + start, i - start, &steps)) {
                    add_item(s, journal_item{steps, 0, 0, false, false, true, false});
                    last_was_count = false;
                } else if (parse_hex(line + start, i - start, &value)) {
                    if (have_code) {
                        add_item(s, journal_item{0, static_cast<int>(value),
                                                 static_cast<signed char>(code & 0xff), false,
                                                 false, false, false});
                        have_code = false;
                        last_was_count = true;
                    } else {
                        code = value;
                        have_code = true;
                        last_was_count = false;
                    }
                } else {
                    damage(line_number);
                }
            }
        }
        if (end >= length)
            break;
        at = end + 1;
        line_number++;
    }
    if (damaged)
        return;
    if (have_code) {
        damage(line_number);
        return;
    }
    // The last count with nothing after it may have been cut short.
    if (last_was_count && length > 0 && !is_space(text[length - 1]) && text[length - 1] != '\n') {
        keep_keys(s, s->keys_total - 1);
        damage(line_number);
    }
}
