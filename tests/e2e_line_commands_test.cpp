// SORT, GREP and PERG, word fill, C-friendly braces and the matching-
// character display end to end: the kq binary in a pseudo-terminal with the
// test configuration, every key sent on its own and the emulated screen
// compared with the editor's shadow screen after each, the files written
// checked, and each edit's journal replayed silently ("-t", no terminal)
// on the original file to the same result.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using e2e::on_screen;

void window_command(e2e::session& s, const std::string& answer)
{
    e2e::type_keys(s, "window-command");
    e2e::type_text(s, answer);
    e2e::type_keys(s, "return");
}

// EXIT, answering a message that waits for a key.
void exit_editor(e2e::session& s)
{
    e2e::type_command(s, "exit");
    s.settle();
    if (s.running())
        e2e::type_keys(s, "space");
    ASSERT_EQ(s.wait_exit(), 0);
}

// The session's journal replayed with "-t" on `file` put back as it was:
// the files named come out as the edit left them.
void expect_replay_gives_the_same(e2e::session& s, const std::string& file,
                                  const std::string& original,
                                  const std::vector<std::string>& written)
{
    std::vector<std::string> results;
    for (const std::string& name : written) {
        results.push_back(s.read_file(name));
        if (name != file)
            unlink(s.path(name).c_str()); // made afresh by the replay
    }
    s.write_file(file, original);
    e2e::program_run run;
    run.argv = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80",
                "-t" + s.home() + "/kq.journal", file};
    run.directory = s.directory();
    run.environment = {"HOME=" + s.home(), "KQ_SCREEN_DUMP"};
    e2e::program_result replay = e2e::run_program(run);
    EXPECT_EQ(replay.status, 0) << replay.output << replay.errors;
    for (size_t i = 0; i < written.size(); i++)
        EXPECT_EQ(s.read_file(written[i]), results[i]) << written[i];
}

std::string real_path(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

} // namespace

// SORT both ways, spelled out only; a select range that ends at a line's
// start leaves that line out and is shown again afterwards.
TEST(E2eLineCommands, SortBothWaysAndASelectRange)
{
    const std::string original = "pear\napple\nBanana\nfig\n";
    e2e::session s;
    s.write_file("f.txt", original);
    ASSERT_TRUE(s.start({"-1", "f.txt"}));
    e2e::type_command(s, "sort");
    s.expect_rows({{2, "Banana"}, {3, "apple"}, {4, "fig"}, {5, "pear"}});
    e2e::type_command(s, "SoRt r");
    s.expect_rows({{2, "pear"}, {3, "fig"}, {4, "apple"}, {5, "Banana"}});
    e2e::type_command(s, "sor");
    EXPECT_TRUE(on_screen(s, "You cannot abbreviate the SORT command; it's too dangerous."));
    e2e::type_keys(s, "space");
    // Lines 2 and 3: from the start of "fig" to the start of "Banana".
    e2e::run_steps(s, {{"move-down select move-down move-down", {}, 5, 1}}, e2e::pace::key_by_key);
    e2e::type_command(s, "sort");
    s.expect_rows({{2, "pear"}, {3, "apple"}, {4, "fig"}, {5, "Banana"}});
    EXPECT_TRUE(s.cell_reverse(3, 1)) << s.screen_picture(); // the range is shown
    exit_editor(s);
    EXPECT_EQ(s.read_file("f.txt"), "pear\napple\nfig\nBanana\n");
    expect_replay_gives_the_same(s, "f.txt", original, {"f.txt"});
}

// A box sort in a CR LF file: keyed by the rectangle's columns, lines too
// short for it first, every line end kept.
TEST(E2eLineCommands, BoxSortKeepsCrLfLineEnds)
{
    const std::string original = "1 zz\r\n2\r\n3 aa\r\n4 mm\r\nlast\r\n";
    e2e::session s;
    s.write_file("b.txt", original);
    ASSERT_TRUE(s.start({"-1", "b.txt"}));
    e2e::type_command(s, "set box on");
    e2e::run_steps(s, {{"move-right move-right select move-down*3 move-right", {}, 5, 4}},
                   e2e::pace::key_by_key);
    e2e::type_command(s, "sort");
    s.expect_rows({{2, "2"}, {3, "3 aa"}, {4, "4 mm"}, {5, "1 zz"}, {6, "last"}});
    exit_editor(s);
    EXPECT_EQ(s.read_file("b.txt"), "2\r\n3 aa\r\n4 mm\r\n1 zz\r\nlast\r\n");
    expect_replay_gives_the_same(s, "b.txt", original, {"b.txt"});
}

// GREP and PERG windows in both GREP modes; Move from a match window goes
// to the line it came from; a match window can be written.
TEST(E2eLineCommands, GrepAndPergWindows)
{
    const std::string original = "a\nb\nc\nb\nd\n";
    e2e::session s;
    s.write_file("g.txt", original);
    ASSERT_TRUE(s.start({"-1", "g.txt"}));
    e2e::type_command(s, "grep b");
    s.expect_rows({{13, "GREP window for string 'b'"},
                   {14, "<skip 1 line>"},
                   {15, "b"},
                   {16, "<skip 1 line>"},
                   {17, "b"},
                   {18, "<skip 1 line>"}});
    EXPECT_EQ(s.cursor_row(), 14);
    e2e::run_steps(s, {{"move-down move-down move-down", {}, 17, 1}}, e2e::pace::key_by_key);
    window_command(s, "m");
    EXPECT_EQ(s.cursor_row(), 5); // the second "b" of window 0
    EXPECT_EQ(s.cursor_column(), 1);
    e2e::type_command(s, "set grep silent");
    e2e::type_command(s, "perg");
    EXPECT_TRUE(on_screen(s, "String to search for"));
    e2e::type_text(s, "b");
    e2e::type_keys(s, "return");
    s.expect_rows({{1, "g.txt", true}, {13, "GREP window for string 'b'"}});
    EXPECT_TRUE(on_screen(s, "PERG window for string 'b'")) << s.screen_picture();
    e2e::type_command(s, "write perg.txt");
    EXPECT_EQ(s.read_file("perg.txt"), "a\nc\nd\n");
    window_command(s, "m"); // to the line of "a"
    EXPECT_EQ(s.cursor_row(), 2);
    e2e::type_command(s, "quit");
    s.settle();
    if (s.running())
        e2e::type_keys(s, "space");
    EXPECT_EQ(s.wait_exit(), 0);
    expect_replay_gives_the_same(s, "g.txt", original, {"perg.txt", "g.txt"});
}

// GREP in a directory listing gives a listing titled by the directory, in
// which Return opens an entry.
TEST(E2eLineCommands, GrepOfAListingIsAListing)
{
    e2e::session s;
    s.write_file("top/apple.txt", "apple\n");
    s.write_file("top/pear.txt", "pear\n");
    s.write_file("top/plum", "plum\n");
    std::string top = real_path(s.path("top"));
    ASSERT_TRUE(s.start({"-1", "top"}));
    e2e::type_command(s, "grep .txt");
    s.expect_rows({{13, top + "/ - GREP window for string '.txt'", true}, {14, "<skip 1 line>"}});
    EXPECT_EQ(s.row_text(15).substr(40), "apple.txt");
    EXPECT_EQ(s.row_text(16).substr(40), "pear.txt");
    EXPECT_EQ(s.row_text(17), "<skip 1 line>");
    e2e::type_keys(s, "move-down move-down return");
    EXPECT_TRUE(on_screen(s, "pear")) << s.screen_picture();
    EXPECT_EQ(s.row_text(s.cursor_row()), "pear");
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Word fill with a wrap margin of 20: two lines joined and broken again,
// the line after the range untouched.
TEST(E2eLineCommands, WordFillToTheMargin)
{
    const std::string original = "aaa bbb ccc\nddd eee fff ggg hhh\nnot in the range at all\n";
    e2e::session s;
    s.write_file("p.txt", original);
    ASSERT_TRUE(s.start({"-1", "p.txt"}));
    e2e::type_command(s, "set wrap 20");
    e2e::run_steps(s,
                   {
                       {"select move-down move-down", {}, 4, 1},
                       {"word-fill",
                        {{2, "aaa bbb ccc ddd eee"}, {3, "fff ggg hhh"}, {4, "not in the range at all"}},
                        4, 1},
                   },
                   e2e::pace::key_by_key);
    exit_editor(s);
    EXPECT_EQ(s.read_file("p.txt"), "aaa bbb ccc ddd eee\nfff ggg hhh\nnot in the range at all\n");
    expect_replay_gives_the_same(s, "p.txt", original, {"p.txt"});
}

// C-friendly braces and the partner of a typed bracket, shown until the
// next key, also across lines; not at all with the setting off.
TEST(E2eLineCommands, BracesAndMatchingBrackets)
{
    const std::string original = "    if (x) {\n\nf(a,\n  b\n";
    e2e::session s;
    s.write_file("c.c", original);
    ASSERT_TRUE(s.start({"-1", "c.c"}));
    e2e::type_command(s, "set cfriendly on");
    e2e::run_steps(s,
                   {
                       {"move-down \"}\"", {{3, "    }"}}, 3, 6},
                       {"\" (a)\"", {{3, "    } (a)"}}, 3, 10},
                   },
                   e2e::pace::key_by_key);
    EXPECT_TRUE(s.cell_reverse(3, 7)) << s.screen_picture(); // the "(" of "(a)"
    e2e::run_steps(s, {{"move-left", {}, 3, 9}}, e2e::pace::key_by_key);
    EXPECT_FALSE(s.cell_reverse(3, 7));
    e2e::run_steps(s, {{"move-down move-down \")\"", {{5, "  b)"}}, 5, 5}},
                   e2e::pace::key_by_key);
    EXPECT_TRUE(s.cell_reverse(4, 2)) << s.screen_picture(); // the "(" of "f(a,"
    e2e::type_command(s, "set close off");
    e2e::run_steps(s, {{"\")\"", {{5, "  b))"}}, 5, 6}}, e2e::pace::key_by_key);
    EXPECT_FALSE(s.cell_reverse(4, 2));
    exit_editor(s);
    EXPECT_EQ(s.read_file("c.c"), "    if (x) {\n    } (a)\nf(a,\n  b))\n");
    expect_replay_gives_the_same(s, "c.c", original, {"c.c"});
}
