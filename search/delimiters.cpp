// The word-delimiter table: one flag per byte value, rebuilt whenever the
// word delimiters setting changes.  A word is a maximal run of bytes whose
// flag is 0 within one line; word motion, word cuts, the input line and
// Word-mode matching all find words through this one table.
#include "search/search.h"

#include <cstring>

void set_word_delimiters(const char* bytes, int count)
{
    memset(search_tables.word_delimiter, 0, sizeof search_tables.word_delimiter);
    for (int i = 0; i < count; i++)
        search_tables.word_delimiter[static_cast<unsigned char>(bytes[i])] = 1;
    search_tables.prepared = false; // Word-mode plans find words by the table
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
    // A count beyond the words left stops at the end (a huge count costs
    // no more than the text).
    for (int i = 0; i < n && at < length; i++) {
        while (at < length && !is_word_delimiter(bytes[at]))
            at++;
        while (at < length && is_word_delimiter(bytes[at]))
            at++;
    }
    return at;
}
