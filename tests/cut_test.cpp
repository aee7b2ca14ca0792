// The range layer: cuts and copies as streams and rectangles, in insert and
// overstrike mode, forward and backward, into a block or appended to it;
// where the cursor, the marks and the select range start end up; the
// counting operations; the window brought up to date by moving rows (the
// rows shown equal a full repaint, and only the rows that change are
// drawn); a randomised run of line-layer and range-layer edits against a
// model of the text; and the cost of cutting 100,000 lines.
#include "editing/editing.h"
#include "display/display.h"
#include "tests/support/buffer_model.h"
#include "tests/support/console_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds a text_block for the length of a scope: set up on construction and cleared on destruction,
// so a test that leaves early through an ASSERT still gives the lines back.
struct block_holder {
    text_block block;
    block_holder() { init_text_block(&block); }
    ~block_holder() { clear_text_block(&block); }
    // Replaces whatever the block held with the given lines. Each new line goes in after
    // block.lines.prev, the last one in the ring, so the order of the vector is kept.
    void set(const model_text& lines)
    {
        clear_text_block(&block);
        for (const std::string& text : lines)
            insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())),
                              block.lines.prev);
        // The lines are linked in directly here, so the block's own count has to be set to match
        // them.
        block.line_count = static_cast<int>(lines.size());
    }
};

// Flushes first, because bytes still in the terminal's buffer would otherwise be missing from this
// result and turn up in the next one. Tests also call it and drop the result, so that what follows
// is measured from zero.
std::string sent(void)
{
    term_flush();
    return console_memory_take_output();
}

// The search resumes one byte after each hit, so overlapping hits count separately: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

// Puts the lines in quotes for failure messages, so that empty lines and trailing blanks can be
// seen. Control bytes go out as they are.
std::string show(const model_text& text)
{
    std::string out = "{";
    for (const std::string& line : text)
        out += "\"" + line + "\" ";
    return out + "}";
}

// One row of the table below. Cuts are held to all the expected values; a copy is held to
// block_after, while its text and cursor must stay as they were at the start.
struct cut_case {
    const char* what;
    model_text lines;
    // Line and offset count from 0. The end of the buffer is the position {number of lines, 0},
    // one line past the last.
    model_position cursor;
    // Characters from the cursor, negative for backward, with each line end counting as one. For a
    // box the count leads to the opposite corner, and the column there belongs to the box.
    int n;
    bool box, overstrike, append;
    // What the block holds beforehand. It shows that append adds to it, that a plain cut replaces
    // it, and that a refused cut leaves it alone.
    model_text block_before;
    model_text text_after;
    model_text block_after;
    model_position cursor_after;
};

// Runs one cut (or, with `copy`, one copy) and checks it against both the
// expected values and the model.
void run_cut(const cut_case& c, bool copy)
{
    SCOPED_TRACE(std::string(c.what) + (copy ? " (copy)" : ""));
    model_start(c.lines);
    move_cursor_to(c.cursor);
    // The case means nothing if the cursor did not land where the row asks, so a miss ends this
    // case; the caller's loop goes on to the next row.
    ASSERT_EQ(cursor_position().line, c.cursor.line);
    ASSERT_EQ(cursor_position().offset, c.cursor.offset);
    block_holder holder;
    holder.set(c.block_before);
    editing_setup.overstrike = c.overstrike;

    model_text text = c.lines;
    model_position cursor = c.cursor;
    model_block block;
    block.lines = c.block_before;
    // The model changes text, cursor and block in place, so from here on they hold the expected
    // outcome. The real cut has to reproduce it, and the table then checks the two against fixed
    // values.
    bool model_ok = model_cut_chars(text, cursor, block, {c.n, c.box, c.overstrike, copy, c.append});

    // cut_chars has no parameter for a rectangle and takes it from this flag, while copy_chars is
    // told directly. The flag counts for one cut only, so it must be down again afterwards, also
    // when the cut is refused.
    editing.box_cut_pending = c.box && !copy;
    int result = copy ? copy_chars(c.n, &holder.block, c.append, c.box)
                      : cut_chars(c.n, &holder.block, c.append);
    EXPECT_FALSE(editing.box_cut_pending);
    EXPECT_EQ(result == 0, model_ok);
    EXPECT_EQ(buffer_text(), text);
    EXPECT_EQ(block_text(&holder.block), block.lines);
    EXPECT_EQ(cursor_position().line, cursor.line);
    EXPECT_EQ(cursor_position().offset, cursor.offset);
    if (copy) {
        EXPECT_EQ(buffer_text(), c.lines) << show(buffer_text());
        EXPECT_EQ(cursor_position().line, c.cursor.line);
        EXPECT_EQ(cursor_position().offset, c.cursor.offset);
    } else {
        EXPECT_EQ(buffer_text(), c.text_after) << show(buffer_text());
        EXPECT_EQ(cursor_position().line, c.cursor_after.line);
        EXPECT_EQ(cursor_position().offset, c.cursor_after.offset);
    }
    EXPECT_EQ(block_text(&holder.block), c.block_after) << show(block_text(&holder.block));
    // The direction is compared only where a range was really taken: a refused cut, a count of 0
    // and an empty result say nothing about it.
    if (result == 0 && c.n != 0 && !c.block_after.empty()) {
        EXPECT_EQ(holder.block.direction, c.n < 0 ? -1 : 1);
    }
    EXPECT_EQ(check_block(&holder.block), "");
    EXPECT_EQ(check_buffer(), "");
    EXPECT_EQ(check_shadow(), "");
    model_finish();
}

// Counts can be followed by hand. In "several lines forward" the 13 characters from offset 1 are
// "ne", "two" and "three" with a line end each: 3 + 4 + 6. The block ends in an empty line because
// the range ends just after a line end. In "box with a short middle line" 15 characters from
// column 2 lead to offset 5 of the third line (7 + 3 + 5), so the box covers columns 2 to 5, four
// wide, and the block's middle line is filled up with blanks.
const cut_case cut_cases[] = {
    {"one forward at a line end joins the lines", {"ab", "cd"}, {0, 2}, 1, false, false, false,
     {}, {"abcd"}, {"", ""}, {0, 2}},
    {"onto the end of the buffer from a non-empty last line", {"ab"}, {0, 2}, 1, false, false,
     false, {}, {"ab"}, {"", ""}, {0, 2}},
    {"onto the end of the buffer from an empty last line", {"ab", ""}, {1, 0}, 1, false, false,
     false, {}, {"ab"}, {"", ""}, {1, 0}},
    {"the whole last line", {"ab", "cd"}, {1, 0}, 3, false, false, false, {}, {"ab"},
     {"cd", ""}, {1, 0}},
    {"several lines forward", {"one", "two", "three", "four"}, {0, 1}, 13, false, false, false,
     {}, {"ofour"}, {"ne", "two", "three", ""}, {0, 1}},
    {"several lines backward", {"abc", "def"}, {1, 1}, -3, false, false, false, {}, {"abef"},
     {"c", "d"}, {0, 2}},
    {"backward in one line", {"abcdef"}, {0, 4}, -2, false, false, false, {}, {"abef"}, {"cd"},
     {0, 2}},
    {"backward from the end of the buffer", {"ab", "cd"}, {2, 0}, -5, false, false, false, {},
     {"a"}, {"b", "cd", ""}, {0, 1}},
    {"backward to the start of an emptied buffer", {"ab", "cd"}, {2, 0}, -6, false, false, false,
     {}, {}, {"ab", "cd", ""}, {0, 0}},
    {"overstrike across a line end", {"abcdef", "ghijkl"}, {0, 2}, 10, false, true, false, {},
     {"ab    ", "     l"}, {"cdef", "ghijk"}, {0, 2}},
    {"overstrike backward over three lines", {"abc", "def", "ghi"}, {2, 1}, -6, false, true,
     false, {}, {"abc", "   ", " hi"}, {"", "def", "g"}, {0, 3}},
    {"overstrike in one line", {"a\tb"}, {0, 0}, 2, false, true, false, {}, {"  b"}, {"a\t"},
     {0, 0}},
    {"append joins the block's last line", {"abc", "def"}, {0, 2}, 3, false, false, true, {"xy"},
     {"abef"}, {"xyc", "d"}, {0, 2}},
    {"append to an empty block", {"abc"}, {0, 1}, 1, false, false, true, {}, {"ac"}, {"b"},
     {0, 1}},
    {"nothing to cut empties the block", {"abc"}, {0, 1}, 0, false, false, false, {"xy"},
     {"abc"}, {}, {0, 1}},
    {"past the end of the buffer", {"ab"}, {0, 1}, 3, false, false, false, {"xy"}, {"ab"},
     {"xy"}, {0, 1}},
    {"past the start of the buffer", {"ab", "c"}, {1, 0}, -4, false, false, false, {"xy"},
     {"ab", "c"}, {"xy"}, {1, 0}},
    {"forward from the end of the buffer", {"ab"}, {1, 0}, 1, false, false, false, {"xy"},
     {"ab"}, {"xy"}, {1, 0}},
    {"box with a short middle line", {"abcdefgh", "ab", "ABCDEFGH"}, {0, 2}, 15, true, false,
     false, {}, {"abgh", "ab", "ABGH"}, {"cdef", "    ", "CDEF"}, {0, 2}},
    {"box overstrike", {"abcdefgh", "ab", "ABCDEFGH"}, {0, 2}, 15, true, true, false, {},
     {"ab    gh", "ab", "AB    GH"}, {"cdef", "    ", "CDEF"}, {0, 2}},
    // Columns 5..9: a coded byte and a tab inside or outside stay whole;
    // only the tab and the coded byte that the left edge cuts leave blanks
    // for their columns outside.
    {"box keeps whole tabs and coded bytes", {"\x01" "ab\tcd", "\tefghijkl", "mn\x02" "op"},
     {0, 1}, 21, true, false, false, {}, {"\x01" "d", "    fghijkl", "mn  "},
     {"ab\tc", "    e", "  op "}, {0, 1}},
    {"box overstrike keeps the columns of what it blanks",
     {"\x01" "ab\tcd", "\tefghijkl", "mn\x02" "op"}, {0, 1}, 21, true, true, false, {},
     {"\x01" "     d", "         fghijkl", "mn      "}, {"ab\tc", "    e", "  op "}, {0, 1}},
    {"box from the end of a line", {"ab", "abcdefgh"}, {0, 2}, 6, true, false, false, {},
     {"ab", "abgh"}, {"    ", "cdef"}, {0, 2}},
    {"box over tabs", {"\tx", "ab\tcd", "0123456789AB"}, {0, 1}, 11, true, false, false, {},
     {"   ", "ab d", "0129AB"}, {"     x", "     c", "345678"}, {0, 3}},
    {"box backward", {"abcdefgh", "ab", "ABCDEFGH"}, {2, 5}, -15, true, false, false, {},
     {"abgh", "ab", "ABGH"}, {"cdef", "    ", "CDEF"}, {0, 2}},
    {"box backward from the end of the buffer", {"abcd", "efgh"}, {2, 0}, -9, true, false, false,
     {}, {"cd", "gh"}, {"ab", "ef"}, {0, 0}},
    {"box backward in an empty buffer", {}, {0, 0}, -3, true, false, false, {"xy"}, {}, {},
     {0, 0}},
    {"box forward onto the end of the buffer", {"abcd", "efgh"}, {1, 2}, 3, true, false, false,
     {}, {"abcd", "h"}, {"efg"}, {1, 0}},
    {"box of no characters is one column", {"abcd"}, {0, 1}, 0, true, false, false, {},
     {"acd"}, {"b"}, {0, 1}},
    {"box appended", {"abcd", "efgh"}, {0, 1}, 6, true, false, true, {"xy"}, {"ad", "eh"},
     {"xy", "bc", "fg"}, {0, 1}},
};

} // namespace

TEST(Cut, StreamsAndRectanglesInBothModes)
{
    for (const cut_case& c : cut_cases)
        run_cut(c, false);
}

// Runs the same table, so a copy must fill the block exactly as the cut would, overstrike and box
// rows included.
TEST(Cut, CopiesLeaveTheTextAndTheCursor)
{
    for (const cut_case& c : cut_cases)
        run_cut(c, true);
}

TEST(Cut, SetCopyTurnsTheNextCutIntoACopy)
{
    model_start({"abc", "def"});
    block_holder holder;
    // The flag is used up by the next cut_chars, which then fills the block but leaves text and
    // cursor alone. The same call made again, from the same place, really cuts.
    editing.copy_pending = true;
    EXPECT_EQ(cut_chars(5, &holder.block, false), 0);
    EXPECT_FALSE(editing.copy_pending);
    EXPECT_EQ(buffer_text(), (model_text{"abc", "def"}));
    // Five characters are "abc", its line end and "d".
    EXPECT_EQ(block_text(&holder.block), (model_text{"abc", "d"}));
    EXPECT_EQ(cut_chars(5, &holder.block, false), 0);
    EXPECT_EQ(buffer_text(), (model_text{"ef"}));
    // Dropped text: no block.
    EXPECT_EQ(cut_chars(1, nullptr, false), 0);
    EXPECT_EQ(buffer_text(), (model_text{"f"}));
    EXPECT_EQ(check_buffer(), "");
    model_finish();
}

TEST(Cut, MarksAndTheSelectStartFollowOrComeToTheRangeStart)
{
    model_start({"l0", "l1", "l2", "l3", "l4"});
    move_cursor_to({1, 1});
    struct {
        // Positions before and after the cut of 6 characters from {1, 1}, which ends at {3, 1}. A
        // mark behind the range on its last line keeps its distance from the range end: {3, 2} is
        // one past {3, 1} and so becomes {1, 2}.
        model_position at, after;
    } marks[] = {
        {{2, 1}, {1, 1}}, // on a freed line: to the range start
        {{3, 0}, {1, 1}}, // in the last line's cut part
        {{3, 2}, {1, 2}}, // after the range
        {{1, 0}, {1, 0}}, // before it
        {{1, 1}, {1, 0}}, // at its start: a mark goes one before
        {{4, 1}, {2, 1}}, // on a later line
    };
    // Marks are filled in table order, so that mark i can be compared with row i after the cut.
    editing.mark_count = 0;
    for (const auto& m : marks)
        editing.marks[editing.mark_count++] = {0, line_at(m.at.line), m.at.offset};
    // This line lies wholly inside the range and is freed by the cut, so the select start has to
    // be moved to the range start, {1, 1}, or it would point at a line that is gone.
    windows.select_line = line_at(2);
    windows.select_offset = 0;
    ASSERT_EQ(cut_chars(6, nullptr, false), 0); // "1", "l2", "l"
    EXPECT_EQ(buffer_text(), (model_text{"l0", "l3", "l4"}));
    for (int i = 0; i < editing.mark_count; i++) {
        SCOPED_TRACE("mark " + std::to_string(i));
        EXPECT_EQ(index_of(editing.marks[i].line), marks[i].after.line);
        EXPECT_EQ(editing.marks[i].offset, marks[i].after.offset);
    }
    EXPECT_EQ(index_of(windows.select_line), 1);
    EXPECT_EQ(windows.select_offset, 1);
    EXPECT_EQ(check_buffer(), "");

    // Backward over the rest, select start exactly at the range start.
    windows.select_line = line_at(0);
    // Unlike a mark, which goes one before, a select start exactly at the range start stays there.
    windows.select_offset = 1;
    move_cursor_to({2, 2});
    // Seven characters back from the end of "l4": its 2, a line end, the 2 of "l3", a line end,
    // and the "0" of the first line.
    ASSERT_EQ(cut_chars(-7, nullptr, false), 0);
    EXPECT_EQ(buffer_text(), (model_text{"l"}));
    EXPECT_EQ(windows.select_line, line_at(0));
    EXPECT_EQ(windows.select_offset, 1);
    EXPECT_EQ(check_buffer(), "");
    EXPECT_EQ(check_shadow(), "");
    model_finish();
}

TEST(Cut, Counts)
{
    // The whole text is 18 characters with its line ends: 9 + 4 + 1 + 4. That is why 18 is still
    // available from the top and 19 is not.
    model_start({"foo, bar", "baz", "", "qux"});
    struct {
        model_position at;
        // The three counting functions share this shape: a signed number of units in, a signed
        // number of characters out, and 0 when the text does not hold that many. Backward,
        // chars_to_line_end stops at a line's start, so from {1, 2} one unit is -2; from {1, 0},
        // already at a start, it goes on to the start of the line before, -9. In chars_in_words a
        // line end is a unit of its own: four from the top are "foo, ", "bar", the line end and
        // "baz", which makes 12.
        int (*count)(int);
        int n, expected;
    } cases[] = {
        {{0, 0}, chars_available, 5, 5},
        {{0, 0}, chars_available, 18, 18}, // onto the end of the buffer
        {{0, 0}, chars_available, 19, 0},
        {{4, 0}, chars_available, 1, 0},
        {{4, 0}, chars_available, -1, -1},
        {{0, 1}, chars_available, -1, -1},
        {{0, 1}, chars_available, -2, 0},
        {{0, 0}, chars_available, 0, 0},
        {{0, 2}, chars_to_line_end, 1, 7},
        {{0, 2}, chars_to_line_end, 2, 11},
        {{3, 1}, chars_to_line_end, 1, 3}, // the last line: its rest and its line end
        {{3, 1}, chars_to_line_end, 2, 0}, // no second line end
        {{4, 0}, chars_to_line_end, 1, 0},
        {{1, 2}, chars_to_line_end, -1, -2},
        {{1, 2}, chars_to_line_end, -2, -11},
        {{1, 0}, chars_to_line_end, -1, -9},
        {{0, 3}, chars_to_line_end, -2, 0},
        {{4, 0}, chars_to_line_end, -1, -4},
        {{0, 0}, chars_in_words, 1, 5},
        {{0, 5}, chars_in_words, 1, 3}, // the last word stops at the line end
        {{0, 5}, chars_in_words, 2, 4},
        {{0, 0}, chars_in_words, 4, 12},
        {{3, 0}, chars_in_words, 2, 4},
        {{3, 0}, chars_in_words, 3, 0},
        {{0, 6}, chars_in_words, -1, -1},
        {{1, 0}, chars_in_words, -1, -1},
        {{1, 0}, chars_in_words, -2, -4},
        {{0, 0}, chars_in_words, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.at.line) + "," + std::to_string(c.at.offset) +
                     " n " + std::to_string(c.n));
        move_cursor_to(c.at);
        // Counting may have to walk through the lines, but the cursor must be back where it was
        // when the call returns.
        model_position before = cursor_position();
        EXPECT_EQ(c.count(c.n), c.expected);
        EXPECT_EQ(cursor_position().line, before.line);
        EXPECT_EQ(cursor_position().offset, before.offset);
    }
    model_finish();
}

// Several-line cuts in a window of 11 rows: the screen ends equal to a full
// repaint, drawing only the rows whose contents changed.
TEST(Cut, TheWindowMovesRowsInsteadOfRedrawing)
{
    struct {
        const char* what;
        int lines;              // buffer of "line N"
        model_position cursor;  // reached by motion from the top
        int cut_lines;          // whole lines cut from the cursor's line start (< 0: backward)
        int most_rows;          // rows drawn at most (clear-to-end-of-line count)
    } cases[] = {
        {"three lines from the middle", 30, {5, 0}, 3, 4},
        {"more lines than the window", 30, {5, 0}, 20, 6},
        {"to the end from below the middle", 30, {25, 0}, 5, 4},
        {"everything", 8, {0, 0}, 8, 1},
        {"the last lines of a short buffer", 8, {5, 0}, 3, 1},
        {"three lines back, all on screen", 30, {8, 0}, -3, 4},
        {"back past the top of the window", 60, {40, 0}, -30, 8},
        {"back from the end of the buffer", 30, {30, 0}, -4, 5},
        {"back near the buffer's start", 30, {3, 0}, -2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model_text lines;
        for (int i = 0; i < c.lines; i++)
            lines.push_back("line " + std::to_string(i));
        model_start(lines, 12, 80);
        move_cursor_to({c.cursor.line, 0});
        // Drops what opening the buffer and moving the cursor sent, so that the rows counted below
        // are those of the cut alone.
        sent();
        int n = 0;
        if (c.cut_lines > 0) {
            for (int i = 0; i < c.cut_lines; i++)
                n += static_cast<int>(lines[c.cursor.line + i].size()) + 1;
        } else {
            for (int i = 1; i <= -c.cut_lines; i++)
                n -= static_cast<int>(lines[c.cursor.line - i].size()) + 1;
        }
        ASSERT_EQ(cut_chars(n, nullptr, false), 0);
        // The expected text is made by erasing whole lines, without the model. With cut_lines
        // below 0 the sum gives the first erased line, and the cursor's own line stays.
        model_text expected = lines;
        if (c.cut_lines > 0)
            expected.erase(expected.begin() + c.cursor.line,
                           expected.begin() + c.cursor.line + c.cut_lines);
        else
            expected.erase(expected.begin() + c.cursor.line + c.cut_lines,
                           expected.begin() + c.cursor.line);
        EXPECT_EQ(buffer_text(), expected);
        std::string output = sent();
        // Each drawn row ends in one clear to the end of the line, so counting that sequence
        // counts rows. The figure is an upper limit; drawing fewer rows passes too.
        EXPECT_LE(count_of(output, "\033[K"), c.most_rows);
        EXPECT_EQ(check_buffer(), "");
        EXPECT_EQ(check_shadow(), "");
        model_finish();
    }
}

// Random edits of both layers against the model: after each, the text, the
// block, the cursor after cuts, every record and reference, and the screen
// against a full repaint.  Each operation is one row of the switch below, so
// further kinds of edits add rows.
namespace {

struct random_setup {
    const char* what;
    // The generator's sequence is fixed by the C++ standard and no library distribution is used on
    // top of it, so a seed repeats the same run of edits wherever the test is built.
    unsigned seed;
    int screen_rows;
    bool second_window; // another window below: its rows must stay as they are
    int left_column;    // the window scrolled sideways
};

void random_edits(const random_setup& setup)
{
    SCOPED_TRACE(setup.what);
    std::mt19937 random(setup.seed);
    // A number from 0 to n - 1, or 0 without drawing one when n is 0 or less, which lets callers
    // pass the size of something empty.
    auto below = [&](int n) { return n > 0 ? static_cast<int>(random() % static_cast<unsigned>(n)) : 0; };
    // The blank is in twice, so it comes up twice as often as any other byte. The tab and the last
    // two bytes take more than one column on the screen, so offsets and columns drift apart.
    const char alphabet[] = "abcdefgh  \t,.\x02\x85";
    auto some_bytes = [&](int count) {
        std::string bytes;
        // One less than the array size keeps the terminating zero out of the text.
        for (int i = 0; i < count; i++)
            bytes += alphabet[below(static_cast<int>(sizeof alphabet) - 1)];
        return bytes;
    };
    model_text start;
    for (int i = 0; i < 40; i++)
        start.push_back(some_bytes(below(20)));
    model_start(start, setup.screen_rows, 80);
    if (setup.second_window) {
        line_record* other = new_head();
        for (int i = 0; i < 30; i++) {
            std::string text = "other " + std::to_string(i);
            insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())), other->prev);
        }
        win_open("other.txt", other, KIND_TEXT);
        
        // Goes back to window 0, whose buffer takes the edits; the second window only has to come
        // through them unchanged.
        load_window_state(0);
    }
    view.left_column = setup.left_column;
    hint_repaint();
    display_update();
    model_text text = start;
    // The real block and the model's live through the whole run, so an append works on whatever
    // earlier steps left in them.
    block_holder holder;
    model_block block;

    // May return the position past the last line, where the offset can only be 0.
    auto random_position = [&]() -> model_position {
        int line = below(static_cast<int>(text.size()) + 1);
        int length = line < static_cast<int>(text.size()) ? static_cast<int>(text[line].size()) : 0;
        return {line, below(length + 1)};
    };
    // Places four marks and the select start at random, with some on the end of the buffer. The
    // screen is repainted because the select start shows on it.
    auto scatter_references = [&]() {
        editing.mark_count = 4;
        for (int i = 0; i < 4; i++) {
            model_position at = random_position();
            editing.marks[i] = {0, line_at(at.line), at.offset};
        }
        model_position at = random_position();
        windows.select_line = line_at(at.line);
        windows.select_offset = at.offset;
        hint_repaint();
    display_update(); // the select range marker
    };
    // After a line-layer edit the caller puts the cursor and the window
    // right; here that is a jump to where the cursor's line now is.
    auto settle = [&]() {
        int index = index_of(view.current_line);
        // The end of the buffer has no text, so its offset is 0. On other lines the edit may have
        // shortened the line under the cursor, and the old offset is held to the new length.
        int offset = view.current_line == windows.current_head ? 0 : view.cursor_offset;
        if (offset > view.current_line->length)
            offset = view.current_line->length;
        // go_to_line counts lines from 1, index_of from 0.
        go_to_line(index + 1, offset);
        win_bottom_line(windows.current);
        view.left_column = setup.left_column;
        hint_repaint();
    display_update();
    };
    // Keeps inserting and overwriting from growing lines without end. It measures displayed
    // columns rather than bytes, since a tab or a coded byte is wider than one.
    auto short_line = [&](int index) {
        return index < static_cast<int>(text.size()) && model_display(text[index]).size() < 50;
    };

    // The order must match the weights below, which are looked up by kind. CUT and the kinds after
    // it belong to the range layer.
    enum { INSERT, OVERWRITE, REMOVE, SPLIT, JOIN, CUT, COPY, SET_COPY, KINDS };
    const int weights[KINDS] = {3, 2, 2, 2, 2, 8, 3, 1};
    int total_weight = 0;
    for (int w : weights)
        total_weight += w;

    for (int step = 0; step < 4000; step++) {
        // Cuts draw marks and the select start together at their range starts, so they are spread
        // out again every 64 steps.
        if (step % 64 == 0)
            scatter_references();
        // Walks down the weights, 23 in all, until the draw falls inside one. A draw of 10 loses
        // 3, 2, 2 and 2, and the remaining 1 is below JOIN's 2, so the step joins; draws 11 to 18
        // are cuts.
        int pick = below(total_weight), kind = 0;
        while (pick >= weights[kind])
            pick -= weights[kind++];
        int size = static_cast<int>(text.size());
        std::string what = "step " + std::to_string(step) + " kind " + std::to_string(kind);
        SCOPED_TRACE(what);
        bool range_layer = kind == CUT || kind == COPY || kind == SET_COPY;
        if (!range_layer) {
            // Only a split may work at the end of the buffer, where it adds an empty line. For the
            // other kinds the index can reach the size only when the buffer is empty, and the step
            // is then left out.
            int index = below(size + (kind == SPLIT ? 1 : 0));
            if (index >= size && kind != SPLIT)
                continue;
            line_record* line = line_at(index);
            int length = index < size ? static_cast<int>(text[index].size()) : 0;
            int a = below(length + 1);
            std::string bytes = some_bytes(1 + below(3));
            switch (kind) {
            case INSERT:
                if (!short_line(index))
                    continue;
                insert_bytes(&line, a, bytes.data(), static_cast<int>(bytes.size()));
                text[index].insert(static_cast<size_t>(a), bytes);
                break;
            case OVERWRITE:
                if (!short_line(index))
                    continue;
                overwrite_bytes(&line, a, bytes.data(), static_cast<int>(bytes.size()));
                // replace stops at the end of the string, so bytes past it lengthen the line, as
                // overwriting must: "abc" at offset 2 with "xyz" becomes "abxyz".
                text[index].replace(static_cast<size_t>(a), bytes.size(), bytes);
                break;
            case REMOVE: {
                // From a up to the line's length, so removing nothing is tried as well.
                int b = a + below(length - a + 1);
                remove_bytes(&line, a, b);
                text[index].erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
                break;
            }
            case SPLIT:
                split_line(&line, a);
                if (index == size) {
                    text.push_back("");
                } else {
                    text.insert(text.begin() + index + 1, text[index].substr(static_cast<size_t>(a)));
                    text[index].resize(static_cast<size_t>(a));
                }
                break;
            case JOIN:
                // Three outcomes: a following line is pulled up; an empty last line disappears; a
                // last line with text stays as it is. A cut of the final line end follows the same
                // rule.
                join_with_next(&line);
                if (index + 1 < size) {
                    text[index] += text[index + 1];
                    text.erase(text.begin() + index + 1);
                } else if (text[index].empty()) {
                    text.pop_back();
                }
                break;
            }
            ASSERT_EQ(buffer_text(), text);
            // References are checked before settle, which starts from view.current_line and would
            // jump by a stale pointer if the edit had left one. The full buffer check waits until
            // cursor and window are right again.
            ASSERT_EQ(check_references(), "");
            settle();
            ASSERT_EQ(check_buffer(), "");
            continue;
        }

        move_cursor_to(random_position());
        model_position cursor = cursor_position();
        // One draw in eight covers -200 to 199 and so spans many lines or runs off the text; the
        // others stay within 30 either way.
        int n = below(8) == 0 ? below(400) - 200 : below(61) - 30;
        bool box = kind != SET_COPY && below(4) == 0;
        bool overstrike = below(3) == 0;
        bool append = below(3) == 0;
        // Rectangles stay inside lines the window can show.
        if (box && (cursor.line < size ? model_display(text[cursor.line]).size() > 50 : false))
            box = false;
        editing_setup.overstrike = overstrike;
        // Kept for the failure message, because the model changes text in place on the way to the
        // expected result.
        model_text text_before = text;
        std::string debug_state = "select " + std::to_string(index_of(windows.select_line)) + "," +
                                  std::to_string(windows.select_offset) + " top " +
                                  std::to_string(index_of(view.top_line)) + " row " +
                                  std::to_string(view.cursor_row) + " cursor " +
                                  std::to_string(cursor.line) + "," + std::to_string(cursor.offset);
        bool copy = kind != CUT;
        // Runs before the real operation, with the same settings. For a range that runs off the
        // text it reports failure, and the real call must then fail too and leave everything as it
        // was.
        bool model_ok = model_cut_chars(text, cursor, block, {n, box, overstrike, copy, append});
        int result;
        if (kind == SET_COPY) {
            editing.copy_pending = true;
            result = cut_chars(n, &holder.block, append);
        } else if (kind == COPY) {
            result = copy_chars(n, &holder.block, append, box);
        } else {
            // Set on every cut, also to false, so each cut gets the shape drawn for this step.
            editing.box_cut_pending = box;
            result = cut_chars(n, &holder.block, append);
        }
        SCOPED_TRACE("n " + std::to_string(n) + (box ? " box" : "") +
                     (overstrike ? " overstrike" : "") + (append ? " append" : "") +
                     " from " + std::to_string(cursor_position().line));
        ASSERT_EQ(result == 0, model_ok);
        ASSERT_EQ(buffer_text(), text) << "before " << show(text_before);
        ASSERT_EQ(block_text(&holder.block), block.lines);
        ASSERT_EQ(cursor_position().line, cursor.line);
        ASSERT_EQ(cursor_position().offset, cursor.offset);
        ASSERT_EQ(check_block(&holder.block), "");
        ASSERT_EQ(check_buffer(), "");
        ASSERT_EQ(check_shadow(), "")
            << debug_state << " before " << show(text_before) << " after " << show(text)
            << " select now " << index_of(windows.select_line);
        if (text.size() < 10) {
            // Keep the buffer from running dry: new lines at its end.
            for (int i = 0; i < 20; i++) {
                line_record* end = windows.current_head;
                // Splitting at the end of the buffer adds an empty last line, and the same pointer
                // is then handed to insert_bytes, so the text lands in that new line. These are
                // line-layer edits, hence the settle afterwards.
                split_line(&end, 0);
                std::string bytes = some_bytes(below(15));
                insert_bytes(&end, 0, bytes.data(), static_cast<int>(bytes.size()));
                text.push_back(bytes);
            }
            settle();
        }
    }
    model_finish();
}

} // namespace

TEST(Cut, RandomEditsAgreeWithTheModel)
{
    // The same edits run with the window's rows ending above the bottom line, above a second
    // window, and with the left edge at column 5 instead of 1.
    const random_setup setups[] = {
        {"one window of 11 rows", 20240611, 12, false, 1},
        {"above another window", 7, 24, true, 1},
        {"scrolled sideways", 99, 12, false, 5},
    };
    for (const random_setup& setup : setups)
        random_edits(setup);
}

// Cutting and copying 100,000 lines costs the lines of the range, and the
// screen update a window's worth of output at most.
TEST(Cut, HundredThousandLines)
{
    const int count = 100000;
    auto build = [&](int lines) {
        model_text text;
        text.reserve(static_cast<size_t>(lines));
        for (int i = 0; i < lines; i++)
            text.push_back("line number " + std::to_string(i));
        return text;
    };
    // Characters in a run of whole lines, one more for each line end. The first 100,000 lines come
    // to 1,788,890, which fits an int.
    auto chars_of = [](const model_text& text, int from, int lines) {
        long long n = 0;
        for (int i = from; i < from + lines; i++)
            n += static_cast<long long>(text[static_cast<size_t>(i)].size()) + 1;
        return static_cast<int>(n);
    };
    // 2,304 bytes: 24 rows of 80 columns, with 16 more for each row to leave room for control
    // sequences.
    const size_t window_worth = 24 * (80 + 16);
    block_holder holder;
    using clock = std::chrono::steady_clock;
    auto millis = [](clock::time_point since) {
        return std::chrono::duration<double, std::milli>(clock::now() - since).count();
    };

    struct {
        const char* what;
        int lines;      // buffer size
        int from_line;  // cursor line (0-based); the cut starts at its start
        int direction;  // +1 forward, -1 backward (the range ends at the cursor)
        bool copy;
    } cases[] = {
        {"cut forward, whole buffer", count, 0, 1, false},
        {"copy forward, whole buffer", count, 0, 1, true},
        {"cut backward from the end", count, count, -1, false},
        {"cut forward from the middle of 200,000", 2 * count, 50000, 1, false},
        {"cut backward in the middle of 200,000", 2 * count, 150000, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model_text text = build(c.lines);
        model_start(text, 24, 80);
        // Line numbers count from 1 here. In the case that cuts backward from the end, this asks
        // for the position just past the last line.
        go_to_line(c.from_line + 1, 0);
        win_bottom_line(windows.current);
        hint_repaint();
    display_update();
        sent();
        int first = c.direction > 0 ? c.from_line : c.from_line - count;
        int n = chars_of(text, first, count) * c.direction;
        clock::time_point started = clock::now();
        int result = c.copy ? copy_chars(n, &holder.block, false, false)
                            : cut_chars(n, &holder.block, false);
        // Taken before the output is collected and the buffers are compared, so the figure is for
        // the cut or copy call itself. It is printed but not checked; the limit is on the bytes
        // sent.
        double elapsed = millis(started);
        std::string output = sent();
        ASSERT_EQ(result, 0);
        // The range ends just after a line end, so the block has an empty last line on top of the
        // 100,000.
        EXPECT_EQ(holder.block.line_count, count + 1);
        EXPECT_EQ(static_cast<int>(buffer_text().size()), c.copy ? c.lines : c.lines - count);
        EXPECT_LE(output.size(), window_worth);
        EXPECT_EQ(check_buffer(), "");
        EXPECT_EQ(check_shadow(), "");
        printf("[ figures  ] %s: %.1f ms, %zu bytes sent\n", c.what, elapsed, output.size());
        model_finish();
        // The holder outlives the loop, so the big block is emptied before the next case builds
        // its text.
        clear_text_block(&holder.block);
    }
}

// In a hex window a record end is cut like a line end: the records merge,
// and no byte of the file is added or lost.
TEST(Cut, LinesOfAHexBufferJoinAndSplitLikeLines)
{
    // Both strings are 32 bytes long, so offset 32 is the record's end and a cut of one character
    // there takes just the line end.
    std::string first = "0123456789abcdef0123456789ABCDEF";
    std::string second = "ghijklmnopqrstuvwxyz0123456789-+";
    model_start({first, second, second});
    set_window_kind(0, KIND_HEX);
    hint_repaint();
    display_update();
    block_holder holder;
    move_cursor_to({0, 32});
    ASSERT_EQ(cut_chars(1, &holder.block, false), 0);
    EXPECT_EQ(buffer_text(), (model_text{first + second, second}));
    // Two empty lines are how a block holds a single line end.
    EXPECT_EQ(block_text(&holder.block), (model_text{"", ""}));
    // Each byte takes four columns here, and columns count from 1: with 32 bytes before the cursor
    // it stands in column 129 of the merged record.
    EXPECT_EQ(view.cursor_column, 4 * 32 + 1);
    line_record* line = view.current_line;
    // Splitting at the old border puts the three records back. The line layer leaves the screen to
    // its caller, so a repaint follows.
    split_line(&line, 32);
    EXPECT_EQ(buffer_text(), (model_text{first, second, second}));
    hint_repaint();
    display_update();
    move_cursor_to({1, 30});
    // 33 back from {1, 30} are the 30 bytes before the cursor, the line end and the last 2 bytes
    // of the first record. What is left joins to 30 + 2 bytes.
    ASSERT_EQ(cut_chars(-33, &holder.block, false), 0);
    EXPECT_EQ(buffer_text(), (model_text{first.substr(0, 30) + second.substr(30), second}));
    EXPECT_EQ(block_text(&holder.block), (model_text{first.substr(30), second.substr(0, 30)}));
    EXPECT_EQ(check_buffer(), "");
    EXPECT_EQ(check_shadow(), "");
    model_finish();
}
