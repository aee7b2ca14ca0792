// Line-mode commands: the Command prompt's dispatcher and the commands
// typed there, with the parameters that SET, SHOW, STORE and RESTORE share.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// ---------------------------------------------------------------------------
// Records

// One named tab ruler of the tab setup table.
struct tab_setup {
    char name[256];  // the setup's name, NUL-terminated (TAB_SETUP_TEXT_SIZE)
    char ruler[256]; // blanks with "t" at each stop, NUL-terminated
    int extent;      // bytes in ruler; beyond it stops fall every 8 positions
};

// The parameters that SET, SHOW and the settings file share and no other
// subsystem keeps.  The editing switches, margins, page and paragraph
// delimiters, parenthesis pairs, the shell and the case change mode are
// editing_setup's (editing/editing.h); the search mode letters and the
// wildcard are search_tables', with the word-delimiter table that words are
// found by (search/search.h), which is built from word_delimiters here.
struct parameter_values {
    tab_setup tab_setups[16];         // "tabs=": the tab setup table (MAX_TAB_SETUPS)
    int tab_setup_count;              // entries of tab_setups in use, 1..16
    int current_tab_setup;            // index of the setup whose ruler is in force
    char word_delimiters[257];        // "word=": the bytes that end words, as set, and a NUL
    int word_delimiter_count;         // bytes in word_delimiters
    char search_table[256];           // "stable=": name of the search table file
    int grep_mode;                    // "grepmode=": GREP_VERBOSE or GREP_SILENT
    int text_encoding;                // "utf8=": TEXT_BYTES, TEXT_UTF8 or TEXT_AS_LOCALE
    bool locale_utf8;                 // the user's locale has the UTF-8 character set
                                      // (the driver asks at start-up: locale_is_utf8)
};

// The line typed at the Command prompt, from which the dispatcher makes
// the handler's command_args.
struct command_line_state {
    char text[512];      // the line, NUL-terminated (COMMAND_LINE_SIZE)
    int length;          // bytes in text
    int scan;            // index just after the command word recognised
    long long fixed_time; // tests: the clock DATE and TIME read; 0: the real clock
    bool abandoned;      // ABORT ended editing: the driver drops the rest of
                         // the file specification (abandon_requested)
};

// What the dispatcher hands a command's handler: the line typed and where
// the command word ended.  The record is the handler's view of the line: a
// command that reads several words (SET, SHOW, STORE, RESTORE) scans a
// copy of its own from scan on.
struct command_args {
    const char* text;     // the whole line, NUL-terminated
    int length;           // bytes in text
    int scan;             // index just after the command word
    const char* argument; // the text after the command word, blanks skipped; "" for none
};

// What a command's handler answers the dispatcher.
enum command_outcome : int {
    COMMAND_GOES_ON = 0,      // editing goes on; the prompt row is drawn again
    COMMAND_ENDS_EDITING = 1, // editing of the file ends (rows with COMMAND_MAY_END)
    COMMAND_KEEPS_SCREEN = 2, // editing goes on; what the command drew stays as it is
};

// One line-mode command: a row of command_table.  The row's number (its
// index) is what match_keyword answers for its keyword; the word typed must
// also be the beginning of the row's whole word ("qu" is QUIT, "qz" and
// "quux" are no command).  Before the handler
// runs, the dispatcher refuses the command as the flags say; afterwards it
// draws the prompt row again unless the handler answers otherwise.
struct command_row {
    const char* keyword; // the first four letters count; a shorter one ends with its NUL
    const char* word;    // the command's whole word ("store"): a word typed for it must be
                         // its beginning, every letter typed
    command_outcome (*handler)(const command_args& args); // what the command did
    unsigned flags;      // COMMAND_MAY_END, COMMAND_NOT_IN_LISTING, ... below
    const char* refusal; // COMMAND_NOT_IN_LISTING / COMMAND_ONLY_IN_LISTING: the message
    const char* name;    // COMMAND_SPELLED_OUT: the name its refusal gives ("SORT")
};

// How a parameter's value is typed after SET, shown by SHOW, set back to
// its default and written in the settings file: one case of each kind in
// set_show.cpp, parameters.cpp and parameter_text.cpp.  A new parameter of
// a known kind is only a row.
enum value_kind : int {
    VALUE_TEXT,        // text cut to its room: "the rest of the line"
    VALUE_NUMBER,      // a decimal integer
    VALUE_BYTES,       // delimiter bytes with their length, always asked for
    VALUE_SWITCH,      // on or off; SET takes "off", "on" or "toggle"
    VALUE_CHOICE,      // one of a few words, kept as its number
    VALUE_SEARCH_MODE, // the six search mode letters, one set at a time
    VALUE_TAB_SETUP,   // the current tab setup, chosen by name
    VALUE_CHARACTER,   // one character
    VALUE_COMPUTED,    // read-only: SHOW shows what the row's function makes
    VALUE_KEYS,        // the key definitions: neither set nor shown here
};

// The words of a keyword value: what SET takes, what SHOW shows and what
// the settings file holds for each value.
struct keyword_choice {
    const char* const* words;   // SET's keywords in matcher order; value k is word k
    int word_count;             // entries of words
    int toggle;                 // index of the word "toggle" (two values only); -1: none
    const char* const* shown;   // SHOW's word for each value (search mode: each word)
    const char* const* setting; // the settings file's word for each value; null: none
    int value_count;            // entries of setting
    bool by_first_letter;       // settings file: the value's first letter picks the word
                                // (none: value 0); else it must begin with a whole word
};

// How the settings file holds a value's bytes.
enum setting_form : int {
    SETTING_PLAIN,        // as they are
    SETTING_ESCAPED,      // escaped when written and decoded when read
};

// One parameter: a row of parameter_table, its index the parameter's
// number.  Only the fields of the row's kind are set; parameter_table.cpp
// has one builder per kind (text_row, number_row, ...) that fills them.
struct parameter_row {
    const char* keyword;            // "wrap": the first four letters count
    const char* label;              // SHOW's label and SET's prompt; null: not shown
    value_kind kind;                // how the value is typed, shown and stored
    const char* kind_word;          // keyword values: the noun of the matcher's messages
    const keyword_choice* choice;   // switches, choices, search mode: the words
    char* text;                     // texts, bytes, search mode, character: the storage
    int room;                       // bytes of text, the NUL after the value included
    int* length;                    // where the value's length is kept; null: none
    int* number;                    // numbers and choices: the storage
    bool* flag;                     // switches: the storage
    const char* default_text;       // texts, bytes, search mode, character: the default
    int default_length;             // bytes of default_text
    int default_number;             // numbers, switches and choices: the default
    void (*changed)(void);          // run after every change of the value; null: none
    std::string (*computed)(void);  // VALUE_COMPUTED: the text SHOW shows
    const char* setting_key;        // "wrap=": the key of its settings-file line; null: none
    setting_form setting_escape;    // whether the settings file holds it escaped
    const char* setting_default;    // the text STORE writes for a missing key; null:
                                    // the default in the settings file's form
};

// One line of the settings file.
struct settings_line {
    char* text;      // own buffer: the line without its line end, NUL-terminated
    int length;      // bytes of text
    int size;        // room of text
    char end[3];     // the line end read: "\n", "\r\n", or "" at the end of the file
    bool too_long;   // longer than SETTINGS_LINE_LIMIT (text holds the first part)
};

// ---------------------------------------------------------------------------
// Constants

constexpr int COMMAND_LINE_SIZE = 512;
constexpr int SETTINGS_LINE_LIMIT = 4096; // the longest settings line (an escaped
                                          // set of 256 word delimiters takes 1029)
constexpr int MAX_KEYWORDS = 64; // entries a keyword table given to match_keyword may hold

// Parameter numbers that code names directly: the index of the parameter's
// row in parameter_table, shared with the settings file.
enum : int {
    PARAMETER_SHELL = 0, PARAMETER_TABS = 1, PARAMETER_WRAP = 2, PARAMETER_SECTION = 3,
    PARAMETER_WORD = 4, PARAMETER_PAGE = 5, PARAMETER_PARAGRAPH = 6, PARAMETER_SEARCH = 7,
    PARAMETER_SEARCH_TABLE = 8, PARAMETER_CLOSE = 9, PARAMETER_PARENS = 10,
    PARAMETER_DEFAULT_EXTENSIONS = 11, PARAMETER_AUTO_TABS = 12, PARAMETER_C_FRIENDLY = 13,
    PARAMETER_BOX = 14, PARAMETER_AUTO_WRAP = 15, PARAMETER_CASE = 16,
    PARAMETER_OVERSTRIKE = 17, PARAMETER_GREP = 18, PARAMETER_WILDCARD = 19,
    PARAMETER_POSITION = 20, PARAMETER_MODIFIED = 21, PARAMETER_VERSION = 22,
    PARAMETER_KEYS = 23, // the key definitions: only STORE and RESTORE
    PARAMETER_UTF8 = 24,
    PARAMETER_UNDO_LIMIT = 29, // after the indicator, the key hint, its text and Return searches
};

constexpr int PARAMETER_TEXT_SIZE = 256;     // text parameters hold 255 characters
constexpr int WORD_DELIMITER_CAPACITY = 256; // bytes the word delimiters hold
constexpr int MAX_TAB_SETUPS = 16;           // entries of the tab setup table
constexpr int TAB_SETUP_TEXT_SIZE = 256;     // a setup's name and ruler hold 255 bytes
constexpr char DEFAULT_TAB_SETUP[] = "NORMAL";
constexpr char DEFAULT_SEARCH_TABLE[] = "~/categories.st";
constexpr char DEFAULT_EXTENSIONS[] = "c h f";

// GREP mode values.
enum : int { GREP_VERBOSE = 0, GREP_SILENT = 1 };

// How text is shown: byte by byte (the byte display, a byte above 127 as
// itself or in code form), as UTF-8 characters, or as the locale says.
enum : int { TEXT_BYTES = 0, TEXT_UTF8 = 1, TEXT_AS_LOCALE = 2 };

// Flags of a command row, checked in this order before its handler runs.
enum : unsigned {
    COMMAND_MAY_END = 1,         // the handler's COMMAND_ENDS_EDITING ends the file's editing
    COMMAND_NOT_IN_LISTING = 2,  // refused in a directory listing: bell and the row's refusal
    COMMAND_ONLY_IN_LISTING = 4, // refused outside a directory listing: the row's refusal
    COMMAND_NEEDS_MARKS = 8,     // refused when no entry of the listing is marked:
                                 // "There are no files marked for deletion."
    COMMAND_SPELLED_OUT = 16,    // refused unless typed in full from the first column
};

// What match_keyword answers when it finds no single keyword.
enum : int {
    KEYWORD_NONE = -1,         // no word on the line (or an empty line)
    KEYWORD_AMBIGUOUS = -2,    // the word fits several keywords (message shown)
    KEYWORD_UNRECOGNIZED = -3, // the word fits none (message shown)
};

// ---------------------------------------------------------------------------
// Operations

// The keywords of a table of rows (command or parameter rows), in row
// order, as match_keyword takes them.
template <typename row, size_t N>
constexpr std::array<const char*, N> keywords_of(const row (&table)[N])
{
    std::array<const char*, N> keywords{};
    for (size_t i = 0; i < N; i++)
        keywords[i] = table[i].keyword;
    return keywords;
}

// dispatcher.cpp: the Command prompt.  run_line_command reads one command
// and carries it out: true when editing of the current file is to end.
bool run_line_command(void);
int match_keyword(const char* prompt, char* buffer, int size, int* length, int* scan,
                  const char* const* table, int entries, const char* kind);
int command_number(const char* keyword); // the row holding exactly keyword; -1: none
int skip_to_argument(const char* text, int length); // past the word and its blanks
// 0 for none; when the argument is not a number: the bell, "'x' is not a
// number." queued, *number_given false (when asked for) and 0.
int argument_number(const char* text, int length, bool* number_given = nullptr);
void set_paste_text(const char* text, int length); // the paste buffer holds just this text
// The subsystem as the program starts: an empty command line, every
// parameter at its default (which puts the NORMAL ruler and the default word
// delimiters in force below), no settings file named.
void reset_command_state(void);

// file_commands.cpp: EXIT, QUIT and ABORT answer COMMAND_ENDS_EDITING when
// the file's editing ends; the others COMMAND_GOES_ON.
command_outcome exit_command(const command_args& args);
command_outcome quit_command(const command_args& args);
command_outcome abort_command(const command_args& args);
// Whether ABORT ended the editing just over (answered once).
bool abandon_requested(void);
command_outcome write_command(const command_args& args);
command_outcome include_command(const command_args& args);
// TRIM: the select range's lines, or the whole buffer.
command_outcome trim_command(const command_args& args);

// simple_commands.cpp: the handlers of the other rows of the command table.
command_outcome help_command(const command_args& args);
command_outcome set_command(const command_args& args);
command_outcome show_command(const command_args& args);
command_outcome store_command(const command_args& args);
command_outcome restore_command(const command_args& args);
command_outcome calc_command(const command_args& args);
command_outcome date_command(const command_args& args);
command_outcome time_command(const command_args& args);
command_outcome grep_window_command(const command_args& args);
command_outcome byte_command(const command_args& args);
command_outcome file_command(const command_args& args);
command_outcome cd_command(const command_args& args);
command_outcome pwd_command(const command_args& args);
command_outcome bigger_command(const command_args& args);
command_outcome smaller_command(const command_args& args);
command_outcome load_command(const command_args& args);
command_outcome unload_command(const command_args& args);
command_outcome sort_command(const command_args& args);
command_outcome book_command(const command_args& args);
command_outcome delete_command(const command_args& args);
command_outcome perg_window_command(const command_args& args);
command_outcome subst_command(const command_args& args);

// history_commands.cpp: UNDO and REDO, with the number of steps.
command_outcome undo_command(const command_args& args);
command_outcome redo_command(const command_args& args);

// directory_commands.cpp: the work of CD, PWD and DELETE.
void change_directory(const char* argument); // argument "": ask for it
void show_current_directory(void);
void delete_marked_files(void);          // DELETE once the dispatcher let it run

// parameter_table.cpp: the rows of parameter_table (its globals below).
int parameter_number(const char* keyword); // the row holding exactly keyword; -1: none
bool parameter_settable(int number);  // SET takes it
bool parameter_shown(int number);     // SHOW shows it

// parameters.cpp: the parameters' storage and defaults.  reset_parameters
// gives every row of the parameter table its default (the tab setup table
// holds the one setup "NORMAL", whose ruler is put in force; the word-
// delimiter table is rebuilt).
// A value is stored only through these two: each keeps it within the row's
// room and runs the row's hook.  Texts, bytes, search mode letters and the
// character take bytes; numbers, switches and choices a value.
void store_parameter_text(int number, const char* bytes, int length);
void store_parameter_value(int number, int value);
void reset_parameters(void);
void clear_tab_setups(void); // no setups; the default ruler stays in force
// Appends a setup (name and ruler cut to 255 bytes): its index, or -1 when
// the table is full.
int add_tab_setup(const char* name, const char* ruler, int extent);
void select_tab_setup(int index); // makes its ruler the one in force
// Puts the "utf8" setting in force (the locale's answer for "locale"):
// the display and the key decoder take text as UTF-8 characters or as
// bytes, and the screen is painted again when that changed.
void apply_text_encoding(void);

// subst.cpp: SUBST with its argument (the delimited strings; "": asked
// for), which says how many substitutions it made.  substitute_all
// replaces every occurrence of the search buffer (the text each matches;
// in binary and hex buffers `length` characters) by the paste buffer from
// the start of the buffer, and answers how many it replaced; one_at_a_time
// does it with the cursor at each occurrence (as in binary and hex
// buffers) instead of building each changed line once.
void substitute_command(const char* argument);
long long substitute_all(int length, bool one_at_a_time);

// search_table.cpp: the search table file: 0 when it was read, -1 when it
// cannot be (the table stays as it was).  name is brought into its unquoted
// and expanded form in place when that fits its room (size).
int load_search_table(char* name, int size);

// set_show.cpp: SET (a settable number, with the command line and how far
// it has been read) and SHOW (a shown number, or -1 for every one).
void set_parameter(int number, char* buffer, int size, int* length, int* scan);
void show_parameters(int number);
std::string parameter_shown_text(int number); // SHOW's text after "label: "
std::string shown_position(void); // the read-only values SHOW computes
std::string shown_modified(void);
std::string shown_version(void);

// parameter_text.cpp: a parameter's value in the settings file's form (the
// text after the key), and the value set from such text.  Settings-file
// escapes are written and decoded as the row says.  Rows without a setting
// key, the tab setups and the key definitions have no such text (""; false).
std::string parameter_setting_text(int number);
std::string parameter_default_setting_text(int number); // what STORE adds for a missing key
// False, with nothing changed, when the text is malformed (a missing
// number, a number beyond an int, an unknown case change word, a text or
// delimiter longer than its room); the settings reader then reports the
// file as in error.
bool set_parameter_from_setting(int number, const char* text, int length);
// The same test without changing anything: whether the text would be taken.
bool check_parameter_setting(int number, const char* text, int length);
std::string escape_setting(const char* bytes, int length); // bytes 0-32, 128-255 as GS + "%03d"
std::string unescape_setting(const char* text, int length);

// settings.cpp: the settings file.  read_settings_file(-1) reads every
// parameter at start-up (a file in error ends the program: settings_error);
// RESTORE reads every parameter (-1) or one, and a file in error changes
// nothing and says so.  The file is checked whole before anything is taken
// from it.
// The settings file's name unquoted and expanded into path (NAME_SIZE
// bytes), and the file created as a copy of the shipped pc.set when it is
// missing: 0, or -1 with the message (ending "\r\n") to end the program with.
int prepare_settings_file(const char* settings_text, char* path, std::string* message);
// The same for the user's own settings file (user_path, taken as it is):
// its missing directories are made for the user alone first.  -1 with the
// reason (a notice, no line end) when the file cannot be had.
int prepare_user_settings_file(const char* user_path, char* path, std::string* message);
void set_settings_file(const char* path);
const char* get_settings_file(void);
// Whether STORE may write the settings file: not when it is the shipped
// one, read for want of a home for the user's own.
void set_settings_storable(bool storable);
bool settings_file_storable(void);
void read_settings_file(int argument);
void restore_settings(int number);
[[noreturn]] void settings_error(void);
void reset_settings_state(void); // no settings file
// Shared by the reader and STORE: one line of the file, its text without
// the line end (kept in end, so a line is copied byte for byte).
bool read_settings_line(void* file, settings_line* line); // false at the end
void release_settings_line(settings_line* line);
bool is_settings_comment(const settings_line* line);
bool is_blank_settings_line(const settings_line* line); // blanks and tabs alone
// The parameter number of the setting key that comes first in the line,
// and where its value begins; -1 when it holds none.
int settings_key_of(const settings_line* line, int* value_at);
bool scan_settings_number(const char* text, int length, long long* value);

// sort.cpp: SORT of the select range's lines, or of every line: 0 when
// lines moved, -1 when none did or the buffer holds binary records (a
// message says so).
int sort_lines(bool descending);

// grep.cpp: GREP (perg false) and PERG of the string argument (""
// asks for it): 0 when the match window was opened (it is current), else -1.
int grep_command(bool perg, const char* argument);

// settings_store.cpp: STORE of every parameter (-1) or one, through an
// exclusive temporary file renamed over the settings file.
void store_settings(int number);

// ---------------------------------------------------------------------------
// Globals

extern parameter_values parameters;
extern command_line_state command_line;
extern const command_row* const command_table; // the commands, in number order
extern const int command_count;               // rows of command_table
extern const char* const* const command_keywords; // their keywords, for match_keyword
extern const parameter_row* const parameter_table; // the parameters, in number order
extern const int parameter_count;             // rows of parameter_table
extern const char* const* const parameter_keywords; // their keywords, for match_keyword
extern const char* const version_string; // shown by SHOW and by "-v"
