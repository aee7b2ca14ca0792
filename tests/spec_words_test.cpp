// Option words and list words: take_flag, take_value and take_word on
// tables of texts, including buffers that are too small for what they get.
#include "files/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// take_flag() edits the text in place and ignores the case of the letter. A blank beside the flag
// goes with it, so "a.c -B x" becomes "a.c x" with one blank left. When nothing is found the text
// must stay exactly as it was.
TEST(FilespecWords, TakeFlagFindsAndRemovesTheWord)
{
    struct {
        const char* text;
        char letter;
        bool found;
        const char* after;
    } cases[] = {
        {"a.c -b", 'b', true, "a.c"},
        {"-b a.c", 'b', true, "a.c"},
        {"a.c -B x", 'b', true, "a.c x"},
        {"-b", 'b', true, ""},
        {"a.c -bx", 'b', false, "a.c -bx"},   // a longer word is no flag
        {"a.c-b", 'b', false, "a.c-b"},       // the dash must follow a blank
        {"x -m -m", 'm', true, "x -m"},       // only the first is taken
        {"", 'b', false, ""},
        // A quoted word is a name: nothing in it is an option.
        {"\"Trip -b.txt\"", 'b', false, "\"Trip -b.txt\""},
        {"\"a -b c\" -b", 'b', true, "\"a -b c\""},
        {"\"a \\\" -b c\"", 'b', false, "\"a \\\" -b c\""},
        {"x\"y -b", 'b', true, "x\"y"},       // a quote inside a word opens nothing
    };
    for (auto& c : cases) {
        // The table holds string literals, which must not be modified, so each case works on a
        // copy.
        char text[64];
        strcpy(text, c.text);
        EXPECT_EQ(take_flag(text, c.letter), c.found) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
    }
}

// An option with nothing behind it is still found and gives an empty value. White space ends the
// value: in "x -s\tpat" the tab stays in the text, and pat is not taken as the value.
TEST(FilespecWords, TakeValueTakesTextUpToWhiteSpace)
{
    struct {
        const char* text;
        char letter;
        bool found;
        const char* value;
        const char* after;
    } cases[] = {
        {"a.c -i25 b.c", 'i', true, "25", "a.c b.c"},
        {"-report.txt", 'r', true, "eport.txt", ""},
        {"x -I", 'i', true, "", "x"},
        {"x -s\tpat", 's', true, "", "x\tpat"},
        {"x-i5", 'i', false, "unchanged", "x-i5"},
        {"\"Trip -Paris.txt\"", 'p', false, "unchanged", "\"Trip -Paris.txt\""},
        {"\"Trip -Paris.txt\" -pX", 'p', true, "X", "\"Trip -Paris.txt\""},
    };
    for (auto& c : cases) {
        char text[64];
        // The start value shows that a failed search leaves the caller's buffer alone.
        char value[64] = "unchanged";
        strcpy(text, c.text);
        EXPECT_EQ(take_value(text, c.letter, value, sizeof value), c.found) << c.text;
        EXPECT_STREQ(value, c.value) << c.text;
        EXPECT_STREQ(text, c.after) << c.text;
    }
}

TEST(FilespecWords, TakeValueCutsAValueToItsBuffer)
{
    char text[] = "a -rjournal.file b";
    // Five bytes hold four characters and the terminator, so journal.file is cut to "jour".
    char value[5];
    // Filling the buffer with a nonzero byte means that a terminator found in it was written by
    // take_value().
    memset(value, 'z', sizeof value);
    ASSERT_TRUE(take_value(text, 'r', value, sizeof value));
    EXPECT_STREQ(value, "jour");
    EXPECT_STREQ(text, "a b"); // the whole option goes, not only what fitted
}

// Quotes and backslashes stay part of the word. A closing quote ends the word even without a
// blank, so "a"b gives two words, while an escaped quote does not end it and an unclosed one runs
// to the end of the list.
TEST(FilespecWords, TakeWordWalksAList)
{
    struct {
        const char* list;
        std::vector<std::string> words;
    } cases[] = {
        {"c h f", {"c", "h", "f"}},
        {"  txt\tdoc  ", {"txt", "doc"}},
        {"\"my file\" b", {"\"my file\"", "b"}},
        {"\"say \\\"hi\\\"\" x", {"\"say \\\"hi\\\"\"", "x"}},
        {"\"open to the end", {"\"open to the end"}},
        {"\"a\"b", {"\"a\"", "b"}},
        {"", {}},
        {"   ", {}},
    };
    for (auto& c : cases) {
        char list[64];
        strcpy(list, c.list);
        std::vector<std::string> words;
        char word[64];
        // The loop ends because take_word() removes each word from list; an empty list or one of
        // blanks gives false at once.
        while (take_word(list, word, sizeof word))
            words.push_back(word);
        EXPECT_EQ(words, c.words) << c.list;
    }
}

TEST(FilespecWords, TakeWordLeavesABlankBeforeTheRest)
{
    char list[] = "one two";
    char word[16];
    ASSERT_TRUE(take_word(list, word, sizeof word));
    EXPECT_STREQ(list, " two");
    ASSERT_TRUE(take_word(list, word, sizeof word));
    // Taking "two" out of " two" leaves the blank in front of it. The list is then used up but not
    // empty, so callers must rely on the return value and not on an empty string.
    EXPECT_STREQ(list, " ");
    EXPECT_FALSE(take_word(list, word, sizeof word));
}

TEST(FilespecWords, TakeWordCutsALongWordButSkipsAllOfIt)
{
    char list[] = "abcdefghij next";
    // There is room for three characters and the terminator. The second call must give "nex" and
    // not "def", because the part of the long word that did not fit is dropped.
    char word[4];
    ASSERT_TRUE(take_word(list, word, sizeof word));
    EXPECT_STREQ(word, "abc");
    ASSERT_TRUE(take_word(list, word, sizeof word));
    EXPECT_STREQ(word, "nex");
}
