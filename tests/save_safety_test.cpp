// Saving keeps what a file is: save_buffer on real files in a scratch
// directory.  Symbolic links (relative, absolute, chains, dangling) stay
// links while their target is written; a file with several hard links is
// written in place; an owner the new file cannot be given, or a directory
// where no new file can be made, leads to a write in place (tried by a
// child process that has given up root); backups are hard links or copies
// made at the first save of the session only, under names no two files
// share; a crash at any moment of a save (a child that ends itself there)
// never leaves the file missing, and the next save removes the temporary
// file it left; a file changed on disk since it was read is noticed.
#include "buffer/buffer.h"
#include "display/display.h"
#include "files/files.h"

#include "tests/support/child.h"
#include "tests/support/clean_state.h"
#include "tests/support/save_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using texts = std::vector<std::string>;

struct stat status_of(const std::string& path)
{
    struct stat status = {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::string link_text(const std::string& path)
{
    char text[4096];
    ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? "" : std::string(text, static_cast<size_t>(n));
}

// Ages a file's modification time by an hour.
void age(const std::string& path)
{
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

// Runs work in a child process and answers its exit status.
template <class function> int in_child(function work)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    return e2e::wait_for_child(pid);
}

const uid_t NOBODY = 65534;

using SaveSafety = scratch_save_test;

} // namespace

// The file a link names is written, beside itself; the link stays as it
// was, and so does the directory that holds it.
TEST_F(SaveSafety, SymbolicLinksStayLinks)
{
    ASSERT_EQ(mkdir("real", 0755), 0);
    ASSERT_EQ(mkdir("links", 0755), 0);
    write_test_file("real/t.txt", "old\n", 0640);
    struct {
        const char* link;
        std::string to;
    } cases[] = {
        {"links/relative", "../real/t.txt"},
        {"links/absolute", scratch + "/real/t.txt"},
        {"links/chain", "relative"},
        {"links/chain2", "chain"},
    };
    for (const auto& c : cases)
        ASSERT_EQ(symlink(c.to.c_str(), c.link), 0);
    ASSERT_EQ(set_backups(true, ""), 0);
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::string text = "new " + std::to_string(round++);
        set_buffer({text}, KIND_TEXT, c.link);
        ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
        EXPECT_EQ(read_whole_file("real/t.txt"), text + "\n");
        EXPECT_TRUE(S_ISLNK(status_of(c.link).st_mode));
        EXPECT_EQ(link_text(c.link), c.to);
        EXPECT_EQ(status_of("real/t.txt").st_mode & 07777, 0640u);
        EXPECT_EQ(directory_entries("links"), (texts{"absolute", "chain", "chain2", "relative"}));
        // The backup is the target's, beside it, made once.
        EXPECT_EQ(directory_entries("real"), (texts{"t.BAK", "t.txt"}));
        EXPECT_EQ(read_whole_file("real/t.BAK"), "old\n");
    }

    // A link to a file not there yet makes it; a loop of links is refused.
    ASSERT_EQ(symlink("../real/new.txt", "links/dangling"), 0);
    set_buffer({"made"}, KIND_TEXT, "links/dangling");
    EXPECT_EQ(window_save(0, nullptr, nullptr), 1);
    EXPECT_EQ(read_whole_file("real/new.txt"), "made\n");
    EXPECT_EQ(link_text("links/dangling"), "../real/new.txt");
    ASSERT_EQ(symlink("loop2", "links/loop1"), 0);
    ASSERT_EQ(symlink("loop1", "links/loop2"), 0);
    set_buffer({"x"}, KIND_TEXT, "links/loop1");
    EXPECT_EQ(window_save(0, nullptr, nullptr), -1);
    EXPECT_EQ(queued_messages(), texts{"Unable to create output file 'links/loop1': Too many levels of "
                                "symbolic links."});
}

// Every name of a hard-linked file sees the new text: it is written in
// place, after a backup that is a copy; a full disk is met before the old
// text is touched.
TEST_F(SaveSafety, HardLinkedFilesAreWrittenInPlace)
{
    write_test_file("f.txt", "old text that is longer\n", 0600);
    ASSERT_EQ(link("f.txt", "other-name"), 0);
    ino_t inode = status_of("f.txt").st_ino;
    ASSERT_EQ(set_backups(true, ""), 0);
    set_buffer({"new"});
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("other-name"), "new\n");
    EXPECT_EQ(status_of("f.txt").st_ino, inode);
    EXPECT_EQ(status_of("f.txt").st_nlink, 2u);
    EXPECT_EQ(read_whole_file("f.BAK"), "old text that is longer\n");
    EXPECT_NE(status_of("f.BAK").st_ino, inode);
    EXPECT_EQ(directory_entries("."), (texts{"f.BAK", "f.txt", "other-name"}));
    EXPECT_TRUE(queued_messages().empty());

    // A link to the file's own backup (left by a save that was cut short)
    // does not count: the backup keeps the old text.
    write_test_file("g.txt", "g old\n");
    ASSERT_EQ(link("g.txt", "g.BAK"), 0);
    set_buffer({"g new"}, KIND_TEXT, "g.txt");
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("g.BAK"), "g old\n");
    EXPECT_EQ(read_whole_file("g.txt"), "g new\n");

    struct small_disk {
        std::string path;
        bool mounted;
        explicit small_disk(const std::string& at) : path(at)
        {
            mkdir(path.c_str(), 0755);
            mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
        }
        ~small_disk()
        {
            if (mounted)
                umount2(path.c_str(), MNT_DETACH);
        }
    } disk(scratch + "/disk");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    write_test_file("disk/h.txt", "small\n");
    ASSERT_EQ(link("disk/h.txt", "disk/h2"), 0);
    set_buffer(texts(4000, std::string(60, 'z')), KIND_TEXT, "disk/h.txt"); // about 240 KB
    EXPECT_EQ(window_save(0, nullptr, nullptr), -1);
    EXPECT_EQ(queued_messages(), texts{"I am unable to write the output file 'disk/h.txt': No space "
                                "left on device."});
    EXPECT_EQ(read_whole_file("disk/h2"), "small\n");
}

// An I/O error in the middle of a write in place leaves the file part new,
// part old under every name: its old text is in a copy made first, and the
// message says where.  A write in place that goes through leaves no copy.
TEST_F(SaveSafety, AnErrorWritingInPlaceLeavesTheOldTextInACopy)
{
    std::string old_text;
    for (int i = 0; i < 2000; i++)
        old_text += "old line " + std::to_string(i) + "\n";
    write_test_file("f.txt", old_text);
    ASSERT_EQ(link("f.txt", "other-name"), 0);
    set_buffer(texts(2000, std::string(40, 'n')));
    save_fault.buffer_size = 4096;
    save_fault.fail_write = 3;
    EXPECT_EQ(window_save(0, nullptr, nullptr), -1);
    save_fault = save_fault_plan{};
    EXPECT_EQ(queued_messages(),
              (texts{"I am unable to write the output file 'f.txt': No space left on device.",
                     "'f.txt' was being written in place and may now be incomplete.",
                     "Its old text is in 'f.txt.KQold'."}));
    EXPECT_EQ(read_whole_file("f.txt.KQold"), old_text);
    EXPECT_NE(read_whole_file("other-name"), old_text);
    msg_clear();

    set_buffer({"new"});
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("other-name"), "new\n");
    EXPECT_EQ(directory_entries("."), (texts{"f.txt", "f.txt.KQold", "other-name"}));
}

// The owner stays: where the new file cannot be given it, the file is
// written in place; where neither can be done, the user is told.  A file
// in a directory where no new file can be made is written in place, after
// a note.  Tried by a child that runs as nobody.
TEST_F(SaveSafety, OwnerAndReadOnlyDirectoriesLeadToWritesInPlace)
{
    // Injected: the owner cannot be given to the temporary file.
    write_test_file("f.txt", "old\n", 0664);
    ino_t inode = status_of("f.txt").st_ino;
    set_buffer({"new"});
    save_fault.fail_chown = true;
    if (geteuid() == 0) {
        ASSERT_EQ(chown("f.txt", 1234, 4321), 0);
    }
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    save_fault = save_fault_plan{};
    EXPECT_EQ(read_whole_file("f.txt"), "new\n");
    if (geteuid() == 0) {
        EXPECT_EQ(status_of("f.txt").st_ino, inode);
        EXPECT_EQ(status_of("f.txt").st_uid, 1234u);
    }
    EXPECT_TRUE(queued_messages().empty());

    if (geteuid() != 0)
        GTEST_SKIP() << "the cases met for real need root to set them up";
    ASSERT_EQ(chmod(scratch.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("theirs", 0755), 0);            // root's: nobody cannot add files
    ASSERT_EQ(mkdir("mine", 0755), 0);
    ASSERT_EQ(chown("mine", NOBODY, NOBODY), 0);    // nobody's own directory
    write_test_file("theirs/shared.txt", "shared\n", 0666);
    write_test_file("mine/given.txt", "given\n", 0666);  // root's file, writable by all
    write_test_file("mine/locked.txt", "locked\n", 0644); // root's file, read-only to nobody
    write_test_file("mine/linked.txt", "linked\n", 0444); // nobody's, read-only, two names
    ASSERT_EQ(chown("mine/linked.txt", NOBODY, NOBODY), 0);
    ASSERT_EQ(link("mine/linked.txt", "mine/linked2"), 0);
    struct {
        const char* file;
        std::string message;
        bool same_inode;
        uid_t owner;
    } cases[] = {
        {"theirs/shared.txt",
         "No new file can be made beside 'theirs/shared.txt'; it is written in place, which is "
         "not atomic.",
         true, 0},
        {"mine/given.txt", "", true, 0},
        {"mine/locked.txt", "'mine/locked.txt' now belongs to you: its owner could not be kept.",
         false, NOBODY},
        {"mine/linked.txt", "'mine/linked.txt' is read-only: it is replaced, and its other hard "
                            "links keep the old text.",
         false, NOBODY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ino_t before = status_of(c.file).st_ino;
        set_buffer({"by nobody"}, KIND_TEXT, c.file);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        int status = in_child([&]() {
            if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
                _exit(3);
            std::string said = std::to_string(window_save(0, nullptr, nullptr)) + "\n";
            for (int i = 0; i < msg_queued_count(); i++)
                said += std::string(msg_queued_text(i)) + "\n";
            _exit(write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size())
                      ? 0 : 1);
        });
        close(report[1]);
        char said[4096];
        ssize_t got = read(report[0], said, sizeof said);
        close(report[0]);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::string(said, got > 0 ? static_cast<size_t>(got) : 0),
                  "1\n" + (c.message.empty() ? "" : c.message + "\n"));
        EXPECT_EQ(read_whole_file(c.file), "by nobody\n");
        EXPECT_EQ(status_of(c.file).st_ino == before, c.same_inode);
        EXPECT_EQ(status_of(c.file).st_uid, c.owner);
    }
    EXPECT_EQ(directory_entries("theirs"), texts{"shared.txt"});
    EXPECT_EQ(directory_entries("mine"), (texts{"given.txt", "linked.txt", "linked2", "locked.txt"}));
    EXPECT_EQ(read_whole_file("mine/linked2"), "linked\n");
    EXPECT_EQ(status_of("mine/linked.txt").st_mode & 07777, 0444u);
}

// The backup is a hard link to the old file where one can be made, else a
// copy; it is made at the first save of the session only.
TEST_F(SaveSafety, BackupsAreLinksOrCopiesMadeOncePerSession)
{
    ASSERT_EQ(set_backups(true, ""), 0);
    write_test_file("f.txt", "before the session\n", 0640);
    ino_t inode = status_of("f.txt").st_ino;
    set_buffer({"first"});
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(status_of("f.BAK").st_ino, inode); // the old file itself, never moved
    set_buffer({"second"});
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("f.BAK"), "before the session\n");
    EXPECT_EQ(read_whole_file("f.txt"), "second\n");

    // A new session; no link can be made: a copy.
    reset_backup_record();
    save_fault.fail_link = true;
    ino_t old = status_of("f.txt").st_ino;
    set_buffer({"third"});
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("f.BAK"), "second\n");
    EXPECT_NE(status_of("f.BAK").st_ino, old);
    EXPECT_EQ(directory_entries("."), (texts{"f.BAK", "f.txt"}));
}

// Two files whose backup names are the same keep separate backups; the
// first keeps the usual name, the others get names of their own, and the
// user is told.  A file named like its own backup gets another name too.
TEST_F(SaveSafety, CollidingBackupNamesKeepEveryBackup)
{
    ASSERT_EQ(set_backups(true, ""), 0);
    write_test_file("prog.c", "c\n");
    write_test_file("prog.h", "h\n");
    write_test_file("x.BAK", "x\n");
    set_buffer({"c2"}, KIND_TEXT, "prog.c");
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    set_buffer({"h2"}, KIND_TEXT, "prog.h");
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("prog.BAK"), "c\n");
    EXPECT_EQ(read_whole_file("prog.h.BAK"), "h\n");
    EXPECT_EQ(queued_messages(), texts{"The backup of 'prog.h' is 'prog.h.BAK', as 'prog.BAK' keeps the "
                                "backup of '" + scratch + "/prog.c'."});
    msg_clear();
    set_buffer({"x2"}, KIND_TEXT, "x.BAK");
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("x.BAK.BAK"), "x\n");
    EXPECT_EQ(read_whole_file("x.BAK"), "x2\n");
    msg_clear();

    // Two x.txt of different directories with one backup directory.
    ASSERT_EQ(mkdir("a", 0755), 0);
    ASSERT_EQ(mkdir("b", 0755), 0);
    write_test_file("a/x.txt", "a\n");
    write_test_file("b/x.txt", "b\n");
    ASSERT_EQ(set_backups(true, (scratch + "/bak").c_str()), 0);
    set_buffer({"a2"}, KIND_TEXT, "a/x.txt");
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    set_buffer({"b2"}, KIND_TEXT, "b/x.txt");
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_EQ(read_whole_file("bak/x.txt"), "a\n");
    EXPECT_EQ(read_whole_file("bak/x.txt.BAK"), "b\n");
    EXPECT_EQ(queued_messages().size(), 1u);
}

// A save that ends at any moment leaves the file (old text before the
// rename, new text after) and the backup; the temporary file it may leave
// is removed by the next save once nothing holds it.
TEST_F(SaveSafety, ACrashAtAnyMomentLeavesTheFile)
{
    texts lines(2000, std::string(50, 'n')); // several writes of 64 KB
    std::string fresh;
    for (const std::string& line : lines)
        fresh += line + "\n";
    for (int stage : {SAVE_STAGE_WRITING, SAVE_STAGE_WRITTEN, SAVE_STAGE_BACKED_UP,
                      SAVE_STAGE_REPLACED}) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        reset_backup_record();
        ASSERT_EQ(set_backups(true, ""), 0);
        write_test_file("f.txt", "old\n");
        unlink("f.BAK");
        set_buffer(lines);
        save_fault.buffer_size = 65536;
        save_fault.crash_at = stage;
        EXPECT_EQ(in_child([]() { window_save(0, nullptr, nullptr); }), SAVE_CRASH_STATUS);
        save_fault = save_fault_plan{};
        EXPECT_TRUE(read_whole_file("f.txt") == (stage == SAVE_STAGE_REPLACED ? fresh : "old\n"));
        if (stage >= SAVE_STAGE_BACKED_UP) {
            EXPECT_EQ(read_whole_file("f.BAK"), "old\n");
        }

        // What the crash left is removed by the next save at once: the
        // editor that made it has ended.
        set_buffer({"after"});
        ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
        EXPECT_EQ(directory_entries("."), (texts{"f.BAK", "f.txt"}));
        // This save is another session's first: its backup is the file as
        // the crash left it.
        EXPECT_TRUE(read_whole_file("f.BAK") == (stage == SAVE_STAGE_REPLACED ? fresh : "old\n"));
    }
}

// Only temporary files that are unlocked, ours, named exactly as the saver
// names them, and either old or made by a process that has ended, are
// removed; one just made by a live editor (this one, or another) stays.
TEST_F(SaveSafety, OnlyStaleTemporaryFilesAreRemoved)
{
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_EQ(e2e::wait_for_child(ended), 0);
    std::string of_ended = "__out__.tmp." + std::to_string(ended) + ".0123abcd";
    std::string of_self = "__out__.tmp." + std::to_string(getpid()) + ".0123abcd";
    std::string of_other = "__out__.tmp." + std::to_string(getppid()) + ".0123abcd";
    write_test_file("__out__.tmp.0123456789ab", "stale\n");
    age("__out__.tmp.0123456789ab");
    write_test_file("__out__.tmp.00000000000a", "in use\n");
    age("__out__.tmp.00000000000a");
    int held = open("__out__.tmp.00000000000a", O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    write_test_file("__out__.tmp.00000000000b", "just made\n");
    write_test_file("__out__.tmp.keep", "not ours\n");
    age("__out__.tmp.keep");
    write_test_file(of_ended, "left by an editor that was killed\n");
    write_test_file(of_self, "just made here\n");
    write_test_file(of_other, "just made by a live editor\n");
    set_buffer({"text"});
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    texts left = {"__out__.tmp.00000000000a", "__out__.tmp.00000000000b", "__out__.tmp.keep",
                  of_self, of_other, "f.txt"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(directory_entries("."), left);
    close(held);
}

// A file that someone changed (size or modification time) since it was
// read or last written is noticed; a save brings the record up to date; a
// file that appears under a new buffer's name counts as a change; a save
// to another name is no overwrite of the own file.
TEST_F(SaveSafety, ChangesOnDiskAreNoticed)
{
    write_test_file("f.txt", "one\n");
    set_buffer({"mine"});
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_FALSE(window_changed_on_disk(0, nullptr));
    write_test_file("f.txt", "someone else's\n");
    EXPECT_TRUE(window_changed_on_disk(0, nullptr));
    EXPECT_TRUE(window_changed_on_disk(0, "f.txt"));
    EXPECT_FALSE(window_changed_on_disk(0, "other.txt"));
    ASSERT_EQ(window_save(0, nullptr, nullptr), 1) << (queued_messages().empty() ? "" : queued_messages()[0]);
    EXPECT_FALSE(window_changed_on_disk(0, nullptr));
    // Same size, later time.
    write_test_file("f.txt", "MINE\n");
    age("f.txt");
    EXPECT_TRUE(window_changed_on_disk(0, nullptr));

    set_window_disk(0, disk_identity{true, false, 0, 0});
    EXPECT_TRUE(window_changed_on_disk(0, nullptr)); // not there when read, there now
    unlink("f.txt");
    EXPECT_FALSE(window_changed_on_disk(0, nullptr)); // gone: nothing to lose
}
