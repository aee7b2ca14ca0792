// File saving: save_buffer on real files in a scratch directory: what is
// written for each kind and for the select range, backups beside the file
// and in a backup directory, modes, standard output, and failures, injected
// at every step and met for real (a full tmpfs, impossible targets), each
// leaving the old file exactly as it was and no temporary file behind.
#include "buffer/buffer.h"
#include "display/display.h"
#include "files/files.h"
#include "support/console_memory.h"

#include "tests/support/test_files.h"
#include "tests/support/clean_state.h"
#include "tests/support/save_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string read_file(const std::string& path)
{
    return read_whole_file(path);
}

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

mode_t mode_of(const std::string& path)
{
    struct stat status;
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

using texts = std::vector<std::string>;
const std::string DISK_FULL = "I am unable to write the output file 'f.txt': No space left on device.";

// A scratch working directory with window 0 on a buffer of our making.
class Save : public scratch_save_test {
protected:
    line_record* line_at(int index)
    {
        line_record* l = head->next;
        while (index-- > 0)
            l = l->next;
        return l;
    }

    // The save failed with this message, and the directory holds exactly
    // what it held before.
    void expect_clean_failure(int result, const std::string& message,
                              const std::vector<std::string>& before, const std::string& where = ".")
    {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(queued_messages(), texts{message});
        EXPECT_EQ(directory_entries(where), before);
        msg_clear();
    }
};

// A tmpfs of the given size mounted on a fresh directory, unmounted in
// every case.
struct small_disk {
    std::string path;
    bool mounted = false;

    explicit small_disk(const std::string& where, const char* size) : path(where)
    {
        mkdir(path.c_str(), 0755);
        std::string options = std::string("size=") + size;
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~small_disk()
    {
        if (mounted)
            umount(path.c_str());
    }
};

} // namespace

TEST_F(Save, WritesEachKindAsItsBytes)
{
    struct {
        const char* what;
        int kind;
        texts lines;
        std::string bytes;
        int result;
    } cases[] = {
        {"lines with ends", KIND_TEXT, {"one", "", "three"}, "one\n\nthree\n", 3},
        {"NUL inside a line", KIND_TEXT, {std::string("a\0b", 3)}, std::string("a\0b\n", 4), 1},
        {"empty text buffer", KIND_TEXT, {}, "", 0},
        {"binary 70 bytes", KIND_BINARY,
         {std::string(32, 'x'), std::string(32, '\0'), "yyyyyy"},
         std::string(32, 'x') + std::string(32, '\0') + "yyyyyy", 1},
        {"hex 513 bytes", KIND_HEX, {std::string(500, 'h'), std::string(13, 'i')},
         std::string(500, 'h') + std::string(13, 'i'), 2},
        {"empty binary buffer", KIND_BINARY, {}, "", 0},
    };
    for (const auto& c : cases) {
        set_buffer(c.lines, c.kind);
        EXPECT_EQ(window_save(0, nullptr, nullptr), c.result) << c.what;
        EXPECT_EQ(read_file("f.txt"), c.bytes) << c.what;
        EXPECT_EQ(directory_entries("."), texts{"f.txt"}) << c.what;
        EXPECT_TRUE(queued_messages().empty()) << c.what;
    }
}

TEST_F(Save, NameGivenOrTheWindowsOwnAndTildeExpanded)
{
    ASSERT_EQ(mkdir("home", 0755), 0);
    setenv("HOME", (scratch + "/home").c_str(), 1);
    set_buffer({"text"}, KIND_TEXT, "own.txt");
    EXPECT_EQ(window_save(0, "other.txt", nullptr), 1);
    EXPECT_EQ(window_save(0, "~/in-home.txt", nullptr), 1);
    EXPECT_EQ(directory_entries("."), (texts{"home", "other.txt"}));
    EXPECT_EQ(read_file("home/in-home.txt"), "text\n");
    EXPECT_EQ(directory_entries("home"), texts{"in-home.txt"});
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(read_file("own.txt"), "text\n");
    EXPECT_STREQ(windows.table[0].file_name, "own.txt");
}

TEST_F(Save, SelectRangeAloneIsWritten)
{
    set_buffer({"first line", "second", "third line", "last"});
    struct {
        const char* what;
        int select_index; // line of the select range start (4: the line head)
        int select_at;
        int cursor_index;
        int cursor_at;
        std::string bytes;
        int result;
    } cases[] = {
        {"one line", 0, 2, 0, 6, "rst \n", 1},
        {"one line, cursor first", 2, 8, 2, 1, "hird li\n", 1},
        {"empty range", 1, 3, 1, 3, "\n", 1},
        {"several lines", 0, 6, 2, 5, "line\nsecond\nthird\n", 3},
        {"several lines, cursor first", 2, 5, 0, 6, "line\nsecond\nthird\n", 3},
        {"to the end of the buffer", 2, 6, 4, 0, "line\nlast\n\n", 3},
        {"whole lines", 1, 0, 3, 0, "second\nthird line\n\n", 3},
    };
    for (const auto& c : cases) {
        windows.select_line = line_at(c.select_index);
        windows.select_offset = c.select_at;
        view.current_line = line_at(c.cursor_index);
        view.cursor_offset = c.cursor_at;
        EXPECT_EQ(window_save(0, "part.txt", nullptr), c.result) << c.what;
        EXPECT_EQ(read_file("part.txt"), c.bytes) << c.what;
    }
    // The buffer itself is unchanged, and without a range all of it goes.
    windows.select_line = nullptr;
    EXPECT_EQ(window_save(0, "all.txt", nullptr), 4);
    EXPECT_EQ(read_file("all.txt"), "first line\nsecond\nthird line\nlast\n");
}

TEST_F(Save, SelectRangeOfAnotherWindowDoesNotApply)
{
    set_buffer({"abc", "def"});
    window_spec other = {buffer_of({"other"}), "other.txt", KIND_TEXT, false, 2, 3};
    load_window_state(window_create(other)); // the range belongs to window 1's buffer
    view.current_line = head->next;
    windows.select_line = head->next;
    windows.select_offset = 1;
    view.current_line = head->next->next;
    EXPECT_EQ(window_save(0, nullptr, nullptr), 2);
    EXPECT_EQ(read_file("f.txt"), "abc\ndef\n");
}

TEST_F(Save, BackupNamesBesideTheFile)
{
    ASSERT_EQ(mkdir("sub.d", 0755), 0);
    struct {
        const char* target;
        const char* backup;
    } cases[] = {
        {"prog.c", "prog.BAK"},
        {"Makefile", "Makefile.BAK"},
        {".profile", ".profile.BAK"},
        {"a.b.c", "a.b.BAK"},
        {"sub.d/notes", "sub.d/notes.BAK"},
        {"sub.d/.rc", "sub.d/.rc.BAK"},
        {"sub.d/x.txt", "sub.d/x.BAK"},
    };
    ASSERT_EQ(set_backups(true, ""), 0);
    for (const auto& c : cases) {
        write_test_file(c.target, "old\n", 0640);
        set_buffer({"new"}, KIND_TEXT, c.target);
        EXPECT_EQ(window_save(0, nullptr, nullptr), 1) << c.target;
        EXPECT_EQ(read_file(c.target), "new\n") << c.target;
        EXPECT_EQ(read_file(c.backup), "old\n") << c.target;
        EXPECT_EQ(mode_of(c.target), 0640u) << c.target;
    }
    // The backup keeps the file as it was before the session: a later save
    // in the session leaves it alone.
    set_buffer({"newer"}, KIND_TEXT, "prog.c");
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(read_file("prog.BAK"), "old\n");
    EXPECT_EQ(read_file("prog.c"), "newer\n");
    EXPECT_TRUE(queued_messages().empty());
}

TEST_F(Save, BackupDirectoryMadeOnFirstSave)
{
    ASSERT_EQ(mkdir("home", 0755), 0);
    setenv("HOME", (scratch + "/home").c_str(), 1);
    ASSERT_EQ(set_backups(true, "~/bak"), 0);
    EXPECT_EQ(std::string(backups.directory), scratch + "/home/bak/");

    write_test_file("f.txt", "one\n");
    set_buffer({"two"});
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(read_file("home/bak/f.txt"), "one\n");
    EXPECT_EQ(read_file("f.txt"), "two\n");

    set_buffer({"three"});
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(read_file("home/bak/f.txt"), "one\n");
    EXPECT_EQ(directory_entries("."), (texts{"f.txt", "home"}));

    // A value that already ends in "/" is kept as it is.
    ASSERT_EQ(set_backups(true, "/x/y/"), 0);
    EXPECT_STREQ(backups.directory, "/x/y/");
}

TEST_F(Save, SkipBackupOnceAndNewFiles)
{
    ASSERT_EQ(set_backups(true, ""), 0);
    write_test_file("f.txt", "one\n");
    set_buffer({"two"});
    skip_backup_once();
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_FALSE(exists("f.BAK"));
    EXPECT_FALSE(backups.skip_once);

    // The file holds this session's text now: no later save of the session
    // makes a backup of it.
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_FALSE(exists("f.BAK"));

    // A new file gets no backup and the default mode (umask 022).
    set_buffer({"x"}, KIND_TEXT, "new.txt");
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_FALSE(exists("new.BAK"));
    EXPECT_EQ(mode_of("new.txt"), 0644u);
    set_buffer({"x"}, KIND_BINARY, "new.bin");
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(mode_of("new.bin"), 0644u);
}

TEST_F(Save, ModeAndOwnerOfTheOldFileKept)
{
    for (mode_t mode : {0640u, 0444u, 0600u, 0755u}) {
        write_test_file("f.txt", "old\n", mode);
        set_buffer({"new"});
        EXPECT_EQ(window_save(0, nullptr, nullptr), 1) << std::oct << mode;
        EXPECT_EQ(mode_of("f.txt"), mode) << std::oct << mode;
        EXPECT_EQ(read_file("f.txt"), "new\n");
    }
    if (geteuid() != 0)
        return;
    // Saved by root, another user's file stays theirs.
    write_test_file("f.txt", "old\n", 0664);
    ASSERT_EQ(chown("f.txt", 1234, 4321), 0);
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    struct stat status;
    ASSERT_EQ(stat("f.txt", &status), 0);
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 4321u);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
}

TEST_F(Save, StandardInputNameWritesStandardOutput)
{
    struct {
        int kind;
        texts lines;
        std::string bytes;
        int result;
    } cases[] = {
        {KIND_TEXT, {"piped", "", "text"}, "piped\n\ntext\n", 3},
        {KIND_BINARY, {std::string("\0\1\2", 3)}, std::string("\0\1\2", 3), 1},
    };
    for (const auto& c : cases) {
        set_buffer(c.lines, c.kind, STDIN_NAME);
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        int fd = open("captured", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        dup2(fd, STDOUT_FILENO);
        close(fd);
        int result = window_save(0, nullptr, nullptr);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(read_file("captured"), c.bytes);
        EXPECT_EQ(directory_entries("."), texts{"captured"}); // no temporary file
    }

    // A failing standard output still reports.
    set_buffer({"lost"}, KIND_TEXT, STDIN_NAME);
    int saved = dup(STDOUT_FILENO);
    int fd = open("captured", O_RDONLY);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    int result = window_save(0, nullptr, nullptr);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(queued_messages(), texts{"I am unable to write standard output: Bad file descriptor."});
    EXPECT_EQ(console_memory_state().beeps, 1);
}

// A save that fails at any step leaves the old file byte for byte as it
// was, with its mode, and no temporary file; with backups on, no backup
// unless the failure came after it was made.
TEST_F(Save, FailureAtEveryStepLeavesTheFileAlone)
{
    const std::string original = "original\ncontent\n\twith tabs\n";
    texts lines;
    for (int i = 0; i < 40; i++)
        lines.push_back("replacement line " + std::to_string(i));
    for (bool with_backup : {false, true}) {
        SCOPED_TRACE(with_backup ? "backups on" : "backups off");
        reset_backup_record(); // a session of its own
        set_backups(with_backup, "");
        write_test_file("f.txt", original, 0640);
        set_buffer(lines);
        const std::vector<std::string> before = directory_entries(".");
        auto check = [&](const char* step, const std::string& message, bool bell) {
            SCOPED_TRACE(step);
            int beeps = console_memory_state().beeps;
            // A failure after the backup was made leaves the backup: it
            // holds the old text, as the file itself still does.
            bool backed_up = with_backup && save_fault.fail_rename;
            std::vector<std::string> after = before;
            if (backed_up)
                after.insert(after.begin(), "f.BAK");
            expect_clean_failure(window_save(0, nullptr, nullptr), message, after);
            if (backed_up) {
                EXPECT_EQ(read_file("f.BAK"), original);
                unlink("f.BAK");
            }
            EXPECT_EQ(console_memory_state().beeps - beeps, bell ? 1 : 0);
            EXPECT_EQ(read_file("f.txt"), original);
            EXPECT_EQ(mode_of("f.txt"), 0640u);
            save_fault = save_fault_plan{};
            save_fault.buffer_size = 64;
        };

        save_fault.buffer_size = 64;
        save_fault.fail_create = true;
        check("create", "Unable to create output file 'f.txt': No space left on device.", false);
        save_fault.fail_chmod = true;
        check("chmod", "Unable to set the mode of the output file 'f.txt': Operation not permitted.",
              false);
        save_fault.fail_fsync = true;
        check("fsync", "I am unable to write the output file 'f.txt': Input/output error.", true);
        save_fault.fail_rename = true;
        check("rename", "Unable to rename the output file to 'f.txt': Input/output error.", false);

        // Each write in turn, until there are no more writes to fail.
        int write = 1;
        for (;; write++) {
            save_fault.fail_write = write;
            int result = window_save(0, nullptr, nullptr);
            if (result >= 0) {
                EXPECT_EQ(result, 40);
                break;
            }
            SCOPED_TRACE("write " + std::to_string(write));
            expect_clean_failure(result, DISK_FULL, before);
            EXPECT_EQ(read_file("f.txt"), original);
        }
        EXPECT_GT(write, 10); // the buffer was small enough for many writes
        std::string expected;
        for (const std::string& line : lines)
            expected += line + "\n";
        EXPECT_EQ(read_file("f.txt"), expected);
        EXPECT_EQ(mode_of("f.txt"), 0640u);
        EXPECT_EQ(exists("f.BAK"), with_backup);
        unlink("f.BAK");
        save_fault = save_fault_plan{};
    }
}

TEST_F(Save, ImpossibleTargetsRefusedWithNothingTouched)
{
    ASSERT_EQ(mkdir("dir", 0755), 0);
    write_test_file("dir/inside", "keep\n");
    write_test_file("plain", "plain\n");
    ASSERT_EQ(set_backups(true, ""), 0);
    set_buffer({"text"});
    struct {
        const char* target;
        std::string message;
    } cases[] = {
        {"dir", "Unable to create output file 'dir': Is a directory."},
        {"dir/", "Unable to create output file 'dir/': Is a directory."},
        // a path through a file, and a directory that is not there
        {"plain/x", "Unable to create output file 'plain/x': Not a directory."},
        {"missing/x", "Unable to create output file 'missing/x': No such file or directory."},
    };
    const std::vector<std::string> before = directory_entries(".");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        expect_clean_failure(window_save(0, c.target, nullptr), c.message, before);
        EXPECT_EQ(directory_entries("dir"), texts{"inside"});
        EXPECT_EQ(read_file("plain"), "plain\n");
    }

    std::string long_name(600, 'n');
    expect_clean_failure(window_save(0, long_name.c_str(), nullptr),
                         "File name too long: " + long_name,
                         before);
    std::string longest(NAME_SIZE - 1, 'n');
    expect_clean_failure(window_save(0, longest.c_str(), nullptr),
                         "Unable to create output file '" + longest + "': File name too long.",
                         before); // 511 bytes pass the check; the system refuses the name

    // A backup that cannot be made stops the save before anything changes.
    write_test_file("f.txt", "old\n");
    ASSERT_EQ(set_backups(true, "plain/bak"), 0);
    const std::vector<std::string> with_file = directory_entries(".");
    expect_clean_failure(window_save(0, nullptr, nullptr),
                         "Unable to make the backup 'plain/bak/f.txt': Not a directory.",
                         with_file);
    EXPECT_EQ(read_file("f.txt"), "old\n");
}

TEST_F(Save, FullDiskForReal)
{
    small_disk disk(scratch + "/disk", "64k");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << strerror(errno);
    write_test_file("disk/f.txt", "small original\n", 0600);
    texts lines(4000, std::string(60, 'z')); // about 240 KB
    set_buffer(lines, KIND_TEXT, "disk/f.txt");
    EXPECT_EQ(window_save(0, nullptr, nullptr), -1);
    EXPECT_EQ(queued_messages(),
              texts{"I am unable to write the output file 'disk/f.txt': No space left on device."});
    EXPECT_EQ(console_memory_state().beeps, 1);
    EXPECT_EQ(read_file("disk/f.txt"), "small original\n");
    EXPECT_EQ(directory_entries("disk"), texts{"f.txt"});
}

TEST_F(Save, BackupAcrossDevicesIsCopied)
{
    small_disk disk(scratch + "/disk", "1m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << strerror(errno);
    ASSERT_EQ(set_backups(true, (scratch + "/disk/bak").c_str()), 0);
    write_test_file("f.txt", std::string("old\0bytes\n", 10), 0640);
    set_buffer({"new"});
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(read_file("disk/bak/f.txt"), std::string("old\0bytes\n", 10));
    EXPECT_EQ(mode_of("disk/bak/f.txt"), 0600u);
    EXPECT_EQ(read_file("f.txt"), "new\n");
    EXPECT_EQ(mode_of("f.txt"), 0640u);

    // In a later session an earlier backup is replaced, but never written
    // through a symbolic link: the link itself gives way.
    reset_backup_record();
    write_test_file("disk/victim", "victim\n");
    unlink("disk/bak/f.txt");
    ASSERT_EQ(symlink((scratch + "/disk/victim").c_str(), "disk/bak/f.txt"), 0);
    set_buffer({"newer"});
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(read_file("disk/victim"), "victim\n");
    EXPECT_EQ(read_file("disk/bak/f.txt"), "new\n");
    EXPECT_EQ(read_file("f.txt"), "newer\n");
    EXPECT_EQ(directory_entries("disk/bak"), texts{"f.txt"});
}

TEST_F(Save, LargeBufferSavesQuickly)
{
    set_buffer({});
    const std::string text = "a line of some forty bytes of plain text";
    for (int i = 0; i < 2000000; i++)
        insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())), head->prev);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(window_save(0, nullptr, nullptr), 2000000);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct stat status;
    ASSERT_EQ(stat("f.txt", &status), 0);
    EXPECT_EQ(status.st_size, 2000000LL * 41);
    std::string expected;
    expected.reserve(2000000 * 41);
    for (int i = 0; i < 2000000; i++)
        expected += text + "\n";
    EXPECT_TRUE(read_file("f.txt") == expected); // every byte, in order (not printed)
    printf("[ figure   ] 2,000,000 lines (%lld bytes) saved in %.3f s\n",
           static_cast<long long>(status.st_size), seconds);
}
