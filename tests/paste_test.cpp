// Paste buffers, the select range, undelete and typed text, in-process on
// the memory console: block insertion in its four forms (stream or
// rectangle, insert or overstrike), at the end of the buffer too; kill,
// append and unkill with the select range on either side of the cursor, in
// box cut mode and refused in binary buffers; set-copy; every counted cut
// with a count and its undelete; line breaks with auto indentation,
// open-line, typed characters with auto wrap; the select-range
// highlighting; the screen after each change against a full repaint; and
// the screen cost of pasting and cutting a 100,000-line block.
#include "editing/editing.h"
#include "display/display.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/console_memory.h"
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"
#include "tests/support/vt100.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> lines_t;

// Text with "\n" between lines as a block of its lines.
void fill_block(text_block* block, const std::string& text, int direction)
{
    std::string cr = text;
    for (char& c : cr)
        if (c == '\n')
            c = '\r';
    set_block_from_string(block, cr.data(), static_cast<int>(cr.size()));
    block->direction = direction;
}

lines_t block_lines(const text_block* block)
{
    lines_t lines;
    for (const line_record* l = block->lines.next; l != &block->lines; l = l->next)
        lines.emplace_back(l->text ? l->text : "", static_cast<size_t>(l->length));
    EXPECT_EQ(static_cast<int>(lines.size()), block->line_count);
    return lines;
}

// One window on a buffer of the given lines, rows 2..rows of a memory
// console in terminal mode, drawn, the cursor at the start.
struct text_fixture {
    explicit text_fixture(const lines_t& lines, int rows = 24, int columns = 80, int kind = KIND_TEXT)
    {
        reset_for_test();
        start_vt100_terminal(rows, columns);
        line_record* head = new_head();
        for (const std::string& text : lines)
            insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())),
                              head->prev);
        show_first_window(head, "t.txt", kind, rows);
        display_update();
        term_flush();
        console_memory_take_output();
    }
    ~text_fixture()
    {
        windows_close_all();
        reset_for_test();
    }

    lines_t text() const
    {
        lines_t lines;
        for (const line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
            lines.emplace_back(l->text ? l->text : "", static_cast<size_t>(l->length));
        return lines;
    }
    static line_record* line(int k) // 1-based; past the last line: the head
    {
        line_record* l = windows.current_head->next;
        for (int i = 1; i < k && l != windows.current_head; i++)
            l = l->next;
        return l;
    }
    static int number_of(const line_record* target)
    {
        int k = 1;
        for (const line_record* l = windows.current_head->next;
             l != target && l != windows.current_head; l = l->next)
            k++;
        return k;
    }
    // The cursor to line k (1-based), offset, as motions would put it.
    void at(int k, int offset) const
    {
        line_record* top = view.top_line;
        go_to_line(k, 0);
        if (offset > 0)
            move_right(offset);
        if (view.top_line != top) {
            // Going to a line leaves the window to its caller.
            win_bottom_line(windows.current);
            hint_window(windows.current);
        }
        update();
    }
    // The screen brought up to date, as each pass of the editing loop does.
    static void update()
    {
        set_select_shape(editing_setup.box_cut);
        display_update();
    }
    std::pair<int, int> cursor() const
    {
        return {number_of(view.current_line), view.cursor_offset};
    }

    // A key as the editing loop hands it over, then the loop's highlighting.
    void key(int code, int n = 1) const
    {
        dispatch_key(static_cast<signed char>(code), n);
        run_pushed_keys();
        update();
    }
    static void run_pushed_keys()
    {
        while (pushed_key_count() > 0) {
            signed char k = 0;
            int n = read_key(&k);
            dispatch_key(k, n);
        }
    }

    // The screen the changes left equals a full repaint, and the cursor's
    // row and column are where its line and offset are shown.
    void expect_screen_consistent(const std::string& context) const
    {
        update(); // as the editing loop does before each key
        screen_view on_screen = term_view();
        size_t cells = static_cast<size_t>(on_screen.rows) * static_cast<size_t>(on_screen.columns);
        std::string before(on_screen.chars, cells);
        std::string before_reverse(reinterpret_cast<const char*>(on_screen.reverse), cells);
        int row = view.first_row;
        const line_record* l = view.top_line;
        while (l != view.current_line && l != windows.current_head && row <= view.last_row) {
            l = l->next;
            row++;
        }
        EXPECT_EQ(l, view.current_line) << context;
        EXPECT_EQ(row, view.cursor_row) << context;
        EXPECT_GE(view.cursor_row, view.first_row) << context;
        EXPECT_LE(view.cursor_row, view.last_row) << context;
        EXPECT_EQ(view.cursor_column, column_of_offset(view.current_line, view.cursor_offset))
            << context;
        line_record* saved_bottom = view.bottom_line;
        win_bottom_line(windows.current);
        EXPECT_EQ(saved_bottom, view.bottom_line) << context;
        hint_repaint();
        display_update();
        on_screen = term_view();
        std::string after(on_screen.chars, cells);
        std::string after_reverse(reinterpret_cast<const char*>(on_screen.reverse), cells);
        for (int r = 0; r < on_screen.rows; r++) {
            size_t at = static_cast<size_t>(r) * static_cast<size_t>(on_screen.columns);
            EXPECT_EQ(before.substr(at, static_cast<size_t>(on_screen.columns)),
                      after.substr(at, static_cast<size_t>(on_screen.columns)))
                << context << ": row " << r + 1;
            EXPECT_EQ(before_reverse.substr(at, static_cast<size_t>(on_screen.columns)),
                      after_reverse.substr(at, static_cast<size_t>(on_screen.columns)))
                << context << ": reverse video of row " << r + 1;
        }
    }
    // Row r (1-based) of the shadow screen, trailing blanks removed.
    static std::string row(int r)
    {
        display_update();
        screen_view view = term_view();
        std::string text(view.chars + static_cast<size_t>(r - 1) * view.columns,
                         static_cast<size_t>(view.columns));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // Which columns of row r are in reverse video: "." normal, "#" reverse.
    static std::string reverse_of(int r, int columns = 20)
    {
        screen_view view = term_view();
        std::string marks;
        for (int c = 0; c < columns; c++)
            marks += view.reverse[static_cast<size_t>(r - 1) * view.columns + c] ? '#' : '.';
        return marks;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// insert_block

TEST(InsertBlock, StreamRectangleInsertOverstrike)
{
    enum form { STREAM, BOX };
    struct {
        const char* name;
        lines_t lines;
        int line, offset;      // cursor before
        const char* block;     // "\n" between the block's lines
        int direction;
        bool overstrike;
        form shape;
        lines_t expected;
        int to_line, to_offset; // cursor after
    } cases[] = {
        {"one line after", {"abc"}, 1, 1, "XY", 1, false, STREAM, {"aXYbc"}, 1, 3},
        {"one line before", {"abc"}, 1, 1, "XY", -1, false, STREAM, {"aXYbc"}, 1, 1},
        {"lines after", {"abc", "def"}, 1, 1, "X\nY\nZ", 1, false, STREAM,
         {"aX", "Y", "Zbc", "def"}, 3, 1},
        {"lines before", {"abc", "def"}, 1, 1, "X\nY\nZ", -1, false, STREAM,
         {"aX", "Y", "Zbc", "def"}, 1, 1},
        {"line end after", {"abc", "def"}, 2, 3, "\n", 1, false, STREAM, {"abc", "def", ""}, 3, 0},
        {"end of buffer, lines", {"abc"}, 2, 0, "X\nY", 1, false, STREAM, {"abc", "X", "Y"}, 3, 1},
        {"end of buffer, lines before", {"abc"}, 2, 0, "X\nY", -1, false, STREAM,
         {"abc", "X", "Y"}, 2, 0},
        {"end of buffer, line end", {"abc"}, 2, 0, "X\n", 1, false, STREAM, {"abc", "X"}, 3, 0},
        {"end of buffer, one line", {"abc"}, 2, 0, "xy", 1, false, STREAM, {"abc", "xy"}, 2, 2},
        {"empty buffer", {}, 1, 0, "a\nb", 1, false, STREAM, {"a", "b"}, 2, 1},
        {"overstrike one line", {"abcdef"}, 1, 1, "XY", 1, true, STREAM, {"aXYdef"}, 1, 3},
        {"overstrike past the end", {"ab"}, 1, 1, "XYZ", 1, true, STREAM, {"aXYZ"}, 1, 4},
        {"overstrike lines", {"abcd", "efgh", "ij"}, 1, 1, "XY\nZ\nW", 1, true, STREAM,
         {"aXYd", "Zfgh", "Wj"}, 3, 1},
        {"overstrike lines before", {"abcd", "efgh", "ij"}, 1, 1, "XY\nZ\nW", -1, true, STREAM,
         {"aXYd", "Zfgh", "Wj"}, 1, 1},
        {"overstrike below the end", {"ab"}, 1, 0, "X\nY\nZ", 1, true, STREAM, {"Xb", "Y", "Z"},
         3, 1},
        {"overstrike at the end of buffer", {"ab"}, 2, 0, "X\nY", 1, true, STREAM,
         {"ab", "X", "Y"}, 3, 1},
        {"overstrike one line at the end", {"ab"}, 2, 0, "X", 1, true, STREAM, {"ab", "X"}, 2, 1},
        {"rectangle", {"abcdef", "gh", "ijklmn"}, 1, 2, "12\n34\n56", 1, false, BOX,
         {"ab12cdef", "gh34", "ij56klmn"}, 1, 2},
        // A tab or coded byte becomes blanks only where the rectangle's
        // edge cuts it.
        {"rectangle before a tab", {"x", "a\tbc"}, 1, 1, "1\n2", 1, false, BOX,
         {"x1", "a2\tbc"}, 1, 1},
        {"rectangle into a tab", {"abc", "a\tbc"}, 1, 3, "1\n2", 1, false, BOX,
         {"abc1", "a  2     bc"}, 1, 3},
        {"rectangle overstrike into a coded byte", {"abcdef", "a\x01z\x02"}, 1, 2, "1\n2", 1,
         true, BOX, {"ab1def", "a 2  z\x02"}, 1, 2},
        {"rectangle overstrike over part of a tab", {"abcdefgh", "ab\tz"}, 1, 2, "XY\nXY", 1,
         true, BOX, {"abXYefgh", "abXY    z"}, 1, 2},
        {"rectangle of a tab over letters", {"abcdefghijk", "abcdefghijk"}, 1, 1, "\tX\nY", 1,
         true, BOX, {"a\tXjk", "aYcdefghijk"}, 1, 1},
        {"rectangle below the end", {"abc", "de"}, 2, 1, "1\n2\n3", 1, false, BOX,
         {"abc", "d1e", " 2", " 3"}, 2, 1},
        {"rectangle overstrike", {"abcdef", "gh", "ijklmn"}, 1, 2, "12\n34\n56", 1, true, BOX,
         {"ab12ef", "gh34", "ij56mn"}, 1, 2},
        {"rectangle at the end of buffer", {"ab"}, 2, 0, "1\n2", 1, false, BOX,
         {"ab", "1", "2"}, 2, 0},
    };
    for (auto& c : cases) {
        text_fixture f(c.lines);
        f.at(c.line, c.offset);
        editing_setup.overstrike = c.overstrike;
        editing.box_paste_pending = c.shape == BOX;
        text_block block;
        init_text_block(&block);
        fill_block(&block, c.block, c.direction);
        insert_block(&block);
        clear_text_block(&block);
        EXPECT_EQ(f.text(), c.expected) << c.name;
        EXPECT_EQ(f.cursor(), std::make_pair(c.to_line, c.to_offset)) << c.name;
        EXPECT_FALSE(editing.box_paste_pending) << c.name;
        EXPECT_EQ(current_line_number(), c.to_line) << c.name;
        f.expect_screen_consistent(c.name);
    }
}

// Marks and the select range start follow the text they stand in; an empty
// block changes nothing.
TEST(InsertBlock, ReferencesFollowAndEmptyBlocksDoNothing)
{
    text_fixture f({"abcdef", "ghi"});
    f.at(1, 3);
    editing.marks[0] = {0, f.line(1), 5};
    editing.mark_count = 1;
    windows.select_line = f.line(2);
    windows.select_offset = 1;
    text_block block;
    init_text_block(&block);
    insert_block(&block);
    EXPECT_EQ(f.text(), (lines_t{"abcdef", "ghi"}));
    fill_block(&block, "X\nY", 1);
    insert_block(&block);
    clear_text_block(&block);
    EXPECT_EQ(f.text(), (lines_t{"abcX", "Ydef", "ghi"}));
    EXPECT_EQ(editing.marks[0].line, f.line(2));
    EXPECT_EQ(editing.marks[0].offset, 3);
    EXPECT_EQ(windows.select_line, f.line(3));
    EXPECT_EQ(windows.select_offset, 1);
    f.expect_screen_consistent("references");
}

// A block inserted low in a full window scrolls the text above it with line
// deletion; one inserted before the cursor pushes the rows below down; the
// text that stays on the screen is not sent again.
TEST(InsertBlock, SeveralLinesMoveRowsInsteadOfRedrawing)
{
    lines_t lines;
    for (int i = 1; i <= 60; i++)
        lines.push_back("line " + std::to_string(i) + " with some text to make it long");
    text_fixture f(lines);
    f.at(12, 4);
    term_flush();
    console_memory_take_output();
    text_block block;
    init_text_block(&block);
    fill_block(&block, "A\nB\nC", 1);
    insert_block(&block);
    display_update();
    term_flush();
    std::string after = console_memory_take_output();
    EXPECT_NE(after.find("\033[2M"), std::string::npos) << "two rows deleted";
    EXPECT_LT(after.size(), 400u);
    f.expect_screen_consistent("after");
    term_flush();
    console_memory_take_output();
    block.direction = -1;
    insert_block(&block);
    display_update();
    term_flush();
    std::string before = console_memory_take_output();
    EXPECT_NE(before.find("\033[2L"), std::string::npos) << "two rows inserted";
    EXPECT_LT(before.size(), 400u);
    f.expect_screen_consistent("before");
    clear_text_block(&block);
}

TEST(InsertBlock, SetBlockFromStringSplitsAtCarriageReturns)
{
    text_block block;
    init_text_block(&block);
    struct {
        std::string text;
        lines_t lines;
    } cases[] = {
        {"", {""}}, {"abc", {"abc"}}, {"a\rb", {"a", "b"}}, {"a\r", {"a", ""}},
        {"\r\r", {"", "", ""}}, {std::string("x\0y\rz", 5), {std::string("x\0y", 3), "z"}},
    };
    for (auto& c : cases) {
        set_block_from_string(&block, c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(block_lines(&block), c.lines) << c.text;
    }
    clear_text_block(&block);
}

// ---------------------------------------------------------------------------
// The paste buffer

TEST(PasteBuffer, KillAndUnkillRestoreTextAndCursor)
{
    const lines_t lines = {"one", "two", "three", "four"};
    {
        // The range starts two lines above the cursor: the cursor comes back
        // after the text.
        text_fixture f(lines);
        f.at(1, 1);
        f.key(KEY_SELECT);
        f.at(3, 2);
        f.expect_screen_consistent("highlighted");
        f.key(KEY_KILL);
        EXPECT_EQ(f.text(), (lines_t{"oree", "four"}));
        EXPECT_EQ(block_lines(&model.paste_buffer), (lines_t{"ne", "two", "th"}));
        EXPECT_EQ(model.paste_buffer.direction, 1);
        EXPECT_EQ(windows.select_line, nullptr);
        EXPECT_EQ(windows.table[0].modified, 1);
        f.expect_screen_consistent("killed");
        f.key(KEY_UNKILL);
        EXPECT_EQ(f.text(), lines);
        EXPECT_EQ(f.cursor(), std::make_pair(3, 2));
        f.expect_screen_consistent("unkilled");
    }
    {
        // The range starts after the cursor: the cursor stays before it.
        text_fixture f(lines);
        f.at(3, 2);
        f.key(KEY_SELECT);
        f.at(1, 1);
        f.key(KEY_KILL);
        EXPECT_EQ(f.text(), (lines_t{"oree", "four"}));
        EXPECT_EQ(model.paste_buffer.direction, -1);
        f.key(KEY_UNKILL);
        EXPECT_EQ(f.text(), lines);
        EXPECT_EQ(f.cursor(), std::make_pair(1, 1));
        f.expect_screen_consistent("unkilled before");
    }
    {
        // "set-copy" then "kill" copies and still removes the range.
        text_fixture f(lines);
        f.at(2, 0);
        f.key(KEY_SELECT);
        f.at(3, 3);
        f.key(KEY_SET_COPY);
        f.key(KEY_KILL);
        EXPECT_EQ(f.text(), lines);
        EXPECT_EQ(block_lines(&model.paste_buffer), (lines_t{"two", "thr"}));
        EXPECT_EQ(windows.select_line, nullptr);
        EXPECT_FALSE(editing.copy_pending);
        EXPECT_EQ(f.cursor(), std::make_pair(3, 3));
        f.expect_screen_consistent("copied");
    }
    {
        // Without a select range nothing matches yet: nothing is cut, but
        // the window counts as modified.
        text_fixture f(lines);
        fill_block(&model.paste_buffer, "kept", 1);
        f.key(KEY_KILL);
        f.key(KEY_APPEND);
        EXPECT_EQ(f.text(), lines);
        EXPECT_EQ(block_lines(&model.paste_buffer), (lines_t{"kept"}));
        EXPECT_EQ(windows.table[0].modified, 1);
    }
}

TEST(PasteBuffer, AppendJoinsOntoTheLastLine)
{
    text_fixture f({"alpha beta gamma"});
    // Into an empty buffer with the range after the cursor: still +1.
    f.at(1, 6);
    f.key(KEY_SELECT);
    f.at(1, 0);
    f.key(KEY_APPEND);
    EXPECT_EQ(block_lines(&model.paste_buffer), (lines_t{"alpha "}));
    EXPECT_EQ(model.paste_buffer.direction, 1);
    f.key(KEY_SELECT);
    f.at(1, 4);
    f.key(KEY_APPEND);
    EXPECT_EQ(block_lines(&model.paste_buffer), (lines_t{"alpha beta"}));
    EXPECT_EQ(f.text(), (lines_t{" gamma"}));
    f.key(KEY_UNKILL);
    EXPECT_EQ(f.text(), (lines_t{"alpha beta gamma"}));
    EXPECT_EQ(f.cursor(), std::make_pair(1, 10));
    f.expect_screen_consistent("appended");
}

TEST(PasteBuffer, UnkillWithACountAndZero)
{
    text_fixture f({"xy"});
    fill_block(&model.paste_buffer, "ab", 1);
    f.at(1, 1);
    f.key(KEY_UNKILL, 3);
    EXPECT_EQ(f.text(), (lines_t{"xabababy"}));
    EXPECT_EQ(f.cursor(), std::make_pair(1, 7));
    fill_block(&model.paste_buffer, "a\nb", 1);
    f.key(KEY_UNKILL, 3);
    EXPECT_EQ(f.text(), (lines_t{"xabababa", "ba", "ba", "by"}));
    EXPECT_EQ(f.cursor(), std::make_pair(4, 1));
    f.expect_screen_consistent("three times");
    window_set_unmodified(0);
    f.key(KEY_UNKILL, 0);
    f.key(KEY_UNDELETE_LINE, 0);
    EXPECT_EQ(f.text(), (lines_t{"xabababa", "ba", "ba", "by"}));
    EXPECT_EQ(windows.table[0].modified, 1);
}

// Box cut mode: columns 3..5 of three lines go into the paste buffer and
// come back one below the other at the cursor's column, making lines at the
// end of the buffer.
TEST(PasteBuffer, BoxKillAndUnkill)
{
    text_fixture f({"abcdefgh", "ijklmnop", "qrstuvwx", "zz"});
    editing_setup.box_cut = true;
    f.at(1, 2);
    f.key(KEY_SELECT);
    f.at(3, 4);
    EXPECT_EQ(f.reverse_of(2, 10), "..###.....");
    EXPECT_EQ(f.reverse_of(3, 10), "..###.....");
    EXPECT_EQ(f.reverse_of(4, 10), "..###.....");
    f.expect_screen_consistent("box highlighted");
    f.key(KEY_KILL);
    EXPECT_EQ(f.text(), (lines_t{"abfgh", "ijnop", "qrvwx", "zz"}));
    EXPECT_EQ(block_lines(&model.paste_buffer), (lines_t{"cde", "klm", "stu"}));
    EXPECT_EQ(f.cursor(), std::make_pair(1, 2));
    EXPECT_EQ(f.reverse_of(3, 10), "..........");
    f.at(4, 1);
    f.key(KEY_UNKILL);
    EXPECT_EQ(f.text(), (lines_t{"abfgh", "ijnop", "qrvwx", "zcdez", " klm", " stu"}));
    EXPECT_EQ(f.cursor(), std::make_pair(4, 1));
    EXPECT_FALSE(editing.box_paste_pending);
    f.expect_screen_consistent("box unkilled");
}

// A rectangle put back far to the right pads every shorter row out to its
// column: when those blanks would exceed the memory left, the unkill fails
// as a command before it starts, even without a count.
TEST(PasteBuffer, ARectangleWhosePaddingWouldNotFitIsRefused)
{
    lines_t lines = {std::string(70000, 'x')};
    text_fixture f(lines);
    editing_setup.box_cut = true;
    std::string rows;
    for (int i = 0; i < 1000; i++)
        rows += i ? "\na" : "a";
    fill_block(&model.paste_buffer, rows.c_str(), 1);
    f.at(1, 70000);
    base.memory_limit = 1 << 20;
    console_memory_queue_keys(" "); // puts the message away
    f.key(KEY_UNKILL);
    base.memory_limit = 0;
    EXPECT_EQ(console_memory_keys_left(), 0); // a message was shown
    EXPECT_EQ(f.text(), lines);
    EXPECT_FALSE(editing.box_paste_pending);
}

TEST(PasteBuffer, BoxModeIsRefusedInBinaryBuffers)
{
    for (int kind : {KIND_BINARY, KIND_HEX}) {
        text_fixture f({"0123456789", "abcdefghij"}, 24, 80, kind);
        editing_setup.box_cut = true;
        fill_block(&model.paste_buffer, "old", 1);
        f.at(2, 3);
        for (int key : {KEY_KILL, KEY_APPEND}) {
            windows.select_line = f.line(1);
            windows.select_offset = 0;
            console_memory_queue_keys("x"); // the key the message waits for
            f.key(key);
            EXPECT_EQ(windows.select_line, nullptr);
            EXPECT_EQ(console_memory_keys_left(), 0) << "the message waited for a key";
        }
        EXPECT_EQ(f.text(), (lines_t{"0123456789", "abcdefghij"}));
        EXPECT_EQ(block_lines(&model.paste_buffer), (lines_t{"old"}));
        // A pending paste is no rectangle there either.
        fill_block(&model.paste_buffer, "A\nB", 1);
        f.at(1, 2);
        f.key(KEY_UNKILL);
        EXPECT_EQ(f.text(), (lines_t{"01A", "B23456789", "abcdefghij"}));
        f.expect_screen_consistent("binary");
    }
}

// ---------------------------------------------------------------------------
// Counted cuts and undelete

TEST(CountedCuts, EachCutWithACountAndItsUndelete)
{
    const lines_t lines = {"alpha beta gamma", "second line", "third"};
    struct {
        int cut, undelete;
        int line, offset, n;
        text_block* buffer;
        lines_t after_cut;           // insert mode
        lines_t kept;                // insert mode: the last unit
        lines_t after_undelete;      // insert mode
        int undo_line, undo_offset;  // insert mode, after undelete
        lines_t kept_overstrike;     // overstrike mode: all n units
    } cases[] = {
        {KEY_DELETE_CHARACTER, KEY_UNDELETE_CHARACTER, 1, 2, 3, &model.char_buffer,
         {"al beta gamma", "second line", "third"}, {"a"},
         {"ala beta gamma", "second line", "third"}, 1, 2, {"pha"}},
        {KEY_DELETE, KEY_UNDELETE_CHARACTER, 1, 5, 3, &model.char_buffer,
         {"al beta gamma", "second line", "third"}, {"p"},
         {"alp beta gamma", "second line", "third"}, 1, 3, {"pha"}},
        {KEY_DELETE_WORD, KEY_UNDELETE_WORD, 1, 0, 2, &model.word_buffer,
         {"gamma", "second line", "third"}, {"beta "},
         {"beta gamma", "second line", "third"}, 1, 0, {"alpha beta "}},
        {KEY_CONTROL_J, KEY_UNDELETE_WORD, 1, 11, 2, &model.word_buffer,
         {"gamma", "second line", "third"}, {"alpha "},
         {"alpha gamma", "second line", "third"}, 1, 6, {"alpha beta "}},
        {KEY_DELETE_LINE, KEY_UNDELETE_LINE, 1, 6, 2, &model.line_buffer,
         {"alpha third"}, {"second line", ""},
         {"alpha second line", "third"}, 1, 6, {"beta gamma", "second line", ""}},
        {KEY_DELETE_TO_END_OF_LINE, KEY_UNDELETE_LINE, 1, 6, 2, &model.line_buffer,
         {"alpha ", "third"}, {"second line"},
         {"alpha second line", "third"}, 1, 6, {"beta gamma", "second line"}},
        {KEY_CONTROL_X, KEY_UNDELETE_LINE, 2, 3, 2, &model.line_buffer,
         {"ond line", "third"}, {"alpha beta gamma", ""},
         {"alpha beta gamma", "ond line", "third"}, 2, 0, {"alpha beta gamma", "sec"}},
    };
    for (auto& c : cases) {
        std::string name = key_name(c.cut);
        {
            // Insert mode: the first n - 1 units are dropped.
            text_fixture f(lines);
            f.at(c.line, c.offset);
            f.key(c.cut, c.n);
            EXPECT_EQ(f.text(), c.after_cut) << name;
            EXPECT_EQ(block_lines(c.buffer), c.kept) << name;
            EXPECT_EQ(windows.table[0].modified, 1) << name;
            f.expect_screen_consistent(name + " cut");
            f.key(c.undelete);
            EXPECT_EQ(f.text(), c.after_undelete) << name;
            EXPECT_EQ(f.cursor(), std::make_pair(c.undo_line, c.undo_offset)) << name;
            f.expect_screen_consistent(name + " undeleted");
        }
        {
            // Count 1: the undelete restores the text and the cursor.
            text_fixture f(lines);
            f.at(c.line, c.offset);
            f.key(c.cut, 1);
            EXPECT_NE(f.text(), lines) << name;
            f.key(c.undelete);
            EXPECT_EQ(f.text(), lines) << name;
            EXPECT_EQ(f.cursor(), std::make_pair(c.line, c.offset)) << name;
            f.expect_screen_consistent(name + " once");
        }
        {
            // Overstrike: all n units, blanked in the text, and back again.
            text_fixture f(lines);
            editing_setup.overstrike = true;
            f.at(c.line, c.offset);
            f.key(c.cut, c.n);
            EXPECT_EQ(block_lines(c.buffer), c.kept_overstrike) << name;
            lines_t blanked = f.text();
            EXPECT_EQ(blanked.size(), lines.size()) << name;
            for (size_t i = 0; i < lines.size() && i < blanked.size(); i++)
                EXPECT_EQ(blanked[i].size(), lines[i].size()) << name;
            f.expect_screen_consistent(name + " blanked");
            f.key(c.undelete);
            EXPECT_EQ(f.text(), lines) << name;
            EXPECT_EQ(f.cursor(), std::make_pair(c.line, c.offset)) << name;
            f.expect_screen_consistent(name + " overstruck back");
        }
        {
            // "set-copy": all n units copied, nothing changes.
            text_fixture f(lines);
            f.at(c.line, c.offset);
            f.key(KEY_SET_COPY);
            f.key(c.cut, c.n);
            EXPECT_EQ(f.text(), lines) << name;
            EXPECT_EQ(block_lines(c.buffer), c.kept_overstrike) << name;
            EXPECT_EQ(f.cursor(), std::make_pair(c.line, c.offset)) << name;
            EXPECT_FALSE(editing.copy_pending) << name;
        }
    }
}

TEST(CountedCuts, NothingToCutFailsAndCountZeroDoesNothing)
{
    text_fixture f({"ab"});
    fill_block(&model.char_buffer, "kept", 1);
    f.key(KEY_DELETE, 1); // at the start of the buffer
    f.at(1, 1);
    f.key(KEY_DELETE_CHARACTER, 5);
    f.key(KEY_DELETE_CHARACTER, 0);
    EXPECT_EQ(f.text(), (lines_t{"ab"}));
    EXPECT_EQ(block_lines(&model.char_buffer), (lines_t{"kept"}));
    EXPECT_EQ(windows.table[0].modified, 0);
    f.at(2, 0);
    f.key(KEY_DELETE_CHARACTER);
    f.key(KEY_DELETE_LINE);
    f.key(KEY_DELETE_TO_END_OF_LINE);
    EXPECT_EQ(f.text(), (lines_t{"ab"}));
    EXPECT_EQ(windows.table[0].modified, 0);
    // "^U" is "^X" and sets modified.
    f.at(1, 2);
    f.key(KEY_CONTROL_U);
    EXPECT_EQ(f.text(), (lines_t{""}));
    EXPECT_EQ(block_lines(&model.line_buffer), (lines_t{"ab"}));
    EXPECT_EQ(windows.table[0].modified, 1);
}

// "set-copy" then "delete-line" copies the rest of the line and its line
// end; the text stays.
TEST(CountedCuts, SetCopyThenDeleteLine)
{
    text_fixture f({"one", "two"});
    f.at(1, 1);
    f.key(KEY_SET_COPY);
    f.key(KEY_DELETE_LINE);
    EXPECT_EQ(f.text(), (lines_t{"one", "two"}));
    EXPECT_EQ(block_lines(&model.line_buffer), (lines_t{"ne", ""}));
    EXPECT_EQ(f.cursor(), std::make_pair(1, 1));
}

// ---------------------------------------------------------------------------
// Typed text and line breaks

TEST(TypedText, TypingAtTheEndOfTheBufferMakesALastLine)
{
    for (bool overstrike : {false, true}) {
        text_fixture f({"abc"});
        editing_setup.overstrike = overstrike;
        f.at(2, 0);
        f.key('x');
        EXPECT_EQ(f.text(), (lines_t{"abc", "x"})) << overstrike;
        EXPECT_EQ(f.cursor(), std::make_pair(2, 1));
        f.key('y', 3);
        EXPECT_EQ(f.text(), (lines_t{"abc", "xyyy"}));
        f.expect_screen_consistent("typed");
        f.key('z', 0);
        EXPECT_EQ(f.text(), (lines_t{"abc", "xyyy"}));
        f.at(1, 1);
        f.key(KEY_SPECIAL_INSERT, 65);
        EXPECT_EQ(f.text()[0], overstrike ? "aAc" : "aAbc");
        EXPECT_EQ(windows.table[0].modified, 1);
    }
    text_fixture f({});
    f.key('q');
    EXPECT_EQ(f.text(), (lines_t{"q"}));
    f.expect_screen_consistent("empty buffer");
}

TEST(TypedText, ReturnWithAutoTabs)
{
    struct {
        bool auto_tabs, overstrike;
        int offset, n;
        lines_t expected;
        int to_line, to_offset;
    } cases[] = {
        {true, false, 4, 1, {"\t\tfo", "\t\to bar"}, 2, 2},
        {true, false, 1, 1, {"\t", "\t\tfoo bar"}, 2, 1},
        {true, false, 0, 1, {"", "\t\tfoo bar"}, 2, 0},
        {true, false, 4, 2, {"\t\tfo", "\t\t", "\t\to bar"}, 3, 2},
        {false, false, 4, 1, {"\t\tfo", "o bar"}, 2, 0},
        // Overstrike breaks nothing: the cursor goes down, lines are added
        // where the buffer ends.
        {true, true, 4, 1, {"\t\tfoo bar", ""}, 2, 0},
    };
    for (auto& c : cases) {
        text_fixture f({"\t\tfoo bar"});
        editing_setup.auto_tabs = c.auto_tabs;
        editing_setup.overstrike = c.overstrike;
        f.at(1, c.offset);
        f.key(KEY_RETURN, c.n);
        EXPECT_EQ(f.text(), c.expected) << c.offset << " " << c.n;
        EXPECT_EQ(f.cursor(), std::make_pair(c.to_line, c.to_offset)) << c.offset;
        EXPECT_EQ(windows.table[0].modified, 1);
        f.expect_screen_consistent("return");
    }
}

TEST(TypedText, OpenLineKeepsTheCursor)
{
    for (bool overstrike : {false, true}) {
        text_fixture f({"abc"});
        editing_setup.overstrike = overstrike;
        f.at(1, 1);
        f.key(KEY_OPEN_LINE, 2);
        EXPECT_EQ(f.text(), (lines_t{"a", "", "bc"}));
        EXPECT_EQ(f.cursor(), std::make_pair(1, 1));
        EXPECT_EQ(windows.table[0].modified, 1);
        f.expect_screen_consistent("open-line");
    }
}

// Auto wrap: typing past the margin moves the word before the cursor to a
// new line (through pushed keys) and types the character after it.
TEST(TypedText, AutoWrapBreaksBeforeTheWord)
{
    {
        text_fixture f({"aaaa bbbb cccc dddd"});
        editing_setup.auto_wrap = true;
        editing_setup.wrap_margin = 20;
        f.at(1, 19);
        f.key('e');
        EXPECT_EQ(f.text(), (lines_t{"aaaa bbbb cccc dddde"}));
        f.key('f');
        EXPECT_EQ(f.text(), (lines_t{"aaaa bbbb cccc", "ddddef"}));
        EXPECT_EQ(f.cursor(), std::make_pair(2, 6));
        f.expect_screen_consistent("wrapped");
    }
    {
        // In overstrike mode the character is typed where it is; the line
        // below is left alone.
        text_fixture f({"aaaa bbbb cccc dddd", "next line"});
        editing_setup.auto_wrap = true;
        editing_setup.overstrike = true;
        editing_setup.wrap_margin = 10;
        f.at(1, 12);
        f.key('X');
        EXPECT_EQ(f.text(), (lines_t{"aaaa bbbb ccXc dddd", "next line"}));
        EXPECT_EQ(pushed_key_count(), 0);
    }
    // A space never wraps; a word without a blank before it stays.
    text_fixture f({"abcdefghijklmnopqrstuvwxyz"});
    editing_setup.auto_wrap = true;
    editing_setup.wrap_margin = 20;
    f.at(1, 26);
    f.key(' ');
    f.key('x');
    EXPECT_EQ(f.text(), (lines_t{"abcdefghijklmnopqrstuvwxyz x"}));
}

// ---------------------------------------------------------------------------
// The select range on the screen

TEST(SelectRange, HighlightFollowsTheCursor)
{
    text_fixture f({"alpha", "beta", "gamma", "delta"});
    f.at(1, 2);
    f.key(KEY_SELECT);
    EXPECT_EQ(f.reverse_of(2, 8), "..#.....") << "the marker alone";
    f.at(3, 1);
    display_update();
    EXPECT_EQ(f.reverse_of(2, 8), "..####..") << "to the line end";
    EXPECT_EQ(f.reverse_of(3, 8), "#####...");
    EXPECT_EQ(f.reverse_of(4, 8), "#.......");
    EXPECT_EQ(f.reverse_of(5, 8), "........");
    int first = 0, last = 0;
    ASSERT_TRUE(get_pending_rows(&first, &last));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 4);
    f.expect_screen_consistent("stream");
    // Back above the start: the rows below go back to normal.
    f.at(1, 0);
    display_update();
    EXPECT_EQ(f.reverse_of(2, 8), "###.....");
    EXPECT_EQ(f.reverse_of(3, 8), "........");
    EXPECT_EQ(f.reverse_of(4, 8), "........");
    // At the start itself only the marker shows.
    f.at(1, 2);
    display_update();
    EXPECT_EQ(f.reverse_of(2, 8), "..#.....");
    EXPECT_FALSE(get_pending_rows(&first, &last));
    // An unchanged range costs no output.
    f.at(2, 3);
    display_update();
    term_flush();
    console_memory_take_output();
    display_update();
    term_flush();
    EXPECT_EQ(console_memory_take_output(), "");
    f.key(KEY_UNSELECT);
    for (int r = 2; r <= 5; r++)
        EXPECT_EQ(f.reverse_of(r, 8), "........") << r;
    f.expect_screen_consistent("unselected");
}

// Only the rows on the window are drawn: a start far above the window
// highlights from the first row; in a listing nothing is highlighted.
TEST(SelectRange, OnlyVisibleRowsAndNotInListings)
{
    lines_t lines;
    for (int i = 1; i <= 100; i++)
        lines.push_back("line " + std::to_string(i));
    text_fixture f(lines);
    f.key(KEY_SELECT);
    f.at(60, 2);
    display_update();
    int first = 0, last = 0;
    ASSERT_TRUE(get_pending_rows(&first, &last));
    EXPECT_EQ(first, view.first_row);
    EXPECT_EQ(last, view.cursor_row);
    EXPECT_EQ(f.reverse_of(view.first_row, 9), "########."); // with its line end
    EXPECT_EQ(f.reverse_of(view.cursor_row, 8), "##......");
    f.expect_screen_consistent("far");
    int before = 2;
    for (int i = 1; i < 60; i++)
        before += static_cast<int>(lines[static_cast<size_t>(i - 1)].size()) + 1;
    EXPECT_EQ(select_distance(), -before);
    set_window_kind(0, KIND_TEXT, true);
    display_update();
    EXPECT_FALSE(get_pending_rows(&first, &last));
    EXPECT_EQ(f.reverse_of(view.cursor_row, 8), "........");
}

// ---------------------------------------------------------------------------
// Performance

// Pasting a 100,000-line block and cutting it again costs time linear in the
// block and a bounded amount of screen output.
TEST(PastePerformance, HundredThousandLinesInAndOut)
{
    lines_t lines;
    for (int i = 1; i <= 40; i++)
        lines.push_back("line " + std::to_string(i));
    text_fixture f(lines);
    std::string big;
    for (int i = 0; i < 100000; i++)
        big += "pasted line " + std::to_string(i) + "\n";
    fill_block(&model.paste_buffer, big, 1);
    f.at(10, 2);
    term_flush();
    console_memory_take_output();
    auto start = std::chrono::steady_clock::now();
    f.key(KEY_SELECT);
    f.key(KEY_UNKILL);
    term_flush();
    size_t paste_bytes = console_memory_take_output().size();
    EXPECT_EQ(count_lines(windows.current_head), 40 + 100000);
    f.key(KEY_KILL);
    term_flush();
    size_t cut_bytes = console_memory_take_output().size();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(f.text(), lines);
    EXPECT_EQ(model.paste_buffer.line_count, 100001);
    std::printf("[ figures  ] 100,000-line paste: %zu bytes to the screen, cut: %zu bytes, "
                "both %.3f s\n", paste_bytes, cut_bytes, seconds);
    EXPECT_LT(paste_bytes, 8000u);
    EXPECT_LT(cut_bytes, 8000u);
    f.expect_screen_consistent("after");
}
