// Display columns of long lines: the positions kept for a long line give
// the same columns, offsets and renderings as a walk from the line's start,
// also after the line changes in place; a row's rendering is the part of
// the whole line's rendering that the row shows.
#include "buffer/buffer.h"
#include "editing/editing.h"
#include "tests/support/buffer_model.h"
#include "tests/support/clean_state.h"
#include "display/display.h"

#include <gtest/gtest.h>

#include <cstring>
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

// Single bytes of every kind, and runs of up to 300 tabs or printable
// bytes (which the walk crosses eight at a time).
std::string random_text(std::mt19937& random, int length)
{
    std::string text;
    const char pieces[] = "abc \t\x01\xe9\x7f";
    while (static_cast<int>(text.size()) < length) {
        if (random() % 4 == 0)
            text.append(random() % 300,
                        random() % 5 == 0 ? '\t' : static_cast<char>('!' + random() % 94));
        else
            text += pieces[random() % (sizeof pieces - 1)];
    }
    text.resize(static_cast<size_t>(length));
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

// UTF-8 text: pieces of known display (a character, a character with a
// combining mark, wide characters, a byte of no character, a cut sequence,
// a tab) make long lines; every character start has the column the pieces
// add up to, the motions step from start to start, and a row shows the
// columns asked for, a wide character cut by an edge as blanks.
TEST_F(columns_test, Utf8LinesGoByCharacters)
{
    struct piece {
        const char* bytes;
        int width; // -1: a tab
        int units; // characters it makes (each byte of a broken one is its own)
    };
    const piece pieces[] = {
        {"a", 1, 1},           {"\xc3\xa9", 1, 1},     {"\xce\xb1", 1, 1},
        {"\xe4\xb8\xad", 2, 1}, {"e\xcc\x81", 1, 1},   {"\xf0\x9f\x98\x80", 2, 1},
        {"\xff", 4, 1},        {"\xe2\x9c", 8, 2},     {"\t", -1, 1},
        {"\x01", 4, 1},        {"a run of plain words ", 21, 21}, // before "e" and a mark too
    };
    set_text_utf8(true);
    std::mt19937 random(1414);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string text;
        std::vector<int> starts;          // byte offset of each character
        std::vector<long long> positions; // its display position (0-based)
        long long position = 0;
        while (text.size() < 24000) {
            const piece& p = pieces[random() % (sizeof pieces / sizeof pieces[0])];
            int length = static_cast<int>(strlen(p.bytes));
            if (p.width < 0) {
                starts.push_back(static_cast<int>(text.size()));
                positions.push_back(position);
                position = position < 160 ? position + 8 - position % 8
                           : position < DEFAULT_RULER ? DEFAULT_RULER
                                                      : position - position % 8 + 8;
            } else {
                for (int u = 0; u < p.units; u++) {
                    starts.push_back(static_cast<int>(text.size()) + u * (length / p.units));
                    positions.push_back(position + u * (p.width / p.units));
                }
                position += p.width;
            }
            text += p.bytes;
        }
        line_record* line = new_line_text(text.data(), static_cast<int>(text.size()));
        for (size_t i = 0; i < starts.size(); i += 1 + random() % 7) {
            ASSERT_EQ(column_of_offset(line, starts[i]), positions[i] + 1) << "character " << i;
            int after = i + 1 < starts.size() ? starts[i + 1] : static_cast<int>(text.size());
            ASSERT_EQ(next_character(line, starts[i]), after) << "character " << i;
            ASSERT_EQ(previous_character(line, after), starts[i]) << "character " << i;
            int found = -1;
            offset_of_column(line, static_cast<int>(positions[i]) + 1, &found);
            ASSERT_EQ(found, starts[i]) << "character " << i;
        }
        for (int probe = 0; probe < 100; probe++) {
            int left = static_cast<int>(random() % position) + 1;
            char* out = nullptr;
            int shown = render_span(line, left, 40, &out);
            uint32_t cells[64];
            EXPECT_EQ(glyphs_of(out, cells, 64), shown) << "left " << left;
        }
        free_line(line);
    }
    // Cut by the edges: the halves of a wide character show as blanks.
    line_record* wide = new_line_text("a\xe4\xb8\xad" "b", 5);
    char* out = nullptr;
    EXPECT_EQ(render_span(wide, 3, 5, &out), 2);
    EXPECT_STREQ(out, " b");
    EXPECT_EQ(render_span(wide, 1, 2, &out), 2);
    EXPECT_STREQ(out, "a ");
    free_line(wide);
    set_text_utf8(false);
}
