// Keyboard and configuration: the terminal configuration file, the key tree
// and the key decoder that turns the bytes a terminal sends into key codes
// with repeat counts, the pushed-key queue, the key-code names, key
// definitions (recorded, played back, written to and read from files) and
// the input line editor of every prompt.
#pragma once

#include "display/display.h"

#include <string>

// ---------------------------------------------------------------------------
// Records

// One node of the key tree.  The root stands for the empty string.
struct key_node {
    int child_count;            // number of children in use
    int child_capacity;         // room in the two child arrays
    bool terminal;              // a complete key string ends here
    signed char key_code;       // code of that key string (when terminal)
    unsigned char* child_bytes; // the children's bytes, in order of first addition
    key_node** children;        // the children, parallel to child_bytes
    bool paste_begins;          // ESC [ 2 0 0 ~: what follows up to ESC [ 2 0 1 ~ is pasted
};

// A byte that a duplication key sends and the byte it stands for.
struct duplication_pair {
    unsigned char typed;       // byte read from the keyboard
    unsigned char replacement; // byte matched in its place
};

// One decoded key string of the configuration file.
struct key_string {
    char* bytes; // own copy (may hold NUL bytes); null when length is 0
    int length;  // decoded length; 0: the key sends nothing (no key)
};

// Everything a terminal configuration file says, before anything is started.
struct terminal_configuration {
    terminal_description description; // the 19 strings and the PC mode flag
    int key_count;                    // N: key strings read, 0..MAX_KEY_STRINGS
    key_string keys[128];             // keys[i] is the string of key code -(i + 1)
    int pair_count;                   // duplication pairs read
    duplication_pair* pairs;          // own array of pair_count pairs, or null
};

// The key decoder's state: key tree, matching state and pushed-key queue.
struct keyboard_state {
    key_node* root;              // key tree; null until a configuration is installed
    duplication_pair* pairs;     // duplication pairs in file order (own array)
    int pair_count;              // number of duplication pairs
    key_node* current;           // node of the match in progress (root: none)
    unsigned char match[64];     // bytes matched so far (MATCH_SIZE)
    int match_length;            // bytes in match
    int passed_length;           // bytes of match up to the last complete key string
                                 // on the way (a key that begins longer ones); 0: none
    signed char passed_code;     // that key string's code
    int pending_next;            // index in match of the next byte handed out raw
    int pending_left;            // match bytes still to hand out raw, one per key
    unsigned char replay[128];   // bytes to match afresh before new keyboard bytes
    int replay_next;             // next byte of replay
    int replay_length;           // bytes in replay
    bool after_gold;             // the next byte is the one that follows gold
    int escape_delay;            // ms a sequence begun by ESC waits; 0: no time-out
    bool (*byte_waiting)(int);   // whether a byte arrives within ms (con_key_waiting)
    signed char* queue_keys;     // pushed-key queue: key codes
    int* queue_counts;           // pushed-key queue: repeat counts
    int queue_capacity;          // entries the two queue arrays hold
    int queue_read;              // next entry to hand out
    int queue_write;             // next free entry
    bool playing;                // a key definition is being played back
    int (*byte_source)(void);    // where keyboard bytes come from (con_read_key)
    void (*screen_changed)(void); // after CON_SCREEN_CHANGED; null: win_follow_terminal
    char* paste;                 // text of the last bracketed paste (own, growing)
    int paste_length;            // bytes in paste
    int paste_capacity;          // room in paste
    long long keys_taken;        // keys taken from the keyboard or a journal so far
    bool taken_directly;         // the key read_key gave last is itself one taken so
                                 // (not pushed, not played back by a definition)
};

// One key definition: the keys, each with its repeat count, that are
// played back whenever the defined key is read.
struct key_definition {
    key_definition* next; // next definition in list order
    signed char key;      // the defined key code
    int length;           // number of keys, 0..MAX_DEFINITION_KEYS
    signed char* keys;    // the key codes (own array, or null when length is 0)
    int* counts;          // their repeat counts
    bool* nested;         // nested[i]: keys[i] had a definition when last checked
    bool nested_current;  // nested is up to date with the definition list
};

// One level of the playback stack.
struct playback_level {
    key_definition* definition; // what plays at this level
    int position;               // index of the next key
    int keys_left;              // keys left in the current pass
    int passes_left;            // passes still to play, this one included
};

// Key definitions, their recording and their playback.
struct definition_state {
    key_definition* first;           // the definition list, oldest first
    key_definition* last;            // its last entry (new ones are appended)
    key_definition* by_key[256];     // the definition of key code k at k + 128
    int recording;                   // window showing "Defining key..."; -1: not recording
    bool choosing_key;               // the key to define is being read
    signed char recorded_key;        // the key being defined
    signed char* recorded_keys;      // keys recorded so far (MAX_DEFINITION_KEYS)
    int* recorded_counts;            // their counts
    int recorded;                    // number of keys recorded
    playback_level levels[8];        // the playback stack (MAX_PLAYBACK_DEPTH)
    int depth;                       // index of the top level; -1: nothing plays
    bool abort;                      // a failure stops the playback at the next key
    int keep_playing;                // while above 0, failures do not stop a playback
    bool output_suspended;           // a playback switched screen output off
    int letters_held;                // input lines open: letters are not expanded
};

// ---------------------------------------------------------------------------
// Constants

// Key codes.  0..127 are characters; the negative codes are the keypad
// commands (-1..-44), the extra keys (-45..-102) and the gold letters.
enum : int {
    KEY_MOVE_UP = -1,
    KEY_MOVE_DOWN = -2,
    KEY_MOVE_RIGHT = -3,
    KEY_MOVE_LEFT = -4,
    KEY_MOVE_BY_LINE = -5,
    KEY_MOVE_BY_WORD = -6,
    KEY_MOVE_TO_END_OF_LINE = -7,
    KEY_MOVE_BY_CHARACTER = -8,
    KEY_SET_DIRECTION_FORWARD = -9,
    KEY_SET_DIRECTION_BACKWARD = -10,
    KEY_KILL = -11,
    KEY_MOVE_BY_PAGE = -12,
    KEY_MOVE_BY_SECTION = -13,
    KEY_APPEND = -14,
    KEY_DELETE_WORD = -15,
    KEY_DELETE_CHARACTER = -16,
    KEY_SELECT = -17,
    KEY_ENTER = -18,
    KEY_GOLD = -19,
    KEY_SET_COPY = -20,
    KEY_FIND_NEXT = -21,
    KEY_DELETE_LINE = -22,
    KEY_OPEN_LINE = -23,
    KEY_CHANGE_CASE = -24,
    KEY_DELETE_TO_END_OF_LINE = -25,
    KEY_SPECIAL_INSERT = -26,
    KEY_MOVE_TO_END_OF_FILE = -27,
    KEY_MOVE_TO_TOP_OF_FILE = -28,
    KEY_UNKILL = -29,
    KEY_ENTER_COMMAND = -30,
    KEY_WORD_FILL = -31,
    KEY_REPLACE = -32,
    KEY_UNDELETE_WORD = -33,
    KEY_UNDELETE_CHARACTER = -34,
    KEY_UNSELECT = -35,
    KEY_SUBSTITUTE = -36,
    KEY_GOLD_GOLD = -37,
    KEY_WINDOW_COMMAND = -38,
    KEY_FIND = -39,
    KEY_UNDELETE_LINE = -40,
    KEY_RETURN_TO_SPOT = -41,
    KEY_MARK_SPOT = -42,
    KEY_SCROLL_RIGHT = -43,
    KEY_SCROLL_LEFT = -44,

    // Extra key N has the code -44 - N.
    KEY_EXTRA_1 = -45, KEY_EXTRA_2 = -46, KEY_EXTRA_3 = -47, KEY_EXTRA_4 = -48,
    KEY_EXTRA_5 = -49, KEY_EXTRA_6 = -50, KEY_EXTRA_7 = -51, KEY_EXTRA_8 = -52,
    KEY_EXTRA_9 = -53, KEY_EXTRA_10 = -54, KEY_EXTRA_11 = -55, KEY_EXTRA_12 = -56,
    KEY_EXTRA_13 = -57, KEY_EXTRA_14 = -58, KEY_EXTRA_15 = -59, KEY_EXTRA_16 = -60,
    KEY_EXTRA_17 = -61, KEY_EXTRA_18 = -62, KEY_EXTRA_19 = -63, KEY_EXTRA_20 = -64,
    KEY_EXTRA_21 = -65, KEY_EXTRA_22 = -66, KEY_EXTRA_23 = -67, KEY_EXTRA_24 = -68,
    KEY_EXTRA_25 = -69, KEY_EXTRA_26 = -70, KEY_EXTRA_27 = -71, KEY_EXTRA_28 = -72,
    KEY_EXTRA_29 = -73, KEY_EXTRA_30 = -74, KEY_EXTRA_31 = -75, KEY_EXTRA_32 = -76,
    KEY_EXTRA_33 = -77, KEY_EXTRA_34 = -78, KEY_EXTRA_35 = -79, KEY_EXTRA_36 = -80,
    KEY_EXTRA_37 = -81, KEY_EXTRA_38 = -82, KEY_EXTRA_39 = -83, KEY_EXTRA_40 = -84,
    KEY_EXTRA_41 = -85, KEY_EXTRA_42 = -86, KEY_EXTRA_43 = -87, KEY_EXTRA_44 = -88,
    KEY_EXTRA_45 = -89, KEY_EXTRA_46 = -90, KEY_EXTRA_47 = -91, KEY_EXTRA_48 = -92,
    KEY_EXTRA_49 = -93, KEY_EXTRA_50 = -94, KEY_EXTRA_51 = -95, KEY_EXTRA_52 = -96,
    KEY_EXTRA_53 = -97, KEY_EXTRA_54 = -98, KEY_EXTRA_55 = -99, KEY_EXTRA_56 = -100,
    KEY_EXTRA_57 = -101, KEY_EXTRA_58 = -102,

    // Gold letters: "gold-A" is -128, "gold-Z" is -103.
    KEY_GOLD_Z = -103, KEY_GOLD_Y = -104, KEY_GOLD_X = -105, KEY_GOLD_W = -106,
    KEY_GOLD_V = -107, KEY_GOLD_U = -108, KEY_GOLD_T = -109, KEY_GOLD_S = -110,
    KEY_GOLD_R = -111, KEY_GOLD_Q = -112, KEY_GOLD_P = -113, KEY_GOLD_O = -114,
    KEY_GOLD_N = -115, KEY_GOLD_M = -116, KEY_GOLD_L = -117, KEY_GOLD_K = -118,
    KEY_GOLD_J = -119, KEY_GOLD_I = -120, KEY_GOLD_H = -121, KEY_GOLD_G = -122,
    KEY_GOLD_F = -123, KEY_GOLD_E = -124, KEY_GOLD_D = -125, KEY_GOLD_C = -126,
    KEY_GOLD_B = -127, KEY_GOLD_A = -128,

    // Characters that the editing loop and the input line treat as keys.
    KEY_CONTROL_C = 3,
    KEY_CONTROL_H = 8,
    KEY_TAB = 9,
    KEY_CONTROL_J = 10,
    KEY_CONTROL_K = 11,
    KEY_RETURN = 13,
    KEY_CONTROL_U = 21,
    KEY_CONTROL_W = 23,
    KEY_CONTROL_X = 24,
    KEY_CONTROL_Z = 26,
    KEY_ESCAPE = 27,
    KEY_REDO = 30, // "^^" (Ctrl-^): the step last undone done again
    KEY_UNDO = 31, // "^_" (Ctrl-_, Ctrl-/): the last step undone
    KEY_SPACE = 32,
    KEY_DELETE = 127,
};

// What a yes-or-no question was answered.
enum question_answer : int {
    ANSWER_NOT_ASKED = 0, // the question was not called for
    ANSWER_YES = 1,
    ANSWER_NO = 2,
    ANSWER_CANCELLED = 3, // ^C or ESC: whatever asked is given up
};

constexpr int KEYPAD_KEYS = 44;          // codes -1..-44 are the keypad commands
constexpr int EXTRA_KEYS = 58;           // codes -45..-102 are the extra keys
constexpr int MAX_KEY_STRINGS = 128;     // key strings a configuration may list
constexpr int MATCH_SIZE = 64;           // the decoder's match buffer
constexpr int MAX_KEY_STRING = MATCH_SIZE - 1; // longest key string accepted
constexpr int CONFIG_LINE_SIZE = 512;    // a configuration line holds 511 bytes
constexpr int PUSHED_KEYS_INITIAL = 512; // first capacity of the pushed-key queue
constexpr int MAX_SCREEN_SIZE = 2000;    // largest rows or columns value accepted
// Counts of "special-insert" that carry more than one byte of text: a
// character typed as a UTF-8 sequence arrives with CHARACTER_COUNT plus its
// code, a bracketed paste with PASTE_COUNT (its text in pasted_text).  A
// paste holds at most MAX_PASTE bytes; the rest is dropped.
constexpr int CHARACTER_COUNT = 0x20000000;
constexpr int PASTE_COUNT = 0x44000000;
constexpr int MAX_PASTE = 1 << 30;
constexpr char PASTE_START[] = "\033[200~"; // what terminals send around a paste
constexpr char PASTE_END[] = "\033[201~";
constexpr int MAX_DEFINITION_KEYS = 4096; // keys one definition (or recording) holds
constexpr int MAX_PLAYBACK_DEPTH = 8;     // definitions nested in a playback
constexpr int QUIET_PLAYBACK_COUNT = 20;  // a count from which playback runs unseen
constexpr int DEFINITION_LINE_SIZE = 2048; // a key-definition file line, in characters
constexpr int DEFAULT_ESCAPE_DELAY = 50;  // ms after which ESC alone is the ESC key
constexpr int MAX_ESCAPE_DELAY = 10000;   // longest escape delay KQ_ESCDELAY may set

constexpr int gold_letter_code(int letter) { return -128 + letter; } // 0 = A

// ---------------------------------------------------------------------------
// Operations

// config.cpp: the terminal configuration file.  parse_terminal_configuration
// reads a file without side effects and answers 0, or a negative value with
// the message (ending "\r\n") that the program prints before it ends.
int parse_terminal_configuration(const char* path, terminal_configuration* out,
                                 std::string* message);
void free_terminal_configuration(terminal_configuration* config);
// Decodes the byte escapes of one line; -1 for an escape that is cut short
// or holds a non-digit.  out needs room for length bytes.
int decode_escaped_line(const char* text, int length, char* out);
int escape_delay_from_environment(void); // KQ_ESCDELAY, or the default
// The configuration file read (a file in error ends the program with its
// message) and its keys installed; the caller hands its terminal strings
// to the display and frees it.
void read_terminal_configuration(const char* path, terminal_configuration* config);

// decode.cpp: the keystroke source.
void install_key_tree(const terminal_configuration* config);
void add_key_string(const char* bytes, int length, signed char code);
void set_key_byte_source(int (*source)(void)); // null: the console
// Where the decoder learns whether a byte follows soon; null: the console
// when bytes come from it, else always (a scripted source has no clock).
void set_key_wait_source(bool (*waiting)(int milliseconds));
void set_escape_delay(int milliseconds); // 0: ESC waits for the next byte
// What lays the screen out again when the console says it changed (the
// editing loop adds its position indicator and cursor); null: the
// display's win_follow_terminal alone.
void set_screen_change_handler(void (*handler)(void));
// The next key (pushed, played back, replayed or typed) into *key; answers
// its repeat count.
int read_key(signed char* key);
// Whether the key read_key gave last was typed on the keyboard (or is
// replayed from the journal as typed): false for a pushed key and for the
// keys of a key definition.
bool last_key_typed(void);
// The text of the paste read_key last gave as "special-insert" with
// PASTE_COUNT, valid until the next key is read.
const char* pasted_text(int* length);
// Whether a count of "special-insert" stands for a character given by its
// code (code set), and that code's UTF-8 bytes (at most 4; 0: no character).
bool character_of_count(int count, unsigned* code);
// The journal's notices (a second editor, an unfinished journal, a journal
// that cannot be written, a replay stopped at damage), shown and waited
// for without the key reaching the journal: a replay never shows them.
void show_journal_notices(void);
void push_key(signed char key, int count);
void discard_pushed_keys(void);
int pushed_key_count(void);
// No key tree, no pushed keys, the console as the byte source.
void reset_key_decoder(void);
// The subsystem as the program starts: the decoder reset and every
// prompt's history forgotten.
void reset_keyboard_state(void);

// terminfo.cpp: the string that the key named by a terminfo capability
// ("kcuu1", "kf1", ...) sends on the terminal of that name, in the cursor
// key mode the editor keeps; its length, or -1 when the terminal or the
// key is unknown or the string does not fit size - 1 bytes.
int terminfo_key_string(const char* terminal, const char* capability, char* out, int size);

// wizard.cpp: the configuration wizard ("-z").  It asks, on the screen the
// configuration started, for a source file among the "*.kq" beside
// configuration_path and a new name there, copies the source's terminal
// strings and records the strings of the keys the user presses (the
// terminal's own strings, where terminfo knows them, being the default
// answers); every way out ends the program with status 0.
[[noreturn]] void run_configuration_wizard(const char* configuration_path);
// A key string as a line of a configuration file, without the line end:
// bytes 32-127 and ESC as themselves, any other as BYTE_ESCAPE and "%03d".
std::string configuration_key_line(const char* bytes, int length);
// The default answer for key code -(index + 1) on the named terminal: its
// terminfo string, or for a gold combination the gold string (gold, of
// gold_length bytes) and the key's; the length, or 0 when there is none.
int wizard_default_key(int index, const char* terminal, const char* gold, int gold_length,
                       char* out, int size);

// keycodes.cpp: the key-code name table.
const char* key_name(int code);
bool key_code_of_name(const char* name, signed char* code); // whole names only

// definitions.cpp: the definition list and its playback.  def_start is
// asked for every key from the keyboard or a journal; def_next hands out
// the keys of the playback it started.
bool def_start(signed char key, int count);
bool def_next(signed char* key, int* count);
bool def_output_was_suspended(void);
void def_suspend_letters(bool suspended); // letters not expanded while an input line is read
// Replaces the key's definition by a copy of the given keys (at most
// MAX_DEFINITION_KEYS are kept), appended to the end of the list.
void def_set(signed char key, int length, const signed char* keys, const int* counts);
void def_remove(signed char key);
void def_clear_all(void);
const key_definition* def_first(void);    // the list in order, through ->next
const key_definition* def_of(signed char key); // null: the key has no definition
bool def_playing(void);                   // a playback is running
// Failures between the two do not stop a playback (nested pairs count).
void keep_playing_on(void);
void keep_playing_off(void);
void reset_definition_state(void);

// recording.cpp: "^K" from the editing loop and, while recording, from
// the input line.
int recording_window(void);               // window being recorded in (its title says
                                          // so, win_title_defining), -1: not recording
void define_key_command(void);            // starts or ends a recording

// definition_files.cpp: key definitions in the "key:" text form.  Both
// answer 0, or -1 after a message has been shown.
int def_unload(const char* path);
int def_load(const char* path);
// One definition as the line "key:NAME = [count]name ..." (not wrapped),
// cut to size - 1 bytes; the length written.
int def_describe(const key_definition* definition, char* out, int size);
void show_key_definitions(void);          // SHOW KEYS: one message per definition

// input_line.cpp: the answer to a prompt, typed on the current window's last
// row with a recall history per prompt text.  The answer holds at most
// capacity - 1 bytes and is left NUL-terminated in buffer; the result is its
// length (negative when there is no room even for the NUL).
// ^C or ESC cancels a prompt: the answer is then empty (the result 0),
// input_end_key gives the key and input_cancelled says so.
int read_input_line(const char* prompt, char* buffer, int capacity, bool line_mode);
// The answer to "Search for" as a PC user types it: Return ends it, the
// direction keys set the direction without ending it, and ^J types a line
// break into it (not in line mode otherwise: a hex buffer's answer is
// shown in hex).
int read_search_line(const char* prompt, char* buffer, int capacity);
int input_end_key(void); // key code that ended the last input
bool input_cancelled(void); // ^C or ESC ended the last input
// A yes-or-no question, answered with "y" or "n" and Return; any other
// answer rings the bell, stops a key definition being played back, and
// asks again; ^C or ESC cancels.  It is asked
// when `needed` (the edit's state, which a replay gives back, calls for
// it), and recorded in the journal where it is asked; a replay takes the
// recorded mark there and the answer from the keys recorded after it.
question_answer ask_question(const char* prompt, bool needed);
void add_prompt_history(const char* prompt, const char* text);
void reset_input_line_state(void); // forgets every prompt's history

// ---------------------------------------------------------------------------
// Globals

extern keyboard_state keyboard;
extern definition_state definitions;
