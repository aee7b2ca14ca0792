// Bookmarks end to end: BOOK gives a file a bookmark, leaving keeps it up
// to date, and editing the file again starts where the cursor was; a
// bookmark beyond the end of the file, or of its line, starts at that end,
// on the command line and in a new window alike.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ten_lines(void)
{
    std::string text;
    for (int i = 1; i <= 10; i++)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// A directory that outlives each session, so a second run of the editor
// edits the files the first one left.
class E2eBookmark : public ::testing::Test {
protected:
    std::string directory;

    void SetUp() override
    {
        char name[] = "/tmp/kq-bookmark-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    e2e::launch_options in_directory()
    {
        e2e::launch_options options;
        options.directory = directory;
        return options;
    }
    // One run of the editor on prog.c: keys, then a line-mode command that
    // ends it.
    void edit(const std::string& keys, const std::string& leave_with = "quit")
    {
        e2e::session s(in_directory());
        ASSERT_TRUE(s.start({"-1", "prog.c"}));
        if (!keys.empty())
            e2e::type_keys(s, keys);
        e2e::type_command(s, leave_with);
        EXPECT_EQ(s.wait_exit(), 0);
    }
    std::string bookmark(void)
    {
        e2e::session s(in_directory());
        return s.file_exists("prog.c.KQbookmark") ? s.read_file("prog.c.KQbookmark") : "(none)";
    }
    void set(const std::string& name, const std::string& text)
    {
        e2e::session s(in_directory());
        s.write_file(name, text);
    }
    std::string text(const std::string& name)
    {
        e2e::session s(in_directory());
        return s.read_file(name);
    }
};

TEST_F(E2eBookmark, BookLeaveAndEditAgainStartsWhereTheCursorWas)
{
    set("prog.c", ten_lines());
    edit("move-down*2 move-right*2");
    EXPECT_EQ(bookmark(), "(none)") << "a file without a bookmark gets none by leaving";

    edit("move-down*4 move-right*3 enter-command \"book\" return");
    EXPECT_EQ(bookmark(), "5,3\n") << "BOOK writes the bookmark at once";
    edit("move-down");
    EXPECT_EQ(bookmark(), "6,3\n") << "leaving keeps it up to date";

    edit("\"|\"", "exit");
    EXPECT_EQ(text("prog.c"), "line 1\nline 2\nline 3\nline 4\nline 5\nlin|e 6\nline 7\n"
                              "line 8\nline 9\nline 10\n");
    EXPECT_EQ(bookmark(), "6,4\n");

    edit("move-to-end-of-file");
    EXPECT_EQ(bookmark(), "11,0\n") << "the end of the buffer is one line past the last";
}

TEST_F(E2eBookmark, BeyondTheEndStartsAtTheEnd)
{
    set("prog.c", "one\ntwo\nthree\n");
    set("prog.c.KQbookmark", "99,4\n");
    edit("\"end\"", "exit");
    EXPECT_EQ(text("prog.c"), "one\ntwo\nthree\nend\n");

    set("prog.c.KQbookmark", "2,100\n");
    edit("\"|\"", "exit");
    EXPECT_EQ(text("prog.c"), "one\ntwo|\nthree\nend\n");
}

TEST_F(E2eBookmark, ANewWindowStartsAtItsFilesBookmark)
{
    set("prog.c", "main\n");
    set("b.txt", "one\ntwo\nthree\n");
    set("b.txt.KQbookmark", "2,100\n");
    set("c.txt", "one\ntwo\n");
    set("c.txt.KQbookmark", "7,1\n");
    e2e::session s(in_directory());
    ASSERT_TRUE(s.start({"-1", "prog.c"}));
    for (const char* name : {"b.txt", "c.txt"}) {
        e2e::type_keys(s, "window-command");
        e2e::type_text(s, "o");
        e2e::type_keys(s, "return");
        EXPECT_TRUE(e2e::on_screen(s, "Open file>")) << s.screen_picture();
        e2e::type_text(s, name);
        e2e::type_keys(s, "return");
        e2e::type_text(s, "|");
        e2e::type_command(s, "write");
    }
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("b.txt"), "one\ntwo|\nthree\n");
    EXPECT_EQ(s.read_file("c.txt"), "one\ntwo\n|\n");
}

// A bookmark's name is none of the user's choosing and its directory may be
// shared: a symbolic link planted there is neither read (the edit starts on
// line 1, not where the file it names would put it) nor written through
// (BOOK and leaving replace the link with a plain bookmark, and the file
// it named keeps its text).
TEST_F(E2eBookmark, APlantedLinkIsNeitherReadNorWrittenThrough)
{
    set("prog.c", ten_lines());
    set("precious", "5,2\n");
    ASSERT_EQ(symlink((directory + "/precious").c_str(), (directory + "/prog.c.KQbookmark").c_str()),
              0);
    edit("\"|\" enter-command \"book\" return move-down", "exit");
    EXPECT_EQ(text("prog.c").substr(0, 8), "|line 1\n");
    EXPECT_EQ(text("precious"), "5,2\n");
    struct stat status;
    ASSERT_EQ(lstat((directory + "/prog.c.KQbookmark").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0600u & ~mask);
    EXPECT_EQ(bookmark(), "2,1\n");
}

} // namespace
