// The word-delimiter table: one flag per byte value, rebuilt whenever the
// word delimiters setting changes.  A word is a maximal run of bytes whose
// flag is 0 within one line.
#include "search/search.h"

#include <cstring>

search_state search_tables;

void set_word_delimiters(const char* bytes, int count)
{
    memset(search_tables.word_delimiter, 0, sizeof search_tables.word_delimiter);
    for (int i = 0; i < count; i++)
        search_tables.word_delimiter[static_cast<unsigned char>(bytes[i])] = 1;
}

void reset_search_state(void)
{
    set_word_delimiters(DEFAULT_WORD_DELIMITERS, DEFAULT_WORD_DELIMITER_COUNT);
}

namespace {
// The table holds the default delimiters from the start of the run.
struct delimiter_defaults {
    delimiter_defaults() { reset_search_state(); }
} defaults_at_start;
} // namespace
