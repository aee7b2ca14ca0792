// The key decoder as a table of (key strings, bytes typed) -> keys with
// their counts and the bells rung, escape sequences that name no key, ESC
// alone once no byte follows, the pushed-key queue, and the key-code names.
#include "keyboard/keyboard.h"
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds the key decoder bytes from memory and compares the keys, counts and bells that come out. A
// test first calls install, which builds the key tree and makes scripted_byte and scripted_waiting
// the decoder's input, and then decode, which loads the script and calls read_key once per
// expected key. The two input functions are plain functions, so the script, its position and the
// flags they share with decode are globals. The last test needs none of this: it checks the table
// of key names by looking them up in both directions.
const std::string ESC = "\x1b";

// Scripted keyboard bytes.  Reading past the script is a test failure (the
// real keyboard would wait) and answers NUL.
std::string script;
// Index of the next unread byte. scripted_byte advances it, scripted_waiting compares it with the
// script's end and the pause, and decode sets it back to 0.
size_t script_position;
// Stays set once a read has gone past the script, until the next decode clears it; the loop in
// decode stops on it.
bool read_past_end;
// The value npos means no pause, since the position never reaches it.
size_t pause_before = std::string::npos; // no byte follows soon at this position

int scripted_byte(void)
{
    if (script_position >= script.size()) {
        read_past_end = true;
        return 0;
    }
    // The cast keeps high bytes positive: "\xe6" reaches the decoder as 230, not as a negative
    // number.
    return static_cast<unsigned char>(script[script_position++]);
}

// The bytes of the script come in one burst, unless a pause is set: after
// the last one (or before the pause) nothing follows, however long the
// decoder waits.
bool scripted_waiting(int)
{
    return script_position < script.size() && script_position != pause_before;
}

// The code must be negative, because install turns it into a table index.
struct key_binding {
    std::string bytes;
    int code;
};

using key_count = std::pair<int, int>; // key code, repeat count

class DecodeTest : public clean_state_test {
protected:

    // Replaces the decoder's key strings and duplication pairs. The reset comes first so that
    // nothing left from an earlier table case reaches the next one.
    void install(const std::vector<key_binding>& bindings,
                 const std::vector<std::pair<char, char>>& pairs = {})
    {
        reset_key_decoder();
        terminal_configuration config = {};
        for (const key_binding& b : bindings) {
            // Code -1 goes to slot 0, -2 to slot 1 and so on; a code of 0 or more would index
            // before the table.
            key_string& key = config.keys[-b.code - 1];
            // Only borrowed: the pointer reaches into the caller's list, which in several tests is
            // a temporary that is gone before decode runs.
            key.bytes = const_cast<char*>(b.bytes.data());
            key.length = static_cast<int>(b.bytes.size());
            // The count must cover the highest slot used, not the number of bindings. With only
            // move-up (-1) and gold (-19) it becomes 19, and the slots between stay zeroed.
            config.key_count = std::max(config.key_count, -b.code);
        }
        // Local storage, so the pointer put in config.pairs is good only until install returns.
        std::vector<duplication_pair> dup;
        for (const auto& p : pairs)
            dup.push_back({static_cast<unsigned char>(p.first), static_cast<unsigned char>(p.second)});
        config.pairs = dup.empty() ? nullptr : dup.data();
        config.pair_count = static_cast<int>(dup.size());
        install_key_tree(&config);
        set_key_byte_source(scripted_byte);
        set_key_wait_source(scripted_waiting);
    }

    // A running total, so a test takes the difference between two calls.
    int bells(void) { return console_memory_state().beeps; }

    // Reads up to the given number of keys and also checks that they used up exactly the script.
    // Both checks are EXPECTs because a function that returns a value cannot use ASSERT.
    std::vector<key_count> decode(const std::string& bytes, size_t keys)
    {
        script = bytes;
        script_position = 0;
        read_past_end = false;
        std::vector<key_count> got;
        // Stopping after a read past the end keeps one missing byte from producing a run of
        // made-up NUL keys.
        for (size_t i = 0; i < keys && !read_past_end; i++) {
            signed char key = 0;
            int count = read_key(&key);
            got.push_back({key, count});
        }
        EXPECT_FALSE(read_past_end) << "the decoder wanted more bytes";
        EXPECT_EQ(script_position, script.size()) << "bytes left unread";
        return got;
    }
};

// One row of the table. The length of expected also tells decode how many keys to read.
struct decode_case {
    const char* name;
    std::vector<key_binding> bindings;
    std::string typed;
    std::vector<key_count> expected;
    int bells = 0;
    // An index into typed: 1 in ESC + "\r" means that nothing seems to follow the ESC, so it
    // counts as a key and Return as another.
    size_t pause = std::string::npos; // the typist pauses before this byte
};

TEST_F(DecodeTest, KeysFromBytes)
{
    // Gold is a lone ESC here and also the start of move-up, so the byte after ESC decides between
    // a count, a gold letter and a longer key string.
    const std::vector<key_binding> gold_up = {{ESC, KEY_GOLD}, {ESC + "[A", KEY_MOVE_UP}};
    // ESC alone names no key here, so a failed match has to give back 27 or drop the sequence with
    // a bell.
    const std::vector<key_binding> up_only = {{ESC + "[A", KEY_MOVE_UP}};
    // ESC is a complete key and also a prefix: ESC + "x" gives Enter and then x.
    const std::vector<key_binding> enter_up = {{ESC, KEY_ENTER}, {ESC + "[A", KEY_MOVE_UP}};
    const std::string PF1 = ESC + "OP";
    // Gold is three bytes long and itself begins two longer strings. Case matters: ESC "OP" is
    // gold, ESC "Op" is extra key 1.
    const std::vector<key_binding> vt = {{PF1, KEY_GOLD},
                                         {ESC + "[A", KEY_MOVE_UP},
                                         {PF1 + ESC + "[A", KEY_MARK_SPOT},
                                         {PF1 + PF1, KEY_GOLD_GOLD},
                                         {ESC + "Op", KEY_EXTRA_1}};
    // A byte from 128 up comes back as KEY_SPECIAL_INSERT with the byte minus 256 in place of a
    // count: 230 gives -26, 0xc3 (195) gives -61 and 0x80 gives -128. In "0xg" the count is 0 and
    // g is the key. The last row splits its literals because a hex escape takes every hex digit
    // after it, so "\x07" joined to "5" or "b" would be another byte.
    const decode_case cases[] = {
        {"key string", gold_up, ESC + "[A", {{KEY_MOVE_UP, 1}}},
        {"decimal count", gold_up, ESC + "12" + ESC + "[A", {{KEY_MOVE_UP, 12}}},
        {"hex count", gold_up, ESC + "0x1f" + ESC + "[A", {{KEY_MOVE_UP, 31}}},
        {"hex count upper X", gold_up, ESC + "0XFF" + ESC + "[A", {{KEY_MOVE_UP, 255}}},
        {"count 0", gold_up, ESC + "0" + ESC + "[A", {{KEY_MOVE_UP, 0}}},
        {"0x without digits", gold_up, ESC + "0xg", {{'g', 0}}},
        {"count on a character", gold_up, ESC + "5a", {{'a', 5}}},
        {"decimal count saturates", gold_up, ESC + "99999999999999" + ESC + "[A",
         {{KEY_MOVE_UP, INT_MAX}}},
        {"hex count saturates", gold_up, ESC + "0xffffffffffff" + ESC + "[A",
         {{KEY_MOVE_UP, INT_MAX}}},
        {"gold letter", gold_up, ESC + "q" + ESC + "Q" + ESC + "a" + ESC + "z",
         {{KEY_GOLD_Q, 1}, {KEY_GOLD_Q, 1}, {KEY_GOLD_A, 1}, {KEY_GOLD_Z, 1}}},
        {"gold then space", gold_up, ESC + " ", {{' ', 1}}},
        {"gold then a control byte", gold_up, ESC + "\x01", {{1, 1}}},
        {"unknown CSI dropped whole", up_only, ESC + "[Bx", {{'x', 1}}, 1},
        {"partial match broken by a key", up_only, ESC + ESC + "[A",
         {{27, 1}, {KEY_MOVE_UP, 1}}},
        {"prefix key", enter_up, ESC + "x", {{KEY_ENTER, 1}, {'x', 1}}},
        {"prefix key then the longer key", enter_up, ESC + ESC + "[A",
         {{KEY_ENTER, 1}, {KEY_MOVE_UP, 1}}},
        {"longer key twice", enter_up, ESC + "[A" + ESC + "[A",
         {{KEY_MOVE_UP, 1}, {KEY_MOVE_UP, 1}}},
        {"no key strings", {}, "ab\x1b", {{'a', 1}, {'b', 1}, {27, 1}}},
        {"ESC [ with a key of its own", enter_up, ESC + "[Bx", {{'x', 1}}, 1},
        {"byte 230", {}, "\xe6", {{KEY_SPECIAL_INSERT, -26}}},
        {"bytes 128..211 are text", {}, "\xc3\xa9\x80",
         {{KEY_SPECIAL_INSERT, -61}, {KEY_SPECIAL_INSERT, -87}, {KEY_SPECIAL_INSERT, -128}}},
        {"high byte ends a sequence", up_only, ESC + "[\xe6",
         {{KEY_SPECIAL_INSERT, -26}}, 1},
        {"gold combination", vt, PF1 + ESC + "[A", {{KEY_MARK_SPOT, 1}}},
        {"gold gold", vt, PF1 + PF1, {{KEY_GOLD_GOLD, 1}}},
        {"count then key", vt, PF1 + "3" + ESC + "[A", {{KEY_MOVE_UP, 3}}},
        {"count then gold combination", vt, PF1 + "3" + PF1 + ESC + "[A",
         {{KEY_MARK_SPOT, 3}}},
        {"count then extra key", vt, PF1 + "12" + ESC + "Op", {{KEY_EXTRA_1, 12}}},
        {"gold then an unknown sequence", vt, PF1 + ESC + "[Zx", {{'x', 1}}, 1},
        {"gold then a key without a gold string", vt, PF1 + ESC + "Op", {{KEY_EXTRA_1, 1}}},
        {"gold then ESC alone", vt, PF1 + ESC, {{27, 1}}},
        {"Ctrl-Left", vt, ESC + "[1;5Dx", {{'x', 1}}, 1},
        {"Shift-Up", vt, ESC + "[1;2A" + ESC + "[A", {{KEY_MOVE_UP, 1}}, 1},
        {"Alt-x", vt, ESC + "xy", {{'y', 1}}, 1},
        {"unknown SS3", vt, ESC + "Ozq", {{'q', 1}}, 1},
        {"ESC alone, nothing after it", vt, ESC, {{27, 1}}},
        {"ESC before a key", vt, ESC + ESC + "[A", {{27, 1}, {KEY_MOVE_UP, 1}}},
        {"Alt-Enter", vt, ESC + "\rx", {{'x', 1}}, 1},
        {"Alt-Tab, Alt-Backspace, Alt-Ctrl-A", vt, ESC + "\t" + ESC + "\x7f" + ESC + "\x01x",
         {{'x', 1}}, 3},
        {"ESC, a pause, then Return", vt, ESC + "\r", {{27, 1}, {13, 1}}, 0, 1},
        {"sequence cut short by a pause", vt, ESC + "[1x", {{'x', 1}}, 1, 3},
        {"ESC, a pause, then a letter", vt, ESC + "x", {{27, 1}, {'x', 1}}, 0, 1},
        {"gold waits however long", vt, PF1 + "7x", {{'x', 7}}, 0, 3},
        {"CSI broken by a control byte", vt, ESC + "[1\r", {{13, 1}}, 1},
        {"prefix key alone once nothing follows", enter_up, ESC, {{KEY_ENTER, 1}}},
        {"gold without longer strings", {{"\x07", KEY_GOLD}}, "\x07" "5x\x07" "b",
         {{'x', 5}, {KEY_GOLD_B, 1}}},
    };
    for (const decode_case& c : cases) {
        SCOPED_TRACE(c.name);
        install(c.bindings);
        int before = bells();
        pause_before = c.pause;
        // EXPECT rather than ASSERT, so a failing row neither skips the later ones nor leaves the
        // pause set.
        EXPECT_EQ(decode(c.typed, c.expected.size()), c.expected);
        EXPECT_EQ(bells() - before, c.bells);
        // The pause is global and would otherwise carry over from the last row into other tests.
        pause_before = std::string::npos;
    }
}

TEST_F(DecodeTest, DuplicationPairs)
{
    // '#' stands for ESC, so "#[A" is move-up; the first matching pair wins,
    // and the count digits after gold are duplicated too.
    install({{ESC, KEY_GOLD}, {ESC + "[A", KEY_MOVE_UP}},
            {{'#', '\x1b'}, {'x', 'y'}, {'x', 'z'}, {'!', '7'}});
    EXPECT_EQ(decode("#[A", 1), (std::vector<key_count>{{KEY_MOVE_UP, 1}}));
    EXPECT_EQ(decode("x", 1), (std::vector<key_count>{{'y', 1}}));
    // '#' becomes ESC, which is gold, '!' becomes 7 for the count, and "#[A" becomes move-up,
    // hence move-up with count 7.
    EXPECT_EQ(decode("#!#[A", 1), (std::vector<key_count>{{KEY_MOVE_UP, 7}}));
}

TEST_F(DecodeTest, LongestKeyStringFitsTheMatchBuffer)
{
    // The whole string must come back as one key; a match that ended early would leave bytes
    // unread and fail in decode.
    std::string longest(MAX_KEY_STRING, 'k');
    install({{longest, KEY_FIND}});
    EXPECT_EQ(decode(longest, 1), (std::vector<key_count>{{KEY_FIND, 1}}));
    // A longer string never enters the tree.
    add_key_string(std::string(MATCH_SIZE, 'm').data(), MATCH_SIZE, KEY_KILL);
    EXPECT_EQ(decode("m", 1), (std::vector<key_count>{{'m', 1}}));
}

TEST_F(DecodeTest, PushedKeysComeFirstInOrder)
{
    install({{ESC + "[A", KEY_MOVE_UP}});
    // A key pushed with count 0 is not queued at all.
    push_key(KEY_MOVE_DOWN, 0);
    EXPECT_EQ(pushed_key_count(), 0);

    // Growth past the first 512 entries, then compaction after reads.
    for (int i = 0; i < 1500; i++)
        push_key(static_cast<signed char>(i % 100), i + 1);
    EXPECT_EQ(pushed_key_count(), 1500);
    // With an empty script any read of the keyboard fails the test, so all 700 keys must come from
    // the queue.
    std::vector<key_count> got = decode("", 700);
    for (int i = 0; i < 700; i++)
        ASSERT_EQ(got[static_cast<size_t>(i)], key_count(i % 100, i + 1)) << i;
    // 800 entries are still waiting, so these 1500 make the 2300 read next. Each entry's count is
    // its index plus one, so a lost, repeated or swapped entry shows.
    for (int i = 1500; i < 3000; i++)
        push_key(static_cast<signed char>(i % 100), i + 1);
    got = decode("", 2300);
    for (int i = 700; i < 3000; i++)
        ASSERT_EQ(got[static_cast<size_t>(i - 700)], key_count(i % 100, i + 1)) << i;
    EXPECT_EQ(pushed_key_count(), 0);

    // The keyboard is read only once the queue is empty.
    push_key(KEY_FIND, -3);
    EXPECT_EQ(decode(ESC + "[A", 2),
              (std::vector<key_count>{{KEY_FIND, -3}, {KEY_MOVE_UP, 1}}));

    push_key('a', 1);
    push_key('b', 1);
    discard_pushed_keys();
    EXPECT_EQ(pushed_key_count(), 0);
    EXPECT_EQ(decode("c", 1), (std::vector<key_count>{{'c', 1}}));
    discard_pushed_keys();
}

TEST(KeyNames, TableAndLookup)
{
    // Samples from both ends of the ranges: gold letters run from -128 (A) to -103 (Z), and extra
    // key n is -44 - n, so 1 is -45 and 58 is -102.
    const std::pair<int, const char*> names[] = {
        {-128, "gold-A"}, {-103, "gold-Z"}, {-102, "extra-key-58"}, {-45, "extra-key-1"},
        {-44, "scroll-left"}, {-26, "special-insert"}, {-19, "gold"}, {-1, "move-up"},
        {0, "^@"}, {1, "^A"}, {13, "return"}, {27, "^["}, {28, "^\\"}, {30, "redo"},
        {31, "undo"},
        {32, "space"}, {33, "!"}, {65, "A"}, {126, "~"}, {127, "delete"},
    };
    for (const auto& n : names)
        EXPECT_STREQ(key_name(n.first), n.second) << n.first;
    // The round trip also proves the names distinct, since a name shared by two codes could return
    // only one of them. The loop variable is an int because a signed char can never reach 128.
    for (int code = -128; code < 128; code++) {
        signed char found = 0;
        ASSERT_TRUE(key_code_of_name(key_name(code), &found)) << code;
        EXPECT_EQ(found, code) << key_name(code);
    }
    signed char found = 0;
    // The names "undo" and "redo" had before are still read.
    ASSERT_TRUE(key_code_of_name("^_", &found));
    EXPECT_EQ(found, KEY_UNDO);
    ASSERT_TRUE(key_code_of_name("^^", &found));
    EXPECT_EQ(found, KEY_REDO);
    // A name must match in full: "move" only begins "move-up", and "gold-" has no letter.
    EXPECT_FALSE(key_code_of_name("move", &found));
    EXPECT_FALSE(key_code_of_name("gold-", &found));
}

} // namespace
