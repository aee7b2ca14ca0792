// Loading and saving as the user meets them, end to end: the kq binary in a
// pseudo-terminal, commands typed at the Command prompt, the files checked
// byte for byte afterwards.  A file comes back as it was read (line ends,
// no final line end, Ctrl-Z, UTF-16); a save keeps what the file is
// (symbolic and hard links, a read-only directory) and says why it fails;
// a file changed by someone else is not overwritten unasked; backups hold
// the file as it was before the session.
#include "tests/support/child.h"
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using e2e::on_screen;

// Whether some row of the screen holds the text.
// Runs kq with the test configuration and settings and no terminal at all
// (a session of its own, standard input from /dev/null): for "-t" replays.
int run_silently(const e2e::session& s, const std::vector<std::string>& words)
{
    e2e::program_run run;
    run.argv = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80"};
    run.argv.insert(run.argv.end(), words.begin(), words.end());
    run.directory = s.directory();
    run.environment = {"HOME=" + s.home(), "KQ_SCREEN_DUMP"};
    return e2e::run_program(run).status;
}

const char CHANGED_QUESTION[] = "'f.txt' changed on disk since it was read. Overwrite it? (y/n)";

} // namespace

// A DOS file with a Ctrl-Z in its last line and no final line end comes
// back byte for byte from WRITE, and an edit changes only its own place;
// a UTF-16 file is announced and written back as UTF-16.
TEST(E2eFileSafety, UneditedFilesComeBackByteForByte)
{
    const std::string dos = "one\r\ntwo\r\nthr\x1a" "ee";
    const std::string utf16("\xff\xfe" "h\0i\0\r\0\n\0", 10);
    e2e::session s;
    s.write_file("dos.txt", dos);
    s.write_file("wide.txt", utf16);
    ASSERT_TRUE(s.start({"-1", "dos.txt", "wide.txt"}));
    e2e::type_command(s, "write copy.txt");
    EXPECT_EQ(s.read_file("copy.txt"), dos);
    s.expect_rows({{-1, "copy.txt, 3 records."}}); // a note: the next key is the text's
    e2e::type_keys(s, "move-down X");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.read_file("dos.txt"), "one\r\nXtwo\r\nthr\x1a" "ee");

    EXPECT_TRUE(on_screen(s, "'wide.txt' was read as UTF-16 text; it will be written back as "
                             "UTF-16."))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{2, "hi"}});
    e2e::type_command(s, "write copy.txt");
    EXPECT_EQ(s.read_file("copy.txt"), utf16);
    s.expect_rows({{2, "hi"}, {-1, "copy.txt, 1 records."}});
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A save through a symbolic link writes the file it names and leaves the
// link a link; a file with two names is written in place, so both see it.
TEST(E2eFileSafety, LinksAreKept)
{
    e2e::session s;
    s.write_file("real/t.txt", "target\n");
    s.write_file("h.txt", "linked\n");
    ASSERT_EQ(symlink("real/t.txt", s.path("l.txt").c_str()), 0);
    ASSERT_EQ(link(s.path("h.txt").c_str(), s.path("h2.txt").c_str()), 0);
    ASSERT_TRUE(s.start({"-1", "l.txt", "h.txt"}));
    e2e::type_keys(s, "X");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.read_file("real/t.txt"), "Xtarget\n");
    struct stat status;
    ASSERT_EQ(lstat(s.path("l.txt").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    e2e::type_keys(s, "Y");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("h2.txt"), "Ylinked\n");
}

// A file that someone else changed since it was read is not overwritten
// unasked: "n" keeps the user editing with the buffer, "y" writes it.  The
// question is in the journal, so a replay with "-t", where nothing changes
// on disk, asks it at the same places and comes to the same file.
TEST(E2eFileSafety, AFileChangedOnDiskIsNotOverwrittenUnasked)
{
    e2e::session s;
    s.write_file("f.txt", "base\n");
    ASSERT_TRUE(s.start({"-1", "f.txt"}));
    e2e::type_keys(s, "A");
    s.write_file("f.txt", "someone else's text\n");
    e2e::type_command(s, "exit");
    EXPECT_TRUE(on_screen(s, CHANGED_QUESTION)) << s.screen_picture();
    s.send_text("n");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.read_file("f.txt"), "someone else's text\n");
    s.expect_rows({{2, "Abase"}});
    e2e::type_keys(s, "B");
    e2e::type_command(s, "write");
    EXPECT_TRUE(on_screen(s, CHANGED_QUESTION)) << s.screen_picture();
    s.send_text("y");
    e2e::type_keys(s, "return");
    EXPECT_EQ(s.read_file("f.txt"), "ABbase\n");
    s.expect_rows({{-1, "f.txt, 1 records."}});
    e2e::type_command(s, "exit"); // written by the editor itself since: no question
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("f.txt"), "ABbase\n");

    // Replayed, the first EXIT must not leave: its question comes again.
    s.write_file("f.txt", "base\n");
    EXPECT_EQ(run_silently(s, {"-t" + s.home() + "/kq.journal", "f.txt"}), 0);
    EXPECT_EQ(s.read_file("f.txt"), "ABbase\n");
}

// A question about a file whose name is longer than the row still shows
// its end, the name's last part and "(y/n)", and takes its answer.
TEST(E2eFileSafety, AQuestionAboutALongNameFitsTheRow)
{
    e2e::session s;
    const std::string name = std::string(120, 'n') + "-end.txt";
    s.write_file(name, "base\n");
    ASSERT_TRUE(s.start({"-1", name}));
    e2e::type_keys(s, "A");
    s.write_file(name, "someone else's text\n");
    e2e::type_command(s, "write");
    EXPECT_TRUE(on_screen(s, "'...n-end.txt' changed on disk since it was read. Overwrite it? (y/n)>"))
        << s.screen_picture();
    s.send_text("y");
    e2e::type_keys(s, "return");
    EXPECT_EQ(s.read_file(name), "Abase\n");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// The backup holds the file as it was before the session, however often
// it is saved; two files whose backup names meet keep both backups, and
// the user is told.
TEST(E2eFileSafety, BackupsHoldTheFileAsItWasBeforeTheSession)
{
    e2e::session s;
    s.write_file("prog.c", "c before\n");
    s.write_file("prog.h", "h before\n");
    ASSERT_TRUE(s.start({"-1", "-k", "prog.c", "prog.h"}));
    e2e::type_keys(s, "1");
    e2e::type_command(s, "write");
    e2e::type_keys(s, "2");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.read_file("prog.c"), "12c before\n");
    EXPECT_EQ(s.read_file("prog.BAK"), "c before\n");
    e2e::type_keys(s, "H");
    e2e::type_command(s, "exit");
    EXPECT_TRUE(on_screen(s, "The backup of 'prog.h' is 'prog.h.BAK', as 'prog.BAK' keeps the "
                             "backup of"))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("prog.h.BAK"), "h before\n");
    EXPECT_EQ(s.read_file("prog.BAK"), "c before\n");
}
