// Silent journal tests: an edit typed in a pseudo-terminal is recorded in the
// journal, and replaying that journal with "-t" on the original file, with no
// terminal at all, writes the same file.  A journal that stops before the
// edit ends, or that is damaged, ends the program with its message.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs kq with the test configuration and settings without a terminal (in
// a session of its own, standard input from /dev/null), HOME as given.
e2e::program_result run_silently(const std::string& directory, const std::string& home,
                                 const std::vector<std::string>& words)
{
    e2e::program_run run;
    run.argv = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80"};
    run.argv.insert(run.argv.end(), words.begin(), words.end());
    run.directory = directory;
    run.environment = {"HOME=" + home, "KQ_SCREEN_DUMP"};
    return e2e::run_program(run);
}

const char ORIGINAL[] = "first line\nsecond line\n\tthird\n";

} // namespace

TEST(E2eJournal, ReplayingTheJournalRepeatsTheEdit)
{
    e2e::session s;
    s.write_file("notes.txt", ORIGINAL);
    ASSERT_TRUE(s.start({"-1", "notes.txt"}));
    s.send_keys("move-down \"new \" gold 3 move-right delete-character return");
    s.send_keys("\"typed line\" select move-up kill move-to-end-of-file unkill");
    s.send_keys("enter-command \"exit\" return");
    s.settle();
    if (s.running())
        s.send_keys("space");
    ASSERT_EQ(s.wait_exit(), 0);
    std::string edited = s.read_file("notes.txt");
    ASSERT_NE(edited, ORIGINAL);

    std::string journal = s.home() + "/kq.journal";
    std::ifstream in(journal);
    std::string first_line;
    std::getline(in, first_line);
    EXPECT_EQ(first_line, s.path("notes.txt")); // the name is kept absolute

    s.write_file("notes.txt", ORIGINAL);
    e2e::program_result replay = run_silently(s.directory(), s.home(), {"-t" + journal, "notes.txt"});
    EXPECT_EQ(replay.status, 0) << replay.output << replay.errors;
    EXPECT_EQ(s.read_file("notes.txt"), edited);
}

TEST(E2eJournal, JournalsThatEndTooSoonOrAreDamagedEndTheProgram)
{
    e2e::session s;
    s.write_file("notes.txt", ORIGINAL);
    const std::string header = "notes.txt\nsearch=\npaste=\nline=\nword=\nchar=\n";
    struct {
        std::string keys;
        std::string message;
    } cases[] = {
        {"61 1 62 1 ", "That journal file terminates abnormally.\r\n"},
        // "a", then QUIT, whose question finds no answer in the journal.
        {"61 1 e2 1 71 1 d 1 ", "That journal file terminates abnormally.\r\n"},
        {"61 1 zz ", "There is an error in the journal file " + s.path("test.journal") + ".\r\n"},
        {"61 1 62 1 \n63", "There is an error in the journal file " + s.path("test.journal") + ".\r\n"},
    };
    for (auto& c : cases) {
        s.write_file("test.journal", header + c.keys + "\n");
        e2e::program_result run = run_silently(s.directory(), s.home(),
                                      {"-t" + s.path("test.journal"), "notes.txt"});
        EXPECT_EQ(run.status, 255) << c.keys;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output << run.errors;
        EXPECT_EQ(s.read_file("notes.txt"), ORIGINAL);
    }

    // "-t" with no file name ends the program at once.
    s.write_file("test.journal", header);
    e2e::program_result run = run_silently(s.directory(), s.home(), {"-t" + s.path("test.journal")});
    EXPECT_EQ(run.status, 0);
}

// With the shipped settings, an edit that visits the help library (its
// pages and prompts read keys too), drops the first screen's key hint and
// keeps it with SET HINT ON (the windows then end a row higher, which
// move-by-page's placing of the cursor goes by) replays to the same file.
TEST(E2eJournal, HelpAndTheKeyHintReplayAsTyped)
{
    e2e::launch_options options;
    options.configuration = std::string(KQ_SOURCE_DIR) + "/data/pc.kq";
    options.settings = std::string(KQ_SOURCE_DIR) + "/data/pc.set";
    e2e::session s(options);
    std::string original;
    for (int i = 1; i <= 120; i++)
        original += (i % 30 == 0 ? "\f" : "") + std::string("line ") + std::to_string(i) + "\n";
    s.write_file("notes.txt", original);
    ASSERT_TRUE(s.start({"-1", "notes.txt"}));
    s.send_keys("\"x\" gold gold");
    s.settle();
    s.send_keys("\"keys motion\" return space return return");
    s.settle();
    s.send_keys("^Z \"set hint on\" return move-by-page move-by-page \"y\"");
    s.send_keys("^Z \"exit\" return");
    ASSERT_EQ(s.wait_exit(), 0);
    std::string edited = s.read_file("notes.txt");
    ASSERT_EQ(edited.rfind("xline 1\n", 0), 0u);
    ASSERT_NE(edited.find("\nyline 67\n"), std::string::npos) << edited;

    s.write_file("notes.txt", original);
    e2e::program_result replay =
        run_silently(s.directory(), s.home(), {"-t" + s.home() + "/.kq.journal", "notes.txt"});
    EXPECT_EQ(replay.status, 0) << replay.output << replay.errors;
    EXPECT_EQ(s.read_file("notes.txt"), edited);
}
