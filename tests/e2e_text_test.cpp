// Changing text end to end: the kq binary in a pseudo-terminal with the
// test configuration, every key sent on its own and the emulated screen
// compared with the editor's shadow screen after each.  Typing (also at the
// end of the buffer and with "special-insert"), line breaks, open-line,
// every counted cut with a count and once, each with its undelete, the
// select range highlighted, killed and put back, append, set-copy; EXIT
// writes what the screen showed.  (Overstrike and box cut mode are settings
// that nothing in the test settings file sets yet: the unit tests cover
// them.)
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// EXIT at the Command prompt; the file is written and the program ends.
void exit_editor(e2e::session& s)
{
    s.send_keys("enter-command");
    s.settle();
    s.send_text("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
}

const char CUT_TEXT[] = "alpha beta gamma\nsecond line\nthird\n";

} // namespace

TEST(E2eText, TypingLineBreaksAndOpenLine)
{
    e2e::session s;
    s.write_file("a.txt", "alpha beta\n\tindented\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::run_steps(s, {
        {"", {{2, "alpha beta"}, {3, "        indented"}, {4, "[EOB]"}}, 2, 1},
        {"\"X\"", {{2, "Xalpha beta"}}, 2, 2},
        // The line is broken at the cursor, which goes to the new line.
        {"move-right*5 return", {{2, "Xalpha"}, {3, " beta"}, {4, "        indented"},
                                 {5, "[EOB]"}}, 3, 1},
        {"gold 2 return", {{2, "Xalpha"}, {3, ""}, {4, ""}, {5, " beta"}, {7, "[EOB]"}}, 5, 1},
        // Typing on the end-of-buffer position makes a new last line.
        {"move-to-end-of-file \"new\"", {{6, "        indented"}, {7, "new"}, {8, "[EOB]"}}, 7, 4},
        {"gold 6 5 special-insert", {{7, "newA"}}, 7, 5},
        {"gold 3 !", {{7, "newA!!!"}}, 7, 8},
        // open-line: the line end goes in at the cursor, which stays.
        {"move-up open-line", {{6, ""}, {7, "        indented"}, {8, "newA!!!"}, {9, "[EOB]"}}, 6, 1},
        {"^W", {{2, "Xalpha"}, {5, " beta"}, {6, ""}, {7, "        indented"}}, 6, 1},
    });
    exit_editor(s);
    EXPECT_EQ(s.read_file("a.txt"), "Xalpha\n\n\n beta\n\n\tindented\nnewA!!!\n");
}

// Each counted cut with a count of 3 or 2 (only the last unit goes into its
// buffer and comes back), and once (the undelete restores the text and the
// cursor).
TEST(E2eText, CountedCutsAndTheirUndelete)
{
    struct {
        const char* to_start;   // keys that bring the cursor to the start
        int row, column;        // where that is
        const char* cut;        // the cut with its count
        std::vector<e2e::expected_row> after_cut;
        int cut_row, cut_column;
        const char* undelete;
        std::vector<e2e::expected_row> after_undelete;
        int undo_row, undo_column;
        const char* once;       // the cut once; the undelete restores all
    } cases[] = {
        {"move-right*2", 2, 3, "gold 3 delete-character", {{2, "al beta gamma"}}, 2, 3,
         "undelete-character", {{2, "ala beta gamma"}}, 2, 3, "delete-character"},
        {"move-right*5", 2, 6, "gold 3 delete", {{2, "al beta gamma"}}, 2, 3,
         "undelete-character", {{2, "alp beta gamma"}}, 2, 4, "delete"},
        {"", 2, 1, "gold 2 delete-word", {{2, "gamma"}}, 2, 1,
         "undelete-word", {{2, "beta gamma"}}, 2, 1, "delete-word"},
        {"move-right*11", 2, 12, "gold 2 ^J", {{2, "gamma"}}, 2, 1,
         "undelete-word", {{2, "alpha gamma"}}, 2, 7, "^J"},
        {"move-right*6", 2, 7, "gold 2 delete-line", {{2, "alpha third"}, {3, "[EOB]"}}, 2, 7,
         "undelete-line", {{2, "alpha second line"}, {3, "third"}, {4, "[EOB]"}}, 2, 7,
         "delete-line"},
        {"move-right*6", 2, 7, "gold 2 delete-to-end-of-line", {{2, "alpha "}, {3, "third"}}, 2, 7,
         "undelete-line", {{2, "alpha second line"}, {3, "third"}, {4, "[EOB]"}}, 2, 7,
         "delete-to-end-of-line"},
        {"move-down move-right*3", 3, 4, "gold 2 ^X", {{2, "ond line"}, {3, "third"}, {4, "[EOB]"}},
         2, 1, "undelete-line", {{2, "alpha beta gamma"}, {3, "ond line"}, {4, "third"}}, 3, 1,
         "^X"},
    };
    const std::vector<e2e::expected_row> original = {
        {2, "alpha beta gamma"}, {3, "second line"}, {4, "third"}, {5, "[EOB]"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.cut);
        e2e::session s;
        s.write_file("c.txt", CUT_TEXT);
        ASSERT_TRUE(s.start({"-1", "c.txt"}));
        e2e::run_steps(s, {
            {c.to_start, original, c.row, c.column},
            {c.once, {}, 0, 0},
            {c.undelete, original, c.row, c.column},
            {c.cut, c.after_cut, c.cut_row, c.cut_column},
            {c.undelete, c.after_undelete, c.undo_row, c.undo_column},
        });
        s.send_keys("enter-command");
        s.settle();
        s.send_text("quit\r");
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

// A select range from the second character of the first line to the third
// of the third: highlighted, killed, put back where it was and again at
// the end of the buffer.
TEST(E2eText, SelectKillAndUnkill)
{
    e2e::session s;
    s.write_file("s.txt", "one\ntwo\nthree\nfour\n");
    ASSERT_TRUE(s.start({"-1", "s.txt"}));
    e2e::run_steps(s, {
        {"move-right select", {}, 2, 2},
        {"move-down*2 move-right", {}, 4, 3},
    });
    std::string highlighted;
    for (int row = 2; row <= 5; row++) {
        for (int column = 1; column <= 6; column++)
            highlighted += s.cell_reverse(row, column) ? '#' : '.';
        highlighted += '|';
    }
    // The line ends of the range show as one highlighted cell each.
    EXPECT_EQ(highlighted, ".###..|####..|##....|......|");
    e2e::run_steps(s, {
        {"kill", {{2, "oree"}, {3, "four"}, {4, "[EOB]"}}, 2, 2},
        {"unkill", {{2, "one"}, {3, "two"}, {4, "three"}, {5, "four"}}, 4, 3},
        {"move-to-end-of-file unkill", {{6, "ne"}, {7, "two"}, {8, "th"}, {9, "[EOB]"}}, 8, 3},
    });
    for (int row = 2; row <= 9; row++)
        for (int column = 1; column <= 6; column++)
            EXPECT_FALSE(s.cell_reverse(row, column)) << row << "," << column;
    exit_editor(s);
    EXPECT_EQ(s.read_file("s.txt"), "one\ntwo\nthree\nfour\nne\ntwo\nth\n");
}

// "append" adds to the paste buffer; "set-copy" makes the next cut a copy;
// "kill" without a select range cuts nothing.
TEST(E2eText, AppendAndSetCopy)
{
    e2e::session s;
    s.write_file("p.txt", "alpha beta gamma\nline two\n");
    ASSERT_TRUE(s.start({"-1", "p.txt"}));
    e2e::run_steps(s, {
        {"kill", {{2, "alpha beta gamma"}}, 2, 1},
        {"select move-by-word append", {{2, "beta gamma"}}, 2, 1},
        {"select move-by-word append", {{2, "gamma"}}, 2, 1},
        {"move-to-end-of-line unkill", {{2, "gammaalpha beta"}}, 2, 17},
        {"move-down ^H set-copy delete-line", {{2, "gammaalpha beta"}, {3, "line two"}, {4, "[EOB]"}},
         3, 1},
        {"move-to-end-of-file undelete-line", {{3, "line two"}, {4, "line two"}, {5, "[EOB]"}}, 4, 1},
        // A copy of a select range leaves the text and removes the range.
        {"move-up select move-right*4 set-copy kill move-to-end-of-file unkill",
         {{4, "line two"}, {5, "line"}, {6, "[EOB]"}}, 5, 5},
    });
    exit_editor(s);
    EXPECT_EQ(s.read_file("p.txt"), "gammaalpha beta \nline two\nline two\nline\n");
}
