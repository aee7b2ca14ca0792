// The shared data model: display columns and rendering, text blocks, and
// moving a window's state between its record and the working copies.
#include "buffer/buffer.h"
#include "display/display.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The record borrows the string's bytes and leaves flags at zero, so it doesn't own them. The
// string must outlive the record and stay unmodified; passing a temporary would leave text
// dangling.
line_record line_of(const std::string& text)
{
    line_record line{};
    line.length = static_cast<int>(text.size());
    line.text = const_cast<char*>(text.c_str());
    return line;
}

// Tabs follow whatever ruler the model holds at the call, so a set_tab_ruler before it changes the
// result. The copy is taken by count, not up to the first NUL.
std::string rendered(const std::string& text, bool visible_blanks = false)
{
    char* out = nullptr;
    int count = render_line(static_cast<int>(text.size()), text.c_str(), model.tab_ruler,
                            model.tab_ruler_extent, &out, 0, visible_blanks);
    EXPECT_EQ(out[count], '\0');
    return std::string(out, static_cast<size_t>(count));
}

class BufferTest : public clean_state_test {};

} // namespace

TEST_F(BufferTest, ColumnsOfOffsets)
{
    // Offsets count from 0 and columns from 1. In "a\tb" the tab fills columns 2 to 8, so offset 2
    // is column 9. A coded byte takes four columns, as every byte does in hex: offset 3 of "ABCD"
    // is 3 * 4 + 1 = 13.
    struct {
        std::string text;
        int offset;
        int column;
        bool hex;
    } cases[] = {
        {"a\tb", 2, 9, false},
        {"x\x1b", 1, 2, false},
        {"x\x1by", 2, 6, false},
        {"\x80\xa0\xff", 3, 10, false}, // 128 and 255 are coded, 160 is not
        {"ABCD", 3, 13, true},
        {"\t\t", 2, 17, false},
        {"", 0, 1, false},
    };
    for (auto& c : cases) {
        model.hex_display = c.hex;
        line_record line = line_of(c.text);
        EXPECT_EQ(column_of_offset(&line, c.offset), c.column) << c.text;
    }
    model.hex_display = false;
}

TEST_F(BufferTest, OffsetsOfColumns)
{
    // The layout is a at 1, the tab at 2 to 8, b at 9, the code at 10 to 13 and z at 14. A column
    // inside a wide character gives that character's offset and first column; one past the text
    // gives the length, 5.
    std::string text = "a\tb\x01z";
    line_record line = line_of(text);
    struct {
        int column;
        int offset;
        int first_column;
    } cases[] = {
        {1, 0, 1}, {2, 1, 2}, {8, 1, 2}, {9, 2, 9}, {10, 3, 10}, {13, 3, 10}, {14, 4, 14},
        {15, 5, 15}, {40, 5, 15},
    };
    for (auto& c : cases) {
        int offset = -1;
        column_span span = offset_of_column(&line, c.column, &offset);
        EXPECT_EQ(offset, c.offset) << c.column;
        EXPECT_EQ(span.first_column, c.first_column) << c.column;
    }
    model.hex_display = true;
    int offset = -1;
    // Hex cells are four columns wide, so column 7 lies in the second cell, 5 to 8.
    column_span span = offset_of_column(&line, 7, &offset);
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(span.first_column, 5);
    model.hex_display = false;
}

TEST_F(BufferTest, RenderingShowsCodesTabsAndVisibleBlanks)
{
    EXPECT_EQ(rendered("\xff"), "<ff>");
    EXPECT_EQ(rendered("\xa0"), "\xa0");
    EXPECT_EQ(rendered("a\tb"), "a       b");
    // The explicit length keeps the leading NUL, which would otherwise end the literal.
    EXPECT_EQ(rendered(std::string("\0x", 2)), "<00>x");
    EXPECT_EQ(rendered("a b", true), "a<20>b");
    EXPECT_EQ(rendered("\t", true), "<09>");
    model.hex_display = true;
    EXPECT_EQ(rendered("A\t"), "<41><09>");
    model.hex_display = false;

    // Past the ruler's extent the stops fall every 8 positions.
    std::string past(170, 'x');
    // From position 170 the next multiple of 8 is 176, so the tab adds six blanks.
    EXPECT_EQ(rendered(past + "\t").size(), 176u);

    // A ruler of its own: stops at 4 and 10, then every 8 beyond 12.
    const char ruler[] = "t   t     t ";
    set_tab_ruler(ruler, 12);
    EXPECT_EQ(next_tab_stop(0), 4);
    EXPECT_EQ(next_tab_stop(4), 10);
    EXPECT_EQ(next_tab_stop(10), 12);
    EXPECT_EQ(next_tab_stop(12), 16);
    // The four tabs stop at 4, 10, 12 and 16.
    EXPECT_EQ(rendered("\t\t\t\tx"), std::string(16, ' ') + "x");
    set_tab_ruler(nullptr, 0);
}

TEST_F(BufferTest, RenderBufferGrowsForLongLines)
{
    std::string text(100000, '\x01');
    // Each byte becomes the four characters "<01>".
    EXPECT_EQ(rendered(text).size(), 400000u);
    char* out = nullptr;
    render_line(1, "a", model.tab_ruler, model.tab_ruler_extent, &out, 1 << 20, false);
    EXPECT_STREQ(out, "a");
}

TEST_F(BufferTest, TextBlocks)
{
    text_block block;
    init_text_block(&block);
    set_block_text("", &block);
    EXPECT_EQ(block.line_count, 0);
    EXPECT_EQ(block.lines.next, &block.lines);

    set_block_text("hello", &block);
    ASSERT_EQ(block.line_count, 1);
    EXPECT_STREQ(block.lines.next->text, "hello");
    EXPECT_EQ(block.lines.next->flags, LINE_OWNS_TEXT);

    std::string abcdef = "abcdef";
    line_record source = line_of(abcdef);
    // The end offset is exclusive: 2 to 4 takes "cd", and 3 to 3 appends an empty piece with null
    // text.
    append_piece(&block, &source, 2, 4);
    append_piece(&block, &source, 3, 3);
    EXPECT_STREQ(block.lines.prev->prev->text, "cd");
    EXPECT_EQ(block.lines.prev->length, 0);
    EXPECT_EQ(block.lines.prev->text, nullptr);
    EXPECT_EQ(block.lines.prev->flags, 0);
    EXPECT_EQ(block.line_count, 1); // the caller counts pieces
    clear_text_block(&block);
    EXPECT_EQ(block.lines.next, &block.lines);
    EXPECT_EQ(block.line_count, 0);
}
