// The keypad commands that change text: the paste buffer ("kill",
// "append", "unkill"), the counted cuts and their undelete commands, line
// breaks and open lines, and typed characters with auto wrap.  Each cut
// leaves its buffer's direction so that putting the text back leaves the
// cursor where it was before the cut.  Every command here that changes or
// may change the text sets the window's modified flag, also when it ends up
// changing nothing.  A count that would make a line longer than the limit,
// or need more memory than there is, fails as a command before anything
// changes: the program never ends on a key (which the journal already
// holds, so that every recovery would end at it again).
#include "editing/editing.h"
#include "display/display.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <climits>
#include <string>

namespace {

const char BOX_IN_BINARY[] = "You can't use box mode in binary buffers.";
constexpr long long LINE_COST = 64;               // a line record and its text's overhead
constexpr long long CHECKED_BYTES = 64LL << 20;   // smaller insertions are not checked

int refuse(const char* text)
{
    ring_bell();
    msg_queue(text);
    msg_show();
    note_failure();
    return -1;
}

// Whether a counted insertion may go ahead: its longest line within the
// line-length limit, its line count within what a buffer holds, and, when it
// is large, its bytes within the memory there is.  Whether memory sufficed
// depends on the world outside the keys, so a refusal is recorded in the
// journal and a replay takes the recorded decision.
bool insertion_fits(long long longest_line, long long line_ends, long long bytes)
{
    // A line grows up to what the loader reads and a length can hold.
    int limit = loader.line_limit < MAX_LINE_LENGTH ? loader.line_limit : MAX_LINE_LENGTH;
    if (longest_line > limit) {
        char text[96];
        snprintf(text, sizeof text, "That would make a line longer than %d bytes.", limit);
        refuse(text);
        return false;
    }
    if (line_ends > INT_MAX - 1) {
        refuse("That would make more lines than a buffer holds.");
        return false;
    }
    if (bytes < CHECKED_BYTES)
        return true;
    // A limit a harness gives the editor (base.memory_limit) holds in a
    // replay too: the journals it makes record no refusal.
    recorded_question recorded = journal_recorded_question();
    bool short_of_memory = recorded != QUESTION_NOT_REPLAYED
                               ? recorded == QUESTION_ASKED || !memory_within_limit(bytes)
                               : !memory_allows(bytes);
    if (recorded == QUESTION_NOT_REPLAYED && short_of_memory)
        journal_note_question();
    if (short_of_memory) {
        refuse("There is not enough memory for that.");
        return false;
    }
    return true;
}

// The cursor's line as it is before an insertion there.
long long cursor_line_length(void)
{
    return view.current_line == windows.current_head ? 0 : view.current_line->length;
}

// n copies of block at the cursor: the longest line they can make (the
// cursor's line with the first and last pieces, or the longest piece), the
// line ends and the bytes.
// A block's size: its pieces, their bytes and the longest of them.
struct block_size {
    long long pieces;
    long long bytes;
    long long longest;
};

block_size size_of_block(const text_block* block)
{
    block_size size = {0, 0, 0};
    for (const line_record* p = block->lines.next; p != &block->lines; p = p->next) {
        size.pieces++;
        size.bytes += p->length;
        if (p->length > size.longest)
            size.longest = p->length;
    }
    return size;
}

bool block_fits(const text_block* block, long long n)
{
    auto [pieces, bytes, longest] = size_of_block(block);
    if (pieces == 0 || n <= 0)
        return true;
    long long first = block->lines.next->length, last = block->lines.prev->length;
    long long line = pieces == 1 ? cursor_line_length() + n * first
                                 : cursor_line_length() + first + last;
    if (longest > line)
        line = longest;
    return insertion_fits(line, n * (pieces - 1), n * (bytes + pieces * LINE_COST) + 2 * line);
}

// A rectangle put back n times side by side at the cursor's column: its
// rows take the copies' bytes and, on a row shorter than that column, the
// blanks that pad it out to the column (at most the column a row).
bool rectangle_fits(const text_block* block, long long n)
{
    auto [pieces, bytes, longest] = size_of_block(block);
    long long column = view.cursor_column;
    return insertion_fits(column + n * longest, pieces,
                          n * bytes + pieces * (column + LINE_COST));
}

bool text_window(void)
{
    return windows.table[windows.current].buffer_kind == KIND_TEXT;
}

int fail(void)
{
    note_failure();
    return -1;
}

// Cuts the select range into the paste buffer (a rectangle in box cut
// mode).  The range is removed first, also when the cut is refused.
int cut_select_range(int distance, bool append)
{
    mark_remove();
    if (editing_setup.box_cut) {
        if (!text_window()) {
            msg_show_text(BOX_IN_BINARY);
            return fail();
        }
        editing.box_cut_pending = true;
    }
    return cut_chars(distance, &model.paste_buffer, append);
}

// "kill" and "append" without a select range take the text the search
// string matches at the cursor.
int cut_search_match(bool append)
{
    int length = search_match_length_at_cursor();
    if (length == 0)
        return 0;
    int result = cut_chars(length, &model.paste_buffer, append);
    model.paste_buffer.direction = 1;
    return result;
}

// ---------------------------------------------------------------------------
// Counted cuts

// The characters of n units from the cursor; 0 when there are not n.
typedef int (*unit_length)(int n);

int characters_forward(int n) { return chars_available(n); }
int characters_backward(int n) { return chars_available(-n); }
int words_forward(int n) { return chars_in_words(n); }
int words_backward(int n) { return chars_in_words(-n); }
int through_line_ends(int n) { return chars_to_line_end(n); }
int line_starts_backward(int n) { return chars_to_line_end(-n); }

// Up to the n-th line end, that line end not included.
int to_line_ends(int n)
{
    int length = chars_to_line_end(n);
    return length > 0 ? length - 1 : 0;
}

// Cuts n units into buffer.  In insert mode the first n - 1 units are
// dropped and only the last goes into the buffer; in overstrike mode, and
// when "set-copy" is pending, all n go in at once.  `before_last` measures
// the units that are dropped (for "delete-to-end-of-line" they run through
// their line ends).
int counted_cut(int n, unit_length length_of, unit_length before_last, text_block* buffer,
                int direction)
{
    if (n <= 0)
        return 0;
    int length = length_of(n);
    if (length == 0)
        return fail();
    int result;
    if (editing.copy_pending || editing_setup.overstrike || n == 1) {
        result = cut_chars(length, buffer, false);
    } else {
        cut_chars(before_last(n - 1), nullptr, false);
        result = cut_chars(length_of(1), buffer, false);
    }
    buffer->direction = direction;
    window_set_modified();
    return result;
}

// Copies a block holds at most per insertion of a repeated block.
constexpr long long REPEAT_CHUNK = 1 << 20;
constexpr int STAYING_CHUNKS = 8; // chunks at most of copies that leave the cursor before them

long long block_bytes(const text_block* block)
{
    long long bytes = 0;
    for (const line_record* line = block->lines.next; line != &block->lines; line = line->next)
        bytes += line->length + 1;
    return bytes;
}

// Into `into` (empty), what inserting `block` `copies` times in a row
// inserts: the copies one after the other, the last line of each joined
// to the first of the next; for a rectangle, each line repeated across.
void build_repeated(const text_block* block, int copies, bool rectangle, text_block* into)
{
    into->direction = block->direction;
    int count = 0;
    if (rectangle) {
        for (const line_record* piece = block->lines.next; piece != &block->lines;
             piece = piece->next, count++) {
            std::string text;
            for (int i = 0; i < copies; i++)
                text.append(piece->text ? piece->text : "", static_cast<size_t>(piece->length));
            insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())),
                              into->lines.prev);
        }
        into->line_count = count;
        return;
    }
    std::string joined; // the line being made from a last and a first piece
    for (int i = 0; i < copies; i++) {
        for (const line_record* piece = block->lines.next; piece != &block->lines;
             piece = piece->next) {
            joined.append(piece->text ? piece->text : "", static_cast<size_t>(piece->length));
            if (piece->next == &block->lines)
                break; // the copy's last line goes on with the next copy's first
            insert_line_after(new_line_text(joined.data(), static_cast<int>(joined.size())),
                              into->lines.prev);
            joined.clear();
            count++;
        }
    }
    insert_line_after(new_line_text(joined.data(), static_cast<int>(joined.size())),
                      into->lines.prev);
    into->line_count = count + 1;
}

void insert_once(text_block* block, bool box)
{
    if (box)
        editing.box_paste_pending = true;
    insert_block(block);
}

// Inserts block n times; modified is set also for n <= 0.  The copies go
// in together (a chunk of them at a time), so the cost is linear in the
// text inserted.  In overstrike mode, copies that leave the cursor where
// it was (a rectangle, or a block put back before the cursor) all land on
// the same text: one is enough.
int insert_repeatedly(text_block* block, int n, bool box)
{
    window_set_modified();
    if (n <= 0 || block->line_count <= 0 || block->lines.next == &block->lines)
        return 0;
    // A block of one line goes into the cursor's line whatever the mode.
    // Rectangles go in together too: each copy lands at the column where
    // the one before it begins, so the copies' lines side by side are what
    // the copies one by one make, tabs and coded bytes included.
    bool rectangle = box && block->line_count > 1;
    if (rectangle ? !rectangle_fits(block, n) : n > 1 && !block_fits(block, n))
        return -1;
    bool stays = rectangle || block->direction < 0;
    if (n == 1 || (editing_setup.overstrike && stays)) {
        insert_once(block, box);
        return 0;
    }
    long long bytes = block_bytes(block);
    int per_chunk = static_cast<int>(REPEAT_CHUNK / (bytes > 0 ? bytes : 1));
    // Chunks that leave the cursor before them each push the ones before
    // aside: a few large ones keep that linear in the text.
    if (stays && per_chunk < (n + STAYING_CHUNKS - 1) / STAYING_CHUNKS)
        per_chunk = (n + STAYING_CHUNKS - 1) / STAYING_CHUNKS;
    if (per_chunk < 1)
        per_chunk = 1;
    if (per_chunk > n)
        per_chunk = n;
    text_block chunk;
    init_text_block(&chunk);
    build_repeated(block, per_chunk, rectangle, &chunk);
    int left = n;
    for (; left >= per_chunk; left -= per_chunk)
        insert_once(&chunk, box);
    clear_text_block(&chunk);
    if (left > 0) {
        build_repeated(block, left, rectangle, &chunk);
        insert_once(&chunk, box);
        clear_text_block(&chunk);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Typed characters

// Auto wrap: typing a character beyond the wrap margin moves the word
// before the cursor to a new line through pushed keys, and types the
// character again after it.  False when there is no place to break.  Not in
// overstrike mode: there "delete" blanks and "return" breaks nothing, so the
// keys would leave the word where it is and type over the next line.
// Characters (display units) between two offsets of a line.
int characters_between(const line_record* line, int from, int to)
{
    int count = 0;
    for (int at = from; at < to; at = next_character(line, at))
        count++;
    return count;
}

// Auto wrap before the key (key, count) types a character: the keys that
// move the word before the cursor to a new line are pushed, then the key
// itself again.
bool wrap_before_key(signed char key, int count)
{
    if (!editing_setup.auto_wrap || editing_setup.overstrike ||
        view.cursor_column <= editing_setup.wrap_margin || view.current_line == windows.current_head)
        return false;
    const line_record* line = view.current_line;
    const char* text = line->text;
    // The last blank at or before the margin: the search starts there, so
    // that typing on a long line costs the margin, not the line.
    int b = view.cursor_offset;
    if (b > editing_setup.wrap_margin + 1LL)
        b = editing_setup.wrap_margin + 1;
    while (b >= 1 && !is_white_space(static_cast<unsigned char>(text[b - 1])))
        b--;
    if (b < 1)
        return false;
    int a = b - 1;
    while (a > 0 && is_white_space(static_cast<unsigned char>(text[a - 1])))
        a--;
    int word = characters_between(line, b, view.cursor_offset);
    push_key(static_cast<signed char>(KEY_MOVE_LEFT), word);
    push_key(static_cast<signed char>(KEY_DELETE), characters_between(line, a, b));
    push_key(static_cast<signed char>(KEY_RETURN), 1);
    push_key(static_cast<signed char>(KEY_MOVE_RIGHT), word);
    push_key(key, count);
    return true;
}

bool wrap_before_typing(unsigned char c)
{
    return c != ' ' && wrap_before_key(static_cast<signed char>(c), 1);
}

bool wrap_before_typing_code(unsigned code)
{
    return wrap_before_key(static_cast<signed char>(KEY_SPECIAL_INSERT),
                           CHARACTER_COUNT + static_cast<int>(code));
}

void insert_run(unsigned char c, int n)
{
    line_record* line = editing.typed_run.lines.next;
    char* text = static_cast<char*>(allocate(static_cast<size_t>(n) + 1));
    for (int i = 0; i < n; i++)
        text[i] = static_cast<char>(c);
    text[n] = '\0';
    line->text = text;
    line->length = n;
    line->flags = LINE_OWNS_TEXT;
    insert_block(&editing.typed_run);
    line->text = nullptr;
    line->length = 0;
    line->flags = 0;
    release(text);
}

} // namespace

// ---------------------------------------------------------------------------
// The paste buffer

int do_kill(int)
{
    if (in_directory_window()) {
        if (windows.select_line) {
            mark_range_entries();
            return 0;
        }
        return fail(); // a listing's text is never cut
    }
    window_set_modified();
    if (!windows.select_line)
        return cut_search_match(false);
    int distance = select_distance();
    if (cut_select_range(distance, false) < 0)
        return -1;
    model.paste_buffer.direction = distance < 0 ? 1 : -1;
    return 0;
}

int do_append(int)
{
    window_set_modified();
    if (!windows.select_line)
        return cut_search_match(true);
    int result = cut_select_range(select_distance(), true);
    if (result < 0)
        return -1;
    model.paste_buffer.direction = 1;
    return 0;
}

int do_unkill(int n)
{
    // A rectangle needs display columns that are bytes: not in binary buffers.
    return insert_repeatedly(&model.paste_buffer, n, editing_setup.box_cut && text_window());
}

int do_undelete_line(int n)
{
    return insert_repeatedly(&model.line_buffer, n, false);
}

int do_undelete_word(int n)
{
    return insert_repeatedly(&model.word_buffer, n, false);
}

int do_undelete_character(int n)
{
    return insert_repeatedly(&model.char_buffer, n, false);
}

// ---------------------------------------------------------------------------
// Counted cuts

int do_delete_character(int n)
{
    return counted_cut(n, characters_forward, characters_forward, &model.char_buffer, -1);
}

int do_delete_backward(int n)
{
    return counted_cut(n, characters_backward, characters_backward, &model.char_buffer, 1);
}

int do_delete_word(int n)
{
    return counted_cut(n, words_forward, words_forward, &model.word_buffer, -1);
}

int do_delete_word_backward(int n)
{
    return counted_cut(n, words_backward, words_backward, &model.word_buffer, 1);
}

int do_delete_line(int n)
{
    return counted_cut(n, through_line_ends, through_line_ends, &model.line_buffer, -1);
}

int do_delete_to_end_of_line(int n)
{
    return counted_cut(n, to_line_ends, through_line_ends, &model.line_buffer, -1);
}

int do_delete_to_line_start(int n)
{
    return counted_cut(n, line_starts_backward, line_starts_backward, &model.line_buffer, 1);
}

// ---------------------------------------------------------------------------
// Line breaks and typed text

int do_line_breaks(int n)
{
    window_set_modified();
    if (n > 1 && !insertion_fits(cursor_line_length(), n, n * (LINE_COST + cursor_line_length())))
        return -1;
    insert_line_breaks(n);
    return 0;
}

int do_open_line(int n)
{
    window_set_modified();
    if (n > 1 && !insertion_fits(cursor_line_length(), n, n * LINE_COST))
        return -1;
    open_lines(n);
    return 0;
}

int do_typed_character(unsigned char c, int n)
{
    if (wrap_before_typing(c))
        return 0;
    if (n == 1) {
        editing.typed_character.lines.next->text[0] = static_cast<char>(c);
        if (c == '}' && editing_setup.c_friendly)
            close_brace();
        else
            insert_block(&editing.typed_character);
    } else if (n > 1) {
        long long length = cursor_line_length();
        long long longest = editing_setup.overstrike && view.cursor_offset + 0LL + n <= length
                                ? length
                                : editing_setup.overstrike ? view.cursor_offset + 0LL + n
                                                           : length + n;
        window_set_modified();
        if (!insertion_fits(longest, 0, 2LL * n + longest))
            return -1;
        insert_run(c, n);
    }
    window_set_modified();
    return 0;
}

int do_typed_character_code(unsigned code)
{
    char bytes[4];
    int length = utf8_encode(code, bytes);
    if (length == 1)
        return do_typed_character(static_cast<unsigned char>(bytes[0]), 1);
    if (wrap_before_typing_code(code))
        return 0;
    text_block block;
    init_text_block(&block);
    insert_line_after(new_line_text(bytes, length), &block.lines);
    block.line_count = 1;
    insert_block(&block);
    clear_text_block(&block);
    window_set_modified();
    return 0;
}

int do_paste(const char* text, int length)
{
    window_set_modified();
    if (length <= 0)
        return 0;
    text_block block;
    init_text_block(&block);
    int start = 0;
    int lines = 0;
    for (int i = 0; i <= length; i++) {
        if (i < length && text[i] != '\r' && text[i] != '\n')
            continue;
        insert_line_after(new_line_text(text + start, i - start), block.lines.prev);
        lines++;
        if (i + 1 < length && text[i] == '\r' && text[i + 1] == '\n')
            i++;
        start = i + 1;
    }
    block.line_count = lines;
    block.direction = 1;
    bool overstrike = editing_setup.overstrike;
    bool paren_matching = editing_setup.paren_matching;
    editing_setup.overstrike = false;
    editing_setup.paren_matching = false;
    editing.box_paste_pending = false;
    insert_block(&block);
    editing_setup.overstrike = overstrike;
    editing_setup.paren_matching = paren_matching;
    clear_text_block(&block);
    return 0;
}
