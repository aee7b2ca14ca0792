// Line-mode commands: the Command prompt's dispatcher and the commands
// typed there, with the parameters that SET, SHOW, STORE and RESTORE share.
#pragma once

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
// delimiters and parenthesis pairs are editing_setup's (editing/editing.h);
// the word-delimiter table that words are found by is search_tables'
// (search/search.h), built from word_delimiters here.
struct parameter_values {
    char shell[256];                  // "shell=": the shell of the window command
    tab_setup tab_setups[16];         // "tabs=": the tab setup table (MAX_TAB_SETUPS)
    int tab_setup_count;              // entries of tab_setups in use, 1..16
    int current_tab_setup;            // index of the setup whose ruler is in force
    char word_delimiters[256];        // "word=": the bytes that end words, as set
    int word_delimiter_count;         // bytes in word_delimiters
    char search_mode[7];              // "search=": six mode letters, NUL-terminated
    char search_table[256];           // "stable=": name of the search table file
    char default_extensions[256];     // "defext=": extensions tried for a bare name
    int default_extensions_length;    // bytes in default_extensions
    int case_change;                  // "casechange=": CASE_UPPER .. CASE_CAPITALIZE
    int grep_mode;                    // "grepmode=": GREP_VERBOSE or GREP_SILENT
    char wildcard;                    // "wildcard=": the search wildcard byte
};

// The line typed at the Command prompt and how far the scan of it has got.
// Every step of one command continues from scan.
struct command_line_state {
    char text[512];      // the line, NUL-terminated (COMMAND_LINE_SIZE)
    int length;          // bytes in text
    int scan;            // index just after the last keyword recognised
    long long fixed_time; // tests: the clock DATE and TIME read; 0: the real clock
};

// ---------------------------------------------------------------------------
// Constants

constexpr int COMMAND_LINE_SIZE = 512;

// Command numbers: indexes of the command keyword table.
enum : int {
    COMMAND_EXIT, COMMAND_QUIT, COMMAND_HELP, COMMAND_SET, COMMAND_SHOW, COMMAND_STORE,
    COMMAND_RESTORE, COMMAND_INCLUDE, COMMAND_WRITE, COMMAND_CALC, COMMAND_DATE, COMMAND_TIME,
    COMMAND_ABORT, COMMAND_GREP, COMMAND_BYTE, COMMAND_FILE, COMMAND_TRIM, COMMAND_CD,
    COMMAND_PWD, COMMAND_BIGGER, COMMAND_SMALLER, COMMAND_LOAD, COMMAND_UNLOAD, COMMAND_SORT,
    COMMAND_BOOK, COMMAND_DELETE, COMMAND_PERG, COMMAND_SUBST,
    COMMAND_COUNT // 28 entries
};

constexpr int PARAMETER_COUNT = 24;   // entries of the parameter keyword table
constexpr int PARAMETER_POSITION = 20; // "posi": SET and SHOW pass on only numbers below
constexpr int PARAMETER_KEYS = 23;     // "keys": the last parameter

// Parameter numbers that SET, SHOW and the settings file name directly.
enum : int {
    PARAMETER_SHELL = 0, PARAMETER_TABS = 1, PARAMETER_WRAP = 2, PARAMETER_SECTION = 3,
    PARAMETER_WORD = 4, PARAMETER_PAGE = 5, PARAMETER_PARAGRAPH = 6, PARAMETER_SEARCH = 7,
    PARAMETER_SEARCH_TABLE = 8, PARAMETER_CLOSE = 9, PARAMETER_PARENS = 10,
    PARAMETER_DEFAULT_EXTENSIONS = 11, PARAMETER_AUTO_TABS = 12, PARAMETER_C_FRIENDLY = 13,
    PARAMETER_BOX = 14, PARAMETER_AUTO_WRAP = 15, PARAMETER_CASE = 16,
    PARAMETER_OVERSTRIKE = 17, PARAMETER_GREP = 18, PARAMETER_WILDCARD = 19,
    PARAMETER_MODIFIED = 21, PARAMETER_VERSION = 22,
};

constexpr int PARAMETER_TEXT_SIZE = 256;     // text parameters hold 255 characters
constexpr int WORD_DELIMITER_CAPACITY = 256; // bytes the word delimiters hold
constexpr int MAX_TAB_SETUPS = 16;           // entries of the tab setup table
constexpr int TAB_SETUP_TEXT_SIZE = 256;     // a setup's name and ruler hold 255 bytes
constexpr int SEARCH_MODE_LETTERS = 6;
constexpr char DEFAULT_SHELL[] = "/bin/csh";
constexpr char DEFAULT_TAB_SETUP[] = "NORMAL";
constexpr char DEFAULT_SEARCH_MODE[] = "gbnnnc";
constexpr char DEFAULT_SEARCH_TABLE[] = "~/categories.st";
constexpr char DEFAULT_EXTENSIONS[] = "c h f";
constexpr char DEFAULT_WILDCARD = '?';

// Case change values.
enum : int { CASE_UPPER = 0, CASE_LOWER = 1, CASE_OPPOSITE = 2, CASE_CAPITALIZE = 3 };

// GREP mode values.
enum : int { GREP_VERBOSE = 0, GREP_SILENT = 1 };

// What match_keyword answers when it finds no single keyword.
enum : int {
    KEYWORD_NONE = -1,         // no word on the line (or an empty line)
    KEYWORD_AMBIGUOUS = -2,    // the word fits several keywords (message shown)
    KEYWORD_UNRECOGNIZED = -3, // the word fits none (message shown)
};

// ---------------------------------------------------------------------------
// Operations

// dispatcher.cpp: the Command prompt.  run_line_command reads one command
// and carries it out: 1 when editing of the current file is to end, else 0.
int run_line_command(void);
int match_keyword(const char* prompt, char* buffer, int size, int* length, int* scan,
                  const char* const* table, int entries, const char* kind);
int skip_to_argument(const char* text, int length); // past the word and its blanks
int argument_number(const char* text, int length);  // 0 for none; bell + 0 when not a number
const char* command_argument(void); // the argument after the scan position; "" for none
void set_paste_text(const char* text, int length); // the paste buffer holds just this text
void reset_command_state(void);

// file_commands.cpp: EXIT, QUIT and ABORT answer the dispatcher's result.
int exit_command(void);
int quit_command(void);
int abort_command(void);
void write_command(void);
void include_command(void);
void trim_command(void); // the select range's lines, or the whole buffer

// sort.cpp: the quicksort used by SORT and by wildcard expansion.
void sort_strings(char** strings, int count);
int* sort_keys(int count, char** first_key, int record_size);

// parameters.cpp: the parameters' storage and defaults.  reset_parameters
// gives every parameter of parameter_values its default (the table holds
// the one setup "NORMAL"), rebuilds the word-delimiter table from them and
// puts the NORMAL ruler in force; editing_setup's parameters get theirs
// from reset_editing_state.
void reset_parameters(void);
void clear_tab_setups(void); // no setups; the default ruler stays in force
// Appends a setup (name and ruler cut to 255 bytes): its index, or -1 when
// the table is full.
int add_tab_setup(const char* name, const char* ruler, int extent);
void select_tab_setup(int index); // makes its ruler the one in force
void set_word_delimiter_parameter(const char* bytes, int count); // cut to capacity

// set_show.cpp: SET (number 0..19, with the command line and how far it
// has been read) and SHOW (number 0..22, or -1 for 0..22).
void set_parameter(int number, char* buffer, int size, int* length, int* scan);
void show_parameters(int number);

// settings.cpp: the settings file.  read_settings_file(-1) reads every
// parameter at start-up; a parameter number reads only that one.
void set_settings_file(const char* path);
const char* get_default_journal(void); // the settings file's first line
void read_settings_file(int argument);

// unbuilt.cpp: the work of line-mode commands whose features come later.
// Until each is built it only calls note_failure (the dispatcher has read
// and checked the command line already).  Replace a stub by removing it
// here and defining it where it belongs.
int sort_lines(bool descending);         // 0 when the lines were sorted
void show_help(const char* topics);      // the words after "help", maybe none
// 1 with the result in output, 0 with an error message there; text null:
// nothing to calculate.  -1: nothing was calculated at all (the paste
// buffer is left alone).
int calculate(const char* text, int length, char* output, int size);
void store_settings(int number);         // -1: every parameter
void restore_settings(int number);       // -1: every parameter
int grep_command(bool perg);             // 1 when a window was opened
void change_directory(const char* argument); // argument "" : ask for it
void show_current_directory(void);
void delete_marked_files(void);          // DELETE once it was spelled out
void substitute_command(const char* argument); // argument "": ask for it
// The search table file: 1 when it was read, 0 when it cannot be.  name is
// brought into its unquoted and expanded form in place (size: its room).
// HOOK: answers 0 (unreadable) until the search engine replaces it.
int load_search_table(char* name, int size);
// Key definitions read from and written to a file; they belong with the
// key definitions (keyboard/) and move there when those land.
int def_load(const char* path);
int def_unload(const char* path);

// ---------------------------------------------------------------------------
// Globals

extern parameter_values parameters;
extern command_line_state command_line;
extern const char* const command_keywords[COMMAND_COUNT];
extern const char* const parameter_keywords[PARAMETER_COUNT];
