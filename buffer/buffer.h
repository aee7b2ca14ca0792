// The text buffer: the data model every subsystem shares.
//
// A buffer is a circular doubly linked list of line records through a line
// head that holds no text.  Free-standing text (paste buffer, undelete
// buffers, search string) lives in text blocks.  Windows look onto buffers;
// the current window's cursor and scroll fields are global working copies
// that save_window_state / load_window_state exchange with its record.
// All editor data is allocated through allocate / release.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Records

// One line of text (or one 32-byte record of a binary buffer).
struct line_record {
    line_record* next; // following line; the last line's next is the head
    line_record* prev; // preceding line; the first line's prev is the head
    int length;        // number of text bytes, never counting a line end
    int flags;         // LINE_OWNS_TEXT, LINE_MARKED, LINE_IN_SLAB
    char* text;        // the bytes; may be null when length is 0
};

// A free-standing line list: paste buffer, undelete buffers, search string.
struct text_block {
    int line_count;    // number of lines (pieces); 0 for an empty block
    int direction;     // +1 or -1: where insertion leaves the cursor
    line_record lines; // list head; only next and prev are ever used
};

// One window onto a buffer.  While the window is current, the twelve
// cursor and scroll fields are stale: the working copies below hold them.
struct window_record {
    line_record* head;         // line head of the buffer shown
    line_record* current_line; // line of the cursor; head at end of buffer
    line_record* top_line;     // line on the first text row
    line_record* bottom_line;  // line on the last text row, or null
    int cursor_offset;         // byte offset of the cursor in current_line
    int first_row;             // screen row (1-based) of the first text row
    int last_row;              // screen row of the last text row
    int zone_top;              // highest cursor row before scrolling down
    int zone_bottom;           // lowest cursor row before scrolling up
    int cursor_row;            // screen row of the cursor
    int cursor_column;         // display column of the cursor in the line
    int left_column;           // display column at the first screen column
    int goal_column;           // column vertical motion tries to keep
    int modified;              // buffer changed since the window was made
    int is_directory;          // buffer is a directory listing
    int buffer_kind;           // KIND_TEXT, KIND_BINARY or KIND_HEX
    void* file_image;          // image the buffer was read from, or null
    char* file_name;           // own copy of the buffer's file name
    char* bookmark_file;       // own copy of the bookmark file name, or null
};

// ---------------------------------------------------------------------------
// Constants

enum : int {
    LINE_OWNS_TEXT = 1, // text was allocated for this line alone
    LINE_MARKED = 2,    // directory listing line marked for deletion
    LINE_IN_SLAB = 4,   // record lives in a file image's record slab and is
                        // released with the image, never on its own
};

enum : int {
    KIND_TEXT = 0,   // lines split at line ends
    KIND_BINARY = 1, // 32-byte records shown like text
    KIND_HEX = 2,    // 32-byte records, every byte shown as <xx>
};

constexpr int MAX_WINDOWS = 8;
constexpr int NAME_SIZE = 512;      // size of the editor's file name buffers
constexpr int BINARY_RECORD = 32;   // bytes per record of a binary buffer
constexpr int DEFAULT_RULER = 161;  // extent of the default tab ruler

// ---------------------------------------------------------------------------
// Operations

// memory.cpp: every allocation of editor data.  allocate never returns
// without memory: when the system refuses, the program ends with a message.
void* allocate(size_t bytes);
void release(void* block);
char* copy_string(const char* text); // allocate + copy incl. NUL
// Copies text into a NAME_SIZE buffer; false (buffer unchanged) if too long.
bool copy_name(char* to, const char* text);

// lines.cpp: line lists and text blocks.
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
void append_piece(text_block* block, const line_record* line, int from, int to);
void set_block_text(const char* string, text_block* block);
void give_line_text(line_record* line, const char* text, int length);
int count_lines(const line_record* head);
void reset_named_blocks(void); // empties the five named blocks
// A command that cannot act calls note_failure; it shows nothing.  The
// layer that plays key definitions back registers what a failure does to
// a playback (the handler is called on every failure).
void note_failure(void);
void set_failure_handler(void (*handler)(void));

// columns.cpp: byte offsets, display columns and rendering.
bool is_coded_byte(unsigned char byte);
int next_tab_stop(int position);
int column_of_offset(const line_record* line, int offset);
struct column_span {
    int first_column; // 1-based column at which the byte starts
    int span_end;     // 0-based position just after the byte
};
column_span offset_of_column(const line_record* line, int column, int* offset);
int render_line(int length, const char* text, const char* ruler, int extent,
                char** out, int minimum_size, bool visible_blanks);
void set_tab_ruler(const char* ruler, int extent);
// Gives the line its display form (tabs as blanks, coded bytes as their
// four characters) padded with blanks to at least `column` characters, as
// text of its own; answers column - 1, the offset of display column column.
int pad_line(line_record* line, int column);

// windows.cpp: window table and the working copies.
void save_window_state(void);
void load_window_state(int index);
int register_window(const char* file_name);
void reset_buffer_state(void);

// ---------------------------------------------------------------------------
// Globals

extern window_record window_table[MAX_WINDOWS];
extern int window_count;   // records in use, 0..8
extern int current_window; // index of the current window; -1 for none
extern line_record* current_head;

// Working copies of the current window's cursor and scroll fields.
extern line_record* current_line;
extern line_record* top_line;
extern line_record* bottom_line;
extern int cursor_offset;
extern int first_row;
extern int last_row;
extern int zone_top;
extern int zone_bottom;
extern int cursor_row;
extern int cursor_column;
extern int left_column;
extern int goal_column;

extern bool hex_display; // current window is KIND_HEX

// The five named text blocks, live for the whole run: what searches look
// for, what kill and unkill move, and what the three delete commands put
// away for undelete.
extern text_block search_buffer;
extern text_block paste_buffer;
extern text_block line_buffer;
extern text_block word_buffer;
extern text_block char_buffer;

// +1 (advance) or -1 (backup): the way directional commands go.
extern int current_direction;

// The select range: its start (the other end is the cursor); null: none.
extern line_record* select_line;
extern int select_offset;
extern int screen_rows;
extern int screen_columns;

// The current tab ruler ("t" at each stop) and its extent.
extern const char* tab_ruler;
extern int tab_ruler_extent;
