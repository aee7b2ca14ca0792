// The word-delimiter table: one flag per byte value, rebuilt whenever the
// word delimiters setting changes.  A word is a maximal run of bytes whose
// flag is 0 within one line.
#include "search/search.h"

#include <cstring>

namespace {

constexpr search_state initial_search_state(void)
{
    search_state s{};
    for (int i = 0; i < DEFAULT_WORD_DELIMITER_COUNT; i++)
        s.word_delimiter[static_cast<unsigned char>(DEFAULT_WORD_DELIMITERS[i])] = 1;
    return s;
}

} // namespace

// The default delimiters are in the table before the program starts.
search_state search_tables = initial_search_state();

void set_word_delimiters(const char* bytes, int count)
{
    memset(search_tables.word_delimiter, 0, sizeof search_tables.word_delimiter);
    for (int i = 0; i < count; i++)
        search_tables.word_delimiter[static_cast<unsigned char>(bytes[i])] = 1;
}

int word_offset_in_text(int n, const char* text, int length, int offset, int direction)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    if (offset < 0)
        offset = 0;
    if (offset > length)
        offset = length;
    if (direction == -1) {
        if (offset == 0)
            return 0;
        int at = offset - 1;
        for (int i = 0; i < n; i++) {
            while (at >= 0 && is_word_delimiter(bytes[at]))
                at--;
            if (at < 0)
                return 0;
            while (at >= 0 && !is_word_delimiter(bytes[at]))
                at--;
            if (at < 0)
                return 0;
        }
        return at + 1;
    }
    int at = offset;
    for (int i = 0; i < n; i++) {
        while (at < length && !is_word_delimiter(bytes[at]))
            at++;
        while (at < length && is_word_delimiter(bytes[at]))
            at++;
    }
    return at;
}

void reset_search_state(void)
{
    search_tables = initial_search_state();
}
