// Search: the matcher behind every search of the editor, its modes, the
// search table, regular expressions, and the word-delimiter table that word
// motion, word cuts and word matching share.
//
// The question the matcher answers is local (does the search string match
// at this position, and over how many characters); a search is a walk from
// a position asking it.  The walk skips positions whose bytes cannot begin
// (or end) a match, so a search costs about a scan of the bytes it passes.
// Positions are given explicitly (a line of the buffer and a byte offset,
// the line head being the end of the buffer), so nothing here depends on
// the editing globals.
#pragma once

#include "buffer/buffer.h"
#include <cstdio>

// ---------------------------------------------------------------------------
// Records

// The buffer a search walks.
struct search_target {
    const line_record* head; // its line head: the end-of-buffer position
    int kind;                // KIND_TEXT, KIND_BINARY or KIND_HEX
};

// A position in a buffer.
struct search_position {
    line_record* line; // a line of the buffer, or its head
    int offset;        // byte offset in line, 0..length
};

// The search subsystem's state.
struct search_state {
    unsigned char word_delimiter[256]; // 1 for each byte that ends a word
    char search_mode[7];               // "search=": the user's six letters, NUL-terminated
    char wildcard;                     // "wildcard=": matches any byte in wildcard mode
    unsigned char search_table[256];   // the table read from the search table file
    char letters[7];                   // letters in force (set_search_mode), NUL-terminated
    bool end_mode;                     // letter 1 "e": positions are where matches end
    bool wildcard_on;                  // letter 2 "w": the wildcard byte matches any byte
    bool regex_mode;                   // letter 4 "r" (text buffers only)
    bool word_mode;                    // letter 5 "w"
    unsigned char text_table[256];     // text byte t matches string byte p when
    unsigned char string_table[256];   //   text_table[t] == string_table[p]
    bool recompile;                    // regular expressions are to be taken anew
    bool prepared;                     // the walk's plan fits the letters in force
    const text_block* prepared_block;  // the block the plan was made for
    search_position last_match;        // where the last successful search stopped
    char message[640];                 // a report for the user, NUL-terminated
    bool message_pending;              // message is waiting to be shown
};

// ---------------------------------------------------------------------------
// Constants

// The default word delimiters: space, tab, , . + = - * / [ ] { } ( ) and
// line feed, vertical tab, form feed, carriage return.
constexpr char DEFAULT_WORD_DELIMITERS[] = " \t,.+=-*/[]{}()\n\v\f\r";
constexpr int DEFAULT_WORD_DELIMITER_COUNT = sizeof DEFAULT_WORD_DELIMITERS - 1;
constexpr int SEARCH_MODE_LETTERS = 6;
constexpr char DEFAULT_SEARCH_MODE[] = "gbnnnc";
constexpr char INTERNAL_SEARCH_MODE[] = "ebnnn"; // Exact, Beginning, nothing else
constexpr char DEFAULT_WILDCARD = '?';
constexpr int MAX_WORD_PATTERNS = 64; // regular expressions of one Word-mode string
constexpr int SEARCH_TABLE_LINE = 511; // bytes of a search table line that count

// Positions of the mode letters.
enum : int {
    LETTER_CASE = 0,     // "g" General, "e" Exact
    LETTER_END = 1,      // "b" Beginning, "e" End
    LETTER_WILDCARD = 2, // "n", "w"
    LETTER_TABLE = 3,    // "n", "t"
    LETTER_REGEX = 4,    // "r", "n"
    LETTER_WORD = 5,     // "c" Character, "w" Word
};

// ---------------------------------------------------------------------------
// Operations

// delimiters.cpp: the word-delimiter table, and words in a plain text.
void set_word_delimiters(const char* bytes, int count);
inline bool is_word_delimiter(unsigned char byte);
// The offset n words from offset in text, forward (direction 1: past the
// word and the delimiters after it) or backward (-1: to the start of the
// word before); stops at either end.
int word_offset_in_text(int n, const char* text, int length, int offset, int direction);

// modes.cpp: the letters in force, the comparison tables and the search
// table.  set_search_mode takes five or six letters (a missing sixth is
// Character).  read_search_table resets the table and fills it from the
// lines of an open file (the caller opens and closes it, so that only a
// regular file is ever read).
void set_search_mode(const char* letters);
void read_search_table(FILE* file);
void reset_search_state(void); // defaults, identity table, no patterns
// A report waiting for the user (an unusable regular expression): its text,
// or null; taking it clears it.
const char* take_search_message(void);

// walk.cpp: the searches.  Each takes the block that holds the search
// string (its lines are the pieces between line ends; an empty block
// matches nothing).
//
// match_at: 0 for no match, else the signed number of character steps the
// match covers from the position (positive in Beginning mode, negative in
// End mode, a line end counting one); in binary and hex buffers 1.
int match_at(search_target target, const line_record* line, int offset, const text_block* block);
// search_from: sets the mode, then steps from (line, offset) in direction
// (+1, -1) to the n-th position where match_at succeeds, the start itself
// never counting; the signed number of steps to it, or 0 when an end of the
// buffer comes first.  No wrap-around.  The position found is kept.
int search_from(search_target target, line_record* line, int offset, int direction,
                const text_block* block, const char* mode, int n);
search_position last_match_position(void);
// The first position at or after (line, offset) where the block matches in
// the mode in force (it does not set the mode, so a command that searches
// many times sets it once): match_at's answer there with the position in
// *found, or 0 when there is none before the end of the buffer.
int find_forward(search_target target, line_record* line, int offset, const text_block* block,
                 search_position* found);
void reset_walk_state(void); // forgets the plan of the last search

// ---------------------------------------------------------------------------
// Used between the files of search/ only

// regex.cpp: regular expressions of text buffers.
void regex_prepare(const text_block* block); // compiles when the recompile flag is set
bool regex_usable(void);                      // the patterns compiled
int regex_match_at(search_target target, const line_record* line, int offset, bool end_mode,
                   bool word_mode);
// What a nonempty match of the Character-mode pattern must begin with: its
// literal start (*literal, *literal_length > 0) or one of the bytes flagged
// in *first_bytes (null: any byte); *line_start / *line_end: the anchors.
void regex_character_hints(const char** literal, int* literal_length,
                           const unsigned char** first_bytes, bool* line_start, bool* line_end);
// Bytes every match of the Character-mode pattern holds somewhere (null:
// none known): a line without them holds no match.
void regex_required_bytes(const char** required, int* length);
void reset_regex_state(void);

// A set of byte values.
struct byte_set {
    unsigned char accept[256]; // 1 for each byte in the set
    int count;                 // bytes in the set
    unsigned char bytes[2];    // the first two of them
};

// Bytes at fixed places from a base offset, each of which must be in its set.
struct anchor_set {
    int count;              // 0..2
    int index[2];           // places from the base
    const byte_set* set[2]; // the set of each place
};

// scan.cpp: the bases of a line's bytes where every anchor holds.  The
// range is of bases, every byte it reaches lies in the text.
void make_byte_set(byte_set* set, const unsigned char* table, unsigned char value);
void make_flag_set(byte_set* set, const unsigned char* flags);
int scan_forward(const unsigned char* text, int from, int to, const anchor_set& anchors);
int scan_backward(const unsigned char* text, int low, int high, const anchor_set& anchors);

// A cursor over a text's words across lines (delimiters and line ends
// between them skipped), counting the characters it passes.
struct word_walk {
    const search_target* target;
    const line_record* line; // where the walk stands
    int offset;
    long long count;         // characters passed
};

// match.cpp: plain matching, and the word walks that regular expressions
// in Word mode share.  A walk answers false when the buffer ends (or, going
// back, begins) first; otherwise *start and *length give the word, whose
// line is then w->line.
bool next_text_word(word_walk* w, int* start, int* length);
bool previous_text_word(word_walk* w, int* start, int* length);
int plain_match_at(search_target target, const line_record* line, int offset,
                   const text_block* block, bool end_mode, bool word_mode);
int binary_match_at(search_target target, const line_record* line, int offset,
                    const text_block* block, bool end_mode);
void post_search_message(const char* text);
inline bool bytes_match(unsigned char text, unsigned char string);

// ---------------------------------------------------------------------------
// Globals

extern search_state search_tables;

inline bool is_word_delimiter(unsigned char byte)
{
    return search_tables.word_delimiter[byte] != 0;
}

// A text byte against a byte of the search string, under the tables and
// the wildcard of the mode in force.
inline bool bytes_match(unsigned char text, unsigned char string)
{
    const search_state& s = search_tables;
    return s.text_table[text] == s.string_table[string] ||
           (s.wildcard_on && string == static_cast<unsigned char>(s.wildcard));
}
