// Seeded random runs of insertions mixed with cuts on small buffers in a
// small window, against the plain model of tests/support: block insertion
// in every form (stream, overstrike, rectangle, both directions, at the end
// of the buffer), line breaks with and without auto indentation, open-line,
// typed runs, cuts into a block that is pasted back, kill / unkill of a
// select range in stream and box mode, and counted unkill.  After every step the text, the
// cursor, the references, the window and the shadow screen must agree with
// the model and with a full repaint.
#include "editing/editing.h"
#include "display/display.h"
#include "tests/support/buffer_model.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The line feed goes between lines and not after the last, so k lines hold k - 1 breaks. The lines
// "ab", "" give "ab\n", and a block of one line gives no break at all.
std::string joined(const model_text& lines)
{
    std::string flat;
    for (size_t i = 0; i < lines.size(); i++)
        flat += (i ? "\n" : "") + lines[i];
    return flat;
}

// Puts one piece, free of line breaks, into one line. Inserting needs an offset no greater than
// the line's length, since std::string::insert throws beyond it.
void write_into(std::string& line, int offset, const std::string& piece, bool overstrike)
{
    if (!overstrike) {
        line.insert(static_cast<size_t>(offset), piece);
        return;
    }
    // Overstrike replaces as many characters as the piece has and lengthens the line only where
    // the piece passes its end: "XY" at 2 in "abcdef" gives "abXYef", "XYZ" at 5 gives "abcdeXYZ".
    // The test of end keeps substr within the line.
    size_t end = static_cast<size_t>(offset) + piece.size();
    line = line.substr(0, static_cast<size_t>(offset)) + piece +
           (end < line.size() ? line.substr(end) : std::string());
}

// What insert_block does to the model.  `ordinary`: the block goes in as
// ordinary text whatever the mode (open-line).
void model_insert(model_text& text, model_position& cursor, const model_block& block,
                  bool overstrike, bool rectangle, bool ordinary = false)
{
    // The number of lines picks the way in: none changes nothing, one stays within the cursor's
    // line, two or more either break the text or are laid over successive lines.
    int k = static_cast<int>(block.lines.size());
    if (k == 0)
        return;
    // A cursor line equal to the number of lines stands for the end of the buffer, where there is
    // no line to write into. The empty line added here gets that same index, so the cursor keeps
    // its line number.
    auto make_last_line = [&]() {
        text.push_back("");
        cursor = {static_cast<int>(text.size()) - 1, 0};
    };
    if (k == 1) {
        const std::string& piece = block.lines[0];
        // This return must come before make_last_line: an empty insertion at the end of the buffer
        // must not leave a new line there.
        if (piece.empty())
            return;
        if (cursor.line == static_cast<int>(text.size()))
            make_last_line();
        // A single line goes in at the cursor's offset even for a rectangle, as there are no
        // further rows to align.
        write_into(text[static_cast<size_t>(cursor.line)], cursor.offset, piece, overstrike);
        if (block.direction > 0)
            cursor.offset += static_cast<int>(piece.size());
        return;
    }
    if (ordinary || (!overstrike && !rectangle)) {
        // Real line breaks are easiest on the flat text. With "ab", "cd", the cursor at {0, 1} and
        // the block "X", "Y", the flat text gets "X\nY" at 1 and splits into "aX", "Yb", "cd". A
        // forward block leaves the cursor at 1 + 3 = 4, which is {1, 1}; a backward one leaves it
        // at 1.
        std::string flat = model_flatten(text);
        long long at = model_flat_offset(text, cursor);
        std::string inserted = joined(block.lines);
        flat.insert(static_cast<size_t>(at), inserted);
        text = model_split(flat);
        cursor = model_position_at(text, block.direction > 0
                                             ? at + static_cast<long long>(inserted.size())
                                             : at);
        return;
    }
    if (cursor.line == static_cast<int>(text.size()))
        make_last_line();
    // Taken before the loop, which changes the first line and the cursor's offset. Rows of a
    // rectangle line up by column, and a tab makes column and offset differ.
    int c = model_column(text[static_cast<size_t>(cursor.line)], cursor.offset);
    while (static_cast<int>(text.size()) < cursor.line + k)
        text.push_back("");
    for (int j = 0; j < k; j++) {
        std::string& line = text[static_cast<size_t>(cursor.line + j)];
        const std::string& piece = block.lines[static_cast<size_t>(j)];
        // In stream overstrike only the first piece starts at the cursor; the others start at the
        // beginning of their lines.
        int offset = j == 0 ? cursor.offset : 0;
        if (rectangle) {
            if (piece.empty())
                continue;
            model_write_columns(line, c, piece, overstrike, &offset);
            // The cursor takes the offset model_write_columns leaves for the first row, and it
            // stays on that row whatever the block's direction.
            if (j == 0)
                cursor.offset = offset;
            continue;
        }
        // Only overstrike gets this far, so no line is split: "X", "YZ" at {0, 1} over "abc",
        // "def" gives "aXc", "YZf", and a forward block leaves the cursor at {1, 2}.
        write_into(line, offset, piece, overstrike);
    }
    if (!rectangle && block.direction > 0)
        cursor = {cursor.line + k - 1, static_cast<int>(block.lines.back().size())};
}

// The tab, the control character and the byte above 127 are there because columns and bytes need
// not agree on them.
std::string random_text(std::mt19937& random, int most)
{
    return model_random_text(random, "abcdefgh  \t\x01\x9b", most);
}

// Gives one to five lines, never none. A single empty line can come up, which is the insertion
// that must change nothing.
model_block random_block(std::mt19937& random)
{
    model_block block;
    int lines = 1 + static_cast<int>(random() % 5);
    for (int i = 0; i < lines; i++)
        block.lines.push_back(random_text(random, 6));
    block.direction = random() % 2 ? 1 : -1;
    return block;
}

// Makes the editor's block equal to the model's. Inserting after lines.prev, the last line of the
// ring, keeps the order; the count and direction are set here because insert_line_after is handed
// only the line and its place.
void fill(text_block* block, const model_block& from)
{
    clear_text_block(block);
    for (const std::string& line : from.lines)
        insert_line_after(new_line_text(line.data(), static_cast<int>(line.size())),
                          block->lines.prev);
    block->line_count = static_cast<int>(from.lines.size());
    block->direction = from.direction;
}

} // namespace

TEST(PasteRandom, InsertionsAndCutsAgreeWithTheModel)
{
    for (unsigned seed = 1; seed <= 30; seed++) {
        // The generator's sequence is fixed by the C++ standard, so the seed and step in a failure
        // message are enough to find the same run again.
        std::mt19937 random(seed);
        model_text text;
        int start_lines = static_cast<int>(random() % 25);
        for (int i = 0; i < start_lines; i++)
            text.push_back(random_text(random, 12));
        model_start(text, 12, 40);
        reset_named_blocks(); // the paste buffer starts empty, as its model does
        model_position cursor = {0, 0};
        model_block held;        // what the last cut put into `block`
        model_block pasted;      // the model of the paste buffer
        text_block block;
        init_text_block(&block);
        for (int step = 0; step < 150; step++) {
            // The modes are drawn anew at each step, so text cut in one mode is often put back in
            // another.
            bool overstrike = random() % 4 == 0;
            bool box = random() % 4 == 0;
            editing_setup.overstrike = overstrike;
            editing_setup.box_cut = box;
            editing_setup.auto_tabs = random() % 2 == 0;
            std::string what;
            switch (random() % 9) {
            case 0: {
                cursor = model_random_position(random, text);
                move_cursor_to(cursor);
                what = "move";
                break;
            }
            case 1: {
                model_block b = random_block(random);
                bool rectangle = random() % 3 == 0;
                fill(&block, b);
                // Case 6 calls insert_block without setting this flag and expects a stream
                // insertion, so the test relies on the flag not outlasting the insertion it was
                // set for.
                editing.box_paste_pending = rectangle;
                insert_block(&block);
                model_insert(text, cursor, b, overstrike, rectangle);
                what = std::string("insert ") + (rectangle ? "rectangle " : "") + joined(b.lines);
                break;
            }
            case 2: {
                int n = 1 + static_cast<int>(random() % 3);
                model_block b;
                b.lines.push_back("");
                std::string indent;
                // The line check also guards the index below: at the end of the buffer there is no
                // line to take an indent from.
                if (cursor.line < static_cast<int>(text.size()) && editing_setup.auto_tabs &&
                    !overstrike) {
                    const std::string& line = text[static_cast<size_t>(cursor.line)];
                    size_t i = 0;
                    // Only blanks and tabs before the cursor count: in "   ab" with the cursor at
                    // 1 the indent is one blank. Two breaks then make the block "", " ", " ".
                    while (i < line.size() && static_cast<int>(i) < cursor.offset &&
                           (line[i] == ' ' || line[i] == '\t'))
                        i++;
                    indent = line.substr(0, i);
                }
                for (int i = 0; i < n; i++)
                    b.lines.push_back(indent);
                insert_line_breaks(n);
                model_insert(text, cursor, b, overstrike, false);
                what = "line breaks " + std::to_string(n);
                break;
            }
            case 3: {
                int n = 1 + static_cast<int>(random() % 3);
                model_block b;
                // n breaks are n + 1 empty lines. The backward direction keeps the cursor in front
                // of them, and the last argument of model_insert makes them real breaks even in
                // overstrike mode.
                b.lines.assign(static_cast<size_t>(n) + 1, "");
                b.direction = -1;
                open_lines(n);
                model_insert(text, cursor, b, overstrike, false, true);
                what = "open lines " + std::to_string(n);
                break;
            }
            case 4: {
                int n = 1 + static_cast<int>(random() % 3);
                char c = "xyz\t "[random() % 5];
                do_typed_character(static_cast<unsigned char>(c), n);
                model_block b;
                b.lines.push_back(std::string(static_cast<size_t>(n), c));
                model_insert(text, cursor, b, overstrike, false);
                what = "typed";
                break;
            }
            case 5: {
                // A cut into the block, put back later by case 6.
                int n = static_cast<int>(random() % 30) - 15;
                // The model cuts from copies, because a cut may be refused; text, cursor and held
                // then stay as they were. The count runs from -15 to 14, its sign giving the
                // direction.
                model_block expected = held;
                model_position after = cursor;
                model_text changed = text;
                bool ok = model_cut_chars(changed, after, expected, {n, false, overstrike, false, false});
                int result = cut_chars(n, &block, false);
                ASSERT_EQ(result == 0, ok) << "seed " << seed << " step " << step;
                if (ok) {
                    text = changed;
                    cursor = after;
                    held = expected;
                    // The direction is taken over from the editor's block, so that the later paste
                    // moves the model's cursor the way the editor's moves.
                    held.direction = block.direction;
                }
                what = "cut " + std::to_string(n);
                break;
            }
            case 6: {
                // Filled again from held because case 1 uses the same block and may have
                // overwritten it since the cut. Before the first successful cut held has no lines,
                // and the paste changes nothing.
                fill(&block, held);
                insert_block(&block);
                model_insert(text, cursor, held, overstrike, false);
                what = "paste back";
                break;
            }
            case 7: {
                // "select" somewhere, the cursor elsewhere, "kill", "unkill".
                model_position start = model_random_position(random, text);
                move_cursor_to(start);
                select_start();
                cursor = model_random_position(random, text);
                move_cursor_to(cursor);
                display_update();
                // The signed distance from the cursor to the select point: negative when the
                // selection lies before the cursor, so that the model cuts backwards.
                long long d = model_flat_offset(text, start) - model_flat_offset(text, cursor);
                model_block expected;
                model_position after = cursor;
                model_text changed = text;
                bool ok = model_cut_chars(changed, after, expected,
                                          {static_cast<int>(d), box, overstrike, false, false});
                do_kill(1);
                // The selection must be gone after the kill whether or not anything was cut.
                ASSERT_EQ(windows.select_line, nullptr);
                if (ok) {
                    text = changed;
                    cursor = after;
                    pasted = expected;
                    // A range cut backwards is pasted forwards, and the reverse, so a plain kill
                    // and unkill brings the cursor back to where it stood. When the kill is
                    // refused, pasted keeps the earlier contents, and the unkill below inserts
                    // those.
                    pasted.direction = d < 0 ? 1 : -1;
                }
                ASSERT_EQ(block_text(&model.paste_buffer), pasted.lines)
                    << "seed " << seed << " step " << step;
                ASSERT_EQ(model.paste_buffer.direction, pasted.direction) << "seed " << seed;
                do_unkill(1);
                model_insert(text, cursor, pasted, overstrike, box);
                what = std::string("kill and unkill") + (box ? " box" : "");
                break;
            }
            case 8: {
                // A counted unkill: as many insertions as the count.
                model_block b = random_block(random);
                fill(&model.paste_buffer, b);
                pasted = b; // what a kill that finds nothing leaves there
                // Zero is among the counts and must insert nothing. Box mode is switched off
                // because the model repeats stream insertions here.
                int n = static_cast<int>(random() % 5);
                editing_setup.box_cut = false;
                do_unkill(n);
                for (int i = 0; i < n; i++)
                    model_insert(text, cursor, b, overstrike, false);
                what = "unkill " + std::to_string(n) + " " + joined(b.lines);
                break;
            }
            }
            std::string context = "seed " + std::to_string(seed) + " step " +
                                  std::to_string(step) + " " + what +
                                  (overstrike ? " (overstrike)" : "");
            // These checks stop the test at the first difference: later steps start from the state
            // this one left, so their results would mean nothing. The model counts lines from 0,
            // the editor from 1.
            ASSERT_EQ(buffer_text(), text) << context;
            model_position at = cursor_position();
            ASSERT_EQ(at.line, cursor.line) << context;
            ASSERT_EQ(at.offset, cursor.offset) << context;
            ASSERT_EQ(check_buffer(), "") << context;
            ASSERT_EQ(check_shadow(), "") << context;
            ASSERT_EQ(current_line_number(), cursor.line + 1) << context;
        }
        // The block lives through all steps of a seed and owns the lines put into it, so it is
        // emptied once here.
        clear_text_block(&block);
        model_finish();
    }
}

// A counted unkill does what as many single ones in a row do, in every
// mode: stream and rectangle, insert and overstrike, both directions.
TEST(PasteRandom, CountedUnkillIsUnkillRepeated)
{
    // Here the editor is compared with itself and not with the model, which lets rectangles be
    // repeated too; the counted unkill of the test above covers stream mode only.
    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 random(seed);
        model_text text;
        int start_lines = static_cast<int>(random() % 12);
        for (int i = 0; i < start_lines; i++)
            text.push_back(random_text(random, 12));
        model_position at = model_random_position(random, text);
        model_block b = random_block(random);
        bool overstrike = random() % 3 == 0;
        bool box = random() % 3 == 0;
        int n = 2 + static_cast<int>(random() % 5);
        model_text expected;
        model_position expected_cursor{};
        // Both runs start from the same text, position, block and modes, all drawn before this
        // loop. Run 0 records what n single unkills give, and run 1 must reach the same with one
        // call.
        for (int run = 0; run < 2; run++) {
            model_start(text, 12, 40);
            editing_setup.overstrike = overstrike;
            editing_setup.box_cut = box;
            move_cursor_to(at);
            // Filled in each run, so that the second does not depend on what the first left in the
            // paste buffer.
            fill(&model.paste_buffer, b);
            if (run == 0) {
                for (int i = 0; i < n; i++)
                    do_unkill(1);
                expected = buffer_text();
                expected_cursor = cursor_position();
            } else {
                do_unkill(n);
                std::string context = "seed " + std::to_string(seed) + " unkill " +
                                      std::to_string(n) + (box ? " box" : "") +
                                      (overstrike ? " overstrike " : " ") + joined(b.lines);
                ASSERT_EQ(buffer_text(), expected) << context;
                ASSERT_EQ(cursor_position().line, expected_cursor.line) << context;
                ASSERT_EQ(cursor_position().offset, expected_cursor.offset) << context;
                ASSERT_EQ(check_buffer(), "") << context;
                ASSERT_EQ(check_shadow(), "") << context;
            }
            model_finish();
        }
    }
}
