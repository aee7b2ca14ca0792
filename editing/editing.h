// Keypad editing: the editing loop that reads one key after another and
// dispatches it, the cursor motions, the position indicator with its cached
// line number, and the commands that later parts of the editor fill in.
#pragma once

#include "buffer/buffer.h"
#include "keyboard/keyboard.h"
#include "windows/windows.h"

#include <string>

// ---------------------------------------------------------------------------
// Records

// One remembered spot ("mark-spot").
struct mark_entry {
    int window;         // index of the window the spot is in
    line_record* line;  // line of the spot (the line head: end of buffer)
    int offset;         // byte offset in line
};

// Settings that motions and the loop read; SET and the settings file
// change them.
struct editing_settings {
    int section_lines;               // "move-by-section" lines; <= 0: window rows + value
    char page_delimiter[17];         // "move-by-page" delimiter; carriage return = line end
    int page_length;                 // bytes in page_delimiter
    char paragraph_delimiter[17];    // "word-fill" paragraph delimiter, as above
    int paragraph_length;            // bytes in paragraph_delimiter
    bool overstrike;                 // overstrike mode: shown as ",Ovr"
    bool box_cut;                    // box cut mode: shown as ",Box"
    bool auto_tabs;                  // "auto tabs": a line break copies the line's indentation
    bool auto_wrap;                  // "auto wrap": typing past the wrap margin breaks the line
    int wrap_margin;                 // "wrap margin": display column of auto wrap and word fill
    bool c_friendly;                 // "C-friendly mode": a typed "}" goes under its "{"
    bool paren_matching;             // "paren matching": a typed bracket shows its partner
    char parens[16];                 // "parenthesis pairs": opener, closer, opener, ...
    int parens_length;               // bytes in parens
    bool show_position;              // "indicator", "-u": the position indicator is shown
    char shell[256];                 // "shell": the program the window command's Spawn runs
    int case_change;                 // "casechange": CASE_UPPER .. CASE_CAPITALIZE
    int key_hint;                    // "hint": KEY_HINT_OFF, KEY_HINT_ON or KEY_HINT_FIRST
    char key_hint_text[256];         // "hintline": the key hint's text; "": no hint
    bool return_searches;            // "searchreturn": Return at "Search for" starts
                                     // the search (^J types a line break there)
    char undo_limit[16];             // "undo": how much history a buffer keeps, as set:
                                     // steps ("500"), megabytes ("64M"); "0": none
    long long undo_max_steps;        // that limit in steps; -1: not limited by steps
    long long undo_max_bytes;        // that limit in bytes; -1: not limited by memory
};

// A directory listing kept for a directory depth, to be shown again
// without reading the directory.
struct kept_listing {
    line_record* head; // own line list; null: none kept
    char* name;        // own copy of the listing's name; null: none
};

// The line number of one line, kept so that the position indicator
// costs a walk over the lines the cursor moved, not over the buffer.
struct line_number_cache {
    bool valid;               // line and number belong together
    int window;               // window the cache was taken in
    const line_record* head;  // buffer the cache was taken in
    const line_record* line;  // a line of that buffer (or its head)
    int number;               // 1-based number of line; head: lines + 1
};

// State of one run of the editing loop (set afresh for every file).
struct editing_state {
    mark_entry marks[8];            // remembered spots, oldest first (MAX_MARKS)
    int mark_count;                 // entries of marks in use
    bool copy_pending;              // the next cut copies instead ("set-copy")
    bool box_cut_pending;           // the next cut of the range is a rectangle
    bool box_paste_pending;         // the next paste is a rectangle
    bool skip_adjust_once;          // the next pass keeps left_column as it is
    text_block scratch;             // cut text nobody keeps ("replace", "substitute")
    text_block typed_character;     // one line of one byte: a typed character
    text_block typed_run;           // one line of n equal bytes: a counted character
    line_number_cache line_number;  // line number of a recent cursor line
    long long line_number_steps;    // lines walked for line numbers (tests, bench)
    int initial_line;               // 1-based line the next run starts on (bookmark,
                                    // "-i"), applied once; 0: the first line
    int initial_offset;             // byte offset it starts at
    // Directory listings (LISTING_DEPTHS entries, indexed by directory depth).
    int remembered_lines[128];      // line number of the entry last opened at each depth
    kept_listing kept_listings[128]; // listings kept per depth (filled by match windows)
    char* loop_file_name;           // the loop's writable name of the file or directory
                                    // edited (NAME_SIZE bytes); null outside the loop
    bool matching_display_off;      // "substitute" has the matching-character display off
    bool key_hint_dropped;          // a command key ended the file's first screen
                                    // (the "first" key hint is gone for this file)
};

// What the history of changes keeps between the changes it records
// (undo.cpp): the key being carried out, where it began, and what it has to
// tell the user.
struct history_recorder {
    long long key_serial;          // keys taken so far: each begins a step of its own
    long long keys_seen;           // the keyboard's count of keys taken at the last key
    bool key_typing;               // the key types one character: the step before may take it
    long long key_window;          // serial_number of the window current when the key began;
                                   // -1: none
    const line_record* key_head;   // its buffer then
    line_record* key_line;         // its cursor then (its lines unchanged until a step opens)
    int key_offset;
    line_record* key_select_line;  // its select range start then; null: none
    int key_select_offset;
    int quiet;                     // above 0: changes are not recorded (a change inside a
                                   // change, or the history reverting a step)
    const line_record* piece_line; // a line SUBST recorded piece by piece: its new text as a
                                   // whole is not recorded again
    long long lost_serial;         // the key whose step was too big to keep; -1: none
    const change_history* lost_history; // the history it was lost from
    bool tell_dropped;             // after the key: the oldest steps were dropped
    bool tell_lost;                // after the key: a step was too big to keep
    bool tell_broken;              // after the key: a step did not fit the text
};

// ---------------------------------------------------------------------------
// Constants

constexpr int MAX_MARKS = 8;
constexpr int DEFAULT_SECTION_LINES = 18;
constexpr char DEFAULT_PAGE_DELIMITER[] = "\f";
constexpr char DEFAULT_PARAGRAPH_DELIMITER[] = "\r\r";
constexpr int MOVE_ALL = 2147483647; // a count that reaches an end of the buffer
constexpr int DEFAULT_WRAP_MARGIN = 80;
constexpr char DEFAULT_PARENS[] = "(){}[]";
constexpr char DEFAULT_SHELL[] = "/bin/csh";
constexpr int LISTING_DEPTHS = 128;  // entries of the remembered and kept listing tables
constexpr char DEFAULT_UNDO_LIMIT[] = "256M"; // the history a buffer keeps at most

// Why open_file_window opened no window.
enum : int {
    OPEN_NO_ROOM = -1,    // the windows cannot spare the rows, or eight are open
    OPEN_UNREADABLE = -2, // the file could not be read
};

// When the key hint is shown: never, always, or on the first screen of
// each file until the first command key.
enum : int { KEY_HINT_OFF = 0, KEY_HINT_ON = 1, KEY_HINT_FIRST = 2 };

// Case change modes: what "change-case" makes of a letter.
enum : int { CASE_UPPER = 0, CASE_LOWER = 1, CASE_OPPOSITE = 2, CASE_CAPITALIZE = 3 };

// ---------------------------------------------------------------------------
// Operations

// motion.cpp: cursor motion.  Each answers 0, or -1 after note_failure when
// it could not go as far as asked (it then stands where it got to).  Line
// ends count as one character; the line head is the end-of-buffer position.
int move_right(int n);
int move_left(int n);
// The same by characters, which while text is UTF-8 may be several bytes
// each (the keypad's motions); move_right and move_left count steps (bytes,
// a line end one), as positions and distances do.
int move_right_characters(int n);
int move_left_characters(int n);
// The steps that n characters take from the cursor, forward for n > 0 and
// backward (a negative result) for n < 0; *all is false when an end of the
// buffer comes first (the steps then reach it).
int character_steps(int n, bool* all);
int move_down(int n);
int move_to_line_end(int n);   // along current_direction
int move_by_line(int n);       // to line starts, along current_direction
int move_to_line_start(int n); // "^H"
int move_by_word(int n);       // along current_direction
// To the end-of-buffer position.  When it lies beyond the window the
// cursor jumps there (its row the window's last, the window redrawn once),
// so the cost is the window's rows, not the lines passed.
int move_to_end_of_buffer(void);
int move_to_start_of_buffer(void); // the same, to the first line's start
void go_to_line(int line_number, int offset);
// The same with the line in hand (a line of the current buffer, or its
// head): the cost is the window's rows.
void go_to_line_record(line_record* line, int offset);
int distance_to(const line_record* line, int offset, int comparison);

// position.cpp: the line number and the position indicator (shown while
// the file specification's "-u" is in force).  Whatever
// links lines into or out of the current buffer tells the cache: the
// precise notes keep it valid at the cost of a walk from the cached line to
// the change; note_lines_changed makes the next line number a full count.
int current_line_number(void);
// The current buffer's number of lines: counted once, then kept by the
// notes below; note_buffer_line_count hands over a count known already
// (the loader's) for a window's buffer.
int buffer_line_count(void);
void note_buffer_line_count(int window, int lines);
void note_lines_changed(void);
void note_line_replaced(const line_record* old_line, const line_record* new_line);
void note_lines_inserted(const line_record* after, int count); // after linking
void note_lines_removing(const line_record* first, int count); // before unlinking
// The cursor's line is known to have this number (the history placed it).
void note_current_line_number(int number);
// The number of target found by walking both ways at once from `from`
// (which has `number`), at most limit steps each way (-1: no limit), in the
// current buffer; 0 when it is not met.
int walk_to_line(const line_record* from, int number, const line_record* target, long long limit);
void show_position_indicator(void);

// key_hint.cpp: the key hint row (the display shows it).  apply_key_hint
// puts the "hint" and "hintline" settings in force; note_key_for_hint is
// told every key the loop reads: the first command key of a file's editing
// (one that types no text) ends a "first" hint.
void apply_key_hint(void);
void note_key_for_hint(signed char key);

// checks.cpp: the invariants the editing loop keeps between keys (null
// when sound, else what is wrong; see check_line_list).  A checking build
// (KQ_CHECKS) runs check_editing_state before every key.
// Window w's list, and that its view's lines, its marks and (current
// window) the select range start lie in it: what the line layer keeps.
const char* check_window_buffer(int w);
// Every window's buffer and cursor offset, and every block.
const char* check_editing_state(void);

// loop.cpp: the editing loop.  It returns when editing of this file ends.
// further_file ("-m"; null: none) names the next file to open in a window
// of its own, false when there is none: the file specifications that give
// the names belong to the driver above.
void editing_loop(char* file_name, bool (*further_file)(char* name));
void set_initial_line(int line); // where the next run starts (applied once)
void set_initial_offset(int offset);
// The subsystem as the program starts: default settings, fresh loop state
// (its blocks set up), no marks, no recorded steps, no start position.
void reset_editing_state(void);

// dispatch.cpp: one key with its repeat count; true when editing of the
// file is to end.
bool dispatch_key(signed char key, int n);
// Whether the key with its count types one character into the text.
bool types_a_character(signed char key, int n);
// What "enter-command" runs: the Command prompt of the line-mode commands,
// which sit above; it answers true when the command ends editing of the file.
void set_command_prompt(bool (*run)(void));
// What "gold-gold" opens: the help library's root (the help viewer sits
// above); null: nothing.
void set_help_viewer(void (*show)(void));
bool accepted_in_directory(signed char key);

// window_command.cpp: "window-command", the "Open,Close,Move,Spawn" prompt.
int do_window_command(int n);
// Reads the file `name` (NAME_SIZE bytes; the loader may rewrite it, a
// directory to its canonical name) into a new window of the given kind and
// makes it current, at start_line when that is above 0, else at the file's
// bookmark (its line and offset).  name_form (NAME_SPECIFIED, NAME_TYPED or
// NAME_EXACT of files.h) says how the name is taken: as the file list
// of the command line left it (the further windows of "-m"), as typed at the
// "Open file" prompt, or exactly as it is (an entry of a listing).  0 when
// the window is open; OPEN_NO_ROOM when there is no room for one (nothing
// read, nothing shown); OPEN_UNREADABLE when the file could not be read
// (the loader's message shown).  The file read is recorded in the journal
// (further: a window of "-m"); while a journal is replayed it is read as
// recorded.
int open_file_window(char* name, int kind, int start_line, int name_form,
                     bool further = false);
// The marks of a window whose buffer is gone: removed, the later entries
// moving up.  When the window itself was closed, the marks of the windows
// after it follow their windows one index up.
void drop_marks_of_window(int window, bool window_closed);

// leaving.cpp: the questions before a buffer goes, each recorded in the
// journal where it is asked.  may_overwrite: before a save would write over
// the window's own file that someone else has changed since it was read,
// asks the user; false when the answer is no.
bool may_overwrite(const char* name, int window);
// Window w's buffer is changed and has a file it could be saved to (a
// listing or a match window has none).
bool window_has_unsaved_file(int w);
// "Save 'b.txt'? (y/n)", asked when window w has an unsaved file.
question_answer ask_to_save(int w);
// "Discard the changes to 'x'? (y/n)", asked when window w's buffer is
// changed (a listing never is).
question_answer ask_to_discard(int w);
// Window w's whole buffer written to name (null: its own file, which then
// holds the buffer: the window is no longer modified), once the user
// agreed to overwrite a file changed on disk; no_backup: this save keeps
// no backup.  The records written, with "name, N records." in *report,
// or a negative number with the saver's message queued.
int save_whole_window(int w, const char* name, bool no_backup, std::string* report);
// Whether window w's buffer may go now: an unsaved file saved ("y", its
// report a note on the bottom row, or queued with the save's own notes)
// or dropped ("n") as the user says, a changed buffer
// without a file dropped only on "y".  False when it is to stay: the
// question was cancelled, the save failed (its message shown) or the
// user would keep the changes.
bool let_buffer_go(int w);

// listing_keys.cpp: the keys of a directory listing and the listing state.
// "return", "space", "A", "a", "B", "b", "H", "h" on the entry under the
// cursor: a directory replaces the listing in the same window, a file
// opens in a new window (B and b binary, H and h hex).
int do_directory_key(signed char key, int n);
int toggle_entry_mark(void); // "delete-line" in a listing
// "kill" of a select range in a listing: the marks of the entries between
// the range's start and the cursor's line are turned over.
void mark_range_entries(void);
// The directory a listing's name stands for: the name less a " - GREP
// window" or " - PERG window" suffix; the result fits NAME_SIZE.
void listing_directory(const char* file_name, char* directory);
int directory_depth(const char* name); // "/" characters after the first character
// The current window shows the listing `head` named `name`, the cursor on
// its line number `line` (1: the first line): the old listing and the
// marks in it are gone, the view starts afresh, the window is redrawn.
void show_new_listing(line_record* head, const char* name, int line);
void free_kept_listings(void); // every kept listing released

// find.cpp: the keypad commands that search, each with its repeat count,
// answering 0, or -1 after note_failure.
int do_find(int n);
int do_find_next(int n);
int do_replace(int n);
int do_substitute(int n);
int do_move_by_page(int n);
// The text the search string matches at the cursor in the user's search
// mode, as a signed length (0: no match).
int search_match_length_at_cursor(void);

// change_case.cpp: "change-case" with its repeat count, on the select
// range, else on the search match at the cursor, else on n characters
// along current_direction.
int do_change_case(int n);
// Changes the case of the text `steps` steps from the cursor (backward for
// a negative count; a line end is one step and is left as it is) in the
// given mode; with move the cursor goes to the far end.  0, or -1 when the
// range does not fit in the buffer (nothing changes).
int change_case_range(int steps, bool move, int mode);
// The bytes from..to - 1 of line changed in place in the given mode.  In
// CASE_CAPITALIZE the first byte becomes a capital, and each later one a
// capital after white space or punctuation and lower case otherwise.
void change_case_bytes(line_record* line, int from, int to, int mode);

// fill.cpp: "word-fill": the select range's lines filled to the wrap
// margin, paragraph by paragraph (-1 after note_failure without a select
// range, or in binary records).
int do_word_fill(int n);

// braces.cpp: "}" typed in C-friendly mode (the typed-character block
// holds it): placed under the indentation of the line of its "{".
void close_brace(void);

// matching.cpp: the partner of a bracket just typed (direction -1: an
// opener before the cursor's closer; +1 a closer after its opener), shown
// until the next key, which clear_matching removes.  The display is
// turned off and (the second time) on again around a single "substitute".
void show_matching(char opener, char closer, int direction);
void clear_matching(void);
void switch_matching_display(void);

// undo.cpp: the history of changes.  Every change to the text of a buffer
// is recorded, just before it is made, by position (line number and byte
// offset, a line end counting one character): the bytes it removes (with
// the line ends and their flags) and how many characters it inserts; a
// SORT as the order it gives the lines.  The changes one key makes are a
// step; typed characters that follow each other on a line are one step.
// Undo reverts a step's changes, last first, and keeps what reverting
// removed so that redo can revert the revert; the cursor and the select
// range come back as they were before the step.  Each window's buffer has
// a history of its own (windows/ holds it), listings none.
//
// Before the editing loop dispatches a key: `fresh` when a key has been
// taken from the keyboard or the journal since the last one (a new step
// begins), `direct` when the key is that key itself (not pushed, not played
// back by a key definition).
void history_key(signed char key, int count, bool fresh, bool direct);
// "undo" and "redo" with their counts: 0, or -1 after note_failure when
// fewer steps were left.
int do_undo(int n);
int do_redo(int n);
// The same work for the line-mode commands: the steps undone (redone).
int undo_steps(int n);
int redo_steps(int n);
// After each key: what the history has to say (the oldest steps dropped, a
// step too big to keep), shown once.
void show_history_notices(void);
// The "undo" setting in force: its text read as steps or megabytes (a
// text that is neither is put back as the limit was, with a message).
void apply_undo_limit(void);
// The history as the program starts: no key, nothing to tell.
void reset_history_state(void);
// What the line layer and the commands that change lines by other means
// tell the history, each just before the change it names, in the current
// buffer.  removed bytes of line at offset replaced by `inserted` bytes
// (no line ends either way):
void record_change(const line_record* line, int offset, int removed, int inserted);
// The same with the removed bytes given (SUBST builds a line's new text
// beside the old): the next record_line_text of the line is not recorded.
void record_line_piece(const line_record* line, int offset, const char* removed,
                       int removed_length, int inserted);
void record_line_text(const line_record* line, const char* text, int length); // new text
void record_line_end_removed(const line_record* line);  // joined with the next line
// A line end inserted: the line split at offset (the head: a new last line).
void record_line_end_inserted(const line_record* line, int offset);
void record_lines_removed(const line_record* first, int count); // whole lines unlinked
// Lines linked after `after` (the head: before the first line), holding
// `characters` characters with their line ends.
void record_lines_inserted(const line_record* after, long long characters);
// The `count` lines from first take the contents of the lines at order[i].
void record_lines_reordered(const line_record* first, const int* order, int count);
// The line layer's changes made inside one of its own are not recorded
// twice.
void pause_recording(void);
void resume_recording(void);

// line_changes.cpp: the line layer.  Each change builds a new line record and keeps
// every reference to the old one valid (working copies, marks, the select
// range start, the caller's reference, which is set to the new record).
void insert_bytes(line_record** line, int offset, const char* bytes, int count);
void overwrite_bytes(line_record** line, int offset, const char* bytes, int count);
void remove_bytes(line_record** line, int from, int to);
void split_line(line_record** line, int offset);
void join_with_next(line_record** line);
// Gives line (of the current buffer) new text of its own in the same
// record: references to the line stay, their offsets cut to its length.
void replace_line_text(line_record* line, const char* text, int length);
line_record* copy_line(const line_record* line);
// Copies the lines of source into destination (emptied first) as the kind
// destination_kind, keeping the file's layout: a text copy has the same line
// ends and format, a binary copy of text holds the bytes the text would be
// written as.  Answers the number of lines made.
int copy_line_list(const line_record* source, line_record* destination,
                   int source_kind, int destination_kind);
// The one rule by which references follow a change of text: every mark on
// old_line at an offset of at least marks_from, and the select range start
// there at one of at least select_from, go to new_line with the offset
// moved by delta, kept between floor and new_line's length.  A move of
// everything from offset 0 takes the references to the whole record too:
// top_line, bottom_line, current_line and the held lines.  Called before
// old_line is freed or when its text has moved to new_line.
void move_references(line_record* old_line, int marks_from, int select_from,
                     line_record* new_line, int delta, int floor);
// A line reference that move_references keeps valid while it is held (the
// end line of a range being cut, a line kept as the next top line); at most
// four at a time, each let go before it goes out of scope.
void hold_line(line_record** reference);
void let_go_line(line_record** reference);
// Every character of bytes from..to - 1 whose columns are not its bytes (a
// tab, a coded byte, a character of several bytes while text is UTF-8)
// becomes as many blanks as columns it spans; every reference keeps its
// display column.  Answers where the bytes now end.
int widen_bytes(line_record** line, int from, int to);
// While text is UTF-8, every character of several bytes in bytes
// from..to - 1 becomes as many blanks as columns it spans (a tab or coded
// byte stays one byte), so that blanking each byte afterwards gives each
// column of the text one blank.  Answers where the bytes now end.
int narrow_characters(line_record** line, int from, int to);
// Makes display column `column` of the line start a byte, so that a
// rectangle edge there cuts no byte in two: a tab or coded byte that spans
// it from an earlier column is widened into blanks.  A line that ends
// before the column is left as it is, or, with pad, given the blanks up to
// it.  Answers the byte offset at which the column starts (the line's
// length when it ends before it and pad is off).
int open_column(line_record** line, int column, bool pad);

// cut.cpp: the range layer.  A positive n cuts forward from the cursor, a
// negative one backward; line ends count as one character.
int cut_chars(int n, text_block* block, bool append);
int copy_chars(int n, text_block* block, bool append, bool box);
int chars_available(int n);
// The place n steps from the cursor (-n back when n < 0; a line end is one
// step) and the lines from the cursor's to it, both counted; false when an
// end of the buffer stops the walk first.
bool step_from_cursor(int n, line_record** to_line, int* to_offset, int* lines);
int chars_to_line_end(int n);
int chars_in_words(int n);

// paste.cpp: inserting text blocks at the cursor.
void insert_block(text_block* block);
void insert_line_breaks(int n);
void open_lines(int n);
void set_block_from_string(text_block* block, const char* text, int length);
// Redraws the rows first..last of the current window that lie on it.
void redraw_rows(long long first, long long last);

// select.cpp: the select range (the display shows it).
void select_start(void);
int select_distance(void);

// commands_text.cpp: the keypad commands that change text.  Each takes its
// repeat count and answers 0, or -1 after note_failure.
int do_kill(int n);
int do_append(int n);
int do_unkill(int n);
int do_undelete_line(int n);
int do_undelete_word(int n);
int do_undelete_character(int n);
int do_delete_character(int n);
int do_delete_backward(int n);        // "delete"
int do_delete_word(int n);
int do_delete_word_backward(int n);   // "^J"
int do_delete_line(int n);
int do_delete_to_end_of_line(int n);
int do_delete_to_line_start(int n);   // "^X"
int do_line_breaks(int n);            // "return"
int do_open_line(int n);
int do_typed_character(unsigned char byte, int n); // also "special-insert"
// A character given by its code, typed as its UTF-8 bytes.
int do_typed_character_code(unsigned code);
// Pasted text, inserted in one step as typed text: CR, LF and CR LF are
// line ends; no auto indent, auto wrap or brace placement, insert mode
// whatever the overstrike setting.
int do_paste(const char* text, int length);

// ---------------------------------------------------------------------------
// Globals

extern editing_settings editing_setup;
extern editing_state editing;
extern history_recorder recorder;
