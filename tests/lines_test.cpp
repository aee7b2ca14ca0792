// The line layer: byte insertion, overwriting and removal, splitting and
// joining, with the rules by which marks, the select range start, the
// working copies and held lines follow the text; copying lines and line
// lists between buffer kinds; the column edges of rectangles; the
// record-number cache kept right through all of it.
#include "editing/editing.h"
#include "display/display.h"
#include "tests/support/buffer_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct line_layer : ::testing::Test {
    void SetUp() override { model_start({"abcdefghij", "second", "third"}); }
    void TearDown() override { model_finish(); }

    static void set_marks(line_record* line, const std::vector<int>& offsets)
    {
        editing.mark_count = 0;
        for (int offset : offsets)
            editing.marks[editing.mark_count++] = {0, line, offset};
    }
    static std::vector<int> mark_offsets(const line_record* line)
    {
        std::vector<int> offsets;
        for (int i = 0; i < editing.mark_count; i++)
            offsets.push_back(editing.marks[i].line == line ? editing.marks[i].offset : -1);
        return offsets;
    }
    static std::string text_of(const line_record* line)
    {
        return std::string(line->text ? line->text : "", static_cast<size_t>(line->length));
    }
};

} // namespace

TEST_F(line_layer, RemovedBytesMoveMarksAndTheSelectStartByTheirOwnRules)
{
    struct {
        int from, to;
        std::vector<int> marks, marks_after;
        int select, select_after;
    } cases[] = {
        // Bytes 2 to 4: a mark inside goes to the byte before, one exactly
        // at the start too, while the select start there stays.
        {2, 5, {3, 5, 7, 2}, {1, 2, 4, 1}, 2, 2},
        {2, 5, {0, 10}, {0, 7}, 3, 1},
        {2, 5, {1}, {1}, 5, 2},
        {2, 5, {}, {}, 9, 6},
        // From the start of the line: inside goes to 0.
        {0, 3, {0, 1, 3, 5}, {0, 0, 0, 2}, 0, 0},
        {0, 3, {}, {}, 1, 0},
        {0, 3, {}, {}, 3, 0},
        // Nothing removed: nothing moves, the record stays.
        {4, 4, {4, 5}, {4, 5}, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("remove " + std::to_string(c.from) + ".." + std::to_string(c.to));
        model_finish();
        model_start({"abcdefghij", "second"});
        line_record* line = line_at(0);
        line_record* before = line;
        set_marks(line, c.marks);
        windows.select_line = line;
        windows.select_offset = c.select;
        remove_bytes(&line, c.from, c.to);
        std::string expected = "abcdefghij";
        expected.erase(static_cast<size_t>(c.from), static_cast<size_t>(c.to - c.from));
        EXPECT_EQ(text_of(line), expected);
        EXPECT_EQ(line_at(0), line);
        EXPECT_EQ(mark_offsets(line), c.marks_after);
        EXPECT_EQ(windows.select_line, line);
        EXPECT_EQ(windows.select_offset, c.select_after);
        EXPECT_EQ(view.current_line, line); // the working copies follow
        EXPECT_EQ(view.top_line, line);
        if (c.from == c.to) {
            EXPECT_EQ(line, before);
        }
        EXPECT_EQ(check_buffer(), "");
    }
}

TEST_F(line_layer, InsertedBytesPushOnlyWhatLiesAfterTheInsertionPoint)
{
    line_record* line = line_at(0);
    set_marks(line, {0, 3, 4, 10});
    windows.select_line = line;
    windows.select_offset = 3;
    insert_bytes(&line, 3, "XY", 2);
    EXPECT_EQ(text_of(line), "abcXYdefghij");
    EXPECT_EQ(mark_offsets(line), (std::vector<int>{0, 3, 6, 12}));
    EXPECT_EQ(windows.select_offset, 3);
    windows.select_offset = 4;
    insert_bytes(&line, 3, "-", 1);
    EXPECT_EQ(windows.select_offset, 5);
    EXPECT_EQ(line->flags & LINE_OWNS_TEXT, LINE_OWNS_TEXT);
    EXPECT_EQ(line->text[line->length], '\0');
    line_record* same = line;
    insert_bytes(&line, 2, "zz", 0);
    EXPECT_EQ(line, same);
    EXPECT_EQ(check_buffer(), "");
}

TEST_F(line_layer, AGrowingLineKeepsItsRecordAndSpareRoom)
{
    // A line whose text lies in a file image gets text of its own; the
    // image is never written to.
    char image[] = "image\nrest";
    line_record* loaded = new_line();
    loaded->text = image;
    loaded->length = 5;
    insert_line_after(loaded, windows.current_head->prev);
    line_record* line = loaded;
    insert_bytes(&line, 5, "!", 1);
    EXPECT_EQ(line, loaded);
    EXPECT_EQ(text_of(line), "image!");
    EXPECT_STREQ(image, "image\nrest");
    // Typed byte by byte, a line is copied a bounded number of times: the
    // text moves only when its room runs out.
    int moves = 0;
    const char* text = line->text;
    for (int i = 0; i < 100000; i++) {
        insert_bytes(&line, line->length, "x", 1);
        if (line->text != text)
            moves++;
        text = line->text;
    }
    EXPECT_EQ(line, loaded);
    EXPECT_EQ(line->length, 100006);
    EXPECT_LT(moves, 40);
    // Inserting the line's own bytes into it copies them first.
    line = line_at(0);
    insert_bytes(&line, 0, line->text + 7, 3);
    EXPECT_EQ(text_of(line), "hijabcdefghij");
    EXPECT_EQ(check_buffer(), "");
}

TEST_F(line_layer, OverwritingKeepsTheRecordAndExtendsTheLine)
{
    line_record* line = line_at(1); // "second"
    line_record* record = line;
    overwrite_bytes(&line, 1, "EC", 2);
    EXPECT_EQ(line, record);
    EXPECT_EQ(text_of(line), "sECond");
    overwrite_bytes(&line, 4, "XYZW", 4);
    EXPECT_EQ(line, record);
    EXPECT_EQ(text_of(line), "sECoXYZW");
    EXPECT_EQ(line->text[line->length], '\0');
    // At the line's end it is an insertion, which grows the record too.
    overwrite_bytes(&line, 8, "!", 1);
    EXPECT_EQ(line, record);
    EXPECT_EQ(text_of(line), "sECoXYZW!");
    EXPECT_EQ(line_at(1), line);

    // Text that is not the line's own (a file image) is not written to.
    char image[] = "image\nrest";
    line_record* loaded = new_line();
    loaded->text = image;
    loaded->length = 5;
    insert_line_after(loaded, windows.current_head->prev);
    overwrite_bytes(&loaded, 0, "I", 1);
    EXPECT_EQ(text_of(loaded), "Image");
    EXPECT_STREQ(image, "image\nrest");
    EXPECT_EQ(loaded->flags & LINE_OWNS_TEXT, LINE_OWNS_TEXT);
    EXPECT_EQ(check_buffer(), "");
}

TEST_F(line_layer, SplittingMovesMarksAtTheSplitButNotTheSelectStart)
{
    line_record* line = line_at(0);
    set_marks(line, {3, 2, 5, 10});
    windows.select_line = line;
    windows.select_offset = 3;
    split_line(&line, 3);
    line_record* second = line->next;
    EXPECT_EQ(text_of(line), "abc");
    EXPECT_EQ(text_of(second), "defghij");
    EXPECT_EQ(line_at(0), line);
    EXPECT_EQ(line_at(1), second);
    EXPECT_EQ(editing.marks[0].line, second);
    EXPECT_EQ(editing.marks[0].offset, 0);
    EXPECT_EQ(editing.marks[1].line, line);
    EXPECT_EQ(editing.marks[1].offset, 2);
    EXPECT_EQ(editing.marks[2].line, second);
    EXPECT_EQ(editing.marks[2].offset, 2);
    EXPECT_EQ(editing.marks[3].offset, 7);
    EXPECT_EQ(windows.select_line, line);
    EXPECT_EQ(windows.select_offset, 3);
    EXPECT_EQ(second->text[second->length], '\0');

    // A select start after the split goes with the second part.
    windows.select_offset = 2;
    line_record* third = line_at(2);
    windows.select_line = third;
    windows.select_offset = 4;
    split_line(&third, 1);
    EXPECT_EQ(windows.select_line, third->next);
    EXPECT_EQ(windows.select_offset, 3);
    EXPECT_EQ(buffer_text(), (model_text{"abc", "defghij", "s", "econd", "third"}));

    // At the end of the buffer: a new empty last line, which the reference gets.
    line_record* end = windows.current_head;
    split_line(&end, 0);
    EXPECT_NE(end, windows.current_head);
    EXPECT_EQ(windows.current_head->prev, end);
    EXPECT_EQ(end->length, 0);
    EXPECT_EQ(buffer_text().size(), 6u);
    EXPECT_EQ(check_buffer(), "");
}

TEST_F(line_layer, JoiningCarriesReferencesOfBothLines)
{
    line_record* line = line_at(0);
    line_record* next = line->next;
    editing.mark_count = 2;
    editing.marks[0] = {0, line, 4};
    editing.marks[1] = {0, next, 2};
    windows.select_line = next;
    windows.select_offset = 6;
    view.bottom_line = next;
    hold_line(&next);
    join_with_next(&line);
    EXPECT_EQ(text_of(line), "abcdefghijsecond");
    EXPECT_EQ(next, line); // the held reference followed
    let_go_line(&next);
    EXPECT_EQ(view.bottom_line, line);
    EXPECT_EQ(editing.marks[0].line, line);
    EXPECT_EQ(editing.marks[0].offset, 4);
    EXPECT_EQ(editing.marks[1].line, line);
    EXPECT_EQ(editing.marks[1].offset, 12);
    EXPECT_EQ(windows.select_offset, 16);
    EXPECT_EQ(buffer_text(), (model_text{"abcdefghijsecond", "third"}));

    // The last line: a non-empty one stays, an empty one goes and its
    // references go to the end of the buffer.
    line_record* last = line_at(1);
    join_with_next(&last);
    EXPECT_EQ(buffer_text(), (model_text{"abcdefghijsecond", "third"}));
    line_record* empty = windows.current_head;
    split_line(&empty, 0);
    view.current_line = empty;
    windows.select_line = empty;
    editing.marks[0] = {0, empty, 0};
    join_with_next(&empty);
    EXPECT_EQ(empty, windows.current_head);
    EXPECT_EQ(view.current_line, windows.current_head);
    EXPECT_EQ(windows.select_line, windows.current_head);
    EXPECT_EQ(windows.select_offset, 0);
    EXPECT_EQ(editing.marks[0].line, windows.current_head);
    EXPECT_EQ(buffer_text(), (model_text{"abcdefghijsecond", "third"}));
    view.current_line = view.top_line = windows.current_head->next;
    view.cursor_row = view.first_row;
    win_bottom_line(0);
    EXPECT_EQ(check_buffer(), "");
}

TEST_F(line_layer, CopiesAndKindConversion)
{
    line_record* copy = copy_line(line_at(1));
    EXPECT_EQ(text_of(copy), "second");
    EXPECT_NE(copy->text, line_at(1)->text);
    EXPECT_EQ(copy->next, copy);
    free_line(copy);

    // format: the source's FORMAT_* bits; cr_lines: its lines (bit i for
    // line i) read with a CR LF end.
    struct {
        model_text source;
        int source_kind, destination_kind;
        model_text expected;
        int format = 0;
        unsigned cr_lines = 0;
    } cases[] = {
        {{"ab"}, KIND_TEXT, KIND_BINARY, {"ab\n"}},
        {{"ab"}, KIND_BINARY, KIND_TEXT, {"ab\n"}},
        {{"ab", ""}, KIND_TEXT, KIND_TEXT, {"ab", ""}},
        {{"ab", "cd"}, KIND_HEX, KIND_HEX, {"ab", "cd"}},
        {{"ab", "cd"}, KIND_BINARY, KIND_HEX, {"ab", "cd"}}, // the same records
        {{std::string(40, 'x'), "y"}, KIND_TEXT, KIND_HEX,
         {std::string(32, 'x'), std::string(8, 'x') + "\ny\n"}},
        {{std::string(31, 'z')}, KIND_TEXT, KIND_BINARY, {std::string(31, 'z') + "\n"}},
        {{}, KIND_TEXT, KIND_BINARY, {}},
        // A copy of text keeps the file's layout; a binary copy holds the
        // bytes the text is written as.
        {{"ab", "cd"}, KIND_TEXT, KIND_TEXT, {"ab", "cd"}, FORMAT_MIXED | FORMAT_NO_FINAL_END, 1},
        {{"ab", "cd"}, KIND_TEXT, KIND_BINARY, {"ab\r\ncd\r\n"}, FORMAT_CRLF},
        {{"ab", "cd"}, KIND_TEXT, KIND_HEX, {"ab\r\ncd"}, FORMAT_MIXED | FORMAT_NO_FINAL_END, 1},
        {{"a", "b"}, KIND_TEXT, KIND_BINARY, {std::string("\xFF\xFE" "a\0\n\0b\0\n\0", 10)},
         FORMAT_UTF16},
    };
    for (const auto& c : cases) {
        line_record* source = new_head();
        set_buffer_format(source, c.format);
        unsigned bit = 1;
        for (const std::string& text : c.source) {
            line_record* line = new_line_text(text.data(), static_cast<int>(text.size()));
            if (c.cr_lines & bit)
                line->flags |= LINE_CR_END;
            insert_line_after(line, source->prev);
            bit <<= 1;
        }
        line_record* destination = new_head();
        insert_line_after(new_line_text("old", 3), destination);
        int count = copy_line_list(source, destination, c.source_kind, c.destination_kind);
        if (c.source_kind == KIND_TEXT && c.destination_kind == KIND_TEXT) {
            EXPECT_EQ(buffer_format(destination), c.format);
        }
        model_text got;
        bit = 1;
        for (line_record* line = destination->next; line != destination; line = line->next) {
            got.push_back(text_of(line));
            if (c.destination_kind == KIND_TEXT) {
                EXPECT_EQ((line->flags & LINE_CR_END) != 0, (c.cr_lines & bit) != 0);
            }
            bit <<= 1;
            EXPECT_EQ(line->flags & LINE_OWNS_TEXT, LINE_OWNS_TEXT);
            EXPECT_EQ(line->text[line->length], '\0');
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(count, static_cast<int>(c.expected.size()));
        free_line_list(source);
        free_line_list(destination);
    }
}

// A rectangle's edge at a column: only a tab or coded byte that the edge
// cuts in two becomes blanks, only a line that ends before the column is
// padded (and only when asked), and marks keep their display columns.
TEST_F(line_layer, OpeningAColumnWidensOnlyTheByteItCutsAndPadsOnlyWhatIsMissing)
{
    struct {
        const char* name;
        std::string text;
        int column;
        bool pad;
        std::string after;
        int offset;
    } cases[] = {
        {"inside a tab", "a\tb\x01", 5, true, "a       b\x01", 4},
        {"at a tab's start", "a\tb", 2, true, "a\tb", 1},
        {"after a tab", "a\tb", 9, true, "a\tb", 2},
        {"inside a coded byte", "a\x01" "b\t", 3, false, "a    b\t", 2},
        {"inside an upper coded byte", "\x85z", 4, false, "    z", 3},
        {"beyond the end, padded", "ab", 6, true, "ab   ", 5},
        {"beyond the end, not padded", "ab", 6, false, "ab", 2},
        {"just after the end", "abc", 4, true, "abc", 3},
        {"empty line", "", 5, true, "    ", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model_finish();
        model_start({c.text, "next"});
        line_record* line = line_at(0);
        std::vector<int> columns;
        for (int offset = 0; offset <= static_cast<int>(c.text.size()); offset++)
            columns.push_back(column_of_offset(line, offset));
        std::vector<int> offsets;
        for (int offset = 0; offset <= static_cast<int>(c.text.size()) && offset < MAX_MARKS;
             offset++)
            offsets.push_back(offset);
        set_marks(line, offsets);
        EXPECT_EQ(open_column(&line, c.column, c.pad), c.offset);
        EXPECT_EQ(text_of(line), c.after);
        EXPECT_EQ(line_at(0), line);
        for (int i = 0; i < editing.mark_count; i++) {
            EXPECT_EQ(editing.marks[i].line, line);
            EXPECT_EQ(column_of_offset(line, editing.marks[i].offset), columns[i]) << "mark " << i;
        }
        EXPECT_EQ(check_buffer(), "");
    }
}

// Widening a run of bytes turns each tab and coded byte in it into blanks
// and nothing else, and every mark keeps its display column.
TEST_F(line_layer, WideningBytesKeepsEveryMarksColumn)
{
    model_finish();
    const std::string text = "a\tb\x01" "c\td\x7f";
    model_start({text});
    line_record* line = line_at(0);
    std::vector<int> columns, offsets;
    for (int offset = 0; offset <= 7; offset++) {
        offsets.push_back(offset);
        columns.push_back(column_of_offset(line, offset));
    }
    set_marks(line, offsets);
    EXPECT_EQ(widen_bytes(&line, 1, 6), 16);
    EXPECT_EQ(text_of(line), "a       b    c  d\x7f");
    for (int i = 0; i < editing.mark_count; i++)
        EXPECT_EQ(column_of_offset(line, editing.marks[i].offset), columns[i]) << "mark " << i;
    line_record* same = line;
    EXPECT_EQ(widen_bytes(&line, 0, 3), 3); // nothing wide left there: the record stays
    EXPECT_EQ(line, same);
    EXPECT_EQ(check_buffer(), "");
}

// Reading a rectangle's piece leaves the line alone: whole bytes come as
// they are, a crossed edge gives blanks, the room beyond the end blanks.
TEST_F(line_layer, ColumnsOfALineComeWholeBytesAndBlanksAtCutEdges)
{
    struct {
        std::string text;
        int first, last;
        std::string piece;
    } cases[] = {
        {"a\tb\x01" "c", 1, 14, "a\tb\x01" "c"},
        {"a\tb", 3, 5, "   "},
        {"a\tbc", 5, 10, "    bc"},
        {"a\x01" "b", 2, 10, "\x01" "b    "},
        {"a\x01" "b", 3, 6, "   b"},
        {"\xc3\xa9t\xe9", 1, 3, "\xc3\xa9t"},
        {"ab", 4, 6, "   "},
        {"", 1, 1, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.first) + ".." + std::to_string(c.last));
        line_record* line = new_line_text(c.text.data(), static_cast<int>(c.text.size()));
        text_block block;
        init_text_block(&block);
        append_columns(&block, line, c.first, c.last);
        EXPECT_EQ(text_of(line), c.text);
        ASSERT_NE(block.lines.next, &block.lines);
        EXPECT_EQ(text_of(block.lines.next), c.piece);
        clear_text_block(&block);
        free_line(line);
    }
}

TEST_F(line_layer, TheLineNumberStaysRightWhileLinesComeAndGo)
{
    model_finish();
    model_text lines;
    for (int i = 0; i < 20; i++)
        lines.push_back("line " + std::to_string(i));
    model_start(lines);
    auto check = [](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(current_line_number(), index_of(view.current_line) + 1);
    };
    view.current_line = line_at(10);
    check("start");
    line_record* line = line_at(3);
    split_line(&line, 2); // a line more above the cursor
    check("split above");
    line = line_at(3);
    join_with_next(&line);
    check("join above");
    line = view.current_line;
    remove_bytes(&line, 0, 2); // the cursor's line itself is replaced
    check("cursor line replaced");
    line = line_at(9);
    join_with_next(&line); // the cursor's line is joined onto the one above
    check("cursor line joined away");
    line = view.current_line;
    split_line(&line, 1);
    check("cursor line split");
    view.current_line = windows.current_head;
    check("end of buffer");
    line = windows.current_head;
    split_line(&line, 0);
    check("new last line");
    view.current_line = view.top_line = windows.current_head->next;
    view.cursor_row = view.first_row;
    win_bottom_line(0);
}
