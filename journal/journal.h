// The journal: every key taken from the keyboard is recorded, with what a
// replay needs to start where the edit started, and an interrupted edit is
// replayed from it.  Each key reaches the file as it is typed, so a crash
// or a closed terminal loses nothing; a replay starts from the text the
// journal started on, never from whatever the file holds now.
//
// The file, line by line (names and texts escaped: a byte 0-32 or 128-255
// is the byte 29 and its value in three digits):
//   the edited file's name (absolute)
//   search=, paste=, line=, word=, char=   the five buffers, their pieces
//                                          joined by blanks
//   journal=2                  marks this layout; an older reader stops here
//   directory=<dir>            the working directory
//   blocks=<lines>,<direction> x5          the five buffers' counts and directions
//   set=<settings key><value>  one per parameter, in the settings file's form
//   tabs=<name> <ruler>        the tab setup in force
//   keys=<count> <key> <length> <key> <count> ..   the key definitions in
//                              force, the numbers of the settings file's
//                              "ndefined=" section on one line
//   file=<window> kind=<k> start=<line>,<offset> [absent] [size=<n> time=<ns>
//        hash=<hex> [base=<original>]] name=<name>    a file a window started on
//   key pairs "%x %x ", a line end after a line reaches 115 characters; "? "
//        where a question was asked (a file changed on disk, a changed
//        buffer about to go, entries about to be deleted)
//   fatal=<n>     the program ended while key n was carried out
//   cut=<n>       the edit holds the first n keys before this line; what
//                 lies between them and this line is dropped
//   end=clean     the edit ended with EXIT, QUIT or ABORT
// A journal without the "journal=2" line (an older one, or a hand-written
// test) holds the buffers' first lines as they are and nothing else.
#pragma once

#include "buffer/buffer.h"
#include "files/files.h"

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Records

// A file that a window started on, as the journal keeps it.
struct journal_file {
    bool used;               // the entry holds a file
    int window;              // the window it was opened in
    bool further;            // a further window of "-m", opened before any key
    int kind;                // KIND_* it was read as
    int start_line;          // where the cursor started: line (0: the first)
    int start_offset;        //   and byte offset
    bool absent;             // the file did not exist: the window started empty
    bool has_identity;       // size and hash are those of the text read
    long long size;          // bytes read
    long long mtime_ns;      // its modification time then
    uint64_t hash;           // content_hash of the bytes read
    char base[NAME_SIZE];    // the original kept (a link to the text read, or a
                             // copy of it); "": none
    char name[NAME_SIZE];    // the absolute name it was read under
};

// The files the windows of an edit started on, in the order they were read.
struct journal_files {
    journal_file* entries;   // own array (allocate), or null
    int count;               // entries in use
    int capacity;            // room of entries
};

// One event of a replayed journal: a key or a recorded question.
struct journal_item {
    int count;               // the key's repeat count
    signed char key;         // its key code
    bool question;           // a question was asked here (no key)
};

// The journal being written.
struct journal_state {
    int fd;                  // journal being written, or -1
    char path[NAME_SIZE];    // its path ("" none)
    int line_length;         // characters on the current key line
    int keys;                // keys in the journal so far (the edit's count)
    int key_busy;            // number of the key being carried out; 0: none
    bool held;               // keys are not recorded (the journal's own notices)
    bool off;                // a journal was wanted but cannot be written
    text_block notices;      // what the user is to be told, one line each
    journal_files files;     // the files the windows started on (and their links)
    char default_name[NAME_SIZE]; // the settings file's first line: the journal
                             // to write, and to replay when "-r" names none
    bool test;               // "-t": the replay is a silent test, whose
                             // journal ending early ends the program
};

// The journal being replayed, read whole when the replay starts.
struct replay_state {
    bool active;             // keys come from the journal
    bool paused;             // for now they do not (a question is asked)
    bool test;               // "-t": the journal is only read
    bool version2;           // the file has the "journal=2" layout
    int fd;                  // the journal, locked, open for appending; -1
    bool read_only;          // it could only be opened for reading
    bool ends_in_line_end;   // its last byte is a line end
    char path[NAME_SIZE];    // its path, to append to it
    journal_item* items;     // the events of the edit, in order
    int item_count;          // entries of items
    int item_capacity;       // room of items
    int next;                // index of the next event
    int keys_total;          // keys among items
    int keys_replayed;       // keys handed out so far
    int stop_before;         // key number at which the replay stops; 0: none
    bool clean;              // the edit ended cleanly (nothing to recover)
    int fatal_key;           // the last run ended during this key; 0: none
    int damage_line;         // line of the first damage left unmended; 0: none
    char directory[NAME_SIZE]; // the recorded working directory; "": none
    int block_lines[NAMED_BLOCK_COUNT]; // recorded line counts of the five buffers
    int block_direction[NAMED_BLOCK_COUNT]; // and their directions
    bool blocks_recorded;    // a "blocks=" line was read
    text_block settings;     // recorded "set=" values: "<key><value>" lines
    text_block tabs;         // recorded tab setup: name, then ruler; empty: none
    text_block definitions;  // recorded "keys=" value (one line); empty: none
    journal_files files;     // the files the windows started on, in order
    int file_next;           // the next of them a window reads
    int file_last;           // the one the last window read; -1: none
};

// ---------------------------------------------------------------------------
// Constants

constexpr int JOURNAL_LINE = 115;       // a key line ends once it holds this many
constexpr int JOURNAL_CANDIDATES = 20;  // names a journal may take: J, J.2 .. J.20
constexpr int JOURNAL_BLOCKS = 5;       // the named buffers it records
// A text given as one key (a bracketed paste) is journalled as that key
// with count JOURNAL_TEXT_BEGIN, the bytes three to a pair (the same key
// with count JOURNAL_TEXT_BYTES + (n << 24) + the n bytes, first byte
// highest), and the key with count JOURNAL_TEXT_END.
constexpr unsigned JOURNAL_TEXT_BEGIN = 0x44000000;
constexpr unsigned JOURNAL_TEXT_END = 0x45000000;
constexpr unsigned JOURNAL_TEXT_BYTES = 0x40000000;

// What the replayed journal says about a question asked at this point.
enum recorded_question : int {
    QUESTION_NOT_REPLAYED = -1, // no journal is replayed, or the replayed one has ended:
                                // the world outside decides
    QUESTION_NOT_ASKED = 0,     // the recorded run did not ask here
    QUESTION_ASKED = 1,         // the recorded run asked here
};

// ---------------------------------------------------------------------------
// Operations

// journal.cpp: writing.  The default journal and the test flag are what
// the settings file and the file specification give.
void set_default_journal(const char* name); // cut to the name's room
const char* get_default_journal(void);
void set_journal_test(int flag);
// journal_open takes the first of the names J, J.2,
// J.3 .. (J the default journal) that no other editor holds, that is not
// the file being edited and that holds nothing to recover; it keeps the
// journal locked while in use and queues notices for the user.  settings
// holds "<settings key><value>" lines to record.  A journal that cannot be
// created leaves the journal off (journal_off), with a notice.
void journal_open(const char* default_path, const char* edited_name, const text_block* settings);
// Records the file window w started on, right after it was read (the
// loader's last_content is its text), and keeps its original;
// further: a window of "-m".  Nothing is recorded while a journal is
// replayed: its files are recorded already.
void journal_note_file(int window, const char* name, int kind, int start_line,
                       int start_offset, bool further);
void journal_note_tabs(const char* name, const char* ruler, int extent);
// Records the key definitions in force (the "keys=" value: hexadecimal and
// decimal numbers separated by blanks).
void journal_note_definitions(const std::string& numbers);
// Records one key (count written as its 32-bit two's complement).
void journal_put(signed char key, int count);
// Records a text given as one key, in one write.
void journal_put_text(signed char key, const char* text, int length);
// The bytes a count of a journalled text carries (n = 1..3 into bytes);
// false for a count that is not one.
bool journal_text_bytes(int count, char* bytes, int* n);
// The edit ended with EXIT, QUIT or ABORT: the end mark, the links to the
// originals go, the journal is closed and unlocked.
void journal_close_clean(void);
// Closes the journal without the end mark (it holds an unfinished edit).
void journal_close(void);
void journal_hold(bool held);
// No key is being carried out (the keyboard is about to be read).
void journal_idle(void);
// The program is ending on a fatal path: the key being carried out is
// marked, so that the next recovery can stop before it.
void journal_note_fatal(void);
bool journal_off(void);
// The next notice for the user (own copy), or null; it is removed.
char* journal_take_notice(void);
// The notices of journals J, J.2 .. that hold unfinished edits.
void journal_note_unfinished(const char* default_path, const char* except);
// The originals that the unfinished journals J, J.2 .. of the default
// journal (but except) keep become kept links of this run, so that its
// saves neither count them nor write through them.
void journal_keep_other_bases(const char* except);
void journal_notice(const char* text);
// Writes text to the journal; a failure turns the journal off.
void journal_write(const std::string& text);
// Prints message (ending in "\r\n") and ends the program with status -1.
[[noreturn]] void journal_fail(const std::string& message);
void reset_journal_state(void);

// replay.cpp: replaying.  journal_start_replay reads the whole journal,
// sets the five buffers (but those whose bit is in preset_blocks) and
// copies line 1 into edited_name; every failure of the format's messages
// ends the program.  Outside a test the journal is locked.
void journal_start_replay(const char* path, char* edited_name, int preset_blocks, bool test);
// The next replayed key; false once the journal is exhausted (replay has
// then ended and new keys are appended to the same journal).  A recorded
// key may carry any count, 0 and negative ones included.
bool journal_next(signed char* key, int* count);
bool journal_replaying(void);
void journal_pause_replay(bool paused);
void journal_stop_before(int key_number); // the replay ends before this key
// The edit ended while keys were still replayed: the journal takes over
// as when they run out (a test replay is left alone).
void journal_finish_replay(void);
// A question (one whose appearance depends on the world outside the keys,
// as a file changed on disk before a save, or one the edit's state calls
// for, as a changed buffer about to go) is recorded where it was asked, as
// the marker "? " among the key pairs, so that a replay asks it at the same
// place and takes the same answer from the keys that follow.
// journal_note_question records it (ending a replay that has run out
// first); journal_recorded_question tells whether the recorded run asked
// here (the marker is then taken).
void journal_note_question(void);
recorded_question journal_recorded_question(void);
// The index-th file the replayed journal recorded (0: the edited file's);
// null when there is none.
const journal_file* journal_recorded_file(int index);
// The file the last window read was read as recorded; null: it was read
// as it is.
const journal_file* journal_last_loaded(void);
// While a journal is replayed and its next file is a further window of
// "-m": true, with the name.
bool journal_further_recorded(char* name);
void journal_forget_recorded(void);
void add_journal_file(journal_files* list, const journal_file& entry);
void clear_journal_files(journal_files* list);
void reset_replay_state(void);

// recorded_files.cpp: reading a window's file.  Outside a replay, as
// load_for_window (name_form: NAME_SPECIFIED, NAME_TYPED, NAME_EXACT).  While a journal is
// replayed, the next file it recorded (when it is this one) is read from
// the text the journal started on: the file itself when it still holds
// that text, else the journal's link to the original; the cursor's
// recorded start comes back as the bookmark position.  A file whose text
// is nowhere to be had ends the program with a message naming it.
int journal_load_window(char* name, line_record* head, int kind, int name_form,
                        window_file* file);

// format.cpp: reading the journal's text, its escape (written by
// escape_bytes), and the parser shared by replay and by the check of a
// journal before it is reused.
bool read_journal_text(int fd, std::string* text); // the whole file, from its start
std::string journal_unescape(const char* text, size_t length);
// The journal's lines after the five buffer lines, read into replay's
// events and records; text is the whole file and at where they begin.
void parse_journal_rest(const char* text, size_t length, size_t at, int first_line,
                        replay_state* into);
void clear_replay_items(replay_state* state);

// ---------------------------------------------------------------------------
// Globals

extern journal_state journal;
extern replay_state replay;
