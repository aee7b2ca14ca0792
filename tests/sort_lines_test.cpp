// SORT in-process on the memory console: the whole buffer both ways, the
// lines a select range covers (ends at a line start left out, box cut mode
// keyed by the rectangle, short lines with blank keys), equal keys keeping
// their order, what travels with a line (its line end, its marks) and what
// stays (the cursor, the select range), and the refusal of binary records.
#include "commands/commands.h"
#include "display/display.h"
#include "editing/editing.h"
#include "tests/support/buffer_model.h"
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"
#include "keyboard/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct sort_case {
    const char* name;
    model_text lines;
    bool select;            // a select range from `from` to the cursor at `to`
    model_position from;
    model_position to;
    bool box;
    bool descending;
    model_text sorted;
};

} // namespace

TEST(SortLines, RangesKeysAndDirections)
{
    const model_text six = {"f", "e", "d", "c", "b", "a"};
    sort_case cases[] = {
        {"whole", {"pear", "apple", "Banana"}, false, {}, {}, false, false,
         {"Banana", "apple", "pear"}},
        {"whole descending", {"pear", "apple", "Banana"}, false, {}, {}, false, true,
         {"pear", "apple", "Banana"}},
        {"empty lines first", {"b", "", "a", ""}, false, {}, {}, false, false, {"", "", "a", "b"}},
        {"line starts", six, true, {1, 0}, {4, 0}, false, false, {"f", "c", "d", "e", "b", "a"}},
        {"line middles", six, true, {1, 1}, {4, 1}, false, false, {"f", "b", "c", "d", "e", "a"}},
        {"start after the cursor", six, true, {4, 0}, {1, 0}, false, false,
         {"f", "c", "d", "e", "b", "a"}},
        {"to the end of the buffer", six, true, {3, 0}, {6, 0}, false, false,
         {"f", "e", "d", "a", "b", "c"}},
        {"empty range", six, true, {2, 0}, {2, 0}, false, false, six},
        {"one line", six, true, {2, 1}, {2, 0}, false, false, six},
        {"box keys, short lines blank", {"1 zz", "2", "3 aa", "4 mm", "0 00"}, true, {0, 2},
         {3, 3}, true, false, {"2", "3 aa", "4 mm", "1 zz", "0 00"}},
        {"box to the end of the buffer", {"c x", "a y", "b z"}, true, {0, 2}, {3, 0}, true, false,
         {"a y", "b z", "c x"}},
        {"equal keys keep their order", {"b1", "a1", "b2", "a2", "a3"}, true, {0, 0}, {4, 0},
         true, false, {"a1", "a2", "a3", "b1", "b2"}},
        {"equal keys descending", {"b1", "a1", "b2", "a2", "a3"}, true, {0, 0}, {4, 0}, true,
         true, {"b1", "b2", "a1", "a2", "a3"}},
        {"bytes above 127 after ASCII", {"\xc3\xa9t\xc3\xa9", "zoo", "Zoo"}, false, {}, {}, false,
         false, {"Zoo", "zoo", "\xc3\xa9t\xc3\xa9"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_start(c.lines);
        editing_setup.box_cut = c.box;
        if (c.select) {
            move_cursor_to(c.from);
            select_start();
            move_cursor_to(c.to);
        }
        bool changed = c.sorted != c.lines;
        EXPECT_EQ(sort_lines(c.descending), changed ? 0 : -1);
        EXPECT_EQ(buffer_text(), c.sorted);
        EXPECT_EQ(check_buffer(), "");
        if (c.select) {
            // The select range is back as it was, the cursor where it was.
            EXPECT_EQ(index_of(windows.select_line), c.from.line);
            size_t line = static_cast<size_t>(c.from.line);
            int length = line < c.sorted.size() ? static_cast<int>(c.sorted[line].size()) : 0;
            EXPECT_EQ(windows.select_offset, std::min(c.from.offset, length));
            EXPECT_EQ(cursor_position().line, c.to.line);
        }
        model_finish();
    }
}

// Line ends and marks go with their lines; the records stay where they are.
TEST(SortLines, LineEndsAndMarksTravel)
{
    model_start({"b", "c", "a"});
    set_buffer_format(windows.current_head, FORMAT_MIXED);
    line_record* first = windows.current_head->next;
    first->flags |= LINE_CR_END; // "b" ended in CR LF
    move_cursor_to({1, 1});
    dispatch_key(static_cast<signed char>(KEY_MARK_SPOT), 1); // a spot after the "c"
    move_cursor_to({0, 0});
    ASSERT_EQ(sort_lines(false), 0);
    EXPECT_EQ(buffer_text(), (model_text{"a", "b", "c"}));
    EXPECT_EQ(windows.current_head->next, first); // the records stayed
    EXPECT_EQ(first->flags & LINE_CR_END, 0);
    EXPECT_NE(first->next->flags & LINE_CR_END, 0);
    ASSERT_EQ(editing.mark_count, 1);
    EXPECT_EQ(index_of(editing.marks[0].line), 2);
    EXPECT_EQ(editing.marks[0].offset, 1);
    EXPECT_EQ(check_buffer(), "");
    model_finish();
}

TEST(SortLines, BinaryRecordsAreRefused)
{
    model_start({"b", "a"});
    set_window_kind(0, KIND_BINARY);
    console_memory_queue_keys(" ");
    EXPECT_EQ(sort_lines(false), -1);
    EXPECT_EQ(buffer_text(), (model_text{"b", "a"}));
    term_flush();
    EXPECT_NE(console_memory_take_output().find("You cannot SORT a binary or hex buffer."),
              std::string::npos);
    model_finish();
}

// A listing sorted by a rectangle is left without its select range.
TEST(SortLines, ListingBoxSortDropsTheRange)
{
    model_start({"x 2", "y 1"});
    set_window_kind(0, KIND_TEXT, true);
    editing_setup.box_cut = true;
    move_cursor_to({0, 2});
    select_start();
    move_cursor_to({1, 2});
    ASSERT_EQ(sort_lines(false), 0);
    EXPECT_EQ(buffer_text(), (model_text{"y 1", "x 2"}));
    EXPECT_EQ(windows.select_line, nullptr);
    model_finish();
}
