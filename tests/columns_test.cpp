// Display columns of long lines: the positions kept for a long line give
// the same columns, offsets and renderings as a walk from the line's start,
// also after the line changes in place; a row's rendering is the part of
// the whole line's rendering that the row shows.
#include "buffer/buffer.h"
#include "editing/editing.h"
#include "tests/support/buffer_model.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Walks the whole line: display position (0-based) before each byte's unit,
// under the default ruler, bytes mode.
struct reference {
    std::vector<long long> start; // start[i]: position where byte i's unit starts
    long long end = 0;
};

reference walk(const std::string& text)
{
    reference r;
    long long position = 0;
    for (unsigned char byte : text) {
        r.start.push_back(position);
        if (byte == '\t')
            position = position < 160 ? position + 8 - position % 8
                       : position < DEFAULT_RULER ? DEFAULT_RULER // the ruler's end is a stop
                                                  : position - position % 8 + 8;
        else if (is_coded_byte(byte))
            position += 4;
        else
            position++;
    }
    r.end = position;
    return r;
}

std::string random_text(std::mt19937& random, int length)
{
    std::string text;
    const char pieces[] = "abc \t\x01\xe9\x7f";
    for (int i = 0; i < length; i++)
        text += pieces[random() % (sizeof pieces - 1)];
    return text;
}

std::string whole_rendering(const line_record* line)
{
    char* out = nullptr;
    int count = render_line(line->length, line->text, model.tab_ruler, model.tab_ruler_extent,
                            &out, 0, false);
    return std::string(out, static_cast<size_t>(count));
}

std::string span(const line_record* line, int left, int columns)
{
    char* out = nullptr;
    int count = render_span(line, left, columns, &out);
    std::string text(out);
    EXPECT_EQ(static_cast<int>(text.size()), count); // bytes mode: a byte per column
    return text;
}

class columns_test : public clean_state_test {};

} // namespace

TEST_F(columns_test, LongLinesAgreeWithAWalkFromTheirStart)
{
    std::mt19937 random(14);
    for (int round = 0; round < 6; round++) {
        std::string text = random_text(random, 20000 + static_cast<int>(random() % 30000));
        line_record* line = new_line_text(text.data(), static_cast<int>(text.size()));
        SCOPED_TRACE("round " + std::to_string(round));
        for (int change = 0; change < 4; change++) {
            reference r = walk(text);
            std::string shown = whole_rendering(line);
            // Offsets in a random order, so the kept positions are used
            // both ahead of and behind the last lookup.
            for (int probe = 0; probe < 200; probe++) {
                int offset = static_cast<int>(random() % (text.size() + 1));
                long long expected = offset < static_cast<int>(text.size()) ? r.start[offset] : r.end;
                ASSERT_EQ(column_of_offset(line, offset), expected + 1) << "offset " << offset;
                int column = static_cast<int>(random() % (r.end + 5)) + 1;
                int found = -1;
                column_span got = offset_of_column(line, column, &found);
                int want = static_cast<int>(text.size());
                for (size_t i = 0; i < text.size(); i++) {
                    long long end = i + 1 < text.size() ? r.start[i + 1] : r.end;
                    if (end >= column) {
                        want = static_cast<int>(i);
                        break;
                    }
                }
                ASSERT_EQ(found, want) << "column " << column;
                if (want < static_cast<int>(text.size())) {
                    EXPECT_EQ(got.first_column, r.start[want] + 1);
                }
                int left = static_cast<int>(random() % (r.end + 3)) + 1;
                std::string expected_span =
                    left - 1 < static_cast<int>(shown.size()) ? shown.substr(left - 1, 80) : "";
                ASSERT_EQ(span(line, left, 80), expected_span) << "left " << left;
            }
            // A change in place in the middle: what lies before it keeps
            // its positions, what follows is walked again.
            int at = static_cast<int>(random() % text.size());
            std::string piece = random_text(random, 1 + static_cast<int>(random() % 5000));
            char* grown = static_cast<char*>(allocate(text.size() + piece.size() + 1));
            text.insert(static_cast<size_t>(at), piece);
            memcpy(grown, text.data(), text.size() + 1);
            release(line->text);
            line->text = grown;
            line->length = static_cast<int>(text.size());
            note_line_text_changed(line, at);
        }
        free_line(line);
    }
}

TEST_F(columns_test, ARowRendersOnlyWhatItShowsOfACutUnit)
{
    line_record* line = new_line_text("ab\tc\x01z", 6);
    struct {
        int left, columns;
        std::string shown;
    } cases[] = {
        {1, 80, "ab      c<01>z"},
        {4, 3, "   "},     // inside the tab
        {10, 2, "<0"},     // the code cut on the right
        {12, 80, "1>z"},   // and on the left
        {15, 80, ""},      // past the end
        {14, 1, "z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(span(line, c.left, c.columns), c.shown) << c.left << "," << c.columns;
    model.hex_display = true;
    EXPECT_EQ(span(line, 3, 6), "1><62>");
    model.hex_display = false;
    free_line(line);
}

TEST_F(columns_test, TheRowOfAVeryLongLineIsDrawnFromWhereTheViewStands)
{
    // A line of 200,000 tabs: the end is 1.6 million columns away (the
    // default ruler's end at 161 is a stop of its own).
    model_start({std::string(200000, '\t'), "next"});
    EXPECT_EQ(move_to_line_end(1), 0);
    EXPECT_EQ(view.cursor_column, 168 + 8 * (200000 - 22) + 1);
    EXPECT_EQ(check_shadow(), "");
    model_finish();
}
