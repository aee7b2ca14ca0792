// Word fill, C-friendly braces and the matching-character display,
// in-process on the memory console: the fill's joins and breaks (the
// margin's example, paragraphs, long words, the range's last line, UTF-8
// widths, line ends, marks), where a "}" goes (past strings, character
// constants and comments), and which bracket is shown in reverse video,
// across lines and within the window only.
#include "display/display.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"
#include "tests/support/buffer_model.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A fill of the select range from `from` to the cursor at `to`.
struct fill_case {
    const char* name;
    int margin;
    model_text lines;
    model_position from;
    model_position to;
    model_text filled;
    model_position cursor;
};

bool reverse_at(int row, int column)
{
    display_update();
    screen_view v = term_view();
    return v.reverse[(row - 1) * v.columns + (column - 1)] == 1;
}

// Cells in reverse video on the text rows (the title row is reverse).
int reverse_cells(void)
{
    display_update();
    screen_view v = term_view();
    int count = 0;
    for (int i = v.columns; i < v.rows * v.columns; i++)
        count += v.reverse[i] == 1;
    return count;
}

} // namespace

TEST(WordFill, JoinsBreaksAndParagraphs)
{
    fill_case cases[] = {
        {"the margin's example", 20, {"aaa bbb ccc", "ddd eee fff ggg hhh", "after"}, {0, 0},
         {2, 0}, {"aaa bbb ccc ddd eee", "fff ggg hhh", "after"}, {2, 0}},
        {"start after the cursor", 20, {"aaa bbb ccc", "ddd eee fff ggg hhh", "after"}, {2, 0},
         {0, 0}, {"aaa bbb ccc ddd eee", "fff ggg hhh", "after"}, {2, 0}},
        {"paragraphs apart", 20, {"aa bb", "cc", "", "dd", "ee", "end"}, {0, 0}, {5, 0},
         {"aa bb cc", "", "dd ee", "end"}, {3, 0}},
        {"a long word alone", 10, {"short averyveryverylongword tail", "x"}, {0, 0}, {0, 3},
         {"short", "averyveryverylongword", "tail", "x"}, {3, 0}},
        {"the last line untouched", 20, {"a", "b", "c d e f g h i j k l m n o p q"}, {0, 0},
         {2, 3}, {"a b", "c d e f g h i j k l m n o p q"}, {1, 0}},
        {"a word that fits is not joined past the margin", 10, {"aaaa bbbb", "cccc", "x"},
         {0, 0}, {2, 0}, {"aaaa bbbb", "cccc", "x"}, {2, 0}},
        {"to the end of the buffer", 8, {"aa bb cc dd"}, {0, 0}, {1, 0}, {"aa bb", "cc dd"},
         {2, 0}},
        {"an empty range line", 20, {"", "x"}, {0, 0}, {0, 0}, {"", "x"}, {1, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_start(c.lines);
        editing_setup.wrap_margin = c.margin;
        move_cursor_to(c.from);
        select_start();
        move_cursor_to(c.to);
        EXPECT_EQ(do_word_fill(1), 0);
        EXPECT_EQ(buffer_text(), c.filled);
        EXPECT_EQ(cursor_position().line, c.cursor.line);
        EXPECT_EQ(cursor_position().offset, c.cursor.offset);
        EXPECT_EQ(windows.select_line, nullptr);
        EXPECT_TRUE(windows.table[0].modified);
        EXPECT_EQ(check_buffer(), "");
        EXPECT_EQ(check_shadow(), "");
        model_finish();
    }
    model_start({"a"});
    EXPECT_EQ(do_word_fill(1), -1); // no select range
    model_finish();
}

// Words are as wide as they show: two-byte letters take a column each, a
// wide character two.
TEST(WordFill, Utf8WordsByDisplayColumns)
{
    struct {
        model_text lines;
        model_text filled;
    } cases[] = {
        {{"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9", "x"},
         {"\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9\xc3\xa9\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9", "x"}},
        {{"\xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac", "x"},
         {"\xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", "x"}},
    };
    for (auto& c : cases) {
        model_start(c.lines);
        set_text_utf8(true);
        editing_setup.wrap_margin = 10;
        select_start(); // a range within the line: the line alone
        ASSERT_EQ(do_word_fill(1), 0);
        EXPECT_EQ(buffer_text(), c.filled);
        EXPECT_EQ(check_buffer(), "");
        set_text_utf8(false);
        model_finish();
    }
}

// The lines made keep the file's line ends; a remembered spot follows its
// word.
TEST(WordFill, LineEndsAndMarksFollow)
{
    model_start({"one two three four", "five", "end"});
    set_buffer_format(windows.current_head, FORMAT_CRLF);
    for (line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
        l->flags |= LINE_CR_END;
    editing_setup.wrap_margin = 16;
    move_cursor_to({1, 1});
    dispatch_key(static_cast<signed char>(KEY_MARK_SPOT), 1); // inside "five"
    move_cursor_to({0, 0});
    select_start();
    move_cursor_to({2, 0});
    ASSERT_EQ(do_word_fill(1), 0);
    EXPECT_EQ(buffer_text(), (model_text{"one two three", "four five", "end"}));
    for (line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
        EXPECT_NE(l->flags & LINE_CR_END, 0);
    EXPECT_EQ(buffer_format(windows.current_head), FORMAT_CRLF);
    ASSERT_EQ(editing.mark_count, 1);
    EXPECT_EQ(index_of(editing.marks[0].line), 1);
    EXPECT_EQ(editing.marks[0].offset, 6);
    EXPECT_EQ(check_buffer(), "");
    model_finish();
}

// One long line broken many times: every piece as the margin gives it, and
// a spot remembered far into the line still on its word.
TEST(WordFill, ALongLineBreaksAtEveryMarginAndMarksFollow)
{
    std::string line;
    for (int i = 0; i < 3000; i++)
        line += (i == 2000 ? "XY" : "ab") + std::string(i < 2999 ? " " : "");
    model_start({line, "end"});
    editing_setup.wrap_margin = 10;
    move_cursor_to({0, 2000 * 3 + 1});
    dispatch_key(static_cast<signed char>(KEY_MARK_SPOT), 1); // inside "XY"
    move_cursor_to({0, 0});
    select_start();
    move_cursor_to({1, 0});
    ASSERT_EQ(do_word_fill(1), 0);
    model_text filled = buffer_text();
    ASSERT_EQ(filled.size(), 1001u);
    for (size_t i = 0; i < 1000; i++)
        EXPECT_EQ(filled[i], i == 666 ? "ab ab XY" : "ab ab ab") << i;
    EXPECT_EQ(filled[1000], "end");
    ASSERT_EQ(editing.mark_count, 1);
    EXPECT_EQ(index_of(editing.marks[0].line), 666);
    EXPECT_EQ(editing.marks[0].offset, 7);
    EXPECT_EQ(check_buffer(), "");
    model_finish();
}

TEST(CFriendlyBraces, WhereTheBraceGoes)
{
    struct {
        const char* name;
        model_text lines;
        model_position cursor;
        model_text result;
        model_position after;
    } cases[] = {
        {"an empty line takes the indentation", {"    if (x) {", ""}, {1, 0},
         {"    if (x) {", "    }"}, {1, 5}},
        {"a blank line too", {"    if (x) {", "  \t"}, {1, 3}, {"    if (x) {", "    }"}, {1, 5}},
        {"a line of code breaks", {"    if (x) {", "    foo();"}, {1, 10},
         {"    if (x) {", "    foo();", "    }"}, {2, 5}},
        {"what follows the cursor follows the brace", {"  {", "  a(); b();"}, {1, 6},
         {"  {", "  a();", "  } b();"}, {2, 3}},
        {"at the end of the buffer", {"\tx {"}, {1, 0}, {"\tx {", "\t}"}, {1, 2}},
        {"nested pairs", {"  a {", "    b {", "    }", ""}, {3, 0},
         {"  a {", "    b {", "    }", "  }"}, {3, 3}},
        {"a string", {"  f() {", "    s = \"{\";", ""}, {2, 0},
         {"  f() {", "    s = \"{\";", "  }"}, {2, 3}},
        {"an escaped quote in a string", {"  f() {", "    s = \"\\\"{\";", ""}, {2, 0},
         {"  f() {", "    s = \"\\\"{\";", "  }"}, {2, 3}},
        {"a character constant", {"  f() {", "    c = '{'; d = '\\'';", ""}, {2, 0},
         {"  f() {", "    c = '{'; d = '\\'';", "  }"}, {2, 3}},
        {"comments", {"  f() {", "    /* { */ x(); // {", "    /* {", "    { */", ""}, {4, 0},
         {"  f() {", "    /* { */ x(); // {", "    /* {", "    { */", "  }"}, {4, 3}},
        {"a lone brace without indentation", {"{", "  x();"}, {1, 6}, {"{", "  x();", "}"},
         {2, 1}},
        {"no indentation and more: as typed", {"int f() {", "  x();"}, {1, 6},
         {"int f() {", "  x();}"}, {1, 7}},
        {"no brace: as typed", {"  x();", "  "}, {1, 2}, {"  x();", "  }"}, {1, 3}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_start(c.lines);
        editing_setup.c_friendly = true;
        editing_setup.auto_tabs = true; // the new line is not indented twice
        move_cursor_to(c.cursor);
        do_typed_character('}', 1);
        EXPECT_EQ(buffer_text(), c.result);
        EXPECT_EQ(cursor_position().line, c.after.line);
        EXPECT_EQ(cursor_position().offset, c.after.offset);
        EXPECT_EQ(check_buffer(), "");
        EXPECT_EQ(check_shadow(), "");
        model_finish();
    }
}

// The partner of a typed bracket is shown in reverse video until the next
// key; only the window's rows are searched.
TEST(MatchingDisplay, PartnerShownUntilTheNextKey)
{
    model_start({"(a)(a", "x"});
    move_cursor_to({0, 5});
    do_typed_character(')', 1);
    EXPECT_TRUE(reverse_at(2, 4)); // the second "("
    EXPECT_EQ(reverse_cells(), 1);
    clear_matching();
    EXPECT_EQ(reverse_cells(), 0);
    EXPECT_EQ(check_shadow(), "");
    model_finish();

    // Across lines, both ways.
    model_start({"[ (", "", "x"});
    move_cursor_to({2, 1});
    do_typed_character(']', 1);
    EXPECT_TRUE(reverse_at(2, 1));
    EXPECT_EQ(reverse_cells(), 1);
    clear_matching();
    move_cursor_to({0, 0});
    do_typed_character('{', 1);
    EXPECT_EQ(reverse_cells(), 0); // no "}" anywhere
    model_finish();

    model_start({"", "a)", "b"});
    do_typed_character('(', 1);
    EXPECT_TRUE(reverse_at(3, 2));
    clear_matching();
    model_finish();

    // A partner below the window is not searched for; nor one while the
    // setting is off or the display switched off.
    model_text many(40, "x");
    many[30] = ")";
    model_start(many);
    do_typed_character('(', 1);
    EXPECT_EQ(reverse_cells(), 0);
    model_finish();
    for (int way = 0; way < 2; way++) {
        model_start({"(", "x"});
        if (way == 0)
            editing_setup.paren_matching = false;
        else
            switch_matching_display();
        move_cursor_to({1, 1});
        do_typed_character(')', 1);
        EXPECT_EQ(reverse_cells(), 0);
        model_finish();
    }
}

// Other pairs from the setting; a window scrolled sideways shows the
// partner at its screen column.
TEST(MatchingDisplay, PairsOfTheSettingAndSidewaysScroll)
{
    model_start({"<x", "y"});
    memcpy(editing_setup.parens, "<>", 3);
    editing_setup.parens_length = 2;
    move_cursor_to({1, 1});
    do_typed_character('>', 1);
    EXPECT_TRUE(reverse_at(2, 1));
    clear_matching();
    model_finish();

    model_start({std::string(100, 'a') + "(" + std::string(20, 'b')});
    move_cursor_to({0, 121});
    view.left_column = 81;
    hint_window(0);
    do_typed_character(')', 1);
    EXPECT_TRUE(reverse_at(2, 101 - 81 + 1));
    EXPECT_EQ(reverse_cells(), 1);
    clear_matching();
    model_finish();
}
