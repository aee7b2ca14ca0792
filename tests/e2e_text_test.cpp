// Changing text end to end: the kq binary in a pseudo-terminal with the
// test configuration, every key sent on its own and the emulated screen
// compared with the editor's shadow screen after each.  Typing (also at the
// end of the buffer and with "special-insert"), line breaks, open-line,
// every counted cut with a count and once, each with its undelete, the
// select range highlighted, killed and put back, append, set-copy; the same
// in overstrike mode and the select range as a rectangle in box cut mode,
// both turned on with SET at the Command prompt (tabs and coded bytes kept
// whole by a rectangle's copy, cut and unkill), with the marks the
// position indicator shows and SHOW's message; EXIT writes what the screen
// showed.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends the keys one by one: blank-separated key names, "name*N" N times,
// and quoted text character by character.
void keys(e2e::session& s, const std::string& names)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find(' ', at);
        if (end == std::string::npos)
            end = names.size();
        std::string word = names.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        size_t star = word.rfind('*');
        if (word[0] == '"') {
            for (size_t i = 1; i + 1 < word.size(); i++)
                words.push_back(std::string("\"") + word[i] + "\"");
        } else if (star != std::string::npos && star > 0) {
            int times = std::stoi(word.substr(star + 1));
            for (int i = 0; i < times; i++)
                words.push_back(word.substr(0, star));
        } else {
            words.push_back(word);
        }
    }
    for (const std::string& key : words) {
        SCOPED_TRACE("key " + key);
        s.send_keys(key);
        s.settle();
        if (s.running())
            s.expect_screen_matches_shadow();
    }
}

// A step table run key by key: each step's checks follow its last key.
void run_key_by_key(e2e::session& s, const std::vector<e2e::step>& steps)
{
    for (size_t i = 0; i < steps.size(); i++) {
        const e2e::step& st = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1) + " (keys: " + st.keys + ")");
        keys(s, st.keys);
        e2e::run_steps(s, {{"", st.rows, st.cursor_row, st.cursor_column}});
    }
}

// A line typed at the Command prompt, key by key.
void command(e2e::session& s, const std::string& line)
{
    SCOPED_TRACE("command " + line);
    std::string names = "enter-command";
    for (char c : line)
        names += c == ' ' ? std::string(" space") : std::string(" \"") + c + "\"";
    keys(s, names + " return");
}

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
    command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
}

const char CUT_TEXT[] = "alpha beta gamma\nsecond line\nthird\n";

} // namespace

TEST(E2eText, TypingLineBreaksAndOpenLine)
{
    e2e::session s;
    s.write_file("a.txt", "alpha beta\n\tindented\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    run_key_by_key(s, {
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
        run_key_by_key(s, {
            {c.to_start, original, c.row, c.column},
            {c.once, {}, 0, 0},
            {c.undelete, original, c.row, c.column},
            {c.cut, c.after_cut, c.cut_row, c.cut_column},
            {c.undelete, c.after_undelete, c.undo_row, c.undo_column},
        });
        command(s, "quit");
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
    run_key_by_key(s, {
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
    run_key_by_key(s, {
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
    run_key_by_key(s, {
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

// ---------------------------------------------------------------------------
// Overstrike and box cut mode, turned on with SET at the Command prompt.

// In overstrike mode every counted cut takes all its units at once into
// its buffer and blanks them, keeping every line end; the undelete writes
// them back over the blanks and leaves the cursor where it was before the
// cut.  A last cut that is not undone shows in the file.
TEST(E2eText, OverstrikeCountedCutsAndTheirUndelete)
{
    struct {
        const char* to_start;   // from the top of the file
        int row, column;
        const char* cut;
        std::vector<e2e::expected_row> after_cut;
        int cut_row, cut_column;
        const char* undelete;
    } cases[] = {
        {"move-right*2", 2, 3, "gold 3 delete-character", {{2, "al    beta gamma"}}, 2, 3,
         "undelete-character"},
        {"move-right*5", 2, 6, "gold 3 delete", {{2, "al    beta gamma"}}, 2, 3,
         "undelete-character"},
        {"", 2, 1, "gold 2 delete-word", {{2, "           gamma"}}, 2, 1, "undelete-word"},
        {"move-right*11", 2, 12, "gold 2 ^J", {{2, "           gamma"}}, 2, 1, "undelete-word"},
        {"move-right*6", 2, 7, "gold 2 delete-line",
         {{2, "alpha"}, {3, ""}, {4, "third"}, {5, "[EOB]"}}, 2, 7, "undelete-line"},
        {"move-right*6", 2, 7, "gold 2 delete-to-end-of-line",
         {{2, "alpha"}, {3, ""}, {4, "third"}, {5, "[EOB]"}}, 2, 7, "undelete-line"},
        {"move-down move-right*3", 3, 4, "gold 2 ^X", {{2, ""}, {3, "   ond line"}, {4, "third"}},
         2, 1, "undelete-line"},
        // A line end is never blanked: "delete" at a line start only moves.
        {"move-down", 3, 1, "delete", {{2, "alpha beta gamma"}, {3, "second line"}}, 2, 17,
         "undelete-character"},
    };
    const std::vector<e2e::expected_row> original = {
        {2, "alpha beta gamma"}, {3, "second line"}, {4, "third"}, {5, "[EOB]"}};
    e2e::session s;
    s.write_file("c.txt", CUT_TEXT);
    ASSERT_TRUE(s.start({"-1", "c.txt"}));
    command(s, "set over on");
    for (auto& c : cases) {
        SCOPED_TRACE(c.cut);
        run_key_by_key(s, {
            {std::string("move-to-top-of-file ") + c.to_start, original, c.row, c.column},
            {c.cut, c.after_cut, c.cut_row, c.cut_column},
            {c.undelete, original, c.row, c.column},
        });
    }
    run_key_by_key(s, {
        {"move-to-top-of-file gold 2 delete-line", {{2, ""}, {3, ""}, {4, "third"}, {5, "[EOB]"}},
         2, 1},
    });
    exit_editor(s);
    EXPECT_EQ(s.read_file("c.txt"), std::string(16, ' ') + "\n" + std::string(11, ' ') + "\nthird\n");
}

// Typing in overstrike mode replaces the character under the cursor and
// goes on past the line's end; "return" breaks nothing: it goes to the
// start of the next line and adds lines only at the end of the buffer.
TEST(E2eText, OverstrikeTypingAndReturn)
{
    e2e::session s;
    s.write_file("o.txt", "abcdef\nxy\n");
    ASSERT_TRUE(s.start({"-1", "-u", "o.txt"}));
    command(s, "set over on");
    run_key_by_key(s, {
        {"", {{1, title_row("o.txt", ">Rec 1,Byt 1,Col 1,Ovr")}}, 2, 1},
        {"move-right \"XYZ\"", {{2, "aXYZef"}, {3, "xy"}}, 2, 5},
        {"\"1234\"", {{2, "aXYZ1234"}}, 2, 9},
        {"gold 3 !", {{2, "aXYZ1234!!!"}}, 2, 12},
        {"return", {{2, "aXYZ1234!!!"}, {3, "xy"}, {4, "[EOB]"}}, 3, 1},
        {"\"Q\"", {{3, "Qy"}}, 3, 2},
        // At the last line "return" adds the lines it needs.
        {"gold 2 return", {{3, "Qy"}, {4, ""}, {5, ""}, {6, "[EOB]"}}, 5, 1},
        {"\"end\"", {{5, "end"}, {6, "[EOB]"}}, 5, 4},
        // Typing on the end-of-buffer position makes a new last line.
        {"move-to-end-of-file \"z\"", {{6, "z"}, {7, "[EOB]"}}, 6, 2},
    });
    exit_editor(s);
    EXPECT_EQ(s.read_file("o.txt"), "aXYZ1234!!!\nQy\n\nend\nz\n");
}

// "append" and "set-copy" in overstrike mode: cut text is blanked and
// collected; "unkill" writes it over what follows the cursor; a copy
// leaves the text alone.
TEST(E2eText, OverstrikeAppendAndSetCopy)
{
    e2e::session s;
    s.write_file("p.txt", "alpha beta gamma\nline two\n");
    ASSERT_TRUE(s.start({"-1", "p.txt"}));
    command(s, "set over on");
    run_key_by_key(s, {
        // The cut text is blanked and the cursor goes back to its start.
        {"select move-by-word append", {{2, "      beta gamma"}}, 2, 1},
        {"move-by-word select move-by-word append", {{2, "           gamma"}}, 2, 7},
        {"move-down ^H unkill", {{2, "           gamma"}, {3, "alpha beta "}}, 3, 12},
        {"^H set-copy delete-line", {{2, "           gamma"}, {3, "alpha beta "}, {4, "[EOB]"}},
         3, 1},
        // At the end of the buffer the lines written over are made first:
        // one for each line of the block, the empty last one included.
        {"move-to-end-of-file undelete-line",
         {{3, "alpha beta "}, {4, "alpha beta "}, {5, ""}, {6, "[EOB]"}}, 4, 1},
        // A copy of a select range leaves the text and removes the range.
        {"move-to-top-of-file move-right*11 select move-right*5 set-copy kill",
         {{2, "           gamma"}}, 2, 17},
        {"move-to-top-of-file unkill", {{2, "gamma      gamma"}}, 2, 6},
    });
    exit_editor(s);
    EXPECT_EQ(s.read_file("p.txt"), "gamma      gamma\nalpha beta \nalpha beta \n\n");
}

// Box cut mode: the select range is a rectangle of display columns,
// highlighted as one; "kill" takes it out (a short line gives the block
// blanks), "unkill" puts it back as a rectangle at the cursor, making lines
// at the end of the buffer; in overstrike mode the rectangle is blanked
// and written back over the blanks.
TEST(E2eText, BoxSelectKillAndUnkill)
{
    e2e::session s;
    s.write_file("b.txt", "abcdefgh\nij\nqrstuvwx\nlast\n");
    ASSERT_TRUE(s.start({"-1", "-u", "b.txt"}));
    command(s, "set box on");
    run_key_by_key(s, {
        {"", {{1, title_row("b.txt", ">Rec 1,Byt 1,Col 1,Box")}}, 2, 1},
        {"move-right*2 select move-down*2 move-right*2", {}, 4, 5},
    });
    EXPECT_EQ(highlight(s, 2, 5, 8), "..###...|..###...|..###...|........|");
    run_key_by_key(s, {
        {"kill", {{2, "abfgh"}, {3, "ij"}, {4, "qrvwx"}, {5, "last"}}, 2, 3},
        {"unkill", {{2, "abcdefgh"}, {3, "ij"}, {4, "qrstuvwx"}, {5, "last"}, {6, "[EOB]"}}, 2, 3},
        {"move-to-end-of-file unkill",
         {{5, "last"}, {6, "cde"}, {7, ""}, {8, "stu"}, {9, "[EOB]"}}, 6, 1},
    });
    std::string plain;
    for (int row = 2; row <= 9; row++)
        plain += "........|";
    EXPECT_EQ(highlight(s, 2, 9, 8), plain);
    command(s, "set over on");
    run_key_by_key(s, {
        {"", {{1, title_row("b.txt", ">Rec 5,Byt 1,Col 1,Ovr,Box")}}, 6, 1},
        {"move-to-top-of-file move-right select move-down move-right*2 kill",
         {{2, "a   efgh"}, {3, "i"}, {4, "qrstuvwx"}}, 2, 2},
        // The rectangle is written over the lines below, each padded to
        // the cursor's column first.
        {"move-down*2 move-right*4 unkill",
         {{2, "a   efgh"}, {3, "i"}, {4, "qrstubcd"}, {5, "last j"}}, 4, 6},
    });
    exit_editor(s);
    EXPECT_EQ(s.read_file("b.txt"), "a   efgh\ni    \nqrstubcd\nlast j  \ncde\n   \nstu\n");
}

// Box cut mode on lines with tabs and coded bytes that the rectangle holds
// whole: a copy changes nothing, a cut takes out exactly those bytes, and
// "unkill" at the same place puts them back, so the file is written back
// byte for byte.
TEST(E2eText, BoxCopyCutAndUnkillKeepTabsAndCodedBytes)
{
    e2e::session s;
    const std::string text = "\x01" "ab\tcd\nefgh\x02\tij\nwxyz1234\tq\n";
    s.write_file("t.txt", text);
    ASSERT_TRUE(s.start({"-1", "t.txt"}));
    command(s, "set box on");
    const std::vector<e2e::expected_row> shown = {
        {2, "<01>ab  cd"}, {3, "efgh<02>        ij"}, {4, "wxyz1234        q"}, {5, "[EOB]"}};
    const std::string columns_5_to_8 = "move-right select move-down*2 move-right*3";
    run_key_by_key(s, {
        {columns_5_to_8 + " set-copy kill", shown, 4, 8},
        {"move-to-top-of-file " + columns_5_to_8 + " kill",
         {{2, "<01>cd"}, {3, "efgh    ij"}, {4, "wxyz    q"}}, 2, 5},
        {"unkill", shown, 2, 5},
    });
    exit_editor(s);
    EXPECT_EQ(s.read_file("t.txt"), text);
}

// SET and SHOW on the screen: the modes' marks in the position indicator
// come and go with SET, and SHOW's line waits for a key above "Press any
// key to continue...", after which the rows it covered are drawn again.
TEST(E2eText, SetAndShowOnScreen)
{
    e2e::session s;
    s.write_file("t.txt", "one\ntwo\n");
    ASSERT_TRUE(s.start({"-1", "-u", "t.txt"}));
    command(s, "set over toggle");
    e2e::run_steps(s, {{"", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Ovr")}}, 2, 1}});
    command(s, "show over");
    e2e::run_steps(s, {{"", {{23, "Overstrike: on"}, {24, "Press any key to continue..."}}}});
    EXPECT_TRUE(s.cell_reverse(23, 1));
    run_key_by_key(s, {
        {"space", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Ovr")}, {2, "one"}, {3, "two"},
                   {4, "[EOB]"}, {23, ""}, {24, ""}}, 2, 1},
    });
    command(s, "set box t");
    e2e::run_steps(s, {{"", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Ovr,Box")}}, 2, 1}});
    command(s, "set over off");
    e2e::run_steps(s, {{"", {{1, title_row("t.txt", ">Rec 1,Byt 1,Col 1,Box")}}, 2, 1}});
    command(s, "set over o");
    e2e::run_steps(s, {{"", {{23, "Ambiguous overstrike status. It matches 'off' and 'on'."},
                             {24, "Press any key to continue..."}}}});
    run_key_by_key(s, {{"space", {{23, ""}, {24, ""}}, 2, 1}});
    command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}
