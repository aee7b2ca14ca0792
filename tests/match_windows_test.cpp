// GREP and PERG in-process on the memory console: the lines and note lines
// of the match window in both GREP modes, its title and kind, a listing's
// match window and the kept listing, the refusal with eight windows open,
// line ends kept, and a match window's lines leading back to their lines
// in the window searched (the window command's Move).
#include "commands/commands.h"
#include "display/display.h"
#include "editing/editing.h"
#include "search/search.h"
#include "tests/support/buffer_model.h"
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// GREP (or PERG) of string over a window of lines: the match window's lines.
model_text match_window_of(const model_text& lines, const char* string, bool perg, bool silent)
{
    model_start(lines);
    parameters.grep_mode = silent ? GREP_SILENT : GREP_VERBOSE;
    EXPECT_EQ(grep_command(perg, string), 0);
    EXPECT_EQ(windows.count, 2);
    EXPECT_EQ(windows.current, 1);
    model_text shown = buffer_text();
    EXPECT_EQ(check_buffer(), "");
    model_finish();
    return shown;
}

} // namespace

TEST(MatchWindows, LinesAndNotesInBothModes)
{
    const model_text abcbd = {"a", "b", "c", "b", "d"};
    struct {
        model_text lines;
        const char* string;
        bool perg;
        bool silent;
        model_text shown;
    } cases[] = {
        {abcbd, "b", false, false, {"<skip 1 line>", "b", "<skip 1 line>", "b", "<skip 1 line>"}},
        {abcbd, "b", true, false, {"a", "<match 1 line>", "c", "<match 1 line>", "d"}},
        {abcbd, "b", false, true, {"b", "b"}},
        {abcbd, "b", true, true, {"a", "c", "d"}},
        {{"b", "b", "x"}, "b", false, false, {"b", "b", "<skip 1 line>"}},
        {{"b", "b", "x"}, "b", true, false, {"<match 2 lines>", "x"}},
        {{"x", "y", "b b b", "z"}, "b", false, false, {"<skip 2 lines>", "b b b", "<skip 1 line>"}},
        {{"ba", "c"}, "b", false, false, {"ba", "<skip 1 line>"}}, // at the buffer's first byte
        {{"Abc", "abC"}, "ABC", false, false, {"Abc", "abC"}},       // General mode folds case
        {{"one two", "onetwo"}, "one two", false, false, {"one two", "<skip 1 line>"}},
        {{"a", "c"}, "b", false, false, {}},          // nothing: an empty window
        {{"a", "c"}, "b", true, false, {"a", "c"}},   // nothing: the whole buffer
        {{}, "b", true, false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.perg ? "perg " : "grep ") + c.string +
                     (c.silent ? " silent" : " verbose"));
        EXPECT_EQ(match_window_of(c.lines, c.string, c.perg, c.silent), c.shown);
    }
}

TEST(MatchWindows, TitleKindAndLineEnds)
{
    model_start({"one", "two", "three"});
    set_buffer_format(windows.current_head, FORMAT_MIXED | FORMAT_NO_FINAL_END);
    windows.current_head->next->next->flags |= LINE_CR_END; // "two" ended in CR LF
    ASSERT_EQ(grep_command(true, "o"), 0);                  // PERG: "three" alone
    ASSERT_EQ(grep_command(false, "r"), 0);                 // GREP of the PERG window
    EXPECT_STREQ(windows.table[1].file_name, "PERG window for string 'o'");
    EXPECT_STREQ(windows.table[2].file_name, "GREP window for string 'r'");
    EXPECT_EQ(buffer_text(), (model_text{"<skip 1 line>", "three"}));
    EXPECT_FALSE(windows.table[2].is_directory);
    EXPECT_FALSE(windows.table[2].modified);
    EXPECT_EQ(windows.table[2].buffer_kind, KIND_TEXT);
    model_finish();

    model_start({"two", "x"});
    set_buffer_format(windows.current_head, FORMAT_MIXED);
    windows.current_head->next->flags |= LINE_CR_END;
    ASSERT_EQ(grep_command(false, "w"), 0);
    // The copy ends as its line did; the window's list has the file's layout
    // but a line end after its last line.
    EXPECT_EQ(windows.current_head->next->flags, LINE_OWNS_TEXT | LINE_CR_END);
    EXPECT_EQ(buffer_format(windows.current_head), FORMAT_MIXED);
    model_finish();
}

// A listing's match window is a listing too, titled after the directory,
// and a copy of it is the listing kept for the directory's depth.
TEST(MatchWindows, ListingMatchWindowIsAListingAndIsKept)
{
    model_start({});
    windows_close_all();
    std::string padding(40, ' ');
    open_test_window({"d" + padding.substr(1) + "..", "-" + padding.substr(1) + "apple",
                      "-" + padding.substr(1) + "pear"},
                     "/tmp/fruit/", KIND_TEXT, true);
    ASSERT_EQ(grep_command(false, "pear"), 0);
    EXPECT_STREQ(windows.table[1].file_name, "/tmp/fruit/ - GREP window for string 'pear'");
    EXPECT_TRUE(windows.table[1].is_directory);
    const kept_listing& kept = editing.kept_listings[directory_depth("/tmp/fruit/")];
    ASSERT_TRUE(kept.head);
    EXPECT_STREQ(kept.name, windows.table[1].file_name);
    EXPECT_EQ(lines_of(kept.head), buffer_text());
    char directory[NAME_SIZE];
    listing_directory(windows.table[1].file_name, directory);
    EXPECT_STREQ(directory, "/tmp/fruit/");
    model_finish();
}

TEST(MatchWindows, EightWindowsRefuseBeforeSearching)
{
    model_start({"b"}, 60);
    for (int i = 1; i < MAX_WINDOWS; i++)
        ASSERT_EQ(grep_command(false, "b"), 0);
    ASSERT_EQ(windows.count, MAX_WINDOWS);
    console_memory_queue_keys(" "); // the message waits for a key
    search_tables.last_match = {nullptr, 0};
    EXPECT_EQ(grep_command(true, "b"), -1);
    EXPECT_EQ(windows.count, MAX_WINDOWS);
    EXPECT_EQ(last_match_position().line, nullptr); // nothing was searched
    term_flush();
    EXPECT_NE(console_memory_take_output().find("You must close a window first."),
              std::string::npos);
    model_finish();
}

// Each line of a match window leads to its line in the window searched:
// a copy at the same place in the line, a note to the first line it
// counts.  Move alone goes there; with the source closed, Move goes to the
// window above as ever.
TEST(MatchWindows, LinesLeadBackToTheirSource)
{
    model_start({"a", "b", "c", "b", "d"});
    ASSERT_EQ(grep_command(false, "b"), 0);
    int expected[] = {1, 2, 3, 4, 5};
    bool copies[] = {false, true, false, true, false};
    int i = 0;
    for (line_record* l = windows.current_head->next; l != windows.current_head; l = l->next, i++) {
        int source = -1, number = 0;
        bool copy = false;
        ASSERT_TRUE(window_match_source(1, l, &source, &number, &copy));
        EXPECT_EQ(source, 0);
        EXPECT_EQ(number, expected[i]);
        EXPECT_EQ(copy, copies[i]);
    }
    EXPECT_EQ(i, 5);

    move_cursor_to({3, 1}); // the second "b", after its byte
    console_memory_queue_keys("m\r");
    do_window_command(1);
    EXPECT_EQ(windows.current, 0);
    EXPECT_EQ(cursor_position().line, 3);
    EXPECT_EQ(cursor_position().offset, 1);
    EXPECT_EQ(check_buffer(), "");

    // Another match window below: from it, Move goes to its own source.
    ASSERT_EQ(grep_command(true, "b"), 0);
    move_cursor_to({4, 0});
    console_memory_queue_keys("m\r");
    do_window_command(1);
    EXPECT_EQ(windows.current, 0);
    EXPECT_EQ(cursor_position().line, 4);

    // An edited match window still leads to the line's place, at its start.
    load_window_state(1);
    move_cursor_to({1, 1});
    do_typed_character('x', 1);
    console_memory_queue_keys("m\r");
    do_window_command(1);
    EXPECT_EQ(windows.current, 0);
    EXPECT_EQ(cursor_position().line, 1);
    EXPECT_EQ(cursor_position().offset, 0);

    // A match window of a match window whose source is closed: Move goes
    // to the window above, as from any window.
    load_window_state(2);
    ASSERT_EQ(grep_command(false, "c"), 0);
    ASSERT_EQ(windows.count, 4);
    win_close(2);
    ASSERT_EQ(windows.count, 3);
    load_window_state(2);
    console_memory_queue_keys("m\r");
    do_window_command(1);
    EXPECT_EQ(windows.current, 1);
    model_finish();
}
