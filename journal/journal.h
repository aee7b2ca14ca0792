// The journal: every key taken from the keyboard is recorded with the name
// of the edited file and the five named buffers, and an interrupted edit is
// replayed from the recorded keys.  Each key reaches the file as it is
// typed, so a crash or a closed terminal loses nothing.
#pragma once

// ---------------------------------------------------------------------------
// Records

// The journal being written or replayed.
struct journal_state {
    int fd;                 // journal being written, or -1
    void* replay;           // FILE* of the journal being replayed, or null
    char replay_path[512];  // path of the replayed journal, to append to it
    int line_length;        // characters on the current key line
    char default_name[512]; // the settings file's first line: the journal
                            // to write, and to replay when "-r" names none
    bool test;              // "-t": the replay is a silent test, whose
                            // journal ending early ends the program
};

// ---------------------------------------------------------------------------
// Constants

constexpr int JOURNAL_LINE = 115; // a key line ends once it holds this many
// A text given as one key (a bracketed paste) is journalled as that key
// with count JOURNAL_TEXT_BEGIN, the bytes three to a pair (the same key
// with count JOURNAL_TEXT_BYTES + (n << 24) + the n bytes, first byte
// highest), and the key with count JOURNAL_TEXT_END.
constexpr unsigned JOURNAL_TEXT_BEGIN = 0x44000000;
constexpr unsigned JOURNAL_TEXT_END = 0x45000000;
constexpr unsigned JOURNAL_TEXT_BYTES = 0x40000000;

// ---------------------------------------------------------------------------
// Operations

// journal.cpp
void journal_open(const char* edited_name);
void journal_close(void);
void journal_start_replay(const char* path, char* edited_name, int preset_blocks);
// Records one key (count written as its 32-bit two's complement).
void journal_put(signed char key, int count);
// Records a text given as one key, in one write.
void journal_put_text(signed char key, const char* text, int length);
// The bytes a count of a journalled text carries (n = 1..3 into bytes);
// false for a count that is not one.
bool journal_text_bytes(int count, char* bytes, int* n);
// The next replayed key; false once the journal is exhausted (replay has
// then ended and new keys are appended to the same journal).  A recorded
// key may carry any count, 0 and negative ones included.
bool journal_next(signed char* key, int* count);
bool journal_replaying(void);
void set_default_journal(const char* name); // cut to the name's room
const char* get_default_journal(void);
void set_journal_test(int flag);
// A question whose appearance depends on the world outside the keys (a file
// changed on disk before a save) is recorded where it was asked, as the
// marker "? " among the key pairs, so that a replay asks it at the same
// place and takes the same answer from the keys that follow.
// journal_note_question records it (ending a replay that has run out
// first); journal_recorded_question, while a journal is replayed, answers 1
// when the recorded run asked here (the marker is taken), 0 when it did
// not, and -1 when no journal is replayed or the replayed one has ended.
void journal_note_question(void);
int journal_recorded_question(void);
void reset_journal_state(void);

// ---------------------------------------------------------------------------
// Globals

extern journal_state journal;
