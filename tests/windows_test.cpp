// The window table: windows made, switched, renamed and closed only through
// the windows module, the current view kept in step with its record, and
// the redraw hints following the rows they name.
#include "windows/windows.h"
#include "display/display.h"
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WindowsTest : public clean_state_test {
protected:
    void TearDown() override
    {
        close_test_windows();
        clean_state_test::TearDown();
    }
    // Window i on the one line "w<i>", rows first..last.
    int make(int i, int first, int last)
    {
        std::string name = "w" + std::to_string(i);
        window_spec spec = {buffer_of({name}), name.c_str(), KIND_TEXT, false, first, last};
        return window_create(spec);
    }
    std::string name_of(int w) const { return windows.table[w].file_name; }
};

} // namespace

TEST_F(WindowsTest, TheTableHoldsEightWindowsAndTheViewFollowsTheCurrentOne)
{
    term_allocate_screen(40, 80);
    for (int i = 0; i < MAX_WINDOWS; i++)
        ASSERT_EQ(make(i, 5 * i + 2, 5 * i + 5), i);
    line_record* spare = buffer_of({"spare"});
    window_spec full = {spare, "spare", KIND_TEXT, false, 2, 3};
    EXPECT_EQ(window_create(full), -1); // the caller keeps the buffer
    free_line_list(spare);
    EXPECT_EQ(windows.current, -1);

    // A fresh window starts at its first line; made current, its view is the
    // working copy, and a move there survives switching away and back.
    load_window_state(3);
    EXPECT_EQ(&view, view_of_window(3));
    EXPECT_EQ(view.first_row, 17);
    EXPECT_EQ(view.current_line, windows.table[3].head->next);
    view.cursor_offset = 2;
    load_window_state(5);
    EXPECT_EQ(view_of_window(3)->cursor_offset, 2);
    EXPECT_EQ(view.cursor_offset, 0);
    load_window_state(3);
    EXPECT_EQ(view.cursor_offset, 2);

    // A switch drops the select range.
    windows.select_line = view.current_line;
    load_window_state(1);
    EXPECT_EQ(windows.select_line, nullptr);

    // Closing a window before the current one moves the later ones up and
    // keeps the current window current under its new index.
    load_window_state(4);
    window_close(2);
    EXPECT_EQ(windows.count, 7);
    EXPECT_EQ(windows.current, 3);
    EXPECT_EQ(name_of(3), "w4");
    EXPECT_EQ(windows.current_head, windows.table[3].head);
    EXPECT_EQ(name_of(2), "w3");
    // Closing the current window leaves none current.
    window_close(3);
    EXPECT_EQ(windows.current, -1);
    EXPECT_EQ(windows.current_head, nullptr);
    EXPECT_EQ(name_of(3), "w5");

    window_rename(0, "renamed", "renamed.KQbookmark");
    EXPECT_EQ(name_of(0), "renamed");
    EXPECT_STREQ(windows.table[0].bookmark_file, "renamed.KQbookmark");
}

TEST_F(WindowsTest, ABufferReplacedStartsItsViewAfreshAndModifiedIsSetOnlyHere)
{
    term_allocate_screen(24, 80);
    line_record* head = open_test_window({"one", "two"}, "listing");
    view.current_line = head->next->next;
    view.cursor_row = 3;
    EXPECT_FALSE(windows.table[0].modified);
    window_set_modified();
    EXPECT_TRUE(windows.table[0].modified);
    window_set_unmodified(0);
    EXPECT_FALSE(windows.table[0].modified);

    line_record* fresh = buffer_of({"new"});
    window_replace_buffer(0, fresh, "other");
    EXPECT_EQ(windows.current_head, fresh);
    EXPECT_EQ(view.current_line, fresh->next);
    EXPECT_EQ(view.cursor_row, view.first_row);
    EXPECT_EQ(name_of(0), "other");
}

// Dirty rows follow the rows they belong to when rows move; the rows a move
// leaves behind are blank, not dirty; too many moves make every row dirty.
TEST_F(WindowsTest, DirtyRowsMoveWithTheirRows)
{
    term_allocate_screen(10, 80);
    clear_hints();
    open_test_window({"a", "b", "c"});
    clear_hints();
    hint_rows(0, 5, 5);
    hint_move(3, 10, 2); // rows 3..10 up two: row 5's text is on row 3
    EXPECT_EQ(hints.dirty[3 - 1], 1);
    EXPECT_EQ(hints.dirty[5 - 1], 0);
    EXPECT_EQ(hints.dirty[9 - 1] + hints.dirty[10 - 1], 0);
    hint_move(3, 10, -1);
    EXPECT_EQ(hints.dirty[4 - 1], 1);
    EXPECT_EQ(hints.move_count, 2);
    hint_rows(0, 0, 100); // cut to the window's text rows
    EXPECT_EQ(hints.dirty[1 - 1], 0);
    EXPECT_EQ(hints.dirty[2 - 1], 1);

    clear_hints();
    for (int i = 0; i <= MAX_ROW_MOVES; i++)
        hint_move(2, 10, 1);
    EXPECT_EQ(hints.move_count, 0);
    for (int row = 1; row <= 10; row++)
        EXPECT_EQ(hints.dirty[row - 1], 1) << row;
}
