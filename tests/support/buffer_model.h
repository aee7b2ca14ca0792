// A plain model of an edited buffer for tests: the text as strings, edits
// done on the strings by simple means, and checks that the real buffer, its
// references and its window agree with it.  A test sets up window 0 on a
// buffer with model_start, edits the buffer and the model alike, and after
// each edit asks check_buffer and check_shadow for a fault ("" when none).
#pragma once

#include "tests/support/window_fixture.h"

#include <random>
#include <string>
#include <vector>

using model_text = std::vector<std::string>;

// A position in a model: line index and byte offset; the line index
// text.size() (offset 0) is the end of the buffer.
struct model_position {
    int line;
    int offset;
};

// A block as the model sees it: its lines and direction.
struct model_block {
    model_text lines;
    int direction = 1;
};

// ---------------------------------------------------------------------------
// Setting up

// A VT100-like terminal on the memory console, a rows x columns screen and
// window 0 (rows 2..rows) on a buffer of the given lines, drawn, with the
// cursor at the start of the first line; the editing state is fresh.
void model_start(const model_text& lines, int rows = 24, int columns = 80);
// Frees the buffer and resets what model_start set up.
void model_finish(void);

// ---------------------------------------------------------------------------
// Reading the real buffer

model_text buffer_text(void);                 // the current buffer's lines
model_text block_text(const text_block* block);
line_record* line_at(int index);              // 0-based; text.size(): the head
int index_of(const line_record* line);        // the head: the line count
model_position cursor_position(void);
// Puts the cursor at a position the way a motion leaves it (the window
// scrolled to keep it in the zone), the screen kept in step.
void move_cursor_to(model_position at);

// Seeded random runs: a text of up to `most` bytes drawn from `bytes`, and
// a position of a text (its end included).
std::string model_random_text(std::mt19937& random, const char* bytes, int most);
model_position model_random_position(std::mt19937& random, const model_text& text);

// ---------------------------------------------------------------------------
// The model's edits

std::string model_flatten(const model_text& text); // every line and its line end
model_text model_split(const std::string& flat);   // the reverse: a last line end ends the text
long long model_flat_offset(const model_text& text, model_position at);
model_position model_position_at(const model_text& text, long long flat);
// The display form under the default tab ruler, padded to `width` columns.
std::string model_display(const std::string& line, int width = 0);
int model_column(const std::string& line, int offset); // 1-based

// What a cut or copy of n characters from `cursor` does to the model, with
// the flags of the range layer: box (rectangle), overstrike, copy (text
// and cursor kept), and the block (appended to when `append`).  A
// rectangle changes only its own columns: a tab or coded byte that its
// edge cuts leaves blanks outside it, and no line is padded.  Answers false
// (and changes nothing) when the range layer refuses.
struct model_cut {
    int n;
    bool box;
    bool overstrike;
    bool copy;
    bool append;
};
bool model_cut_chars(model_text& text, model_position& cursor, model_block& block,
                     const model_cut& cut);
// One piece of a rectangle written at display column `column` of line:
// inserted, or over the columns it covers in overstrike mode; a tab or
// coded byte that an edge cuts becomes blanks, and a line that ends before
// the column gets blanks up to it; with no text of the line after it, the
// piece's trailing blanks are left out (and the padding, when nothing of
// the piece is left).  *offset: where the piece went.
void model_write_columns(std::string& line, int column, const std::string& piece,
                         bool overstrike, int* offset);

// ---------------------------------------------------------------------------
// Checks

// What the line layer keeps (check_window_buffer of the current window):
// the list (links, lengths, NULs of own texts, flags), and that the view's
// lines, the marks and the select range start lie in it: "" when sound,
// else what is wrong.
std::string check_references(void);
// check_references, the cursor's offset, the window's rows (the cursor's
// row, bottom_line and cursor_column as the window's top line and the
// cursor make them) and the cursor's record number.
std::string check_buffer(void);
// A block's list and line count (check_text_block).
std::string check_block(const text_block* block);
// The shadow screen against a fresh repaint of every window (which the
// screen then keeps): "" when they agree.
std::string check_shadow(void);
