// Line-mode commands: the Command prompt's dispatcher and the commands
// typed there, with the parameters that SET, SHOW, STORE and RESTORE share.
#pragma once

// ---------------------------------------------------------------------------
// Records

// Parameters that other subsystems read.
struct parameter_values {
    char default_extensions[512]; // "defext=": extensions tried for a bare name
};

// ---------------------------------------------------------------------------
// Operations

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

// ---------------------------------------------------------------------------
// Globals

extern parameter_values parameters;
