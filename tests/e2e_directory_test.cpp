// Directory listings end to end, through a real temporary tree: the kq
// binary in a pseudo-terminal with the test configuration, every key sent
// on its own and the emulated screen compared with the editor's shadow
// screen after each.  Going into subdirectories and back up onto the entry
// just left, opening files as text, binary and hex (names with "$" and "*"
// opened as they are), a directory that cannot be read, marking entries,
// DELETE with every refusal and failure, and CD and PWD.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using e2e::on_screen;

// A message is shown and waits for a key.
void expect_message(e2e::session& s, const std::string& text)
{
    EXPECT_TRUE(on_screen(s, text)) << s.screen_picture();
    e2e::type_keys(s, "space");
}

void window_command(e2e::session& s, const std::string& answer)
{
    e2e::type_keys(s, "window-command");
    e2e::type_text(s, answer);
    e2e::type_keys(s, "return");
}

// The entry name a listing row shows ("" for a row without one).
std::string entry(e2e::session& s, int row)
{
    std::string text = s.row_text(row);
    return text.size() > 40 ? text.substr(40) : "";
}

// The entries shown from row 2 down to the end-of-buffer marker.
std::vector<std::string> entries(e2e::session& s)
{
    std::vector<std::string> names;
    for (int r = 2; r <= s.rows() && s.row_text(r) != "[EOB]"; r++)
        names.push_back(entry(s, r));
    return names;
}

std::string real_path(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// top/: files, a link, a read-only file, a name with "$", blanks and "*",
// an empty and a full directory, and sub/ with deeper/ inside.
void make_tree(e2e::session& s)
{
    s.write_file("top/a.txt", "alpha\n");
    s.write_file("top/b.bin", "AB\n");
    s.write_file("top/c.txt", "gamma\n");
    s.write_file("top/ro.txt", "read only\n");
    ASSERT_EQ(chmod(s.path("top/ro.txt").c_str(), 0444), 0);
    s.write_file("top/n $HOME *", "literal\n");
    s.write_file("top/full/x.txt", "x\n");
    s.write_file("top/sub/inner.txt", "inner\n");
    ASSERT_EQ(mkdir(s.path("top/sub/deeper").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(s.path("top/empty").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a.txt", s.path("top/link").c_str()), 0);
}

const std::vector<std::string> TOP_ENTRIES = {"..",   "a.txt", "b.bin",     "c.txt",  "empty",
                                              "full", "link",  "n $HOME *", "ro.txt", "sub"};

} // namespace

// Into a subdirectory and deeper, and back up with ".." each time onto the
// entry just left; up to a parent never shown, onto the directory's entry
// found by its name.
TEST(E2eDirectory, IntoSubdirectoriesAndBackOntoTheSameEntry)
{
    e2e::session s;
    make_tree(s);
    std::string top = real_path(s.path("top"));
    ASSERT_TRUE(s.start({"-1", "top"}));
    s.expect_rows({{1, top + "/"}});
    EXPECT_EQ(entries(s), TOP_ENTRIES);
    e2e::type_keys(s, "move-down*9");
    EXPECT_EQ(entry(s, s.cursor_row()), "sub");
    e2e::type_keys(s, "return");
    s.expect_rows({{1, top + "/sub/"}});
    EXPECT_EQ(entries(s), (std::vector<std::string>{"..", "deeper", "inner.txt"}));
    EXPECT_EQ(s.cursor_row(), 2);
    e2e::type_keys(s, "move-down return");
    s.expect_rows({{1, top + "/sub/deeper/"}});
    EXPECT_EQ(entries(s), (std::vector<std::string>{".."}));
    e2e::type_keys(s, "return");
    s.expect_rows({{1, top + "/sub/"}});
    EXPECT_EQ(entry(s, s.cursor_row()), "deeper");
    e2e::type_keys(s, "move-up return");
    s.expect_rows({{1, top + "/"}});
    EXPECT_EQ(entry(s, s.cursor_row()), "sub");
    EXPECT_EQ(s.cursor_column(), 41);
    e2e::type_keys(s, "move-to-top-of-file return");
    s.expect_rows({{1, real_path(s.directory()) + "/"}});
    EXPECT_EQ(entry(s, s.cursor_row()), "top");
    // The end of the listing opens nothing.
    int bells = s.bells();
    e2e::type_keys(s, "move-to-end-of-file return");
    EXPECT_EQ(s.bells(), bells + 1);
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A file entry opens in a new window: space as text, "h" as hex, "B" as
// binary records; a name with "$", blanks and "*" opens that very file.
// EXIT with the listing as the main window writes the changed file of the
// window it is typed in and names it.
TEST(E2eDirectory, OpeningFilesAsTextBinaryAndHex)
{
    e2e::session s;
    make_tree(s);
    std::string top = real_path(s.path("top"));
    ASSERT_TRUE(s.start({"-1", "top"}));
    e2e::type_keys(s, "move-down space");
    s.expect_rows({{13, top + "/a.txt"}, {14, "alpha"}, {15, "[EOB]"}});
    window_command(s, "m");
    e2e::type_keys(s, "move-down h");
    s.expect_rows({{13, top + "/a.txt"}, {19, top + "/b.bin [hex]"}, {20, "<41><42><0a>"}});
    window_command(s, "c");
    window_command(s, "c");
    e2e::type_keys(s, "move-down*5 B");
    s.expect_rows({{13, top + "/n $HOME * [binary]"}, {14, "literal<0a>"}, {15, "[EOB]"}});
    window_command(s, "c");
    e2e::type_keys(s, "move-up*6 return");
    s.expect_rows({{13, top + "/a.txt"}, {14, "alpha"}});
    e2e::type_text(s, "A");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_TRUE(on_screen(s, top + "/a.txt, 1 records.")) << s.screen_picture();
    EXPECT_EQ(s.read_file("top/a.txt"), "Aalpha\n");
}

// With eight windows open a file entry opens nothing: the message says a
// window must be closed, and no prompt asks for another name.
TEST(E2eDirectory, NoNinthWindowFromAListing)
{
    e2e::launch_options options;
    options.rows = 40;
    e2e::session s(options);
    make_tree(s);
    ASSERT_TRUE(s.start({"-1", "top"}));
    e2e::type_keys(s, "move-down");
    for (int i = 0; i < 7; i++) {
        e2e::type_keys(s, "space");
        window_command(s, "mllllllll"); // back to the listing
    }
    std::string top = real_path(s.path("top"));
    s.expect_rows({{37, top + "/a.txt"}});
    e2e::type_keys(s, "space");
    expect_message(s, "You must close a window first.");
    EXPECT_FALSE(on_screen(s, "Open,Close,Move,Spawn>")) << s.screen_picture();
    s.expect_rows({{1, top + "/"}});
    EXPECT_EQ(s.cursor_row(), 3);
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A directory that cannot be read (here: no directory any more since it
// was listed) shows its ".." entry and the reason; ".." leads back onto
// its entry.
TEST(E2eDirectory, UnreadableDirectoryShowsItsParentEntry)
{
    e2e::launch_options options;
    options.columns = 132; // room for the whole message
    e2e::session s(options);
    make_tree(s);
    std::string top = real_path(s.path("top"));
    ASSERT_TRUE(s.start({"-1", "top"}));
    ASSERT_EQ(rmdir(s.path("top/empty").c_str()), 0);
    s.write_file("top/empty", "a file now\n");
    e2e::type_keys(s, "move-down*4 return");
    expect_message(s, "Unable to read directory '" + top + "/empty/'. Not a directory");
    s.expect_rows({{1, top + "/empty/"}});
    EXPECT_EQ(entries(s), (std::vector<std::string>{".."}));
    e2e::type_keys(s, "return");
    EXPECT_EQ(entry(s, s.cursor_row()), "empty");
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// DELETE: refused outside a listing, with nothing marked and when
// abbreviated; then the three marked entries go (a link as the link, a
// read-only file as any other) and the listing is read again.  A full
// directory cannot be deleted: the walk stops there with the reason, what
// was deleted before stays deleted, and the listing is read again.
TEST(E2eDirectory, MarkAndDelete)
{
    e2e::session s;
    make_tree(s);
    ASSERT_TRUE(s.start({"-1", "top"}));
    e2e::type_command(s, "delete");
    expect_message(s, "There are no files marked for deletion.");
    e2e::type_keys(s, "move-down space");
    e2e::type_command(s, "del");
    expect_message(s, "The DELETE command only applies to directory-mode windows.");
    window_command(s, "c");

    e2e::type_keys(s, "move-down*2 delete-line move-down*3 delete-line move-down*2 delete-line");
    for (int row : {5, 8, 10})
        EXPECT_TRUE(s.cell_reverse(row, 41)) << row;
    EXPECT_FALSE(s.cell_reverse(9, 41));
    e2e::type_command(s, "del");
    expect_message(s, "You cannot abbreviate the DELETE command; it's too dangerous.");
    e2e::type_command(s, "dele");
    EXPECT_TRUE(on_screen(s, "Delete 3 marked entries? (y/n)")) << s.screen_picture();
    e2e::type_keys(s, "\"y\" return");
    expect_message(s, "Deleted 3 entries: c.txt, link, ro.txt.");
    EXPECT_EQ(entries(s), (std::vector<std::string>{"..", "a.txt", "b.bin", "empty", "full",
                                                    "n $HOME *", "sub"}));
    EXPECT_EQ(s.cursor_row(), 2);
    EXPECT_FALSE(s.file_exists("top/c.txt"));
    EXPECT_FALSE(s.file_exists("top/ro.txt"));
    struct stat status;
    EXPECT_NE(lstat(s.path("top/link").c_str(), &status), 0);
    EXPECT_EQ(s.read_file("top/a.txt"), "alpha\n");
    for (int row = 2; row <= 8; row++)
        EXPECT_FALSE(s.cell_reverse(row, 41)) << row;

    // "kill" with a select range marks the entries from its start up to
    // the cursor's line; the cursor's entry is marked by "delete-line".
    e2e::type_keys(s, "move-down*3 select move-down*2 kill");
    EXPECT_TRUE(s.cell_reverse(5, 41));
    EXPECT_TRUE(s.cell_reverse(6, 41));
    EXPECT_FALSE(s.cell_reverse(7, 41));
    e2e::type_keys(s, "delete-line");
    e2e::type_command(s, "delete");
    e2e::type_keys(s, "\"y\" return");
    EXPECT_TRUE(on_screen(s, "Deleted 1 entry: empty.")) << s.screen_picture();
    expect_message(s, "Unable to delete file full, aborting. Directory not empty");
    EXPECT_EQ(entries(s), (std::vector<std::string>{"..", "a.txt", "b.bin", "full",
                                                    "n $HOME *", "sub"}));
    EXPECT_EQ(s.read_file("top/n $HOME *"), "literal\n");
    EXPECT_EQ(s.read_file("top/full/x.txt"), "x\n");
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}

// PWD shows the working directory (or says it cannot, when it is gone), CD
// changes it (the name asked for when not given, a directory that cannot be
// entered refused); a file open
// before CD is still written where it was read.
TEST(E2eDirectory, ChangeAndShowTheWorkingDirectory)
{
    e2e::session s;
    s.write_file("a.txt", "one\n");
    s.write_file("sub/keep.txt", "k\n");
    std::string work = real_path(s.directory());
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_command(s, "pwd");
    expect_message(s, "Current directory: " + work);
    e2e::type_command(s, "cd sub");
    s.expect_rows({{1, work + "/a.txt"}, {24, ""}});
    e2e::type_command(s, "pwd");
    expect_message(s, "Current directory: " + work + "/sub");
    e2e::type_command(s, "cd nowhere");
    expect_message(s, "Couldn't change to directory nowhere.");
    e2e::type_command(s, "cd");
    EXPECT_TRUE(on_screen(s, "Directory to move to>")) << s.screen_picture();
    e2e::type_text(s, "..");
    e2e::type_keys(s, "return");
    e2e::type_command(s, "pwd");
    expect_message(s, "Current directory: " + work);
    // A working directory that is gone cannot be fetched.
    s.write_file("gone/x", "");
    e2e::type_command(s, "cd gone");
    ASSERT_EQ(unlink(s.path("gone/x").c_str()), 0);
    ASSERT_EQ(rmdir(s.path("gone").c_str()), 0);
    e2e::type_command(s, "pwd");
    expect_message(s, "I am unable to get the CWD for some reason.");
    e2e::type_command(s, "cd " + work);
    e2e::type_command(s, "cd \"sub\"");
    e2e::type_text(s, "X");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "Xone\n");
    EXPECT_FALSE(s.file_exists("sub/a.txt"));
}
