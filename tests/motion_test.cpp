// Cursor motion on small buffers: character, line, line-end, line-start and
// word motion at the ends of the buffer and with counts, the goal column,
// tabs and hex columns, going to a line, comparing and measuring positions,
// word steps in plain text, the record number cache of the position
// indicator against a plain count while lines come and go, and the keypad
// dispatch of the editing loop run in-process on the memory console.
#include "editing/editing.h"
#include "display/display.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/console_memory.h"
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"
#include "tests/support/buffer_model.h"
#include "tests/support/vt100.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A buffer of the given lines in window 0, rows 2..rows + 1, cursor at the
// start of the first line.
struct buffer_fixture {
    explicit buffer_fixture(const std::vector<std::string>& lines, int rows = 40)
    {
        reset_for_test();
        show_first_window(buffer_of(lines), "t.txt", KIND_TEXT, rows + 1);
    }
    ~buffer_fixture()
    {
        close_test_windows();
        reset_for_test();
    }

    // Line k (1-based); one past the last line is the end of the buffer.
    line_record* line(int k) const
    {
        line_record* l = windows.current_head->next;
        for (int i = 1; i < k && l != windows.current_head; i++)
            l = l->next;
        return l;
    }
    int number_of(const line_record* target) const
    {
        int k = 1;
        for (const line_record* l = windows.current_head->next;
             l != target && l != windows.current_head; l = l->next)
            k++;
        return k;
    }
    // The cursor at line k, offset; the window still starts at line 1.
    void at(int k, int offset) const
    {
        view.current_line = line(k);
        view.cursor_offset = offset;
        view.cursor_column = view.goal_column = column_of_offset(view.current_line, offset);
        view.cursor_row = view.first_row + k - 1;
    }
};

enum motion { RIGHT, LEFT, DOWN, UP, LINE_END, BY_LINE, WORD, CHARACTERS_RIGHT, CHARACTERS_LEFT };

int run(motion m, int n)
{
    switch (m) {
    case RIGHT: return move_right(n);
    case LEFT: return move_left(n);
    case DOWN: return move_down(n);
    case UP: cursor_up(n); return 0;
    case LINE_END: return move_to_line_end(n);
    case BY_LINE: return move_by_line(n);
    case WORD: return move_by_word(n);
    case CHARACTERS_RIGHT: return move_right_characters(n);
    case CHARACTERS_LEFT: return move_left_characters(n);
    }
    return 0;
}

const char* name_of(motion m)
{
    static const char* names[] = {"right", "left", "down", "up", "line-end", "by-line", "word",
                                  "characters right", "characters left"};
    return names[m];
}

} // namespace

TEST(Motion, MotionsStopAtTheEndsAndCountLineEnds)
{
    struct {
        std::vector<std::string> lines;
        int line, offset;  // start
        motion m;
        int direction, n;
        int to_line, to_offset, to_column;
        bool ok;
    } cases[] = {
        // Off the last line onto the end of the buffer, then no further.
        {{"ab", "cd"}, 2, 2, RIGHT, 1, 1, 3, 0, 1, true},
        {{"ab", "cd"}, 3, 0, RIGHT, 1, 1, 3, 0, 1, false},
        {{"abc", "de"}, 1, 1, RIGHT, 1, 4, 2, 1, 2, true},
        {{"abc", "de"}, 1, 1, RIGHT, 1, 0, 1, 1, 2, true},
        {{"abcdef"}, 1, 2, LEFT, 1, 5, 1, 0, 1, false},
        {{"abc", "de"}, 2, 1, LEFT, 1, 3, 1, 2, 3, true},
        {{"abc", "de"}, 2, 1, LEFT, 1, 0, 2, 1, 2, true},
        {{"abc", "de"}, 3, 0, LEFT, 1, 1, 2, 2, 3, true},
        {{"a\tb"}, 1, 1, RIGHT, 1, 1, 1, 2, 9, true},
        {{"x", "y"}, 1, 0, DOWN, 1, 3, 3, 0, 1, false},
        {{"x", "y"}, 3, 0, DOWN, 1, 1, 3, 0, 1, false},
        {{"abc", "def"}, 1, 1, DOWN, 1, 0, 1, 1, 2, true},
        {{"abc", "def"}, 1, 0, UP, 1, 1, 1, 0, 1, true},
        {{"abc", "def"}, 3, 0, UP, 1, 1, 2, 0, 1, true},
        // Line ends forward: to the end of this line, then of the next ones.
        {{"abc", "de"}, 1, 1, LINE_END, 1, 1, 1, 3, 4, true},
        {{"abc", "de"}, 1, 3, LINE_END, 1, 1, 2, 2, 3, true},
        {{"abc", "de"}, 1, 1, LINE_END, 1, 2, 2, 2, 3, true},
        {{"abc", "de"}, 2, 2, LINE_END, 1, 1, 3, 0, 1, true},
        {{"abc", "de"}, 3, 0, LINE_END, 1, 1, 3, 0, 1, false},
        // Backward from the middle of a line: the end of the line above.
        {{"abc", "de"}, 2, 1, LINE_END, -1, 1, 1, 3, 4, true},
        {{"abc", "de"}, 1, 1, LINE_END, -1, 1, 1, 1, 2, false},
        {{"abc", "def", "ghi"}, 1, 2, BY_LINE, 1, 2, 3, 0, 1, true},
        {{"abc", "def", "ghi"}, 2, 2, BY_LINE, -1, 1, 2, 0, 1, true},
        {{"abc", "def", "ghi"}, 2, 0, BY_LINE, -1, 1, 1, 0, 1, true},
        {{"abc", "def", "ghi"}, 3, 1, BY_LINE, -1, 2, 2, 0, 1, true},
        // Words: "foo, bar" from the f stops on the b; backward from the a
        // on the b, from the b on the f.
        {{"foo, bar"}, 1, 0, WORD, 1, 1, 1, 5, 6, true},
        {{"foo, bar"}, 1, 5, WORD, 1, 1, 1, 8, 9, true},
        {{"foo, bar", "baz"}, 1, 8, WORD, 1, 1, 2, 0, 1, true},
        {{"foo, bar", "baz"}, 1, 0, WORD, 1, 3, 2, 0, 1, true},
        {{"foo, bar"}, 1, 2, WORD, 1, 1, 1, 5, 6, true},
        {{"foo, bar"}, 2, 0, WORD, 1, 1, 2, 0, 1, false},
        {{"foo, bar"}, 1, 6, WORD, -1, 1, 1, 5, 6, true},
        {{"foo, bar"}, 1, 5, WORD, -1, 1, 1, 0, 1, true},
        {{"foo, bar"}, 1, 0, WORD, -1, 1, 1, 0, 1, false},
        {{"foo, bar", "  baz"}, 2, 2, WORD, -1, 1, 2, 0, 1, true},
        {{"foo, bar", "baz"}, 2, 0, WORD, -1, 1, 1, 8, 9, true},
        {{"foo, bar", "baz"}, 2, 2, WORD, -1, 3, 1, 5, 6, true},
        // The keypad's character motions: a count of 0 or less (the least
        // int too) moves nothing.
        {{"abc"}, 1, 1, CHARACTERS_RIGHT, 1, 2, 1, 3, 4, true},
        {{"abc"}, 1, 1, CHARACTERS_LEFT, 1, 1, 1, 0, 1, true},
        {{"abc"}, 1, 1, CHARACTERS_LEFT, 1, -2147483647 - 1, 1, 1, 2, true},
        {{"abc"}, 1, 1, CHARACTERS_RIGHT, 1, -2147483647 - 1, 1, 1, 2, true},
        {{"abc"}, 1, 1, CHARACTERS_LEFT, 1, -3, 1, 1, 2, true},
    };
    for (auto& c : cases) {
        buffer_fixture b(c.lines);
        b.at(c.line, c.offset);
        windows.direction = c.direction;
        int result = run(c.m, c.n);
        std::string label = std::string(name_of(c.m)) + " " + std::to_string(c.n) + " dir " +
                            std::to_string(c.direction) + " from " + std::to_string(c.line) + "," +
                            std::to_string(c.offset) + " of \"" + c.lines[0] + "\"";
        EXPECT_EQ(b.number_of(view.current_line), c.to_line) << label;
        EXPECT_EQ(view.cursor_offset, c.to_offset) << label;
        EXPECT_EQ(view.cursor_column, c.to_column) << label;
        EXPECT_EQ(view.cursor_row, view.first_row + c.to_line - 1) << label;
        if (c.m != UP) {
            EXPECT_EQ(result == 0, c.ok) << label;
        }
        if (c.m != DOWN && c.m != UP && c.m != BY_LINE) {
            EXPECT_EQ(view.goal_column, view.cursor_column) << label;
        }
    }
}

TEST(Motion, VerticalMotionKeepsTheGoalColumn)
{
    buffer_fixture b({"0123456789abc", "", "0123456789abc", "abc", ""});
    b.at(1, 9);
    move_down(1);
    EXPECT_EQ(view.current_line, b.line(2));
    EXPECT_EQ(view.cursor_column, 1);
    EXPECT_EQ(view.goal_column, 10);
    move_down(1);
    EXPECT_EQ(view.cursor_offset, 9);
    EXPECT_EQ(view.cursor_column, 10);
    move_down(1); // a short line: its end
    EXPECT_EQ(view.cursor_offset, 3);
    cursor_up(2);
    EXPECT_EQ(view.current_line, b.line(2));
    cursor_up(1);
    EXPECT_EQ(view.cursor_column, 10);

    // "^H" at column 1 of an empty line: column 1 of the line above,
    // whatever the goal was.
    b.at(4, 2);
    move_down(1);
    EXPECT_EQ(view.goal_column, 3);
    move_to_line_start(1);
    EXPECT_EQ(view.current_line, b.line(4));
    EXPECT_EQ(view.cursor_offset, 0);
    EXPECT_EQ(view.goal_column, 1);
    move_down(1); // the goal is column 1 now
    EXPECT_EQ(view.cursor_column, 1);
    // Not at column 1: the start of this line first; a count goes on up.
    b.at(3, 5);
    move_to_line_start(1);
    EXPECT_EQ(view.current_line, b.line(3));
    EXPECT_EQ(view.cursor_offset, 0);
    b.at(3, 5);
    move_to_line_start(3);
    EXPECT_EQ(view.current_line, b.line(1));
    EXPECT_EQ(view.cursor_offset, 0);
}

TEST(Motion, HexColumnsAreFourPerByte)
{
    buffer_fixture b({"ABCDEF", "GH"});
    model.hex_display = true;
    b.at(1, 0);
    move_right(3);
    EXPECT_EQ(view.cursor_column, 13);
    move_down(1); // goal 13 lies beyond "GH": its end
    EXPECT_EQ(view.cursor_offset, 2);
    EXPECT_EQ(view.cursor_column, 9);
}

TEST(Motion, GoToLineFillsTheWindow)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; i++)
        lines.push_back("line " + std::to_string(i));
    struct {
        int line, offset;
        int to_line, to_offset, top, row;
    } cases[] = {
        {100, 0, 31, 0, 22, 11}, // past the end: the last lines fill rows 2..10
        {29, 0, 29, 0, 22, 9},
        {5, 3, 5, 3, 2, 5},      // zone_top 5: three lines above
        {2, 0, 2, 0, 1, 3},
        {1, 99, 1, 6, 1, 2},     // the offset is cut to the line
        {0, 0, 1, 0, 1, 2},
    };
    for (auto& c : cases) {
        buffer_fixture b(lines, 10); // rows 2..11, zone 5..8
        go_to_line(c.line, c.offset);
        EXPECT_EQ(b.number_of(view.current_line), c.to_line) << c.line;
        EXPECT_EQ(view.cursor_offset, c.to_offset) << c.line;
        EXPECT_EQ(view.cursor_column, c.to_offset + 1) << c.line;
        EXPECT_EQ(b.number_of(view.top_line), c.top) << c.line;
        EXPECT_EQ(view.cursor_row, c.row) << c.line;
    }
    buffer_fixture empty({});
    go_to_line(3, 2);
    EXPECT_EQ(view.current_line, windows.current_head);
    EXPECT_EQ(view.top_line, windows.current_head);
}

// For every pair of positions of a small buffer (line ends and the end of
// the buffer included): the comparison, the distance, and that moving by
// the distance lands on the position.
TEST(Motion, ComparisonAndDistanceAgreeWithMotion)
{
    std::vector<std::string> lines = {"abc", "", "de", "f"};
    struct position {
        int line, offset, index;
    };
    std::vector<position> positions;
    int index = 0;
    for (int k = 1; k <= 4; k++)
        for (int o = 0; o <= static_cast<int>(lines[k - 1].size()); o++)
            positions.push_back({k, o, index++});
    positions.push_back({5, 0, index});
    for (const position& from : positions) {
        for (const position& to : positions) {
            buffer_fixture b(lines);
            b.at(from.line, from.offset);
            int side = compare_position(b.line(to.line), to.offset);
            int distance = distance_to(b.line(to.line), to.offset, side);
            int expected = to.index - from.index;
            std::string label = std::to_string(from.line) + "," + std::to_string(from.offset) +
                                " -> " + std::to_string(to.line) + "," + std::to_string(to.offset);
            EXPECT_EQ(side, expected > 0 ? 1 : expected < 0 ? -1 : 0) << label;
            EXPECT_EQ(distance, expected) << label;
            if (distance > 0) {
                EXPECT_EQ(move_right(distance), 0) << label;
            } else {
                EXPECT_EQ(move_left(-distance), 0) << label;
            }
            EXPECT_EQ(view.current_line, b.line(to.line)) << label;
            EXPECT_EQ(view.cursor_offset, to.offset) << label;
        }
    }
}

TEST(Motion, WordStepsInPlainText)
{
    reset_for_test();
    const std::string text = "foo, bar  baz";
    struct {
        int n, offset, direction, expected;
    } cases[] = {
        {1, 13, -1, 10}, {2, 13, -1, 5}, {3, 13, -1, 0}, {4, 13, -1, 0},
        {1, 10, -1, 5},  {1, 7, -1, 5},  {1, 0, -1, 0},  {1, 2, -1, 0},
        {1, 0, 1, 5},    {2, 0, 1, 10},  {3, 0, 1, 13},  {9, 0, 1, 13},
        {1, 3, 1, 5},    {1, 6, 1, 10},  {1, 13, 1, 13},
        {2147483647, 0, 1, 13}, {2147483647, 13, -1, 0}, // at once, not a step a count
    };
    for (auto& c : cases)
        EXPECT_EQ(word_offset_in_text(c.n, text.data(), static_cast<int>(text.size()), c.offset,
                                      c.direction),
                  c.expected)
            << c.n << " from " << c.offset << " dir " << c.direction;
    // The delimiters are a setting.
    set_word_delimiters(",", 1);
    EXPECT_EQ(word_offset_in_text(1, text.data(), static_cast<int>(text.size()), 0, 1), 4);
    reset_for_test();
}

// The record number walks from the line it last gave a number to: a move
// of d lines costs about 2d steps, not the size of the buffer.
TEST(LineNumber, WalksOnlyTheLinesMoved)
{
    std::vector<std::string> lines(100000, "x");
    buffer_fixture b(lines);
    EXPECT_EQ(current_line_number(), 1);
    b.at(50000, 0);
    EXPECT_EQ(current_line_number(), 50000);
    long long before = editing.line_number_steps;
    move_down(3);
    EXPECT_EQ(current_line_number(), 50003);
    cursor_up(5);
    EXPECT_EQ(current_line_number(), 49998);
    EXPECT_LE(editing.line_number_steps - before, 2 * (3 + 5) + 2);
    move_down(MOVE_ALL); // the end of the buffer counts as the line after the last
    EXPECT_EQ(current_line_number(), 100001);
    note_lines_changed();
    EXPECT_EQ(current_line_number(), 100001);
}

// Lines inserted, removed and replaced near and far from the cursor, with
// the notes the editing operations give: the cached number stays the true
// one.
TEST(LineNumber, StaysRightWhileLinesComeAndGo)
{
    std::vector<std::string> lines(200, "line");
    buffer_fixture b(lines);
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int round = 0; round < 2000; round++) {
        int total = count_lines(windows.current_head);
        int action = next(5);
        if (action == 0) { // move the cursor
            b.at(1 + next(total + 1), 0);
        } else if (action == 1) { // insert lines after a line, or at the start
            int k = next(total + 1); // 0: after the head
            line_record* after = k == 0 ? windows.current_head : b.line(k);
            int count = 1 + next(3);
            for (int i = 0; i < count; i++)
                insert_line_after(new_line_text("new", 3), after);
            note_lines_inserted(after, count);
        } else if (action == 2 && total > 3) { // remove lines
            int k = 1 + next(total - 2);
            int count = 1 + next(2);
            line_record* first = b.line(k);
            note_lines_removing(first, count);
            for (int i = 0; i < count; i++) {
                line_record* gone = first;
                first = first->next;
                if (view.current_line == gone)
                    view.current_line = gone->next;
                unlink_line(gone);
                free_line(gone);
            }
        } else if (action == 3 &&
                   view.current_line != windows.current_head) { // new record for a line
            line_record* old_line = view.current_line;
            line_record* replacement = new_line_text("changed", 7);
            insert_line_after(replacement, old_line);
            unlink_line(old_line);
            note_line_replaced(old_line, replacement);
            free_line(old_line);
            view.current_line = replacement;
        }
        ASSERT_EQ(current_line_number(), b.number_of(view.current_line)) << "round " << round;
    }
}

namespace {

// The console's way out of the loop: "^Z" and QUIT at the Command prompt
// ("y" when it asks whether the changes go).  What a pending "set-copy"
// was when the way out began is kept (the prompt itself clears it).
const char LEAVING_KEYS[] = "\x1aquit\ry\r";
size_t leaving_position = 0;
bool copy_pending_when_leaving = false;

int leaving_byte(void)
{
    if (leaving_position == 0)
        copy_pending_when_leaving = editing.copy_pending;
    if (leaving_position + 1 >= sizeof LEAVING_KEYS) {
        ADD_FAILURE() << "the loop did not end";
        abort();
    }
    return static_cast<unsigned char>(LEAVING_KEYS[leaving_position++]);
}

// The editing loop on a 24 x 80 memory console: the keys given are pushed
// (as commands push keys) and "^Z" with QUIT from the console ends the loop.
struct loop_fixture {
    std::vector<std::string> text_lines; // window 0's lines, opened when the editing runs
    // Window 0 on the lines, now (it opens when the editing runs otherwise,
    // so that messages shown before wait for no key).
    void open(int kind = KIND_TEXT, const char* name = "t.txt")
    {
        if (windows.count == 0)
            open_test_window(text_lines, name, kind, listing);
    }
    bool listing = false;                // window 0 shows a directory listing
    explicit loop_fixture(const std::vector<std::string>& lines, bool directory = false)
    {
        reset_for_test();
        start_vt100_terminal(24, 80);
        text_lines = lines;
        listing = directory;
    }
    ~loop_fixture()
    {
        close_test_windows();
        reset_for_test();
    }
    void run(const std::vector<std::pair<int, int>>& keys)
    {
        for (const auto& key : keys)
            push_key(static_cast<signed char>(key.first), key.second);
        leaving_position = 0;
        set_key_byte_source(leaving_byte);
        char name[NAME_SIZE] = "t.txt";
        if (windows.count == 0)
            open_test_window(text_lines, name, KIND_TEXT, listing);
        editing_loop(name, nullptr);
    }
    std::string row(int r) const // 1-based, trailing blanks kept
    {
        screen_view view = term_view();
        return std::string(view.chars + (r - 1) * view.columns, static_cast<size_t>(view.columns));
    }
};

} // namespace

// A listing takes the keys that move, mark, search, select and leave, and
// nothing else.
TEST(Dispatch, DirectoryListingsTakeTheirKeysOnly)
{
    const char* names[] = {
        "scroll-left", "scroll-right", "mark-spot", "return-to-spot", "find", "window-command",
        "gold-gold", "unselect", "enter-command", "move-to-top-of-file", "move-to-end-of-file",
        "delete-line", "find-next", "set-copy", "gold", "enter", "select", "move-by-section",
        "move-by-page", "kill", "set-direction-forward", "set-direction-backward",
        "move-by-character", "move-to-end-of-line", "move-by-word", "move-by-line", "move-left",
        "move-right", "move-down", "move-up", "^H", "^K", "return", "^W", "^Z", "space", "A", "B",
        "H", "a", "b", "h"};
    std::vector<bool> accepted(256, false);
    for (const char* name : names) {
        signed char code = 0;
        ASSERT_TRUE(key_code_of_name(name, &code)) << name;
        accepted[static_cast<size_t>(code + 128)] = true;
    }
    for (int code = -128; code < 128; code++)
        EXPECT_EQ(accepted_in_directory(static_cast<signed char>(code)),
                  accepted[static_cast<size_t>(code + 128)])
            << key_name(code);
}

// Every command clears a pending "set-copy" except the cuts that consume
// it and the few keys that leave it alone.  A cut that can act at the start
// of the buffer consumes it (it copies); one that cannot leaves it.
TEST(Dispatch, SetCopyWaitsOnlyForCuts)
{
    struct {
        int key;
        bool kept;
    } cases[] = {
        {KEY_MOVE_RIGHT, false}, {KEY_FIND_NEXT, false},          {KEY_SELECT, false},
        {KEY_UNKILL, false},     {'x', false},                    {KEY_GOLD_A, false},
        {KEY_CONTROL_H, true},   {KEY_CONTROL_W, true},           {KEY_RETURN, true},
        {KEY_KILL, true},        {KEY_DELETE_CHARACTER, false},   {KEY_DELETE, true},
        {KEY_CONTROL_X, true},   {KEY_DELETE_TO_END_OF_LINE, false}, {KEY_SET_COPY, true},
    };
    for (auto& c : cases) {
        loop_fixture f({"one", "two"});
        f.run({{KEY_SET_COPY, 1}, {c.key, 1}});
        EXPECT_EQ(copy_pending_when_leaving, c.kept) << key_name(c.key);
    }
}

TEST(Dispatch, SpotsGoldAndModified)
{
    {
        // Nine spots: the ninth is not remembered; the same spot twice is
        // forgotten again.
        loop_fixture f({"0123456789"});
        std::vector<std::pair<int, int>> keys;
        for (int i = 0; i < 9; i++) {
            keys.push_back({KEY_MARK_SPOT, 1});
            keys.push_back({KEY_MOVE_RIGHT, 1});
        }
        keys.push_back({KEY_MARK_SPOT, 1});
        keys.push_back({KEY_MARK_SPOT, 1});
        f.run(keys);
        EXPECT_EQ(editing.mark_count, MAX_MARKS);
        EXPECT_EQ(editing.marks[MAX_MARKS - 1].offset, 7);
    }
    {
        // "gold" writes at the cursor; "^U" sets modified even though it
        // cuts nothing here.
        loop_fixture f({"alpha", "beta gamma delta"});
        f.run({{KEY_MOVE_DOWN, 1}, {KEY_MOVE_RIGHT, 2}, {KEY_GOLD, 1}});
        EXPECT_EQ(view.cursor_offset, 2);
        EXPECT_EQ(f.row(3).substr(0, 23), "beThat was interesting.");
        EXPECT_EQ(term_view().reverse[2 * 80 + 2], 1);
        EXPECT_EQ(windows.table[0].modified, 0);
    }
    loop_fixture f({"alpha"});
    f.run({{KEY_CONTROL_U, 1}});
    EXPECT_EQ(windows.table[0].modified, 1);
}

// "move-to-end-of-file" (and "move-to-top-of-file") far from the end jumps: the window shows the
// buffer's last lines with the end-of-buffer row on its last row, as the
// motion down would leave it, and the record number comes from the line
// count without a walk over the lines.
TEST(Motion, TheEndOfALongBufferIsReachedWithoutWalkingIt)
{
    for (int lines : {5, 30, 100000}) {
        SCOPED_TRACE(std::to_string(lines) + " lines");
        model_text text;
        for (int i = 0; i < lines; i++)
            text.push_back("line " + std::to_string(i + 1));
        model_start(text);
        note_buffer_line_count(0, lines);
        EXPECT_EQ(current_line_number(), 1);
        long long before = editing.line_number_steps;
        dispatch_key(static_cast<signed char>(KEY_MOVE_TO_END_OF_FILE), 1);
        EXPECT_EQ(view.current_line, windows.current_head);
        EXPECT_EQ(current_line_number(), lines + 1);
        EXPECT_LE(editing.line_number_steps - before, 70);
        EXPECT_EQ(check_buffer(), "");
        if (lines > 23) {
            EXPECT_EQ(view.cursor_row, view.last_row);
            EXPECT_EQ(view.bottom_line, windows.current_head);
        }
        before = editing.line_number_steps;
        dispatch_key(static_cast<signed char>(KEY_MOVE_TO_TOP_OF_FILE), 1);
        EXPECT_EQ(current_line_number(), 1);
        EXPECT_LE(editing.line_number_steps - before, 70);
        EXPECT_EQ(check_buffer(), "");
        EXPECT_EQ(check_shadow(), "");
        dispatch_key(static_cast<signed char>(KEY_MOVE_TO_END_OF_FILE), 1);
        // Lines that come and go keep the count.
        dispatch_key(static_cast<signed char>(KEY_MOVE_UP), 2);
        dispatch_key(static_cast<signed char>(KEY_RETURN), 3);
        dispatch_key(static_cast<signed char>(KEY_DELETE_LINE), 1);
        EXPECT_EQ(buffer_line_count(), lines + 2);
        EXPECT_EQ(check_editing_state(), nullptr);
        EXPECT_EQ(check_shadow(), "");
        model_finish();
    }
}
