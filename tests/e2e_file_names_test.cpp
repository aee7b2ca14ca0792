// Names, options, standard input and output, and files that must not hold
// the editor up, end to end: the kq binary in a pseudo-terminal.  A quoted
// name (on the command line or at the File prompt) is one name whatever it
// holds, and so is a name with a line end; "-n" is an option only as a
// word; TRIM, BOOK and INCLUDE refuse what they cannot do; standard input
// that is the terminal is refused, standard output that is the terminal
// gets the text once the editor has ended, a closed output pipe is a failed
// save; a FIFO as the journal, the settings file or a list file never
// blocks; a file that cannot be read says so before anything else happens.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using e2e::on_screen;

std::string data_file(const char* name)
{
    return std::string(KQ_SOURCE_DIR) + "/tests/data/" + name;
}

} // namespace

// 'Trip -Paris.txt' is one file, on the command line and at the File
// prompt; so is a name holding a line end; "report -new.txt" after EXIT is
// a name, not the option "-n".
TEST(E2eFileNames, QuotedNamesAndNamesWithLineEndsAreNames)
{
    e2e::session s;
    s.write_file("Trip -Paris.txt", "paris\n");
    s.write_file("two\nlines", "newline\n");
    ASSERT_TRUE(s.start({"Trip -Paris.txt", "two\nlines"}));
    s.expect_rows({{1, "Trip -Paris.txt", true}, {2, "paris"}});
    e2e::type_command(s, "quit");
    s.expect_rows({{2, "newline"}});
    e2e::type_command(s, "exit report -new.txt");
    EXPECT_EQ(s.read_file("report -new.txt"), "newline\n");

    EXPECT_TRUE(on_screen(s, "File>")) << s.screen_picture();
    s.send_text("\"Trip -Paris.txt\"");
    e2e::type_keys(s, "return");
    s.expect_rows({{2, "paris"}});
    e2e::type_keys(s, "X");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.read_file("Trip -Paris.txt"), "Xparis\n");
    EXPECT_FALSE(s.file_exists("Trip"));
    e2e::type_keys(s, "enter"); // the File prompt is cancelled
    EXPECT_EQ(s.wait_exit(), 0);
}

// TRIM in a hex buffer, BOOK in a listing and INCLUDE of a directory are
// refused with a message, and nothing changes.
TEST(E2eFileNames, CommandsRefuseWhatTheyCannotDo)
{
    e2e::session s;
    s.write_file("rec.bin", "data   \n   ");
    s.write_file("sub/inside.txt", "x\n");
    s.write_file("a.txt", "a\n");
    ASSERT_TRUE(s.start({"-1", "-h", "rec.bin", "sub", "a.txt"}));
    e2e::type_command(s, "trim");
    EXPECT_TRUE(on_screen(s, "You cannot TRIM a binary or hex buffer.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.read_file("rec.bin"), "data   \n   ");

    EXPECT_TRUE(s.wait_until([&]() { return s.row_text(2).find("inside.txt") != std::string::npos ||
                                            s.row_text(3).find("inside.txt") != std::string::npos; }))
        << s.screen_picture();
    e2e::type_command(s, "book");
    EXPECT_TRUE(on_screen(s, "You cannot BOOK a directory listing.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    e2e::type_command(s, "exit");

    s.expect_rows({{2, "a"}});
    e2e::type_command(s, "include sub");
    EXPECT_TRUE(on_screen(s, "You can't INCLUDE a directory.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{2, "a"}, {3, "[EOB]"}});
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_FALSE(s.file_exists("sub.KQbookmark"));
}

// Standard input that is the terminal is refused ("-", "include -", "-f"
// with no file, and "-r" of a journal whose file is "-") instead of
// waiting for text no key can end.
TEST(E2eFileNames, StandardInputThatIsTheTerminalIsRefused)
{
    const char refusal[] = "Standard input is a terminal: give the text through a pipe or a file.";
    e2e::session s;
    s.write_file("a.txt", "a\n");
    ASSERT_TRUE(s.start({"-", "a.txt"}));
    EXPECT_TRUE(on_screen(s, refusal)) << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{2, "a"}});
    e2e::type_command(s, "include -");
    EXPECT_TRUE(on_screen(s, refusal)) << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{2, "a"}, {3, "[EOB]"}});
    e2e::type_command(s, "quit");
    // A failed INCLUDE still marks the buffer changed.
    e2e::type_keys(s, "\"y\" return");
    EXPECT_TRUE(on_screen(s, "File>")) << s.screen_picture();
    s.send_text("-f");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(on_screen(s, "Standard input is a terminal: give the list of names through a "
                             "pipe or a file."))
        << s.screen_picture();
    e2e::type_keys(s, "enter");
    EXPECT_EQ(s.wait_exit(), 0);

    // A journal whose file is standard input cannot be replayed from the
    // terminal: the run ends with the reason and keeps the journal.
    e2e::session r;
    const std::string journal = "-\nsearch=\npaste=\nline=\nword=\nchar=\n58 1 \n";
    r.write_file(r.home() + "/stdin.journal", journal);
    ASSERT_TRUE(r.start({"-r" + r.home() + "/stdin.journal"}));
    EXPECT_EQ(r.wait_exit(), 1);
    size_t reason = r.output().rfind(refusal);
    ASSERT_NE(reason, std::string::npos) << r.output();
    EXPECT_NE(r.output().find("Nothing was replayed from the journal", reason), std::string::npos);
    EXPECT_EQ(r.read_file(r.home() + "/stdin.journal"), journal);
}

// Standard output that is the terminal gets the text once the editor has
// given the terminal back; a closed output pipe is a failed save that
// keeps the user editing, while the programs it runs still end at one.
TEST(E2eFileNames, StandardOutputAsTheTerminalOrAClosedPipe)
{
    {
        e2e::launch_options options;
        options.stdin_pipe = true;
        options.stdin_text = "piped text\n";
        e2e::session s(options);
        ASSERT_TRUE(s.start({"-1", "-"}));
        e2e::type_keys(s, "X");
        e2e::type_command(s, "exit");
        EXPECT_EQ(s.wait_exit(), 0);
        // Written after the editor's last control string.
        const std::string& out = s.output();
        size_t text = out.rfind("Xpiped text");
        ASSERT_NE(text, std::string::npos) << out;
        EXPECT_EQ(out.find('\x1b', text), std::string::npos);
    }
    e2e::launch_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "echo piped | '" + std::string(KQ_BINARY) + "' '" +
                                   data_file("e2e.kq") + "' '" + data_file("e2e.set") +
                                   "' 24 80 -1 - | true"};
    e2e::session s(options);
    ASSERT_TRUE(s.start());
    s.expect_rows({{2, "piped"}});
    e2e::type_keys(s, "X");
    e2e::type_command(s, "exit");
    EXPECT_TRUE(on_screen(s, "I am unable to write standard output: Broken pipe."))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    EXPECT_TRUE(s.running());
    s.expect_rows({{2, "Xpiped"}});
    e2e::type_command(s, "write kept.txt");
    // The editor runs under a shell here, so the harness cannot see it wait
    // for a key: wait for the file instead.
    EXPECT_TRUE(s.wait_until([&]() {
        return s.file_exists("kept.txt") && s.read_file("kept.txt") == "Xpiped\n";
    }));
    EXPECT_TRUE(on_screen(s, "kept.txt, 1 records.")) << s.screen_picture(); // a note
    // A program the editor runs meets a closed pipe as programs do.
    e2e::type_keys(s, "window-command");
    EXPECT_TRUE(on_screen(s, "Open,Close,Move,Spawn>")) << s.screen_picture();
    s.send_text("s (yes | head -1 > /dev/null) 2> err.txt; echo done > done.txt");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(s.wait_until([&]() { return s.file_exists("done.txt"); }));
    EXPECT_EQ(s.read_file("err.txt"), "");
    // The prompt is asked again once the display is back.
    EXPECT_TRUE(s.wait_until([&]() { return s.row_text(-1) == "Open,Close,Move,Spawn>"; }))
        << s.screen_picture();
    s.settle();
    e2e::type_keys(s, "return");
    e2e::type_command(s, "quit");
    e2e::type_keys(s, "\"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A FIFO named as the journal or as a list file is refused and the editor
// goes on; one named as the settings file ends the start-up with its
// message; none of them blocks.
TEST(E2eFileNames, FifosNeverBlock)
{
    {
        e2e::session probe;
        std::string fifo = probe.path("journal.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        probe.write_file("fifo.set", fifo + "\nshell=/bin/sh\nndefined=0\n");
        e2e::launch_options options;
        options.settings = probe.path("fifo.set");
        options.directory = probe.directory();
        e2e::session s(options);
        s.write_file("a.txt", "a\n");
        s.write_file("list.fifo", "");
        unlink(s.path("list.fifo").c_str());
        ASSERT_EQ(mkfifo(s.path("list.fifo").c_str(), 0600), 0);
        ASSERT_TRUE(s.start({"-flist.fifo", "a.txt"}));
        EXPECT_TRUE(on_screen(s, "Unable to read the list file 'list.fifo': Not a regular file."))
            << s.screen_picture();
        e2e::type_keys(s, "space");
        s.expect_rows({{2, "a"}});
        // No journal is kept in a FIFO, and the user is told so.
        EXPECT_TRUE(on_screen(s, "The journal " + fifo + " is not a regular file."))
            << s.screen_picture();
        EXPECT_TRUE(on_screen(s, "The journal is off: a crash would lose what is typed."));
        e2e::type_keys(s, "space");
        e2e::type_keys(s, "Y");
        e2e::type_command(s, "exit");
        EXPECT_EQ(s.read_file("a.txt"), "Ya\n");
        e2e::type_keys(s, "enter");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    e2e::session probe;
    ASSERT_EQ(mkfifo(probe.path("settings.fifo").c_str(), 0600), 0);
    e2e::launch_options options;
    options.configuration_arguments = false;
    options.arguments = {data_file("e2e.kq"), probe.path("settings.fifo"), "24", "80"};
    options.directory = probe.directory();
    e2e::session s(options);
    s.start({"a.txt"});
    EXPECT_EQ(s.wait_exit(), 255);
    EXPECT_NE(s.output().find("Unable to open the setup file."), std::string::npos);
}

// LOAD, UNLO and the search table given a FIFO refuse it at once with their
// message and editing goes on; a list file that does not exist says so.
TEST(E2eFileNames, CommandFilesThatAreFifosAreRefused)
{
    e2e::session s;
    s.write_file("a.txt", "a\n");
    ASSERT_EQ(mkfifo(s.path("keys.fifo").c_str(), 0600), 0);
    ASSERT_TRUE(s.start({"-fmissing.list", "a.txt"}));
    EXPECT_TRUE(on_screen(s, "Unable to read the list file 'missing.list': No such file or "
                             "directory."))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{2, "a"}});
    e2e::type_command(s, "load keys.fifo");
    EXPECT_TRUE(on_screen(s, "Unable to read key definitions from 'keys.fifo': Not a regular "
                             "file."))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    e2e::type_command(s, "unlo keys.fifo");
    EXPECT_TRUE(on_screen(s, "Unable to write the key definitions to 'keys.fifo': Not a "
                             "regular file."))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    e2e::type_command(s, "set stab keys.fifo");
    e2e::type_command(s, "set sear tabl");
    EXPECT_TRUE(on_screen(s, "Unable to read the search table.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    e2e::type_keys(s, "Y");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.read_file("a.txt"), "Ya\n");
    e2e::type_keys(s, "enter");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A file that cannot be read says why before the next file or the File
// prompt; a "-1" run that could not read its file ends with status 1 and
// the reason on the terminal; a pattern that matches nothing says so.
TEST(E2eFileNames, LoadFailuresAreShownWhenTheyHappen)
{
    {
        e2e::session s;
        s.write_file("notes.c/inside", "x\n"); // "notes" finds notes.c, a directory
        s.write_file("b.txt", "b\n");
        ASSERT_TRUE(s.start({"notes", std::string(300, 'n') + ".txt", "*.none", "b.txt"}));
        EXPECT_TRUE(on_screen(s, "Unable to open file 'notes.c'. Is a directory"))
            << s.screen_picture();
        e2e::type_keys(s, "space");
        EXPECT_TRUE(on_screen(s, "Unable to open file 'nnnnnnnn")) << s.screen_picture();
        e2e::type_keys(s, "space");
        EXPECT_TRUE(on_screen(s, "No files match *.none.")) << s.screen_picture();
        e2e::type_keys(s, "space");
        s.expect_rows({{2, "b"}});
        e2e::type_command(s, "quit");
        EXPECT_TRUE(on_screen(s, "File>")) << s.screen_picture();
        e2e::type_keys(s, "enter");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    {
        // In a "-1" run too the reason waits for a key while a file
        // follows, here for a bare name of 254 bytes that the default
        // extension makes too long.
        e2e::session s;
        s.write_file("b.txt", "b\n");
        ASSERT_TRUE(s.start({"-1", std::string(254, 'n'), "b.txt"}));
        EXPECT_TRUE(on_screen(s, "Unable to open file 'nnnnnnnn")) << s.screen_picture();
        s.settle();
        s.expect_rows({{-1, "Press any key to continue..."}});
        e2e::type_keys(s, "space");
        s.expect_rows({{2, "b"}});
        e2e::type_command(s, "quit");
        EXPECT_EQ(s.wait_exit(), 1);
    }
    e2e::session s;
    s.write_file("notes.c/inside", "x\n");
    ASSERT_TRUE(s.start({"-1", "notes"}));
    EXPECT_EQ(s.wait_exit(), 1);
    size_t reason = s.output().rfind("Unable to open file 'notes.c'. Is a directory");
    ASSERT_NE(reason, std::string::npos);
    EXPECT_EQ(s.output().find("\x1b[", reason), std::string::npos); // after the editor's screen
}
