// The editing loop end to end: the kq binary in a pseudo-terminal with the
// test configuration, checked after every key against the emulated screen
// and the editor's own shadow screen.  Opening a file, every motion command
// with counts and in both directions (with the position indicator of "-u"),
// scrolling a long file by lines and sections, the ends of the file,
// horizontal scrolling of a long line, tabs and coded bytes, hex display,
// the keys a directory listing refuses, spots, further files in windows of
// their own ("-m"), and leaving: "^Z" and QUIT, the File prompt, the
// bookmarks written on the way out and the exit status.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Row 1 of a single window: the title at the left, the position indicator
// ending in the last column.
std::string title_row(const std::string& title, const std::string& indicator, int columns = 80)
{
    std::string row = title;
    row.resize(static_cast<size_t>(columns) - indicator.size(), ' ');
    return row + indicator;
}

std::string numbered_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; i++)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

} // namespace

// Every motion command, with counts and in both directions, on a small
// file: the cursor lands where the motion says, and the indicator agrees.
TEST(E2eEditing, MotionCommandsLandWhereTheySay)
{
    e2e::session s;
    s.write_file("a.txt", "alpha beta, gamma\n\none\ttwo three\nlast line\n");
    ASSERT_TRUE(s.start({"-1", "-u", "a.txt"}));
    auto at = [](const char* indicator) { return e2e::expected_row{1, title_row("a.txt", indicator)}; };
    e2e::run_steps(s, {
        {"", {at(">Rec 1,Byt 1,Col 1"), {2, "alpha beta, gamma"}, {3, ""}, {4, "one     two three"},
              {5, "last line"}, {6, "[EOB]"}, {7, ""}}, 2, 1},
        {"move-right*3", {at(">Rec 1,Byt 4,Col 4")}, 2, 4},
        {"gold 3 move-right", {at(">Rec 1,Byt 7,Col 7")}, 2, 7},
        {"move-by-word", {at(">Rec 1,Byt 13,Col 13")}, 2, 13},
        // To the end of the line, then over the line end.
        {"gold 2 move-by-word", {at(">Rec 2,Byt 1,Col 1")}, 3, 1},
        {"move-down", {at(">Rec 3,Byt 1,Col 1")}, 4, 1},
        {"move-to-end-of-line", {at(">Rec 3,Byt 14,Col 18")}, 4, 18},
        // The goal column survives the empty line.
        {"move-up", {at(">Rec 2,Byt 1,Col 1")}, 3, 1},
        {"move-up", {at(">Rec 1,Byt 18,Col 18")}, 2, 18},
        {"set-direction-backward", {at("<Rec 1,Byt 18,Col 18")}, 2, 18},
        {"move-by-word", {at("<Rec 1,Byt 13,Col 13")}, 2, 13},
        {"move-by-character", {at("<Rec 1,Byt 12,Col 12")}, 2, 12},
        {"set-direction-forward gold 3 move-down", {at(">Rec 4,Byt 10,Col 10")}, 5, 10},
        {"move-by-character*2", {at(">Rec 5,Byt 1,Col 1")}, 6, 1},
        // At the end of the buffer further motion fails and changes nothing.
        {"move-down move-right move-by-word move-to-end-of-line", {at(">Rec 5,Byt 1,Col 1")}, 6, 1},
        {"^H", {at(">Rec 4,Byt 1,Col 1")}, 5, 1},
        {"set-direction-backward move-to-end-of-line", {at("<Rec 3,Byt 14,Col 18")}, 4, 18},
        {"move-by-line", {at("<Rec 3,Byt 1,Col 1")}, 4, 1},
        {"gold 2 move-by-line", {at("<Rec 1,Byt 1,Col 1")}, 2, 1},
        {"set-direction-forward gold 2 move-by-line", {at(">Rec 3,Byt 1,Col 1")}, 4, 1},
        {"move-right*5 gold 2 ^H", {at(">Rec 2,Byt 1,Col 1")}, 3, 1},
        {"move-to-end-of-file", {at(">Rec 5,Byt 1,Col 1")}, 6, 1},
        {"move-to-top-of-file", {at(">Rec 1,Byt 1,Col 1")}, 2, 1},
        {"move-left move-up", {at(">Rec 1,Byt 1,Col 1")}, 2, 1},
        // Spots: the newest spot other than the cursor's own.
        {"mark-spot gold 3 move-down move-right*2 mark-spot return-to-spot",
         {at(">Rec 1,Byt 1,Col 1")}, 2, 1},
        {"return-to-spot", {at(">Rec 4,Byt 3,Col 3")}, 5, 3},
        {"mark-spot return-to-spot", {at(">Rec 1,Byt 1,Col 1")}, 2, 1},
        {"return-to-spot", {at(">Rec 1,Byt 1,Col 1")}, 2, 1},
        {"^W", {at(">Rec 1,Byt 1,Col 1"), {2, "alpha beta, gamma"}, {6, "[EOB]"}}, 2, 1},
    }, e2e::pace::key_by_key);
    EXPECT_TRUE(s.cell_reverse(1, 1));  // the title
    EXPECT_FALSE(s.cell_reverse(1, 6));
    EXPECT_TRUE(s.cell_reverse(1, 80)); // the indicator
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A 10,000-line file: the window scrolls to keep the cursor in the middle
// zone (rows 9..17 of rows 2..24), by lines and by sections, both ways, and
// at the end of the file the end-of-buffer row stops on the last row; in
// terminal mode (line insertion and deletion) and in PC mode (cells).
TEST(E2eEditing, ScrollingByLinesAndSections)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        e2e::session s(options);
        s.write_file("big.txt", numbered_lines(10000));
        ASSERT_TRUE(s.start({"-1", "-u", "big.txt"}));
        auto at = [](const std::string& indicator) {
            return e2e::expected_row{1, title_row("big.txt", indicator)};
        };
        e2e::run_steps(s, {
            {"", {at(">Rec 1,Byt 1,Col 1"), {2, "line 1"}, {24, "line 23"}}, 2, 1},
            {"gold 1 5 move-down", {at(">Rec 16,Byt 1,Col 1"), {2, "line 1"}, {17, "line 16"}}, 17, 1},
            {"move-down", {{2, "line 2"}, {17, "line 17"}, {24, "line 24"}}, 17, 1},
            {"gold 4 move-down", {at(">Rec 21,Byt 1,Col 1"), {2, "line 6"}, {17, "line 21"}}, 17, 1},
            {"move-by-section", {at(">Rec 39,Byt 1,Col 1"), {2, "line 24"}, {17, "line 39"}}, 17, 1},
            {"gold 3 move-by-section", {at(">Rec 93,Byt 1,Col 1"), {2, "line 78"}, {24, "line 100"}},
             17, 1},
            {"set-direction-backward move-by-section",
             {at("<Rec 75,Byt 1,Col 1"), {2, "line 68"}, {9, "line 75"}}, 9, 1},
            {"move-up*3", {at("<Rec 72,Byt 1,Col 1"), {2, "line 65"}, {9, "line 72"}}, 9, 1},
            {"move-to-end-of-file",
             {at("<Rec 10001,Byt 1,Col 1"), {2, "line 9979"}, {23, "line 10000"}, {24, "[EOB]"}}, 24, 1},
            {"move-up*8", {at("<Rec 9993,Byt 1,Col 1"), {2, "line 9979"}, {16, "line 9993"}}, 16, 1},
            {"move-to-top-of-file", {at("<Rec 1,Byt 1,Col 1"), {2, "line 1"}, {24, "line 23"}}, 2, 1},
            {"set-direction-forward gold 9 9 9 9 move-down",
             {at(">Rec 10000,Byt 1,Col 1"), {2, "line 9979"}, {23, "line 10000"}, {24, "[EOB]"}}, 23, 1},
            {"move-down*2", {at(">Rec 10001,Byt 1,Col 1"), {24, "[EOB]"}}, 24, 1},
        }, e2e::pace::key_by_key);
        s.send_keys("^Z \"quit\" return");
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

// A line of 500 characters: reaching the last screen column brings the
// cursor to column 71 (screen_columns - 9), going left of the view to
// column 11, and the view returns to the first column when it can.  The
// scroll keys move the view by a quarter of the screen.
TEST(E2eEditing, HorizontalScrollingOfALongLine)
{
    std::string digits;
    for (int i = 0; i < 50; i++)
        digits += "0123456789";
    e2e::session s;
    s.write_file("wide.txt", digits + "\nshort\n");
    ASSERT_TRUE(s.start({"-1", "-u", "wide.txt"}));
    auto at = [](const std::string& indicator) {
        return e2e::expected_row{1, title_row("wide.txt", indicator)};
    };
    std::string shown_from_10 = digits.substr(9, 80);
    e2e::run_steps(s, {
        {"gold 7 8 move-right", {at(">Rec 1,Byt 79,Col 79"), {2, digits.substr(0, 80)}}, 2, 79},
        // Column 80 is the last screen column: the view moves.
        {"move-right", {at(">Rec 1,Byt 80,Col 71"), {2, shown_from_10}, {3, ""}, {4, ""}}, 2, 71},
        {"move-to-end-of-line", {at(">Rec 1,Byt 501,Col 71"), {2, digits.substr(430)}}, 2, 71},
        {"gold 7 0 move-left", {at(">Rec 1,Byt 431,Col 1")}, 2, 1},
        {"move-left", {at(">Rec 1,Byt 430,Col 11"), {2, digits.substr(419, 80)}}, 2, 11},
        {"move-down", {at(">Rec 2,Byt 6,Col 6"), {2, digits.substr(0, 80)}, {3, "short"},
                       {4, "[EOB]"}}, 3, 6},
        // The goal column came along: back at column 430.
        {"move-up", {at(">Rec 1,Byt 430,Col 71"), {2, digits.substr(359, 80)}}, 2, 71},
        {"^H gold 1 0 5 move-right", {at(">Rec 1,Byt 106,Col 71")}, 2, 71},
        // The view a quarter screen further right; the cursor may leave it.
        {"scroll-left", {at(">Rec 1,Byt 106,Col 51"), {2, digits.substr(55, 80)}}, 2, 51},
        {"scroll-right scroll-right", {at(">Rec 1,Byt 106,Col 91")}, 2, 80},
        {"move-right", {at(">Rec 1,Byt 107,Col 71")}, 2, 71},
        {"^H scroll-left", {at(">Rec 1,Byt 1,Col -19"), {2, digits.substr(20, 80)}}, 2, 1},
        {"move-right", {at(">Rec 1,Byt 2,Col 2"), {2, digits.substr(0, 80)}}, 2, 2},
    }, e2e::pace::key_by_key);
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Tabs go to the next stop of eight, coded bytes take four columns, and in
// a hex window every byte does.
TEST(E2eEditing, TabsAndCodedBytesTakeTheirColumns)
{
    {
        e2e::session s;
        s.write_file("c.txt", "a\tb\x01" "c\x7f\n\x1b[0m\n");
        ASSERT_TRUE(s.start({"-1", "c.txt"}));
        e2e::run_steps(s, {
            {"", {{2, "a       b<01>c<7f>"}, {3, "<1b>[0m"}, {4, "[EOB]"}}, 2, 1},
            {"move-right", {}, 2, 2},
            {"move-right", {}, 2, 9},
            {"move-right", {}, 2, 10},
            {"move-right", {}, 2, 14},
            {"move-right", {}, 2, 15},
            {"move-right", {}, 2, 19},
            {"move-right*2", {}, 3, 5},
            {"move-up", {}, 2, 2},
        }, e2e::pace::key_by_key);
        s.send_keys("^Z \"quit\" return");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    e2e::session s;
    s.write_file("h.bin", "AB\tZ");
    ASSERT_TRUE(s.start({"-1", "-h", "h.bin"}));
    e2e::run_steps(s, {
        {"", {{2, "<41><42><09><5a>"}, {3, "[EOB]"}}, 2, 1},
        {"gold 3 move-right", {}, 2, 13},
    }, e2e::pace::key_by_key);
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A directory listing takes only the keys that mean something there: any
// other rings the bell.  The cursor stays on the name column, and
// "delete-line" marks an entry.
TEST(E2eEditing, DirectoryListingRefusesOtherKeys)
{
    e2e::session s;
    s.write_file("d/one.txt", "1\n");
    s.write_file("d/two.txt", "2\n");
    ASSERT_TRUE(s.start({"-1", "d"}));
    int bells = s.bells();
    e2e::run_steps(s, {
        {"", {{4, "", true}}, 2, 41},
        {"move-down", {}, 3, 41},
    }, e2e::pace::key_by_key);
    std::string title = s.row_text(1);
    EXPECT_EQ(title.substr(title.size() - 3), "/d/");
    EXPECT_EQ(s.row_text(2).substr(40), "..");
    EXPECT_EQ(s.row_text(3).substr(40), "one.txt");
    e2e::run_steps(s, {{"x ^A delete-word", {}, 3, 41}}, e2e::pace::key_by_key);
    EXPECT_EQ(s.bells(), bells + 3);
    e2e::run_steps(s, {{"delete-line", {}, 3, 41}}, e2e::pace::key_by_key);
    EXPECT_TRUE(s.cell_reverse(3, 41));
    e2e::run_steps(s, {{"delete-line move-left", {}, 3, 41}}, e2e::pace::key_by_key);
    EXPECT_FALSE(s.cell_reverse(3, 41));
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Leaving: "^Z" opens the Command prompt and QUIT ends the file; its
// bookmark is rewritten with the cursor's line and offset; with no file
// left the File prompt asks for more, and cancelling it ends the program
// with status 0.
TEST(E2eEditing, LeavingWritesTheBookmarkAndEnds)
{
    e2e::session s;
    s.write_file("a.txt", numbered_lines(40));
    s.write_file("a.txt.KQbookmark", "30,2\n");
    ASSERT_TRUE(s.start({"-u", "a.txt"}));
    e2e::run_steps(s, {
        // Line 30 at the bookmark's offset, the window as full as it goes.
        {"", {{1, title_row("a.txt", ">Rec 30,Byt 3,Col 3")}, {2, "line 19"}, {13, "line 30"},
              {24, "[EOB]"}}, 13, 3},
        {"move-down move-right", {{1, title_row("a.txt", ">Rec 31,Byt 4,Col 4")}}, 14, 4},
        {"^Z", {{-1, "Command>", true}}},
        {"\"quit\" return", {{-1, "File", true}}},
    }, e2e::pace::key_by_key);
    EXPECT_EQ(s.read_file("a.txt.KQbookmark"), "31,3\n");
    EXPECT_TRUE(s.running());
    s.send_keys("enter");
    EXPECT_EQ(s.wait_exit(), 0);
}

// "-m": the next file opens in a window of its own below the first, at its
// bookmark; leaving writes the bookmarks of both windows.
TEST(E2eEditing, FurtherFilesOpenInWindowsOfTheirOwn)
{
    e2e::session s;
    s.write_file("a.txt", numbered_lines(30));
    s.write_file("a.txt.KQbookmark", "1,0\n");
    s.write_file("b.txt", "bee 1\nbee 2\nbee 3\nbee 4\n");
    s.write_file("b.txt.KQbookmark", "3,1\n");
    ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "b.txt"}));
    e2e::run_steps(s, {
        {"", {{1, "a.txt"}, {2, "line 1"}, {12, "line 11"}, {13, "b.txt"}, {14, "bee 1"},
              {18, "[EOB]"}}, 16, 2},
        {"move-down", {{13, "b.txt"}}, 17, 2},
    }, e2e::pace::key_by_key);
    EXPECT_TRUE(s.cell_reverse(13, 1));
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt.KQbookmark"), "1,0\n");
    EXPECT_EQ(s.read_file("b.txt.KQbookmark"), "4,1\n");
}
