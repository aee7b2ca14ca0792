// "change-case" run in-process on the memory console: the byte rule of
// each mode, and the three ways the command finds its text (the select
// range, the search match at the cursor, a count along the direction),
// where each leaves the cursor, and a count that does not fit.
#include "display/display.h"
#include "editing/editing.h"
#include "search/search.h"
#include "tests/support/buffer_model.h"
#include "tests/support/console_memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct case_fixture {
    explicit case_fixture(const model_text& lines) { model_start(lines); }
    ~case_fixture() { model_finish(); }
    void search_for(const std::string& text)
    {
        set_block_from_string(&model.search_buffer, text.data(), static_cast<int>(text.size()));
    }
};

struct byte_case {
    int mode;
    const char* text;
    int from;
    int to;
    const char* expected;
};

} // namespace

TEST(ChangeCase, BytesChangeByTheModeAndOnlyLettersChange)
{
    const byte_case cases[] = {
        {CASE_UPPER, "abc XyZ 09_\xe9\x7f", 0, 15, "ABC XYZ 09_\xe9\x7f"},
        {CASE_LOWER, "ABC xYz \xc3\x89T", 0, 11, "abc xyz \xc3\x89t"},
        {CASE_OPPOSITE, "abC-[`{@", 0, 8, "ABc-[`{@"},
        // A letter after white space or punctuation becomes a capital,
        // every other one lower case; the first byte is always a capital.
        {CASE_CAPITALIZE, "hello wORLD-foo", 0, 15, "Hello World-Foo"},
        {CASE_CAPITALIZE, "x2ND\tgo(it)'s", 0, 13, "X2nd\tGo(It)'S"},
        {CASE_CAPITALIZE, "abCDef", 2, 4, "abCdef"},
        {CASE_CAPITALIZE, "ab cDEF", 4, 6, "ab cDeF"},
        // Only the range changes.
        {CASE_OPPOSITE, "abcdef", 2, 4, "abCDef"},
    };
    for (const byte_case& c : cases) {
        case_fixture f({c.text});
        change_case_bytes(line_at(0), c.from, c.to, c.mode);
        EXPECT_EQ(buffer_text(), (model_text{c.expected})) << c.text << " mode " << c.mode;
        EXPECT_EQ(check_buffer(), "");
    }
}

TEST(ChangeCase, CountChangesCharactersAlongTheDirection)
{
    case_fixture f({"abCde", "fg"});
    editing.copy_pending = true;
    EXPECT_EQ(do_change_case(3), 0);
    EXPECT_EQ(buffer_text(), (model_text{"ABcde", "fg"}));
    EXPECT_EQ(cursor_position().offset, 3);
    EXPECT_FALSE(editing.copy_pending);
    EXPECT_EQ(windows.table[0].modified, 1);

    // A line end is one step and stays; the cursor goes to the far end.
    EXPECT_EQ(do_change_case(4), 0);
    EXPECT_EQ(buffer_text(), (model_text{"ABcDE", "Fg"}));
    EXPECT_EQ(cursor_position().line, 1);
    EXPECT_EQ(cursor_position().offset, 1);

    // Backward: the characters before the cursor, the cursor before them.
    windows.direction = -1;
    EXPECT_EQ(do_change_case(3), 0);
    EXPECT_EQ(buffer_text(), (model_text{"ABcDe", "fg"}));
    EXPECT_EQ(cursor_position().line, 0);
    EXPECT_EQ(cursor_position().offset, 4);
    EXPECT_EQ(check_buffer(), "");
    EXPECT_EQ(check_shadow(), "");
}

TEST(ChangeCase, CountThatDoesNotFitChangesNothing)
{
    case_fixture f({"ab", "cd"});
    move_cursor_to({1, 1});
    EXPECT_EQ(do_change_case(3), -1); // "d", its line end, then past the end
    windows.direction = -1;
    EXPECT_EQ(do_change_case(5), -1); // past the first line's start
    // Counts of a loaded key definition at the ends of an int, both ways.
    EXPECT_EQ(do_change_case(INT_MIN), -1);
    windows.direction = 1;
    EXPECT_EQ(do_change_case(INT_MIN), -1);
    EXPECT_EQ(do_change_case(INT_MAX), -1);
    windows.direction = -1;
    EXPECT_EQ(buffer_text(), (model_text{"ab", "cd"}));
    EXPECT_EQ(cursor_position().line, 1);
    EXPECT_EQ(cursor_position().offset, 1);
    // The end of the buffer: nothing forward, but the last line backward.
    move_cursor_to({2, 0});
    windows.direction = 1;
    EXPECT_EQ(do_change_case(1), -1);
    windows.direction = -1;
    EXPECT_EQ(do_change_case(2), 0);
    EXPECT_EQ(buffer_text(), (model_text{"ab", "cD"}));
    EXPECT_EQ(check_buffer(), "");
}

TEST(ChangeCase, SelectRangeChangesItsLinesAndKeepsTheCursor)
{
    case_fixture f({"one two", "three", "four"});
    editing_setup.case_change = CASE_UPPER;
    move_cursor_to({0, 4});
    select_start();
    move_cursor_to({2, 2});
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"one TWO", "THREE", "FOur"}));
    EXPECT_EQ(cursor_position().line, 2);
    EXPECT_EQ(cursor_position().offset, 2);
    EXPECT_EQ(windows.select_line, nullptr);
    EXPECT_EQ(check_buffer(), "");
    EXPECT_EQ(check_shadow(), "");
}

// In box cut mode the rectangle that the range shows changes, columns
// from the nearer to the farther end: a tab that an edge cuts stays, a
// line that ends before the rectangle stays; either end may come first.
TEST(ChangeCase, SelectRangeInBoxCutModeChangesItsRectangle)
{
    case_fixture f({"abcdefgh", "ab", "\tabcdefghi", "abcdefgh"});
    editing_setup.box_cut = true;
    editing_setup.case_change = CASE_UPPER;
    move_cursor_to({3, 6});
    select_start();
    move_cursor_to({0, 2});
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"abCDEFGh", "ab", "\tabcdefghi", "abCDEFGh"}));
    EXPECT_EQ(cursor_position().line, 0);
    EXPECT_EQ(cursor_position().offset, 2);
    EXPECT_EQ(windows.select_line, nullptr);
    EXPECT_EQ(check_shadow(), "");
    // Columns 5..9: the tab (columns 1..8) is cut by the edge, "a" is in.
    editing_setup.case_change = CASE_CAPITALIZE;
    move_cursor_to({3, 4});
    select_start();
    move_cursor_to({2, 1});
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"abCDEFGh", "ab", "\tAbcdefghi", "abCDEfgh"}));
    EXPECT_EQ(cursor_position().line, 2);
    EXPECT_EQ(cursor_position().offset, 1);
    EXPECT_EQ(check_buffer(), "");
    EXPECT_EQ(check_shadow(), "");
    editing_setup.box_cut = false;
}

TEST(ChangeCase, MatchAtTheCursorIsChanged)
{
    case_fixture f({"Foo bar foo"});
    f.search_for("foo");
    // General mode: the match changes and the cursor goes past it.
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"fOO bar foo"}));
    EXPECT_EQ(cursor_position().offset, 3);
    // Exact mode: the cursor stays where the match starts.
    search_tables.search_mode[LETTER_CASE] = 'e';
    move_cursor_to({0, 8});
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"fOO bar FOO"}));
    EXPECT_EQ(cursor_position().offset, 8);
    // End mode: the match ends at the cursor and is changed backward; going
    // forward the cursor stays after it, going backward it goes before it.
    search_tables.search_mode[LETTER_CASE] = 'g';
    search_tables.search_mode[LETTER_END] = 'e';
    f.search_for(" bar");
    move_cursor_to({0, 7});
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"fOO BAR FOO"}));
    EXPECT_EQ(cursor_position().offset, 7);
    windows.direction = -1;
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"fOO bar FOO"}));
    EXPECT_EQ(cursor_position().offset, 3);
    // Beginning mode going backward: the cursor stays on the match's start.
    search_tables.search_mode[LETTER_END] = 'b';
    f.search_for("foo");
    move_cursor_to({0, 8});
    EXPECT_EQ(do_change_case(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"fOO bar foo"}));
    EXPECT_EQ(cursor_position().offset, 8);
    EXPECT_EQ(check_buffer(), "");
}

TEST(ChangeCase, CountOfCharactersWhileTextIsUtf8)
{
    case_fixture f({"\xc3\xa9" "ab", "c"});
    model.utf8_text = true;
    EXPECT_EQ(do_change_case(2), 0); // "é" (two bytes, unchanged) and "a"
    EXPECT_EQ(buffer_text(), (model_text{"\xc3\xa9" "Ab", "c"}));
    EXPECT_EQ(cursor_position().offset, 3);
    model.utf8_text = false;
}
