// Path names: the name transformations as tables, wildcard matching, and
// the expansion over a real directory tree made for the test.
#include "files/files.h"
#include "driver/driver.h"

#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Remembers an environment variable and puts it back.
struct saved_variable {
    std::string name;
    bool was_set;
    std::string value;
    explicit saved_variable(const char* n) : name(n), was_set(getenv(n) != nullptr)
    {
        if (was_set)
            value = getenv(n);
    }
    ~saved_variable()
    {
        if (was_set)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

void make_file(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// A temporary tree, the working directory while the test runs:
//   README a.h b.c empty/ src/a.h src/x/c.h src/x/y/b.h src/x/y/notes.txt
//   src/x/loop -> .. (a link loop)   link -> src/x
class Expansion : public ::testing::Test {
protected:
    std::string root;
    char previous[PATH_MAX];

    void SetUp() override
    {
        reset_for_test();
        ASSERT_TRUE(find_largest_char(&base.largest_char));
        char templ[] = "/tmp/kq_paths_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        root = templ;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(root.c_str()), 0);
        for (const char* d : {"empty", "src", "src/x", "src/x/y"})
            ASSERT_EQ(mkdir(d, 0755), 0);
        for (const char* f : {"README", "a.h", "b.c", "src/a.h", "src/x/c.h", "src/x/y/b.h",
                              "src/x/y/notes.txt"})
            make_file(f);
        ASSERT_EQ(symlink("..", "src/x/loop"), 0);
        ASSERT_EQ(symlink("src/x", "link"), 0);
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(previous), 0);
        std::filesystem::remove_all(root);
        reset_for_test();
    }

    static std::vector<std::string> matches(const char* pattern)
    {
        std::vector<std::string> found;
        match_list* list = open_matches(pattern);
        EXPECT_NE(list, nullptr);
        if (!list)
            return found;
        char path[NAME_SIZE];
        while (next_match(list, path))
            found.push_back(path);
        EXPECT_EQ(list->count, static_cast<int>(found.size()));
        close_matches(list);
        return found;
    }
};

using names = std::vector<std::string>;

} // namespace

TEST(Paths, StripQuotes)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"a\\\"b\"", "a\"b"},       // inner \" becomes "
        {"\"a\\b\"", "a\\b"},         // other backslashes stay
        {"\"abc", "\"abc"},           // opening quote only
        {"\"abc\\\"", "\"abc\\\""},   // closing quote escaped
        {"\"\"", ""},
        {"\"", "\""},
        {"plain", "plain"},
        {"a\"b\"", "a\"b\""},
    };
    for (auto& c : cases) {
        char name[NAME_SIZE];
        strcpy(name, c.in);
        strip_quotes(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }
}

TEST(Paths, ExpandHome)
{
    saved_variable home("HOME"), lower("home"), nope("NOPE"), mixed("KQ_Mixed"),
        mixed_upper("KQ_MIXED");
    setenv("HOME", "/home/u", 1);
    unsetenv("home");
    unsetenv("NOPE");
    unsetenv("KQ_Mixed");
    setenv("KQ_MIXED", "M", 1);
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"~/x", "/home/u/x"},
        {"~x", "~x"},
        {"~", "~"},
        {"~\\x", "~\\x"},
        {"$HOME/y", "/home/u/y"},
        {"$home/y", "/home/u/y"},     // not set as written: upper case
        {"$NOPE/y", "$NOPE/y"},
        {"a/$KQ_Mixed.c", "a/M.c"},
        {"x$HOME", "x/home/u"},
        {"$HOME_x", "$HOME_x"},       // the longest run names the variable
        {"a$", "a$"},
        {"$/x", "$/x"},
        {"~/$HOME", "/home/u//home/u"},
    };
    for (auto& c : cases) {
        char name[NAME_SIZE];
        strcpy(name, c.in);
        EXPECT_TRUE(expand_home(name)) << c.in;
        EXPECT_STREQ(name, c.out) << c.in;
    }

    unsetenv("HOME");
    char name[NAME_SIZE] = "~/x";
    EXPECT_TRUE(expand_home(name));
    EXPECT_STREQ(name, "~/x");
}

// A result of 511 bytes fits; one more is refused and the name unchanged.
TEST(Paths, ExpandHomeRefusesWhatDoesNotFit)
{
    saved_variable home("HOME");
    std::string long_home(NAME_SIZE - 1 - 3, 'h'); // "/" + this + "/x": 511 bytes
    setenv("HOME", ("/" + long_home).c_str(), 1);
    char name[NAME_SIZE] = "~/x";
    EXPECT_TRUE(expand_home(name));
    EXPECT_EQ(strlen(name), static_cast<size_t>(NAME_SIZE - 1));

    char longer[NAME_SIZE] = "~/xy";
    EXPECT_FALSE(expand_home(longer));
    EXPECT_STREQ(longer, "~/xy");

    std::string many;
    while (many.size() + 5 < static_cast<size_t>(NAME_SIZE - 1))
        many += "$HOME";
    char repeated[NAME_SIZE];
    strcpy(repeated, many.c_str());
    EXPECT_FALSE(expand_home(repeated));
    EXPECT_EQ(repeated, many);
}

TEST(Paths, FileNamePartAndExtension)
{
    struct {
        const char* path;
        int name_at;      // offset of file_name_part
        int extension_at; // offset of extension_of, -1 for none
    } cases[] = {
        {"a/b.c/d", 6, -1},
        {".profile", 0, 0},
        {"x.tar.gz", 0, 5},
        {"dir/.rc", 4, 4},
        {"a\\b.c\\d", 6, -1},
        {"C:x.c", 2, 3},
        {"noext", 0, -1},
        {"dir/", 4, -1},
        {"", 0, -1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(file_name_part(c.path) - c.path, c.name_at) << c.path;
        const char* extension = extension_of(c.path);
        EXPECT_EQ(extension ? extension - c.path : -1, c.extension_at) << c.path;
    }
}

TEST(Paths, MatchName)
{
    struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.C", "readme.c", true},
        {"ABC", "abc", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"?", "", false},
        {"*", "", true},
        {"*", "..", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"*.c", "x.c.d", false},
        {"*.c", "x.c.c", true},
        {"*ab", "aab", true},          // the star takes one more character
        {"*x*y", "axbxcy", true},
        {"a*b*c", "abbbc", true},
        {"a*b*c", "abbb", false},
        {"a*", "a", true},
        {"a**", "a*", true},           // "**" is one literal "*"
        {"a**", "a", false},
        {"a**b", "a*b", true},
        {"a**b", "axb", false},
        {"**", "*", true},
        {"***", "*xyz", true},         // literal "*" then any run
        {"*?", "", false},
        {"*?", "q", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(match_name(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

TEST_F(Expansion, PatternsOverATree)
{
    struct {
        const char* pattern;
        names expected;
    } cases[] = {
        {"*", {"./..", "./README", "./a.h", "./b.c", "./empty", "./link", "./src"}},
        {"*.h", {"./a.h"}},
        {"*.H", {"./a.h"}},
        {"?.?", {"./a.h", "./b.c"}},
        {"src/.../*.h", {"./src/a.h", "./src/x/c.h", "./src/x/y/b.h"}},
        {"src/.../x", {}},                       // directories are never added by "..."
        {"src/.../y/*", {"./src/x/y/..", "./src/x/y/b.h", "./src/x/y/notes.txt"}},
        {"src/*/*.h", {"./src/x/c.h"}},
        {"src\\x\\*.h", {"./src/x/c.h"}},
        {"./src/./x//*.h", {"./src/x/c.h"}},
        {"link/*.h", {"./link/c.h"}},            // through a link to a directory
        {"empty/*", {"./empty/.."}},
        {"nothing*", {}},
        {"README", {"./README"}},
        {"missing", {}},
        {"missing/*", {}},                       // a directory that cannot be opened
    };
    for (auto& c : cases)
        EXPECT_EQ(matches(c.pattern), c.expected) << c.pattern;
}

// "..." follows links to directories but walks each directory once, under
// its own name where it has one: link is src/x, and src/x/loop is src.
// Directories that all link to each other are walked once each, not once
// for every way through the links.
TEST_F(Expansion, EllipsisWalksEachDirectoryOnce)
{
    EXPECT_EQ(matches(".../*.h"), (names{"./a.h", "./src/a.h", "./src/x/c.h", "./src/x/y/b.h"}));
    EXPECT_EQ(matches("link/.../*.h"), (names{"./link/c.h", "./link/loop/a.h", "./link/y/b.h"}));

    ASSERT_EQ(mkdir("web", 0755), 0);
    names expected;
    for (int i = 0; i < 9; i++) {
        std::string d = "web/d" + std::to_string(i);
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        make_file((d + "/f.txt").c_str());
        expected.push_back("./" + d + "/f.txt");
    }
    for (int i = 0; i < 9; i++) {
        for (int j = 0; j < 9; j++) {
            std::string to = "../d" + std::to_string(j);
            std::string from = "web/d" + std::to_string(i) + "/to" + std::to_string(j);
            if (i != j) {
                ASSERT_EQ(symlink(to.c_str(), from.c_str()), 0);
            }
        }
    }
    EXPECT_EQ(matches("web/.../*.txt"), expected);
}

TEST_F(Expansion, RootAndDrivePrefixes)
{
    std::string from_root = root + "/src/*.h";
    EXPECT_EQ(matches(from_root.c_str()), names{root + "/src/a.h"});

    // On this system "C:*.c" searches the directory "C:." in the working
    // directory, which shows the "./" put after the drive prefix.
    ASSERT_EQ(mkdir("C:.", 0755), 0);
    make_file("C:./f.c");
    EXPECT_EQ(matches("C:*.c"), names{"C:./f.c"});
}

TEST_F(Expansion, ResultsTooLongForTheNameBuffersAreLeftOut)
{
    std::string directory(255, 'd');
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    make_file(directory + "/" + std::string(254, 'f')); // a path of 512 bytes
    make_file(directory + "/" + std::string(253, 'g')); // a path of 511 bytes
    std::string pattern = directory + "/*";
    EXPECT_EQ(matches(pattern.c_str()),
              (names{"./" + directory + "/..", "./" + directory + "/" + std::string(253, 'g')}));
}

TEST_F(Expansion, ListHandle)
{
    match_list* list = open_matches("*.h");
    ASSERT_NE(list, nullptr);
    char path[NAME_SIZE];
    EXPECT_TRUE(next_match(list, path));
    EXPECT_STREQ(path, "./a.h");
    EXPECT_FALSE(next_match(list, path));
    EXPECT_TRUE(next_match(list, path)) << "after the end it starts over";
    EXPECT_STREQ(path, "./a.h");

    match_list forged = *list;
    forged.tag = 0;
    strcpy(path, "unchanged");
    EXPECT_FALSE(next_match(&forged, path));
    EXPECT_STREQ(path, "unchanged");
    close_matches(&forged); // does nothing: not a live handle
    close_matches(list);

    match_list* none = open_matches("nothing*");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
    EXPECT_FALSE(next_match(none, path));
    close_matches(none);
}
