// The file commands end to end: the kq binary in a pseudo-terminal with the
// test configuration, commands typed at the Command prompt key by key and
// the emulated screen compared with the editor's shadow screen after every
// key.  EXIT with the record count, on an unchanged buffer, with a name,
// with "-n" and with both forms of backup; QUIT; WRITE of a select range
// (a rectangle in box cut mode); INCLUDE; TRIM; the keyword messages;
// prompt history; standard input to standard output; and saves that fail (a full disk, a read-only
// directory, a directory as the target, a name too long, a directory that
// vanished), after which the user is still editing the intact buffer and
// the old file is as it was.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using e2e::on_screen;

// Whether some row of the screen holds the text.
// Leaves with EXIT and expects the message on the screen and status 0.
void exit_with(e2e::session& s, const std::string& line, const std::string& message)
{
    e2e::type_command(s, line);
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(on_screen(s, message)) << s.screen_picture();
}

// A small tmpfs mounted on a directory of the session for as long as the
// test runs; unmounted before the session removes its directories.
struct small_disk {
    std::string path;
    bool mounted = false;
    std::string reason;
    small_disk(const std::string& where, const char* options)
    {
        path = where;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = "mkdir: " + std::string(strerror(errno));
            return;
        }
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, options) != 0) {
            reason = "mounting a tmpfs was refused: " + std::string(strerror(errno));
            return;
        }
        mounted = true;
    }
    bool remount_read_only()
    {
        return mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~small_disk()
    {
        if (mounted)
            umount2(path.c_str(), MNT_DETACH);
    }
};

// Fills the file system holding path until a write fails.
void fill_disk(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << strerror(errno);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    std::string byte(1, 'f');
    while (write(fd, byte.data(), 1) > 0) {
    }
    close(fd);
}

} // namespace

// EXIT writes the changed buffer and tells how many records it wrote; in
// terminal mode and in PC mode (whose screen is gone once the program has
// ended, so only the file is checked there).
TEST(E2eFileCommands, ExitWritesTheFileWithTheRecordCount)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        e2e::session s(options);
        s.write_file("a.txt", "one\ntwo\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::type_command(s, "byte 65");
        s.expect_rows({{2, "Aone"}, {3, "two"}, {4, "[EOB]"}, {24, ""}});
        if (std::string(configuration) == "e2e.kq") {
            exit_with(s, "exit", "a.txt, 2 records.");
        } else {
            e2e::type_command(s, "exit");
            EXPECT_EQ(s.wait_exit(), 0);
        }
        EXPECT_EQ(s.read_file("a.txt"), "Aone\ntwo\n");
    }
}

// An unchanged buffer is not written, unless a name is given.
TEST(E2eFileCommands, ExitOnAnUnchangedBuffer)
{
    {
        e2e::session s;
        s.write_file("a.txt", "one\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        exit_with(s, "e", "a.txt, unmodified, not saved.");
        EXPECT_EQ(s.read_file("a.txt"), "one\n");
        EXPECT_FALSE(s.file_exists("a.BAK"));
    }
    e2e::session s;
    s.write_file("a.txt", "one\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    exit_with(s, "exit \"new file.txt\"", "new file.txt, 1 records.");
    EXPECT_EQ(s.read_file("new file.txt"), "one\n");
}

TEST(E2eFileCommands, QuitLeavesTheFileUntouched)
{
    e2e::session s;
    s.write_file("a.txt", "one\ntwo\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_command(s, "byte 66");
    s.expect_rows({{2, "Bone"}});
    e2e::type_command(s, "q");
    EXPECT_TRUE(on_screen(s, "Discard the changes to 'a.txt'? (y/n)")) << s.screen_picture();
    e2e::type_keys(s, "\"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "one\ntwo\n");
}

// QUIT goes on to the next file of the file specification; ABORT drops
// the rest of it, so the program ends.
TEST(E2eFileCommands, AbortDropsTheRestOfTheFileSpecification)
{
    e2e::session s;
    s.write_file("a.txt", "aaa\n");
    s.write_file("b.txt", "bbb\n");
    s.write_file("c.txt", "ccc\n");
    ASSERT_TRUE(s.start({"-1", "a.txt", "b.txt", "c.txt"}));
    e2e::type_command(s, "quit");
    s.expect_rows({{1, "b.txt"}, {2, "bbb"}});
    e2e::type_command(s, "abort");
    EXPECT_EQ(s.wait_exit(), 0);
}

// "-k" keeps the old file beside the new one as .BAK, "-k<dir>" in the
// directory under its own name (the directory made when missing), and
// "exit -n" keeps none for that save.
TEST(E2eFileCommands, Backups)
{
    struct {
        const char* option;
        const char* line;
        const char* backup; // null: none may exist
    } cases[] = {
        {"-k", "exit", "a.BAK"},
        {"-kbak", "exit", "bak/a.txt"},
        {"-k", "exit -n", nullptr},
        {"-k", "exit other.txt -n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.line);
        e2e::session s;
        s.write_file("a.txt", "old\n");
        ASSERT_TRUE(s.start({"-1", c.option, "a.txt"}));
        e2e::type_command(s, "byte 78");
        exit_with(s, c.line, "a.txt, 1 records.");
        EXPECT_EQ(s.read_file("a.txt"), "Nold\n");
        std::string backup = c.backup ? c.backup : "";
        if (!backup.empty()) {
            EXPECT_EQ(s.read_file(backup), "old\n");
        }
        EXPECT_EQ(s.file_exists("a.BAK"), backup == "a.BAK");
        EXPECT_EQ(s.file_exists("bak"), backup == "bak/a.txt");
        EXPECT_FALSE(s.file_exists("other.txt"));
    }
}

// EXIT typed in a second window ("-m" leaves the cursor in the window of
// the last file) writes that window's changed buffer first; "-n" is for
// window 0's save.  When the first save fails the user stays.
TEST(E2eFileCommands, ExitFromASecondWindow)
{
    {
        e2e::session s;
        s.write_file("a.txt", "aaa\n");
        s.write_file("b.txt", "bbb\n");
        ASSERT_TRUE(s.start({"-1", "-k", "-m", "a.txt", "b.txt"}));
        e2e::type_command(s, "byte 66");
        s.expect_rows({{13, "b.txt [modified]"}, {14, "Bbbb"}});
        exit_with(s, "exit", "a.txt, unmodified, not saved.");
        EXPECT_EQ(s.read_file("b.txt"), "Bbbb\n");
        EXPECT_EQ(s.read_file("b.BAK"), "bbb\n");
        EXPECT_EQ(s.read_file("a.txt"), "aaa\n");
    }
    {
        e2e::session s;
        s.write_file("a.txt", "aaa\n");
        s.write_file("b.txt", "bbb\n");
        ASSERT_TRUE(s.start({"-1", "-k", "-m", "a.txt", "b.txt"}));
        e2e::type_command(s, "byte 66");
        // A name makes even the unchanged buffer be written.
        exit_with(s, "exit -n a.txt", "a.txt, 1 records.");
        EXPECT_EQ(s.read_file("b.txt"), "Bbbb\n");
        EXPECT_EQ(s.read_file("b.BAK"), "bbb\n");
        EXPECT_EQ(s.read_file("a.txt"), "aaa\n");
        EXPECT_FALSE(s.file_exists("a.BAK"));
    }
    e2e::session s;
    s.write_file("a.txt", "aaa\n");
    s.write_file("gone/b.txt", "bbb\n");
    ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "gone/b.txt"}));
    e2e::type_command(s, "byte 66");
    ASSERT_EQ(unlink(s.path("gone/b.txt").c_str()), 0);
    ASSERT_EQ(rmdir(s.path("gone").c_str()), 0);
    e2e::type_command(s, "exit");
    EXPECT_TRUE(on_screen(s, "Unable to create output file 'gone/b.txt': No such file or "
                             "directory."))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    EXPECT_TRUE(s.running());
    s.expect_rows({{14, "Bbbb"}});
    e2e::type_command(s, "write saved.txt");
    EXPECT_EQ(s.read_file("saved.txt"), "Bbbb\n");
    s.expect_rows({{-1, "saved.txt, 1 records."}}); // a note: it waits for no key
    e2e::type_command(s, "quit");
    EXPECT_TRUE(on_screen(s, "Discard the changes to 'gone/b.txt'? (y/n)")) << s.screen_picture();
    e2e::type_keys(s, "\"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// WRITE with a name writes only the select range; WRITE alone writes the
// whole buffer to its own file and cancels the range.
TEST(E2eFileCommands, WriteOfASelectRange)
{
    e2e::session s;
    s.write_file("a.txt", "one\ntwo\nthree\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_keys(s, "move-right select move-down move-right");
    e2e::type_command(s, "wri part.txt");
    EXPECT_EQ(s.read_file("part.txt"), "ne\ntw\n");
    // The report is a note on the bottom row until the next key.
    s.expect_rows({{-1, "part.txt, 2 records."}});
    e2e::type_command(s, "byte 88");
    s.expect_rows({{3, "twXo"}, {-1, ""}});
    e2e::type_command(s, "write");
    EXPECT_EQ(s.read_file("a.txt"), "one\ntwXo\nthree\n");
    s.expect_rows({{-1, "a.txt, 3 records."}});
    // The range is gone: the same name now gets the whole buffer.
    e2e::type_command(s, "write  part.txt");
    EXPECT_EQ(s.read_file("part.txt"), "one\ntwXo\nthree\n");
    s.expect_rows({{-1, "part.txt, 3 records."}});
    // The buffer is as its file holds it: QUIT has nothing to ask.
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// In box cut mode WRITE with a name writes the rectangle between the
// select range's corners, a line for each of its lines; a tab that the
// rectangle's edge cuts gives blanks for its columns inside, while the
// text stays as it is.
TEST(E2eFileCommands, WriteOfABoxRange)
{
    e2e::session s;
    const std::string text = "ab\x01" "cdefg\n\tz\nqrstuvwxyz\n";
    s.write_file("a.txt", text);
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_command(s, "set box on");
    e2e::type_keys(s, "move-right*2 select move-down*2 move-right*4");
    e2e::type_command(s, "wri box.txt");
    EXPECT_EQ(s.read_file("box.txt"), "\x01" "c\n     \nstuvw\n");
    s.expect_rows({{-1, "box.txt, 3 records."}});
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), text);
}

// INCLUDE inserts the file's lines before the cursor; the text after the
// cursor begins the line after the last included line.  A missing file
// is reported; with no name the prompt asks for one.
TEST(E2eFileCommands, IncludeAThreeLineFile)
{
    e2e::session s;
    s.write_file("a.txt", "first\nsecond\n");
    s.write_file("three.txt", "x1\nx2\nx3\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_keys(s, "move-down move-right*3");
    e2e::type_command(s, "include three.txt");
    s.expect_rows({{2, "first"}, {3, "secx1"}, {4, "x2"}, {5, "x3"}, {6, "ond"}, {7, "[EOB]"}});
    e2e::type_command(s, "incl missing.txt");
    EXPECT_TRUE(on_screen(s, "Unable to open the file missing.txt.")) << s.screen_picture();
    e2e::type_keys(s, "space");
    s.expect_rows({{2, "first"}, {6, "ond"}, {24, ""}});
    e2e::type_keys(s, "move-to-end-of-file");
    e2e::type_command(s, "include");
    s.expect_rows({{24, "File to include>", true}});
    for (char c : std::string("\"three.txt\""))
        s.send_text(std::string(1, c));
    e2e::type_keys(s, "return");
    s.expect_rows({{7, "x1"}, {8, "x2"}, {9, "x3"}, {10, "[EOB]"}});
    exit_with(s, "exit", "a.txt, 8 records.");
    EXPECT_EQ(s.read_file("a.txt"), "first\nsecx1\nx2\nx3\nond\nx1\nx2\nx3\n");
}

// TRIM removes trailing blanks from every line, or with a select range
// only from the range's lines.
TEST(E2eFileCommands, Trim)
{
    {
        e2e::session s;
        s.write_file("a.txt", "a  \n \t \nb\t\nkeep\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::type_keys(s, "move-to-end-of-line");
        e2e::type_command(s, "trim");
        exit_with(s, "exit", "a.txt, 4 records.");
        EXPECT_EQ(s.read_file("a.txt"), "a\n\nb\nkeep\n");
    }
    e2e::session s;
    s.write_file("a.txt", "a  \nb  \nc  \n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_keys(s, "move-down select move-right");
    e2e::type_command(s, "trim");
    exit_with(s, "exit", "a.txt, 3 records.");
    EXPECT_EQ(s.read_file("a.txt"), "a  \nb\nc  \n");
}

// The matcher's messages over the bottom rows, a key, and the rows back
// (in PC mode, where every change goes out as cells).
TEST(E2eFileCommands, KeywordMessagesOnScreen)
{
    e2e::launch_options options;
    options.configuration = "e2e-pc.kq";
    e2e::session s(options);
    s.write_file("a.txt", "one\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_command(s, "s");
    s.expect_rows({
        {23, "Ambiguous command. It matches 'set', 'show', 'stor', 'smal', 'sort' and 'subs'."},
        {24, "Press any key to continue..."},
    });
    EXPECT_TRUE(s.cell_reverse(23, 1));
    e2e::type_keys(s, "space");
    s.expect_rows({{2, "one"}, {23, ""}, {24, ""}});
    e2e::type_command(s, "xyz");
    s.expect_rows({{23, "Unrecognized command. Try 'help'."}});
    e2e::type_keys(s, "space");
    s.expect_rows({{23, ""}, {24, ""}});
    e2e::type_command(s, "ex");
    EXPECT_EQ(s.wait_exit(), 0);
}

// "move-up" at the Command prompt brings back the last command.
TEST(E2eFileCommands, PromptHistoryRecall)
{
    e2e::session s;
    s.write_file("a.txt", "one\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_command(s, "byte 66");
    e2e::type_keys(s, "enter-command move-up");
    s.expect_rows({{24, "Command>byte 66"}});
    e2e::type_keys(s, "return");
    s.expect_rows({{2, "BBone"}});
    e2e::type_command(s, "quit");
    e2e::type_keys(s, "\"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// echo text | kq -: the text is edited on the terminal and EXIT writes it
// to standard output.
TEST(E2eFileCommands, StandardInputToStandardOutput)
{
    e2e::launch_options options;
    options.stdin_pipe = true;
    options.stdin_text = "hello\nworld\n";
    options.capture_stdout = true;
    e2e::session s(options);
    ASSERT_TRUE(s.start({"-1", "-"}));
    s.expect_rows({{2, "hello"}, {3, "world"}, {4, "[EOB]"}});
    e2e::type_command(s, "byte 62");
    exit_with(s, "exit", " Standard Input , 2 records.");
    EXPECT_EQ(s.captured_stdout(), ">hello\nworld\n");
}

// A save into a full disk fails: the message, the old file untouched and
// no backup made, the user still editing; once there is room EXIT works
// with the buffer as it was.
TEST(E2eFileCommands, SaveIntoAFullDisk)
{
    e2e::session s;
    small_disk disk(s.path("full"), "size=64k");
    if (!disk.mounted)
        GTEST_SKIP() << disk.reason;
    s.write_file("full/a.txt", "small\n");
    fill_disk(s.path("full/filler"));
    ASSERT_TRUE(s.start({"-1", "-k", "full/a.txt"}));
    e2e::type_command(s, "byte 65");
    e2e::type_command(s, "exit");
    EXPECT_TRUE(on_screen(s, "I am unable to write the output file 'full/a.txt': No space left on "
                             "device."))
        << s.screen_picture();
    EXPECT_EQ(s.read_file("full/a.txt"), "small\n");
    EXPECT_FALSE(s.file_exists("full/a.BAK"));
    e2e::type_keys(s, "space");
    EXPECT_TRUE(s.running());
    s.expect_rows({{2, "Asmall"}, {3, "[EOB]"}, {24, ""}});
    unlink(s.path("full/filler").c_str());
    exit_with(s, "exit", "full/a.txt, 1 records.");
    EXPECT_EQ(s.read_file("full/a.txt"), "Asmall\n");
    EXPECT_EQ(s.read_file("full/a.BAK"), "small\n");
}

// Other saves that cannot be made: each shows its message and keeps the
// user in the editor; WRITE elsewhere then proves the buffer intact.
TEST(E2eFileCommands, SavesThatFailKeepTheUserEditing)
{
    {
        SCOPED_TRACE("read-only directory");
        e2e::session s;
        small_disk disk(s.path("ro"), "size=64k");
        if (!disk.mounted)
            GTEST_SKIP() << disk.reason;
        s.write_file("ro/a.txt", "small\n");
        ASSERT_TRUE(disk.remount_read_only());
        ASSERT_TRUE(s.start({"-1", "ro/a.txt"}));
        e2e::type_command(s, "byte 65");
        e2e::type_command(s, "exit");
        EXPECT_TRUE(on_screen(s, "Unable to create output file 'ro/a.txt': Read-only file system."))
            << s.screen_picture();
        e2e::type_keys(s, "space");
        EXPECT_TRUE(s.running());
        EXPECT_EQ(s.read_file("ro/a.txt"), "small\n");
        e2e::type_command(s, "write copy.txt");
        EXPECT_EQ(s.read_file("copy.txt"), "Asmall\n");
        s.expect_rows({{2, "Asmall"}, {-1, "copy.txt, 1 records."}});
        e2e::type_command(s, "quit");
        e2e::type_keys(s, "\"y\" return");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    {
        SCOPED_TRACE("a directory as the target");
        e2e::session s;
        s.write_file("a.txt", "one\n");
        s.write_file("sub/keep.txt", "k\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::type_command(s, "exit sub");
        EXPECT_TRUE(on_screen(s, "Unable to create output file 'sub': Is a directory."))
            << s.screen_picture();
        e2e::type_keys(s, "space");
        EXPECT_TRUE(s.running());
        EXPECT_EQ(s.read_file("sub/keep.txt"), "k\n");
        exit_with(s, "exit", "a.txt, unmodified, not saved.");
    }
    {
        SCOPED_TRACE("a name too long");
        e2e::session s;
        s.write_file("a.txt", "one\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::type_keys(s, "enter-command");
        s.send_text("exit ~/" + std::string(500, 'x'));
        e2e::type_keys(s, "return");
        EXPECT_TRUE(on_screen(s, "File name too long: ")) << s.screen_picture();
        e2e::type_keys(s, "space");
        EXPECT_TRUE(s.running());
        s.expect_rows({{2, "one"}, {24, ""}});
        e2e::type_command(s, "quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    SCOPED_TRACE("the directory vanished");
    e2e::session s;
    s.write_file("gone/a.txt", "one\n");
    ASSERT_TRUE(s.start({"-1", "gone/a.txt"}));
    e2e::type_command(s, "byte 65");
    ASSERT_EQ(unlink(s.path("gone/a.txt").c_str()), 0);
    ASSERT_EQ(rmdir(s.path("gone").c_str()), 0);
    e2e::type_command(s, "exit");
    EXPECT_TRUE(on_screen(s, "Unable to create output file 'gone/a.txt': No such file or "
                             "directory."))
        << s.screen_picture();
    e2e::type_keys(s, "space");
    EXPECT_TRUE(s.running());
    e2e::type_command(s, "write saved.txt");
    EXPECT_EQ(s.read_file("saved.txt"), "Aone\n");
    s.expect_rows({{2, "Aone"}, {-1, "saved.txt, 1 records."}});
    e2e::type_command(s, "quit");
    e2e::type_keys(s, "\"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}
