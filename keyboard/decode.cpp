// The keystroke source: where the next key comes from (pushed keys, a key
// definition being played back, a journal being replayed, the keyboard) and
// the decoder that turns keyboard bytes into key codes by walking the key
// tree, with the gold prefix for repeat counts and gold letters.  There is
// no time-out: a key string that begins a longer one is complete only when
// a byte arrives that does not continue it.  The match buffer can never
// overrun: key strings are at most MAX_KEY_STRING bytes and the walk stops
// at the buffer's end whatever the tree holds.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/console.h"
#include "display/display.h"
#include "driver/driver.h"
#include "journal/journal.h"

#include <climits>
#include <cstdio>
#include <cstring>

static_assert(sizeof(keyboard_state::match) == MATCH_SIZE, "match buffer size");
static_assert(sizeof(terminal_configuration::keys) / sizeof(key_string) == MAX_KEY_STRINGS,
              "key string table size");

namespace {
// No key tree, nothing pending and nothing held: the decoder before the
// first configuration arrives.
constexpr keyboard_state initial_keyboard(void)
{
    keyboard_state k{};
    k.pending = -1;
    k.held_byte = -1;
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

static key_node* tree_root(void)
{
    if (!keyboard.root) {
        keyboard.root = new_node();
        keyboard.current = keyboard.root;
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
    reset_key_decoder();
    keyboard.byte_source = source;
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

void reset_key_decoder(void)
{
    free_tree(keyboard.root);
    release(keyboard.pairs);
    release(keyboard.queue_keys);
    release(keyboard.queue_counts);
    keyboard = initial_keyboard();
}

void reset_keyboard_state(void)
{
    reset_key_decoder();
    reset_input_line_state();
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

// The next byte to match: the byte held back from the last match (already
// duplicated), else a new keyboard byte with the duplication pairs applied
// once.
static unsigned char next_byte(void)
{
    if (keyboard.held_byte >= 0) {
        unsigned char byte = static_cast<unsigned char>(keyboard.held_byte);
        keyboard.held_byte = -1;
        return byte;
    }
    int byte = keyboard.byte_source ? keyboard.byte_source() : con_read_key();
    return duplicated(static_cast<unsigned char>(byte));
}

static void clear_match(void)
{
    keyboard.match_length = 0;
    keyboard.pending = -1;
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

// The byte that ended a match is matched afresh (from the root) by the next
// read, so a key typed right after a complete prefix key, a gold prefix or
// an abandoned partial match keeps its meaning.
static int decode_keyboard(signed char* key)
{
    key_node* root = tree_root();
    if (keyboard.pending >= 0) {
        unsigned char byte = keyboard.match[keyboard.pending++];
        if (keyboard.pending >= keyboard.match_length)
            clear_match();
        return raw_key(byte, 1, key);
    }
    int count = 1;
    for (;;) {
        unsigned char byte = next_byte();
        key_node* node = keyboard.current;
        key_node* child =
            keyboard.match_length < MATCH_SIZE ? find_child(node, byte) : nullptr;
        if (child) {
            keyboard.match[keyboard.match_length++] = byte;
            keyboard.current = child;
            // Gold always waits for the byte after it, even when no longer
            // key string begins with it: that byte is a count or a letter.
            if (child->terminal && child->child_count == 0 && child->key_code != KEY_GOLD) {
                *key = child->key_code;
                clear_match();
                return count;
            }
            continue;
        }
        if (node == root)
            return raw_key(byte, count, key);
        if (node->terminal && node->key_code == KEY_GOLD) {
            clear_match();
            if (is_digit(byte)) {
                unsigned char stop = 0;
                count = read_gold_count(byte, &stop);
                keyboard.held_byte = stop;
            } else if (is_letter(byte)) {
                int letter = (byte | 0x20) - 'a';
                *key = static_cast<signed char>(gold_letter_code(letter));
                return count;
            } else {
                keyboard.held_byte = byte;
            }
            continue;
        }
        keyboard.held_byte = byte;
        if (node->terminal) {
            *key = node->key_code;
            clear_match();
            return count;
        }
        // An incomplete key string: its bytes go out one per call, raw.
        count = raw_key(keyboard.match[0], count, key);
        if (keyboard.match_length > 1) {
            keyboard.pending = 1;
            keyboard.current = root;
        } else {
            clear_match();
        }
        return count;
    }
}

// ---------------------------------------------------------------------------
// The keystroke source

int read_key(signed char* key)
{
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
            if (def_output_was_suspended() && !driver.journal_test) {
                term_output_on();
                win_repaint_all();
                term_move(view.cursor_row, view.cursor_column);
            }
        }
        if (journal_replaying()) {
            int count = 0;
            if (journal_next(key, &count)) {
                if (def_start(*key, count)) {
                    keyboard.playing = true;
                    continue;
                }
                return count;
            }
            if (driver.journal_test) {
                fatal_exit("That journal file terminates abnormally.\r\n", -1);
            }
            show_journal_notices();
        }
        journal_idle();
        term_flush();
        signed char code = 0;
        int count = decode_keyboard(&code);
        journal_put(code, count);
        if (def_start(code, count)) {
            keyboard.playing = true;
            continue;
        }
        *key = code;
        return count;
    }
}

void show_journal_notices(void)
{
    char* text = journal_take_notice();
    if (!text)
        return;
    bool shown = !driver.journal_test && term_output_enabled();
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
    if (journal_off() && model.window_count > 0)
        win_repaint_all();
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
    term_output_on();
    win_repaint_all();
}

int pushed_key_count(void)
{
    return keyboard.queue_write - keyboard.queue_read;
}
