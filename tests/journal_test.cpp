// The journal: what reaches the file as keys are typed, and replaying it.
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "journal/journal.h"

#include "tests/support/test_files.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class JournalTest : public ::testing::Test {
protected:
    std::string dir;
    std::string journal_path;

    void SetUp() override
    {
        char pattern[] = "/tmp/kq-journal-XXXXXX";
        dir = mkdtemp(pattern);
        reset_for_test();
        journal_path = dir + "/kq.journal";
        std::string settings = dir + "/kq.set";
        write(settings, journal_path + "\n");
        set_settings_file(settings.c_str());
        read_settings_file(-1);
    }

    void TearDown() override
    {
        reset_for_test();
        ASSERT_TRUE(remove_tree(dir));
    }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string read(const std::string& path) { return read_whole_file(path); }
};

std::string first_line(const text_block& block)
{
    const line_record* line = block.lines.next;
    if (line == &block.lines)
        return "<empty>";
    return std::string(line->text ? line->text : "", static_cast<size_t>(line->length));
}

} // namespace

TEST_F(JournalTest, KeysReachTheFileAsTheyAreTyped)
{
    set_block_text("needle", &model.search_buffer);
    journal_open("notes.txt");
    journal_put('a', 1);
    journal_put(13, 1);
    EXPECT_EQ(read(journal_path),
              "notes.txt\nsearch=needle\npaste=\nline=\nword=\nchar=\n61 1 d 1 ");
    journal_put(-26, -26);
    journal_close();
    EXPECT_EQ(read(journal_path).substr(58), "e6 ffffffe6 \n");

    struct stat status;
    ASSERT_EQ(stat(journal_path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(JournalTest, KeyLinesEndOnceTheyReachTheirLength)
{
    journal_open("x");
    for (int i = 0; i < 40; i++)
        journal_put('a', 1);
    journal_close();
    std::string text = read(journal_path);
    std::string keys = text.substr(text.find("char=\n") + 6);
    size_t first_end = keys.find('\n');
    EXPECT_GE(first_end, static_cast<size_t>(JOURNAL_LINE));
    EXPECT_LT(first_end, static_cast<size_t>(JOURNAL_LINE) + 5);
    EXPECT_EQ(keys.back(), '\n');
}

TEST_F(JournalTest, ReplayGivesBackKeysAndBuffersThenAppends)
{
    write(journal_path,
          "edited.c\nsearch=foo\npaste=pasted\nline=\nword=w\nchar=c\n61 1 d 1 \n"
          "e6 ffffffe6 ");
    set_block_text("preset", &model.paste_buffer);
    char name[NAME_SIZE] = "";
    journal_start_replay(journal_path.c_str(), name, 2);
    EXPECT_STREQ(name, "edited.c");
    EXPECT_EQ(first_line(model.search_buffer), "foo");
    EXPECT_EQ(first_line(model.paste_buffer), "preset");
    EXPECT_EQ(first_line(model.line_buffer), "<empty>");
    EXPECT_EQ(first_line(model.char_buffer), "c");
    EXPECT_TRUE(journal_replaying());

    struct { signed char key; int count; } expected[] = {{'a', 1}, {13, 1}, {-26, -26}};
    for (auto e : expected) {
        signed char key = 0;
        int count = 0;
        ASSERT_TRUE(journal_next(&key, &count));
        EXPECT_EQ(key, e.key);
        EXPECT_EQ(count, e.count);
    }
    signed char key = 0;
    int count = 0;
    EXPECT_FALSE(journal_next(&key, &count));
    EXPECT_FALSE(journal_replaying());
    journal_put('z', 1);
    journal_close();
    EXPECT_EQ(read(journal_path).substr(read(journal_path).size() - 6), "7a 1 \n");
}

TEST_F(JournalTest, DamagedJournalsEndTheProgram)
{
    struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"f\nsearch=\npaste=\nline=\nword=\n",
         "Unexpected end-of-file or error while reading the char buffer"},
        {"f\nsearch=\npaste=\nlines=\nword=\nchar=\n", nullptr},
        {"f\nsearch=\npaste=\nxline=\nword=\nchar=\n",
         "Was expecting line=<string> in journal file, found xline=."},
        {"f\nsearch=\npaste=\nline=\nword=\nchar=\n61 zz ", "There is an error in the journal file"},
    };
    for (auto& c : cases) {
        write(journal_path, c.text);
        if (!c.message) {
            // The name is compared alone: "lines=" still starts with "line".
            char name[NAME_SIZE];
            journal_start_replay(journal_path.c_str(), name, 0);
            reset_journal_state();
            continue;
        }
        std::string path = journal_path;
        std::string message = c.message;
        EXPECT_EXIT(
            {
                freopen((path + ".out").c_str(), "w", stdout);
                char name[NAME_SIZE];
                journal_start_replay(path.c_str(), name, 0);
                signed char key;
                int count;
                while (journal_next(&key, &count)) {
                }
            },
            ::testing::ExitedWithCode(255), "");
        EXPECT_NE(read(journal_path + ".out").find(message), std::string::npos) << c.text;
    }
    EXPECT_EXIT(
        {
            freopen((dir + "/missing.out").c_str(), "w", stdout);
            char name[NAME_SIZE];
            journal_start_replay((dir + "/none").c_str(), name, 0);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_NE(read(dir + "/missing.out").find("Unable to open the journal file"), std::string::npos);
}
