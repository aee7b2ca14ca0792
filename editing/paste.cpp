// Inserting text blocks at the cursor.  Typing, "unkill", the three
// undelete commands, "return" and "open-line" all come here.  A block of one
// line is written into the cursor's line; a block of several lines breaks
// the cursor's line in insert mode, is written over the lines below in
// overstrike mode, and is written as a rectangle of display columns when a
// box paste is pending; a rectangle changes only the columns it covers, and
// pads a line with blanks only up to where its piece begins (and not at
// all for a piece whose only bytes beyond the line's end are blanks).  The screen
// follows with terminal line insertion or deletion and redraws only the
// rows whose text changed, so the cost on the screen does not grow with
// the size of the block.
#include "editing/editing.h"
#include "display/display.h"

namespace {

// Set while a rectangle or overstrike insertion is under way: the line
// breaks that it inserts itself are ordinary text.
bool insertion_busy = false;

struct busy_scope {
    bool saved;
    busy_scope() : saved(insertion_busy) { insertion_busy = true; }
    ~busy_scope() { insertion_busy = saved; }
};

bool on_end_of_buffer(void)
{
    return view.current_line == windows.current_head;
}

// The row of line at or below the cursor's row; 0 when it is not shown.
int row_below_cursor(const line_record* line)
{
    const line_record* shown = view.current_line;
    for (int row = view.cursor_row; row <= view.last_row; row++) {
        if (shown == line)
            return row;
        if (shown == windows.current_head)
            return 0;
        shown = shown->next;
    }
    return 0;
}

// The last inserted byte, when it is one of the parenthesis pairs, shows
// its partner.
void show_partner(unsigned char byte)
{
    if (!display_output_on() || !editing_setup.paren_matching)
        return;
    const char* pairs = editing_setup.parens;
    for (int i = 0; i < editing_setup.parens_length; i++) {
        if (static_cast<unsigned char>(pairs[i]) != byte)
            continue;
        if (i % 2 == 1)
            show_matching(pairs[i - 1], pairs[i], -1);
        else if (i + 1 < editing_setup.parens_length)
            show_matching(pairs[i], pairs[i + 1], 1);
        return;
    }
}

// On the end-of-buffer position: a new empty last line with the cursor on
// it.  The line break is ordinary text whatever the mode.
void make_last_line(void)
{
    busy_scope busy;
    insert_line_breaks(1);
    move_left(1);
}

// While text is UTF-8, overstrike goes by characters: the piece's
// characters take the place of as many characters of the line (or of what
// is left of it).
void overstrike_characters(line_record** line, int offset, const line_record* piece)
{
    int characters = 0;
    for (int at = 0; at < piece->length; at = next_character(piece, at))
        characters++;
    int end = offset;
    for (int i = 0; i < characters && end < (*line)->length; i++)
        end = next_character(*line, end);
    if (end - offset == piece->length) {
        overwrite_bytes(line, offset, piece->text, piece->length);
        return;
    }
    remove_bytes(line, offset, end);
    insert_bytes(line, offset, piece->text, piece->length);
}

void write_bytes(line_record** line, int offset, const line_record* piece, bool overstrike)
{
    if (piece->length == 0)
        return;
    if (overstrike && model.utf8_text && !model.hex_display && *line != windows.current_head)
        overstrike_characters(line, offset, piece);
    else if (overstrike)
        overwrite_bytes(line, offset, piece->text, piece->length);
    else
        insert_bytes(line, offset, piece->text, piece->length);
}

// Writes one piece of a rectangle at display column c of line and answers
// the offset at which it went.  Only what the piece needs is changed: a tab
// or coded byte that an edge of the piece cuts in two becomes blanks, and a
// line that ends before column c gets blanks up to it.  In overstrike mode
// the piece replaces the columns it covers.  Where no text of the line
// follows the piece, its trailing blanks (the columns a short line lacked
// when the rectangle was cut) are not written, nor is the padding that
// would only lead up to them: a cut put back in its place gives the text
// back as it was.
int write_at_column(line_record** line, int c, const line_record* piece, bool overstrike)
{
    int length = piece->length; // the bytes written where text follows
    int needed = length;        // ... and where none does
    while (needed > 0 && piece->text[needed - 1] == ' ')
        needed--;
    int from = open_column(line, c, false);
    if (from >= (*line)->length) {
        // The line ends before column c.
        if (needed > 0) {
            from = open_column(line, c, true);
            insert_bytes(line, from, piece->text, needed);
        }
        return from;
    }
    if (!overstrike) {
        insert_bytes(line, from, piece->text, length);
        return from;
    }
    int start = c - 1; // display position of column c
    int width = advance_columns(start, piece->text, length) - start;
    int to = open_column(line, c + width, false);
    if (to >= (*line)->length) {
        // The piece covers the rest of the line.
        remove_bytes(line, from, (*line)->length);
        insert_bytes(line, from, piece->text, needed);
        return from;
    }
    int covered = to - from;
    bool narrow = width == length &&
                  (covered <= 0 ||
                   advance_columns(start, (*line)->text + from, covered) - start == covered);
    if (narrow) {
        // A byte for each column on both sides: written over in place.
        overwrite_bytes(line, from, piece->text, length);
    } else {
        remove_bytes(line, from, to);
        insert_bytes(line, from, piece->text, length);
    }
    return from;
}

void insert_one_line(text_block* block)
{
    const line_record* piece = block->lines.next;
    int m = piece->length;
    editing.box_paste_pending = false;
    if (m == 0)
        return;
    // A line that would outgrow what a length holds takes nothing, and the
    // cursor stays.
    long long length = on_end_of_buffer() ? 0 : view.current_line->length;
    if (length + m > MAX_LINE_LENGTH) {
        note_failure();
        return;
    }
    if (on_end_of_buffer())
        make_last_line();
    write_bytes(&view.current_line, view.cursor_offset, piece, editing_setup.overstrike);
    redraw_rows(view.cursor_row, view.cursor_row);
    if (block->direction > 0) {
        view.cursor_offset += m;
        view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
        view.goal_column = view.cursor_column;
        show_partner(static_cast<unsigned char>(piece->text[m - 1]));
    }
}

// The rows after k - 1 line ends went in at the cursor, which stayed
// before them: the rows below the cursor move down.
void show_inserted_below(int lines)
{
    win_bottom_line(windows.current);
    if (!display_output_on())
        return;
    if (lines < view.last_row - view.cursor_row + 1) {
        hint_move(view.cursor_row, view.last_row, -lines);
        redraw_rows(view.cursor_row, view.cursor_row + lines);
    } else {
        redraw_rows(view.cursor_row, view.last_row);
    }
}

// The rows after k - 1 line ends went in and the cursor went after them,
// keeping its row: the rows above the cursor move up.
void show_inserted_above(int lines)
{
    // The window's top line follows, so that the cursor keeps its row.
    line_record* top = view.current_line;
    int above = 0;
    while (above < view.cursor_row - view.first_row && top->prev != windows.current_head) {
        top = top->prev;
        above++;
    }
    view.top_line = top;
    if (above < view.cursor_row - view.first_row) { // cannot happen with a sound window
        view.cursor_row = view.first_row + above;
        win_bottom_line(windows.current);
        hint_window(windows.current);
        return;
    }
    win_bottom_line(windows.current);
    if (!display_output_on())
        return;
    if (view.cursor_row > view.first_row && lines < view.cursor_row - view.first_row + 1) {
        hint_move(view.first_row, view.cursor_row, lines);
        redraw_rows(view.cursor_row - lines, view.cursor_row);
    } else {
        redraw_rows(view.first_row, view.cursor_row);
    }
}

// Several lines in insert mode: the cursor's line is broken and the
// block's lines go in between its two parts.
void insert_lines(text_block* block)
{
    int k = block->line_count;
    const line_record* first_piece = block->lines.next;
    const line_record* last_piece = block->lines.prev;
    bool was_at_end = on_end_of_buffer();

    split_line(&view.current_line, view.cursor_offset);
    if (was_at_end && last_piece->length > 0) {
        // A real line must receive the block's last line.
        insert_line_breaks(1);
        move_left(1);
    }
    write_bytes(&view.current_line, view.cursor_offset, first_piece, false);
    line_record* after = view.current_line;
    long long between = 0; // the characters of the lines linked in whole
    for (const line_record* piece = first_piece->next; piece != last_piece; piece = piece->next)
        between += piece->length + 1;
    if (between > 0)
        record_lines_inserted(after, between);
    int linked = 0;
    for (const line_record* piece = first_piece->next; piece != last_piece; piece = piece->next) {
        line_record* copy = copy_line(piece);
        insert_line_after(copy, after);
        after = copy;
        linked++;
    }
    note_lines_inserted(view.current_line, linked);
    line_record* second = after->next;
    if (second != windows.current_head)
        write_bytes(&second, 0, last_piece, false);
    if (view.top_line == windows.current_head)
        view.top_line = windows.current_head->next;

    if (block->direction < 0) {
        show_inserted_below(k - 1);
    } else {
        view.current_line = second;
        view.cursor_offset = last_piece->length;
        show_inserted_above(k - 1);
    }
    view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
    if (was_at_end) {
        int row = row_below_cursor(windows.current_head);
        if (row > 0)
            redraw_rows(row, row);
    }
    place_cursor();
}

// Empty lines at the end of the buffer, so that `wanted` lines exist from
// the cursor's line down.  Answers whether any were added.
bool extend_buffer(int wanted)
{
    const line_record* line = view.current_line;
    int existing = 0;
    while (existing < wanted && line != windows.current_head) {
        existing++;
        line = line->next;
    }
    if (existing >= wanted)
        return false;
    line_record* last = windows.current_head->prev;
    record_lines_inserted(last, wanted - existing);
    for (int i = existing; i < wanted; i++)
        insert_line_after(new_line(), windows.current_head->prev);
    note_lines_inserted(last, wanted - existing);
    return true;
}

// Several lines over the lines below (overstrike), or as a rectangle (a
// box paste): nothing is broken.
void insert_over(text_block* block, bool rectangle)
{
    busy_scope busy;
    int k = block->line_count;
    bool overstrike = editing_setup.overstrike;
    if (on_end_of_buffer())
        make_last_line();
    int c = view.cursor_column;
    bool added = extend_buffer(k);

    line_record* line = view.current_line;
    int j = 0;
    for (const line_record* piece = block->lines.next; piece != &block->lines;
         piece = piece->next, j++) {
        if (rectangle) {
            if (piece->length > 0) {
                bool is_cursor_line = line == view.current_line;
                int offset = write_at_column(&line, c, piece, overstrike);
                if (is_cursor_line)
                    view.cursor_offset = offset;
            }
        } else {
            write_bytes(&line, j == 0 ? view.cursor_offset : 0, piece, overstrike);
        }
        line = line->next;
    }
    if (added)
        win_bottom_line(windows.current);
    redraw_rows(view.cursor_row, added ? view.cursor_row + k : view.cursor_row + k - 1);

    if (!rectangle && block->direction > 0) {
        for (int i = 1; i < k; i++) {
            view.current_line = view.current_line->next;
            view.cursor_row++;
        }
        view.cursor_offset = block->lines.prev->length;
        place_cursor();
    } else {
        view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
    }
}

// A block of `lines` + 1 lines, the first empty and each other a copy of
// the first `indent` bytes of text.
void fill_break_block(text_block* block, int lines, const char* text, int indent)
{
    insert_line_after(new_line(), &block->lines);
    for (int i = 0; i < lines; i++)
        insert_line_after(new_line_text(text, indent), block->lines.prev);
    block->line_count = lines + 1;
}

} // namespace

void redraw_rows(long long first, long long last)
{
    if (first < view.first_row)
        first = view.first_row;
    if (last > view.last_row)
        last = view.last_row;
    if (first <= last)
        hint_rows(windows.current, static_cast<int>(first), static_cast<int>(last));
}

void insert_block(text_block* block)
{
    if (!block || block->line_count <= 0 || block->lines.next == &block->lines)
        return;
    if (block->line_count == 1) {
        insert_one_line(block);
        return;
    }
    bool rectangle = editing.box_paste_pending;
    editing.box_paste_pending = false;
    if (insertion_busy || (!editing_setup.overstrike && !rectangle))
        insert_lines(block);
    else
        insert_over(block, rectangle);
}

void insert_line_breaks(int n)
{
    if (n <= 0)
        return;
    int indent = 0;
    if (!on_end_of_buffer() && editing_setup.auto_tabs && !editing_setup.overstrike) {
        while (indent < view.current_line->length && indent < view.cursor_offset &&
               is_blank(view.current_line->text[indent]))
            indent++;
    }
    text_block block;
    init_text_block(&block);
    fill_break_block(&block, n, indent > 0 ? view.current_line->text : "", indent);
    block.direction = 1;
    insert_block(&block);
    clear_text_block(&block);
}

void open_lines(int n)
{
    if (n <= 0)
        return;
    text_block block;
    init_text_block(&block);
    fill_break_block(&block, n, "", 0);
    block.direction = -1;
    {
        // New lines appear at the cursor in overstrike mode too.
        busy_scope busy;
        insert_block(&block);
    }
    clear_text_block(&block);
}

void set_block_from_string(text_block* block, const char* text, int length)
{
    clear_text_block(block);
    int start = 0;
    int count = 0;
    for (int i = 0; i <= length; i++) {
        if (i < length && text[i] != '\r')
            continue;
        insert_line_after(new_line_text(text + start, i - start), block->lines.prev);
        count++;
        start = i + 1;
    }
    block->line_count = count;
}
