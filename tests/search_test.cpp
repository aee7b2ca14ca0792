// The search engine on small buffers of its own: match_at and search_from
// as tables over the mode letters (folding, several-line strings in both
// Beginning and End mode, the wildcard and a changed wildcard character,
// the search table, Word mode across delimiters and line ends, regular
// expressions with their anchors and the empty-match rule, End mode, the
// ends of the buffer, binary records as one stream), a refused regular
// expression, the search table file, and the walk that skips positions
// checked against asking match_at at every position on random texts.
#include "search/search.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A buffer of lines (or records) and a block holding a search string whose
// carriage returns start new pieces.
struct search_fixture {
    line_record* head = nullptr;
    text_block block;
    int kind = KIND_TEXT;

    explicit search_fixture(const std::vector<std::string>& lines, int buffer_kind = KIND_TEXT)
        : kind(buffer_kind)
    {
        reset_for_test();
        head = new_head();
        for (const std::string& text : lines)
            insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())),
                              head->prev);
        init_text_block(&block);
    }
    ~search_fixture()
    {
        free_line_list(head);
        clear_text_block(&block);
        reset_for_test();
    }

    void string(const std::string& text)
    {
        clear_text_block(&block);
        size_t start = 0;
        for (;;) {
            size_t end = text.find('\r', start);
            std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
            insert_line_after(new_line_text(piece.data(), static_cast<int>(piece.size())),
                              block.lines.prev);
            block.line_count++;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    // Line k, 0-based; the number of lines is the end of the buffer.
    line_record* line(int k) const
    {
        line_record* l = head->next;
        for (int i = 0; i < k && l != head; i++)
            l = l->next;
        return l;
    }
    int number_of(const line_record* l) const
    {
        int k = 0;
        for (const line_record* at = head->next; at != l && at != head; at = at->next)
            k++;
        return k;
    }
    search_target target() const { return {head, kind}; }
    int match(const char* mode, int k, int offset)
    {
        set_search_mode(mode);
        return match_at(target(), line(k), offset, &block);
    }
    int search(const char* mode, int k, int offset, int direction, int n = 1)
    {
        return search_from(target(), line(k), offset, direction, &block, mode, n);
    }
};

struct match_case {
    const char* mode;
    std::vector<std::string> text;
    const char* string;
    int line, offset;
    int expected;
};

void check_matches(const std::vector<match_case>& cases, char wildcard = '?')
{
    for (const match_case& c : cases) {
        search_fixture f(c.text);
        search_tables.wildcard = wildcard;
        f.string(c.string);
        EXPECT_EQ(f.match(c.mode, c.line, c.offset), c.expected)
            << "mode " << c.mode << ", string '" << c.string << "' at " << c.line << ","
            << c.offset << " of '" << c.text[0] << "'...";
    }
}

TEST(SearchMatch, CharactersFoldedOrExactWithWildcardsAndSeveralLines)
{
    check_matches({
        // General folds letters, Exact does not.
        {"gbnnnc", {"xabcx"}, "ABC", 0, 1, 3},
        {"ebnnnc", {"xabcx"}, "ABC", 0, 1, 0},
        {"ebnnnc", {"xABCx"}, "ABC", 0, 1, 3},
        {"gbnnnc", {"x[b]x"}, "[B]", 0, 1, 3},
        {"gbnnnc", {"x{b}x"}, "[B]", 0, 1, 0}, // only letters fold
        // End mode reads back from where the match ends.
        {"gennnc", {"xabcx"}, "abc", 0, 4, -3},
        {"gennnc", {"xabcx"}, "abc", 0, 3, 0},
        {"gbnnnc", {"ab"}, "abc", 0, 0, 0},    // runs past the line end
        {"gennnc", {"ab"}, "xab", 0, 2, 0},    // runs before the line start
        // Wildcard mode: the wildcard byte of the string matches any byte.
        {"gbwnnc", {"a-c"}, "a?c", 0, 0, 3},
        {"gbnnnc", {"a-c"}, "a?c", 0, 0, 0},
        {"gbwnnc", {"a-d"}, "a?c", 0, 0, 0},
        // A string of several lines: a line end, then the next line's start.
        {"gbnnnc", {"one A", "B two"}, "A\rB", 0, 4, 3},
        {"gbnnnc", {"one Ax", "B two"}, "A\rB", 0, 4, 0}, // A does not end its line
        {"gennnc", {"one A", "B two"}, "A\rB", 1, 1, -3},
        {"gennnc", {"one A", "xB two"}, "A\rB", 1, 2, 0}, // B does not begin its line
        {"gbnnnc", {"a", "mid", "b"}, "a\rmid\rb", 0, 0, 7},
        {"gbnnnc", {"a", "mid!", "b"}, "a\rmid\rb", 0, 0, 0}, // middle lines are whole
        {"gennnc", {"a", "mid", "b"}, "a\rmid\rb", 2, 1, -7},
        {"gbnnnc", {"end"}, "end\r", 0, 0, 0},  // no line after the last to begin
        {"gbnnnc", {"a", ""}, "a\r\r", 0, 0, 0}, // the empty line is the last
        {"gbnnnc", {"a", "", "x"}, "a\r\r", 0, 0, 3},
        // An empty string and one of empty pieces cover nothing.
        {"gbnnnc", {"abc"}, "", 0, 0, 0},
    });
}

TEST(SearchMatch, ChangedWildcardMatchesOnlyItself)
{
    check_matches({
        {"gbwnnc", {"a-c"}, "a?c", 0, 0, 0},
        {"gbwnnc", {"a?c"}, "a?c", 0, 0, 3},
        {"gbwnnc", {"a-c"}, "a*c", 0, 0, 3},
    },
                  '*');
}

TEST(SearchMatch, TableModeTranslatesTheText)
{
    search_fixture f({"year 1987!", "x"});
    for (int d = '0'; d <= '9'; d++)
        search_tables.search_table[d] = '0';
    f.string("00");
    EXPECT_EQ(f.match("ebntnc", 0, 5), 2);
    EXPECT_EQ(f.match("ebntnc", 0, 8), 0); // "7!"
    EXPECT_EQ(f.match("ebnnnc", 0, 5), 0); // without the table
    EXPECT_EQ(f.search("ebntnc", 0, 0, 1), 5);
    // The table is compared raw: no folding even in General mode.
    f.string("YEAR");
    EXPECT_EQ(f.match("gbntnc", 0, 0), 0);
}

TEST(SearchMatch, WordsAcrossDelimitersAndLineEnds)
{
    check_matches({
        {"gbnnnw", {"x foo,  bar y"}, "foo bar", 0, 2, 9},
        {"gbnnnw", {"x foo", "bar y"}, "foo bar", 0, 2, 7},
        {"gbnnnw", {"x foo", "", " ,bar y"}, "foo bar", 0, 2, 10},
        {"gbnnnw", {"x foox bar"}, "foo bar", 0, 2, 0},   // a longer first word
        {"gbnnnw", {"xfoo bar"}, "foo bar", 0, 1, 0},     // inside a longer word
        {"gbnnnw", {"x foo barn"}, "foo bar", 0, 2, 0},   // a longer last word
        {"gbnnnw", {"a b ab"}, "a", 0, 0, 1},
        {"gbnnnw", {"a b ab"}, "a", 0, 4, 0},
        {"gbnnnw", {"a b ab"}, "A", 0, 2, 0},
        {"gbnnnw", {"x foo"}, "foo bar", 0, 2, 0},        // the buffer ends first
        {"gbnnnw", {"x foo bar"}, " ,", 0, 2, 0},         // no word in the string
        {"gbwnnw", {"x fox bar"}, "fo? b?r", 0, 2, 7},
        // End mode: the position ends the last word; count back to the first.
        {"gennnw", {"x foo,  bar y"}, "foo bar", 0, 11, -9},
        {"gennnw", {"x foo", "bar y"}, "foo bar", 1, 3, -7},
        {"gennnw", {"x foo barn"}, "foo bar", 0, 9, 0},
        // Several lines never match in Word mode.
        {"gbnnnw", {"foo", "bar"}, "foo\rbar", 0, 0, 0},
    });
}

TEST(SearchMatch, RegularExpressionsWithAnchorsAndTheEmptyMatchRule)
{
    check_matches({
        {"ebnnrc", {"abbbc"}, "ab+", 0, 0, 4},
        {"ebnnrc", {"xab"}, "^ab", 0, 1, 0},
        {"ebnnrc", {"abx"}, "^ab", 0, 0, 2},
        {"ebnnrc", {"abx"}, "ab$", 0, 0, 0},
        {"ebnnrc", {"xab"}, "ab$", 0, 1, 2},
        {"ebnnrc", {"b"}, "a*", 0, 0, 0},      // an empty match is no match
        {"ebnnrc", {"aab"}, "a*", 0, 0, 2},
        {"ebnnrc", {"^a"}, "^^a", 0, 0, 2},    // a literal caret at the line start
        {"ebnnrc", {"x^a"}, "^^a", 0, 1, 0},
        {"ebnnrc", {"a$"}, "a$$", 0, 0, 2},    // a literal dollar at the line end
        {"ebnnrc", {"a$x"}, "a$$", 0, 0, 0},
        {"ebnnrc", {"$"}, "$$", 0, 0, 0},      // "$" with the anchor: empty
        {"ebnnrc", {"abc", "def"}, "c.d", 0, 2, 0}, // never across a line end
        {"gbnnrc", {"ABC"}, "abc", 0, 0, 0},   // bytes compare exactly
        {"ebnnrc", {"x\\(y"}, "\\\\(", 0, 1, 2},
        // End mode: the longest run before the position that matches whole.
        {"eennrc", {"abbb"}, "b+", 0, 4, -3},
        {"eennrc", {"abbb"}, "ab+", 0, 4, -4},
        {"eennrc", {"abbbc"}, "b+$", 0, 4, 0},
        {"eennrc", {"abbb"}, "b+$", 0, 4, -3},
        {"eennrc", {"abbb"}, "^b+", 0, 4, 0},
        {"eennrc", {"bbb"}, "^b+", 0, 3, -3},
        // Word mode: one pattern per word of the string, against whole words.
        {"ebnnrw", {"x foo, bar"}, "fo+ b.r", 0, 2, 8},
        {"ebnnrw", {"x foo, bxr"}, "fo+ ba.", 0, 2, 0},
        {"ebnnrw", {"x foot bar"}, "fo+ bar", 0, 2, 8}, // a word need only begin so
        {"ebnnrw", {"x foo bar"}, "^foo", 0, 2, 0},
        {"ebnnrw", {"foo bar"}, "^foo", 0, 0, 3},
        {"eennrw", {"x foo, bar"}, "fo+ b.r", 0, 10, -8},
    });
}

TEST(SearchMatch, BinaryRecordsAreOneStream)
{
    // Records of four bytes; a line end of the string is a carriage return.
    search_fixture f({"xyza", "\rbqq"}, KIND_BINARY);
    f.string("a\rb");
    EXPECT_EQ(f.match("gbnnnc", 0, 3), 1);
    EXPECT_EQ(f.match("gennnc", 1, 2), 1);
    EXPECT_EQ(f.match("gbnnnc", 0, 4), 0); // the end of a record is no position
    EXPECT_EQ(f.match("gennnc", 1, 0), 0);
    EXPECT_EQ(f.search("gbnnnc", 0, 0, 1), 3);
    EXPECT_EQ(f.search("gennnc", 0, 0, 1), 7);
    EXPECT_EQ(f.search("gbnnnc", 2, 0, -1), -7);
    // Regular expression and Word letters are ignored.
    f.string("z?\rb");
    EXPECT_EQ(f.match("gbwnrw", 0, 2), 1);
}

TEST(SearchFrom, WalksAndCountsButNeverWraps)
{
    search_fixture f({"abc abc", "", "xabc"});
    f.string("abc");
    EXPECT_EQ(f.search("gbnnnc", 0, 0, 1), 4);    // not the match it starts on
    EXPECT_EQ(f.search("gbnnnc", 0, 0, 1, 2), 10); // the second occurrence: line 3
    EXPECT_EQ(f.number_of(last_match_position().line), 2);
    EXPECT_EQ(last_match_position().offset, 1);
    EXPECT_EQ(f.search("gbnnnc", 0, 0, 1, 3), 0);
    EXPECT_EQ(f.search("gbnnnc", 2, 1, 1), 0);    // no wrap-around
    EXPECT_EQ(f.search("gennnc", 0, 0, 1), 3);    // End: just after the match
    EXPECT_EQ(f.search("gbnnnc", 2, 1, -1), -6);
    EXPECT_EQ(f.search("gbnnnc", 0, 4, -1), -4);
    EXPECT_EQ(f.search("gbnnnc", 0, 0, -1), 0);
    // From the end of the buffer back, End mode: the end of the last line.
    EXPECT_EQ(f.search("gennnc", 3, 0, -1), -1);
    EXPECT_EQ(f.search("gennnc", 3, 0, -1, 2), -7);
    f.string("");
    EXPECT_EQ(f.search("gbnnnc", 0, 0, 1), 0);
    // A line end is one step; every offset of a line is a position.
    f.string("\r");
    EXPECT_EQ(f.search("gbnnnc", 0, 0, 1), 7);
    EXPECT_EQ(f.search("gbnnnc", 0, 0, 1, 2), 8);
}

// find_forward counts its start and keeps the mode in force; a block
// whose text changed is planned anew.
TEST(SearchFrom, FindForwardFromAPositionOnward)
{
    search_fixture f({"abc abc", "xab"});
    set_search_mode("gbnnnc");
    search_position found = {nullptr, 0};
    f.string("abc");
    EXPECT_EQ(find_forward(f.target(), f.line(0), 0, &f.block, &found), 3);
    EXPECT_EQ(found.offset, 0);
    EXPECT_EQ(find_forward(f.target(), f.line(0), 1, &f.block, &found), 3);
    EXPECT_EQ(found.offset, 4);
    f.string("xa");
    EXPECT_EQ(find_forward(f.target(), f.line(0), 1, &f.block, &found), 2);
    EXPECT_EQ(f.number_of(found.line), 1);
    EXPECT_EQ(find_forward(f.target(), f.line(1), 1, &f.block, &found), 0);
}

TEST(SearchFrom, RefusedRegularExpressionIsReportedAndMatchesNothing)
{
    search_fixture f({"a(b", "a(b"});
    f.string("a\\(b");
    take_search_message();
    EXPECT_EQ(f.search("ebnnrc", 0, 0, 1), 0);
    const char* message = take_search_message();
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "'a\\(b' is not a valid regular expression.");
    EXPECT_EQ(take_search_message(), nullptr);
    // Each search reports it again; a good one reports nothing.
    EXPECT_EQ(f.search("ebnnrc", 0, 0, 1), 0);
    EXPECT_NE(take_search_message(), nullptr);
    f.string("a(b");
    EXPECT_EQ(f.search("ebnnrc", 0, 0, 1), 4);
    EXPECT_EQ(take_search_message(), nullptr);
}

TEST(SearchTable, FileLinesMapTheirFirstByte)
{
    char path[] = "/tmp/kq-search-table-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // A pair, a pair with a CR LF end, one character (to a line feed), an
    // empty line (the line feed to 0), and a last line without its end.
    const char text[] = "ab\ncd\r\ne\n\nxy";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    reset_for_test();
    FILE* file = fopen(path, "rb");
    ASSERT_NE(file, nullptr);
    read_search_table(file);
    fclose(file);
    const unsigned char* t = search_tables.search_table;
    EXPECT_EQ(t['a'], 'b');
    EXPECT_EQ(t['c'], 'd');
    EXPECT_EQ(t['e'], '\n');
    EXPECT_EQ(t['\n'], 0);
    EXPECT_EQ(t['x'], 'y');
    EXPECT_EQ(t['z'], 'z');
    unlink(path);
    reset_for_test();
}

// ---------------------------------------------------------------------------
// The walk against the plain definition: one step at a time, match_at at
// each position.

int reference_search(search_fixture& f, int k, int offset, int direction, const char* mode)
{
    set_search_mode(mode);
    search_target target = f.target();
    line_record* line = f.line(k);
    long long steps = 0;
    for (;;) {
        if (direction > 0) {
            if (line == f.head)
                return 0;
            if (++offset > line->length) {
                line = line->next;
                offset = 0;
                if (line == f.head)
                    return 0;
            }
            steps++;
        } else {
            if (offset > 0) {
                offset--;
            } else {
                if (line->prev == f.head)
                    return 0;
                line = line->prev;
                offset = line->length;
            }
            steps--;
        }
        if (match_at(target, line, offset, &f.block) != 0)
            return static_cast<int>(steps);
    }
}

std::string random_text(unsigned* seed, const char* alphabet, int length)
{
    std::string text;
    int size = static_cast<int>(strlen(alphabet));
    for (int i = 0; i < length; i++)
        text += alphabet[rand_r(seed) % size];
    return text;
}

TEST(SearchFrom, SkippingKeepsTheResultOfAskingEveryPosition)
{
    unsigned seed = 12345;
    const char* modes[] = {"gbnnnc", "ebnnnc", "gennnc", "eenwnc", "gbwnnc", "gewnnc", "gbnnnw",
                           "gennnw", "gbwnnw", "ebntnc", "eentnc", "ebnnrc", "eennrc", "ebnnrw",
                           "eennrw"};
    const char* patterns[] = {"ab+", "a*b", "^a", "b$", "[ab]a", "a\\|b", "b.a", ".", "a\\(b\\)*",
                              "^^", "x*", "\\bab", "ba b", "[ab]+ba", "\\(a\\|x\\)ab", "a*bab",
                              "[[.a.]]b", "\\(ab\\)*ba", "b?ab+a", "[]a]b", "^.*ab$"};
    for (int round = 0; round < 300; round++) {
        std::vector<std::string> lines;
        int count = 1 + rand_r(&seed) % 6;
        for (int i = 0; i < count; i++)
            lines.push_back(random_text(&seed, "aabAB ,?xx0", rand_r(&seed) % 40));
        for (const char* mode : modes) {
            search_fixture f(lines, round % 7 == 0 ? KIND_BINARY : KIND_TEXT);
            for (int d = '0'; d <= '9'; d++)
                search_tables.search_table[d] = 'a';
            search_tables.search_table['b'] = 'B';
            std::string string;
            if (mode[4] == 'r')
                string = patterns[rand_r(&seed) % (sizeof patterns / sizeof *patterns)];
            else
                string = random_text(&seed, "aabA ?\r,", 1 + rand_r(&seed) % 4);
            f.string(string);
            int k = rand_r(&seed) % (count + 1);
            int offset = k < count ? rand_r(&seed) % (static_cast<int>(lines[k].size()) + 1) : 0;
            for (int direction : {1, -1}) {
                int expected = reference_search(f, k, offset, direction, mode);
                EXPECT_EQ(f.search(mode, k, offset, direction), expected)
                    << "mode " << mode << " string '" << string << "' from " << k << ","
                    << offset << " direction " << direction << " kind " << f.kind;
            }
        }
    }
}

} // namespace
