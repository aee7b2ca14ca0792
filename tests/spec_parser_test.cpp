// The file-specification parser: options, names, list files, patterns and
// what happens when the file specification is used up.
#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "files/files.h"
#include "support/console_memory.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FileSpecTest : public ::testing::Test {
protected:
    std::string dir;
    std::vector<char> spec;
    char name[NAME_SIZE] = "";
    file_spec_options options = {};

    void SetUp() override
    {
        // mkdtemp() overwrites the X's in place, so the template has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/kq-spec-XXXXXX";
        dir = mkdtemp(pattern);
        start_clean();
    }

    // Clean state with a 24 x 80 shadow for the messages.
    static void start_clean(void)
    {
        reset_for_test();
        term_allocate_screen(24, 80);
    }

    void TearDown() override
    {
        reset_for_test();
        ASSERT_TRUE(remove_tree(dir));
    }

    // Replaces any earlier specification. The 1024 zero bytes after the text terminate it and
    // count as part of the size given to the parser, so the buffer is larger than the text it
    // holds.
    void given(const std::string& text)
    {
        spec.assign(text.begin(), text.end());
        spec.resize(text.size() + 1024, '\0');
    }

    // The names returned until the parser answers none (the prompt is
    // suppressed by "-1" in these cases).
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        while (next_file_specification(spec.data(), static_cast<int>(spec.size()), name, &options))
            out.push_back(name);
        return out;
    }

    void touch(const std::string& relative, const std::string& text = "")
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the parser can open it. With no text the file is still created, empty.
        std::ofstream(dir + "/" + relative) << text;
    }
};

// Gives the first line only. The lines form a ring around the head record, so a block whose head
// points to itself is empty and yields "".
std::string block_text(const text_block& block)
{
    const line_record* line = block.lines.next;
    return line == &block.lines ? "" : std::string(line->text, static_cast<size_t>(line->length));
}

} // namespace

TEST_F(FileSpecTest, OptionsApplyBeforeTheFirstNameIsReturned)
{
    given("-1 a.c -m b.c -i25 -spattern -u -h");
    ASSERT_TRUE(next_file_specification(spec.data(), static_cast<int>(spec.size()), name,
                                        &options));
    EXPECT_STREQ(name, "a.c");
    EXPECT_TRUE(options.multi);
    EXPECT_EQ(editing.initial_line, 25);
    EXPECT_EQ(block_text(model.search_buffer), "pattern");
    EXPECT_EQ(file_specs.given_blocks, 1);
    EXPECT_TRUE(editing_setup.show_position);
    EXPECT_EQ(options.kind, KIND_HEX);
    EXPECT_EQ(names(), std::vector<std::string>{"b.c"});
}

TEST_F(FileSpecTest, OptionValuesAndWordsThatAreNotOptions)
{
    struct {
        const char* text;
        const char* rest;    // what is left of the text
        int initial_line;    // expected initial line (0: unchanged)
        bool recover;
        const char* journal; // expected journal name when recovering
    } cases[] = {
        {"-i0 x", "x", 1, false, ""},
        {"-i-5 x", "x", 1, false, ""},
        {"-ifoo x", "x", 0, false, ""},
        {"-report.txt", "", 0, true, "eport.txt"},
        {"-x", "-x", 0, false, ""},
        {"x -b", "x", 0, false, ""},
    };
    for (auto& c : cases) {
        reset_driver_state();
        set_initial_line(0);
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        options.recover = false;
        options.journal_name[0] = '\0';
        parse_options(text.data(), &options);
        EXPECT_STREQ(text.data(), c.rest) << c.text;
        EXPECT_EQ(editing.initial_line, c.initial_line) << c.text;
        EXPECT_EQ(options.recover, c.recover) << c.text;
        EXPECT_STREQ(options.journal_name, c.journal) << c.text;
    }
}

TEST_F(FileSpecTest, PatternsListFilesAndQuotedNames)
{
    touch("b.h");
    touch("a.h");
    touch("c.txt");
    touch("files.txt", dir + "/c.txt\n" + dir + "/a.h -b\n\n");
    // "-f" is an option: it applies before the pattern word is taken, and
    // options inside a list file's lines apply to that line's name.
    given("-1 " + dir + "/*.h -f" + dir + "/files.txt \"my file\"");
    EXPECT_EQ(names(), (std::vector<std::string>{dir + "/c.txt", dir + "/a.h", dir + "/a.h",
                                                 dir + "/b.h", "my file"}));
    EXPECT_EQ(options.kind, KIND_BINARY);
}

TEST_F(FileSpecTest, PatternWithoutMatchesYieldsNothing)
{
    // A pattern that matches nothing is not handed back as a literal name; the parser goes on to
    // the next word.
    given("-1 " + dir + "/*.none after.c");
    EXPECT_EQ(names(), std::vector<std::string>{"after.c"});
}

TEST_F(FileSpecTest, BackupOptionSetsTheBackupDirectory)
{
    // The ~ in the option is replaced by HOME, so pointing it at the scratch directory makes the
    // expected path known: dir, then /bak, then the appended slash.
    setenv("HOME", dir.c_str(), 1);
    given("-1 -k~/bak x");
    EXPECT_EQ(names(), std::vector<std::string>{"x"});
    EXPECT_TRUE(backups.enabled);
    EXPECT_EQ(std::string(backups.directory), dir + "/bak/");
}

// The directory is expanded once: a variable's value that holds a dollar
// sign stays as it is, and one "/" is appended.
TEST_F(FileSpecTest, BackupDirectoryIsExpandedOnce)
{
    struct {
        const char* option;
        const char* expected; // after the scratch directory
    } cases[] = {
        {"-k$KQ_BAK", "/b$KQ_END/"},
        {"-k$KQ_BAK/", "/b$KQ_END/"},
        {"-k$KQ_BAK/sub", "/b$KQ_END/sub/"},
        {"-k$KQ_SLASH", "/c/"},
    };
    // The value holds the literal text $KQ_END. A second expansion would turn /b$KQ_END into /b/,
    // which differs from the expected /b$KQ_END/. KQ_SLASH already ends in a slash and must not
    // get another.
    setenv("KQ_BAK", (dir + "/b$KQ_END").c_str(), 1);
    setenv("KQ_END", "/", 1);
    setenv("KQ_SLASH", (dir + "/c/").c_str(), 1);
    for (const auto& c : cases) {
        // Without a fresh state, the directory set by one case could satisfy the checks of the
        // next.
        start_clean();
        given(std::string("-1 ") + c.option + " x");
        EXPECT_EQ(names(), std::vector<std::string>{"x"}) << c.option;
        EXPECT_TRUE(backups.enabled) << c.option;
        EXPECT_EQ(std::string(backups.directory), dir + c.expected) << c.option;
    }
    unsetenv("KQ_BAK");
    unsetenv("KQ_END");
    unsetenv("KQ_SLASH");
}

TEST_F(FileSpecTest, TestOptionWithoutFileEndsTheProgram)
{
    given("-t" + dir + "/none.journal");
    // The exit happens in a child process, so the test program itself survives. The empty pattern
    // accepts any error output; only status 0 is required.
    EXPECT_EXIT(names(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FileSpecTest, AbandonDropsTheRest)
{
    given("-1 a b c");
    ASSERT_TRUE(next_file_specification(spec.data(), static_cast<int>(spec.size()), name,
                                        &options));
    abandon_file_specifications();
    EXPECT_TRUE(names().empty());
}
