// Taking file specifications apart: finding and removing option words
// ("-b", "-ifoo") in a blank-separated text, never inside a quoted word,
// and taking words off a list.
// Every operation edits its text in place and only ever shortens it, and
// every value or word it hands out is cut to the size of the buffer given.
#include "files/files.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Index in `padded` of the first blank, "-", letter (any case), followed by
// a blank when `need_blank_after`; npos when there is none.  A word in
// double quotes is one name, whatever it holds: nothing inside it is an
// option (it runs, as take_word takes it, to the next double quote that no
// backslash precedes).
size_t find_option(const std::string& padded, char letter, bool need_blank_after)
{
    const int wanted = tolower(static_cast<unsigned char>(letter));
    size_t width = need_blank_after ? 4 : 3;
    for (size_t i = 0; i + width <= padded.size(); i++) {
        if (padded[i] == '"' && (i == 0 || is_white_space(padded[i - 1]))) {
            size_t close = i + 1;
            while (close < padded.size() && !(padded[close] == '"' && padded[close - 1] != '\\'))
                close++;
            i = close;
            continue;
        }
        if (padded[i] != ' ' || padded[i + 1] != '-')
            continue;
        if (tolower(static_cast<unsigned char>(padded[i + 2])) != wanted)
            continue;
        if (need_blank_after && padded[i + 3] != ' ')
            continue;
        return i;
    }
    return std::string::npos;
}

// Writes the padded copy back without the two blanks added around it.
void write_back(char* text, const std::string& padded)
{
    if (padded.size() <= 1) {
        text[0] = '\0';
        return;
    }
    size_t length = padded.size() - 2;
    memcpy(text, padded.data() + 1, length);
    text[length] = '\0';
}

} // namespace

bool take_flag(char* text, char letter)
{
    std::string padded = std::string(" ") + text + " ";
    size_t at = find_option(padded, letter, true);
    if (at == std::string::npos)
        return false;
    padded.erase(at, 3); // blank, "-", letter; the following blank stays
    write_back(text, padded);
    return true;
}

bool take_value(char* text, char letter, char* value, int value_size)
{
    std::string padded = std::string(" ") + text + " ";
    size_t at = find_option(padded, letter, false);
    if (at == std::string::npos)
        return false;
    size_t start = at + 3;
    size_t end = start;
    while (end < padded.size() && !is_white_space(padded[end]))
        end++;
    if (value_size > 0) {
        size_t room = static_cast<size_t>(value_size) - 1;
        size_t length = end - start < room ? end - start : room;
        memcpy(value, padded.data() + start, length);
        value[length] = '\0';
    }
    padded.erase(at, end - at);
    write_back(text, padded);
    return true;
}

bool take_word(char* list, char* word, int word_size)
{
    char* p = list;
    while (*p && is_white_space(*p))
        p++;
    if (!*p)
        return false;
    char* start = p;
    char* rest; // first character after the one that ended the word
    char* end;  // one past the word's last character
    if (*p == '"') {
        p++;
        while (*p && !(*p == '"' && p[-1] != '\\'))
            p++;
        end = *p ? p + 1 : p;
        rest = end;
    } else {
        while (*p && !is_white_space(*p))
            p++;
        end = p;
        rest = *p ? p + 1 : p;
    }
    if (word_size > 0) {
        size_t room = static_cast<size_t>(word_size) - 1;
        size_t length = static_cast<size_t>(end - start);
        if (length > room)
            length = room;
        memcpy(word, start, length);
        word[length] = '\0';
    }
    // The list becomes a blank and what follows; this never lengthens it.
    size_t rest_length = strlen(rest);
    memmove(list + 1, rest, rest_length + 1);
    list[0] = ' ';
    return true;
}
