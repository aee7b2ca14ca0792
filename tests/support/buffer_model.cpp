// The buffer model for tests: see buffer_model.h.
#include "tests/support/buffer_model.h"
#include "tests/support/window_fixture.h"

#include "display/display.h"
#include "files/files.h"
#include "editing/editing.h"
#include "search/search.h"
#include "tests/support/console_memory.h"
#include "tests/support/clean_state.h"
#include "tests/support/vt100.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Used for the rows in failure messages. Quotes and backslashes inside the text are not escaped,
// so the result is for reading, not for parsing back.
std::string in_quotes(const std::string& text)
{
    std::string out = "\"";
    // Taking the bytes as unsigned keeps those above 127 from being sign-extended: 0xe9 prints as
    // \xe9, which also keeps the code within its 8 characters.
    for (unsigned char c : text) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char code[8];
            snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        }
    }
    return out + "\"";
}

// The rows of the shadow screen, characters then reverse flags.
std::vector<std::string> screen_rows_shown(void)
{
    screen_view view = term_view();
    std::vector<std::string> rows;
    for (int r = 1; r <= view.rows; r++) {
        // Both arrays hold the rows one after the other while r counts from 1, so with 80 columns
        // row 2 starts at index 80.
        const char* chars = view.chars + static_cast<size_t>(r - 1) * view.columns;
        const unsigned char* reverse = view.reverse + static_cast<size_t>(r - 1) * view.columns;
        // The row is a copy, which lets check_shadow keep one set of rows while a repaint rewrites
        // the screen.
        std::string row(chars, static_cast<size_t>(view.columns));
        row += '|';
        for (int c = 0; c < view.columns; c++)
            row += reverse[c] == 0 ? '0' : reverse[c] == 1 ? '1' : '?';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Puts lines into a fresh first window on an in-memory terminal. Each call is paired with
// model_finish, which closes the windows before it resets the state.
void model_start(const model_text& lines, int rows, int columns)
{
    reset_for_test();
    start_vt100_terminal(rows, columns);
    term_clear_screen();
    term_move(1, 1);

    line_record* head = new_head();
    // The list is circular with head as its sentinel, so inserting after head->prev appends and
    // the lines keep their order.
    for (const std::string& text : lines)
        insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())), head->prev);
    show_first_window(head, "model.txt", KIND_TEXT, rows);
    hint_repaint();
    display_update();
    term_flush();
    // The output of the first painting is thrown away, so what a test takes later comes from its
    // own actions.
    console_memory_take_output();
}

void model_finish(void)
{
    windows_close_all();
    reset_for_test();
}

// ---------------------------------------------------------------------------
// Reading the real buffer

model_text buffer_text(void)
{
    model_text text;
    // The walk ends on returning to the sentinel. A buffer without lines gives an empty vector,
    // which differs from one empty line, {""}.
    for (const line_record* line = windows.current_head->next; line != windows.current_head;
         line = line->next)
        text.emplace_back(line->text ? line->text : "", static_cast<size_t>(line->length));
    return text;
}

model_text block_text(const text_block* block)
{
    model_text text;
    // The sentinel is a member of the block itself, so its address ends the walk. A line whose
    // text pointer is null is read as empty, as in buffer_text.
    for (const line_record* line = block->lines.next; line != &block->lines; line = line->next)
        text.emplace_back(line->text ? line->text : "", static_cast<size_t>(line->length));
    return text;
}

// An index at or past the number of lines gives the sentinel, the place after the last line; it
// does not wrap around to the first.
line_record* line_at(int index)
{
    line_record* line = windows.current_head->next;
    for (int i = 0; i < index && line != windows.current_head; i++)
        line = line->next;
    return line;
}

// The sentinel gives the number of lines, and so does a line that is not in the buffer. A cursor
// past the last line is thus {number of lines, 0} in the model.
int index_of(const line_record* target)
{
    int index = 0;
    for (const line_record* line = windows.current_head->next;
         line != target && line != windows.current_head; line = line->next)
        index++;
    return index;
}

model_position cursor_position(void)
{
    return {index_of(view.current_line),
            view.current_line == windows.current_head ? 0 : view.cursor_offset};
}

// Goes by the editor's own moves, which count a line end as one step. In {"ab", "c"}, from {0, 1}
// to {1, 0} the flat offsets are 1 and 3, so it moves right by 2.
void move_cursor_to(model_position at)
{
    model_text text = buffer_text();
    long long from = model_flat_offset(text, cursor_position());
    long long to = model_flat_offset(text, at);
    if (to > from)
        move_right(static_cast<int>(to - from));
    else if (to < from)
        move_left(static_cast<int>(from - to));
}

// The length runs from 0 to most inclusive. bytes must hold at least one character, because the
// choice is a remainder by its length, and a zero byte can't be among the choices.
std::string model_random_text(std::mt19937& random, const char* bytes, int most)
{
    size_t choices = strlen(bytes);
    std::string text;
    int length = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < length; i++)
        text += bytes[random() % choices];
    return text;
}

model_position model_random_position(std::mt19937& random, const model_text& text)
{
    // One more than the last index can come up, standing for the place after the last line, where
    // the only offset is 0. An offset equal to the line's length is drawn too: the cursor behind
    // the last character.
    int line = static_cast<int>(random() % (text.size() + 1));
    if (line == static_cast<int>(text.size()))
        return {line, 0};
    int length = static_cast<int>(text[static_cast<size_t>(line)].size());
    return {line, static_cast<int>(random() % static_cast<unsigned>(length + 1))};
}

// ---------------------------------------------------------------------------
// The model's edits

std::string model_flatten(const model_text& text)
{
    std::string flat;
    for (const std::string& line : text) {
        flat += line;
        // The last line gets its line end as well, so {"a", "b"} becomes "a\nb\n", and flat
        // offsets count one extra position per line.
        flat += '\n';
    }
    return flat;
}

model_text model_split(const std::string& flat)
{
    model_text text;
    size_t start = 0;
    while (start < flat.size()) {
        size_t end = flat.find('\n', start);
        // A rest without a line end still makes a line, as after a cut that took the last one.
        // Text that does end in a line end adds no empty line behind it: "a\n\n" gives {"a", ""}.
        if (end == std::string::npos) {
            text.push_back(flat.substr(start));
            break;
        }
        text.push_back(flat.substr(start, end - start));
        start = end + 1;
    }
    return text;
}

long long model_flat_offset(const model_text& text, model_position at)
{
    long long flat = 0;
    for (int i = 0; i < at.line && i < static_cast<int>(text.size()); i++)
        flat += static_cast<long long>(text[i].size()) + 1;
    return flat + at.offset;
}

model_position model_position_at(const model_text& text, long long flat)
{
    for (int i = 0; i < static_cast<int>(text.size()); i++) {
        long long length = static_cast<long long>(text[i].size());
        // An offset equal to the length stays on this line, before its line end. In {"ab", "c"}, 2
        // gives {0, 2} and 3 gives {1, 0}; 5, the end of the flat text, runs through the loop and
        // gives {2, 0}.
        if (flat <= length)
            return {i, static_cast<int>(flat)};
        flat -= length + 1;
    }
    return {static_cast<int>(text.size()), 0};
}

// width only pads: a longer text is not cut. A tab's width depends on what is already shown, so
// line has to begin at the first column.
std::string model_display(const std::string& line, int width)
{
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (unsigned char c : line) {
        if (c == '\t') {
            // The default ruler: a stop every 8 positions up to 161.
            size_t p = shown.size();
            // From position 5 the next stop is 8. A stop that would jump over DEFAULT_RULER is
            // held at it, and beyond it the multiples of 8 go on.
            size_t stop = p < DEFAULT_RULER ? std::min<size_t>(p - p % 8 + 8, DEFAULT_RULER)
                                            : p - p % 8 + 8;
            shown.append(stop - p, ' ');
        } else if ((c & 0x7f) < 32 || (c & 0x7f) == 127) {
            shown += '<';
            shown += hex[c >> 4];
            shown += hex[c & 15];
            shown += '>';
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (static_cast<int>(shown.size()) < width)
        shown.append(static_cast<size_t>(width) - shown.size(), ' ');
    return shown;
}

// Columns count from 1 and come from displaying the part before offset. For "a\tb" and offset 2
// that part fills 8 positions, so the column is 9.
int model_column(const std::string& line, int offset)
{
    return static_cast<int>(model_display(line.substr(0, static_cast<size_t>(offset))).size()) + 1;
}

// Cuts or copies cut.n characters from the cursor, backward when negative, with a line end
// counting as one. If the range leaves the text it returns false before text, cursor or block are
// touched.
bool model_cut_chars(model_text& text, model_position& cursor, model_block& block,
                     const model_cut& cut)
{
    int n = cut.n;
    // A stream cut of nothing still empties the block unless it appends. A box goes on with n at
    // 0, since its single corner already covers one column.
    if (n == 0 && !cut.box) {
        if (!cut.append)
            block.lines.clear();
        return true;
    }
    int size = static_cast<int>(text.size());
    model_position at = cursor;
    if (n >= 0 && at.line == size)
        return false;
    if (n < 0 && cut.box && at.line == size) {
        if (size == 0) {
            if (!cut.append)
                block.lines.clear();
            return true;
        }
        // The box is taken from the start of the last line instead, and n grows by that line's
        // length plus its line end, so the far corner stays put. With {"abc"} and n = -2 from {1,
        // 0}, n becomes 2 from {0, 0}: flat offset 2 both times.
        at = {size - 1, 0};
        n += static_cast<int>(text[size - 1].size()) + 1;
    }
    std::string flat = model_flatten(text);
    long long p = model_flat_offset(text, at);
    long long q = p + n;
    if (q < 0 || q > static_cast<long long>(flat.size()))
        return false;
    long long from = std::min(p, q), to = std::max(p, q);
    bool appending = cut.append && !block.lines.empty();
    // Uses cut.n because n may have changed its sign above.
    block.direction = cut.n < 0 ? -1 : 1;

    if (!cut.box) {
        model_text pieces;
        std::string part = flat.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
        size_t start = 0;
        // Gives one piece more than there are line ends, so a range that ends in a line end leaves
        // an empty last piece. model_split would drop it, and a later append would then join the
        // wrong line.
        for (;;) {
            size_t end = part.find('\n', start);
            pieces.push_back(part.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (appending) {
            // The first piece continues the block's last line; only the following pieces start new
            // ones.
            block.lines.back() += pieces[0];
            block.lines.insert(block.lines.end(), pieces.begin() + 1, pieces.end());
        } else {
            block.lines = pieces;
        }
        if (cut.copy)
            return true;
        if (cut.overstrike) {
            // Line ends survive overstriking, so the number of lines and the places of the
            // characters stay the same.
            for (long long i = from; i < to; i++)
                if (flat[static_cast<size_t>(i)] != '\n')
                    flat[static_cast<size_t>(i)] = ' ';
        } else {
            flat.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
        }
        text = model_split(flat);
        // The cursor goes to the lower end of the range in both directions. The text before it did
        // not change, so the flat offset still holds.
        cursor = model_position_at(text, from);
        return true;
    }

    model_position s = model_position_at(text, from);
    model_position e = model_position_at(text, to);
    // A far corner after the last line has no column of its own and is taken at the start of the
    // last line. size is not 0 here, as the returns above dealt with an empty text.
    if (e.line == size)
        e = {size - 1, 0};
    int c1 = model_column(text[s.line], s.offset);
    int c2 = model_column(text[e.line], e.offset);
    int lo = std::min(c1, c2), hi = std::max(c1, c2);
    if (!appending)
        block.lines.clear();
    // Display positions [low, high) are the rectangle.
    int low = lo - 1, high = hi;
    for (int i = s.line; i <= e.line; i++) {
        const std::string& line = text[static_cast<size_t>(i)];
        std::string piece, kept, blanked;
        int first_offset = -1; // where column lo starts once the line is cut
        int end = 0;
        for (size_t b = 0; b < line.size(); b++) {
            // start and end are the display positions the byte fills, counted from 0 with end
            // excluded; a tab or a control character fills several.
            int start = model_column(line, static_cast<int>(b)) - 1;
            end = model_column(line, static_cast<int>(b) + 1) - 1;
            bool before = end <= low, after = start >= high;
            if (before || after) {
                if (after && first_offset < 0)
                    first_offset = static_cast<int>(kept.size());
                kept += line[b];
                blanked += line[b];
                continue;
            }
            blanked.append(static_cast<size_t>(end - start), ' ');
            if (start >= low && end <= high) {
                piece += line[b];
            } else {
                // Only the covered part goes into the block. A tab over positions 0 to 8 and a box
                // from 2 to 5 give 3 blanks to the piece and leave 2 + 3 blanks in the line, with
                // first_offset at 2.
                piece.append(static_cast<size_t>(std::min(end, high) - std::max(start, low)), ' ');
                // A byte that an edge cuts keeps its columns outside as blanks.
                kept.append(static_cast<size_t>(std::max(0, low - start)), ' ');
                if (first_offset < 0)
                    first_offset = static_cast<int>(kept.size());
                kept.append(static_cast<size_t>(std::max(0, end - high)), ' ');
            }
        }
        if (first_offset < 0)
            first_offset = static_cast<int>(kept.size());
        // A line that ends inside or before the box is filled up, so that each piece spans the
        // box's full width. For a line of 2 positions and a box from 4 to 6 that is 2 blanks.
        if (end < high)
            piece.append(static_cast<size_t>(high - std::max(end, low)), ' ');
        block.lines.push_back(piece);
        if (cut.copy)
            continue;
        text[static_cast<size_t>(i)] = cut.overstrike ? blanked : kept;
        if (i == s.line)
            cursor = {s.line, first_offset}; // blanking keeps the columns: the same offset
    }
    return true;
}

// Writes piece so that it starts at column, pushing the rest of the line right or, with
// overstrike, replacing the columns it covers. *offset receives the byte offset where the piece
// begins.
void model_write_columns(std::string& line, int column, const std::string& piece,
                         bool overstrike, int* offset)
{
    int at = column - 1;
    // Measured behind as many blanks as precede it, because a tab in the piece is as wide as its
    // column makes it.
    int width = static_cast<int>(model_display(std::string(static_cast<size_t>(at), ' ') + piece)
                                     .size()) - at;
    // An insertion covers nothing, so both edges fall together. A tab over positions 0 to 8 with
    // at = 3 is then split into 3 blanks before and 5 after; overstriking 2 columns there leaves 3
    // after.
    int covered_end = at + (overstrike ? width : 0);
    std::string before, after;
    int end = 0;
    for (size_t b = 0; b < line.size(); b++) {
        int start = model_column(line, static_cast<int>(b)) - 1;
        end = model_column(line, static_cast<int>(b) + 1) - 1;
        if (end <= at) {
            before += line[b];
        } else if (start >= covered_end && start >= at) {
            after += line[b];
        } else {
            // Covered, or cut by an edge: its columns outside become blanks.
            before.append(static_cast<size_t>(std::max(0, at - start)), ' ');
            after.append(static_cast<size_t>(std::max(0, end - covered_end)), ' ');
        }
    }
    // With nothing of the line after it, the piece goes without its
    // trailing blanks, and a line is padded only for what is left of it.
    std::string written = piece;
    if (after.empty())
        written.erase(written.find_last_not_of(' ') + 1);
    if (end < at && !written.empty())
        before.append(static_cast<size_t>(at - end), ' ');
    *offset = static_cast<int>(before.size());
    line = before + written + after;
}

// ---------------------------------------------------------------------------
// Checks

std::string check_references(void)
{
    if (!windows.current_head)
        return "no current buffer";
    const char* fault = check_window_buffer(windows.current);
    return fault ? fault : "";
}

std::string check_buffer(void)
{
    // The references come first because the checks below follow the same line pointers.
    std::string fault = check_references();
    if (!fault.empty())
        return fault;
    if (view.cursor_offset < 0 || view.cursor_offset > view.current_line->length)
        return "cursor_offset " + std::to_string(view.cursor_offset) + " outside its line";

    // The window: the cursor's row follows from top_line, bottom_line from
    // the window's height.
    int row = view.first_row;
    const line_record* walk = view.top_line;
    // The walk stops at the sentinel and below the window's last row, so a cursor line outside the
    // window ends in the message and not in an endless walk.
    while (walk != view.current_line && walk != windows.current_head && row <= view.last_row) {
        walk = walk->next;
        row++;
    }
    if (walk != view.current_line)
        return "the cursor's line is not shown in the window";
    if (row != view.cursor_row)
        return "cursor_row " + std::to_string(view.cursor_row) + ", the line is on row " +
               std::to_string(row);
    // win_bottom_line stores its result in view.bottom_line, so the old value is kept and put
    // back; otherwise the check would repair what it is meant to find.
    line_record* saved_bottom = view.bottom_line;
    win_bottom_line(windows.current);
    line_record* computed = view.bottom_line;
    view.bottom_line = saved_bottom;
    if (computed != saved_bottom)
        return "bottom_line is not the line on the last row";
    if (view.cursor_column != column_of_offset(view.current_line, view.cursor_offset))
        return "cursor_column does not match the cursor's offset";
    int number = current_line_number();
    // Record numbers count from 1 and index_of from 0.
    if (number != index_of(view.current_line) + 1)
        return "record number " + std::to_string(number) + " for line " +
               std::to_string(index_of(view.current_line) + 1);
    return "";
}

std::string check_block(const text_block* block)
{
    const char* fault = check_text_block(block);
    return fault ? fault : "";
}

// The first update brings the screen up to date in the usual way, the second after asking for a
// full repaint. Both have to give the same characters and reverse flags; the first row that
// differs is reported, counted from 1.
std::string check_shadow(void)
{
    display_update();
    std::vector<std::string> shown = screen_rows_shown();
    hint_repaint();
    display_update();
    std::vector<std::string> fresh = screen_rows_shown();
    for (size_t i = 0; i < shown.size() && i < fresh.size(); i++) {
        if (shown[i] != fresh[i])
            return "row " + std::to_string(1 + static_cast<int>(i)) + " shows " +
                   in_quotes(shown[i]) + ", a repaint " + in_quotes(fresh[i]);
    }
    return "";
}
