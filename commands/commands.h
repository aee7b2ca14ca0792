// Line-mode commands: the Command prompt's dispatcher and the commands
// typed there, with the parameters that SET, SHOW, STORE and RESTORE share.
#pragma once

// ---------------------------------------------------------------------------
// Records

// Parameters that other subsystems read.
struct parameter_values {
    char default_extensions[512]; // "defext=": extensions tried for a bare name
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

// parameters.cpp
void reset_parameters(void);

// settings.cpp: the settings file.  read_settings_file(-1) reads every
// parameter at start-up; a parameter number reads only that one.
void set_settings_file(const char* path);
const char* get_settings_file(void);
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
void set_parameter(int number, char* buffer, int size, int* length, int* scan);
void show_parameters(int number);        // -1: every parameter
void store_settings(int number);         // -1: every parameter
void restore_settings(int number);       // -1: every parameter
int grep_command(bool perg);             // 1 when a window was opened
void change_directory(const char* argument); // argument "" : ask for it
void show_current_directory(void);
void delete_marked_files(void);          // DELETE once it was spelled out
void substitute_command(const char* argument); // argument "": ask for it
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
