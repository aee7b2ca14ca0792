// Scripted keyboard bytes for in-process tests of the editing loop: the
// bytes are handed out one by one through the key decoder's byte source,
// and before each the shadow screen's rows are kept, so a test can look at
// what a command showed.  A script that runs dry is a test failure; it then
// types its way out of the editor ("\r", ^Z, "quit", "\r", "y", "\r").
#pragma once

#include "display/display.h"

#include <string>
#include <vector>

struct key_script {
    std::string bytes;                             // keyboard bytes to hand out
    size_t position = 0;                           // next byte of bytes
    std::vector<std::vector<std::string>> screens; // the rows before byte i was read
    int starved = 0;                               // bytes asked for after the end
};

extern key_script script;

// The shadow screen's rows, trailing blanks removed.
std::vector<std::string> shadow_rows(void);
// The same rows, each followed by a line feed.
std::string shadow_text(void);
// The byte source: set_key_byte_source(scripted_byte).
int scripted_byte(void);
