// The text buffer: the data model every subsystem shares.
//
// A buffer is a circular doubly linked list of line records through a line
// head that holds no text.  Free-standing text (paste buffer, undelete
// buffers, search string) lives in text blocks.  Windows look onto buffers
// (windows/).  The subsystem's state is the record `model`.
// All editor data is allocated through allocate / release (base/).
#pragma once

#include "base/base.h"

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Records

// One line of text (or one 32-byte line of a binary buffer).
struct line_record {
    line_record* next; // following line; the last line's next is the head
    line_record* prev; // preceding line; the first line's prev is the head
    int length;        // number of text bytes, never counting a line end
    int flags;         // LINE_OWNS_TEXT, LINE_MARKED, LINE_IN_SLAB, LINE_CR_END;
                       // in a line head: the FORMAT_* of the buffer's file
    char* text;        // the bytes; may be null when length is 0
};

// A free-standing line list: paste buffer, undelete buffers, search string.
struct text_block {
    int line_count;    // number of lines (pieces); 0 for an empty block
    int direction;     // +1 or -1: where insertion leaves the cursor
    line_record lines; // list head; only next and prev are ever used
};

// A piece of a step's change records; no record lies in two pieces.
struct history_chunk {
    history_chunk* older; // the piece before it; null: the step's first
    unsigned char* bytes; // own: records, oldest first
    size_t length;        // bytes in use
    size_t room;          // bytes allocated
};

// One step of a buffer's history of changes: what one key did (a key with
// its count, a key definition's playback, a paste, a line-mode command),
// kept as the changes it made, in the order it made them, so that they can
// be reverted.  The changes are records in byte strings whose form the
// editing layer writes and reads (editing/undo.cpp), kept in pieces so that
// a step that grows large is never copied.  A step that has been undone
// holds the changes its undoing made instead, which redoing reverts in
// turn.
struct history_step {
    history_chunk* newest;  // own chain of pieces, newest first; null: no record
    size_t length;          // bytes of records in all its pieces
    long long id;           // the state of the buffer the step leads to (unique in its history)
    long long serial;       // the key that made it (its number among the keys taken)
    int before_line;        // the cursor before the step: its 1-based line number
    int before_offset;      //   (lines + 1: the end of the buffer) and byte offset
    int select_line;        // the select range's start before the step; 0: none
    int select_offset;
    int after_line;         // the cursor after the step; 0: not known yet
    int after_offset;
    bool typing;            // made by typed characters alone: the next one may join it
    int join_line;          // where a typed character continues the step (line, offset);
    int join_offset;        //   join_line 0: nowhere
};

// A buffer's history: the steps done, oldest first, then the steps undone,
// the most recently undone first (the next to redo).  It ends with its
// buffer (the window's record holds it).
struct change_history {
    history_step* steps;     // own array: [first, applied) done, [applied, end) undone
    int first;               // index of the oldest step kept
    int applied;             // index after the last step done
    int end;                 // index after the last step undone
    int room;                // entries allocated
    long long base_id;       // the state before the oldest step kept
    long long next_id;       // the id the next step gets
    long long saved_id;      // the state the buffer's file holds; -1: none the history reaches
    size_t bytes;            // memory the steps hold: their records and their entries
    long long open_serial;   // the key whose step is the last done one and still takes
                             // changes; -1: none
    const line_record* after_line; // the cursor after the last done step, numbered before
    int after_offset;        //   the buffer next changes; null: nothing pending
    bool told_dropped;       // the user has been told that the oldest steps go
};

// A line whose number is known, kept by the history's recorder so that
// numbering a line near it costs the distance between them; free_line
// forgets it.
struct numbered_line {
    const line_record* line; // null: none
    const line_record* head; // the buffer it belongs to
    int number;              // its 1-based number
};

// One of the five named text blocks with the names it goes by.
struct named_block {
    const char* name;  // "search", "paste", "line", "word" or "char": its journal name
    char option;       // the file-specification option letter that sets it
    int bit;           // its bit in a set of blocks: 1 search .. 16 char
    text_block* block; // the block itself, a field of model
};

// ---------------------------------------------------------------------------
// Constants

enum : int {
    LINE_OWNS_TEXT = 1, // text was allocated for this line alone
    LINE_MARKED = 2,    // directory listing line marked for deletion
    LINE_IN_SLAB = 4,   // record lives in a file image's record slab and is
                        // released with the image, never on its own
    LINE_CR_END = 8,    // the line was read with a CR LF line end
};

// How a text buffer's file was laid out, kept in the flags of its line head
// so that saving gives back the bytes that were read.  0: LF line ends, a
// line end after the last line, 8-bit text.
enum : int {
    FORMAT_CRLF = 0x100,         // every line ends in CR LF
    FORMAT_MIXED = 0x200,        // both ends occur: LINE_CR_END says which
    FORMAT_NO_FINAL_END = 0x400, // the last line has no line end
    FORMAT_UTF16 = 0x800,        // UTF-16LE with a byte-order mark, every
                                 // high byte zero: held as its low bytes
    FORMAT_NOT_UTF8 = 0x1000,    // the text read holds bytes of no UTF-8 character
                                 // (shown in the title; saving does not look at it)
    FORMAT_FLAGS = 0x1F00,
};

enum : int {
    KIND_TEXT = 0,   // lines split at line ends
    KIND_BINARY = 1, // 32-byte lines shown like text
    KIND_HEX = 2,    // 32-byte lines, every byte shown as <xx>
};

constexpr int MAX_WINDOWS = 8;       // buffers shown at once, one per window
constexpr int NAMED_BLOCK_COUNT = 5;
constexpr int BINARY_LINE_LENGTH = 32; // bytes per line of a binary buffer
constexpr int DEFAULT_RULER = 161;  // extent of the default tab ruler
// The largest display column reported: positions beyond it (a line of a
// few hundred million tabs) all report it, so that column arithmetic
// (adding a screen width, a scroll step) never overflows an int.
constexpr int COLUMN_LIMIT = 2000000000;
// The longest line the line layer builds: insertions that would make a
// line longer are refused.
constexpr int MAX_LINE_LENGTH = 0x7FFFFFFF - 64;

// The text model's state: the five named text blocks and how text becomes
// display columns (the tab ruler in force, UTF-8 or bytes, hex display).
struct buffer_state {
    // The five named text blocks, live for the whole run: what searches
    // look for, what kill and unkill move, and what the three delete
    // commands put away for undelete.
    text_block search_buffer;
    text_block paste_buffer;
    text_block line_buffer;
    text_block word_buffer;
    text_block char_buffer;
    bool hex_display;            // text is shown with every byte as a code (the
                                 // window being shown is KIND_HEX)
    const char* tab_ruler;       // the tab ruler in force: "t" at each stop
    int tab_ruler_extent;        // bytes in tab_ruler
    bool utf8_text;              // text is shown as UTF-8 characters (set_text_utf8)
    numbered_line numbered;      // the line the history's recorder numbered last
};

// ---------------------------------------------------------------------------
// Operations

// line_list.cpp: line lists and text blocks.
line_record* new_line(void);                      // empty, flags 0
line_record* new_line_text(const char* text, int length); // own copy + NUL
line_record* new_head(void);                      // empty circular list
void free_line(line_record* line);                // text if owned, record
void insert_line_after(line_record* line, line_record* after);
void unlink_line(line_record* line);
void free_line_list(line_record* head);           // lines and the head
void empty_line_list(line_record* head);          // lines only
void init_text_block(text_block* block);
text_block* clear_text_block(text_block* block);
// An empty block with direction +1, whether it was in use (its lines are
// released) or never set up (all zero, as a block is before the reset).
void reset_text_block(text_block* block);
void append_piece(text_block* block, const line_record* line, int from, int to);
void set_block_text(const char* string, text_block* block);
void give_line_text(line_record* line, const char* text, int length);
int count_lines(const line_record* head);
int buffer_format(const line_record* head);           // the head's FORMAT_* bits
void set_buffer_format(line_record* head, int format);
void reset_named_blocks(void); // the five named blocks empty, direction +1
// Where line lies from line `from` in the buffer of head, found by walking
// both ways at once: 0 the same line, +1 after, -1 before, 2 when it is not
// found within limit steps each way.
int side_of_line(const line_record* from, const line_record* line, const line_record* head,
                 int limit);
// A command that cannot act calls note_failure; it shows nothing.  The
// layer that plays key definitions back registers what a failure does to
// a playback (the handler is called on every failure).
void note_failure(void);
void set_failure_handler(void (*handler)(void));

// history.cpp: a buffer's history of changes, as storage: steps added,
// undone and redone, their records kept within limits.  What the records
// say and how they are reverted is the editing layer's.
change_history* new_history(void);         // no step; the state as read is the saved one
void free_history(change_history* history); // null: nothing
// No step is kept.  With text_unchanged the buffer is as the last state
// was (the saved state stays reachable when it was that); otherwise the
// text changed without a step, and no earlier state is reachable.
void clear_history(change_history* history, bool text_unchanged);
long long history_state(const change_history* history); // the state the buffer is in
history_step* history_last_done(change_history* history);  // null: none
history_step* history_next_undone(change_history* history); // null: none
int history_done_count(const change_history* history);
// A new step after the last done one, with the next id: the undone steps
// are dropped first (a new change ends what could be redone).
history_step* history_add_step(change_history* history);
void history_append(change_history* history, history_step* step, const void* bytes,
                    size_t count);
// The same for a step of no history (its bytes counted nowhere).
void step_append(history_step* step, const void* bytes, size_t count);
// Room for a record of about `count` bytes in the step's newest piece (a
// new piece when it lacks it), so that the record lies in one piece; a
// record that turns out longer grows its piece.
void step_reserve(history_step* step, size_t count);
// A step that takes no more records gives back the room its newest piece
// has beyond them (a large piece only: the copy is paid once).
void step_fit(history_step* step);
void step_release(history_step* step); // its pieces freed: no record
// The step's records are replaced by those of `from` (a step of no
// history), which is left with none.
void history_take_changes(change_history* history, history_step* step, history_step* from);
void history_mark_undone(change_history* history); // the last done step is undone
void history_mark_redone(change_history* history); // the next undone step is done
// The oldest done steps dropped, never the last done one, while more than
// max_steps are done or the steps hold more than max_bytes (-1: no limit);
// answers how many went.
int history_drop_oldest(change_history* history, long long max_steps, long long max_bytes);
void history_note_saved(change_history* history); // the buffer's file holds the present state
void history_note_unsaved(change_history* history); // no file holds any state of it
bool history_at_saved(const change_history* history);
// The line whose number is known, and forgetting it (a line freed); a
// line rebuilt in another record keeps its number.
void set_numbered_line(const line_record* line, const line_record* head, int number);
void forget_numbered_line(const line_record* line);
void numbered_line_moved(const line_record* from, const line_record* to);

// columns.cpp: byte offsets, display columns and rendering.  A display
// unit (a "character" to the motions) is one byte, except while text is
// UTF-8: then a valid sequence of a printable character with the combining
// marks after it.  Columns never exceed COLUMN_LIMIT.
bool is_coded_byte(unsigned char byte);
int next_tab_stop(int position);
// The bytes of the valid UTF-8 sequence at bytes (its code through code),
// 0 when none starts there.
int utf8_sequence(const unsigned char* bytes, int available, unsigned* code);
// Whether every byte of the text belongs to a valid UTF-8 sequence.
bool is_utf8_text(const char* text, size_t size);
int utf8_encode(unsigned code, char* out); // 1..4 bytes, out needs 4
// Columns of a character as the terminal shows it: 0 a combining mark, 2
// a wide character, -1 not printable.
int character_width(unsigned code);
void set_text_utf8(bool utf8); // callers repaint
// Whether the locale the environment names (LC_ALL, LC_CTYPE, LANG) has the
// UTF-8 character set; the program's own locale stays "C".
bool locale_is_utf8(void);
// The start of the character after (before) the one at offset.
int next_character(const line_record* line, int offset);
int previous_character(const line_record* line, int offset);
// Whoever changes a line's text in place says so: positions kept for the
// line's bytes before `from` stay valid (free_line forgets the line).
void note_line_text_changed(const line_record* line, int from);
void forget_line_columns(const line_record* line);
// Blank, tab, line feed, vertical tab, form feed or carriage return: what
// separates words of a command line or a file specification.
bool is_white_space(unsigned char byte);
// Blank or tab: what separates the words of a keyword line.
bool is_blank(char c);
// The 0-based display position after a byte that starts at position (text
// display, one byte at a time): a tab goes to the next tab stop, a coded
// byte takes four.
int position_after_byte(int position, unsigned char byte);
int column_of_offset(const line_record* line, int offset);
struct column_span {
    int first_column; // 1-based column at which the byte starts
    int span_end;     // 0-based position just after the byte
};
column_span offset_of_column(const line_record* line, int column, int* offset);
// Where vertical motion puts the cursor on line for goal column `goal`:
// the unit whose span holds the goal, or the end of the line when the goal
// lies beyond it.  Answers the offset and sets *column to the unit's first
// column; costs the walk to the goal, not the line.
int offset_at_goal(const line_record* line, int goal, int* column);
int render_line(int length, const char* text, const char* ruler, int extent,
                char** out, int minimum_size, bool visible_blanks);
// The display form of what a screen row shows of line: `columns` display
// columns from display column `left` (a unit cut by either edge shows as
// much of its form as falls inside: blanks for a tab or a wide character).
// The text (NUL-terminated, valid until the next rendering) goes through
// out; the result is the columns it covers, less than `columns` when the
// line ends first.  The cost is what is shown, not the line's length.
int render_span(const line_record* line, int left, int columns, char** out);
void forget_render_buffer(void); // releases the render buffer (tests)
void set_tab_ruler(const char* ruler, int extent);
// The 0-based display position after `length` bytes of text that start
// at display position `position`.
int advance_columns(int position, const char* text, int length);
// Appends to block a piece holding display columns first..last of line:
// the bytes that lie wholly inside as they are, a blank for each column
// inside of a tab or coded byte that crosses an edge, and blanks for the
// columns beyond the line's end.  The line is not changed; line_count is
// left to the caller.
void append_columns(text_block* block, const line_record* line, int first, int last);

// checks.cpp: invariant checks and the fatal path of a broken invariant.
// A check answers null when all is sound, else a description of the first
// fault (text of the checker's own, valid until the next check).
struct checked_position {
    const line_record* line; // must be a line of the list (or its head)
    int offset;              // must lie within that line: 0..length; -1: any
    const char* name;        // what the position is, for the description
};
constexpr int MAX_CHECKED_POSITIONS = 32;
// The list's links both ways, every line's length, text, NUL after its own
// text and flags, and that each position lies on one of its lines.
const char* check_line_list(const line_record* head, const checked_position* positions,
                            int count);
const char* check_text_block(const text_block* block); // its list and line_count
const char* check_named_blocks(void);                  // the five named blocks

// buffer_state.cpp: the text model's state as the program starts: empty
// named blocks, the default tab ruler, the byte display.
void reset_buffer_state(void);

// ---------------------------------------------------------------------------
// Globals

extern buffer_state model;
extern const named_block named_blocks[NAMED_BLOCK_COUNT]; // in journal order
