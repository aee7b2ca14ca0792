// The keypad commands that search, run in-process on the memory console:
// a "find" that finds nothing rings the bell and drops the keys waiting
// to be carried out, "find-next" keeps them; "kill" and "append" without a
// select range take the match at the cursor in the user's mode; a refused
// regular expression is shown on the message line; "kill" at a prompt
// takes the text up to the search string's next occurrence.
#include "editing/editing.h"
#include "display/display.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/buffer_model.h"
#include "tests/support/console_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct find_fixture {
    explicit find_fixture(const model_text& lines) { model_start(lines); }
    ~find_fixture() { model_finish(); }
    void search_for(const std::string& text)
    {
        set_block_from_string(&model.search_buffer, text.data(), static_cast<int>(text.size()));
    }
    // Keys the prompt reads (they are read before the console's).
    void answer(const std::string& text, int end_key = KEY_ENTER)
    {
        for (char c : text)
            push_key(static_cast<signed char>(c), 1);
        push_key(static_cast<signed char>(end_key), 1);
    }
    bool bell_rung()
    {
        term_flush();
        return console_memory_take_output().find('\a') != std::string::npos;
    }
};

} // namespace

TEST(FindCommands, FailedFindDropsPushedKeysButFindNextKeepsThem)
{
    find_fixture f({"alpha", "beta"});
    f.answer("zeta");
    push_key('Q', 1); // a key waiting after the command
    f.bell_rung();
    EXPECT_EQ(do_find(1), -1);
    EXPECT_TRUE(f.bell_rung());
    EXPECT_EQ(pushed_key_count(), 0);
    EXPECT_EQ(model.search_buffer.line_count, 1);

    push_key('Q', 1);
    EXPECT_EQ(do_find_next(1), -1);
    EXPECT_TRUE(f.bell_rung());
    EXPECT_EQ(pushed_key_count(), 1);
    discard_pushed_keys();

    // Found: the cursor moves; the end key sets the direction.
    f.answer("et", KEY_SET_DIRECTION_FORWARD);
    windows.direction = -1;
    EXPECT_EQ(do_find(1), 0);
    EXPECT_EQ(windows.direction, 1);
    EXPECT_EQ(index_of(view.current_line), 1);
    EXPECT_EQ(view.cursor_offset, 1);
    EXPECT_EQ(check_buffer(), "");
}

TEST(FindCommands, WordModeRefusesSeveralLines)
{
    find_fixture f({"alpha beta"});
    search_tables.search_mode[LETTER_WORD] = 'w';
    f.answer("alpha\rbeta");
    push_key(' ', 1); // the key that the message waits for
    EXPECT_EQ(do_find(1), 0);
    EXPECT_EQ(model.search_buffer.line_count, 0); // emptied
    term_flush();
    EXPECT_NE(console_memory_take_output().find(
                  "Embedded <cr>s don't work when SET SEARCH WORD is in effect."),
              std::string::npos);
    EXPECT_EQ(index_of(view.current_line), 0);
    EXPECT_EQ(view.cursor_offset, 0);
}

TEST(FindCommands, KillAndAppendTakeTheMatchAtTheCursor)
{
    find_fixture f({"Foo bar foo", "x"});
    f.search_for("foo");
    EXPECT_EQ(do_kill(1), 0); // General mode: "Foo" matches
    EXPECT_EQ(buffer_text(), (model_text{" bar foo", "x"}));
    EXPECT_EQ(block_text(&model.paste_buffer), (model_text{"Foo"}));
    move_right(5);
    EXPECT_EQ(do_append(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{" bar ", "x"}));
    EXPECT_EQ(block_text(&model.paste_buffer), (model_text{"Foofoo"}));
    // End mode: the match ends at the cursor and is cut backward.
    f.search_for(" bar");
    search_tables.search_mode[LETTER_END] = 'e';
    move_left(1);
    EXPECT_EQ(do_kill(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{" ", "x"}));
    EXPECT_EQ(block_text(&model.paste_buffer), (model_text{" bar"}));
    // No match at the cursor: nothing is cut, the window is still modified.
    window_set_unmodified(0);
    EXPECT_EQ(do_kill(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{" ", "x"}));
    EXPECT_EQ(windows.table[0].modified, 1);
    EXPECT_EQ(check_buffer(), "");
}

TEST(FindCommands, RefusedRegularExpressionIsShown)
{
    find_fixture f({"a(b"});
    search_tables.search_mode[LETTER_REGEX] = 'r';
    f.search_for("a\\(b");
    push_key(' ', 1); // the key that the message waits for
    EXPECT_EQ(do_find_next(1), -1);
    EXPECT_EQ(pushed_key_count(), 0);
    term_flush();
    EXPECT_NE(console_memory_take_output().find("'a\\(b' is not a valid regular expression."),
              std::string::npos);
    EXPECT_EQ(take_search_message(), nullptr);
}

TEST(FindCommands, KillAtAPromptTakesTextUpToTheSearchString)
{
    find_fixture f({"x"});
    f.search_for("C");
    // "abcdef": cursor to the start, kill up to the next "c" (General mode).
    for (char c : std::string("abcdef"))
        push_key(static_cast<signed char>(c), 1);
    push_key(static_cast<signed char>(KEY_MOVE_BY_LINE), 1);
    push_key(static_cast<signed char>(KEY_KILL), 1);
    push_key(static_cast<signed char>(KEY_RETURN), 1);
    char answer[64];
    int length = read_input_line("Test", answer, sizeof answer, true);
    EXPECT_EQ(std::string(answer, static_cast<size_t>(length)), "cdef");
    EXPECT_EQ(block_text(&model.paste_buffer), (model_text{"ab"}));
    EXPECT_EQ(last_match_position().line, nullptr); // the answer is no buffer
}
