// The driver: start-up, the command line, the loop that edits one file
// after another, and the single way the program ends (terminate).
#pragma once

#include <string>

// ---------------------------------------------------------------------------
// Records

// What start-up decided from the command line.
struct startup_plan {
    std::string configuration_file; // terminal configuration file name
    std::string settings_file;      // settings file name
    std::string rows_text;          // screen rows as given ("0": not given)
    std::string columns_text;       // screen columns as given
    int first_specification;        // index of the first file-spec argument
};

// Driver state that other subsystems read.
struct driver_state {
    std::string program_path; // path the program was started by
    signed char largest_char; // no one-character string compares greater
    int initial_line;         // 1-based line to start on; 0: the first line
    int initial_offset;       // byte offset to start at
    bool multi_window;        // "-m": further files open in windows
    int journal_test;         // "-t" flag of the current file
    bool message_wait;        // messages without windows wait for a key
};

// ---------------------------------------------------------------------------
// Operations

// startup.cpp: decisions taken once, before any file is read.
bool wants_version(int argc, char** argv);
void print_version(void);
bool find_largest_char(signed char* out);
std::string program_directory_path(const char* argv0);
startup_plan plan_startup(int argc, char** argv, const std::string& program);
std::string join_arguments(int argc, char** argv, int first);
bool is_decimal_text(const char* text);

// driver.cpp: the run as a whole.
[[noreturn]] void terminate(int status);
[[noreturn]] void out_of_memory(void);
const char* get_program_path(void);
const char* get_version(void);
void set_initial_line(int line);
void set_initial_offset(int offset);
void set_journal_test(int flag);
void set_message_wait(bool flag);
void clear_multi_window(void);
void reset_driver_state(void);

// filespec.cpp: taking file specifications apart.
bool take_flag(char* text, char letter);
bool take_value(char* text, char letter, char* value, int value_size);
bool take_word(char* list, char* word, int word_size);

// ---------------------------------------------------------------------------
// Globals

extern driver_state driver;
extern const char* const version_string;
