// The editor as a citizen of a modern terminal, through the kq binary in a
// pseudo-terminal and an independent emulator: bracketed paste (inserted
// as typed text in one step, replayed from the journal to the same text),
// the window following the terminal's size, and the modes the editor sets
// on the terminal and gives back.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <string>
#include <vector>

namespace {

void exit_editor(e2e::session& s)
{
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
}

std::string bracketed(const std::string& text)
{
    return "\033[200~" + text + "\033[201~";
}

// 2,000 indented lines with LF line ends, some with bytes a key would make
// something of (a tab, a brace, ESC sequences, a gold prefix).
std::string indented_lines(int count)
{
    std::string text;
    for (int i = 0; i < count; i++) {
        text += std::string(static_cast<size_t>(i % 7) * 2, ' ');
        text += i % 5 == 0 ? "\tif (x) {" : "line " + std::to_string(i);
        if (i % 97 == 0)
            text += " \033[A\033OP1}";
        text += "\n";
    }
    return text;
}

} // namespace

// With auto indent and overstrike on, a paste goes in as it was pasted:
// no indentation added, nothing typed over, every byte its own; the screen
// follows and the file after EXIT is the text.
TEST(E2eTerminal, BracketedPasteInsertsTheTextAsItWas)
{
    e2e::session s;
    s.write_file("p.txt", "before\nafter\n");
    ASSERT_TRUE(s.start({"-1", "p.txt"}));
    e2e::type_command(s, "set auto on");
    e2e::type_command(s, "set over on");
    std::string pasted = indented_lines(2000);
    s.send_keys("move-down");
    s.send_bytes(bracketed(pasted));
    ASSERT_TRUE(s.settle());
    s.expect_screen_matches_shadow();
    e2e::type_command(s, "set over off");
    exit_editor(s);
    EXPECT_EQ(s.read_file("p.txt"), "before\n" + pasted + "after\n");
}

// CR, LF and CR LF all end lines; the cursor stands after the text.
TEST(E2eTerminal, PastedLineEndsOfEveryKindBreakLines)
{
    e2e::session s;
    s.write_file("q.txt", "[]\n");
    ASSERT_TRUE(s.start({"-1", "q.txt"}));
    s.send_keys("move-right");
    s.send_bytes(bracketed("one\rtwo\r\nthree\nfour"));
    e2e::run_steps(s, {{"\"!\"", {{2, "[one"}, {3, "two"}, {4, "three"}, {5, "four!]"}}, 5, 6}});
    exit_editor(s);
    EXPECT_EQ(s.read_file("q.txt"), "[one\ntwo\nthree\nfour!]\n");
}

// The journal holds the paste as one key: replaying it ("-t", no terminal)
// gives the same text.
TEST(E2eTerminal, APasteReplaysFromTheJournal)
{
    std::string pasted = indented_lines(300);
    e2e::session s;
    s.write_file("r.txt", "x\n");
    ASSERT_TRUE(s.start({"-1", "r.txt"}));
    s.send_bytes(bracketed(pasted));
    ASSERT_TRUE(s.settle());
    exit_editor(s);
    ASSERT_EQ(s.read_file("r.txt"), pasted + "x\n");
    std::string journal = s.home() + "/kq.journal";
    EXPECT_LT(s.read_file(journal).size(), pasted.size() * 5); // three bytes to a pair

    s.write_file("r.txt", "x\n");
    e2e::program_run run;
    run.argv = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80",
                "-t" + journal, "r.txt"};
    run.directory = s.directory();
    run.environment = {"HOME=" + s.home(), "KQ_SCREEN_DUMP"};
    e2e::program_result replay = e2e::run_program(run);
    EXPECT_EQ(replay.status, 0) << replay.output << replay.errors;
    EXPECT_EQ(s.read_file("r.txt"), pasted + "x\n");
}

namespace {

std::string numbered(const std::string& word, int count)
{
    std::string text;
    for (int i = 1; i <= count; i++)
        text += word + " " + std::to_string(i) + "\n";
    return text;
}

} // namespace

// The terminal shrinks and grows while two windows are open: each time the
// screen equals the shadow screen, which has the terminal's size, each
// window keeps its share of the rows with its title and its text, and the
// cursor stays on the same character.
TEST(E2eTerminal, TheWindowsFollowTheTerminalsSize)
{
  for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
    SCOPED_TRACE(configuration);
    e2e::launch_options options;
    options.configuration = configuration;
    options.rows_text = "0"; // the terminal's size, not a fixed one
    options.columns_text = "0";
    e2e::session s(options);
    s.write_file("a.txt", numbered("alpha", 60));
    s.write_file("b.txt", numbered("beta", 60));
    ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "b.txt"}));
    e2e::run_steps(s, {
        {"move-down*5 move-right*3", {{1, "a.txt"}, {2, "alpha 1"}, {13, "b.txt"}, {14, "beta 1"}},
         19, 4},
    });
    struct {
        int rows, columns, title, cursor_row;
    } sizes[] = {{20, 60, 11, 17}, {50, 132, 26, 32}, {24, 80, 13, 19}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        s.resize(size.rows, size.columns);
        ASSERT_TRUE(s.settle());
        e2e::shadow_screen shadow = s.read_shadow();
        EXPECT_EQ(shadow.rows, size.rows);
        EXPECT_EQ(shadow.columns, size.columns);
        e2e::run_steps(s, {{"", {{1, "a.txt"}, {2, "alpha 1"}, {size.title, "b.txt"},
                                 {size.title + 1, "beta 1"}, {size.cursor_row, "beta 6"}},
                            size.cursor_row, 4}});
        EXPECT_TRUE(s.cell_reverse(size.title, 1));
    }
    e2e::run_steps(s, {{"\"X\"", {{19, "betXa 6"}}, 19, 5}});
    exit_editor(s);
    EXPECT_EQ(s.read_file("b.txt"), "beta 1\nbeta 2\nbeta 3\nbeta 4\nbeta 5\nbetXa 6\n" +
                                        numbered("beta", 60).substr(42));
  }
}

// A size given on the command line stays, whatever the terminal does.
TEST(E2eTerminal, AGivenSizeStaysFixed)
{
    e2e::launch_options options;
    options.rows_text = "20";
    options.columns_text = "70";
    e2e::session s(options);
    s.write_file("a.txt", numbered("alpha", 30));
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    s.resize(30, 100);
    ASSERT_TRUE(s.settle());
    e2e::run_steps(s, {{"move-down", {{1, "a.txt"}, {20, "alpha 19"}}, 3, 1}});
    EXPECT_EQ(s.read_shadow().rows, 20);
    EXPECT_EQ(s.read_shadow().columns, 70);
    exit_editor(s);
}

// "^W" puts right a screen that something else wrote over, in terminal
// mode and in PC mode alike.
TEST(E2eTerminal, RepaintPutsADisturbedScreenRight)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        e2e::session s(options);
        s.write_file("a.txt", numbered("alpha", 30));
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        s.disturb_screen("\033[5;1Hsomething else wrote here\033[H\033[7mand here");
        EXPECT_EQ(s.row_text(5), "something else wrote here");
        e2e::run_steps(s, {{"^W", {{1, "a.txt"}, {5, "alpha 4"}}, 2, 1}});
        exit_editor(s);
    }
}

// Stopped from outside (SIGTSTP) the editor leaves the display as it found
// it, and when it goes on (SIGCONT) it takes the terminal back and paints
// the screen again.
TEST(E2eTerminal, StoppingAndGoingOnLeavesAndRetakesTheDisplay)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        e2e::session s(options);
        s.write_file("a.txt", numbered("alpha", 30));
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        EXPECT_NE(s.output().find("\033[?2004h"), std::string::npos);
        size_t before = s.output().size();
        s.send_signal(SIGTSTP);
        ASSERT_TRUE(s.wait_until([&]() {
            return s.output().find("\033[?2004l", before) != std::string::npos;
        }));
        s.disturb_screen("\033[H\033[2Jthe shell's screen");
        size_t stopped = s.output().size();
        s.send_signal(SIGCONT);
        ASSERT_TRUE(s.wait_until([&]() {
            return s.output().find("\033[?2004h", stopped) != std::string::npos;
        }));
        ASSERT_TRUE(s.settle());
        e2e::run_steps(s, {{"move-down", {{1, "a.txt"}, {2, "alpha 1"}}, 3, 1}});
        exit_editor(s);
        EXPECT_NE(s.output().rfind("\033[?2004l"), std::string::npos);
    }
}

// xterm's mode 1035 is left as it was found: PC mode resets it while it
// runs and then sets it again only when it was set (or not known); in
// terminal mode the configuration's strings handle it, and what was found
// is put back after them.
TEST(E2eTerminal, Mode1035IsLeftAsItWasFound)
{
    struct {
        const char* configuration;
        int found;
        const char* last; // the last report of the mode the program sends
    } cases[] = {
        {"e2e-pc.kq", 2, "\033[?1035l"}, {"e2e-pc.kq", 1, "\033[?1035h"},
        {"e2e-pc.kq", -1, "\033[?1035h"}, {"e2e.kq", 2, "\033[?1035l"},
        {"e2e.kq", 1, "\033[?1035h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.configuration) + " found " + std::to_string(c.found));
        e2e::launch_options options;
        options.configuration = c.configuration;
        options.mode_1035 = c.found;
        e2e::session s(options);
        s.write_file("a.txt", "one\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        if (std::string(c.configuration) == "e2e-pc.kq") {
            EXPECT_NE(s.output().find("\033[?1035l"), std::string::npos);
        }
        exit_editor(s);
        size_t set = s.output().rfind("\033[?1035h");
        size_t reset = s.output().rfind("\033[?1035l");
        size_t last = set == std::string::npos ? reset
                      : reset == std::string::npos ? set
                                                   : std::max(set, reset);
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(s.output().substr(last, 9), c.last);
    }
}

// The editor asks the terminal how mode 1035 stands but never waits for
// the answer: a terminal that does not answer gets the first screen at
// once (the program waits for a key in a read of the terminal, not in a
// wait for the answer), and answers that come late, between keys, are
// taken out of the keys: nothing of them is typed, nothing rings, and
// the mode they report is left as it was found.
TEST(E2eTerminal, TheTerminalsAnswersAreNeverAwaited)
{
    e2e::launch_options options;
    options.configuration = "e2e-pc.kq";
    options.answer = false;
    options.mode_1035 = 2;
    e2e::session s(options);
    s.write_file("a.txt", "one\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    EXPECT_EQ(s.row_text(2), "one") << s.screen_picture();
    std::string answers = s.take_held_answers();
    EXPECT_NE(answers.find("\033[?1035;2$y"), std::string::npos);
    e2e::run_steps(s, {{"\"x\"", {{2, "xone"}}, 2, 2}});
    s.send_bytes(answers + "y");
    s.settle();
    EXPECT_EQ(s.row_text(2), "xyone") << s.screen_picture();
    EXPECT_EQ(s.bells(), 0);
    exit_editor(s);
    EXPECT_EQ(s.read_file("a.txt"), "xyone\n");
    size_t reset = s.output().rfind("\033[?1035l");
    ASSERT_NE(reset, std::string::npos);
    EXPECT_EQ(s.output().find("\033[?1035h", reset), std::string::npos);
}

namespace {

// Latin, Greek, a wide CJK character, e with a combining acute, a wide
// emoji, a byte of no character, and z.
const std::string MIXED = "A\xc3\xa9\xce\xb1\xe4\xb8\xad" "e\xcc\x81\xf0\x9f\x98\x80\xff" "z";

e2e::launch_options utf8_options(const char* configuration = "e2e.kq")
{
    e2e::launch_options options;
    options.utf8 = true;
    options.configuration = configuration;
    return options;
}

} // namespace

// In a UTF-8 locale each character takes its columns (two for the wide
// ones, none for the mark, four for the stray byte's code) and the cursor
// goes by whole characters; Backspace and delete-character take whole
// characters, a typed character is one; the file is the bytes typed.
TEST(E2eTerminal, Utf8TextShowsAsCharacters)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::session s(utf8_options(configuration));
        s.write_file("u.txt", MIXED + "\n" + "0123456789abcdef\n");
        ASSERT_TRUE(s.start({"-1", "u.txt"}));
        const std::string shown = "A\xc3\xa9\xce\xb1\xe4\xb8\xad" "e\xcc\x81\xf0\x9f\x98\x80<ff>z";
        e2e::run_steps(s, {
            {"", {{2, shown}, {3, "0123456789abcdef"}}, 2, 1},
            {"move-right", {}, 2, 2},
            {"move-right", {}, 2, 3},
            {"move-right", {}, 2, 4},  // the wide character
            {"move-right", {}, 2, 6},  // e and its mark
            {"move-right", {}, 2, 7},  // the emoji
            {"move-right", {}, 2, 9},  // the stray byte's code
            {"move-right", {}, 2, 13}, // z
            {"move-left*2", {}, 2, 7},
            {"move-down", {}, 3, 7},   // the goal column kept
            {"move-left move-up", {}, 2, 6},
            {"move-down move-left move-up", {}, 2, 4}, // up into the wide character's half
        }, e2e::pace::key_by_key);
        // Backspace after the emoji takes it whole; delete-character at the
        // stray byte takes that byte; a character typed as UTF-8 is one.
        e2e::run_steps(s, {
            {"move-right*3 delete", {{2, "A\xc3\xa9\xce\xb1\xe4\xb8\xad" "e\xcc\x81<ff>z"}}, 2, 7},
            {"delete-character", {{2, "A\xc3\xa9\xce\xb1\xe4\xb8\xad" "e\xcc\x81z"}}, 2, 7},
        }, e2e::pace::key_by_key);
        s.send_bytes("\xc3\xbc\xe2\x9c\x93");
        e2e::run_steps(s, {{"", {{2, "A\xc3\xa9\xce\xb1\xe4\xb8\xad" "e\xcc\x81\xc3\xbc\xe2\x9c\x93z"}},
                            2, 9}});
        // Overstrike puts a character in the place of a whole one.
        e2e::type_command(s, "set over on");
        e2e::run_steps(s, {{"move-left*6 \"x\"", {{2, "Ax\xce\xb1\xe4\xb8\xad" "e\xcc\x81\xc3\xbc\xe2\x9c\x93z"}},
                            2, 3}});
        e2e::type_command(s, "set over off");
        exit_editor(s);
        EXPECT_EQ(s.read_file("u.txt"), "Ax\xce\xb1\xe4\xb8\xad" "e\xcc\x81\xc3\xbc\xe2\x9c\x93z\n"
                                        "0123456789abcdef\n");
    }
}

// A prompt's answer in UTF-8 text: the cursor stands at display columns
// (two for the wide character), moves over whole characters, and Backspace,
// delete-character and undelete-character take whole ones.
TEST(E2eTerminal, Utf8AnswerEditsByCharacters)
{
    e2e::session s(utf8_options());
    s.write_file("u.txt", "a\xc3\xa9" "b \xe4\xb8\xad\xc3\xa9 z\n");
    ASSERT_TRUE(s.start({"-1", "u.txt"}));
    const std::string prompt = "Search for>";
    e2e::run_steps(s, {
        {"find \"b\xe4\xb8\xadx\xc3\xa9\"", {{-1, prompt + "b\xe4\xb8\xadx\xc3\xa9"}}, 24, 17},
        {"move-left*2", {}, 24, 15},
        {"delete-character", {{-1, prompt + "b\xe4\xb8\xad\xc3\xa9"}}, 24, 15},
        {"delete", {{-1, prompt + "b\xc3\xa9"}}, 24, 13},
        {"undelete-character", {{-1, prompt + "b\xe4\xb8\xad\xc3\xa9"}}, 24, 15},
        {"move-left*2 delete-character", {{-1, prompt + "\xe4\xb8\xad\xc3\xa9"}}, 24, 12},
        {"enter", {}, 2, 5},
    }, e2e::pace::key_by_key);
    exit_editor(s);
}

// The display changes no byte of a file: lines with bytes of no character
// (and Latin-1 text) go back as they came after an edit elsewhere.
TEST(E2eTerminal, Utf8DisplayLeavesEveryByteOfAFile)
{
    std::string odd = "caf\xe9 \xff\xfe\x80 \xc3\x28 \xe2\x9c\n\tna\xc3\xafve\r\nend\n";
    e2e::session s(utf8_options());
    s.write_file("b.txt", odd + "last\n");
    ASSERT_TRUE(s.start({"-1", "b.txt"}));
    e2e::run_steps(s, {{"move-to-end-of-file move-up \"!\"", {}, 0, 0}});
    exit_editor(s);
    EXPECT_EQ(s.read_file("b.txt"), odd + "!last\n");
}

// Three windows on a terminal that shrinks until only one fits and grows
// again: the windows that do not fit are hidden, never closed, and come back
// in their order with their text, unmodified ones too; at every size the
// screen is the shadow screen, with no cell left over from another size or
// another window.
TEST(E2eTerminal, WindowsHiddenByATinyTerminalComeBackInTheirOrder)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        options.rows_text = "0";
        options.columns_text = "0";
        e2e::session s(options);
        s.write_file("a.txt", "line one\nline two\n");
        s.write_file("b.txt", "bravo one\nbravo two\n");
        s.write_file("c.txt", "charlie one\ncharlie two\n");
        ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "b.txt", "c.txt"}));
        ASSERT_TRUE(s.settle());
        EXPECT_EQ(s.row_text(1), "a.txt");
        struct {
            int rows, columns;
            std::vector<e2e::expected_row> shown;
        } sizes[] = {
            {6, 20, {{1, "a.txt"}, {2, "line one"}, {3, "b.txt"}, {4, "bravo one"},
                     {5, "c.txt"}, {6, "charlie one"}}},
            {3, 10, {{1, "c.txt"}, {2, "charlie on"}, {3, "charlie tw"}}},
            {2, 5, {{1, "c.txt"}, {2, "charl"}}},
            {2, 30, {{1, "c.txt"}, {2, "charlie one"}}},
        };
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
            s.resize(size.rows, size.columns);
            ASSERT_TRUE(s.settle());
            e2e::run_steps(s, {{"", size.shown}});
        }
        s.resize(30, 100);
        ASSERT_TRUE(s.settle());
        e2e::run_steps(s, {{"", {{1, "a.txt"}, {2, "line one"}, {3, "line two"}, {11, "b.txt"},
                                 {12, "bravo one"}, {21, "c.txt"}, {22, "charlie one"}}}});
        // Each window is still there to move to, and takes keys.
        e2e::run_steps(s, {{"window-command \"m\" return \"X\"", {{12, "Xbravo one"}}, 12, 2}});
        s.send_keys("enter-command \"quit\" return \"y\" return");
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

// A window scrolled sideways because the terminal was too narrow for its
// cursor shows its first column again when the width comes back.
TEST(E2eTerminal, ASidewaysScrollForcedByANarrowTerminalIsUndone)
{
    e2e::launch_options options;
    options.rows_text = "0";
    options.columns_text = "0";
    e2e::session s(options);
    s.write_file("b.txt", "B-EDIT b line 1\nsecond\n");
    ASSERT_TRUE(s.start({"-1", "b.txt"}));
    e2e::run_steps(s, {{"move-to-end-of-line", {{2, "B-EDIT b line 1"}}, 2, 16}});
    s.resize(24, 12);
    ASSERT_TRUE(s.settle());
    e2e::run_steps(s, {{"", {{2, " 1"}, {3, ""}}}});
    s.resize(24, 80);
    ASSERT_TRUE(s.settle());
    e2e::run_steps(s, {{"", {{2, "B-EDIT b line 1"}, {3, "second"}}, 2, 16}});
    s.send_keys("enter-command \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// Keys that arrive all at once are carried out before the screen is drawn
// again, so a burst of page-downs costs about one screen of output, and the
// screen the keys leave is exact.
TEST(E2eTerminal, KeysTypedAheadAreDrawnOnceWhenTheyStop)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        e2e::session s(options);
        s.write_file("a.txt", numbered("line", 3000));
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        size_t before = s.output().size();
        s.send_keys("move-down*2000");
        ASSERT_TRUE(s.settle());
        e2e::run_steps(s, {{"", {{1, "a.txt"}}}});
        EXPECT_TRUE(s.row_text(s.cursor_row()).rfind("line 2001", 0) == 0)
            << s.row_text(s.cursor_row());
        EXPECT_LT(s.output().size() - before, 20000u) << "2000 keys drawn one by one";
        s.send_keys("enter-command \"quit\" return");
        EXPECT_EQ(s.wait_exit(), 0);
    }
}
