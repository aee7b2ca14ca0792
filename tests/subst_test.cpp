// SUBST in-process on the memory console: building each changed line once
// gives the text and cursor of going from occurrence to occurrence with the
// cursor (random texts, strings and search modes, line ends in either
// string), references stay sound, an occurrence too long for the rest of
// the buffer takes what is left, and the refusals of the command.
#include "commands/commands.h"
#include "display/display.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/buffer_model.h"
#include "tests/support/console_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct outcome {
    model_text text;
    model_position cursor;
    int modified;
};

// SUBST of string1 by string2 on a fresh window of lines, in mode.
outcome substitute(const model_text& lines, const std::string& string1,
                   const std::string& string2, const char* mode, bool one_at_a_time)
{
    model_start(lines);
    memcpy(search_tables.search_mode, mode, SEARCH_MODE_LETTERS);
    set_block_from_string(&model.search_buffer, string1.data(), static_cast<int>(string1.size()));
    set_block_from_string(&model.paste_buffer, string2.data(), static_cast<int>(string2.size()));
    substitute_all(static_cast<int>(string1.size()), one_at_a_time);
    outcome result = {buffer_text(), cursor_position(), windows.table[0].modified};
    std::string fault = check_buffer();
    EXPECT_EQ(fault, "");
    EXPECT_STREQ(search_tables.search_mode, mode); // letter 1 is given back
    model_finish();
    return result;
}

std::string pick(unsigned* seed, const char* alphabet, int length)
{
    std::string text;
    for (int i = 0; i < length; i++)
        text += alphabet[rand_r(seed) % strlen(alphabet)];
    return text;
}

std::string show(const model_text& text)
{
    std::string out;
    for (const std::string& line : text)
        out += "[" + line + "]";
    return out;
}

// What the next update shows (a note on the bottom row, say).
std::string shown_at_the_update(void)
{
    display_update();
    term_flush();
    return console_memory_take_output();
}

} // namespace

TEST(Subst, ExamplesAndCursor)
{
    struct {
        model_text lines;
        const char* string1;
        const char* string2;
        model_text expected;
        model_position cursor;
    } cases[] = {
        {{"a", "xa", "aa"}, "a", "b", {"b", "xb", "bb"}, {2, 2}},
        {{"a"}, "a", "aa", {"aa"}, {0, 2}},           // inserted text is not searched
        {{"aab"}, "a", "", {"b"}, {0, 0}},            // the very first character
        {{"abc"}, "x", "y", {"abc"}, {0, 0}},         // none: the start of the buffer
        {{"one", "two"}, "e\rt", "E T", {"onE Two"}, {0, 5}},
        {{"a;b;c"}, ";", "\r", {"a", "b", "c"}, {2, 0}},
        {{"ab", "ab"}, "b\ra", "", {"ab"}, {0, 1}},
    };
    for (auto& c : cases) {
        outcome o = substitute(c.lines, c.string1, c.string2, "gbnnnc", false);
        EXPECT_EQ(o.text, c.expected) << c.string1;
        EXPECT_EQ(o.cursor.line, c.cursor.line) << c.string1;
        EXPECT_EQ(o.cursor.offset, c.cursor.offset) << c.string1;
    }
    EXPECT_EQ(substitute({"x"}, "a", "b", "gbnnnc", false).modified, 0);
    EXPECT_EQ(substitute({"a"}, "a", "b", "gennnc", false).modified, 1); // End mode set aside
}

// An occurrence is replaced by the text it matched, however long: a
// regular expression may match fewer or more characters than it has, a
// Word-mode string other blanks and delimiters between its words.
TEST(Subst, TheTextMatchedIsReplaced)
{
    struct {
        model_text lines;
        const char* mode;
        const char* string1;
        model_text expected;
    } cases[] = {
        {{"abbbc"}, "gbnnrc", "b+", {"aXc"}},
        {{"a123z q"}, "gbnnrc", "a.*z", {"X q"}},
        {{"foo,  bar z"}, "gbnnnw", "foo bar", {"X z"}},
        {{"cd", "ab"}, "ebnnrc", "b?x?", {"cd", "aX"}}, // at the very end of the buffer
        {{"foo", "bar z"}, "gbnnnw", "foo bar", {"X z"}}, // words across a line end
    };
    for (const auto& c : cases) {
        for (bool one : {false, true}) {
            outcome o = substitute(c.lines, c.string1, "X", c.mode, one);
            EXPECT_EQ(o.text, c.expected) << c.string1 << (one ? " one at a time" : "");
        }
    }
}

// A SUBST that finds nothing changes nothing: the paste buffer keeps what
// was cut into it and the cursor stays; it says so.  One that finds says
// how many it replaced.  Both are notes that wait for no key.
TEST(Subst, NothingFoundChangesNothing)
{
    model_start({"keep this", "and this"});
    set_block_from_string(&model.paste_buffer, "cut\rtext", 8);
    view.cursor_offset = 3;
    substitute_command("/zzz/y/");
    EXPECT_NE(shown_at_the_update().find("No match: nothing was substituted."), std::string::npos);
    EXPECT_EQ(block_text(&model.paste_buffer), (model_text{"cut", "text"}));
    EXPECT_EQ(cursor_position().line, 0);
    EXPECT_EQ(cursor_position().offset, 3);
    EXPECT_EQ(windows.table[0].modified, 0);
    EXPECT_EQ(buffer_text(), (model_text{"keep this", "and this"}));
    substitute_command("/this/that/");
    EXPECT_NE(shown_at_the_update().find("2 substitutions."), std::string::npos);
    EXPECT_EQ(block_text(&model.paste_buffer), (model_text{"that"}));
    model_finish();
}

TEST(Subst, LinesBuiltOnceAgreeWithOccurrenceByOccurrence)
{
    unsigned seed = 2024;
    const char* modes[] = {"gbnnnc", "ebnnnc", "gbwnnc", "gbnnnw", "gbwnnw", "ebnnrc", "ebnnrw"};
    const char* patterns[] = {"a+", "^a", "b$", "a\\|b", "ab*", "^^", "[ab] ", "a b", "^a b$", "."};
    for (int round = 0; round < 400; round++) {
        model_text lines;
        int count = 1 + rand_r(&seed) % 5;
        for (int i = 0; i < count; i++)
            lines.push_back(pick(&seed, "aab ,?", rand_r(&seed) % 12));
        const char* mode = modes[rand_r(&seed) % (sizeof modes / sizeof *modes)];
        std::string string1 = mode[4] == 'r'
                                  ? patterns[rand_r(&seed) % (sizeof patterns / sizeof *patterns)]
                                  : pick(&seed, "aab ?\r", 1 + rand_r(&seed) % 3);
        std::string string2 = pick(&seed, "xa \r", rand_r(&seed) % 4);
        outcome fast = substitute(lines, string1, string2, mode, false);
        outcome slow = substitute(lines, string1, string2, mode, true);
        std::string label = std::string("mode ") + mode + " s/" + string1 + "/" + string2 +
                            "/ on " + show(lines);
        EXPECT_EQ(fast.text, slow.text) << label;
        EXPECT_EQ(fast.cursor.line, slow.cursor.line) << label;
        EXPECT_EQ(fast.cursor.offset, slow.cursor.offset) << label;
        EXPECT_EQ(fast.modified, slow.modified) << label;
    }
}

// Marks and the select range start on lines that change stay on them.
TEST(Subst, ReferencesStaySound)
{
    model_start({"aaaa", "b", "aaaa"});
    editing.marks[0] = {0, line_at(0), 4};
    editing.marks[1] = {0, line_at(2), 2};
    editing.mark_count = 2;
    windows.select_line = line_at(2);
    windows.select_offset = 3;
    set_block_from_string(&model.search_buffer, "aa", 2);
    set_block_from_string(&model.paste_buffer, "", 0);
    substitute_all(2, false);
    EXPECT_EQ(buffer_text(), (model_text{"", "b", ""}));
    EXPECT_EQ(check_buffer(), "");
    EXPECT_EQ(editing.marks[0].offset, 0);
    EXPECT_EQ(windows.select_offset, 0);
    windows.select_line = nullptr;
    model_finish();
}

TEST(Subst, RefusalsAndTheForm)
{
    model_start({"abc"});
    set_block_from_string(&model.search_buffer, "keep", 4);
    const char* bad[] = {"/a/b", "//b/", "/a", "/"};
    for (const char* argument : bad) {
        push_key(' ', 1); // the key the messages wait for
        substitute_command(argument);
        term_flush();
        std::string shown = console_memory_take_output();
        EXPECT_NE(shown.find("The SUBST command requires a string of the form: /string1/string2/"),
                  std::string::npos)
            << argument;
        EXPECT_NE(shown.find("You can replace '/' with any character not appearing in string1 or "
                             "string2."),
                  std::string::npos)
            << argument;
    }
    EXPECT_EQ(block_text(&model.search_buffer), (model_text{"keep"}));
    // Asked for when the argument is missing; text after the third
    // delimiter does not count; both buffers keep the strings.
    for (char c : std::string(",b,X"))
        push_key(static_cast<signed char>(c), 1);
    push_key(static_cast<signed char>(KEY_SPECIAL_INSERT), '\r');
    for (char c : std::string("Y, ignored"))
        push_key(static_cast<signed char>(c), 1);
    push_key(static_cast<signed char>(KEY_RETURN), 1);
    substitute_command("");
    EXPECT_NE(shown_at_the_update().find("1 substitution."), std::string::npos);
    EXPECT_EQ(buffer_text(), (model_text{"aX", "Yc"}));
    EXPECT_EQ(block_text(&model.search_buffer), (model_text{"b"}));
    EXPECT_EQ(block_text(&model.paste_buffer), (model_text{"X", "Y"}));
    // A directory listing refuses.
    set_window_kind(0, KIND_TEXT, true);
    for (char c : std::string("s/a/b/"))
        push_key(static_cast<signed char>(c), 1);
    push_key(static_cast<signed char>(KEY_RETURN), 1);
    push_key(' ', 1);
    run_line_command();
    term_flush();
    EXPECT_NE(console_memory_take_output().find(
                  "You cannot make substitutions in a directory listing."),
              std::string::npos);
    EXPECT_EQ(buffer_text(), (model_text{"aX", "Yc"}));
    set_window_kind(0, KIND_TEXT, false);
    model_finish();
}
