// Key strings: the one way the tests name the keys they type.  A key string
// is parsed here once into keys; the end-to-end harness turns the keys into
// the bytes a terminal sends (through the key strings of a configuration
// file), and the silent cases turn them into the pairs a journal records.
//
// A key string is words separated by blanks (tabs and line feeds count as
// blanks):
//   - a key-code name: "move-up" .. "scroll-left", "extra-key-1" ..
//     "extra-key-58", "gold-A" .. "gold-Z";
//   - a character name: "^@" .. "^_", "return" (13), "space", "delete"
//     (127), "redo" (30), "undo" (31), any single printable character
//     ("5", "a", "~"); aliases "tab" (9), "escape" (27), "linefeed" (10),
//     "backspace" (127);
//   - literal text in double quotes: "\"hello world\"", one key per byte
//     (\" \\ \t \r \n and \xHH escapes inside);
//   - any of the above followed by "*N" is N keys: "move-down*3".
// "gold" followed by digits is a repeat count for the key after the digits,
// as the key decoder reads it: "gold 3 move-right".
#pragma once

#include <string>
#include <vector>

namespace e2e {

// key_code's answer for a name that is no key.
constexpr int UNKNOWN_KEY = 1000;
// typed_key::code of a byte of quoted text.
constexpr int TEXT_BYTE = 1001;
// The key code of "gold".
constexpr int GOLD = -19;

// One key of a key string.
struct typed_key {
    int code;           // key code -128..127, or TEXT_BYTE
    unsigned char byte; // the byte, for TEXT_BYTE
    std::string word;   // the word of the key string it comes from, without "*N"
};

// The key code for a key or character name, or UNKNOWN_KEY. Negative codes
// are keypad keys; 0..127 are characters.
int key_code(const std::string& name);

// The keys of a key string in order, repetitions expanded. False with a
// message when the string is malformed (an unknown name, quoted text without
// its end, a bad escape).
bool parse_keys(const std::string& keys, std::vector<typed_key>* out, std::string* error);

// Key strings of a terminal configuration file: element i is the byte string
// of key code -i (element 0 unused). Returns false when the file cannot be
// read.
bool read_key_strings(const std::string& path, std::vector<std::string>* strings);

// The bytes a terminal with these key strings sends for one key. False with
// a message when the configuration has no string for it (a gold letter the
// configuration lacks is sent as the gold key's string and the letter).
bool key_bytes_of(const std::vector<std::string>& strings, const typed_key& key,
                  std::string* bytes, std::string* error);

// The same for a whole key string.
bool key_string_bytes(const std::vector<std::string>& strings, const std::string& keys,
                      std::string* bytes, std::string* error);

// The keys of a key string as a journal records them: "%x %x " for each key
// code (as an unsigned byte) and its repeat count, "gold" and its digits
// folded into the count of the key that follows, a text byte of 212..255
// recorded as "special-insert" with the negative count the decoder gives.
// False with a message when "gold" is followed by neither digits nor a
// letter, or digits end the string.
bool journal_pairs(const std::string& keys, std::string* pairs, std::string* error);

// A quoted word of a key string that types text exactly as it is.
std::string quoted(const std::string& text);

} // namespace e2e
