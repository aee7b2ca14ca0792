// Changing text where the screen is the point: the kq binary in a
// pseudo-terminal with the test configuration, every key sent on its own
// and the emulated screen compared with the editor's shadow screen after
// each.  The select range highlighted, killed and put back; the select
// range as a rectangle in box cut mode, also in overstrike mode, both
// turned on with SET at the Command prompt, with the marks the position
// indicator shows and SHOW's message; EXIT writes what the screen showed.
// What edits do to the text alone is in the silent cases of tests/cases.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Row 1 of a single 80-column window: the title, the indicator at the end.
std::string title_row(const std::string& title, const std::string& indicator)
{
    std::string row = title;
    row.resize(80 - indicator.size(), ' ');
    return row + indicator;
}

// Cells 1..columns of rows first..last: '#' reverse, '.' normal.
std::string highlight(e2e::session& s, int first, int last, int columns)
{
    std::string picture;
    for (int row = first; row <= last; row++) {
        for (int column = 1; column <= columns; column++)
            picture += s.cell_reverse(row, column) ? '#' : '.';
        picture += '|';
    }
    return picture;
}

// EXIT at the Command prompt; the file is written and the program ends.
void exit_editor(e2e::session& s)
{
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace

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
    }, e2e::pace::key_by_key);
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
    }, e2e::pace::key_by_key);
    for (int row = 2; row <= 9; row++)
        for (int column = 1; column <= 6; column++)
            EXPECT_FALSE(s.cell_reverse(row, column)) << row << "," << column;
    exit_editor(s);
    EXPECT_EQ(s.read_file("s.txt"), "one\ntwo\nthree\nfour\nne\ntwo\nth\n");
}

// Box cut mode: the select range is a rectangle of display columns,
// highlighted as one; "kill" takes it out (a short line gives the block
// blanks), "unkill" puts it back as a rectangle at the cursor (blanks that
// would only end a line are left out), making lines at the end of the
// buffer; in overstrike mode the rectangle is blanked and written back
// over the blanks.
TEST(E2eText, BoxSelectKillAndUnkill)
{
    e2e::session s;
    s.write_file("b.txt", "abcdefgh\nij\nqrstuvwx\nlast\n");
    ASSERT_TRUE(s.start({"-1", "-u", "b.txt"}));
    e2e::type_command(s, "set box on");
    e2e::run_steps(s, {
        {"", {{1, title_row("b.txt", ">Rec 1,Byt 1,Col 1,Box")}}, 2, 1},
        {"move-right*2 select move-down*2 move-right*2", {}, 4, 5},
    }, e2e::pace::key_by_key);
    EXPECT_EQ(highlight(s, 2, 5, 8), "..###...|..###...|..###...|........|");
    e2e::run_steps(s, {
        {"kill", {{2, "abfgh"}, {3, "ij"}, {4, "qrvwx"}, {5, "last"}}, 2, 3},
        {"unkill", {{2, "abcdefgh"}, {3, "ij"}, {4, "qrstuvwx"}, {5, "last"}, {6, "[EOB]"}}, 2, 3},
        {"move-to-end-of-file unkill",
         {{5, "last"}, {6, "cde"}, {7, ""}, {8, "stu"}, {9, "[EOB]"}}, 6, 1},
    }, e2e::pace::key_by_key);
    std::string plain;
    for (int row = 2; row <= 9; row++)
        plain += "........|";
    EXPECT_EQ(highlight(s, 2, 9, 8), plain);
    e2e::type_command(s, "set over on");
    e2e::run_steps(s, {
        {"", {{1, title_row("b.txt [modified]", ">Rec 5,Byt 1,Col 1,Ovr,Box")}}, 6, 1},
        {"move-to-top-of-file move-right*3 select move-down move-left kill",
         {{2, "a   efgh"}, {3, "i"}, {4, "qrstuvwx"}}, 2, 2},
        // The rectangle is written over the lines below, each padded to
        // the cursor's column first.
        {"move-down*2 move-right*4 unkill",
         {{2, "a   efgh"}, {3, "i"}, {4, "qrstubcd"}, {5, "last j"}}, 4, 6},
    }, e2e::pace::key_by_key);
    exit_editor(s);
    EXPECT_EQ(s.read_file("b.txt"), "a   efgh\ni \nqrstubcd\nlast j\ncde\n\nstu\n");
}

// SET and SHOW on the screen: the modes' marks in the position indicator
// come and go with SET, and SHOW's line waits for a key above "Press any
// key to continue...", after which the rows it covered are drawn again.
TEST(E2eText, SetAndShowOnScreen)
{
    e2e::session s;
    s.write_file("t.txt", "one\ntwo\n");
    ASSERT_TRUE(s.start({"-1", "-u", "t.txt"}));
    e2e::type_command(s, "set over toggle");
    e2e::run_steps(s, {{"", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Ovr")}}, 2, 1}});
    e2e::type_command(s, "show over");
    e2e::run_steps(s, {{"", {{23, "Overstrike: on"}, {24, "Press any key to continue..."}}}});
    EXPECT_TRUE(s.cell_reverse(23, 1));
    e2e::run_steps(s, {
        {"space", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Ovr")}, {2, "one"}, {3, "two"},
                   {4, "[EOB]"}, {23, ""}, {24, ""}}, 2, 1},
    }, e2e::pace::key_by_key);
    e2e::type_command(s, "set box t");
    e2e::run_steps(s, {{"", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Ovr,Box")}}, 2, 1}});
    e2e::type_command(s, "set over off");
    e2e::run_steps(s, {{"", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Box")}}, 2, 1}});
    e2e::type_command(s, "set over o");
    e2e::run_steps(s, {{"", {{23, "Ambiguous overstrike status. It matches 'off' and 'on'."},
                             {24, "Press any key to continue..."}}}});
    e2e::run_steps(s, {{"space", {{23, ""}, {24, ""}}, 2, 1}}, e2e::pace::key_by_key);
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}
