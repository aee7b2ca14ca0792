// Searching end to end: the kq binary in a pseudo-terminal with the test
// configuration, every key sent on its own and the emulated screen
// compared with the editor's shadow screen after each.  "find" with a
// Return inside the answer and the direction taken from the key that ends
// it, "find-next" both ways with counts, the bell of a search that finds
// nothing, "replace", "substitute" once and with a count, "move-by-page"
// both ways; SUBST's examples and errors at the Command prompt, and a
// SUBST of 1.5 million occurrences that the screen shows at once.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Steps whose keys are typed one at a time.
void run_key_by_key(e2e::session& s, const std::vector<e2e::step>& steps)
{
    e2e::run_steps(s, steps, e2e::pace::key_by_key);
}

void quit_editor(e2e::session& s)
{
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace

// The answer to "Search for" holds a line end typed with Return; the key
// that ends the answer sets the direction.  A search that finds nothing
// rings the bell and leaves the cursor.
TEST(E2eSearch, FindWithReturnInTheAnswer)
{
    e2e::session s;
    s.write_file("f.txt", "first Q\nR second\nthird Q\nR again\nlast Q\n");
    ASSERT_TRUE(s.start({"-1", "f.txt"}));
    run_key_by_key(s, {
        {"find", {{-1, "Search for>", true}}, 24, 12},
        {"\"Q\" return \"R\"", {{-1, "Search for>Q<0d>R", true}}, 24, 18},
        {"enter", {{2, "first Q"}, {24, ""}}, 2, 7},
        {"find-next", {}, 4, 7},
    });
    int bells = s.bells();
    run_key_by_key(s, {{"find-next", {}, 4, 7}});
    EXPECT_EQ(s.bells(), bells + 1);
    // Ended with set-direction-backward: the search goes back.
    run_key_by_key(s, {
        {"move-to-end-of-file find \"Q\" set-direction-backward", {}, 6, 6},
        {"find-next", {}, 4, 7},
    });
    // The prompt keeps its answers: move-up recalls the last one.
    run_key_by_key(s, {
        {"find move-up", {{-1, "Search for>Q", true}}, 24, 13},
        {"move-up", {{-1, "Search for>Q<0d>R", true}}, 24, 18},
        {"set-direction-backward", {}, 2, 7},
    });
    quit_editor(s);
}

TEST(E2eSearch, FindNextBothWaysWithCounts)
{
    e2e::session s;
    s.write_file("n.txt", "ab x AB x ab x ab\nab\n");
    ASSERT_TRUE(s.start({"-1", "n.txt"}));
    run_key_by_key(s, {
        // General mode: AB is found too; the cursor's own match is not.
        {"find \"ab\" enter", {}, 2, 6},
        {"gold 2 find-next", {}, 2, 16},
        {"find-next", {}, 3, 1},
        {"set-direction-backward gold 3 find-next", {}, 2, 6},
        {"find-next", {}, 2, 1},
    });
    int bells = s.bells();
    run_key_by_key(s, {{"find-next", {}, 2, 1}});
    EXPECT_EQ(s.bells(), bells + 1);
    // Exact mode: only the lower-case letters.
    e2e::type_command(s, "set search exact");
    run_key_by_key(s, {{"set-direction-forward find-next", {}, 2, 11}});
    quit_editor(s);
}

// "replace" puts the paste buffer where the match at the cursor was;
// "substitute" does so and goes on to the next match, n times, and rings
// the bell when it runs out.
TEST(E2eSearch, ReplaceAndSubstituteWithACount)
{
    e2e::session s;
    s.write_file("r.txt", "X a a a a a\na\n");
    ASSERT_TRUE(s.start({"-1", "r.txt"}));
    run_key_by_key(s, {
        {"select move-right kill", {{2, " a a a a a"}}, 2, 1},
        {"find \"a\" enter", {}, 2, 2},
        {"replace", {{2, " X a a a a"}}, 2, 3},
        {"replace", {{2, " X a a a a"}}, 2, 3}, // no match at the cursor: nothing
        {"find-next substitute", {{2, " X X a a a"}}, 2, 6},
        {"gold 2 substitute", {{2, " X X X X a"}, {3, "a"}}, 2, 10},
    });
    int bells = s.bells();
    run_key_by_key(s, {{"gold 5 substitute", {{2, " X X X X X"}, {3, "X"}}, 3, 1}});
    EXPECT_EQ(s.bells(), bells + 1);
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("r.txt"), " X X X X X\nX\n");
}

// "change-case", "kill" and "append" on the match at the cursor: the
// changed row is shown at once; in General mode the cursor goes past the
// changed text, in Exact mode it stays.
TEST(E2eSearch, ChangeCaseAndKillOnAMatch)
{
    e2e::session s;
    s.write_file("m.txt", "say Hello, hello\nhello there\n");
    ASSERT_TRUE(s.start({"-1", "m.txt"}));
    run_key_by_key(s, {
        {"find \"hello\" enter", {}, 2, 5},
        {"change-case", {{2, "say hELLO, hello"}}, 2, 10},
        {"find-next change-case", {{2, "say hELLO, HELLO"}}, 2, 17},
    });
    e2e::type_command(s, "set search exact");
    run_key_by_key(s, {
        {"find-next change-case", {{3, "HELLO there"}}, 3, 1},
        // No exact match now: the count path changes one character.
        {"change-case", {{3, "hELLO there"}}, 3, 2},
        {"move-up ^H move-right*4 kill", {{2, "say hELLO, HELLO"}}, 2, 5},
    });
    e2e::type_command(s, "set search general");
    run_key_by_key(s, {
        {"kill", {{2, "say , HELLO"}}, 2, 5},
        {"move-right*2 append", {{2, "say , "}}, 2, 7},
        {"move-down ^H unkill", {{3, "hELLOHELLOhELLO there"}}, 3, 11},
    });
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("m.txt"), "say , \nhELLOHELLOhELLO there\n");
}

// Pages begin with a form feed: forward the next page's first line goes to
// the window's first row with the cursor at the top of the zone; backward
// from inside a page the page's own delimiter is passed, from on one it is
// not.  Without a further delimiter the cursor goes to the end.
TEST(E2eSearch, MoveByPageBothWays)
{
    std::string text;
    for (int i = 1; i <= 60; i++)
        text += (i == 10 || i == 30 || i == 50 ? "\f" : "") + std::string("line ") +
                std::to_string(i) + "\n";
    e2e::session s;
    s.write_file("p.txt", text);
    ASSERT_TRUE(s.start({"-1", "p.txt"}));
    run_key_by_key(s, {
        {"move-by-page", {{2, "<0c>line 10"}, {9, "line 17"}}, 9, 1},
        {"move-by-page", {{2, "<0c>line 30"}, {9, "line 37"}}, 9, 1},
        {"set-direction-backward move-by-page", {{2, "<0c>line 10"}, {9, "line 17"}}, 9, 1},
        {"set-direction-forward move-by-page move-up*7", {{9, "<0c>line 30"}}, 9, 1},
        {"set-direction-backward move-by-page", {{2, "<0c>line 10"}}, 9, 1},
        // Near the end the window shows what there is.
        {"set-direction-forward gold 2 move-by-page", {{13, "<0c>line 50"}, {23, "line 60"},
                                                       {24, "[EOB]"}}, 20, 1},
        {"move-by-page", {{24, "[EOB]"}}, 24, 1},
    });
    quit_editor(s);
}

// SUBST at the Command prompt: the shortcut s/old/new/ and the keyword
// with any delimiter; inserted text is not searched again; the first
// character of the buffer is found; errors give the two messages.
TEST(E2eSearch, SubstExamples)
{
    e2e::session s;
    s.write_file("s.txt", "a\nxa\naa\n");
    ASSERT_TRUE(s.start({"-1", "s.txt"}));
    // Each says how many substitutions it made, in a note on the bottom
    // row that waits for no key.
    e2e::type_command(s, "s/a/aa/");
    e2e::run_steps(s, {{"", {{2, "aa"}, {3, "xaa"}, {4, "aaaa"}, {-1, "4 substitutions."}}, 4, 5}});
    e2e::type_command(s, "subs xaaxbx");
    e2e::run_steps(s, {{"", {{2, "b"}, {3, "xb"}, {4, "bb"}, {-1, "4 substitutions."}}, 4, 3}});
    e2e::type_command(s, "s/b//");
    e2e::run_steps(s, {{"", {{2, ""}, {3, "x"}, {4, ""}, {-1, "4 substitutions."}}, 4, 1}});
    // Afterwards find-next looks for string1 and unkill inserts string2.
    e2e::type_command(s, "s/x/yz/");
    e2e::run_steps(s, {{"", {{-1, "1 substitution."}}}});
    run_key_by_key(s, {{"move-to-top-of-file unkill", {{2, "yz"}, {3, "yz"}, {-1, ""}}, 2, 3}});
    // Fewer than three delimiters, or no string1: two messages at once.
    e2e::type_command(s, "s/a/b");
    e2e::run_steps(s, {{"", {{-3, "The SUBST command requires a string of the form: /string1/string2/"},
                             {-2, "You can replace '/' with any character not appearing in string1 or string2."},
                             {-1, "Press any key to continue...", true}}}});
    e2e::type_keys(s, "space");
    e2e::type_command(s, "s//b/");
    e2e::run_steps(s, {{"", {{-3, "The SUBST command requires a string of the form: /string1/string2/"}}}});
    e2e::type_keys(s, "space");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("s.txt"), "yz\nyz\n\n");
}

// 1.5 million occurrences: the screen is drawn once, at the end, showing
// the cursor after the last replacement.
TEST(E2eSearch, SubstOfMillionsIsShownAtOnce)
{
    std::string line = "q q q q q q q q q q\n"; // ten occurrences a line
    std::string text;
    text.reserve(line.size() * 150000);
    for (int i = 0; i < 150000; i++)
        text += line;
    e2e::session s;
    s.write_file("m.txt", text);
    ASSERT_TRUE(s.start({"-1", "m.txt"}));
    size_t before = s.output().size();
    e2e::type_command(s, "s/q/QQ/");
    e2e::run_steps(s, {{"", {{23, "QQ QQ QQ QQ QQ QQ QQ QQ QQ QQ"}, {24, "1500000 substitutions."}},
                        23, 30},
                       // The note goes with the next key (one that redraws).
                       {"^W", {{23, "QQ QQ QQ QQ QQ QQ QQ QQ QQ QQ"}, {24, "[EOB]"}}, 23, 30}});
    // One screen's worth of output, not one per replacement.
    EXPECT_LT(s.output().size() - before, 8000u);
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    std::string expected;
    for (int i = 0; i < 150000; i++)
        expected += "QQ QQ QQ QQ QQ QQ QQ QQ QQ QQ\n";
    EXPECT_TRUE(s.read_file("m.txt") == expected);
}
