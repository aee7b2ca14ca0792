// Keyboard and configuration: the terminal configuration file, key decoding
// and the keystroke source.
#pragma once

// ---------------------------------------------------------------------------
// Operations

// config.cpp: the terminal configuration file.
void read_terminal_configuration(const char* configuration_path,
                                 const char* settings_path,
                                 const char* rows_text, const char* columns_text);

// decode.cpp: the keystroke source.
int read_key(signed char* key);
void push_key(signed char key, int count);
void discard_pushed_keys(void);
