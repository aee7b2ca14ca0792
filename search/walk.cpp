// The searches: match_at for one position, and the walk from a position,
// one character position at a time, to the n-th where match_at succeeds.
// The walk keeps the result of asking at every position but asks only
// where a match could be: a plan made once per search says which offsets
// of a line can hold one (the bytes at fixed places from the position that
// must compare equal to bytes of the string, a word boundary, the one
// offset a several-line string allows), and the lines are scanned for
// those; every other position is passed over without a call.
#include "search/search.h"

#include <cstring>

namespace {

enum plan_kind : int {
    PLAN_NONE,        // nothing matches anywhere
    PLAN_FIXED_END,   // one offset per line: length - fixed
    PLAN_FIXED_START, // one offset per line: fixed
    PLAN_SCAN,        // offsets whose anchors and boundary hold
    PLAN_AFTER_FIRST, // every offset after the first whose anchors hold
};

enum boundary_kind : int { BOUNDARY_NONE, BOUNDARY_WORD_START, BOUNDARY_WORD_END };

// Which offsets of a line may hold a match.  A position p has the base
// p - shift; the bytes of the base's anchors, and span bytes from it, lie
// in the line.
struct walk_plan {
    plan_kind kind;
    int fixed;          // PLAN_FIXED_*: the offset rule's number
    int shift;          // position = base + shift
    int span;           // bases run from 0 to length - span
    anchor_set anchors; // bytes the base must have
    byte_set sets[2];   // the anchors' sets
    boundary_kind boundary;
    int kind_of_buffer; // the buffer kind the plan was made for
    const char* required; // regular expressions: bytes every match holds; null: none
    int required_length;
    anchor_set required_anchors; // the first and last of them
    byte_set required_sets[2];
    const line_record* checked_line; // the line last tested for them ...
    const char* checked_text;        // ... its text and length then ...
    int checked_length;
    bool checked_holds;              // ... and whether it holds them
    char wildcard;      // the wildcard byte it was made with
    char* source;       // own copy of the string it was made for: each piece's
    int source_length;  //   length (as an int) and bytes
};

walk_plan plan;

const unsigned char* bytes_of(const line_record* line)
{
    return reinterpret_cast<const unsigned char*>(line->text);
}

int piece_count(const text_block* block)
{
    int count = 0;
    for (const line_record* l = block->lines.next; l != &block->lines; l = l->next)
        count++;
    return count;
}

void add_anchor(int index, const unsigned char* table, unsigned char value)
{
    int i = plan.anchors.count++;
    make_byte_set(&plan.sets[i], table, value);
    plan.anchors.index[i] = index;
    plan.anchors.set[i] = &plan.sets[i];
}

// The anchor of a string byte: the text bytes the tables make equal to it;
// none for the wildcard in wildcard mode.
void add_string_anchor(int index, unsigned char byte)
{
    const search_state& s = search_tables;
    if (s.wildcard_on && byte == static_cast<unsigned char>(s.wildcard))
        return;
    add_anchor(index, s.text_table, s.string_table[byte]);
}

void add_exact_anchor(int index, unsigned char byte)
{
    static unsigned char identity[256];
    if (identity[1] == 0)
        for (int i = 0; i < 256; i++)
            identity[i] = static_cast<unsigned char>(i);
    add_anchor(index, identity, byte);
}

void scan_plan(int shift, int span, boundary_kind boundary)
{
    plan.kind = PLAN_SCAN;
    plan.shift = shift;
    plan.span = span;
    plan.boundary = boundary;
}

bool is_wild(unsigned char byte)
{
    return search_tables.wildcard_on && byte == static_cast<unsigned char>(search_tables.wildcard);
}

// One piece of a Character-mode string: its first and last bytes that are
// not wildcards anchor the bases from which the piece fits in the line.
void plan_one_piece(const line_record* piece, bool end_mode)
{
    int length = piece->length;
    if (length == 0) {
        plan.kind = PLAN_NONE; // matches cover no characters
        return;
    }
    scan_plan(end_mode ? length : 0, length, BOUNDARY_NONE);
    const unsigned char* bytes = bytes_of(piece);
    int first = 0, last = length - 1;
    while (first < length && is_wild(bytes[first]))
        first++;
    while (last > first && is_wild(bytes[last]))
        last--;
    if (first == length)
        return;
    add_string_anchor(first, bytes[first]);
    if (last > first)
        add_string_anchor(last, bytes[last]);
}

// Word mode: the string's first word (its last in End mode) must be a
// text word of the same length, so its bytes anchor the bases from which
// that word fits, and the position must be a word boundary.
void plan_words(const line_record* string, bool end_mode)
{
    const unsigned char* bytes = bytes_of(string);
    int length = string->length;
    int start = 0, end = length;
    if (end_mode) {
        while (end > 0 && is_word_delimiter(bytes[end - 1]))
            end--;
        start = end;
        while (start > 0 && !is_word_delimiter(bytes[start - 1]))
            start--;
    } else {
        while (start < length && is_word_delimiter(bytes[start]))
            start++;
        end = start;
        while (end < length && !is_word_delimiter(bytes[end]))
            end++;
    }
    if (start == end) {
        plan.kind = PLAN_NONE; // no word in the string
        return;
    }
    int size = end - start;
    scan_plan(end_mode ? size : 0, size, end_mode ? BOUNDARY_WORD_END : BOUNDARY_WORD_START);
    int first = start, last = end - 1;
    while (first < end && is_wild(bytes[first]))
        first++;
    while (last > first && is_wild(bytes[last]))
        last--;
    if (first == end)
        return;
    add_string_anchor(first - start, bytes[first]);
    if (last > first)
        add_string_anchor(last - start, bytes[last]);
}

// The bytes every match holds filter whole lines, unless the match's own
// start is already rare enough to find (two or more literal bytes).
void plan_required_bytes(void)
{
    const char* literal = nullptr;
    int literal_length = 0;
    const unsigned char* first_bytes = nullptr;
    bool line_start = false, line_end = false;
    regex_character_hints(&literal, &literal_length, &first_bytes, &line_start, &line_end);
    if (literal_length >= 2 && !line_start && !line_end)
        return;
    regex_required_bytes(&plan.required, &plan.required_length);
    if (plan.required_length == 0)
        return;
    static unsigned char identity[256];
    if (identity[1] == 0)
        for (int i = 0; i < 256; i++)
            identity[i] = static_cast<unsigned char>(i);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(plan.required);
    anchor_set& a = plan.required_anchors;
    a.count = plan.required_length > 1 ? 2 : 1;
    for (int i = 0; i < a.count; i++) {
        int index = i == 0 ? 0 : plan.required_length - 1;
        make_byte_set(&plan.required_sets[i], identity, bytes[index]);
        a.index[i] = index;
        a.set[i] = &plan.required_sets[i];
    }
}

void plan_regex(bool end_mode)
{
    if (!regex_usable()) {
        plan.kind = PLAN_NONE;
        return;
    }
    if (!search_tables.word_mode)
        plan_required_bytes();
    if (search_tables.word_mode) {
        if (end_mode)
            scan_plan(1, 1, BOUNDARY_WORD_END);
        else
            scan_plan(0, 1, BOUNDARY_WORD_START);
        return;
    }
    const char* literal = nullptr;
    int literal_length = 0;
    const unsigned char* first_bytes = nullptr;
    bool line_start = false, line_end = false;
    regex_character_hints(&literal, &literal_length, &first_bytes, &line_start, &line_end);
    if (end_mode && line_end) {
        plan.kind = PLAN_FIXED_END;
        plan.fixed = 0;
        return;
    }
    if (!end_mode && line_start) {
        plan.kind = PLAN_FIXED_START;
        plan.fixed = 0;
        return;
    }
    // A nonempty match begins with the literal (or one of the first bytes).
    int span = literal_length > 0 ? literal_length : 1;
    if (end_mode && line_start) {
        scan_plan(span, span, BOUNDARY_NONE); // the match runs from offset 0
        return;
    }
    if (end_mode && literal_length == 0 && !first_bytes) {
        scan_plan(1, 1, BOUNDARY_NONE);
        return;
    }
    scan_plan(0, span, BOUNDARY_NONE);
    if (end_mode)
        plan.kind = PLAN_AFTER_FIRST; // a match ends after a place where one begins
    if (literal_length > 0) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(literal);
        add_exact_anchor(0, bytes[0]);
        if (literal_length > 1)
            add_exact_anchor(literal_length - 1, bytes[literal_length - 1]);
    } else if (first_bytes) {
        int i = plan.anchors.count++;
        make_flag_set(&plan.sets[i], first_bytes);
        plan.anchors.index[i] = 0;
        plan.anchors.set[i] = &plan.sets[i];
    }
}

// Binary buffers: the first (or, in End mode, the last) byte of the
// string's stream anchors the position's byte (or the one before it).
void plan_binary(const text_block* block, bool end_mode)
{
    const line_record* piece = end_mode ? block->lines.prev : block->lines.next;
    bool line_end_element = piece->length == 0;
    bool one_piece = block->lines.next == block->lines.prev;
    if (line_end_element && one_piece) {
        plan.kind = PLAN_NONE; // the stream is empty
        return;
    }
    scan_plan(end_mode ? 1 : 0, 1, BOUNDARY_NONE);
    const search_state& s = search_tables;
    if (line_end_element)
        add_anchor(0, s.text_table, '\r');
    else
        add_string_anchor(0, bytes_of(piece)[end_mode ? piece->length - 1 : 0]);
}

void make_plan(const search_target& target, const text_block* block)
{
    search_state& s = search_tables;
    plan.kind = PLAN_NONE;
    plan.anchors.count = 0;
    plan.boundary = BOUNDARY_NONE;
    plan.required = nullptr;
    plan.required_length = 0;
    plan.checked_line = nullptr;
    plan.kind_of_buffer = target.kind;
    s.prepared = true;
    s.prepared_block = block;
    if (!block || block->line_count <= 0 || block->lines.next == &block->lines)
        return;
    bool end_mode = s.end_mode;
    if (target.kind != KIND_TEXT) {
        plan_binary(block, end_mode);
        return;
    }
    if (s.regex_mode) {
        regex_prepare(block);
        plan_regex(end_mode);
        return;
    }
    int pieces = piece_count(block);
    if (s.word_mode) {
        if (pieces == 1)
            plan_words(block->lines.next, end_mode);
        return;
    }
    if (pieces == 1) {
        plan_one_piece(block->lines.next, end_mode);
        return;
    }
    // A several-line string: its first piece ends a line, its last begins one.
    if (end_mode) {
        plan.kind = PLAN_FIXED_START;
        plan.fixed = block->lines.prev->length;
    } else {
        plan.kind = PLAN_FIXED_END;
        plan.fixed = block->lines.next->length;
    }
}

// Keeps a copy of the block's pieces, to tell a later block from it.
void keep_source(const text_block* block)
{
    long long length = 0;
    for (const line_record* l = block->lines.next; l != &block->lines; l = l->next)
        length += static_cast<long long>(sizeof(int)) + l->length;
    release(plan.source);
    plan.source = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    char* at = plan.source;
    for (const line_record* l = block->lines.next; l != &block->lines; l = l->next) {
        memcpy(at, &l->length, sizeof(int));
        at += sizeof(int);
        if (l->length > 0)
            memcpy(at, l->text, static_cast<size_t>(l->length));
        at += l->length;
    }
    plan.source_length = static_cast<int>(length);
}

bool same_source(const text_block* block)
{
    const char* at = plan.source;
    const char* end = plan.source + plan.source_length;
    for (const line_record* l = block->lines.next; l != &block->lines; l = l->next) {
        if (end - at < static_cast<long>(sizeof(int)) || memcmp(at, &l->length, sizeof(int)) != 0)
            return false;
        at += sizeof(int);
        if (end - at < l->length || (l->length > 0 && memcmp(at, l->text, static_cast<size_t>(l->length)) != 0))
            return false;
        at += l->length;
    }
    return at == end;
}

// The plan is made again when the letters, the block, its text, the
// buffer kind or the wildcard changed since it was made.
void prepare(const search_target& target, const text_block* block)
{
    const search_state& s = search_tables;
    if (s.prepared && s.prepared_block == block && plan.kind_of_buffer == target.kind &&
        plan.wildcard == s.wildcard && block && plan.source && same_source(block))
        return;
    make_plan(target, block);
    plan.wildcard = s.wildcard;
    if (block)
        keep_source(block);
}

bool boundary_holds(const unsigned char* text, int length, int p)
{
    switch (plan.boundary) {
    case BOUNDARY_WORD_START:
        return p < length && !is_word_delimiter(text[p]) &&
               (p == 0 || is_word_delimiter(text[p - 1]));
    case BOUNDARY_WORD_END:
        return p > 0 && !is_word_delimiter(text[p - 1]) &&
               (p == length || is_word_delimiter(text[p]));
    default:
        return true;
    }
}

// The next offset of line, from `from` in direction, where the plan allows
// a match; -1 when there is none in the line.
// Whether the line holds the bytes every match holds (a regular
// expression never spans a line end, so a line without them has none).
bool line_may_hold_match(const line_record* line)
{
    if (plan.required_length == 0)
        return true;
    if (plan.checked_line != line || plan.checked_text != line->text ||
        plan.checked_length != line->length) {
        plan.checked_line = line;
        plan.checked_text = line->text;
        plan.checked_length = line->length;
        plan.checked_holds = false;
        const unsigned char* text = bytes_of(line);
        int last = line->length - plan.required_length;
        for (int at = 0; at <= last;) {
            int base = scan_forward(text, at, last, plan.required_anchors);
            if (base < 0)
                break;
            if (memcmp(text + base, plan.required, static_cast<size_t>(plan.required_length)) == 0) {
                plan.checked_holds = true;
                break;
            }
            at = base + 1;
        }
    }
    return plan.checked_holds;
}

int next_candidate(const line_record* line, int from, int direction)
{
    int length = line->length;
    const unsigned char* text = bytes_of(line);
    if (!line_may_hold_match(line))
        return -1;
    switch (plan.kind) {
    case PLAN_NONE:
        return -1;
    case PLAN_FIXED_END:
    case PLAN_FIXED_START: {
        int p = plan.kind == PLAN_FIXED_END ? length - plan.fixed : plan.fixed;
        if (p < 0 || p > length)
            return -1;
        return (direction > 0 ? p >= from : p <= from) ? p : -1;
    }
    case PLAN_AFTER_FIRST: {
        int first = scan_forward(text, 0, length - plan.span, plan.anchors);
        if (first < 0)
            return -1;
        if (direction > 0)
            return from > first ? from : (first + 1 <= length ? first + 1 : -1);
        return from > first ? from : -1;
    }
    case PLAN_SCAN:
        break;
    }
    int low = plan.shift, high = length - plan.span + plan.shift;
    if (low < 0)
        low = 0;
    if (high > length)
        high = length;
    if (direction > 0) {
        for (int at = from > low ? from : low; at <= high;) {
            int base = scan_forward(text, at - plan.shift, high - plan.shift, plan.anchors);
            if (base < 0)
                return -1;
            int p = base + plan.shift;
            if (boundary_holds(text, length, p))
                return p;
            at = p + 1;
        }
        return -1;
    }
    for (int at = from < high ? from : high; at >= low;) {
        int base = scan_backward(text, low - plan.shift, at - plan.shift, plan.anchors);
        if (base < 0)
            return -1;
        int p = base + plan.shift;
        if (boundary_holds(text, length, p))
            return p;
        at = p - 1;
    }
    return -1;
}

int match_prepared(const search_target& target, const line_record* line, int offset,
                   const text_block* block)
{
    const search_state& s = search_tables;
    if (target.kind != KIND_TEXT)
        return binary_match_at(target, line, offset, block, s.end_mode);
    if (s.regex_mode)
        return regex_match_at(target, line, offset, s.end_mode, s.word_mode);
    return plain_match_at(target, line, offset, block, s.end_mode, s.word_mode);
}

bool step_forward(const search_target& target, search_position* at)
{
    if (at->line == target.head)
        return false;
    if (++at->offset > at->line->length) {
        at->line = at->line->next;
        at->offset = 0;
        if (at->line == target.head)
            return false;
    }
    return true;
}

bool step_backward(const search_target& target, search_position* at)
{
    if (at->offset > 0) {
        at->offset--;
        return true;
    }
    if (at->line->prev == target.head)
        return false;
    at->line = at->line->prev;
    at->offset = at->line->length;
    return true;
}

// From *at (which counts) forward to the first match: its answer, with
// the steps taken added to *steps; 0 at the end of the buffer.
int seek_forward(const search_target& target, search_position* at, const text_block* block,
                 long long* steps)
{
    for (;;) {
        int p = next_candidate(at->line, at->offset, 1);
        if (p < 0) {
            *steps += at->line->length - at->offset + 1;
            at->line = at->line->next;
            at->offset = 0;
            if (at->line == target.head)
                return 0;
            continue;
        }
        *steps += p - at->offset;
        at->offset = p;
        int m = match_prepared(target, at->line, p, block);
        if (m != 0)
            return m;
        if (!step_forward(target, at))
            return 0;
        (*steps)++;
    }
}

int seek_backward(const search_target& target, search_position* at, const text_block* block,
                  long long* steps)
{
    for (;;) {
        int p = next_candidate(at->line, at->offset, -1);
        if (p < 0) {
            *steps -= at->offset + 1;
            if (at->line->prev == target.head)
                return 0;
            at->line = at->line->prev;
            at->offset = at->line->length;
            continue;
        }
        *steps -= at->offset - p;
        at->offset = p;
        int m = match_prepared(target, at->line, p, block);
        if (m != 0)
            return m;
        if (!step_backward(target, at))
            return 0;
        (*steps)--;
    }
}

} // namespace

int match_at(search_target target, const line_record* line, int offset, const text_block* block)
{
    if (!line || !block)
        return 0;
    if (target.kind == KIND_TEXT && search_tables.regex_mode)
        regex_prepare(block);
    return match_prepared(target, line, offset, block);
}

int search_from(search_target target, line_record* line, int offset, int direction,
                const text_block* block, const char* mode, int n)
{
    set_search_mode(mode);
    if (!line || !block || n <= 0)
        return 0;
    prepare(target, block);
    if (plan.kind == PLAN_NONE)
        return 0;
    search_position at = {line, offset};
    long long steps = 0;
    for (int i = 0; i < n; i++) {
        bool stepped = direction > 0 ? step_forward(target, &at) : step_backward(target, &at);
        if (!stepped)
            return 0;
        steps += direction > 0 ? 1 : -1;
        int m = direction > 0 ? seek_forward(target, &at, block, &steps)
                              : seek_backward(target, &at, block, &steps);
        if (m == 0)
            return 0;
    }
    search_tables.last_match = at;
    if (steps > 0x7fffffff)
        return 0x7fffffff;
    if (steps < -0x7fffffff)
        return -0x7fffffff;
    return static_cast<int>(steps);
}

search_position last_match_position(void)
{
    return search_tables.last_match;
}

int find_forward(search_target target, line_record* line, int offset, const text_block* block,
                 search_position* found)
{
    if (!line || !block || line == target.head)
        return 0;
    prepare(target, block);
    if (plan.kind == PLAN_NONE)
        return 0;
    search_position at = {line, offset < 0 ? 0 : offset};
    long long steps = 0;
    int m = seek_forward(target, &at, block, &steps);
    if (m == 0)
        return 0;
    search_tables.last_match = at;
    if (found)
        *found = at;
    return m;
}

void reset_walk_state(void)
{
    release(plan.source);
    plan = walk_plan();
}
