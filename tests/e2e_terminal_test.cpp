// The editor as a citizen of a modern terminal, through the kq binary in a
// pseudo-terminal and an independent emulator: bracketed paste (inserted
// as typed text in one step, replayed from the journal to the same text),
// the window following the terminal's size, and the modes the editor sets
// on the terminal and gives back.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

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
