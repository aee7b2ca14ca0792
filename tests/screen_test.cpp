// Shadow screen and terminal output: the bytes sent for writes, counts and
// pairs, clears and invalidation; line insertion and deletion in every
// combination of capabilities; PC mode; the screen dump; the message queue.
#include "display/display.h"
#include "display/console.h"
#include "buffer/buffer.h"
#include "driver/driver.h"
#include "keyboard/keyboard.h"
#include "tests/support/console_memory.h"
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Indexed by the TS_ constants, so the order of the entries has to follow theirs. Tests override
// single entries; a string that starts with "~" stands for a capability the terminal lacks.
const char* const VT100[TS_COUNT] = {
    "",           "",          "\033[%d;%dH", "\033[%d;%dr", "\033[7m", "\033[m", "\007",
    "\033[%dM",   "\033[%dL",  "\033[H\033[2J", "\033[K",   "\033M",     "\033D",  "\033[%dC",
    "\033[%dD",   "\r\n",      "[EOB]",       "\r",         "\033[J",
};

// One override of the VT100 table: index is a TS_ constant, string the replacement. "~" takes a
// capability away, while "" leaves the entry present but empty.
struct description_change {
    int index;
    const char* string;
};

// Builds the description from the VT100 table, or in PC mode from "~" in each entry but the
// end-of-buffer marker, and installs it. The const_casts are needed because the description holds
// plain char pointers.
void use_description(const std::vector<description_change>& changes, bool pc_mode = false)
{
    terminal_description description;
    for (int i = 0; i < TS_COUNT; i++)
        description.strings[i] = const_cast<char*>(pc_mode && i != TS_EOB_MARKER ? "~" : VT100[i]);
    // Applied after the base table is copied, so a change wins over the default in either mode.
    for (const description_change& change : changes)
        description.strings[change.index] = const_cast<char*>(change.string);
    description.pc_mode = pc_mode;
    term_set_description(&description);
}

// Starts each test on a blank 24 x 80 VT100 screen with the cursor at the top left and no output
// pending, so that the byte strings can be compared exactly. Rows and columns passed to the
// helpers count from 1, but the cursor fields of term_view() count from 0.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override { reset_for_test(); }

    // A fresh 24 x 80 screen with the description; the first output (which
    // also sets the terminal's video mode) is taken away.
    void start(const std::vector<description_change>& changes, bool pc_mode = false,
               int rows = 24, int columns = 80)
    {
        // The order matters: the reset drops what the previous start left, and the description
        // must be in place before term_begin, which may send its init string. The final move and
        // flush settle the terminal's cursor at 1,1, so a later test sees just the moves it
        // causes.
        reset_for_test();
        use_description(changes, pc_mode);
        term_begin();
        term_allocate_screen(rows, columns);
        term_clear_screen();
        term_move(1, 1);
        term_flush();
        console_memory_take_output();
    }

    // Returns the bytes since the last call and uses them up, so calling it without looking at the
    // result is how a test drops its setup output. The flush can add bytes of its own: a pending
    // term_move goes out here even when nothing was written.
    std::string sent()
    {
        term_flush();
        return console_memory_take_output();
    }

    std::string row_text(int row)
    {
        // The shadow is one flat array, row after row with no terminators, so the length has to be
        // given. Row 3 of 80 columns starts at index 160.
        screen_view view = term_view();
        return std::string(view.chars + (row - 1) * view.columns, view.columns);
    }

    // Rows of the shadow, right blanks dropped.
    std::string row_trimmed(int row)
    {
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // the empty string.
        std::string text = row_text(row);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // Nonzero when the shadow holds the cell in reverse video. Row 3, column 1 on 80 columns is
    // index 2 * 80 + 0 = 160.
    int reverse_at(int row, int column)
    {
        screen_view view = term_view();
        return view.reverse[(row - 1) * view.columns + column - 1];
    }
};

TEST_F(ScreenTest, CountSubstitution)
{
    // Longer than the 127 bytes that one substitution may produce, so the last case shows the cut.
    std::string long_string(200, 'x');
    // A string with no "%" is repeated n times, so a count of 0 sends nothing. With "%d" it is
    // sent once and the number filled in, even when that is 0. Each "%d" takes the same count, and
    // a lone "%" at the end is replaced too.
    struct {
        const char* string;
        int n;
        std::string expected;
    } cases[] = {
        {"\033[C", 3, "\033[C\033[C\033[C"},
        {"\033[C", 0, ""},
        {"\033[%dC", 0, "\033[0C"},
        {"\033[%dC", 7, "\033[7C"},
        {"\033[%dM", 42, "\033[42M"},
        {"\033[%dM", 123, "\033[123M"},
        {"%d-%d", 5, "5-5"},
        {"x%", 9, "x9"},
        {long_string.c_str(), 1, std::string(127, 'x')},
    };
    for (const auto& c : cases) {
        term_send_count(c.string, c.n);
        EXPECT_EQ(sent(), c.expected) << "string " << c.string << " n " << c.n;
    }
}

TEST_F(ScreenTest, PairSubstitution)
{
    // The 127-byte limit may fall inside a number: after 126 letters there is room for one byte,
    // so 10 is cut to "1" and 20 is lost.
    std::string long_string = std::string(126, 'y') + "%d%d";
    // The pair normally goes in as given, row first. The "&a" form takes the column first and both
    // counted from 0, so 3, 17 becomes 16 and 2. A third "%d" repeats the second value, and a
    // string without any is sent once unchanged.
    struct {
        const char* string;
        int a, b;
        std::string expected;
    } cases[] = {
        {"\033[%d;%dH", 3, 17, "\033[3;17H"},
        {"\033[%d;%dH", 1000, 2, "\033[1000;2H"},
        {"\033&a%dy%dC", 3, 17, "a16y2C"},
        {"%d,%d,%d", 1, 2, "1,2,2"},
        {"\033[H", 5, 6, "\033[H"},
        {long_string.c_str(), 10, 20, std::string(126, 'y') + "1"},
    };
    for (const auto& c : cases) {
        term_send_pair(c.string, c.a, c.b);
        EXPECT_EQ(sent(), c.expected) << "string " << c.string;
    }
}

TEST_F(ScreenTest, PutSendsOnlyChangedCells)
{
    term_move(3, 1);
    term_put("abcdefgh");
    EXPECT_EQ(sent(), "\033[3;1Habcdefgh");

    // The same text again changes no cell, so no characters go out. The cursor still has to end
    // after the text, and the flush sends that as one move of 8 columns.
    term_move(3, 1);
    term_put("abcdefgh");
    EXPECT_EQ(sent(), "\033[3;1H\033[8C");

    term_move(3, 1);
    term_put("abXdefgh");
    EXPECT_EQ(sent(), "\033[3;1HabX\033[5C");

    // A run of more than four unchanged cells inside the text is skipped; one
    // of four or fewer is sent again.
    term_move(3, 1);
    // The row holds "abXdefgh". Column 1 changes, the seven cells "bXdefgh" do not and are skipped
    // with one move, and "2" lands in column 9, which was blank.
    term_put("1bXdefgh2");
    EXPECT_EQ(sent(), "\033[3;1H1\033[7C2");
    term_move(3, 1);
    // The row now starts with "1bXde". Four cells match before "3" replaces "e", which is too
    // short a run to skip, so all five characters are sent.
    term_put("1bXd3");
    EXPECT_EQ(sent(), "\033[3;1H1bXd3");
    EXPECT_EQ(term_view().cursor_column, 5);

    // Reverse video is a change too, and goes out before the character.
    term_move(3, 1);
    // The cell already holds a normal "1", so the attribute alone makes it differ. Turning reverse
    // off sends nothing yet: the expected bytes end at the character, with no "\033[m".
    term_reverse_on();
    term_put("1");
    term_reverse_off();
    EXPECT_EQ(sent(), "\033[3;1H\033[7m1");
    EXPECT_EQ(reverse_at(3, 1), 1);
}

TEST_F(ScreenTest, PutStopsAtTheLastColumn)
{
    // Columns 78 to 80 take "abc" and the rest is dropped. The shadow's cursor stays on the last
    // column, 79 counted from 0, instead of moving past it.
    term_move(2, 78);
    term_put("abcdef");
    EXPECT_EQ(row_trimmed(2), std::string(77, ' ') + "abc");
    EXPECT_EQ(term_view().cursor_column, 79);
    // The terminal may be waiting to wrap: the flush puts its cursor back.
    EXPECT_EQ(sent(), "\033[2;78Habc\033[2;80H");

    // An unchanged run that reaches the end moves at most to the last column.
    term_move(2, 77);
    // The blank at column 77 and "abc" at 78 to 80 are all unchanged. Four cells would lead to
    // column 81, so the move is held to 3.
    term_put(" abcdef");
    EXPECT_EQ(sent(), "\033[2;77H\033[3C");
    EXPECT_EQ(term_view().cursor_column, 79);
}

TEST_F(ScreenTest, ControlBytesAreShownAsQuestionMarks)
{
    term_move(4, 1);
    // The literal is split because "\x9bb" would be read as one hex escape. Each control byte
    // becomes one "?", so the columns still match the bytes.
    term_put("a\033]0;x\007\x9b" "b");
    EXPECT_EQ(sent(), "\033[4;1Ha?]0;x??b");
    EXPECT_EQ(row_trimmed(4), "a?]0;x??b");
}

// What is printed outside the screen (the messages of the ways out) takes
// the screen's form: a control byte, a C1 control or a byte of no valid
// sequence is "?", the message's own line ends stay, the text as it is.
TEST_F(ScreenTest, PrintedMessagesTakeTheScreensForm)
{
    set_printable_form(shown_form);
    const char* evil = "Unable to open \033]0;PWNED\007\033[31m\x9b" "x.\r\n";
    // The byte 9b is a C1 control in a single-byte character set and an invalid sequence in UTF-8,
    // so both settings give the same text.
    for (bool utf8 : {false, true}) {
        model.utf8_text = utf8;
        EXPECT_EQ(printable_text(evil), "Unable to open ?]0;PWNED??[31m?x.\r\n") << utf8;
        // "\n" and "\r\n" count as line ends and stay; a "\r" with no "\n" after it and a tab are
        // replaced.
        EXPECT_EQ(printable_text("a\nb\r\n\rc\t"), "a\nb\r\n?c?") << utf8;
    }
    model.utf8_text = true;
    // A valid two-byte letter stays. "\xc2\x9b" is the C1 control 9b encoded in UTF-8 and gives
    // one "?" for its two bytes, and the lone "\xe9" starts a sequence that is never completed.
    EXPECT_EQ(printable_text("caf\xc3\xa9 \xc2\x9b \xe9"), "caf\xc3\xa9 ? ?");
    model.utf8_text = false;
    EXPECT_EQ(printable_text("caf\xe9"), "caf\xe9");
    // With no form installed the fallback is stricter: "\xe9" is replaced even though utf8_text is
    // false, while the line end is still kept.
    set_printable_form(nullptr);
    EXPECT_EQ(printable_text("caf\xe9\033\n"), "caf??\n");
}

TEST_F(ScreenTest, ClearToEndOfLineOnlyWhenSomethingShows)
{
    // The row is blank from column 10 on, so the clear sends nothing and the bytes are just the
    // pending move.
    term_move(5, 10);
    term_clear_eol();
    EXPECT_EQ(sent(), "\033[5;10H");

    term_put("x");
    term_move(5, 10);
    term_clear_eol();
    EXPECT_EQ(sent(), "x\033[5;10H\033[K");
    EXPECT_EQ(row_trimmed(5), "");

    // Blanking always runs in normal video.
    term_put("y");
    // Reverse is on when the clear runs, yet "\033[7m" comes after "\033[K", just before "z". The
    // blanked cells are therefore normal, as column 11 shows.
    term_reverse_on();
    term_move(5, 10);
    term_clear_eol();
    term_put("z");
    EXPECT_EQ(sent(), "y\033[5;10H\033[K\033[7mz");
    EXPECT_EQ(reverse_at(5, 11), 0);
}

TEST_F(ScreenTest, InvalidatedRowsAreSentAgain)
{
    term_move(6, 1);
    term_put("hello");
    sent();
    // Marks the row's contents as unknown, so the same text is sent in full where it would
    // otherwise become a cursor move.
    term_invalidate_rows(6, 6);
    term_move(6, 1);
    term_put("hello");
    EXPECT_EQ(sent(), "\033[6;1Hhello");
}

TEST_F(ScreenTest, MoveClampsAndFollowsTheHorizontalScroll)
{
    // The column given to term_move is a text column: with 11 at the left edge, 15 lands on screen
    // column 15 - 10 = 5, and 5 falls left of the screen and is held to 1. Rows 30 and 0 are held
    // to 24 and 1.
    view.left_column = 11;
    term_move(30, 15);
    EXPECT_EQ(sent(), "\033[24;5H");
    term_move(0, 5);
    EXPECT_EQ(sent(), "\033[1;1H");
    view.left_column = 1;
    term_move(3, 200);
    EXPECT_EQ(sent(), "\033[3;80H");
    EXPECT_EQ(term_view().cursor_row, 2);
    EXPECT_EQ(term_view().cursor_column, 79);
}

TEST_F(ScreenTest, RightAndLeftStayOnTheRow)
{
    term_move(2, 75);
    // Ten columns from 75 would pass the edge, so 5 are sent. At column 80 a further move has
    // nowhere to go and sends nothing, and 100 to the left becomes 79.
    term_right(10);
    EXPECT_EQ(sent(), "\033[2;75H\033[5C");
    term_right(3);
    EXPECT_EQ(sent(), "");
    term_left(100);
    EXPECT_EQ(sent(), "\033[79D");
    EXPECT_EQ(term_view().cursor_column, 0);
}

// Line insertion and deletion give the same shadow whatever the terminal can
// do; the bytes show which way each terminal was driven.
TEST_F(ScreenTest, LineInsertionAndDeletionInEveryCombination)
{
    struct combination {
        const char* name;
        std::vector<description_change> changes;
        // With line commands but no region, the opposite command is needed as well to keep the
        // rows below the region in place. That is why a delete is recognised here by "\033[2L" and
        // an insert by "\033[2M". With neither, the screen is cleared and painted again.
        const char* delete_uses; // a piece the delete bytes must hold
        const char* insert_uses;
    } combinations[] = {
        {"lines and region", {}, "\033[2M", "\033[2L"},
        {"region only", {{TS_DELETE_LINE, "~"}, {TS_INSERT_LINE, "~"}}, "\033D\033D", "\033M\033M"},
        {"lines only", {{TS_SCROLL_REGION, "~"}}, "\033[2L", "\033[2M"},
        {"neither", {{TS_DELETE_LINE, "~"}, {TS_INSERT_LINE, "~"}, {TS_SCROLL_REGION, "~"}},
         "\033[H\033[2J", "\033[H\033[2J"},
    };
    for (const combination& c : combinations) {
        for (bool deleting : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (deleting ? ", delete" : ", insert"));
            start(c.changes, false, 12, 20);
            for (int row = 1; row <= 12; row++) {
                term_move(row, 1);
                term_put(("row" + std::to_string(row)).c_str());
            }
            term_set_region(4, 9);
            term_move(6, 3);
            // Drops the bytes of the setup, so that the search below looks at the line operation
            // alone.
            sent();
            if (deleting)
                term_delete_lines(2);
            else
                term_insert_lines(2);
            std::string bytes = sent();
            // The region is rows 4 to 9 with the cursor on row 6. Deleting two lines moves rows 8
            // and 9 up to 6 and 7 and blanks 8 and 9; inserting two moves rows 6 and 7 down to 8
            // and 9, and the old 8 and 9 are lost. Rows 1 to 5 and 10 to 12 must not change.
            std::vector<std::string> expected = {"row1", "row2", "row3", "row4", "row5"};
            if (deleting)
                expected.insert(expected.end(), {"row8", "row9", "", ""});
            else
                expected.insert(expected.end(), {"", "", "row6", "row7"});
            expected.insert(expected.end(), {"row10", "row11", "row12"});
            for (int row = 1; row <= 12; row++)
                EXPECT_EQ(row_trimmed(row), expected[row - 1]) << "row " << row;
            EXPECT_NE(bytes.find(deleting ? c.delete_uses : c.insert_uses), std::string::npos)
                << "bytes sent: " << ::testing::PrintToString(bytes);
            EXPECT_EQ(term_view().cursor_row, 5);
            EXPECT_EQ(term_view().cursor_column, 2);
        }
    }
}

TEST_F(ScreenTest, LineCountsAreClampedToTheRegion)
{
    term_set_region(3, 6);
    sent();
    term_move(5, 1);
    // Rows 5 and 6 are what is left of the region from the cursor down, so 10 becomes 2. A count
    // of 0 is raised to 1.
    term_delete_lines(10);
    EXPECT_EQ(sent(), "\033[5;1H\033[2M");
    term_insert_lines(0);
    EXPECT_EQ(sent(), "\033[1L");
    // Outside the region nothing happens, on the terminal as in the shadow.
    term_move(8, 1);
    term_put("keep");
    sent();
    term_delete_lines(1);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_trimmed(8), "keep");
}

TEST_F(ScreenTest, NewlineScrollsTheRegionAtItsBottom)
{
    term_set_region(2, 4);
    term_move(3, 1);
    term_put("two");
    // The first newline just moves from row 3 to row 4. The second is on the region's bottom row,
    // so rows 2 to 4 scroll up by one and the cursor stays on row 4, column 1.
    term_newline();
    term_put("three");
    term_newline();
    EXPECT_EQ(row_trimmed(2), "two");
    EXPECT_EQ(row_trimmed(3), "three");
    EXPECT_EQ(row_trimmed(4), "");
    EXPECT_EQ(term_view().cursor_row, 3);
    EXPECT_EQ(term_view().cursor_column, 0);
    // The last screen row below the region does not scroll.
    term_move(24, 5);
    term_put("x");
    term_newline();
    EXPECT_EQ(term_view().cursor_row, 23);
    EXPECT_EQ(row_trimmed(24), "    x");
}

TEST_F(ScreenTest, OneRowRegionScrollsByBlankingItsRow)
{
    term_move(7, 1);
    term_put("only");
    term_move(8, 1);
    term_put("below");
    // Top and bottom are the same row, so there is no row to move up: the newline blanks row 7 and
    // must leave row 8 alone.
    term_set_region(7, 7);
    term_move(7, 3);
    term_newline();
    EXPECT_EQ(row_trimmed(7), "");
    EXPECT_EQ(row_trimmed(8), "below");
    EXPECT_EQ(term_view().cursor_row, 6);
}

TEST_F(ScreenTest, OutputBufferIsHandedOnWhenFull)
{
    std::string text(70, 'q');
    term_write(text.c_str());
    // Read without a flush, to show that the first 64 bytes left by themselves once the buffer was
    // full. The remaining 6 wait for the flush in sent().
    EXPECT_EQ(console_memory_take_output(), std::string(64, 'q'));
    EXPECT_EQ(sent(), std::string(6, 'q'));
    term_write("gone");
    // Drops what is still buffered, so "gone" never reaches the console.
    term_discard();
    EXPECT_EQ(sent().find("gone"), std::string::npos);
}

TEST_F(ScreenTest, OutputOffKeepsTheShadowAndSendsNothing)
{
    term_output_off();
    EXPECT_FALSE(term_output_enabled());
    term_move(9, 1);
    term_put("quiet");
    term_clear_screen();
    term_move(9, 1);
    term_put("still");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_trimmed(9), "still");
    term_output_on();
    // The terminal's cursor is not known any more: the next change puts it back.
    term_put("s");
    // "still" left the shadow's cursor on column 6. An absolute move is needed, because nothing
    // sent while output was off moved the terminal's own cursor.
    EXPECT_EQ(sent(), "\033[9;6Hs");
}

TEST_F(ScreenTest, PcModeShowsCellsAndSendsNothing)
{
    reset_for_test();
    use_description({}, true);
    term_begin();
    int rows = 5, columns = 10;
    con_size(&rows, &columns);
    term_allocate_screen(rows, columns);
    // Held by reference, so the checks further down see the counters and cells as they are at that
    // moment.
    const console_memory_screen& console = console_memory_state();
    // Nothing is shown before the cursor has been placed.
    term_put("x");
    term_bell();
    term_clear_screen();
    term_flush();
    EXPECT_EQ(console.shows, 0);

    term_move(2, 3);
    term_put("ab");
    term_reverse_on();
    term_put("c");
    term_reverse_off();
    term_delete_lines(1);
    term_move(1, 1);
    term_put("top");
    term_invalidate_rows(1, 1);
    term_newline();
    term_scroll_down();
    term_move(2, 1);
    term_clear_eos();
    term_move(3, 4);
    term_flush();
    EXPECT_EQ(console_memory_take_output(), "");
    // All the changes since the cursor was placed reach the console in one show, at the flush.
    EXPECT_EQ(console.shows, 1);
    EXPECT_EQ(console.beeps, 1);
    EXPECT_EQ(console.cursor_row, 2);
    EXPECT_EQ(console.cursor_column, 3);
    ASSERT_EQ(console.cells.size(), 50u);
    // Row 1 "top" was invalidated: shown normal, not as reverse.
    EXPECT_EQ(console.cells[0], 0x07u << CELL_ATTRIBUTE_SHIFT | 't');
    EXPECT_EQ(console.cells[10], 0x07u << CELL_ATTRIBUTE_SHIFT | ' ');
    term_move(2, 3);
    term_put("xy");
    term_reverse_on();
    term_put("z");
    term_flush();
    // Cells run row by row, 10 to a row, so row 2, column 3 is index 10 + 2 = 12. The attribute
    // sits above the character: 07 is normal video and 70 is reverse.
    EXPECT_EQ(console.cells[12], 0x07u << CELL_ATTRIBUTE_SHIFT | 'x');
    EXPECT_EQ(console.cells[14], 0x70u << CELL_ATTRIBUTE_SHIFT | 'z');
    EXPECT_EQ(console.shows, 2);
    term_end();
    EXPECT_EQ(console_memory_take_output(), "");
    EXPECT_EQ(console.ends, 1);
}

TEST_F(ScreenTest, BeginAndEndSendInitAndResetWhenPresent)
{
    // A string that starts with "~" counts as absent, whatever follows it, and sends as little as
    // an empty one. "\033[m" goes out at the end in all three cases, ahead of any reset string.
    struct {
        const char* init;
        const char* reset;
        std::string begin_bytes;
        std::string end_bytes;
    } cases[] = {
        {"\033[?1049h", "\033[?1049l", "\033[?1049h", "\033[m\033[?1049l"},
        {"~none", "~none", "", "\033[m"},
        {"", "", "", "\033[m"},
    };
    for (const auto& c : cases) {
        reset_for_test();
        use_description({{TS_INIT, c.init}, {TS_RESET, c.reset}});
        term_begin();
        term_flush();
        EXPECT_EQ(console_memory_take_output(), c.begin_bytes);
        term_allocate_screen(24, 80);
        term_move(5, 5);
        term_flush();
        console_memory_take_output();
        // The region loses the cursor; it is not put back after reset.
        term_set_region(2, 10);
        term_end();
        // Taken without a term_flush, so term_end has to hand on its own output.
        EXPECT_EQ(console_memory_take_output(), "\033[2;10r" + c.end_bytes);
        EXPECT_EQ(console_memory_state().begins, 1);
        EXPECT_EQ(console_memory_state().ends, 1);
    }
}

TEST_F(ScreenTest, BellFallsBackToTheConsoleBeep)
{
    term_bell();
    EXPECT_EQ(sent(), "\007");
    start({{TS_BELL, "~"}});
    term_bell();
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(console_memory_state().beeps, 1);
}

TEST_F(ScreenTest, EndOfBufferMarker)
{
    EXPECT_EQ(term_eob_char(), '[');
    term_move(3, 1);
    term_put_eob_marker();
    EXPECT_EQ(row_trimmed(3), "[EOB]");
    // The character comes from the start of the marker string; an empty marker gives a blank.
    start({{TS_EOB_MARKER, ""}});
    EXPECT_EQ(term_eob_char(), ' ');
}

TEST_F(ScreenTest, ScreenDumpIsRewrittenAtEachFlush)
{
    char directory[] = "/tmp/kq_screen_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string path = std::string(directory) + "/screen";
    // Has to be set before start, which picks up the path. The variable can be removed straight
    // afterwards and the later flush still writes the dump.
    setenv("KQ_SCREEN_DUMP", path.c_str(), 1);
    start({}, false, 3, 4);
    unsetenv("KQ_SCREEN_DUMP");
    term_move(2, 2);
    term_put("a\xe9");
    term_reverse_on();
    term_put("R");
    term_invalidate_rows(3, 3);
    term_flush();
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The header gives rows, columns and the cursor's row and column counted from 0; "a\xe9R"
    // fills columns 2 to 4, so the cursor rests on 3. The text rows come first, then one row of
    // marks for each: 0 normal, 1 reverse, "?" invalidated.
    EXPECT_EQ(content.str(), "KQ-SCREEN 3 4 1 3\n"
                             "    \n"
                             " a\xe9R\n"
                             "    \n"
                             "0000\n"
                             "0001\n"
                             "????\n");
    // The temporary file next to the dump must be gone once the flush is done.
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
    unlink(path.c_str());
    rmdir(directory);
}

// ---------------------------------------------------------------------------
// The message queue

TEST_F(ScreenTest, QueueKeepsThirtyTwoOwnCopies)
{
    char text[8];
    // One more than the queue holds: "m32" is dropped and the oldest messages stay. All of them
    // are written through the same buffer, so the texts can differ only if the queue keeps its own
    // copies.
    for (int i = 0; i < 33; i++) {
        snprintf(text, sizeof text, "m%d", i);
        msg_queue(text);
    }
    snprintf(text, sizeof text, "changed");
    EXPECT_EQ(msg_queued_count(), 32);
    EXPECT_STREQ(msg_queued_text(0), "m0");
    EXPECT_STREQ(msg_queued_text(31), "m31");
    EXPECT_EQ(msg_queued_text(32), nullptr);
    msg_clear();
    EXPECT_EQ(msg_queued_count(), 0);
}

TEST_F(ScreenTest, MessagesWithoutWindowsScrollUpFromTheLastRow)
{
    start({}, false, 6, 20);
    set_message_wait(false);
    term_move(6, 1);
    term_put("old text on the row");
    msg_queue("first");
    msg_queue("second");
    msg_show();
    EXPECT_EQ(msg_queued_count(), 0);
    EXPECT_EQ(row_trimmed(4), "first");
    EXPECT_EQ(row_trimmed(5), "second");
    EXPECT_EQ(row_trimmed(6), "");
    // The reverse video covers the text alone: "second" has six letters, and column 7 is normal.
    EXPECT_EQ(reverse_at(5, 1), 1);
    EXPECT_EQ(reverse_at(5, 7), 0);
    EXPECT_EQ(term_view().mode, 0);
}

TEST_F(ScreenTest, MessagesWithoutWindowsWaitWhenAsked)
{
    start({}, false, 6, 40);
    set_message_wait(true);
    // Answers the prompt in advance, so msg_show does not wait for real input. The count of 0
    // afterwards shows that the key was used.
    push_key('x', 1);
    msg_queue("note");
    msg_show();
    set_message_wait(false);
    EXPECT_EQ(pushed_key_count(), 0);
    EXPECT_EQ(row_trimmed(5), "note");
    EXPECT_EQ(row_trimmed(6), "Press any key to continue...");
    EXPECT_EQ(reverse_at(6, 1), 1);
}

// The rows the shadow showed each time a key was read.
std::vector<std::vector<std::string>> rows_at_key;

// Used as the key source, so it runs at the moment msg_show waits for a key. It records the shadow
// as the user would see it then, and its "x" lets the wait end. The record is a global because a
// plain function cannot carry state of its own.
int record_rows_and_type_x(void)
{
    screen_view view = term_view();
    std::vector<std::string> rows;
    for (int r = 0; r < view.rows; r++) {
        std::string text(view.chars + r * view.columns, view.columns);
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    rows_at_key.push_back(rows);
    return 'x';
}

TEST_F(ScreenTest, MessagesWithWindowsCoverTheWindowBottom)
{
    start({}, false, 25, 40);
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; i++)
        lines.push_back("line " + std::to_string(i));
    show_first_window(buffer_of(lines), "f", KIND_TEXT, 25);
    hint_window(0);
    display_update();
    set_key_byte_source(record_rows_and_type_x);
    rows_at_key.clear();

    msg_queue("one message");
    msg_show();
    ASSERT_EQ(rows_at_key.size(), 1u);
    EXPECT_EQ(rows_at_key[0][22], "line 22");
    EXPECT_EQ(rows_at_key[0][23], "one message");
    EXPECT_EQ(rows_at_key[0][24], "Press any key to continue...");
    // Afterwards the covered rows show the text again.
    display_update();
    EXPECT_EQ(row_trimmed(24), "line 23");
    EXPECT_EQ(row_trimmed(25), "line 24");
    EXPECT_EQ(reverse_at(24, 1), 0);

    // 30 messages on 25 rows: 24 of them and the prompt, a key, a cleared
    // screen and the other 6, a key, and the whole screen repainted.
    rows_at_key.clear();
    for (int i = 1; i <= 30; i++)
        msg_queue(("message " + std::to_string(i)).c_str());
    msg_show();
    ASSERT_EQ(rows_at_key.size(), 2u);
    EXPECT_EQ(rows_at_key[0][0], "message 1");
    EXPECT_EQ(rows_at_key[0][24], "Press any key to continue...");
    // The second page is set against the bottom: messages 25 to 30 are at indexes 18 to 23, right
    // above the prompt at 24, and index 17 is blank because the screen was cleared first.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(rows_at_key[1][18 + i], "message " + std::to_string(25 + i));
    EXPECT_EQ(rows_at_key[1][24], "Press any key to continue...");
    EXPECT_EQ(rows_at_key[1][17], "");
    display_update();
    EXPECT_EQ(row_trimmed(1), "f");
    EXPECT_EQ(row_trimmed(25), "line 24");

    // The key source is global, so the recorder is taken out again before it can answer a later
    // test.
    set_key_byte_source(nullptr);
    close_test_windows();
}

} // namespace
