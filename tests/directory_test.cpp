// Directory listings: the exact text of listing lines for known entries,
// the formatters at their width limits, canonical directory names, and
// the names that cannot be listed safely, and directories that cannot be
// read.
#include "files/files.h"
#include "display/display.h"
#include "driver/driver.h"

#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs load_directory and the line formatters against real entries in a temporary directory and
// compares the exact text. The fixture moves the process into that directory and sets its time
// zone to UTC, then undoes both, because they are process-wide state. A typical test creates
// entries, loads them into the fixture's list head and name buffer, and passes the head to texts()
// for strings it can compare. Tests that load more than once empty the list in between.
time_t utc(int year, int month, int day, int hour, int minute)
{
    // struct tm counts years from 1900 and months from 0, so April 2009 is stored as 109 and 3.
    // timegm reads the fields as UTC whatever TZ says.
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

// The list is a ring closed by its head, so the walk stops on returning there and an empty list
// gives no strings. The checks are EXPECT because gtest's ASSERT macros need a function returning
// void.
std::vector<std::string> texts(line_record* head)
{
    std::vector<std::string> lines;
    for (line_record* line = head->next; line != head; line = line->next) {
        EXPECT_TRUE(line->flags & LINE_OWNS_TEXT);
        EXPECT_FALSE(line->flags & LINE_MARKED);
        EXPECT_EQ(line->text[line->length], '\0');
        lines.emplace_back(line->text, static_cast<size_t>(line->length));
    }
    return lines;
}

// A temporary working directory, with the clock read in UTC.
class Listing : public ::testing::Test {
protected:
    std::string root; // as getcwd names it
    char previous[PATH_MAX];
    std::string saved_tz;
    // Tells an unset TZ from an empty one, so that TearDown can restore either.
    bool had_tz = false;
    line_record* head = nullptr;
    char name[NAME_SIZE] = "before";

    void SetUp() override
    {
        reset_for_test();
        ASSERT_TRUE(find_largest_char(&base.largest_char));
        if (const char* tz = getenv("TZ")) {
            had_tz = true;
            // Copied, since the setenv below may invalidate the pointer getenv returned.
            saved_tz = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char templ[] = "/tmp/kq_listing_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(templ), 0);
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        root = here;
        head = new_head();
    }

    void TearDown() override
    {
        free_line_list(head);
        // Leave the directory before removing it, or later tests would start in a working
        // directory that no longer exists.
        ASSERT_EQ(chdir(previous), 0);
        std::filesystem::remove_all(root);
        if (had_tz)
            setenv("TZ", saved_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        reset_for_test();
    }

    // The order matters: the file is created writable whatever its final mode, chmod then sets
    // that mode unaffected by the umask, and the times come last because writing changes them.
    static void make_file(const char* path, const char* text, mode_t mode, time_t mtime)
    {
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(write(fd, text, strlen(text)), static_cast<ssize_t>(strlen(text)));
        close(fd);
        ASSERT_EQ(chmod(path, mode), 0);
        // Access time first, then modification time.
        struct timeval times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimes(path, times), 0);
    }
};

} // namespace

TEST(ListingFormat, Fields)
{
    // Eight columns in all. Larger sizes drop digits in groups of three and are cut, not rounded:
    // 99999999999 gives 99999meg, while one more would need six digits and a unit, nine columns,
    // so it moves to gig.
    struct {
        long long bytes;
        const char* text;
    } sizes[] = {
        {0, "       0"},
        {99999999, "99999999"},
        {123456789, "  123meg"},
        {99999999999LL, "99999meg"},
        {100000000000LL, "  100gig"},     // the millions no longer fit
        {9223372036854775807LL, " 9223pet"},
        {-1, "       0"},
    };
    for (auto& s : sizes)
        EXPECT_STREQ(format_size(s.bytes), s.text) << s.bytes;

    // Only the nine permission bits show: the directory type and the set-user-ID bit of 04777
    // leave no trace. In 0421 the owner has 4 (r), the group 2 (w) and others 1 (x).
    struct {
        mode_t mode;
        const char* text;
    } modes[] = {
        {0644, "rw-r--r--"},
        {S_IFDIR | 0755, "rwxr-xr-x"},
        {04777, "rwxrwxrwx"},
        {0421, "r---w---x"},
        {0, "---------"},
    };
    for (auto& m : modes)
        EXPECT_STREQ(format_mode(m.mode), m.text) << m.mode;
}

TEST_F(Listing, TimeInLocalCalendarAndPlaceholder)
{
    EXPECT_STREQ(format_time(utc(2009, 4, 18, 2, 35)), "2009 04-18 02:35");
    EXPECT_STREQ(format_time(utc(1999, 12, 5, 23, 7)), "1999 12-05 23:07");
    EXPECT_STREQ(format_time(0), "1970 01-01 00:00");
    // A year the calendar text cannot hold in four digits.
    EXPECT_STREQ(format_time(utc(12000, 1, 1, 0, 0)), "1960 04-18 02:35");
    // This year does not even fit the int in struct tm, so the conversion itself fails.
    EXPECT_STREQ(format_time(static_cast<time_t>(LLONG_MAX)), "1960 04-18 02:35");
}

TEST_F(Listing, LinesOfKnownEntries)
{
    make_file("known.txt", "hello", 0644, utc(2009, 4, 18, 2, 35));
    ASSERT_EQ(mkdir("sub", 0750), 0);
    ASSERT_EQ(symlink("nowhere", "dangling"), 0); // its status cannot be read

    // The count includes ".." but there is no line for ".". The entries follow in name order.
    EXPECT_EQ(load_directory(name, ".", head), 4);
    EXPECT_EQ(std::string(name), root + "/");
    std::vector<std::string> lines = texts(head);
    ASSERT_EQ(lines.size(), 4u);
    // Size and time of a directory depend on the file system, so only the stable columns are
    // compared for ".." and "sub".
    EXPECT_EQ(lines[0].substr(0, 2), "d ");
    EXPECT_EQ(lines[0].substr(LISTING_NAME_OFFSET), "..");
    EXPECT_EQ(lines[1], "         0 ---------  1970 01-01 00:00  dangling");
    EXPECT_EQ(lines[2], "         5 rw-r--r--  2009 04-18 02:35  known.txt");
    EXPECT_EQ(lines[3].substr(0, 2), "d ");
    // Type, space and the eight-column size fill columns 0 to 9, so this piece is a space, nine
    // mode letters and two spaces.
    EXPECT_EQ(lines[3].substr(10, 12), " rwxr-x---  ");
    EXPECT_EQ(lines[3].substr(LISTING_NAME_OFFSET), "sub");
    EXPECT_EQ(listing_name_offset(), LISTING_NAME_OFFSET);
}

TEST_F(Listing, EmptyDirectoryListsOnlyItsParent)
{
    ASSERT_EQ(mkdir("empty", 0755), 0);
    EXPECT_EQ(load_directory(name, "empty", head), 1);
    EXPECT_EQ(std::string(name), root + "/empty/");
    std::vector<std::string> lines = texts(head);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0], 'd');
    EXPECT_EQ(lines[0].substr(LISTING_NAME_OFFSET), "..");
}

TEST_F(Listing, CanonicalNames)
{
    ASSERT_EQ(mkdir("a", 0755), 0);
    ASSERT_EQ(mkdir("a/c", 0755), 0);
    make_file("a/c/f", "", 0644, 0);
    // Names are resolved as text: "a/b" does not exist, yet "a/b/../c" becomes "a/c". Backslashes
    // count as slashes, and ".." stops at the root or at "C:/". Most of the absolute paths need
    // not exist, so the loop checks the name and not the count.
    struct {
        std::string path;
        std::string canonical;
    } cases[] = {
        {"a/b/../c", root + "/a/c/"},
        {"a\\.\\c\\", root + "/a/c/"},
        {"/x/./y//z/../w", "/x/y/w/"},
        {"/../x", "/x/"},
        {"/x/..", "/"},
        {"//srv/x/", "//srv/x/"},     // a leading "//" stays
        {"C:/../x", "C:/x/"},
        {"C:/a/../b", "C:/b/"},
    };
    for (auto& c : cases) {
        strcpy(name, "before");
        load_directory(name, c.path.c_str(), head);
        EXPECT_EQ(std::string(name), c.canonical) << c.path;
        empty_line_list(head);
    }
    EXPECT_EQ(load_directory(name, "a/b/../c", head), 2);
    EXPECT_EQ(texts(head).back().substr(LISTING_NAME_OFFSET), "f");
}

// The directory's own name is not read as a pattern: "st*r" lists its own
// entries, not those of "stxr".
TEST_F(Listing, WildcardsInTheDirectoryNameAreLiteral)
{
    // "..." is an ordinary name. Taken for "." or "..", it would list other entries and not just
    // the one parent line expected below.
    for (const char* d : {"st*r", "stxr", "..."})
        ASSERT_EQ(mkdir(d, 0755), 0);
    make_file("st*r/inside", "", 0644, 0);
    make_file("stxr/other", "", 0644, 0);
    EXPECT_EQ(load_directory(name, "st*r", head), 2);
    EXPECT_EQ(texts(head).back().substr(LISTING_NAME_OFFSET), "inside");
    empty_line_list(head);
    EXPECT_EQ(load_directory(name, "...", head), 1);
}

// A canonical name that does not fit the name buffer is refused: no
// entries and the name buffer as it was.
TEST_F(Listing, NamesTooLongAreRefused)
{
    // Short enough by itself, too long once joined: root, a slash and this name make NAME_SIZE
    // characters, before the closing slash and the terminator.
    std::string relative(NAME_SIZE - 1 - root.size(), 'x');
    std::string absolute = "/" + std::string(NAME_SIZE + 10, 'y');
    for (const std::string& path : {relative, absolute}) {
        strcpy(name, "before");
        EXPECT_EQ(load_directory(name, path.c_str(), head), -1);
        EXPECT_STREQ(name, "before");
        // A head that points to itself is an empty list, so not even ".." was added.
        EXPECT_EQ(head->next, head);
    }
}

// A directory that cannot be read still lists its ".." entry, typed as a
// directory, so the user can go back up; the reason is queued.
TEST_F(Listing, UnreadableDirectoryListsItsParentAndSaysWhy)
{
    make_file("plain", "", 0644, 0);
    struct {
        const char* path;
        const char* reason;
    } cases[] = {{"missing", "No such file or directory"}, {"plain", "Not a directory"}};
    for (auto& c : cases) {
        // Emptied for each case, so that the single message counted below belongs to this load.
        msg_clear();
        empty_line_list(head);
        EXPECT_EQ(load_directory(name, c.path, head), 1) << c.path;
        // Unlike a refused name, an unreadable one still replaces the buffer with its canonical
        // form, and the message quotes that form.
        EXPECT_EQ(std::string(name), root + "/" + c.path + "/");
        std::vector<std::string> lines = texts(head);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0][0], 'd');
        EXPECT_EQ(lines[0].substr(LISTING_NAME_OFFSET), "..");
        ASSERT_EQ(msg_queued_count(), 1);
        EXPECT_EQ(std::string(msg_queued_text(0)),
                  "Unable to read directory '" + std::string(name) + "'. " + c.reason);
    }
    msg_clear();
}
