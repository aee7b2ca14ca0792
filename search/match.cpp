// Plain matching at one position: the string as a run of characters (its
// pieces joined by line ends), as a sequence of words, and in binary and
// hex buffers as one byte stream across records.  Each test stops at the
// first byte, length or line end that differs, so a position that cannot
// match costs a byte or two.
#include "search/search.h"

namespace {

// The bytes are read as unsigned because they index the 256-entry tables; as plain char, a value
// above 127 could become a negative index.
const unsigned char* bytes_of(const line_record* line)
{
    return reinterpret_cast<const unsigned char*>(line->text);
}

// Makes no bounds check of its own: the caller must first make sure that piece->length bytes
// remain in the text from this point. Both character-mode readers do so before calling.
bool same_bytes(const unsigned char* text, const line_record* piece)
{
    const unsigned char* string = bytes_of(piece);
    for (int i = 0; i < piece->length; i++)
        if (!bytes_match(text[i], string[i]))
            return false;
    return true;
}

// The lines form a ring through target.head, so the line whose prev is the head has no text before
// it. Backward reads test this before stepping to line->prev.
bool is_first_line(const search_target& target, const line_record* line)
{
    return line->prev == target.head;
}

// ---------------------------------------------------------------------------
// Character mode

// Each piece in turn from the position: the first must end its text line
// (when more follow), the middle ones are whole lines, the last begins the
// line it meets.
int characters_forward(const search_target& target, const line_record* line, int offset,
                       const text_block* block)
{
    long long count = 0;
    const line_record* end = &block->lines;
    for (const line_record* piece = block->lines.next; piece != end; piece = piece->next) {
        // The head comes after the last line, so a string that still has pieces left there fails,
        // even if the next piece is empty. The length test also keeps same_bytes inside the line.
        if (line == target.head || line->length - offset < piece->length)
            return 0;
        if (piece->length > 0 && !same_bytes(bytes_of(line) + offset, piece))
            return 0;
        count += piece->length;
        offset += piece->length;
        // The last piece leaves before the line-end test, so it may stop in the middle of a text
        // line. With pieces "ab" and "c", text lines "xab" and "cd" match at offset 1, and count
        // becomes 2 + 1 + 1 = 4.
        if (piece->next == end)
            break;
        if (offset != line->length)
            return 0;
        line = line->next;
        offset = 0;
        count++;
    }
    // The sum is kept in a long long and capped here, so a huge match cannot wrap round to a
    // negative number, which would read as a backward match.
    return count > 0x7fffffff ? 0x7fffffff : static_cast<int>(count);
}

// The same read backwards from the position, where the match ends.
int characters_backward(const search_target& target, const line_record* line, int offset,
                        const text_block* block)
{
    long long count = 0;
    const line_record* end = &block->lines;
    for (const line_record* piece = block->lines.prev; piece != end; piece = piece->prev) {
        // offset is where the piece must end, so at least piece->length bytes have to lie before
        // it in the line.
        if (offset < piece->length)
            return 0;
        offset -= piece->length;
        if (piece->length > 0 && !same_bytes(bytes_of(line) + offset, piece))
            return 0;
        count += piece->length;
        if (piece->prev == end)
            break;
        // A piece with another before it must begin its text line. The first-line test keeps the
        // step to line->prev from landing on the head.
        if (offset != 0 || is_first_line(target, line))
            return 0;
        line = line->prev;
        offset = line->length;
        count++;
    }
    return count > 0x7fffffff ? -0x7fffffff : -static_cast<int>(count);
}

// ---------------------------------------------------------------------------
// Word mode

} // namespace

// Finds the next word at or after the walk's place and leaves the walk just past it. w->count
// grows by everything passed over: delimiters, word bytes, and one for each line end. On success
// start is an offset in w->line, which may be a later line than before the call; on failure the
// walk has run on to the head.
bool next_text_word(word_walk* w, int* start, int* length)
{
    for (;;) {
        if (w->line == w->target->head)
            return false;
        const unsigned char* text = bytes_of(w->line);
        // Tested before text[w->offset] is read, so an empty line or the end of a line is stepped
        // over without reading past its bytes.
        if (w->offset == w->line->length) {
            w->line = w->line->next;
            w->offset = 0;
            w->count++;
            continue;
        }
        if (is_word_delimiter(text[w->offset])) {
            w->offset++;
            w->count++;
            continue;
        }
        *start = w->offset;
        while (w->offset < w->line->length && !is_word_delimiter(text[w->offset]))
            w->offset++;
        *length = w->offset - *start;
        w->count += *length;
        return true;
    }
}

// The word that ends where the walk stands or before it.
bool previous_text_word(word_walk* w, int* start, int* length)
{
    for (;;) {
        if (w->offset == 0) {
            // At offset 0 there is nothing left to read in this line, and stepping back from the
            // first line would reach the head, so the walk ends here.
            if (w->line == w->target->head || is_first_line(*w->target, w->line))
                return false;
            w->line = w->line->prev;
            w->offset = w->line->length;
            w->count++;
            continue;
        }
        const unsigned char* text = bytes_of(w->line);
        if (is_word_delimiter(text[w->offset - 1])) {
            w->offset--;
            w->count++;
            continue;
        }
        int end = w->offset;
        while (w->offset > 0 && !is_word_delimiter(text[w->offset - 1]))
            w->offset--;
        *start = w->offset;
        *length = end - w->offset;
        w->count += *length;
        return true;
    }
}

namespace {

bool has_word_byte(const line_record* piece)
{
    for (int i = 0; i < piece->length; i++)
        if (!is_word_delimiter(bytes_of(piece)[i]))
            return true;
    return false;
}

// Compares word by word. Delimiters in the string only separate its words, so their number and
// kind need not agree with the text, and the text's words may even be on different lines. If "-"
// and space are delimiters, the string "a b" matches the text "a--b" with a count of 4.
int words_forward(const search_target& target, const line_record* line, int offset,
                  const line_record* string)
{
    word_walk w = {&target, line, offset, 0};
    const unsigned char* s = bytes_of(string);
    int at = 0;
    for (;;) {
        while (at < string->length && is_word_delimiter(s[at]))
            at++;
        if (at == string->length)
            break;
        int word = at;
        while (at < string->length && !is_word_delimiter(s[at]))
            at++;
        int start = 0, length = 0;
        // The lengths must be equal, so a string word cannot match just the beginning of a longer
        // text word. The test also bounds the byte loop below.
        if (!next_text_word(&w, &start, &length) || length != at - word)
            return 0;
        const unsigned char* text = bytes_of(w.line) + start;
        for (int i = 0; i < length; i++)
            if (!bytes_match(text[i], s[word + i]))
                return 0;
    }
    return w.count > 0x7fffffff ? 0x7fffffff : static_cast<int>(w.count);
}

// Takes the string's words from last to first, pairing each with the text word before the walk.
// The bytes inside a word are still compared left to right, from at in the string and start in the
// text.
int words_backward(const search_target& target, const line_record* line, int offset,
                   const line_record* string)
{
    word_walk w = {&target, line, offset, 0};
    const unsigned char* s = bytes_of(string);
    int at = string->length;
    for (;;) {
        while (at > 0 && is_word_delimiter(s[at - 1]))
            at--;
        if (at == 0)
            break;
        int word_end = at;
        while (at > 0 && !is_word_delimiter(s[at - 1]))
            at--;
        int start = 0, length = 0;
        if (!previous_text_word(&w, &start, &length) || length != word_end - at)
            return 0;
        const unsigned char* text = bytes_of(w.line) + start;
        for (int i = 0; i < length; i++)
            if (!bytes_match(text[i], s[at + i]))
                return 0;
    }
    return w.count > 0x7fffffff ? -0x7fffffff : -static_cast<int>(w.count);
}

// ---------------------------------------------------------------------------
// Binary buffers: the string's bytes, a line end standing for a byte that
// the text table makes a carriage return.

// One element of the string: a byte, or -1 for a line end.
struct string_walk {
    const text_block* block;
    const line_record* piece;
    int at; // index in piece; piece->length: the line end after it
};

// Bytes reach this as 0 to 255, so -1 cannot be mistaken for one. A line end goes through
// text_table, so which text bytes satisfy it changes with the search mode.
bool element_matches(unsigned char text, int element)
{
    if (element < 0)
        return search_tables.text_table[text] == '\r';
    return bytes_match(text, static_cast<unsigned char>(element));
}

} // namespace

// Returns the number of characters matched, each line end counting as one: positive when the match
// runs forward from offset, negative when end_mode makes it end there. 0 means no match, which is
// also the answer for a missing or empty string.
int plain_match_at(search_target target, const line_record* line, int offset,
                   const text_block* block, bool end_mode, bool word_mode)
{
    if (!block || block->line_count <= 0 || block->lines.next == &block->lines)
        return 0;
    if (offset < 0 || offset > line->length)
        return 0;
    if (!word_mode) {
        return end_mode ? characters_backward(target, line, offset, block)
                        : characters_forward(target, line, offset, block);
    }
    const line_record* string = block->lines.next;
    // Word mode takes a string of exactly one line with at least one word in it; anything else
    // matches nowhere.
    if (string->next != &block->lines || !has_word_byte(string))
        return 0;
    const unsigned char* text = bytes_of(line);
    if (end_mode) {
        // The position ends a word.
        if (offset == 0 || is_word_delimiter(text[offset - 1]))
            return 0;
        if (offset < line->length && !is_word_delimiter(text[offset]))
            return 0;
        return words_backward(target, line, offset, string);
    }
    // The position starts a word.
    if (line == target.head || offset >= line->length || is_word_delimiter(text[offset]))
        return 0;
    // Without this test the walk would take the tail of a word for a whole one: "cat" would match
    // at offset 3 of "concat".
    if (offset > 0 && !is_word_delimiter(text[offset - 1]))
        return 0;
    return words_forward(target, line, offset, string);
}

// Unlike plain_match_at, this returns just 1 or 0, in both directions, and gives no length.
int binary_match_at(search_target target, const line_record* line, int offset,
                    const text_block* block, bool end_mode)
{
    if (!block || block->line_count <= 0 || block->lines.next == &block->lines)
        return 0;
    if (offset < 0 || offset > line->length)
        return 0;
    const line_record* end = &block->lines;
    bool any = false;
    if (!end_mode) {
        // The end of a record holds no byte to start from; the same place in the stream is offset
        // 0 of the next record that has bytes.
        if (offset >= line->length)
            return 0;
        for (const line_record* piece = block->lines.next; piece != end; piece = piece->next) {
            // A line end lies between pieces, so each piece but the last has one extra element
            // after its bytes.
            int elements = piece->length + (piece->next != end ? 1 : 0);
            for (int i = 0; i < elements; i++) {
                // A loop, since several empty records may follow one another. It runs just before
                // a byte is needed, so a match that finishes on the very last byte does not run
                // into the head and fail.
                while (offset == line->length) {
                    line = line->next;
                    offset = 0;
                    if (line == target.head)
                        return 0;
                }
                int element = i < piece->length ? bytes_of(piece)[i] : -1;
                if (!element_matches(bytes_of(line)[offset], element))
                    return 0;
                offset++;
                any = true;
            }
        }
        return any ? 1 : 0;
    }
    if (offset == 0)
        return 0;
    for (const line_record* piece = block->lines.prev; piece != end; piece = piece->prev) {
        // Here the extra element is the line end in front of the piece, which the first piece
        // lacks. For pieces "ab" and "c" the order read is "c", line end, "b", "a": in the last
        // piece i = 1 gives index 0, and i = 0 gives index -1, the line end.
        int elements = piece->length + (piece->prev != end ? 1 : 0);
        for (int i = elements - 1; i >= 0; i--) {
            while (offset == 0) {
                if (is_first_line(target, line))
                    return 0;
                line = line->prev;
                offset = line->length;
            }
            // Read backwards, the line end comes before the piece's bytes.
            int index = piece->prev != end ? i - 1 : i;
            int element = index < 0 ? -1 : bytes_of(piece)[index];
            if (!element_matches(bytes_of(line)[offset - 1], element))
                return 0;
            offset--;
            any = true;
        }
    }
    // any stays false when the string is a single empty piece, so a string with no elements does
    // not count as a match.
    return any ? 1 : 0;
}
