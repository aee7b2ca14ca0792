// Window layout and redraw, and cursor placement: the zone rule, drawing a
// window (title, lines, end-of-buffer marker, horizontal offset, marked
// lines, hex display, the select-range marker), scrolling with terminal line
// deletion and insertion, opening, closing, growing and shrinking windows,
// keep_cursor_in_zone / fill_window_end / cursor_up, a randomised layout run
// checked against a full repaint, and the cost of scrolling a huge buffer.
#include "display/display.h"
#include "buffer/buffer.h"
#include "keyboard/keyboard.h"
#include "tests/support/console_memory.h"
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"
#include "tests/support/vt100.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

line_record* numbered_buffer(int count, const std::string& prefix = "line ")
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; i++)
        lines.push_back(prefix + std::to_string(i));
    return buffer_of(lines);
}

line_record* nth_line(line_record* head, int n) // 1-based; past the end: head
{
    line_record* line = head->next;
    for (int i = 1; i < n && line != head; i++)
        line = line->next;
    return line;
}

// The shadow screen once the screen is brought up to date.
std::string shadow(void)
{
    display_update();
    screen_view view = term_view();
    size_t cells = static_cast<size_t>(view.rows) * static_cast<size_t>(view.columns);
    // Two planes of rows * columns cells are joined, first the characters, then the reverse flags.
    // Comparing two such strings therefore catches a wrong highlight as well as wrong text, and
    // check_repaint relies on this order to find a row in each half.
    std::string planes(view.chars, cells);
    planes.append(reinterpret_cast<const char*>(view.reverse), cells);
    return planes;
}

// Fixture that runs the window code against a console kept in memory. A test calls start for a
// blank terminal, then open_main for window 0, which reads display.rows and so needs start first.
// After that it changes windows or view, and reads the result through row, reverse_row or sent.
// Rows and columns are counted from 1 throughout, while the screen planes are indexed from 0.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        free_windows();
        reset_for_test();
    }

    void free_windows() { close_test_windows(); }

    void start(int rows = 24, int columns = 80, bool pc_mode = false)
    {
        reset_for_test();
        terminal_description description;
        // With pc_mode each string except the end-of-buffer marker becomes "~". The marker keeps
        // its VT100 text so that tests can look for [EOB] in either mode.
        for (int i = 0; i < TS_COUNT; i++)
            description.strings[i] =
                const_cast<char*>(pc_mode && i != TS_EOB_MARKER ? "~" : VT100_STRINGS[i]);
        description.pc_mode = pc_mode;
        term_set_description(&description);
        term_begin();
        term_allocate_screen(rows, columns);
        term_clear_screen();
        term_move(1, 1);
        // Drops the bytes that setup produced, so a later sent() returns only what the test itself
        // caused.
        sent();
    }

    // Window 0 on rows 2..screen_rows, as the editing loop sets it up.
    void open_main(line_record* head, const char* name = "main.txt", int kind = KIND_TEXT)
    {
        // Closing the earlier windows first lets a test call open_main again for a second buffer
        // without calling start.
        free_windows();
        show_first_window(head, name, kind, display.rows);
        hint_repaint();
    display_update();
        sent();
    }

    // Puts a window that is not current on rows first..last, showing its
    // buffer from the top with the cursor on the first line.
    void set_rows(int w, int first, int last)
    {
        window_record& r = windows.table[w];
        window_view& rv = *view_of_window(w);
        rv.first_row = rv.cursor_row = first;
        rv.last_row = last;
        // The zone comes from win_zone rather than being chosen here, because check_layout
        // compares the stored zone with that same function.
        zone_rows zone = win_zone(first, last);
        rv.zone_top = zone.top;
        rv.zone_bottom = zone.bottom;
        rv.top_line = rv.current_line = r.head->next;
        rv.cursor_offset = 0;
        // bottom_line depends on top_line and last_row, so it is worked out after both are set.
        // Nothing is drawn here: the caller must ask for a repaint before it looks at the screen.
        win_bottom_line(w);
    }

    std::string sent()
    {
        // Pending drawing is done first and then flushed, so the returned bytes cover all changes
        // up to this call. Taking the output also empties it, which is what lets consecutive calls
        // measure separate operations.
        display_update();
        term_flush();
        return console_memory_take_output();
    }

    std::string row(int r)
    {
        display_update();
        screen_view view = term_view();
        std::string text(view.chars + (r - 1) * view.columns, view.columns);
        // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is
        // an empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // The reverse plane of a row as '0'/'1', right normal cells dropped.
    std::string reverse_row(int r)
    {
        display_update();
        screen_view view = term_view();
        std::string flags;
        for (int c = 0; c < view.columns; c++)
            flags += view.reverse[(r - 1) * view.columns + c] ? '1' : '0';
        // As in row, a line without any reverse cell gives npos + 1 = 0 and thus "". A marker in
        // column 3 alone gives "001".
        return flags.substr(0, flags.find_last_of('1') + 1);
    }

    // The cursor moves down n lines (as far as the buffer allows) and is
    // placed, scrolling the window as a motion does.
    void down(int n)
    {
        // The walk may end on the head itself, which stands for the end-of-buffer row. cursor_row
        // is raised along with the line and may pass last_row for a while; place_cursor then
        // scrolls the window and corrects it.
        for (int i = 0; i < n && view.current_line != windows.current_head; i++) {
            view.current_line = view.current_line->next;
            view.cursor_row++;
        }
        // The new line may be shorter than the old offset, so the offset goes back to 0 before the
        // cursor is placed.
        view.cursor_offset = 0;
        place_cursor();
    }

    // The rows, zones, bottom lines and cursor rows of every window agree
    // with the layout rules.
    void check_layout(const std::string& where)
    {
        
        // Carries the row where the next title is expected. Windows must follow each other without
        // gaps or overlap: a title row, the text rows first_row..last_row, then the next title at
        // last_row + 1.
        int title = 1;
        for (int w = 0; w < windows.count; w++) {
            const window_record& r = windows.table[w];
            const window_view& rv = *view_of_window(w);
            SCOPED_TRACE(where + ", window " + std::to_string(w));
            // An ASSERT leaves only this function, not the test that called it. The random run
            // therefore looks at HasFailure itself after calling this.
            ASSERT_EQ(rv.first_row - 1, title);
            ASSERT_GE(rv.last_row, rv.first_row);
            zone_rows zone = win_zone(rv.first_row, rv.last_row);
            EXPECT_EQ(rv.zone_top, zone.top);
            EXPECT_EQ(rv.zone_bottom, zone.bottom);
            EXPECT_GE(rv.zone_top, rv.first_row);
            EXPECT_LE(rv.zone_bottom, rv.last_row);
            ASSERT_GE(rv.cursor_row, rv.first_row);
            ASSERT_LE(rv.cursor_row, rv.last_row);
            // current_line is on cursor_row; bottom_line on last_row.
            line_record* line = rv.top_line;
            // Stays null when the buffer ends above the last row, which is the value bottom_line
            // must then have.
            line_record* bottom = nullptr;
            for (int row_number = rv.first_row; row_number <= rv.last_row; row_number++) {
                if (row_number == rv.cursor_row) {
                    EXPECT_EQ(line, rv.current_line);
                }
                // This test comes before the one for the head: when the end-of-buffer marker falls
                // exactly on last_row, bottom_line must be the head and not null.
                if (row_number == rv.last_row)
                    bottom = line;
                if (line == r.head) {
                    // The loop leaves at the head's row, so a cursor further down would never be
                    // compared with a line. It is reported here instead.
                    if (row_number < rv.cursor_row)
                        ADD_FAILURE() << "cursor below the end of the buffer";
                    break;
                }
                line = line->next;
            }
            EXPECT_EQ(rv.bottom_line, bottom);
            title = rv.last_row + 1;
        }
        // The last window must end on the last screen row, so all rows are accounted for.
        EXPECT_EQ(title - 1, display.rows);
    }

    // What the incremental updates left on the shadow is what a full repaint
    // draws.
    void check_repaint(const std::string& where)
    {
        // The first picture is taken before the repaint is asked for, so it holds just what the
        // partial updates produced. Afterwards the screen is the fully repainted one, and a later
        // check starts from that state and does not see the same difference again.
        std::string before = shadow();
        hint_repaint();
        std::string after = shadow();
        if (before == after)
            return;
        screen_view view = term_view();
        for (int r = 0; r < view.rows; r++) {
            size_t at = static_cast<size_t>(r * view.columns);
            // Reverse flags begin after rows * columns characters. On a 24x80 screen row 2 has its
            // text at 80 and its flags at 80 + 1920 = 2000.
            size_t reverse_at = at + static_cast<size_t>(view.rows * view.columns);
            std::string was = before.substr(at, view.columns) + "|" +
                              std::string(before, reverse_at, view.columns);
            std::string now = after.substr(at, view.columns) + "|" +
                              std::string(after, reverse_at, view.columns);
            // Rows are compared with their reverse flags but printed as text only, so two
            // identical texts in the message mean that the highlighting differs.
            if (was != now)
                ADD_FAILURE() << where << ": row " << r + 1 << " was\n[" << was.substr(0, view.columns)
                              << "]\nrepaint\n[" << now.substr(0, view.columns) << "]";
        }
    }
};

// ---------------------------------------------------------------------------
// The zone rule

TEST_F(WindowTest, ZoneRule)
{
    // The expected values leave a third of the rows, rounded down, free above and below the zone.
    // Rows 2..10 are nine rows, three on each side, so 5..7; rows 15..25 are eleven, again three
    // on each side, so 18..22. With one or two rows the margin is 0 and the zone is the whole
    // window.
    struct {
        int first, last, top, bottom;
    } cases[] = {
        {2, 10, 5, 7},  {2, 3, 2, 3},   {7, 7, 7, 7},    {2, 4, 3, 3},
        {2, 25, 10, 17}, {1, 6, 3, 4},  {15, 25, 18, 22},
    };
    for (const auto& c : cases) {
        zone_rows zone = win_zone(c.first, c.last);
        EXPECT_EQ(zone.top, c.top) << c.first << ".." << c.last;
        EXPECT_EQ(zone.bottom, c.bottom) << c.first << ".." << c.last;
    }
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(WindowTest, DrawsTitleLinesAndEndOfBuffer)
{
    start(8, 30);
    // One line for each drawing case: plain text, a tab that reaches to column 9, a control
    // character shown as its hex code, a marked line and an empty one. They fill rows 2..6, which
    // leaves row 7 for the marker and row 8 blank.
    line_record* head = buffer_of({"alpha", "a\tb", std::string("x\033y"), "marked", ""});
    nth_line(head, 4)->flags |= LINE_MARKED;
    open_main(head, "notes.txt");
    EXPECT_EQ(row(1), "notes.txt");
    EXPECT_EQ(reverse_row(1), "111111111");
    EXPECT_EQ(row(2), "alpha");
    EXPECT_EQ(row(3), "a       b");
    EXPECT_EQ(row(4), "x<1b>y");
    EXPECT_EQ(row(5), "marked");
    // The highlight covers the six characters of the text and not the rest of the row.
    EXPECT_EQ(reverse_row(5), "111111");
    EXPECT_EQ(reverse_row(4), "");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(row(7), "[EOB]");
    EXPECT_EQ(reverse_row(7), "");
    EXPECT_EQ(row(8), "");
    // Drawing reversed text must leave the terminal in its normal mode.
    EXPECT_EQ(term_view().mode, 0);

    // The select-range marker in reverse on its character; on a tab it is a
    // blank, at the end of a line a blank, at the end of the buffer the
    // marker's first character.
    struct {
        int line, offset, row, column;
        char shown;
    } marks[] = {
        {1, 2, 2, 3, 'p'}, {2, 1, 3, 2, ' '}, {3, 1, 4, 2, '<'}, {1, 5, 2, 6, ' '}, {6, 0, 7, 1, '['},
    };
    for (const auto& m : marks) {
        // The cursor at the range's start: an empty range, only its marker.
        windows.select_line = view.current_line = nth_line(head, m.line);
        windows.select_offset = view.cursor_offset = m.offset;
        hint_window(0);
        display_update();
        std::string expected = std::string(static_cast<size_t>(m.column - 1), '0') + "1";
        EXPECT_EQ(reverse_row(m.row), expected) << "line " << m.line;
        EXPECT_EQ(term_view().chars[(m.row - 1) * 30 + m.column - 1], m.shown) << "line " << m.line;
        // Must both clear select_line and redraw the row. The reverse cell is gone afterwards
        // although the test gives no hint of its own.
        mark_remove();
        EXPECT_EQ(windows.select_line, nullptr);
        EXPECT_EQ(reverse_row(m.row), "") << "line " << m.line;
    }
    EXPECT_EQ(row(7), "[EOB]");
}

TEST_F(WindowTest, HorizontalOffsetAndNoMarkerWhenScrolled)
{
    start(6, 20);
    std::string wide;
    for (int i = 0; i < 500; i++)
        wide += static_cast<char>('a' + i % 26);
    open_main(buffer_of({wide, "abc"}));
    // A long line is cut at the window's right edge and not wrapped, so the next buffer line still
    // starts on the next row.
    EXPECT_EQ(row(2), wide.substr(0, 20));
    EXPECT_EQ(row(4), "[EOB]");

    // left_column counts from 1, so column 101 shows the text from index 100. With 490 only the
    // last 11 of the 500 characters remain, followed by blanks.
    view.left_column = 101;
    hint_window(0);
    display_update();
    // The title row does not move with the horizontal offset.
    EXPECT_EQ(row(1), "main.txt");
    EXPECT_EQ(row(2), wide.substr(100, 20));
    EXPECT_EQ(row(3), ""); // shorter than the offset
    EXPECT_EQ(row(4), ""); // no end-of-buffer marker while scrolled
    view.left_column = 490;
    hint_window(0);
    display_update();
    EXPECT_EQ(row(2), wide.substr(489));
    view.left_column = 1;
    hint_window(0);
    display_update();
    EXPECT_EQ(row(4), "[EOB]");
}

TEST_F(WindowTest, HexWindowDrawsCodesAndRestoresHexDisplay)
{
    start(12, 40, true);
    open_main(buffer_of({"AB", "c"}));
    win_open("dump", buffer_of({"A\tz"}), KIND_HEX);
    EXPECT_TRUE(model.hex_display);
    EXPECT_EQ(row(8), "<41><09><7a>");
    
    // hex_display follows the window whose state is loaded. With the text window current, a full
    // repaint still has to draw the other window in hex and then put the flag back, or later
    // drawing in window 0 would show codes.
    load_window_state(0);
    EXPECT_FALSE(model.hex_display);
    hint_repaint();
    display_update();
    EXPECT_EQ(row(2), "AB");
    EXPECT_EQ(row(8), "<41><09><7a>");
    EXPECT_FALSE(model.hex_display);
}

TEST_F(WindowTest, NothingIsDrawnWhileOutputIsOff)
{
    start(6, 20);
    open_main(buffer_of({"one"}));
    std::string before = shadow();
    term_output_off();
    // The name and the text are altered in place, so any drawing that got through would change the
    // shadow. The window, row and full-repaint requests are each tried in turn.
    windows.table[0].file_name[0] = 'X';
    nth_line(windows.current_head, 1)->text[0] = 'X';
    hint_window(0);
    display_update();
    hint_rows(0, 2, 6);
    display_update();
    hint_repaint();
    display_update();
    EXPECT_EQ(shadow(), before);
    term_output_on();
    hint_repaint();
    display_update();
    EXPECT_EQ(row(1), "Xain.txt");
    EXPECT_EQ(row(2), "Xne");
}

TEST_F(WindowTest, PendingRowsRedrawnNormallyByMarkRemove)
{
    start(10, 30);
    open_main(numbered_buffer(20));
    // Rows 3..4 highlighted as the select-range drawing does.
    term_reverse_on();
    // The text read back from the row is written over itself in reverse, so only the highlighting
    // changes. The rows are then registered as pending, since nothing else records that they
    // differ from normal drawing.
    for (int r = 3; r <= 4; r++) {
        term_move(r, 1);
        term_put(row(r).c_str());
    }
    term_reverse_off();
    set_pending_rows(3, 4);
    windows.select_line = nth_line(windows.current_head, 1);
    windows.select_offset = 0;
    hint_rows(0, 2, 2);
    display_update();
    // The select marker is on row 2, outside the pending rows 3..4. mark_remove thus has two
    // separate areas to restore in a single call.
    EXPECT_EQ(reverse_row(2), "1");
    mark_remove();
    int first, last;
    EXPECT_FALSE(get_pending_rows(&first, &last));
    for (int r = 2; r <= 4; r++)
        EXPECT_EQ(reverse_row(r), "") << r;
    EXPECT_EQ(row(3), "line 2");
}

// ---------------------------------------------------------------------------
// Scrolling

TEST_F(WindowTest, ScrollMovesRowsWithTheTerminalAndWritesOnlyNewRows)
{
    start(24, 80);
    open_main(numbered_buffer(100));
    // Measures a full repaint on its own, as the comparison figure for the scroll that follows.
    hint_repaint();
    display_update();
    size_t repaint_bytes = sent().size();

    EXPECT_EQ(win_scroll_up(1), 1);
    std::string bytes = sent();
    // ESC [ 1 M deletes one line and ESC [ 1 L, checked further down, inserts one. Finding them
    // shows that the terminal moved the existing rows; the limit of 160 bytes, two rows of 80,
    // shows that they were not sent again.
    EXPECT_NE(bytes.find("\033[1M"), std::string::npos);
    EXPECT_LT(bytes.size(), 160u) << "a one-line scroll sends " << bytes.size() << " bytes";
    std::printf("[ figures  ] 24x80 window: full repaint %zu bytes, one-line scroll %zu bytes\n",
                repaint_bytes, bytes.size());
    EXPECT_EQ(view.top_line, nth_line(windows.current_head, 2));
    EXPECT_EQ(view.bottom_line, nth_line(windows.current_head, 24));
    EXPECT_EQ(row(2), "line 2");
    EXPECT_EQ(row(24), "line 24");

    EXPECT_EQ(win_scroll_down(1), 1);
    bytes = sent();
    EXPECT_NE(bytes.find("\033[1L"), std::string::npos);
    EXPECT_LT(bytes.size(), 160u);
    EXPECT_EQ(row(2), "line 1");
    EXPECT_EQ(row(24), "line 23");
    // The return value is the number of lines really scrolled, which may be less than asked for.
    EXPECT_EQ(win_scroll_down(5), 0); // already at the first line

    EXPECT_EQ(win_scroll_up(5), 5);
    bytes = sent();
    EXPECT_NE(bytes.find("\033[5M"), std::string::npos);
    // Five new rows have to be written, so the limit is six rows' worth of bytes, far below a
    // redraw of 23 full rows.
    EXPECT_LT(bytes.size(), 6 * 80u);
    EXPECT_EQ(row(24), "line 28");

    // More lines than the window has rows: redrawn whole.
    EXPECT_EQ(win_scroll_up(40), 40);
    EXPECT_EQ(row(2), "line 46");
    EXPECT_EQ(view.bottom_line, nth_line(windows.current_head, 68));
    check_repaint("after a long scroll");
}

TEST_F(WindowTest, ScrollUpStopsWithTheEndOfBufferOnTheLastRow)
{
    start(24, 80);
    open_main(numbered_buffer(30));
    // Thirty lines and the marker need 31 rows, and the window has 23, so only 31 - 23 = 8 lines
    // can be scrolled out however many are asked for.
    EXPECT_EQ(win_scroll_up(100), 8);
    EXPECT_EQ(view.bottom_line, windows.current_head);
    EXPECT_EQ(row(23), "line 30");
    EXPECT_EQ(row(24), "[EOB]");
    EXPECT_EQ(win_scroll_up(1), 0);
    EXPECT_EQ(win_scroll_down(3), 3);
    EXPECT_EQ(row(24), "line 28");
    check_repaint("scrolled");

    // An empty buffer scrolls neither way.
    open_main(buffer_of({}));
    EXPECT_EQ(win_scroll_up(1), 0);
    EXPECT_EQ(win_scroll_down(1), 0);
    EXPECT_EQ(row(2), "[EOB]");
}

TEST_F(WindowTest, OneLineScrollOfFullRowsSendsUnderTwoRows)
{
    start(24, 80);
    // Nearly full rows make a resent row expensive: a scroll that rewrote more than the new line
    // would soon pass the 160-byte limit. Ten scrolls are averaged so that one odd one does not
    // decide.
    open_main(numbered_buffer(100, std::string(70, '=') + " "));
    size_t total = 0;
    for (int i = 0; i < 10; i++) {
        win_scroll_up(1);
        total += sent().size();
    }
    hint_repaint();
    display_update();
    size_t repaint = sent().size();
    std::printf("[ figures  ] 24x80 window of 75-column lines: full repaint %zu bytes, "
                "one-line scroll %zu bytes\n",
                repaint, total / 10);
    EXPECT_LT(total / 10, 160u);
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(WindowTest, OpenSplitsTheLastWindow)
{
    start(25, 40);
    open_main(numbered_buffer(40));
    down(5);
    win_open("second", numbered_buffer(3, "new "), KIND_TEXT);
    EXPECT_EQ(windows.count, 2);
    EXPECT_EQ(windows.current, 1);
    EXPECT_EQ(view_of_window(0)->first_row, 2);
    EXPECT_EQ(view_of_window(0)->last_row, 13);
    EXPECT_EQ(view.first_row, 15);
    EXPECT_EQ(view.last_row, 25);
    EXPECT_EQ(view.cursor_row, 15);
    EXPECT_EQ(view.current_line, windows.current_head->next);
    EXPECT_EQ(row(14), "second");
    EXPECT_EQ(reverse_row(14), "111111");
    EXPECT_EQ(row(15), "new 1");
    EXPECT_EQ(row(18), "[EOB]");
    EXPECT_EQ(row(13), "line 12");
    check_layout("opened");
    check_repaint("opened");
}

TEST_F(WindowTest, OpenScrollsTheSplitWindowToKeepItsCursor)
{
    start(25, 40);
    open_main(numbered_buffer(40));
    down(16); // cursor row 18, inside the zone of rows 2..25
    EXPECT_EQ(view.cursor_row, 17);
    win_open("second", numbered_buffer(3), KIND_TEXT);
    const window_view& main_view = *view_of_window(0);
    // After the split the old window ends at row 13, so its cursor row 17 would lie inside the new
    // window. It has to be scrolled up even though it is no longer the current one.
    EXPECT_LE(main_view.cursor_row, main_view.zone_bottom);
    check_layout("opened");
    check_repaint("opened");
}

TEST_F(WindowTest, OpenTakesRowsFromAboveWhenTheLastIsSmall)
{
    start(24, 40);
    open_main(numbered_buffer(50));
    win_open("w1", numbered_buffer(30, "one "), KIND_TEXT);
    win_open("w2", numbered_buffer(30, "two "), KIND_TEXT);
    EXPECT_EQ(view_of_window(1)->first_row, 14);
    EXPECT_EQ(view_of_window(1)->last_row, 18);
    // Two windows of 3 rows and a title between them need 7 rows. The last window has 5, so 2 more
    // must come from above, and the windows in between move up by that much without changing size.
    EXPECT_EQ(view.first_row, 20); // five rows: too small to split
    win_open("w3", numbered_buffer(30, "three "), KIND_TEXT);
    check_layout("third open");
    check_repaint("third open");
    EXPECT_EQ(view_of_window(0)->last_row, 10);  // gave 2 rows
    EXPECT_EQ(view_of_window(1)->first_row, 12); // moved up 2
    EXPECT_EQ(view_of_window(2)->first_row, 18);
    EXPECT_EQ(view_of_window(2)->last_row, 20);
    EXPECT_EQ(view.first_row, 22);
    EXPECT_EQ(view.last_row, 24);
    EXPECT_EQ(row(11), "w1");
    EXPECT_EQ(row(12), "one 1");
    EXPECT_EQ(row(17), "w2");
    EXPECT_EQ(row(18), "two 1");

    // Each window keeps at least 3 rows; when the spare rows run out no
    // window is opened.
    while (win_can_open())
        win_open("more", numbered_buffer(2), KIND_TEXT);
    check_layout("full");
    check_repaint("full");
    for (int w = 0; w < windows.count - 1; w++)
        EXPECT_GE(view_of_window(w)->last_row - view_of_window(w)->first_row + 1, 3)
            << w;
    int count = windows.count;
    // A refused win_open leaves the buffer with the caller, which is why the test frees it here.
    // The buffers of opened windows are not freed by the tests.
    line_record* refused = numbered_buffer(1);
    win_open("refused", refused, KIND_TEXT);
    EXPECT_EQ(windows.count, count);
    free_line_list(refused);
}

TEST_F(WindowTest, OpenDrawsRowsTheLastWindowGainsFromAbove)
{
    // A one-row last window takes six rows but gives four to the new one:
    // the two it keeps came up blank and are drawn.
    start(24, 40);
    open_main(numbered_buffer(50));
    win_open("w1", numbered_buffer(30, "one "), KIND_TEXT);
    // This uneven layout is written straight into the views: 21 rows above, a title on row 23 and
    // a single row below. The screen knows nothing of it, hence the reload of window 1 and the
    // full repaint before the open under test.
    set_rows(0, 2, 22);
    set_rows(1, 24, 24);
    load_window_state(1);
    hint_repaint();
    display_update();
    win_open("w2", numbered_buffer(30, "two "), KIND_TEXT);
    check_layout("opened below a one-row window");
    check_repaint("opened below a one-row window");
    // Window 0 gives up rows 17..22. With row 24 and the titles that makes 18..20 for the old last
    // window, a title on 21 and 22..24 for the new one.
    EXPECT_EQ(view_of_window(0)->last_row, 16);
    EXPECT_EQ(view_of_window(1)->first_row, 18);
    EXPECT_EQ(view_of_window(1)->last_row, 20);
    EXPECT_EQ(row(19), "one 2");
    EXPECT_EQ(row(20), "one 3");
    EXPECT_EQ(row(21), "w2");
    EXPECT_EQ(view.first_row, 22);
}

TEST_F(WindowTest, CloseMiddleWindowSplitsItsRows)
{
    start(24, 40);
    open_main(numbered_buffer(50));
    win_open("w1", numbered_buffer(30, "one "), KIND_TEXT);
    win_open("w2", numbered_buffer(30, "two "), KIND_TEXT);
    down(2);
    // The file name is given to window 1 so that closing it writes its bookmark to a scratch file.
    // mkstemp creates the file and returns it open; only the name is needed, so the descriptor is
    // closed.
    char path[] = "/tmp/kq_window_testXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    
    load_window_state(1);
    // Moves window 1 to its fourth line at offset 0, which is the "4,0" looked for in the bookmark
    // after the close.
    down(3);
    window_rename(1, windows.table[1].file_name, path);
    
    load_window_state(2);

    // The middle row becomes the title of the window below. Window 0 gains rows 13..15 and the
    // lower window gains 17..19, so both neighbours share the freed space.
    win_close(1); // rows 14..18: middle row 16
    EXPECT_EQ(windows.count, 2);
    // The record of the current window moves from index 2 to 1, and windows.current has to move
    // with it to keep naming the same window.
    EXPECT_EQ(windows.current, 1);
    EXPECT_EQ(view_of_window(0)->last_row, 15);
    EXPECT_EQ(view.first_row, 17);
    EXPECT_EQ(row(16), "w2");
    EXPECT_EQ(reverse_row(16), "11");
    EXPECT_EQ(row(17), "two 1");
    EXPECT_EQ(view.current_line, nth_line(windows.current_head, 3));
    check_layout("closed the middle");
    check_repaint("closed the middle");

    std::ifstream bookmark(path);
    std::string saved;
    std::getline(bookmark, saved);
    EXPECT_EQ(saved, "4,0");
    unlink(path);

    win_close(1); // the last: window 0 takes every row
    EXPECT_EQ(windows.count, 1);
    EXPECT_EQ(windows.current, 0);
    EXPECT_EQ(view.last_row, 24);
    EXPECT_EQ(row(24), "line 23");
    check_layout("closed the last");
    check_repaint("closed the last");
}

TEST_F(WindowTest, CloseKeepsTheCurrentWindowAndMovesRecordsDown)
{
    start(30, 40);
    open_main(numbered_buffer(50));
    win_open("w1", numbered_buffer(3, "one "), KIND_TEXT);
    win_open("w2", numbered_buffer(30, "two "), KIND_TEXT);
    win_open("w3", numbered_buffer(30, "three "), KIND_TEXT);
    down(1);
    win_close(1);
    // Closing a window below the current index lowers that index by one, from 3 to 2, and the
    // cursor line stays as it was.
    EXPECT_EQ(windows.current, 2);
    EXPECT_STREQ(windows.table[1].file_name, "w2");
    EXPECT_STREQ(windows.table[2].file_name, "w3");
    EXPECT_EQ(view.current_line, nth_line(windows.current_head, 2));
    check_layout("closed 1 of 4");
    check_repaint("closed 1 of 4");

    
    load_window_state(1);
    win_close(1); // the current window: the one above becomes current
    EXPECT_EQ(windows.current, 0);
    EXPECT_STREQ(windows.table[1].file_name, "w3");
    check_layout("closed the current");
    check_repaint("closed the current");
    win_close(0); // the main window stays
    EXPECT_EQ(windows.count, 2);
}

TEST_F(WindowTest, GrowTakesWhatOthersCanSpare)
{
    start(24, 40);
    open_main(numbered_buffer(50));
    win_open("w1", numbered_buffer(30, "one "), KIND_TEXT);
    win_open("w2", numbered_buffer(30, "two "), KIND_TEXT);
    
    load_window_state(1); // rows 14..18
    down(2);
    // Window 0 has 11 rows and can spare 8, window 2 has 5 and can spare 2, as each must keep 3.
    // The request for 100 therefore yields 10, and the window grows from 5 rows to 15.
    win_grow(100);
    check_layout("grown");
    check_repaint("grown");
    EXPECT_EQ(view_of_window(0)->last_row, 4); // kept 3 rows
    EXPECT_EQ(view.first_row, 6);
    EXPECT_EQ(view.last_row, 20);
    EXPECT_EQ(view_of_window(2)->first_row, 22);
    EXPECT_EQ(row(21), "w2");
    EXPECT_EQ(row(5), "w1");

    win_grow(1); // nothing left to spare
    EXPECT_EQ(view.last_row - view.first_row + 1, 15);

    // A balanced grow takes half from above, half from below.
    win_shrink(6);
    check_layout("shrunk");
    check_repaint("shrunk");
    // Six rows are given back, three to each side: window 0 ends at 7 instead of 4 and window 2
    // starts at 19 instead of 22.
    EXPECT_EQ(view.last_row - view.first_row + 1, 9);
    EXPECT_EQ(view_of_window(0)->last_row, 7);
    EXPECT_EQ(view_of_window(2)->first_row, 19);
    win_grow(4);
    EXPECT_EQ(view_of_window(0)->last_row, 5);
    EXPECT_EQ(view_of_window(2)->first_row, 21);
    check_layout("grown by 4");
    check_repaint("grown by 4");
}

TEST_F(WindowTest, ShrinkGivesRowsToNeighbours)
{
    start(24, 40);
    open_main(numbered_buffer(50));
    down(8);
    win_open("w1", numbered_buffer(5, "one "), KIND_TEXT);
    
    load_window_state(0); // rows 2..12, cursor on line 9
    win_shrink(4);        // window 0 gives everything to the window below
    check_layout("window 0 shrunk");
    check_repaint("window 0 shrunk");
    EXPECT_EQ(view.last_row, 8);
    EXPECT_EQ(view.cursor_row, (view.zone_top + view.zone_bottom) / 2);
    EXPECT_EQ(view.current_line, nth_line(windows.current_head, 9));
    EXPECT_EQ(view_of_window(1)->first_row, 10);
    EXPECT_EQ(row(9), "w1");
    // The window below shows its short buffer from the top.
    EXPECT_EQ(row(10), "one 1");
    // The five lines fill rows 10..14 and the marker follows on row 15.
    EXPECT_EQ(row(15), "[EOB]");

    win_shrink(100); // down to 3 rows
    EXPECT_EQ(view.last_row - view.first_row + 1, 3);
    win_shrink(1);
    EXPECT_EQ(view.last_row - view.first_row + 1, 3);
    check_layout("at 3 rows");
    check_repaint("at 3 rows");

    // The last window gives all to the one above.
    
    load_window_state(1);
    win_shrink(2);
    EXPECT_EQ(view_of_window(0)->last_row, 6);
    EXPECT_EQ(view.first_row, 8);
    check_layout("last shrunk");
    check_repaint("last shrunk");
}

// ---------------------------------------------------------------------------
// Cursor placement

TEST_F(WindowTest, KeepCursorInZoneAndFillWindowEnd)
{
    start(12, 40); // rows 2..12: zone 5..9
    open_main(numbered_buffer(100));
    EXPECT_EQ(view.zone_top, 5);
    EXPECT_EQ(view.zone_bottom, 9);
    down(10); // row 12, three below the zone
    EXPECT_EQ(view.cursor_row, 9);
    EXPECT_EQ(view.top_line, nth_line(windows.current_head, 4));
    EXPECT_EQ(row(9), "line 11");
    cursor_up(6); // row 3, two above the zone
    EXPECT_EQ(view.current_line, nth_line(windows.current_head, 5));
    EXPECT_EQ(view.cursor_row, 5);
    EXPECT_EQ(view.top_line, nth_line(windows.current_head, 2));
    check_repaint("in zone");

    // A window whose top is near the end shows as much as the buffer has.
    view.top_line = nth_line(windows.current_head, 97);
    view.current_line = view.top_line;
    view.cursor_row = 2;
    win_bottom_line(0);
    EXPECT_EQ(view.bottom_line, nullptr);
    hint_window(0);
    display_update();
    fill_window_end();
    EXPECT_EQ(view.bottom_line, windows.current_head);
    EXPECT_EQ(view.top_line, nth_line(windows.current_head, 91));
    EXPECT_EQ(view.cursor_row, 8);
    EXPECT_EQ(row(12), "[EOB]");
    check_repaint("filled");

    // The cursor at the end of the buffer, placed: the window scrolls up no
    // further than the end-of-buffer row on the last row.
    down(1000);
    EXPECT_EQ(view.current_line, windows.current_head);
    EXPECT_EQ(view.cursor_row, 12);
    EXPECT_EQ(place_cursor(), 1);
    display_update();
    // The terminal view counts rows from 0, so window row 12 is 11 here.
    EXPECT_EQ(term_view().cursor_row, 11);
}

TEST_F(WindowTest, CursorUp)
{
    start(12, 40);
    open_main(buffer_of({"a long first line", "short", "", "tab\there", "the fifth line"}));
    // Each case gives the starting line, the goal column and the count, then the line, offset and
    // column expected. For "tab\there" with goal 6, the tab is at offset 3 and covers columns
    // 4..8, so the cursor goes to its start in column 4.
    struct {
        int from_line, goal, count, line, offset, column;
    } cases[] = {
        {5, 6, 1, 4, 3, 4},     // the goal falls in the tab's span
        {5, 10, 2, 3, 0, 1},    // empty line: its end
        {5, 10, 3, 2, 5, 6},    // shorter than the goal: its end
        {5, 10, 4, 1, 9, 10},   // the goal column
        {5, 10, 9, 1, 9, 10},   // stops at the first line
        {1, 3, 1, 1, 2, 3},     // on the first line: stays
        {6, 1, 1, 5, 0, 1},     // from the end of the buffer
        {5, 4, INT_MAX, 1, 3, 4},
        {3, 1, 0, 3, 0, 1},
    };
    for (const auto& c : cases) {
        view.current_line = nth_line(windows.current_head, c.from_line);
        view.cursor_row = 1 + c.from_line;
        view.goal_column = c.goal;
        cursor_up(c.count);
        EXPECT_EQ(view.current_line, nth_line(windows.current_head, c.line))
            << "from " << c.from_line << " by " << c.count;
        EXPECT_EQ(view.cursor_offset, c.offset) << "from " << c.from_line << " by " << c.count;
        EXPECT_EQ(view.cursor_column, c.column) << "from " << c.from_line << " by " << c.count;
        EXPECT_EQ(view.cursor_row, 1 + c.line);
        // The goal must survive a stop on a shorter line, so that a further move can return to the
        // wanted column.
        EXPECT_EQ(view.goal_column, c.goal);
    }

    // An empty buffer: nothing to move to.
    open_main(buffer_of({}));
    view.goal_column = 5;
    cursor_up(1);
    EXPECT_EQ(view.current_line, windows.current_head);
    EXPECT_EQ(view.cursor_offset, 0);
    EXPECT_EQ(view.cursor_column, 1);
}

TEST_F(WindowTest, CursorUpAllTheWayScrollsToTheTop)
{
    start(12, 40);
    open_main(numbered_buffer(1000));
    down(700);
    EXPECT_EQ(view.cursor_row, 9);
    cursor_up(INT_MAX);
    EXPECT_EQ(view.current_line, windows.current_head->next);
    EXPECT_EQ(view.top_line, windows.current_head->next);
    EXPECT_EQ(view.cursor_row, 2);
    EXPECT_EQ(row(2), "line 1");
    check_repaint("at the top");
}

// ---------------------------------------------------------------------------
// A random run of layout changes and motions

TEST_F(WindowTest, RandomLayoutsMatchAFullRepaint)
{
    int opened = 0, closed = 0, most_windows = 0;
    for (int seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Fixed seeds make a failing run repeatable with the same standard library. The trace and
        // the step text name the seed, step and action to look for.
        std::mt19937 random(static_cast<unsigned>(seed));
        auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        // Every third seed runs in pc_mode, so four of the twelve runs do.
        bool pc_mode = seed % 3 == 0;
        start(pick(14, 40), pick(20, 60), pc_mode);
        open_main(numbered_buffer(pick(0, 80), "main "));
        for (int step = 0; step < 150; step++) {
            int action = pick(0, 11);
            std::string what = "step " + std::to_string(step) + " action " + std::to_string(action);
            // Opening and moving down have two numbers each and so come up twice as often as the
            // others. Opens thus outweigh closes, and the screen tends to fill with windows.
            switch (action) {
            case 0:
            case 1:
                if (win_can_open()) {
                    opened++;
                    std::string title = "window " + std::to_string(step);
                    win_open(title.c_str(), numbered_buffer(pick(0, 40), std::to_string(step) + ":"),
                             pick(0, 4) == 0 ? KIND_HEX : KIND_TEXT);
                }
                break;
            case 2:
                if (windows.count > 1) {
                    closed++;
                    // Index 0 is left out of the choice, because the main window cannot be closed
                    // and the step would do nothing.
                    win_close(pick(1, windows.count - 1));
                }
                break;
            case 3:
                win_grow(pick(1, 12));
                break;
            case 4:
                win_shrink(pick(1, 12));
                break;
            case 5:
                
                load_window_state(pick(0, windows.count - 1));
                break;
            case 6:
            case 7:
                down(pick(0, 30));
                break;
            case 8:
                cursor_up(pick(1, 30));
                break;
            case 9:
                // The old marker is removed before another is set. Otherwise its reverse cell
                // would remain on a row that the new hint does not cover.
                mark_remove();
                if (view.current_line != windows.current_head && pick(0, 1)) {
                    windows.select_line = view.current_line;
                    // The upper bound is the length itself, so the marker can also fall on the
                    // blank after the last character.
                    windows.select_offset = pick(0, view.current_line->length);
                    hint_rows(windows.current, view.cursor_row, view.cursor_row);
    display_update();
                }
                break;
            case 10:
                // The head is not a line of text, so it is never marked.
                if (view.current_line != windows.current_head) {
                    view.current_line->flags ^= LINE_MARKED;
                    hint_rows(windows.current, view.cursor_row, view.cursor_row);
    display_update();
                }
                break;
            case 11:
                // One time in four the window is shifted by 1 to 5 columns, otherwise it is set
                // back to column 1. The following steps then run with a mixture of offsets.
                view.left_column = pick(0, 3) == 0 ? pick(2, 6) : 1;
                hint_window(windows.current);
    display_update();
                break;
            }
            if (windows.count > most_windows)
                most_windows = windows.count;
            check_layout(what);
            check_repaint(what);
            // Stops at the first bad step, since later ones would only repeat the damage. The
            // fixture's TearDown still runs after the return.
            if (HasFailure())
                return;
            // The bytes are not examined in this test; taking them keeps the output from piling up
            // over 1800 steps.
            console_memory_take_output();
        }
        // The selection may point into a buffer whose window is about to be closed, so the pointer
        // is dropped first.
        windows.select_line = nullptr;
        TearDown();
    }
    // The run reached crowded layouts, not only one or two windows.
    EXPECT_GT(opened, 100);
    EXPECT_GT(closed, 50);
    // At least one run must have filled the window table completely.
    EXPECT_EQ(most_windows, MAX_WINDOWS);
}

} // namespace
