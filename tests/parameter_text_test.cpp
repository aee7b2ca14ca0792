// Parameters in the settings file's form: the text STORE appends for a
// missing key, values read from settings text by kind (switches by their
// first letter, the case change word, search letters completed from the
// default, numbers by a decimal scan), the escape both ways, and the reset
// that gives every row of the parameter table its default again.
#include "commands/commands.h"
#include "editing/editing.h"
#include "search/search.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string GS(1, '\x1d');

struct ParameterText : clean_state_test {
    static bool set_from(const char* keyword, const std::string& text)
    {
        return set_parameter_from_setting(parameter_number(keyword), text.data(),
                                          static_cast<int>(text.size()));
    }
    static std::string text_of(const char* keyword)
    {
        return parameter_setting_text(parameter_number(keyword));
    }
};

} // namespace

// What STORE writes for each setting key the file lacks.
TEST_F(ParameterText, DefaultsInTheSettingsForm)
{
    struct {
        const char* key;
        std::string text;
    } cases[] = {
        {"shell=", "/bin/csh"},
        {"wrap=", "80"},
        {"section=", "18"},
        {"word=", GS + "032" + GS + "009,.+=-*/[]{}()" + GS + "010" + GS + "011" + GS + "012" +
                      GS + "013"},
        {"page=", GS + "012"},
        {"paragraph=", GS + "013" + GS + "013"},
        {"search=", "gbnnn"},
        {"stable=", "~/categories.st"},
        {"close=", "y"},
        {"parens=", "(){}[]"},
        {"defext=", "c h f"},
        {"auto=", "n"},
        {"cfriendly=", "n"},
        {"boxmode=", "n"},
        {"wraparound=", "n"},
        {"casechange=", "Opposite"},
        {"overstrike=", "n"},
        {"grepmode=", "verbose"},
        {"wildcard=", "?"},
        {"utf8=", "locale"},
        {"indicator=", "n"},
        {"hint=", "off"},
        {"hintline=", ""},
        {"searchreturn=", "n"},
        {"undo=", "256M"},
    };
    int keyed = 0;
    for (int i = 0; i < parameter_count; i++) {
        const parameter_row& row = parameter_table[i];
        if (!row.setting_key || row.kind == VALUE_TAB_SETUP || row.kind == VALUE_KEYS)
            continue;
        keyed++;
        bool listed = false;
        for (const auto& c : cases) {
            if (std::string(c.key) != row.setting_key)
                continue;
            listed = true;
            EXPECT_EQ(parameter_default_setting_text(i), c.text) << c.key;
        }
        EXPECT_TRUE(listed) << row.setting_key;
    }
    EXPECT_EQ(keyed, 25);
}

TEST_F(ParameterText, ValuesReadFromSettingsText)
{
    struct {
        const char* keyword;
        std::string text;
        bool accepted;
        std::string shown; // SHOW's text afterwards
    } cases[] = {
        {"sear", "e", true, "<Exact> <Beginning> <No wild> <No table> <No Regex> <Character> "},
        {"sear", "gbntncx", true,
         "<General> <Beginning> <No wild> <Table> <No Regex> <Character> "},
        {"sear", "", true, "<General> <Beginning> <No wild> <No table> <No Regex> <Character> "},
        {"clos", "yes", true, "on"},
        {"clos", "Y", true, "on"},
        {"clos", "no", true, "off"},
        {"clos", "", true, "off"},
        {"auto", "y", true, "on"},
        {"auto", "x", true, "off"},
        {"case", "Lower", true, "Lower"},
        {"case", "Capitalize it", true, "Capitalize"},
        {"case", "lower", false, "Opposite"},
        {"case", "", false, "Opposite"},
        {"grep", "Silent", true, "silent"},
        {"grep", "loud", true, "verbose"},
        {"wrap", "  -12 columns", true, "-12"},
        {"wrap", "", false, "80"},
        {"sect", "x", false, "18"},
        {"wild", "*?", true, "*"},
        {"shel", "/bin/sh -e ", true, "/bin/sh -e "},
        // Parenthesis pairs are decoded when read and shown as they are.
        {"pare", "<>" + GS + "040)", true, "<>()"},
        {"page", GS + "012" + GS + "012", true, "<0c><0c>"},
    };
    for (const auto& c : cases) {
        reset_for_test();
        EXPECT_EQ(set_from(c.keyword, c.text), c.accepted) << c.keyword << "=" << c.text;
        EXPECT_EQ(parameter_shown_text(parameter_number(c.keyword)), c.shown)
            << c.keyword << "=" << c.text;
    }
    // An empty wildcard is the NUL character.
    EXPECT_TRUE(set_from("wild", ""));
    EXPECT_EQ(search_tables.wildcard, '\0');
    EXPECT_EQ(text_of("wild"), "");
}

// A blank and a line feed are stored escaped and read back the same; the
// word-delimiter table follows what was read.  Escapes cut short at the end
// of the text stand for themselves.
TEST_F(ParameterText, EscapesBothWays)
{
    ASSERT_TRUE(set_from("word", GS + "032" + GS + "010"));
    EXPECT_EQ(std::string(parameters.word_delimiters, parameters.word_delimiter_count), " \n");
    EXPECT_EQ(text_of("word"), GS + "032" + GS + "010");
    EXPECT_TRUE(is_word_delimiter('\n'));
    EXPECT_FALSE(is_word_delimiter(','));

    EXPECT_EQ(escape_setting("a\x7f\x80\xff", 4), "a\x7f" + GS + "128" + GS + "255");
    EXPECT_EQ(unescape_setting((GS + "300x").data(), 5), std::string("\x2c" "x"));
    EXPECT_EQ(unescape_setting((GS + "03").data(), 3), GS + "03");
    EXPECT_EQ(unescape_setting(GS.data(), 1), GS);

    // Parenthesis pairs are decoded when read and so escaped when written.
    ASSERT_TRUE(set_from("pare", "<>" + GS + "040)" + GS + "032"));
    EXPECT_EQ(text_of("pare"), "<>()" + GS + "032");
    // A value longer than its room is refused, not cut.
    EXPECT_TRUE(set_from("page", std::string(16, 'x')));
    EXPECT_FALSE(set_from("page", std::string(17, 'x')));
    EXPECT_EQ(editing_setup.page_length, 16);
    EXPECT_FALSE(set_from("shel", std::string(256, 's')));
    EXPECT_FALSE(set_from("wrap", "99999999999"));
    EXPECT_EQ(editing_setup.wrap_margin, DEFAULT_WRAP_MARGIN);
}

// Every value changed, then the reset: each row has its default again,
// the parameters kept by editing as well as those kept here.
TEST_F(ParameterText, ResetGivesEveryRowItsDefault)
{
    const char* changes[][2] = {
        {"shel", "/bin/sh"}, {"wrap", "9"},       {"sect", "-2"},   {"word", "x"},
        {"page", "y"},       {"para", "z"},       {"sear", "ee"},   {"stab", "t.st"},
        {"clos", "n"},       {"pare", "<>"},      {"defa", "txt"},  {"auto", "y"},
        {"cfri", "y"},       {"box ", "y"},       {"awrp", "y"},    {"case", "Upper"},
        {"over", "y"},       {"grep", "silent"},  {"wild", "#"},
    };
    std::string before[64];
    for (int i = 0; i < parameter_count; i++)
        before[i] = parameter_setting_text(i);
    for (const auto& change : changes) {
        ASSERT_TRUE(set_from(change[0], change[1])) << change[0];
        EXPECT_NE(text_of(change[0]), before[parameter_number(change[0])]) << change[0];
    }
    reset_parameters();
    for (int i = 0; i < parameter_count; i++)
        EXPECT_EQ(parameter_setting_text(i), before[i]) << parameter_table[i].keyword;
    EXPECT_TRUE(is_word_delimiter(' '));
    EXPECT_FALSE(is_word_delimiter('x'));
}
