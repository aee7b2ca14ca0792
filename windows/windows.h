// Windows: the one owner of the window table.  Only this subsystem creates
// a window, makes one current, gives a window another buffer, closes and
// frees windows and sets "modified"; it keeps the current window's view in
// the working copy `view` and moves it to and from the window's record
// itself whenever another window becomes current, so no other code ever
// copies a view back by hand.  Other subsystems read the table (through
// view_of_window for a view) and write it only through these operations;
// scripts/check_owners.sh refuses writes to its fields anywhere else.
//
// What the screen must show is not drawn here: the code that changes text
// or moves the view records what changed as redraw hints (rows of a
// window, rows moved, the whole screen, the position indicator), and the
// display turns them into terminal output once per pass of the editing
// loop (display_update).
#pragma once

#include "buffer/buffer.h"
#include "files/files.h"

// ---------------------------------------------------------------------------
// Records

// Where a window stands: its cursor and scroll state.  The current
// window's is kept in the working copy `view`; every other window's in its
// record.  Read any window's through view_of_window.
struct window_view {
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
};

// What a match window (GREP, PERG) was made from: the window searched and,
// for each of its own lines, the line of that window's buffer it stands for.
struct match_origin {
    long long source_serial;        // serial_number of the window searched
    const line_record* source_head; // that window's buffer when it was searched
    int* source_lines;              // per line of the match window, in order: the 1-based
                                    // number of the source line it copies, or minus the
                                    // number of the first line a note line stands for
                                    // (own array)
    int line_count;                 // entries of source_lines
    bool edited;                    // the match window's buffer changed since it was made
};

// One window onto a buffer.
struct window_record {
    line_record* head;         // line head of the buffer shown
    window_view saved_view;    // its view while another window is current (stale
                               // while it is current: `view` holds it)
    bool modified;             // buffer changed since it was read or last written
                               // whole to its own file (the title's [modified])
    bool is_directory;         // buffer is a directory listing
    bool hidden;               // the screen is too small to show it: it keeps its
                               // place in the table but has no rows
    int buffer_kind;           // KIND_TEXT, KIND_BINARY or KIND_HEX
    void* file_image;          // image the buffer was read from, or null
    char* file_name;           // own copy of the buffer's file name
    char* bookmark_file;       // own copy of the bookmark file name, or null
    bool line_count_known;     // line_count holds the buffer's number of lines
    int line_count;            // kept by whatever links lines in or out
    disk_identity disk;        // the file as last read or written
    long long serial_number;   // unique in the run: tells a window from one made
                               // later in its place
    match_origin* made_from;   // a match window's origin (own); null: not a match window
    change_history* history;   // the buffer's history of changes (own): it ends with the
                               // buffer; null only while no window is in the record
};

// A window about to be made: its buffer, name, kind and rows.
struct window_spec {
    line_record* head; // the buffer it shows (the window takes it)
    const char* name;  // its title and file name (copied)
    int kind;          // KIND_TEXT, KIND_BINARY or KIND_HEX
    bool is_directory; // the buffer is a directory listing
    int first_row;     // its first text row; its title is on the row above
    int last_row;      // its last text row
};

// The rows the cursor may take before a window scrolls.
struct zone_rows {
    int top;    // highest row the cursor may take before the window scrolls
    int bottom; // lowest row the cursor may take before the window scrolls
};

// The window table and the current window's state.
struct window_state {
    window_record table[MAX_WINDOWS]; // the windows, top to bottom
    int count;                 // records in use, 0..8
    int current;               // index of the current window; -1 for none
    line_record* current_head; // line head of the current window's buffer
    line_record* select_line;  // start of the select range (the other end is the
                               // cursor); null: no select range
    int select_offset;         // byte offset of the select range's start
    int direction;             // +1 (advance) or -1 (backup): where motions,
                               // searches and cuts go; shown as ">" or "<"
};

// A move of screen rows top..bottom (1-based) up by n rows (down by -n);
// the rows the move leaves are blank.
struct row_move {
    int top;
    int bottom;
    int n;
};

// What the screen must show anew: rows whose text changed, rows that moved
// (in order, before the rows are drawn), and the whole screen.  Each flag
// of `dirty` follows its row through later moves.
struct redraw_hints {
    unsigned char* dirty;  // per screen row (index row - 1): 1 when it is drawn anew
    int rows;              // screen rows the hints cover (entries of dirty)
    row_move moves[16];    // moves since the last update, in order (MAX_ROW_MOVES)
    int move_count;        // entries of moves in use
    bool repaint;          // nothing the terminal shows is trusted: the screen is
                           // cleared and every row drawn
    bool indicator;        // the position indicator is drawn anew
    int highlight_first;   // rows shown highlighted for the select range, as the
    int highlight_last;    // rows stand after the moves; 0: none (the display's)
};

// ---------------------------------------------------------------------------
// Constants

constexpr int MAX_ROW_MOVES = 16;

// ---------------------------------------------------------------------------
// Operations

// table.cpp: the window table.
// Appends a window made from spec (the cursor at the start of its first
// line) and answers its index, or -1 when the table is full (the caller
// still owns the buffer).  It is not made current.
int window_create(const window_spec& spec);
// Makes window w current: the current view goes back to its record and w's
// comes into `view`; a switch to another window drops the select range.
void load_window_state(int w);
// The current window's view is not kept: its buffer is about to go (a
// window being closed while it is current).
void window_forget_current(void);
// Window w shows a new buffer under a new name (a listing read anew): the
// old buffer and its file image are freed, the view starts afresh at the
// first line.
void window_replace_buffer(int w, line_record* head, const char* name);
// Closes window w: its bookmark is written, what it holds freed, the
// windows after it move up one index; the current window stays current
// (its index following it), or none is current when w was.  The caller
// lays the rows out again.
void window_close(int w);
// Every window's bookmark written (what could not be is queued), then
// every window freed: the end of a file's editing.
void windows_close_all(void);
// Window w's file and bookmark file go by these names from now on (copied;
// a null bookmark file: none).
void window_rename(int w, const char* file_name, const char* bookmark_file);
// The current window's buffer has changed.
void window_set_modified(void);
// Window w's buffer is as its file holds it.
void window_set_unmodified(int w);
// Whether window w is hidden: laid out of a screen too small for it.
void window_set_hidden(int w, bool hidden);
// The history of window w's buffer (null: no such window).  The editing
// layer records and reverts its steps through buffer/'s history
// operations; the record itself is made and freed here, with the buffer.
change_history* window_history(int w);
// The view of a window as it stands now: the working copy for the current
// window, the record's own for every other.
window_view* view_of_window(int w);
window_record* current_window_record(void); // there is a current window
bool in_directory_window(void); // the current window shows a directory listing
zone_rows win_zone(int first, int last);
// Where a position of the current buffer lies from the cursor: -1 before,
// 0 at, +1 after.
int compare_position(const line_record* line, int offset);
// The buffer's line count kept for window w: known, added to, forgotten.
bool window_line_count(int w, int* lines);
void window_set_line_count(int w, int lines);
void window_add_lines(int w, int lines); // no effect while the count is not known
void window_forget_line_count(int w);
// No windows (the table is forgotten, not freed: the buffers' owners free
// them), no select range, direction +1.
void reset_window_state(void);

// match_windows.cpp: what a match window was made from.
// Window w is a match window of window `source`: source_lines gives, for
// each of w's lines in order, the source line it stands for (as in
// match_origin; copied).
void window_set_match_origin(int w, int source, const int* source_lines, int count);
// Where a line of match window w leads in the window it was made from:
// false when w is no match window, its source window is closed or shows
// another buffer now, or the line is none of w's lines as they were made.
// Otherwise *source is that window, *source_line the 1-based number of the
// line, and *copy whether w's line is an unchanged copy of it (not a note,
// and w's buffer not edited since it was made).
bool window_match_source(int w, const line_record* line, int* source, int* source_line,
                         bool* copy);

// window_files.cpp: a window's file.
// The loader's findings for window w: its image, kind, listing flag,
// bookmark name, identity on disk and line count.
void window_take_file(int w, const window_file* file);
// Writes window w's buffer (or the select range, when w is current and
// one exists; or `chosen` in its place when given) to name, or to the
// window's own file when name is null: save_lines of files/ with the
// window's file; a save to its own file keeps the file's new identity, and
// a save of the whole buffer there leaves the window unmodified.
int window_save(int w, const char* name, const text_block* chosen);
bool window_changed_on_disk(int w, const char* name);
bool window_is_own_file(int w, const char* name);
// Writes window w's bookmark: 0, or -1 after queueing a message; 0 when
// the window has no bookmark file.
int window_write_bookmark(int w);

// hints.cpp: the redraw hints.  Rows are screen rows; a hint for a window
// is cut to its rows.
void hint_rows(int w, int first, int last); // text rows first..last of window w
void hint_title(int w);                     // window w's title row
void hint_window(int w);                    // its title and every text row
void hint_all_rows(void);                   // every row of the screen
void hint_screen_row(int row);              // a row that is no window's (the key hint)
void hint_repaint(void);                    // the screen cleared and every row drawn
void hint_indicator(void);                  // the position indicator
// Rows top..bottom of the screen moved up n rows (down -n): the dirty
// flags and the highlighted rows move with them; the rows left behind are
// blank and not dirty.
void hint_move(int top, int bottom, int n);
// The hints cover a screen of `rows` rows, to be painted whole.
void hints_resize(int rows);
bool hints_pending(void);  // something is to be drawn
// Whether every row the pending moves touch is to be drawn anew: the moves
// then show nothing that stays, and are not worth making (keys typed ahead
// that scrolled a window again and again).
bool moves_hidden(void);
void clear_hints(void);    // nothing is (the display drew it)
void reset_hints(void);    // releases the dirty flags

// ---------------------------------------------------------------------------
// Globals

extern window_state windows; // written only by this subsystem (hints aside)
extern window_view view;     // working copy of the current window's view
extern redraw_hints hints;   // written only through the hint operations; the display
                             // reads them and clears them
