// Key strings parsed into keys, and the keys as terminal bytes or journal
// pairs.  The harness reads the configurations on its own rather than with
// the editor's reader, so that a fault there shows as a test failure.
#include "tests/support/keys.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace e2e {

namespace {

// Key codes -1 .. -44, in order.
const char* const KEYPAD_NAMES[44] = {
    "move-up", "move-down", "move-right", "move-left", "move-by-line", "move-by-word",
    "move-to-end-of-line", "move-by-character", "set-direction-forward",
    "set-direction-backward", "kill", "move-by-page", "move-by-section", "append",
    "delete-word", "delete-character", "select", "enter", "gold", "set-copy", "find-next",
    "delete-line", "open-line", "change-case", "delete-to-end-of-line", "special-insert",
    "move-to-end-of-file", "move-to-top-of-file", "unkill", "enter-command", "word-fill",
    "replace", "undelete-word", "undelete-character", "unselect", "substitute", "gold-gold",
    "window-command", "find", "undelete-line", "return-to-spot", "mark-spot", "scroll-right",
    "scroll-left",
};

// The twenty-sixth entry of KEYPAD_NAMES, so it has to change with the order of that table.
// journal_pairs records high text bytes under it.
constexpr int SPECIAL_INSERT = -26;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Splits a key string into words; a double-quoted word may hold blanks.
bool split_words(const std::string& keys, std::vector<std::string>* words, std::string* error)
{
    size_t i = 0;
    while (i < keys.size()) {
        if (is_blank(keys[i])) {
            i++;
            continue;
        }
        size_t start = i;
        // A quote opens literal text only as the first character of a word; further in, it is an
        // ordinary character.
        if (keys[i] == '"') {
            i++;
            // Stepping two characters past a backslash keeps an escaped quote from ending the
            // text.
            while (i < keys.size() && keys[i] != '"')
                i += keys[i] == '\\' && i + 1 < keys.size() ? 2 : 1;
            if (i >= keys.size()) {
                *error = "unterminated quoted text in key string: " + keys;
                return false;
            }
            i++;
        }
        // Whatever touches the closing quote stays in the word, so "ab"*3 reaches take_repeat with
        // its count. A word such as "ab"x also stays whole, and parse_keys then refuses it as an
        // unknown key name.
        while (i < keys.size() && !is_blank(keys[i]))
            i++;
        words->push_back(keys.substr(start, i - start));
    }
    return true;
}

// Gives 0..15, or -1 for a character that is no hex digit, which unquote turns into a bad escape.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The text between the quotes of a quoted word, escapes decoded.
bool unquote(const std::string& word, std::string* text)
{
    text->clear();
    // The bounds leave out the first and last characters, the quotes that parse_keys has checked
    // for.
    for (size_t i = 1; i + 1 < word.size(); i++) {
        char c = word[i];
        if (c != '\\') {
            *text += c;
            continue;
        }
        char e = word[++i];
        switch (e) {
        case 'n': *text += '\n'; break;
        case 'r': *text += '\r'; break;
        case 't': *text += '\t'; break;
        case '\\': *text += '\\'; break;
        case '"': *text += '"'; break;
        case 'x': {
            // Two digits are required: \x41 gives 4 * 16 + 1 = 65, 'A'. When a word ends in \x4",
            // the closing quote is taken for the low digit, yields -1 and the escape is refused.
            int high = i + 1 < word.size() ? hex_value(word[i + 1]) : -1;
            int low = i + 2 < word.size() ? hex_value(word[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            *text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// Takes a trailing "*N" off a word (not a star inside quoted text) and
// returns N, or 1 when there is none.
int take_repeat(std::string* word)
{
    // Only the last star can start a count, and it needs text before it and nothing but digits
    // after it. "move-down*3" gives 3 and leaves "move-down", "**3" is the star key three times,
    // and a lone "*" stays the star key. A star before the closing quote belongs to the text.
    size_t star = word->rfind('*');
    if (star == std::string::npos || star == 0 || star + 1 >= word->size() ||
        word->find_first_not_of("0123456789", star + 1) != std::string::npos ||
        ((*word)[0] == '"' && star < word->rfind('"')))
        return 1;
    int repeat = atoi(word->c_str() + star + 1);
    word->resize(star);
    return repeat;
}

// Decodes the byte escape of configuration lines: GS and three decimal digits.
std::string decode_escapes(const std::string& line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); i++) {
        // GS and 027 become the single byte 27. A GS without three digits after it is copied as it
        // stands.
        if (line[i] == 29 && i + 3 < line.size() && isdigit((unsigned char)line[i + 1]) &&
            isdigit((unsigned char)line[i + 2]) && isdigit((unsigned char)line[i + 3])) {
            int value = (line[i + 1] - '0') * 100 + (line[i + 2] - '0') * 10 + (line[i + 3] - '0');
            // Three digits can exceed a byte, so the value wraps: 300 becomes 44.
            out += static_cast<char>(value % 256);
            i += 3;
        } else {
            out += line[i];
        }
    }
    return out;
}

// The digit a key types, or -1.
int digit_of(const typed_key& key)
{
    // A digit counts the same as a character name or inside quotes, so gold 1 2 and gold "12"
    // start the same count. Keypad codes are negative and fall outside the range.
    int c = key.code == TEXT_BYTE ? key.byte : key.code;
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// The code is cut to eight bits but the count is not: code -3 with count 3 gives "fd 3 ", while a
// count of -44 is written as ffffffd4.
void add_pair(std::string* pairs, int code, int count)
{
    char text[32];
    snprintf(text, sizeof text, "%x %x ", static_cast<unsigned>(code) & 0xFFu,
             static_cast<unsigned>(count));
    *pairs += text;
}

} // namespace

int key_code(const std::string& name)
{
    static const std::map<std::string, int> aliases = {
        {"return", 13}, {"space", 32}, {"delete", 127}, {"tab", 9},
        {"escape", 27}, {"linefeed", 10}, {"backspace", 127}, {"redo", 30}, {"undo", 31},
    };
    for (int i = 0; i < 44; i++)
        if (name == KEYPAD_NAMES[i])
            return -1 - i;
    auto alias = aliases.find(name);
    if (alias != aliases.end())
        return alias->second;
    if (name.size() == 1 && name[0] > 32 && name[0] < 127)
        return name[0];
    if (name.size() == 2 && name[0] == '^' && name[1] >= '@' && name[1] <= '_')
        return name[1] - '@';
    if (name.size() == 6 && name.compare(0, 5, "gold-") == 0 && isalpha((unsigned char)name[5]))
        return -128 + (toupper((unsigned char)name[5]) - 'A');
    if (name.compare(0, 10, "extra-key-") == 0 && name.size() > 10 && name.size() <= 12) {
        int n = 0;
        for (size_t i = 10; i < name.size(); i++) {
            if (!isdigit((unsigned char)name[i]))
                return UNKNOWN_KEY;
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 58 && name[10] != '0')
            return -44 - n;
    }
    return UNKNOWN_KEY;
}

// Keys are appended to out, which is not cleared first; after a failure the keys of the words
// before the bad one remain in it.
bool parse_keys(const std::string& keys, std::vector<typed_key>* out, std::string* error)
{
    std::vector<std::string> words;
    if (!split_words(keys, &words, error))
        return false;
    // Each word is a copy because take_repeat shortens it.
    for (std::string word : words) {
        int repeat = take_repeat(&word);
        std::vector<typed_key> one;
        if (word.size() >= 2 && word[0] == '"' && word.back() == '"') {
            std::string text;
            if (!unquote(word, &text)) {
                *error = "bad escape in quoted text " + word;
                return false;
            }
            // Empty quotes add no key. Each byte's key carries the whole quoted word, for use in
            // messages.
            for (char c : text)
                one.push_back({TEXT_BYTE, static_cast<unsigned char>(c), word});
        } else {
            int code = key_code(word);
            if (code == UNKNOWN_KEY) {
                *error = "unknown key name \"" + word + "\" in key string: " + keys;
                return false;
            }
            one.push_back({code, 0, word});
        }
        // A repeat of 0 drops the word's keys altogether.
        for (int i = 0; i < repeat; i++)
            out->insert(out->end(), one.begin(), one.end());
    }
    return true;
}

bool read_key_strings(const std::string& path, std::vector<std::string>* strings)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string content = whole.str();
    size_t position = 0;
    // The first nineteen lines are passed over unread, but each must end in a line feed or the
    // file is refused.
    for (int line = 0; line < 19; line++) {
        size_t end = content.find('\n', position);
        if (end == std::string::npos)
            return false;
        position = end + 1;
    }
    // The count is read as a number followed by any white space, so blanks at
    // the start of the first key string are skipped as well.
    while (position < content.size() && isspace((unsigned char)content[position]))
        position++;
    int count = 0;
    bool digits = false;
    while (position < content.size() && isdigit((unsigned char)content[position])) {
        count = count * 10 + (content[position++] - '0');
        digits = true;
        // Testing after each digit stops a long number before it can overflow.
        if (count > 255)
            return false;
    }
    if (!digits)
        return false;
    while (position < content.size() && isspace((unsigned char)content[position]))
        position++;
    // The filler at element 0 makes the index equal to the negated key code. Until this point a
    // failure leaves the caller's strings untouched.
    strings->assign(1, std::string());
    for (int i = 0; i < count; i++) {
        size_t end = content.find('\n', position);
        if (end == std::string::npos) {
            // The last string may end with the file instead of a line feed. If the content is used
            // up before count strings have been read, the result is false.
            if (position >= content.size())
                return false;
            end = content.size();
        }
        strings->push_back(decode_escapes(content.substr(position, end - position)));
        position = end + 1;
    }
    return true;
}

bool key_bytes_of(const std::vector<std::string>& strings, const typed_key& key,
                  std::string* bytes, std::string* error)
{
    if (key.code == TEXT_BYTE) {
        *bytes = std::string(1, static_cast<char>(key.byte));
        return true;
    }
    if (key.code >= 0) {
        *bytes = std::string(1, static_cast<char>(key.code));
        return true;
    }
    size_t index = static_cast<size_t>(-key.code);
    // An empty string counts as no string, so a gold letter can still go on to the fallback below.
    if (index < strings.size() && !strings[index].empty()) {
        *bytes = strings[index];
        return true;
    }
    size_t gold = static_cast<size_t>(-GOLD);
    // Codes from -103 down are the gold letters. For gold-C, code -126, the added letter is 'A' -
    // 126 + 128 = 'C'.
    if (key.code <= -103 && gold < strings.size() && !strings[gold].empty()) {
        *bytes = strings[gold] + static_cast<char>('A' + key.code + 128);
        return true;
    }
    *error = "key \"" + key.word + "\" has no string in the configuration";
    return false;
}

bool key_string_bytes(const std::vector<std::string>& strings, const std::string& keys,
                      std::string* bytes, std::string* error)
{
    std::vector<typed_key> parsed;
    if (!parse_keys(keys, &parsed, error))
        return false;
    // Parsing comes first, so a malformed key string leaves bytes as it was. A key without a
    // string leaves the bytes of the keys before it.
    bytes->clear();
    for (const typed_key& key : parsed) {
        std::string one;
        if (!key_bytes_of(strings, key, &one, error))
            return false;
        *bytes += one;
    }
    return true;
}

bool journal_pairs(const std::string& keys, std::string* pairs, std::string* error)
{
    std::vector<typed_key> parsed;
    if (!parse_keys(keys, &parsed, error))
        return false;
    pairs->clear();
    for (size_t i = 0; i < parsed.size(); i++) {
        int count = 1;
        if (parsed[i].code == GOLD) {
            size_t next = i + 1;
            // For gold 1 2 a, the digits build the count 12 and i moves on to the a, which is
            // recorded as "61 c ". The gold and the digits get no pairs of their own.
            if (next < parsed.size() && digit_of(parsed[next]) >= 0) {
                count = 0;
                while (next < parsed.size() && digit_of(parsed[next]) >= 0)
                    count = count * 10 + digit_of(parsed[next++]);
                if (next >= parsed.size()) {
                    *error = "a count at the end of the keys, with no key to repeat";
                    return false;
                }
                i = next;
            } else {
                const typed_key* letter = next < parsed.size() ? &parsed[next] : nullptr;
                // A gold with nothing after it gives -1 here and is refused; the upper bound keeps
                // isalpha within ASCII.
                int c = letter ? (letter->code == TEXT_BYTE ? letter->byte : letter->code) : -1;
                if (c < 0 || c > 127 || !isalpha(c)) {
                    *error = "\"gold\" followed by neither a count nor a letter";
                    return false;
                }
                // Gold and its letter become one key: gold c is -126, recorded as "82 1 ".
                add_pair(pairs, -128 + (toupper(c) - 'A'), 1);
                i = next;
                continue;
            }
        }
        const typed_key& key = parsed[i];
        // For text bytes from 212 up, the byte itself travels in the count as byte - 256: 212
        // becomes -44 and 255 becomes -1.
        if (key.code != TEXT_BYTE)
            add_pair(pairs, key.code, count);
        else if (key.byte >= 212)
            add_pair(pairs, SPECIAL_INSERT, key.byte - 256);
        else
            add_pair(pairs, key.byte, count);
    }
    return true;
}

// The inverse of unquote: quotes and backslashes get a backslash, and bytes outside printable
// ASCII become \xHH, so a tab is \x09. Blanks and stars need no escape, since the quotes protect
// them from split_words and take_repeat.
std::string quoted(const std::string& text)
{
    std::string word = "\"";
    char hex[8];
    // Unsigned, because a negative char would print as eight hex digits and overrun the format
    // that unquote reads.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            word += '\\';
            word += static_cast<char>(c);
        } else if (c < 32 || c >= 127) {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            word += hex;
        } else {
            word += static_cast<char>(c);
        }
    }
    return word + "\"";
}

} // namespace e2e
