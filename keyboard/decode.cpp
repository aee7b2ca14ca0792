// The keystroke source: where the next key comes from (pushed keys, a key
// definition being played back, a journal being replayed, the keyboard) and
// the decoder that turns keyboard bytes into key codes by walking the key
// tree, with the gold prefix for repeat counts and gold letters.
//
// No byte sequence a terminal sends is typed into the text unless it is
// plain text: a key string that begins longer ones is the key when the next
// byte does not continue it; a walk that stops beyond such a key gives that
// key and matches the bytes after it afresh; an escape sequence that no key
// string names (CSI with its parameters, SS3, ESC and one byte) rings the
// bell and is dropped whole.  A walk begun by ESC that waits longer than
// the escape delay for its next byte ends there, so ESC alone is the ESC
// key; gold and the digits of a count always wait.  A bracketed paste
// (ESC [ 2 0 0 ~ ... ESC [ 2 0 1 ~) is known whatever the configuration
// lists: its bytes are read as they are and given as one key, a
// "special-insert" with PASTE_COUNT, journalled as its text.  The match buffer can
// never overrun: key strings are at most MAX_KEY_STRING bytes and the walk
// stops at the buffer's end whatever the tree holds.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/console.h"
#include "display/display.h"
#include "journal/journal.h"

#include <climits>
#include <cstdio>
#include <cstring>

static_assert(sizeof(keyboard_state::match) == MATCH_SIZE, "match buffer size");
static_assert(sizeof(terminal_configuration::keys) / sizeof(key_string) == MAX_KEY_STRINGS,
              "key string table size");

namespace {
// No key tree, nothing pending and nothing to match afresh: the decoder
// before the first configuration arrives.
constexpr keyboard_state initial_keyboard(void)
{
    keyboard_state k{};
    k.escape_delay = DEFAULT_ESCAPE_DELAY;
    return k;
}
} // namespace

keyboard_state keyboard = initial_keyboard();

// ---------------------------------------------------------------------------
// The key tree

static key_node* new_node(void)
{
    key_node* node = static_cast<key_node*>(allocate(sizeof(key_node)));
    memset(node, 0, sizeof *node);
    return node;
}

static void free_tree(key_node* node)
{
    if (!node)
        return;
    for (int i = 0; i < node->child_count; i++)
        free_tree(node->children[i]);
    release(node->child_bytes);
    release(node->children);
    release(node);
}

static key_node* find_child(const key_node* node, unsigned char byte)
{
    for (int i = 0; i < node->child_count; i++)
        if (node->child_bytes[i] == byte)
            return node->children[i];
    return nullptr;
}

// Appends a child for byte; children keep the order in which their bytes
// were first added.
static key_node* add_child(key_node* node, unsigned char byte)
{
    if (node->child_count == node->child_capacity) {
        int capacity = node->child_capacity ? 2 * node->child_capacity : 4;
        unsigned char* bytes = static_cast<unsigned char*>(allocate(static_cast<size_t>(capacity)));
        key_node** children =
            static_cast<key_node**>(allocate(static_cast<size_t>(capacity) * sizeof(key_node*)));
        if (node->child_count > 0) {
            memcpy(bytes, node->child_bytes, static_cast<size_t>(node->child_count));
            memcpy(children, node->children,
                   static_cast<size_t>(node->child_count) * sizeof(key_node*));
        }
        release(node->child_bytes);
        release(node->children);
        node->child_bytes = bytes;
        node->children = children;
        node->child_capacity = capacity;
    }
    key_node* child = new_node();
    node->child_bytes[node->child_count] = byte;
    node->children[node->child_count] = child;
    node->child_count++;
    return child;
}

// Every tree knows the start of a bracketed paste, whatever the
// configuration lists.
static void add_paste_start(key_node* root)
{
    key_node* node = root;
    for (const char* p = PASTE_START; *p; p++) {
        unsigned char byte = static_cast<unsigned char>(*p);
        key_node* child = find_child(node, byte);
        node = child ? child : add_child(node, byte);
    }
    node->paste_begins = true;
}

static key_node* tree_root(void)
{
    if (!keyboard.root) {
        keyboard.root = new_node();
        keyboard.current = keyboard.root;
        add_paste_start(keyboard.root);
    }
    return keyboard.root;
}

// An empty string is no key at all: no key sends nothing, and marking the
// root terminal would make every byte typed ambiguous.
void add_key_string(const char* bytes, int length, signed char code)
{
    if (length <= 0 || length > MAX_KEY_STRING)
        return;
    key_node* node = tree_root();
    for (int i = 0; i < length; i++) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        key_node* child = find_child(node, byte);
        node = child ? child : add_child(node, byte);
    }
    node->terminal = true;
    node->key_code = code;
}

void install_key_tree(const terminal_configuration* config)
{
    int (*source)(void) = keyboard.byte_source;
    bool (*waiting)(int) = keyboard.byte_waiting;
    void (*changed)(void) = keyboard.screen_changed;
    reset_key_decoder();
    keyboard.byte_source = source;
    keyboard.byte_waiting = waiting;
    keyboard.screen_changed = changed;
    tree_root();
    for (int i = 0; i < config->key_count; i++)
        add_key_string(config->keys[i].bytes, config->keys[i].length,
                       static_cast<signed char>(-(i + 1)));
    if (config->pair_count > 0) {
        size_t bytes = static_cast<size_t>(config->pair_count) * sizeof(duplication_pair);
        keyboard.pairs = static_cast<duplication_pair*>(allocate(bytes));
        memcpy(keyboard.pairs, config->pairs, bytes);
        keyboard.pair_count = config->pair_count;
    }
}

void set_key_byte_source(int (*source)(void))
{
    keyboard.byte_source = source;
}

void set_key_wait_source(bool (*waiting)(int milliseconds))
{
    keyboard.byte_waiting = waiting;
}

void set_escape_delay(int milliseconds)
{
    keyboard.escape_delay = milliseconds > 0 ? milliseconds : 0;
}

void reset_key_decoder(void)
{
    free_tree(keyboard.root);
    release(keyboard.paste);
    release(keyboard.pairs);
    release(keyboard.queue_keys);
    release(keyboard.queue_counts);
    keyboard = initial_keyboard();
}

void reset_keyboard_state(void)
{
    reset_key_decoder();
    reset_input_line_state();
    reset_definition_state();
}

// ---------------------------------------------------------------------------
// Keyboard bytes

static unsigned char duplicated(unsigned char byte)
{
    for (int i = 0; i < keyboard.pair_count; i++)
        if (keyboard.pairs[i].typed == byte)
            return keyboard.pairs[i].replacement;
    return byte;
}

static bool replaying(void)
{
    return keyboard.replay_next < keyboard.replay_length;
}

void set_screen_change_handler(void (*handler)(void))
{
    keyboard.screen_changed = handler;
}

// A byte from the keyboard.  When the console says the screen changed it
// is laid out and painted again; when it says the user asked the program
// to stop, the display is left for the stop and taken up again after it.
static unsigned char keyboard_byte(void)
{
    for (;;) {
        int byte = keyboard.byte_source ? keyboard.byte_source() : con_read_key();
        if (byte >= 0)
            return static_cast<unsigned char>(byte);
        if (byte == CON_STOP) {
            display_leave_clearing(0);
            con_stop();
            display_return();
        }
        if (keyboard.screen_changed)
            keyboard.screen_changed();
        else
            win_follow_terminal();
    }
}

// The next byte to match: a byte given back by an earlier walk (already
// duplicated), else a new keyboard byte with the duplication pairs applied
// once.
static unsigned char next_byte(void)
{
    if (replaying())
        return keyboard.replay[keyboard.replay_next++];
    return duplicated(keyboard_byte());
}

// Bytes to be matched afresh, before those still waiting to be.  A walk
// gives back at most the bytes it took, so the room always suffices.
static void give_back(const unsigned char* bytes, int count)
{
    int waiting = keyboard.replay_length - keyboard.replay_next;
    int room = static_cast<int>(sizeof keyboard.replay);
    if (count > room - waiting)
        count = room - waiting;
    if (count <= 0)
        return;
    memmove(keyboard.replay + count, keyboard.replay + keyboard.replay_next,
            static_cast<size_t>(waiting));
    memcpy(keyboard.replay, bytes, static_cast<size_t>(count));
    keyboard.replay_next = 0;
    keyboard.replay_length = count + waiting;
}

static void give_back_byte(unsigned char byte)
{
    give_back(&byte, 1);
}

// Whether key bytes were typed ahead of the key being read: bytes given
// back, or bytes the console holds.  A scripted byte source is taken as
// keys typed one at a time.
static bool typed_ahead(void)
{
    if (replaying())
        return true;
    if (keyboard.byte_waiting)
        return keyboard.byte_waiting(0);
    if (keyboard.byte_source)
        return false;
    return con_typed_ahead();
}

// Whether another byte arrives within the escape delay.
static bool byte_follows(void)
{
    if (replaying() || keyboard.escape_delay <= 0)
        return true;
    if (keyboard.byte_waiting)
        return keyboard.byte_waiting(keyboard.escape_delay);
    if (keyboard.byte_source)
        return true;
    return con_key_waiting(keyboard.escape_delay);
}

static void clear_match(void)
{
    keyboard.match_length = 0;
    keyboard.passed_length = 0;
    keyboard.pending_left = 0;
    keyboard.current = tree_root();
}

// A byte that no key string claims.  Bytes 128..255 are text (a character
// of the terminal's own encoding), never a keypad, extra or gold-letter
// code: they arrive as "special-insert" with the byte's signed value as the
// count, which inserts that byte.
static int raw_key(unsigned char byte, int count, signed char* key)
{
    if (byte >= 128) {
        *key = static_cast<signed char>(KEY_SPECIAL_INSERT);
        return static_cast<signed char>(byte);
    }
    *key = static_cast<signed char>(byte);
    return count;
}

// A byte typed at the root.  While text is UTF-8, a byte that begins a
// UTF-8 sequence and the bytes that follow it at once are one character:
// "special-insert" with CHARACTER_COUNT plus its code.  Bytes that make no
// valid sequence are given back and go as bytes, as in the byte display.
static int typed_key(unsigned char byte, int count, signed char* key)
{
    int wanted = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                 : byte >= 0xF0 && byte <= 0xF4 ? 4 : 1;
    if (!model.utf8_text || wanted == 1)
        return raw_key(byte, count, key);
    unsigned char sequence[4] = {byte};
    int have = 1;
    while (have < wanted && byte_follows()) {
        unsigned char next = next_byte();
        if ((next & 0xC0) != 0x80) {
            give_back_byte(next);
            break;
        }
        sequence[have++] = next;
    }
    unsigned code = 0;
    if (have == wanted && utf8_sequence(sequence, have, &code) == have) {
        *key = static_cast<signed char>(KEY_SPECIAL_INSERT);
        return CHARACTER_COUNT + static_cast<int>(code);
    }
    give_back(sequence + 1, have - 1);
    return raw_key(byte, count, key);
}

static bool is_digit(unsigned char byte)
{
    return byte >= '0' && byte <= '9';
}

static int hex_value(unsigned char byte)
{
    if (is_digit(byte))
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    return -1;
}

// Digits accumulate in base until the value would pass INT_MAX, where it
// stays: a count is never larger than the largest int.
static int add_digit(int value, int base, int digit)
{
    if (value > (INT_MAX - digit) / base)
        return INT_MAX;
    return value * base + digit;
}

// The repeat count typed after gold: decimal digits, or "0x" and hex digits.
// stop receives the byte that ended the number.
static int read_gold_count(unsigned char first, unsigned char* stop)
{
    int value = first - '0';
    unsigned char byte = next_byte();
    while (is_digit(byte)) {
        value = add_digit(value, 10, byte - '0');
        byte = next_byte();
    }
    if (value == 0 && (byte == 'x' || byte == 'X')) {
        byte = next_byte();
        while (hex_value(byte) >= 0) {
            value = add_digit(value, 16, hex_value(byte));
            byte = next_byte();
        }
    }
    *stop = byte;
    return value;
}

static bool is_letter(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// ---------------------------------------------------------------------------
// Escape sequences that name no key

static bool is_final_byte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

static bool is_parameter_byte(unsigned char byte)
{
    return byte >= 0x20 && byte <= 0x3F;
}

// How many bytes the escape sequence at the start of bytes takes: 1 for ESC
// before another ESC, the bytes up to the final one for CSI and SS3, 2 for
// ESC and any other byte (Alt and a key, control keys included: Alt-Enter
// sends ESC CR); INT_MAX when its end has not come yet.
static int escape_length(const unsigned char* bytes, int count)
{
    if (count < 2)
        return INT_MAX;
    unsigned char second = bytes[1];
    if (second == KEY_ESCAPE)
        return 1;
    if (second != '[' && second != 'O')
        return 2;
    for (int i = 2; i < count; i++)
        if (!is_parameter_byte(bytes[i]))
            return is_final_byte(bytes[i]) ? i + 1 : i;
    return INT_MAX;
}

// Whether the complete key string the walk went past is the whole escape
// sequence the terminal sent (gold's "ESC O P" before another key), rather
// than the start of a longer sequence that names no key (ESC as a key of
// its own, then "[ B").
static bool passed_key_is_whole(const unsigned char* bytes, int count)
{
    return keyboard.passed_length > 0 &&
           (bytes[0] != KEY_ESCAPE || keyboard.passed_length >= escape_length(bytes, count));
}

static void drop_sequence(void)
{
    clear_match();
    ring_bell();
}

// The walk took ESC and more but no key string goes on with byte: what the
// terminal sent is an escape sequence that names no key.  CSI ("ESC [")
// and SS3 ("ESC O") run to their final byte, reading on while more bytes
// come; ESC and any other byte, a control byte too, is Alt and that key
// (Alt-Enter, Alt-Tab, Alt-Backspace, Alt-Ctrl-x).  The sequence is dropped
// with the bell; a byte that cannot belong to a CSI or SS3 sequence (a
// control byte, a byte of 128 or more) ends it and is matched afresh.  ESC
// followed by ESC is the ESC key on its own: true, with *key set.
static bool unknown_escape(unsigned char byte, signed char* key)
{
    unsigned char sequence[MATCH_SIZE + 1];
    int length = keyboard.match_length;
    memcpy(sequence, keyboard.match, static_cast<size_t>(length));
    sequence[length++] = byte;
    unsigned char second = sequence[1];
    if (second == KEY_ESCAPE) {
        clear_match();
        give_back(sequence + 1, length - 1);
        *key = static_cast<signed char>(KEY_ESCAPE);
        return true;
    }
    if (second != '[' && second != 'O') {
        drop_sequence();
        give_back(sequence + 2, length - 2);
        return false;
    }
    for (int i = 2; i < length; i++) {
        if (is_final_byte(sequence[i])) {
            drop_sequence();
            give_back(sequence + i + 1, length - i - 1);
            return false;
        }
        if (!is_parameter_byte(sequence[i])) {
            drop_sequence();
            give_back(sequence + i, length - i);
            return false;
        }
    }
    drop_sequence();
    while (byte_follows()) {
        unsigned char next = next_byte();
        if (is_final_byte(next))
            return false;
        if (!is_parameter_byte(next)) {
            give_back_byte(next);
            return false;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Bracketed paste

static void paste_add(const char* bytes, int count)
{
    if (count > MAX_PASTE - keyboard.paste_length)
        count = MAX_PASTE - keyboard.paste_length; // the rest is dropped
    if (count <= 0)
        return;
    if (keyboard.paste_length + count > keyboard.paste_capacity) {
        long long capacity = keyboard.paste_capacity ? keyboard.paste_capacity : 4096;
        while (capacity < keyboard.paste_length + count)
            capacity *= 2;
        if (capacity > MAX_PASTE)
            capacity = MAX_PASTE;
        char* bigger = static_cast<char*>(allocate(static_cast<size_t>(capacity)));
        if (keyboard.paste_length > 0)
            memcpy(bigger, keyboard.paste, static_cast<size_t>(keyboard.paste_length));
        release(keyboard.paste);
        keyboard.paste = bigger;
        keyboard.paste_capacity = static_cast<int>(capacity);
    }
    memcpy(keyboard.paste + keyboard.paste_length, bytes, static_cast<size_t>(count));
    keyboard.paste_length += count;
}

// A byte of pasted text: as it came, without the duplication pairs.
static unsigned char paste_byte(void)
{
    if (replaying())
        return keyboard.replay[keyboard.replay_next++];
    return keyboard_byte();
}

// Everything up to the end of the paste is its text, taken as it is: no
// byte of it is a key.
static void read_paste(void)
{
    keyboard.paste_length = 0;
    int end_length = static_cast<int>(sizeof PASTE_END) - 1;
    int matched = 0; // bytes of PASTE_END seen last
    for (;;) {
        unsigned char byte = paste_byte();
        if (byte == static_cast<unsigned char>(PASTE_END[matched])) {
            if (++matched == end_length)
                return;
            continue;
        }
        paste_add(PASTE_END, matched);
        matched = byte == static_cast<unsigned char>(PASTE_END[0]) ? 1 : 0;
        if (matched == 0) {
            char text = static_cast<char>(byte);
            paste_add(&text, 1);
        }
    }
}

const char* pasted_text(int* length)
{
    *length = keyboard.paste_length;
    return keyboard.paste ? keyboard.paste : "";
}

// The paste a journal holds: its bytes up to the pair that ends it.
static void replay_paste(void)
{
    keyboard.paste_length = 0;
    signed char key = 0;
    int count = 0;
    while (journal_next(&key, &count)) {
        char bytes[3];
        int n = 0;
        if (journal_text_bytes(count, bytes, &n))
            paste_add(bytes, n);
        else if (static_cast<unsigned>(count) == JOURNAL_TEXT_END)
            return;
    }
}

bool character_of_count(int count, unsigned* code)
{
    if (count < CHARACTER_COUNT || count > CHARACTER_COUNT + 0x10FFFF)
        return false;
    *code = static_cast<unsigned>(count - CHARACTER_COUNT);
    return true;
}

// ---------------------------------------------------------------------------
// Walking the key tree

enum walk_result { WALK_KEY, WALK_ON };

static bool walk_began_with_escape(void)
{
    return keyboard.match_length > 0 && keyboard.match[0] == KEY_ESCAPE;
}

// The walk has gone past a complete key string (one that begins longer
// ones) and stopped: that key string is the key, and the bytes after it are
// matched afresh.  Gold then takes the first of them as its own.
static walk_result back_to_passed_key(signed char* key)
{
    int passed = keyboard.passed_length;
    signed char code = keyboard.passed_code;
    unsigned char rest[MATCH_SIZE];
    int count = keyboard.match_length - passed;
    if (count < 0 || count > MATCH_SIZE)
        count = 0; // cannot happen: the passed key lies inside the match
    memcpy(rest, keyboard.match + passed, static_cast<size_t>(count));
    clear_match();
    give_back(rest, count);
    if (code == KEY_GOLD) {
        keyboard.after_gold = true;
        return WALK_ON;
    }
    *key = code;
    return WALK_KEY;
}

// No byte came within the escape delay while a walk begun by ESC waited.
static walk_result end_of_burst(signed char* key)
{
    key_node* node = keyboard.current;
    if (node->terminal) {
        *key = node->key_code;
        clear_match();
        return WALK_KEY;
    }
    if (passed_key_is_whole(keyboard.match, keyboard.match_length))
        return back_to_passed_key(key);
    if (keyboard.match_length == 1) {
        clear_match();
        *key = static_cast<signed char>(KEY_ESCAPE);
        return WALK_KEY;
    }
    drop_sequence();
    return WALK_ON;
}

// The byte after gold: digits are a repeat count, a letter is a gold
// letter, anything else drops the gold and is matched afresh.
static walk_result after_gold(unsigned char byte, int* count, signed char* key)
{
    if (is_digit(byte)) {
        unsigned char stop = 0;
        *count = read_gold_count(byte, &stop);
        give_back_byte(stop);
        return WALK_ON;
    }
    if (is_letter(byte)) {
        *key = static_cast<signed char>(gold_letter_code((byte | 0x20) - 'a'));
        return WALK_KEY;
    }
    give_back_byte(byte);
    return WALK_ON;
}

// The walk stopped at a node with no child for byte.
static walk_result stopped(unsigned char byte, int* count, signed char* key)
{
    key_node* node = keyboard.current;
    if (node->terminal && node->key_code == KEY_GOLD) {
        clear_match();
        return after_gold(byte, count, key);
    }
    if (node->terminal) {
        *key = node->key_code;
        clear_match();
        give_back_byte(byte);
        return WALK_KEY;
    }
    unsigned char walked[MATCH_SIZE + 1];
    memcpy(walked, keyboard.match, static_cast<size_t>(keyboard.match_length));
    walked[keyboard.match_length] = byte;
    if (passed_key_is_whole(walked, keyboard.match_length + 1)) {
        give_back_byte(byte);
        return back_to_passed_key(key);
    }
    if (walk_began_with_escape())
        return unknown_escape(byte, key) ? WALK_KEY : WALK_ON;
    // An incomplete key string of other bytes: they go out one per call,
    // raw, and the byte that stopped it is matched afresh.
    give_back_byte(byte);
    *count = raw_key(keyboard.match[0], *count, key);
    if (keyboard.match_length > 1) {
        keyboard.pending_next = 1;
        keyboard.pending_left = keyboard.match_length - 1;
        keyboard.current = tree_root();
    } else {
        clear_match();
    }
    return WALK_KEY;
}

static int decode_keyboard(signed char* key)
{
    key_node* root = tree_root();
    if (keyboard.pending_left > 0) {
        unsigned char byte = keyboard.match[keyboard.pending_next++];
        if (--keyboard.pending_left == 0)
            clear_match();
        return raw_key(byte, 1, key);
    }
    int count = 1;
    for (;;) {
        key_node* node = keyboard.current;
        bool gold_waits = node->terminal && node->key_code == KEY_GOLD;
        if (node != root && !gold_waits && !keyboard.after_gold && walk_began_with_escape() &&
            !byte_follows()) {
            if (end_of_burst(key) == WALK_KEY)
                return count;
            continue;
        }
        unsigned char byte = next_byte();
        if (keyboard.after_gold) {
            keyboard.after_gold = false;
            if (after_gold(byte, &count, key) == WALK_KEY)
                return count;
            continue;
        }
        key_node* child =
            keyboard.match_length < MATCH_SIZE ? find_child(node, byte) : nullptr;
        if (child && child->paste_begins) {
            clear_match();
            read_paste();
            *key = static_cast<signed char>(KEY_SPECIAL_INSERT);
            return PASTE_COUNT;
        }
        if (child) {
            keyboard.match[keyboard.match_length++] = byte;
            keyboard.current = child;
            if (!child->terminal)
                continue;
            // Gold always waits for the byte after it, even when no longer
            // key string begins with it: that byte is a count or a letter.
            if (child->child_count == 0 && child->key_code != KEY_GOLD) {
                *key = child->key_code;
                clear_match();
                return count;
            }
            keyboard.passed_length = keyboard.match_length;
            keyboard.passed_code = child->key_code;
            continue;
        }
        if (node == root)
            return typed_key(byte, count, key);
        if (stopped(byte, &count, key) == WALK_KEY)
            return count;
    }
}

// ---------------------------------------------------------------------------
// The keystroke source

int read_key(signed char* key)
{
    keyboard.taken_directly = false;
    for (;;) {
        if (keyboard.queue_read < keyboard.queue_write) {
            *key = keyboard.queue_keys[keyboard.queue_read];
            int count = keyboard.queue_counts[keyboard.queue_read];
            keyboard.queue_read++;
            if (keyboard.queue_read == keyboard.queue_write)
                keyboard.queue_read = keyboard.queue_write = 0;
            return count;
        }
        if (keyboard.playing) {
            int count = 0;
            if (def_next(key, &count))
                return count;
            keyboard.playing = false;
            if (def_output_was_suspended() && !journal.test)
                display_resume_output();
        }
        if (journal_replaying()) {
            int count = 0;
            if (journal_next(key, &count)) {
                keyboard.keys_taken++;
                if (*key == KEY_SPECIAL_INSERT &&
                    static_cast<unsigned>(count) == JOURNAL_TEXT_BEGIN) {
                    replay_paste();
                    keyboard.taken_directly = true;
                    return PASTE_COUNT;
                }
                if (def_start(*key, count)) {
                    keyboard.playing = true;
                    continue;
                }
                keyboard.taken_directly = true;
                return count;
            }
            if (journal.test) {
                fatal_exit("That journal file terminates abnormally.\r\n", -1);
            }
            show_journal_notices();
        }
        journal_idle();
        // Keys typed ahead are taken first: the screen waits for the last.
        display_ready_for_key(typed_ahead());
        signed char code = 0;
        int count = decode_keyboard(&code);
        keyboard.keys_taken++;
        keyboard.taken_directly = true;
        if (code == KEY_SPECIAL_INSERT && count == PASTE_COUNT) {
            // A paste is text, never a key a definition could start with.
            journal_put_text(code, keyboard.paste, keyboard.paste_length);
            *key = code;
            keyboard.taken_directly = true;
            return count;
        }
        journal_put(code, count);
        if (def_start(code, count)) {
            keyboard.playing = true;
            keyboard.taken_directly = false;
            continue;
        }
        *key = code;
        keyboard.taken_directly = true;
        return count;
    }
}

bool last_key_typed(void)
{
    return keyboard.taken_directly;
}

void show_journal_notices(void)
{
    // A message shown now would take a replayed key: the notices wait
    // until the replay is over.
    if (journal_replaying())
        return;
    char* text = journal_take_notice();
    if (!text)
        return;
    bool shown = !journal.test && display_output_on();
    while (text) {
        if (shown)
            msg_queue(text);
        release(text);
        text = journal_take_notice();
    }
    if (!shown)
        return;
    journal_hold(true);
    msg_show();
    journal_hold(false);
    // The titles say that the journal is off.
    if (journal_off() && windows.count > 0)
        hint_repaint();
}

// ---------------------------------------------------------------------------
// The pushed-key queue

static void grow_queue(void)
{
    if (keyboard.queue_capacity == 0) {
        keyboard.queue_capacity = PUSHED_KEYS_INITIAL;
        keyboard.queue_keys = static_cast<signed char*>(allocate(PUSHED_KEYS_INITIAL));
        keyboard.queue_counts =
            static_cast<int*>(allocate(PUSHED_KEYS_INITIAL * sizeof(int)));
        return;
    }
    if (keyboard.queue_read > 0) {
        int unread = keyboard.queue_write - keyboard.queue_read;
        memmove(keyboard.queue_keys, keyboard.queue_keys + keyboard.queue_read,
                static_cast<size_t>(unread));
        memmove(keyboard.queue_counts, keyboard.queue_counts + keyboard.queue_read,
                static_cast<size_t>(unread) * sizeof(int));
        keyboard.queue_read = 0;
        keyboard.queue_write = unread;
        return;
    }
    if (keyboard.queue_capacity > INT_MAX / 2)
        out_of_memory();
    int capacity = 2 * keyboard.queue_capacity;
    signed char* keys = static_cast<signed char*>(allocate(static_cast<size_t>(capacity)));
    int* counts = static_cast<int*>(allocate(static_cast<size_t>(capacity) * sizeof(int)));
    memcpy(keys, keyboard.queue_keys, static_cast<size_t>(keyboard.queue_write));
    memcpy(counts, keyboard.queue_counts, static_cast<size_t>(keyboard.queue_write) * sizeof(int));
    release(keyboard.queue_keys);
    release(keyboard.queue_counts);
    keyboard.queue_keys = keys;
    keyboard.queue_counts = counts;
    keyboard.queue_capacity = capacity;
}

void push_key(signed char key, int count)
{
    if (count == 0)
        return;
    if (keyboard.queue_write == keyboard.queue_capacity)
        grow_queue();
    keyboard.queue_keys[keyboard.queue_write] = key;
    keyboard.queue_counts[keyboard.queue_write] = count;
    keyboard.queue_write++;
}

void discard_pushed_keys(void)
{
    if (keyboard.queue_read == keyboard.queue_write)
        return;
    keyboard.queue_read = keyboard.queue_write = 0;
    display_resume_output();
}

int pushed_key_count(void)
{
    return keyboard.queue_write - keyboard.queue_read;
}
