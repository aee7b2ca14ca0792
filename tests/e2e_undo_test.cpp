// Undo and redo where the user meets them: the kq binary in a
// pseudo-terminal with the shipped pc.kq and pc.set, the emulated screen
// compared with the editor's shadow screen at every step.  Ctrl-_ and
// Ctrl-^, gold U and gold R, a gold count; UNDO and REDO with a count at the
// Command prompt; an undo back to the text WRITE saved, after which EXIT has
// nothing to write, and one past it; each window's buffer its own history;
// and the recovery of an edit that used undo and redo, which replays them to
// the same text.
#include "tests/support/e2e.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Typed characters in a row are one step, and so is a bracketed paste;
// Ctrl-_ undoes, Ctrl-^ redoes, gold U and gold R do the same, gold and a
// count undo that many steps, and with nothing left the bell rings and
// nothing changes.
TEST(E2eUndo, TheShippedKeysUndoAndRedo)
{
    e2e::session s(e2e::shipped_options());
    s.write_file("a.txt", "one two\nthree\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::run_steps(s, {
        {"\"abc\"", {{2, "abcone two"}}, 2, 4},
        {"undo", {{2, "one two"}}, 2, 1}, // Ctrl-_ (Ctrl-/)
        {"redo", {{2, "abcone two"}}, 2, 4}, // Ctrl-^ (Ctrl-6)
        {"gold-U", {{2, "one two"}}, 2, 1},
        {"gold-R", {{2, "abcone two"}}, 2, 4},
        // A second step (a line break) and a third (a line cut), undone in one.
        {"return move-down delete-line", {{2, "abc"}, {3, "one two"}, {4, "[EOB]"}}, 4, 1},
        {"gold 2 undo", {{2, "abcone two"}, {3, "three"}}, 2, 4},
    });
    int bells = s.bells();
    e2e::run_steps(s, {{"gold 5 undo", {{2, "one two"}, {3, "three"}}, 2, 1}});
    EXPECT_EQ(s.bells(), bells + 1);
    e2e::run_steps(s, {
        {"gold 9 redo", {{2, "abc"}, {3, "one two"}, {4, "[EOB]"}}, 4, 1},
        // A bracketed paste of two lines is one step.
        {"\"\\x1b[200~pa\\rste\\x1b[201~\"", {{4, "pa"}, {5, "ste"}, {6, "[EOB]"}}, 5, 4},
        {"undo", {{4, "[EOB]"}}, 4, 1},
    });
    s.send_keys("enter-command \"exit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "abc\none two\n");
}

// UNDO and REDO at the Command prompt take a number of steps.
TEST(E2eUndo, UndoAndRedoWithACountAtTheCommandPrompt)
{
    e2e::session s(e2e::shipped_options());
    s.write_file("a.txt", "text\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    // Four steps: each character after a key that moves nothing.
    for (char c : std::string("abcd"))
        e2e::type_keys(s, "set-direction-forward " + e2e::quoted(std::string(1, c)));
    s.expect_rows({{2, "abcdtext"}});
    e2e::type_command(s, "undo 3");
    s.expect_rows({{2, "atext"}});
    e2e::type_command(s, "redo 2");
    s.expect_rows({{2, "abctext"}});
    e2e::type_command(s, "undo");
    s.expect_rows({{2, "abtext"}});
    s.expect_screen_matches_shadow();
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "abtext\n");
}

// The history survives WRITE, which it remembers as the text the file
// holds: an undo back to it leaves the buffer unmodified (EXIT has nothing
// to write), one past it modified again (EXIT writes).
TEST(E2eUndo, UndoBackToTheTextWriteSaved)
{
    for (bool past : {false, true}) {
        SCOPED_TRACE(past ? "past the save" : "back to the save");
        e2e::session s(e2e::shipped_options());
        s.write_file("a.txt", "base\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::type_keys(s, "\"abc\"");
        e2e::type_command(s, "write");
        EXPECT_EQ(s.read_file("a.txt"), "abcbase\n");
        e2e::type_keys(s, "move-down \"x\"");
        s.expect_rows({{2, "abcbase"}, {3, "x"}});
        e2e::type_keys(s, past ? "gold 2 undo" : "undo");
        s.expect_rows({{2, past ? "base" : "abcbase"}, {3, "[EOB]"}});
        s.expect_screen_matches_shadow();
        e2e::type_command(s, "exit");
        EXPECT_EQ(s.wait_exit(), 0);
        if (!past) {
            EXPECT_NE(s.output().find("unmodified, not saved"), std::string::npos);
        }
        EXPECT_EQ(s.read_file("a.txt"), past ? "base\n" : "abcbase\n");
    }
}

// Each window's buffer has its own history: an undo in one window takes
// back its own last step, never the other window's.
TEST(E2eUndo, EachWindowUndoesItsOwnChanges)
{
    e2e::session s(e2e::shipped_options());
    s.write_file("a.txt", "alpha\n");
    s.write_file("b.txt", "beta\n");
    ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "b.txt"}));
    // The window of the last file is current: b.txt, below a.txt.
    e2e::type_keys(s, "\"B\"");
    EXPECT_TRUE(e2e::on_screen(s, "Bbeta")) << s.screen_picture();
    e2e::type_keys(s, "window-command \"m\" return \"A\"");
    EXPECT_TRUE(e2e::on_screen(s, "Aalpha")) << s.screen_picture();
    e2e::type_keys(s, "undo");
    EXPECT_TRUE(e2e::on_screen(s, "Bbeta"));
    EXPECT_FALSE(e2e::on_screen(s, "Aalpha"));
    int bells = s.bells();
    e2e::type_keys(s, "undo");
    EXPECT_EQ(s.bells(), bells + 1);
    EXPECT_TRUE(e2e::on_screen(s, "Bbeta"));
    e2e::type_keys(s, "redo window-command \"mn\" return undo");
    EXPECT_TRUE(e2e::on_screen(s, "Aalpha"));
    EXPECT_FALSE(e2e::on_screen(s, "Bbeta"));
    s.expect_screen_matches_shadow();
    // EXIT writes a.txt, changed; b.txt, undone to the text read, is left.
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "Aalpha\n");
    EXPECT_EQ(s.read_file("b.txt"), "beta\n");
}

// An edit that used undo and redo, killed, and recovered with "-r": the
// replay gives the text the keys gave, and the editing goes on from there.
TEST(E2eUndo, RecoveryReplaysUndoAndRedo)
{
    char pattern[] = "/tmp/kq-undo-XXXXXX";
    std::string root = mkdtemp(pattern) ? pattern : "";
    ASSERT_FALSE(root.empty());
    std::string work = root + "/work", home = root + "/home";
    mkdir(work.c_str(), 0700);
    mkdir(home.c_str(), 0700);
    e2e::launch_options options = e2e::shipped_options();
    options.directory = work;
    options.environment = {"HOME=" + home};
    write_test_file(work + "/a.txt", "first line\nsecond line\n");
    const std::string keys = "\"one \" undo \"two \" return move-down delete-line "
                             "gold-U gold-R undo redo move-down \"three\" gold 2 undo redo";
    {
        e2e::session s(options);
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        s.send_keys(keys);
        s.settle();
        EXPECT_TRUE(e2e::on_screen(s, "first line")) << s.screen_picture();
        kill(s.pid(), SIGKILL);
        EXPECT_EQ(s.wait_exit(), 128 + SIGKILL);
    }
    EXPECT_EQ(read_whole_file(work + "/a.txt"), "first line\nsecond line\n");
    {
        e2e::session s(options);
        ASSERT_TRUE(s.start({"-1", "-r"}));
        // The undo after the recovery takes back the last replayed step.
        s.send_keys("undo enter-command \"exit\" return return");
        EXPECT_EQ(s.wait_exit(), 0) << s.screen_picture();
    }
    std::string recovered = read_whole_file(work + "/a.txt");
    write_test_file(work + "/a.txt", "first line\nsecond line\n");
    {
        e2e::session s(options);
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        s.send_keys(keys + " undo enter-command \"exit\" return");
        EXPECT_EQ(s.wait_exit(), 0) << s.screen_picture();
    }
    EXPECT_EQ(recovered, read_whole_file(work + "/a.txt"));
    EXPECT_EQ(recovered, "two \nfirst line\nsecond line\n");
    remove_tree(root);
}
