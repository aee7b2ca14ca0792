// The mode letters in force and what they choose: the two comparison tables
// (upper-case folding in General mode, the identity in Exact mode, the
// search table in Table mode), the wildcard, End, regular-expression and
// Word switches.  Also the search table file, the user's search settings
// and the one report the engine can have for the user.  Every search sets
// the mode again, so a change of settings takes effect at the next search.
#include "search/search.h"

#include <cstdio>
#include <cstring>

namespace {

// The state at the start of the run: default delimiters and letters, the
// identity as the search table, General mode's folding in force.
constexpr search_state initial_search_state(void)
{
    search_state s{};
    for (int i = 0; i < DEFAULT_WORD_DELIMITER_COUNT; i++)
        s.word_delimiter[static_cast<unsigned char>(DEFAULT_WORD_DELIMITERS[i])] = 1;
    for (int i = 0; i < 7; i++) {
        s.search_mode[i] = DEFAULT_SEARCH_MODE[i];
        s.letters[i] = DEFAULT_SEARCH_MODE[i];
    }
    s.wildcard = DEFAULT_WILDCARD;
    for (int i = 0; i < 256; i++) {
        unsigned char c = static_cast<unsigned char>(i);
        s.search_table[i] = c;
        unsigned char folded = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
        s.text_table[i] = folded;
        s.string_table[i] = folded;
    }
    return s;
}

} // namespace

search_state search_tables = initial_search_state();

namespace {

void identity(unsigned char* table)
{
    for (int i = 0; i < 256; i++)
        table[i] = static_cast<unsigned char>(i);
}

// "a" to "z" become "A" to "Z"; nothing else changes.
void upper_case(unsigned char* table)
{
    identity(table);
    for (int c = 'a'; c <= 'z'; c++)
        table[c] = static_cast<unsigned char>(c - 'a' + 'A');
}

char letter(int position)
{
    const char* letters = search_tables.letters;
    for (int i = 0; i <= position; i++)
        if (letters[i] == '\0')
            return '\0';
    return letters[position];
}

// Reads one line of a search table file as fgets would into a buffer of
// SEARCH_TABLE_LINE + 1 bytes: up to and including a line feed, or up to
// SEARCH_TABLE_LINE bytes.  A carriage return before the line feed belongs
// to the line end.  The bytes read, 0 at the end of the file.
int read_table_line(FILE* file, unsigned char* line)
{
    int length = 0;
    int c = 0;
    while (length < SEARCH_TABLE_LINE && (c = getc(file)) != EOF) {
        line[length++] = static_cast<unsigned char>(c);
        if (c == '\n')
            break;
    }
    if (length >= 2 && line[length - 1] == '\n' && line[length - 2] == '\r') {
        line[length - 2] = '\n';
        length--;
    }
    line[length] = '\0';
    return length;
}

} // namespace

void set_search_mode(const char* letters)
{
    search_state& s = search_tables;
    int count = 0;
    while (letters && count < SEARCH_MODE_LETTERS && letters[count]) {
        s.letters[count] = letters[count];
        count++;
    }
    s.letters[count] = '\0';
    if (letter(LETTER_TABLE) == 't') {
        identity(s.string_table);
        memcpy(s.text_table, s.search_table, sizeof s.text_table);
    } else if (letter(LETTER_CASE) == 'e') {
        identity(s.string_table);
        identity(s.text_table);
    } else {
        upper_case(s.string_table);
        upper_case(s.text_table);
    }
    s.end_mode = letter(LETTER_END) == 'e';
    s.wildcard_on = letter(LETTER_WILDCARD) == 'w';
    s.regex_mode = letter(LETTER_REGEX) == 'r';
    s.word_mode = letter(LETTER_WORD) == 'w';
    if (s.regex_mode)
        s.recompile = true;
    s.prepared = false;
}

void read_search_table(FILE* file)
{
    unsigned char* table = search_tables.search_table;
    identity(table);
    unsigned char line[SEARCH_TABLE_LINE + 1];
    while (read_table_line(file, line) > 0)
        table[line[0]] = line[1];
}

void post_search_message(const char* text)
{
    snprintf(search_tables.message, sizeof search_tables.message, "%s", text);
    search_tables.message_pending = true;
}

const char* take_search_message(void)
{
    if (!search_tables.message_pending)
        return nullptr;
    search_tables.message_pending = false;
    return search_tables.message;
}

void reset_search_state(void)
{
    reset_regex_state();
    reset_walk_state();
    search_tables = initial_search_state();
}
