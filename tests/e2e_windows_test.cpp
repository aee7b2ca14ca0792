// The window command end to end: the kq binary in a pseudo-terminal with
// the test configuration, every key sent on its own and the emulated screen
// compared with the editor's shadow screen after each.  Opening windows on
// several files up to the limit and closing them in every position, Move,
// spots of closed windows, growing and shrinking, a second independent view of a buffer, Spawn of a
// command and of the shell, and EXIT and QUIT typed in a second window.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::on_screen;

void window_command(e2e::session& s, const std::string& answer)
{
    SCOPED_TRACE("window command " + answer);
    e2e::type_keys(s, "window-command");
    EXPECT_TRUE(on_screen(s, "Open,Close,Move,Spawn>")) << s.screen_picture();
    e2e::type_text(s, answer);
    e2e::type_keys(s, "return");
}

// "O" (with its options), then the file name at the "Open file" prompt.
void open_window(e2e::session& s, const std::string& name, const std::string& options = "")
{
    window_command(s, "o" + options);
    EXPECT_TRUE(on_screen(s, "Open file>")) << s.screen_picture();
    e2e::type_text(s, name);
    e2e::type_keys(s, "return");
}

// The windows as the screen shows them, top to bottom: "name@title row",
// from the reverse-video title rows that name a file.
std::string layout(e2e::session& s)
{
    std::string out;
    for (int r = 1; r <= s.rows(); r++) {
        std::string text = s.row_text(r);
        if (!s.cell_reverse(r, 1) || text.size() < 5 || text.compare(1, 4, ".txt") != 0)
            continue;
        out += (out.empty() ? "" : " ") + text.substr(0, 1) + "@" + std::to_string(r);
    }
    return out;
}

// Files a.txt .. <last>.txt whose first line is their letter 30 times.
void write_letter_files(e2e::session& s, char last)
{
    for (char c = 'a'; c <= last; c++)
        s.write_file(std::string(1, c) + ".txt", std::string(30, c) + "\n" + c + "2\n");
}

// Every window shows its own file right under its title, and the last
// window ends on the screen's last row with its file's end.
void expect_each_window_shows_its_file(e2e::session& s)
{
    for (int r = 1; r < s.rows(); r++) {
        std::string text = s.row_text(r);
        if (!s.cell_reverse(r, 1) || text.size() < 5 || text.compare(1, 4, ".txt") != 0)
            continue;
        EXPECT_EQ(s.row_text(r + 1), std::string(30, text[0])) << "row " << r + 1 << "\n"
                                                                << s.screen_picture();
    }
}

// QUIT, and "y" to each of the questions whether the changes of a
// window may go.
void leave(e2e::session& s, int changed_windows = 0)
{
    e2e::type_command(s, "quit");
    for (int i = 0; i < changed_windows; i++) {
        EXPECT_TRUE(on_screen(s, "Discard the changes to ")) << s.screen_picture();
        e2e::type_keys(s, "\"y\" return");
    }
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace

// A 25-row screen splits into rows 2..13 and 15..25; windows open until
// the rows run out (the bell); closing the last, a middle and the first
// further window each give their rows to the window above.  Window 0 can
// never be closed, and a selection past the last window is refused.
TEST(E2eWindows, OpenUntilFullAndCloseInEveryPosition)
{
    e2e::launch_options options;
    options.rows = 25;
    e2e::session s(options);
    write_letter_files(s, 'g');
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    open_window(s, "b.txt");
    s.expect_rows({{1, "a.txt"}, {2, std::string(30, 'a')}, {13, ""}, {14, "b.txt"},
                   {15, std::string(30, 'b')}, {16, "b2"}, {17, "[EOB]"}, {25, ""}});
    EXPECT_EQ(s.cursor_row(), 15);
    for (char c = 'c'; c <= 'f'; c++)
        open_window(s, std::string(1, c) + ".txt");
    EXPECT_EQ(layout(s), "a@1 b@5 c@10 d@14 e@18 f@22");
    expect_each_window_shows_its_file(s);

    // Six windows leave too few rows: Open fails with the bell.
    int bells = s.bells();
    window_command(s, "o");
    EXPECT_EQ(s.bells(), bells + 1);
    EXPECT_EQ(s.row_text(25), "[EOB]");

    window_command(s, "c"); // the current, last window
    EXPECT_EQ(layout(s), "a@1 b@5 c@10 d@14 e@18");
    EXPECT_EQ(s.cursor_row(), 19);
    window_command(s, "mll"); // from e up to c
    EXPECT_EQ(s.cursor_row(), 11);
    window_command(s, "c"); // a middle window: d takes its title to the middle row
    EXPECT_EQ(layout(s), "a@1 b@5 d@12 e@18");
    expect_each_window_shows_its_file(s);
    window_command(s, "c"); // b, current since c was closed
    EXPECT_EQ(layout(s), "a@1 d@8 e@18");
    expect_each_window_shows_its_file(s);

    window_command(s, "c"); // the main window is current
    EXPECT_TRUE(on_screen(s, "You cannot close the main window.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    window_command(s, "cnnnnnn");
    EXPECT_TRUE(on_screen(s, "Window improperly selected.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    window_command(s, "cn");
    window_command(s, "C"); // two windows: "C" alone closes window 1 from window 0
    EXPECT_EQ(layout(s), "a@1");
    s.expect_rows({{2, std::string(30, 'a')}, {3, "a2"}, {4, "[EOB]"}, {25, ""}});
    leave(s);
}

// Eight windows at most: a ninth Open, or Spawn of the shell, says so and
// asks again.
TEST(E2eWindows, EightWindowsAtMost)
{
    e2e::launch_options options;
    options.rows = 40;
    e2e::session s(options);
    write_letter_files(s, 'i');
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    for (char c = 'b'; c <= 'h'; c++)
        open_window(s, std::string(1, c) + ".txt");
    EXPECT_EQ(layout(s), "a@1 b@6 c@16 d@21 e@25 f@29 g@33 h@37");
    expect_each_window_shows_its_file(s);
    window_command(s, "o");
    EXPECT_TRUE(on_screen(s, "You must close a window first.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{40, "Open,Close,Move,Spawn>", true}});
    e2e::type_keys(s, "return"); // an empty answer ends the command
    s.expect_rows({{40, "[EOB]"}});
    window_command(s, "s"); // the shell needs a window of its own
    EXPECT_TRUE(on_screen(s, "You must close a window first.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{40, "Open,Close,Move,Spawn>", true}});
    e2e::type_keys(s, "return");
    s.expect_rows({{40, "[EOB]"}});
    leave(s);
}

// Move: alone, the window above (the last from window 0); with letters,
// as far as they say and no further than the last window.  BIGGER and
// SMALLER change the current window's rows, the others keeping three.
TEST(E2eWindows, MoveGrowAndShrink)
{
    e2e::launch_options options;
    options.rows = 25;
    e2e::session s(options);
    write_letter_files(s, 'c');
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    open_window(s, "b.txt");
    open_window(s, "c.txt");
    EXPECT_EQ(layout(s), "a@1 b@14 c@20");
    window_command(s, "m");
    EXPECT_EQ(s.cursor_row(), 15);
    window_command(s, "m");
    EXPECT_EQ(s.cursor_row(), 2);
    window_command(s, "m"); // from window 0: the last window
    EXPECT_EQ(s.cursor_row(), 21);
    window_command(s, "mllll"); // not above window 0
    EXPECT_EQ(s.cursor_row(), 2);
    window_command(s, "mnnnn"); // not past the last window
    EXPECT_EQ(s.cursor_row(), 21);
    window_command(s, "ml");
    e2e::type_command(s, "bigger 4");
    EXPECT_EQ(layout(s), "a@1 b@12 c@22");
    expect_each_window_shows_its_file(s);
    e2e::type_command(s, "smaller 20");
    EXPECT_EQ(layout(s), "a@1 b@15 c@19");
    expect_each_window_shows_its_file(s);
    leave(s);
}

// Spots stay with their windows: closing a window removes its spots, and
// those of the windows below it follow them up.
TEST(E2eWindows, SpotsFollowTheirWindowsWhenOneCloses)
{
    e2e::session s;
    write_letter_files(s, 'c');
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    open_window(s, "b.txt");
    open_window(s, "c.txt");
    EXPECT_EQ(layout(s), "a@1 b@13 c@19");
    e2e::type_keys(s, "move-down mark-spot");
    window_command(s, "m");
    e2e::type_keys(s, "mark-spot");
    window_command(s, "m");
    window_command(s, "cn"); // b, from window 0
    EXPECT_EQ(layout(s), "a@1 c@16");
    e2e::type_keys(s, "return-to-spot");
    EXPECT_EQ(s.cursor_row(), 18);
    e2e::type_text(s, "Z");
    s.expect_rows({{17, std::string(30, 'c')}, {18, "Zc2"}});
    leave(s, 1);
}

// An empty file name opens a second window on a copy of the current
// buffer: changes in one do not reach the other; "-h" shows the copy's
// records in hex, "-i" starts a file on the given line, "-b" (an option or
// a word of the name) reads binary records.
TEST(E2eWindows, SecondIndependentViewAndOpenOptions)
{
    e2e::session s;
    std::string numbered;
    for (int i = 1; i <= 60; i++)
        numbered += "line " + std::to_string(i) + "\n";
    s.write_file("a.txt", "abc\n");
    s.write_file("n.txt", numbered);
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    open_window(s, "");
    s.expect_rows({{1, "a.txt"}, {2, "abc"}, {13, "a.txt"}, {14, "abc"}, {15, "[EOB]"}});
    e2e::type_text(s, "XY");
    s.expect_rows({{2, "abc"}, {14, "XYabc"}});
    window_command(s, "m");
    open_window(s, "", " -h");
    s.expect_rows({{2, "abc"}, {13, "a.txt [modified]"}, {14, "XYabc"}, {19, "a.txt [hex]"},
                   {20, "<61><62><63><0a>"}});
    window_command(s, "c");
    window_command(s, "c");
    // The copy was changed: Close asks, and "n" drops the changes.
    EXPECT_TRUE(on_screen(s, "Save 'a.txt'? (y/n)")) << s.screen_picture();
    e2e::type_keys(s, "\"n\" return");
    open_window(s, "n.txt", " -i40");
    s.expect_rows({{13, "n.txt"}});
    EXPECT_EQ(s.row_text(s.cursor_row()), "line 40");
    open_window(s, "a.txt", " -b");
    s.expect_rows({{19, "a.txt [binary]"}, {20, "abc<0a>"}, {21, "[EOB]"}});
    window_command(s, "c");
    open_window(s, "a.txt -b"); // a "-b" word typed in the name does the same
    s.expect_rows({{19, "a.txt [binary]"}, {20, "abc<0a>"}, {21, "[EOB]"}});
    leave(s);
    EXPECT_EQ(s.read_file("a.txt"), "abc\n");
}

// Spawn of a command: the display is shut down, the command runs as typed
// (here it writes a file), and the whole screen comes back, whatever the
// command wrote on it; the prompt is asked again.  Spawn alone runs the
// shell of the settings file in a "Subprocess" window, closed afterwards.
TEST(E2eWindows, SpawnACommandAndTheShell)
{
    e2e::session s;
    s.write_file("a.txt", "one\ntwo\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    window_command(s, "s echo \"$HOME\" spawned > out.txt; printf 'JUNK\\n'");
    EXPECT_EQ(s.read_file("out.txt"), s.home() + " spawned\n");
    s.expect_rows({{1, "a.txt"}, {2, "one"}, {3, "two"}, {4, "[EOB]"},
                   {-1, "Open,Close,Move,Spawn>", true}});
    EXPECT_FALSE(on_screen(s, "JUNK")) << s.screen_picture();
    e2e::type_keys(s, "return");
    s.expect_rows({{-1, ""}});

    e2e::type_keys(s, "window-command");
    e2e::type_text(s, "s");
    s.send_keys("return"); // the shell owns the screen now: no shadow to compare
    s.settle();
    s.expect_rows({{13, "Subprocess"}});
    s.send_text("echo from the shell > shell.txt\rexit\r");
    s.settle();
    s.expect_screen_matches_shadow();
    EXPECT_EQ(s.read_file("shell.txt"), "from the shell\n");
    s.expect_rows({{1, "a.txt"}, {2, "one"}, {13, ""}, {24, ""}});
    EXPECT_FALSE(on_screen(s, "Subprocess")) << s.screen_picture();
    e2e::type_text(s, "Z");
    s.expect_rows({{2, "Zone"}});
    leave(s, 1);
}

// In PC mode the display comes back the same way: the alternate screen is
// left for the command and entered again, and every cell drawn afresh.
TEST(E2eWindows, SpawnACommandInPcMode)
{
    e2e::launch_options options;
    options.configuration = "e2e-pc.kq";
    e2e::session s(options);
    s.write_file("a.txt", "one\ntwo\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    window_command(s, "s printf 'JUNK\\n' | tee out.txt");
    EXPECT_EQ(s.read_file("out.txt"), "JUNK\n");
    s.expect_rows({{1, "a.txt"}, {2, "one"}, {3, "two"}, {4, "[EOB]"},
                   {-1, "Open,Close,Move,Spawn>", true}});
    EXPECT_FALSE(on_screen(s, "JUNK")) << s.screen_picture();
    e2e::type_keys(s, "return");
    e2e::type_text(s, "Z");
    s.expect_rows({{2, "Zone"}, {-1, ""}});
    leave(s, 1);
}

// "^W" draws every cell again in both modes: what another program wrote on
// the terminal is gone afterwards.
TEST(E2eWindows, RepaintClearsWhatOthersWroteOnTheTerminal)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        e2e::session s(options);
        s.write_file("a.txt", "one\ntwo\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        s.write_to_terminal("\033[3;2HJUNK\033[7m\033[9;40Hreversed\033[0m\033[24;70Hend");
        ASSERT_TRUE(on_screen(s, "JUNK")) << s.screen_picture();
        e2e::type_keys(s, "^W");
        EXPECT_FALSE(on_screen(s, "JUNK")) << s.screen_picture();
        s.expect_rows({{1, "a.txt"}, {2, "one"}, {3, "two"}, {4, "[EOB]"}, {9, ""}, {24, ""}});
        leave(s);
    }
}

// EXIT typed in a second window writes that window's changed file and
// names it, then handles the main window; QUIT typed there writes nothing
// and keeps both bookmarks.
TEST(E2eWindows, ExitAndQuitFromTheSecondWindow)
{
    {
        e2e::session s;
        s.write_file("a.txt", "aaa\n");
        s.write_file("b.txt", "bbb\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        open_window(s, "b.txt");
        e2e::type_text(s, "B");
        e2e::type_command(s, "exit");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_TRUE(on_screen(s, "b.txt, 1 records.")) << s.screen_picture();
        EXPECT_TRUE(on_screen(s, "a.txt, unmodified, not saved.")) << s.screen_picture();
        EXPECT_EQ(s.read_file("b.txt"), "Bbbb\n");
        EXPECT_EQ(s.read_file("a.txt"), "aaa\n");
    }
    e2e::session s;
    s.write_file("a.txt", "aaa\n");
    s.write_file("b.txt", "bbb\nbb2\n");
    s.write_file("b.txt.KQbookmark", "1,0\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    open_window(s, "b.txt");
    e2e::type_keys(s, "move-down");
    e2e::type_text(s, "Q");
    leave(s, 1);
    EXPECT_EQ(s.read_file("b.txt"), "bbb\nbb2\n");
    EXPECT_EQ(s.read_file("b.txt.KQbookmark"), "2,1\n");
}

// A second view of a file with CR LF line ends and no line end after its
// last line is written back in that layout, and its hex view shows the
// file's own bytes.
TEST(E2eWindows, ASecondViewKeepsTheFilesLayout)
{
    e2e::session s;
    s.write_file("d.txt", "one\r\ntwo");
    ASSERT_TRUE(s.start({"-1", "d.txt"}));
    open_window(s, "", " -h");
    s.expect_rows({{1, "d.txt [CRLF]"}, {13, "d.txt [hex]"},
                   {14, "<6f><6e><65><0d><0a><74><77><6f>"}, {15, "[EOB]"}});
    window_command(s, "c");
    open_window(s, "");
    e2e::type_text(s, "X");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("d.txt"), "Xone\r\ntwo");
}
