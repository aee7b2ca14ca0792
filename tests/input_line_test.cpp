// The input line editor driven by keyboard bytes of the test configuration
// (tests/data/e2e.kq): recall history, the keys that end an input in and out
// of line mode, the delete and paste buffers, truncation at the caller's
// capacity, the row drawn and the bytes sent for a change, and bytes
// 128..255 arriving as special-insert.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "tests/support/console_memory.h"
#include "tests/support/clean_state.h"
#include "tests/support/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Scripted keyboard bytes.  Before each byte is handed out, what the editor
// has sent since the previous byte and the answer row as the shadow shows it
// are kept, so a test can look at the screen between keys.
struct script_state {
    std::string bytes;
    // Index of the next byte to hand out. type() checks after the prompt that it has reached the
    // end of bytes.
    size_t position = 0;
    std::string fallback;           // sent once the script is used up: ends any input
    std::vector<std::string> sent;  // sent[i]: output before byte i was read
    std::vector<std::string> rows;  // rows[i]: the last row before byte i was read
    std::vector<std::string> modes; // modes[i]: its reverse plane as '0' / '1'
};
// A key byte source takes no argument, so the script is one global object. SetUp() makes it fresh
// and type() refills it for the next prompt.
script_state script;

// Installed as the source of key bytes. It records first and delivers second, so entry i of sent,
// rows and modes shows the effect of bytes 0 to i-1. What the last byte of a prompt causes is not
// recorded under that prompt, because no read follows it.
int scripted_byte(void)
{
    script.sent.push_back(console_memory_take_output());
    screen_view view = term_view();
    // The planes of the view are flat, row after row. On the 24 by 80 screen of SetUp() the last
    // row is 23 and its cells start at index 23 * 80 = 1840.
    const int row = view.rows - 1;
    script.rows.emplace_back(view.chars + row * view.columns, view.columns);
    std::string modes;
    for (int c = 0; c < view.columns; c++)
        modes += view.reverse[row * view.columns + c] ? '1' : '0';
    script.modes.push_back(modes);
    // The cast keeps bytes from 128 up positive: 0xc3 is handed out as 195, not as -61 where char
    // is signed.
    if (script.position < script.bytes.size())
        return static_cast<unsigned char>(script.bytes[script.position++]);
    // Running out of bytes fails the test but still hands out keys. Otherwise the editor would go
    // on waiting for the end of its input and the test would hang.
    ADD_FAILURE() << "the input line wanted more keys";
    if (script.fallback.empty())
        return '\r';
    unsigned char byte = static_cast<unsigned char>(script.fallback[0]);
    script.fallback.erase(0, 1);
    return byte;
}

// Screen rows are padded with blanks to the full width. Cutting them also drops blanks that end
// the answer itself, and a row of nothing but blanks gives "".
std::string trimmed(const std::string& row)
{
    size_t end = row.find_last_not_of(' ');
    return end == std::string::npos ? "" : row.substr(0, end + 1);
}

// Line 1 of a block, or "<none>" when the block is empty.
std::string line_one(const text_block& block)
{
    // The lines form a ring through the block's own head, so a head whose next is itself has no
    // lines.
    const line_record* line = block.lines.next;
    if (line == &block.lines)
        return "<none>";
    return std::string(line->text ? line->text : "", static_cast<size_t>(line->length));
}

class InputLineTest : public ::testing::Test {
protected:
    terminal_configuration config = {};

    void SetUp() override
    {
        reset_for_test();
        std::string message;
        // A fatal failure here leaves SetUp(), and gtest then skips the test body, so no test runs
        // without its key tree.
        ASSERT_EQ(parse_terminal_configuration(KQ_SOURCE_DIR "/tests/data/e2e.kq", &config,
                                               &message),
                  0)
            << message;
        term_set_description(&config.description);
        term_begin();
        term_allocate_screen(24, 80);
        term_clear_screen();
        install_key_tree(&config);
        set_key_byte_source(scripted_byte);
        // The bottom row counted from 1, the same row that scripted_byte() reads as rows - 1.
        view.last_row = 24;
        // What setting up the screen has sent is flushed and thrown away, so that it does not
        // appear in the first entry of sent.
        term_flush();
        console_memory_take_output();
        script = script_state();
        // Enter ends an input in and out of line mode, whereas return is plain text out of line
        // mode. It may be several bytes long, and scripted_byte() hands them out one by one.
        script.fallback = k("enter");
    }

    void TearDown() override
    {
        // The terminal and the key tree were set up from pointers into config, so they are reset
        // before it is freed.
        reset_for_test();
        free_terminal_configuration(&config);
    }

    // Bytes of a key string ("gold 3 delete", "move-up return"), as the
    // test configuration's keys send them.
    std::string k(const std::string& names)
    {
        std::vector<std::string> strings;
        std::string bytes, error;
        // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void.
        EXPECT_TRUE(e2e::read_key_strings(KQ_SOURCE_DIR "/tests/data/e2e.kq", &strings));
        EXPECT_TRUE(e2e::key_string_bytes(strings, names, &bytes, &error)) << error;
        return bytes;
    }

    // One prompt: the bytes typed, into a buffer of exactly capacity bytes.
    std::string type(const std::string& bytes, const char* prompt = "Command",
                     bool line_mode = true, int capacity = 64)
    {
        script.bytes = bytes;
        script.position = 0;
        // The records are dropped at the start of a prompt and not at its end, so that a test can
        // look at them after type() has returned.
        script.sent.clear();
        script.rows.clear();
        script.modes.clear();
        std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(capacity)]);
        int length = read_input_line(prompt, buffer.get(), capacity, line_mode);
        // Bytes left over mean that an earlier key ended the input.
        EXPECT_EQ(script.position, script.bytes.size()) << "keys left over";
        EXPECT_GE(length, 0);
        EXPECT_LT(length, capacity);
        // The EXPECT lines above do not stop the function, and the length is about to be used as
        // an index. The text returned here makes the caller's comparison fail too.
        if (length < 0 || length >= capacity)
            return "<bad length>";
        EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
        return std::string(buffer.get(), static_cast<size_t>(length));
    }

    // The answer row as the shadow showed it before the last byte was read.
    std::string row_before_last_key() { return trimmed(script.rows.back()); }
    // With the prompt "Command" the first eight columns are "Command>", so characters 8 to 15
    // stand for the first eight cells of the answer.
    std::string modes_before_last_key() { return script.modes.back().substr(0, 16); }
};

TEST_F(InputLineTest, RecallStepsThroughThePromptsOwnRing)
{
    EXPECT_EQ(type(k("move-up return")), "") << "a fresh prompt recalls its empty entry";
    // In each case the ring holds "one", "two" and the empty entry of the prompt just begun,
    // oldest first. One move-up from the empty entry gives "two", and a second gives "one".
    struct {
        const char* keys;
        const char* answer;
    } cases[] = {
        {"move-up return", "two"},
        {"move-up move-up return", "one"},
        {"move-down return", "one"}, // from the new empty entry: wraps to the oldest
        {"move-up move-down return", ""},
    };
    for (const auto& c : cases) {
        // A prompt adds an entry of its own, so without the reset the answers of one case would
        // shift the ring for the next.
        reset_input_line_state();
        EXPECT_EQ(type("one\r"), "one");
        type("two\r");
        EXPECT_EQ(type(k(c.keys)), c.answer) << c.keys;
    }
    reset_input_line_state();
    type("one\r");
    type("x\r", "File");
    // The ring of "File" now holds "x" and "a.c b.c". The first recall below adds "a.c b.c" once
    // more, which is why the second needs three steps up to reach "x".
    add_prompt_history("File", "a.c b.c");
    EXPECT_EQ(type(k("move-up return"), "File"), "a.c b.c");
    EXPECT_EQ(type(k("move-up move-up move-up return"), "File"), "x")
        << "every use adds one entry";
    EXPECT_EQ(type(k("move-up return")), "one") << "each prompt text has its own ring";
}

// ^C gives the answer up: it comes back empty, and says so.  A control
// byte that means nothing in a line-mode answer rings the bell and stays
// out of it; where bytes are asked for it is typed.
TEST_F(InputLineTest, ControlCCancelsAndOtherControlBytesRingTheBell)
{
    EXPECT_EQ(type("exit\x03"), "");
    EXPECT_TRUE(input_cancelled());
    EXPECT_EQ(input_end_key(), KEY_CONTROL_C);
    EXPECT_EQ(type(k("move-up return")), "exit") << "the given-up answer can be recalled";
    EXPECT_FALSE(input_cancelled());
    EXPECT_EQ(type("a\x17\x1a\x18" "b\r"), "ab");
    std::string sent;
    for (const std::string& output : script.sent)
        sent += output;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 3);
    EXPECT_EQ(type("a\x0c\x1a" + k("enter"), "Page delimiter", false), "a\x0c\x1a");
    EXPECT_EQ(type("two\x03", "Search for", false), "");
    EXPECT_TRUE(input_cancelled());
}

TEST_F(InputLineTest, ReturnAndDirectionKeysInAndOutOfLineMode)
{
    EXPECT_EQ(type("a\rb" + k("set-direction-backward"), "Search for", false), "a\rb");
    EXPECT_EQ(input_end_key(), KEY_SET_DIRECTION_BACKWARD);
    EXPECT_EQ(windows.direction, 1);
    EXPECT_EQ(type("a" + k("set-direction-forward"), "Search for", false), "a");
    EXPECT_EQ(input_end_key(), KEY_SET_DIRECTION_FORWARD);

    EXPECT_EQ(type("ab" + k("set-direction-backward") + "c\r"), "abc");
    EXPECT_EQ(input_end_key(), KEY_RETURN);
    EXPECT_EQ(windows.direction, -1);
    EXPECT_EQ(type("ab" + k("set-direction-forward find")), "ab");
    EXPECT_EQ(input_end_key(), KEY_FIND);
    EXPECT_EQ(windows.direction, 1);
}

TEST_F(InputLineTest, DeletingAndUndeleting)
{
    // The direction held with a deleted text decides where undeleting leaves the cursor: after the
    // text for 1 ("cXab"), before it for -1 ("Xfoo bar"). The character keys hold one character
    // whatever the count: a delete of 2 from the end of "abcd" takes "d" and "c" and holds "c".
    // For ^J with a count of 2 in "a, bb cc", the cursor goes from index 7 back to 6 and then to
    // 3, so "bb c" is taken.
    struct {
        const char* name;
        std::string keys;
        std::string answer;
        text_block* block; // buffer checked afterwards
        std::string held;  // its line 1, or "<none>"
        int direction;     // its direction
    } cases[] = {
        {"^U at the start does nothing", "abc" + k("move-by-line ^U return"), "abc",
         &model.line_buffer, "<none>", 1},
        {"^U takes the whole answer", "abc" + k("move-left ^U return"), "", &model.line_buffer,
         "abc", 1},
        {"delete 3 at index 1 deletes one",
         "abc" + k("move-by-line move-right gold 3 delete return"), "bc", &model.char_buffer, "a",
         1},
        {"delete keeps the first deleted", "abcd" + k("gold 2 delete return"), "ab",
         &model.char_buffer, "c", 1},
        {"delete at the start keeps the buffer", "ab" + k("move-by-line delete return"), "ab",
         &model.char_buffer, "<none>", 1},
        {"delete-character keeps the last",
         "abcd" + k("move-by-line gold 2 delete-character return"), "cd", &model.char_buffer, "b",
         -1},
        {"delete-character stops at the end", "abc" + k("move-left gold 5 delete-character return"),
         "ab", &model.char_buffer, "c", -1},
        {"undelete-character after delete",
         "abc" + k("delete move-by-line undelete-character") + "X\r", "cXab", &model.char_buffer,
         "c", 1},
        {"delete-word", "foo bar baz" + k("move-by-line delete-word return"), "bar baz",
         &model.word_buffer, "foo ", -1},
        {"delete-word with a count", "foo bar baz" + k("move-by-line gold 2 delete-word return"),
         "baz", &model.word_buffer, "foo bar ", -1},
        {"undelete-word leaves the cursor before",
         "foo bar" + k("move-by-line delete-word undelete-word") + "X\r", "Xfoo bar",
         &model.word_buffer, "foo ", -1},
        {"^J back to the word start", "foo bar" + k("^J return"), "foo ", &model.word_buffer, "bar",
         1},
        {"^J with a count", "a, bb cc" + k("move-left gold 2 ^J return"), "a, c",
         &model.word_buffer, "bb c", 1},
        {"delete-to-end-of-line and undelete-line",
         "abcdef" + k("move-left move-left move-left delete-to-end-of-line undelete-line") + "X\r",
         "abcXdef", &model.line_buffer, "def", -1},
        {"delete-line from the middle", "abcdef" + k("move-left delete-line return"), "abcde",
         &model.line_buffer, "f", -1},
    };
    for (auto& c : cases) {
        reset_named_blocks();
        EXPECT_EQ(type(c.keys), c.answer) << c.name;
        EXPECT_EQ(line_one(*c.block), c.held) << c.name;
        EXPECT_EQ(c.block->direction, c.direction) << c.name;
        if (c.held != "<none>") {
            // line_one() reads just the first line, so the count is what shows that no second line
            // follows.
            EXPECT_EQ(c.block->line_count, 1) << c.name;
        }
    }
}

TEST_F(InputLineTest, CursorMotion)
{
    struct {
        std::string keys;
        std::string answer;
    } cases[] = {
        {"abc" + k("move-left move-left") + "X\r", "aXbc"},
        {"abc" + k("move-right") + "X\r", "abcX"}, // not past the end
        {"abc" + k("move-by-line move-left") + "X\r", "Xabc"},
        {"abc" + k("move-by-line move-by-character") + "X\r", "aXbc"},
        {"abc" + k("move-by-line move-to-end-of-line") + "X\r", "abcX"},
        {"foo, bar baz" + k("move-by-line gold 2 move-by-word") + "X\r", "foo, bar Xbaz"},
        {"foo, bar" + k("set-direction-backward move-by-word") + "X\r", "foo, Xbar"},
        {"foo, bar" + k("set-direction-backward gold 2 move-by-word") + "X\r", "Xfoo, bar"},
        {"abc" + k("set-direction-backward move-by-character") + "X\r", "abXc"},
    };
    for (auto& c : cases) {
        windows.direction = 1;
        EXPECT_EQ(type(c.keys), c.answer) << c.answer;
    }
}

TEST_F(InputLineTest, SelectAppendAndKill)
{
    struct {
        const char* name;
        const char* paste;  // paste buffer before, or null for empty
        const char* search; // search string, or null for none
        int direction;      // current_direction
        std::string keys;
        std::string answer;
        std::string held;   // paste buffer line 1 afterwards, or "<none>"
        int paste_direction;
    } cases[] = {
        {"append with the anchor at the cursor", "keep", nullptr, 1,
         "abc" + k("select append return"), "abc", "keep", 1},
        {"kill with the anchor at the cursor empties", "keep", nullptr, 1,
         "abc" + k("select kill return"), "abc", "<none>", 1},
        {"kill of text before the cursor", "keep", nullptr, 1,
         "hello world" + k("move-by-line select move-by-word kill return"), "world",
         "hello ", 1},
        {"kill then unkill puts the cursor back after", nullptr, nullptr, 1,
         "hello world" + k("move-by-line select move-by-word kill unkill") + "X\r",
         "hello Xworld", "hello ", 1},
        {"kill of text after the cursor", nullptr, nullptr, 1,
         "abcdef" + k("select move-by-line kill unkill") + "X\r", "Xabcdef", "abcdef", -1},
        {"append joins line 1", "one", nullptr, 1,
         "two" + k("move-by-line select move-to-end-of-line append return"), "", "onetwo", 1},
        {"append without anchor: forward to the search string", nullptr, "=", 1,
         "ab=c" + k("move-by-line append return"), "=c", "ab", 1},
        {"kill without anchor: backward to the search string", "keep", "=", -1,
         "x=yz" + k("kill return"), "x", "=yz", 1},
        {"the cursor's own position is not a match", "keep", "a", 1,
         "ab" + k("move-by-line append return"), "ab", "keep", 1},
        {"search string not in the answer", "keep", "q", 1, "abc" + k("kill return"), "abc",
         "keep", 1},
        {"append ends the anchor", "keep", nullptr, 1,
         "abc" + k("select append move-by-line kill return"), "abc", "keep", 1},
    };
    for (auto& c : cases) {
        reset_named_blocks();
        if (c.paste)
            set_block_text(c.paste, &model.paste_buffer);
        if (c.search)
            set_block_text(c.search, &model.search_buffer);
        windows.direction = c.direction;
        EXPECT_EQ(type(c.keys), c.answer) << c.name;
        EXPECT_EQ(line_one(model.paste_buffer), c.held) << c.name;
        EXPECT_EQ(model.paste_buffer.direction, c.paste_direction) << c.name;
    }
}

TEST_F(InputLineTest, TextBeyondTheCapacityIsCut)
{
    add_prompt_history("Command", "a much longer answer");
    set_block_text("123456", &model.paste_buffer);
    // A capacity of 5 leaves four characters and the closing zero byte. With "ab" and the cursor
    // between the two, nine x find room for two, and the "b" behind them is kept: "axxb".
    struct {
        std::string keys;
        int capacity;
        std::string answer;
    } cases[] = {
        {"abcdef\r", 5, "abcd"},
        {k("gold 9") + "x\r", 5, "xxxx"},
        {"ab" + k("move-left gold 9") + "x\r", 5, "axxb"},
        {"xy" + k("move-up return"), 5, "a mu"},
        {"ab" + k("unkill return"), 5, "ab12"},
        {"abcd" + k("gold 6 5 special-insert return"), 5, "abcd"},
        {"abc\r", 1, ""},
        {k("unkill return"), 7, "123456"},
    };
    for (auto& c : cases) {
        // This empties the rings but not the paste buffer, which is set once before the loop. The
        // long answer is added again, so that move-up finds it and not an earlier case's answer.
        reset_input_line_state();
        add_prompt_history("Command", "a much longer answer");
        EXPECT_EQ(type(c.keys, "Command", true, c.capacity), c.answer) << c.answer;
    }
    char none[1] = {'#'};
    // A capacity of 0 has no room even for the closing zero byte, so the call is refused and the
    // buffer is left untouched.
    EXPECT_LT(read_input_line("Command", none, 0, true), 0);
    EXPECT_EQ(none[0], '#');
}

TEST_F(InputLineTest, RowShowsPromptAndAnswer)
{
    view.left_column = 7;
    EXPECT_EQ(type("abc\r"), "abc");
    EXPECT_EQ(row_before_last_key(), "Command>abc");
    EXPECT_EQ(modes_before_last_key(), "1111111100000000") << "prompt and > in reverse";
    EXPECT_EQ(view.left_column, 7);
    EXPECT_EQ(term_view().cursor_column, 0) << "the input ends with a carriage return";

    // Typing one character at the end sends that character, nothing else:
    // the terminal's cursor is where the answer's cursor is after it.
    type("abcdefg\r");
    ASSERT_EQ(script.sent.size(), 8u);
    EXPECT_EQ(script.sent[7], "g");

    // A change after the cursor rewrites from the change only: the
    // unchanged start stays on the screen.
    add_prompt_history("Command", "abXYZ");
    EXPECT_EQ(type("abc" + k("move-by-line move-up return")), "abXYZ");
    EXPECT_EQ(row_before_last_key(), "Command>abXYZ");
    EXPECT_EQ(script.sent.back(), "\033[2CXYZ");

    // Deleting in the middle shifts the tail and clears what is left.
    EXPECT_EQ(type("abcdef" + k("move-left move-left move-left delete return")), "abdef");
    EXPECT_EQ(row_before_last_key(), "Command>abdef");

    // A tab goes to the next stop after the answer's start; coded bytes
    // (typed with special-insert) take four columns.
    EXPECT_EQ(type("a\tb" + k("gold 1 special-insert") + "\r"), "a\tb\x01");
    EXPECT_EQ(row_before_last_key(), "Command>a       b<01>");
}

TEST_F(InputLineTest, AnchorIsDrawnInReverse)
{
    line_record* line = new_line_text("text", 4);
    windows.select_line = line;
    type("abc" + k("move-left select move-left return"));
    EXPECT_EQ(windows.select_line, nullptr) << "select removes the windows' select range";
    free_line(line);
    EXPECT_EQ(row_before_last_key(), "Command>abc");
    type("abc" + k("move-left select move-left return"));
    EXPECT_EQ(modes_before_last_key(), "1111111100100000");
    type("abc" + k("select move-left return"));
    EXPECT_EQ(modes_before_last_key(), "1111111100010000") << "a space after the answer";
    EXPECT_EQ(row_before_last_key(), "Command>abc");
    type("abc" + k("move-left select move-left append return"));
    EXPECT_EQ(row_before_last_key(), "Command>ac");
    EXPECT_EQ(modes_before_last_key(), "1111111100000000");
    type("abc" + k("move-left select append return"));
    EXPECT_EQ(modes_before_last_key(), "1111111100000000") << "anchor gone, text unchanged";
    type("abc" + k("select move-left move-left kill return"));
    EXPECT_EQ(row_before_last_key(), "Command>a");
    EXPECT_EQ(modes_before_last_key(), "1111111100000000");
}

TEST_F(InputLineTest, BytesAbove127AreInsertedOtherNegativeCountsIgnored)
{
    EXPECT_EQ(type("\xc3\xa9t\xe9\r"), "\xc3\xa9t\xe9");
    // The digits after gold make the count 65, and special-insert inserts the character with that
    // code.
    EXPECT_EQ(type(k("gold 6 5 special-insert return")), "A");
    // Pushed keys are read before the scripted bytes, so these two come first and must leave no
    // trace in the answer.
    push_key('x', -2);
    push_key(KEY_DELETE, -1);
    EXPECT_EQ(type("ab\r"), "ab");
}

TEST_F(InputLineTest, HexDisplayIsOffOnlyInLineMode)
{
    model.hex_display = true;
    EXPECT_EQ(type("a\r"), "a");
    EXPECT_EQ(row_before_last_key(), "Command>a");
    EXPECT_TRUE(model.hex_display);
    // Out of line mode the display stays on, and "a" is drawn as its code 61 in angle brackets.
    EXPECT_EQ(type("a" + k("enter"), "Search for", false), "a");
    EXPECT_EQ(row_before_last_key(), "Search for><61>");
    EXPECT_TRUE(model.hex_display);
}

} // namespace
