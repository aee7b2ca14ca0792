// Silent journal tests: an edit typed in a pseudo-terminal is recorded in the
// journal, and replaying that journal with "-t" on the original file, with no
// terminal at all, writes the same file.  A journal that stops before the
// edit ends, or that is damaged, ends the program with its message.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct silent_run {
    int status;         // exit status, or -1 when the program did not exit
    std::string output; // what it wrote to standard output
};

// Runs kq with the test configuration and settings, in its own session (no
// controlling terminal), standard input from /dev/null, HOME as given.
silent_run run_silently(const std::string& directory, const std::string& home,
                        const std::vector<std::string>& words)
{
    std::string out_path = home + "/silent.out";
    std::vector<std::string> args = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                                     std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80"};
    args.insert(args.end(), words.begin(), words.end());
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        setenv("HOME", home.c_str(), 1);
        unsetenv("KQ_SCREEN_DUMP");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    std::ifstream in(out_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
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
    silent_run replay = run_silently(s.directory(), s.home(), {"-t" + journal, "notes.txt"});
    EXPECT_EQ(replay.status, 0) << replay.output;
    EXPECT_EQ(s.read_file("notes.txt"), edited);
}

TEST(E2eJournal, JournalsThatEndTooSoonOrAreDamagedEndTheProgram)
{
    e2e::session s;
    s.write_file("notes.txt", ORIGINAL);
    const std::string header = "notes.txt\nsearch=\npaste=\nline=\nword=\nchar=\n";
    struct {
        std::string keys;
        const char* message;
    } cases[] = {
        {"61 1 62 1 ", "That journal file terminates abnormally."},
        {"61 1 zz ", "There is an error in the journal file"},
    };
    for (auto& c : cases) {
        s.write_file("test.journal", header + c.keys + "\n");
        silent_run run = run_silently(s.directory(), s.home(),
                                      {"-t" + s.path("test.journal"), "notes.txt"});
        EXPECT_EQ(run.status, 255) << c.keys;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(s.read_file("notes.txt"), ORIGINAL);
    }

    // "-t" with no file name ends the program at once.
    s.write_file("test.journal", header);
    silent_run run = run_silently(s.directory(), s.home(), {"-t" + s.path("test.journal")});
    EXPECT_EQ(run.status, 0);
}
