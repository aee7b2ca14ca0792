// The driver: start-up, the command line, the loop that edits one file
// after another, and the single way the program ends (terminate).
#pragma once

#include "base/base.h"

#include <cstdio>
#include <string>

// ---------------------------------------------------------------------------
// Records

// What start-up decided from the command line.
struct startup_plan {
    std::string configuration_file; // terminal configuration file name
    std::string settings_file;      // settings file name
    bool user_settings;             // settings_file is the user's own (the short command
                                    // line): taken as it is, made with its directories
    bool settings_storable;         // STORE may write settings_file (not the shipped one)
    std::string rows_text;          // screen rows as given ("0": not given)
    std::string columns_text;       // screen columns as given
    int first_specification;        // index of the first file-spec argument
};

// Where the next file names come from.
enum name_source_kind : int {
    SOURCE_NONE,    // nothing: take the next word of the file specification
    SOURCE_SINGLE,  // one name, the word itself
    SOURCE_LIST,    // the lines of a list file (or standard input)
    SOURCE_MATCHES, // the matches of a wildcard pattern
};

// State of the file-specification parser, carried from call to call.
struct file_spec_state {
    bool started;        // a name was returned (or the prompt shown) this run
    bool drop_rest;      // drop the rest of the file specification next
    int prompt_mode;     // 0 prompt when used up, 1 answer none once, 2 never
    int source_kind;     // a name_source_kind
    bool source_done;    // the source has reported its end
    char* source_word;   // own copy of the word the source came from
    void* list_file;     // FILE* of a list file, or null
    bool list_is_stdin;  // the list file is standard input
    void* matches;       // match_list* of a pattern, or null
    int given_blocks;    // blocks set by options: 1 search .. 16 char
};

// What the options of a file specification ask for the file being edited,
// carried from one call of the parser to the next.
struct file_spec_options {
    bool recover;                 // "-r"/"-t": a journal is replayed, none written
    char journal_name[NAME_SIZE]; // the journal "-r" replays (the default one when it names none)
    bool test;                    // "-t": the replay is a silent test
    bool multi;                   // "-m": further files open in windows
    int kind;                     // "-b"/"-h": the kind to read the file as (KIND_*)
};

// The driver's own state.
struct driver_state {
    bool multi_window;        // "-m": further files open in windows
    std::string unread;       // why files could not be read, one per line:
                              // said again when a "-1" run ends
};

// What check_command_line answers.
enum : int {
    COMMAND_LINE_EDITS = 0,   // the arguments are files and options: edit them
    COMMAND_LINE_USAGE = 1,   // print the usage text and end
    COMMAND_LINE_REFUSED = 2, // an unknown option: refuse it with the usage text
};

// ---------------------------------------------------------------------------
// Operations

// startup.cpp: decisions taken once, before any file is read.
bool wants_version(int argc, char** argv);
void print_version(void);
// What the command line asks for before anything starts: the usage text
// ("--help" anywhere, or "-h" as the only file specification), editing, or
// nothing, because an argument from `first` on begins with "-" and is no
// option (the argument in *refused).
int check_command_line(int argc, char** argv, int first, std::string* refused);
void print_usage(FILE* out); // every form and option of the command line
bool find_largest_char(signed char* out);
std::string program_directory_path(const char* argv0);
// The short command line takes the configuration beside the program and
// the user's own settings file (user_settings_path), or, when there is no
// home to keep one in, the shipped settings, which STORE never writes.
startup_plan plan_startup(int argc, char** argv, const std::string& program);
// kq/kq.set in $XDG_CONFIG_HOME when that is an absolute path, else in
// $HOME/.config; "" when neither names a directory.
std::string user_settings_path(void);
std::string join_arguments(int argc, char** argv, int first);
bool is_decimal_text(const char* text);
bool parse_screen_size(const char* text, int* value);
int screen_size_from_environment(const char* variable); // "$ROWS" -> 0 or size
// Start-up: the terminal configuration read and installed, the display
// sized and started, and the settings file of the plan made ready (created
// when missing); its path (a named one unquoted and expanded) is left in
// settings_file (NAME_SIZE bytes) for the caller to have the settings read.
// When the user's own file cannot be made, the shipped one is taken, STORE
// is refused, and a notice says so.
void start_display(const startup_plan& plan, char* settings_file);

// driver.cpp: the run as a whole.
// Ends the program after the display is gone, with text (if any) on the
// standard error: what went wrong stays on the terminal.
[[noreturn]] void end_with_report(const std::string& text, int status);
void clear_multi_window(void);
// The driver's per-file flags cleared and the file-specification parser
// reset.
void reset_driver_state(void);
// Every subsystem as the program starts, bottom layer first: buffer,
// search, files, journal, display, keyboard, editing, help, commands,
// driver; then each layer hands down what the layers below call back (the
// terminal restore, the bell, the key that ends messages, the Command
// prompt, the help viewer).  Window buffers are not freed: their owners free them before.
void reset_all_state(void);

// spec_parser.cpp: the file-specification parser and the File prompt.
// next_file_specification takes the next file name of spec (size bytes,
// the File prompt's answer read into it when it is used up) into name
// (NAME_SIZE bytes), applying the options it meets to *options; false when
// no file is left to edit.  parse_options takes the options out of text
// and applies them.
bool next_file_specification(char* spec, int size, char* name, file_spec_options* options);
void parse_options(char* text, file_spec_options* options);
void start_source(const char* word);
bool next_name(char* name);
void abandon_file_specifications(void);
void suppress_prompt(int value);
void reset_file_spec_state(void);

// ---------------------------------------------------------------------------
// Globals

extern driver_state driver;
extern file_spec_state file_specs;
