// Search: the matcher behind every search of the editor, its modes, and the
// word-delimiter table that word motion, word cuts and word matching share.
#pragma once

// ---------------------------------------------------------------------------
// Records

// The search subsystem's state.
struct search_state {
    unsigned char word_delimiter[256]; // 1 for each byte that ends a word
};

// ---------------------------------------------------------------------------
// Constants

// The default word delimiters: space, tab, , . + = - * / [ ] { } ( ) and
// line feed, vertical tab, form feed, carriage return.
constexpr char DEFAULT_WORD_DELIMITERS[] = " \t,.+=-*/[]{}()\n\v\f\r";
constexpr int DEFAULT_WORD_DELIMITER_COUNT = sizeof DEFAULT_WORD_DELIMITERS - 1;

// ---------------------------------------------------------------------------
// Operations

// delimiters.cpp: the word-delimiter table, and words in a plain text.
void set_word_delimiters(const char* bytes, int count);
inline bool is_word_delimiter(unsigned char byte);
// The offset n words from offset in text, forward (direction 1: past the
// word and the delimiters after it) or backward (-1: to the start of the
// word before); stops at either end.
int word_offset_in_text(int n, const char* text, int length, int offset, int direction);
void reset_search_state(void); // default delimiters

// ---------------------------------------------------------------------------
// Globals

extern search_state search_tables;

inline bool is_word_delimiter(unsigned char byte)
{
    return search_tables.word_delimiter[byte] != 0;
}
