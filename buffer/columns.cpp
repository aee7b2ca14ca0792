// Display columns: how a line's bytes map to screen columns, and the
// rendering of a line into the characters the screen shows.  A line is a
// run of display units: a tab moves to the next stop of the current ruler
// (every 8 positions beyond its extent); a byte that is not printable is
// shown as four columns "<xx>"; in a hex window every byte is shown that
// way.  While text is UTF-8 (model.utf8_text) a valid UTF-8 sequence of a
// printable character is one unit of the columns wcwidth gives it, with the
// combining marks after it joined to it; a byte that belongs to no valid
// sequence keeps its four-column code form.
//
// Positions are counted in 64 bits and reported as columns no larger than
// COLUMN_LIMIT, so no line, however long, overflows the arithmetic.  For a
// long line the positions of unit starts about every CHECKPOINT_STEP bytes
// are kept (for up to KEPT_LINES lines at once, the least recently used
// giving way), so that looking up a column or an offset, and rendering the
// part of a line a screen row shows, costs the distance from the nearest
// checkpoint, not the length of the line; a rectangle put back over many
// long lines again and again walks only what changed on each.  The line
// layer says when a line's text changes (note_line_text_changed); the
// checkpoints before the change stay valid.
//
// Rectangles of display columns are read from a line without changing it:
// a tab or coded byte (or a wide character) that a rectangle's edge cuts in
// two gives blanks for its columns inside.
#include "buffer/buffer.h"

#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <string>

namespace {

constexpr int CHECKPOINT_STEP = 1024;         // bytes between kept positions
constexpr int KEPT_LINE_MIN = 4 * CHECKPOINT_STEP; // shorter lines are walked whole

// The shared render buffer: grows by doubling, never shrinks.
char* render_buffer = nullptr;
size_t render_size = 0;

void grow_render_buffer(size_t needed)
{
    if (needed <= render_size)
        return;
    size_t size = render_size ? render_size : 8192;
    while (size < needed)
        size *= 2;
    char* bigger = static_cast<char*>(allocate(size));
    if (render_buffer) {
        memcpy(bigger, render_buffer, render_size);
        release(render_buffer);
    }
    render_buffer = bigger;
    render_size = size;
}

const char hex_digits[] = "0123456789abcdef";

// ---------------------------------------------------------------------------
// Characters

// The locale whose character widths apply to UTF-8 text: the user's when
// it is UTF-8, else C.UTF-8; null when neither can be had (a small table
// of the common ranges stands in).  Only width lookups use it: the
// program's own locale stays "C", so no other byte handling changes.
locale_t width_locale = nullptr;
bool width_locale_tried = false;

locale_t utf8_locale(void)
{
    if (width_locale_tried)
        return width_locale;
    width_locale_tried = true;
    const char* names[] = {"", "C.UTF-8", "C.utf8", "en_US.UTF-8"};
    for (const char* name : names) {
        locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr);
        if (!locale)
            continue;
        locale_t old = uselocale(locale);
        bool utf8 = MB_CUR_MAX == 4 || MB_CUR_MAX == 6;
        int check = wcwidth(0x4E00);
        uselocale(old);
        if (utf8 && check == 2) {
            width_locale = locale;
            return locale;
        }
        freelocale(locale);
    }
    return nullptr;
}

struct code_range {
    unsigned first, last;
};

// Without a UTF-8 locale: combining marks and the wide East Asian blocks.
const code_range fallback_marks[] = {{0x300, 0x36F}, {0x483, 0x489}, {0x591, 0x5BD},
                                     {0x610, 0x61A}, {0x64B, 0x65F}, {0x200B, 0x200F},
                                     {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
const code_range fallback_wide[] = {{0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF},
                                    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
                                    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F},
                                    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F},
                                    {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};

bool in_ranges(unsigned code, const code_range* ranges, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (code >= ranges[i].first && code <= ranges[i].last)
            return true;
    return false;
}

// Columns of a character: 0 for a combining mark, 2 for a wide character,
// -1 for one that is not printable.
int code_width(unsigned code)
{
    if (code < 0xA0)
        return code >= 0x20 && code < 0x7F ? 1 : -1;
    locale_t locale = utf8_locale();
    if (locale) {
        locale_t old = uselocale(locale);
        int width = wcwidth(static_cast<wchar_t>(code));
        uselocale(old);
        return width;
    }
    if (in_ranges(code, fallback_marks, sizeof fallback_marks / sizeof fallback_marks[0]))
        return 0;
    if (in_ranges(code, fallback_wide, sizeof fallback_wide / sizeof fallback_wide[0]))
        return 2;
    return 1;
}

// ---------------------------------------------------------------------------
// Display units

// The rules a walk follows, fixed for its duration.
struct column_rules {
    bool hex;          // every byte four columns
    bool utf8;         // UTF-8 characters are units
    const char* ruler; // tab ruler
    int extent;
};

column_rules current_rules(void)
{
    return {model.hex_display, model.utf8_text && !model.hex_display, model.tab_ruler,
            model.tab_ruler_extent};
}

long long tab_end(const column_rules& rules, long long position)
{
    if (position >= rules.extent)
        return position - position % 8 + 8;
    for (long long next = position + 1; next < rules.extent; next++)
        if (rules.ruler[next] == 't')
            return next;
    return rules.extent;
}

// One unit: its length in bytes and the position after it.
struct unit {
    int bytes;
    long long end;
    int kind; // UNIT_TAB, UNIT_CODED, UNIT_TEXT
};

enum : int { UNIT_TAB, UNIT_CODED, UNIT_TEXT };

// The unit that starts at offset i, at display position p.
unit unit_at(const column_rules& rules, const unsigned char* text, int length, int i,
             long long p)
{
    unsigned char byte = text[i];
    if (rules.hex)
        return {1, p + 4, UNIT_CODED};
    if (byte == '\t')
        return {1, tab_end(rules, p), UNIT_TAB};
    if (!rules.utf8 || byte < 0x80) {
        if (is_coded_byte(byte))
            return {1, p + 4, UNIT_CODED};
        if (!rules.utf8 || i + 1 >= length || text[i + 1] < 0x80)
            return {1, p + 1, UNIT_TEXT};
    }
    unsigned code = 0;
    int bytes = utf8_sequence(text + i, length - i, &code);
    int width = bytes > 0 ? code_width(code) : -1;
    if (width < 0)
        return {1, p + 4, UNIT_CODED};
    if (width == 0)
        width = 1; // a mark with nothing before it to join: on a blank of its own
    // Combining marks after the character belong to it.
    while (i + bytes < length && text[i + bytes] >= 0x80) {
        unsigned next = 0;
        int more = utf8_sequence(text + i + bytes, length - i - bytes, &next);
        if (more <= 0 || code_width(next) != 0)
            break;
        bytes += more;
    }
    return {bytes, p + width, UNIT_TEXT};
}

int column_of_position(long long position)
{
    return position >= COLUMN_LIMIT ? COLUMN_LIMIT : static_cast<int>(position) + 1;
}

// ---------------------------------------------------------------------------
// Kept positions of one long line

struct checkpoint {
    int offset;         // a unit start
    long long position; // its display position
};

struct kept_columns {
    const line_record* line; // line the checkpoints belong to; null: none
    const char* text;        // its text when they were taken
    column_rules rules;      // the rules they were taken with
    unsigned ruler_hash;     // of the ruler's bytes
    checkpoint* points;      // points[k].offset is the first unit start >= k * STEP
    int count;
    int capacity;
    unsigned long long used; // when it was last looked up (kept_clock)
};

// The kept lines: sets of KEPT_WAYS entries, a line's set chosen by its
// address, so that finding a line's entry (at every column lookup, and at
// every change of any line) costs a few comparisons.
constexpr int KEPT_WAYS = 4;
constexpr int KEPT_SETS = 256;
constexpr int KEPT_LINES = KEPT_WAYS * KEPT_SETS;
constexpr int KEPT_POINTS_REUSED = 64; // a larger array is not kept for another line

kept_columns kept[KEPT_LINES] = {};
unsigned long long kept_clock = 0;

kept_columns* kept_set(const line_record* line)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(line) >> 4;
    size_t set = static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 56) % KEPT_SETS;
    return &kept[set * KEPT_WAYS];
}

// The entry that holds line's checkpoints; null when none does.
kept_columns* kept_entry(const line_record* line)
{
    kept_columns* set = kept_set(line);
    for (int i = 0; i < KEPT_WAYS; i++)
        if (set[i].line == line)
            return &set[i];
    return nullptr;
}

// An entry given up: its checkpoints go, and a large array with them.
void drop_entry(kept_columns* k)
{
    k->line = nullptr;
    k->count = 0;
    if (k->capacity > KEPT_POINTS_REUSED) {
        release(k->points);
        k->points = nullptr;
        k->capacity = 0;
    }
}

unsigned hash_ruler(const column_rules& rules)
{
    unsigned hash = 2166136261u;
    for (int i = 0; i < rules.extent; i++)
        hash = (hash ^ static_cast<unsigned char>(rules.ruler[i])) * 16777619u;
    return hash;
}

bool same_rules(const column_rules& a, const column_rules& b)
{
    return a.hex == b.hex && a.utf8 == b.utf8 && a.ruler == b.ruler && a.extent == b.extent;
}

// The kept positions for line under the rules in force, started afresh
// when they belong to another text or rules; a line not kept takes a free
// entry of its set, or the one used longest ago.
kept_columns* kept_for(const line_record* line, const column_rules& rules)
{
    unsigned hash = hash_ruler(rules);
    kept_columns* k = kept_entry(line);
    if (!k) {
        kept_columns* set = kept_set(line);
        k = &set[0];
        for (int i = 0; i < KEPT_WAYS && k->line; i++)
            if (!set[i].line || set[i].used < k->used)
                k = &set[i];
        drop_entry(k);
    }
    if (k->line != line || k->text != line->text || !same_rules(k->rules, rules) ||
        k->ruler_hash != hash) {
        k->line = line;
        k->text = line->text;
        k->rules = rules;
        k->ruler_hash = hash;
        k->count = 0;
    }
    k->used = ++kept_clock;
    if (k->count == 0) {
        if (k->capacity == 0) {
            k->capacity = 64;
            k->points = static_cast<checkpoint*>(allocate(64 * sizeof(checkpoint)));
        }
        k->points[0] = {0, 0};
        k->count = 1;
    }
    // Text that got shorter without a note: what lies beyond it is gone.
    while (k->count > 1 && k->points[k->count - 1].offset > line->length)
        k->count--;
    return k;
}

void add_point(kept_columns* k, int offset, long long position)
{
    if (k->count == k->capacity) {
        int capacity = k->capacity * 2;
        checkpoint* bigger =
            static_cast<checkpoint*>(allocate(static_cast<size_t>(capacity) * sizeof(checkpoint)));
        memcpy(bigger, k->points, static_cast<size_t>(k->count) * sizeof(checkpoint));
        release(k->points);
        k->points = bigger;
        k->capacity = capacity;
    }
    k->points[k->count++] = {offset, position};
}

// A walk along a line from a unit start.
struct walker {
    const column_rules* rules;
    const unsigned char* text;
    int length;
    int offset;         // unit start reached
    long long position; // its position
    kept_columns* k;    // checkpoints to extend, or null
};

// One unit on; checkpoints passed for the first time are kept.
unit step(walker* w)
{
    unit u = unit_at(*w->rules, w->text, w->length, w->offset, w->position);
    w->offset += u.bytes;
    w->position = u.end;
    if (w->k && w->offset < w->length) {
        const checkpoint& last = w->k->points[w->k->count - 1];
        if (w->offset >= static_cast<long long>(w->k->count) * CHECKPOINT_STEP &&
            w->offset > last.offset)
            add_point(w->k, w->offset, w->position);
    }
    return u;
}

constexpr uint64_t LANE_ONES = 0x0101010101010101ull;
constexpr uint64_t LANE_HIGHS = 0x8080808080808080ull;

// The end of the run of printable ASCII bytes (blank to tilde) that starts
// at from, no further than to, found eight bytes at a time: such runs are
// most of any text, and each of their bytes is a unit of one column.
int printable_run_end(const unsigned char* text, int from, int to)
{
    int i = from;
    while (to - i >= 8) {
        uint64_t eight;
        memcpy(&eight, text + i, sizeof eight);
        // A byte below a blank, or above a tilde (DEL and every byte with
        // its high bit), sets the high bit of its lane.
        uint64_t below = (eight - LANE_ONES * 0x20) & ~eight & LANE_HIGHS;
        uint64_t above = ((eight + LANE_ONES) | eight) & LANE_HIGHS;
        if (below | above)
            break;
        i += 8;
    }
    while (i < to && text[i] >= 0x20 && text[i] < 0x7F)
        i++;
    return i;
}

// The end of the run of tabs that starts at from, no further than to.
int tab_run_end(const unsigned char* text, int from, int to)
{
    int i = from;
    while (to - i >= 8) {
        uint64_t eight;
        memcpy(&eight, text + i, sizeof eight);
        if (eight != LANE_ONES * '\t')
            break;
        i += 8;
    }
    while (i < to && text[i] == '\t')
        i++;
    return i;
}

// Moves the walker over runs of the two common kinds of unit, printable
// ASCII bytes and tabs, while its offset is short of `to` and the unit
// passed ends no later than position `limit`, keeping the checkpoints it
// passes; any other unit is left to step().  Runs go a word at a time, so
// that a line of millions of bytes is crossed in a few milliseconds.  In
// UTF-8 the byte before one with its high bit is left to step() too (a
// combining mark there joins it).  Not for a hex display.
void skip_runs(walker* w, int to, long long limit)
{
    const column_rules& rules = *w->rules;
    if (to > w->length)
        to = w->length;
    while (w->offset < to) {
        int at = w->offset;
        long long point = w->k ? static_cast<long long>(w->k->count) * CHECKPOINT_STEP : -1;
        if (w->k && point <= at)
            return; // step() keeps the point it is behind with
        int stop = point > at && point < to ? static_cast<int>(point) : to;
        unsigned char byte = w->text[at];
        int end;
        if (byte == '\t' && w->position < rules.extent) {
            long long after = tab_end(rules, w->position); // a stop of the ruler
            if (after > limit)
                return;
            end = at + 1;
            w->position = after;
        } else if (byte == '\t') {
            // Past the ruler the k-th tab of the run ends 8k after the
            // stop before the first.
            long long stop_before = w->position & ~7LL;
            long long fit = (limit - stop_before) / 8;
            if (fit <= 0)
                return;
            end = tab_run_end(w->text, at, fit < stop - at ? at + static_cast<int>(fit) : stop);
            w->position = stop_before + 8LL * (end - at);
        } else if (byte >= 0x20 && byte < 0x7F) {
            long long fit = limit - w->position;
            if (fit <= 0)
                return;
            end = printable_run_end(w->text, at, fit < stop - at ? at + static_cast<int>(fit) : stop);
            if (rules.utf8 && end < w->length && w->text[end] >= 0x80)
                end--;
            if (end == at)
                return;
            w->position += end - at;
        } else {
            return;
        }
        w->offset = end;
        if (end == point && end < w->length)
            add_point(w->k, end, w->position);
    }
}

// A walker on line at the last unit start known not to lie beyond offset
// (or before position, when by_position).
walker walker_before(const line_record* line, const column_rules& rules, int offset,
                     long long position, bool by_position)
{
    walker w{&rules, reinterpret_cast<const unsigned char*>(line->text), line->length, 0, 0,
             nullptr};
    if (line->length < KEPT_LINE_MIN || rules.hex)
        return w;
    kept_columns* k = kept_for(line, rules);
    int low = 0, high = k->count - 1;
    while (low < high) { // the last point at or before the target
        int middle = (low + high + 1) / 2;
        bool before = by_position ? k->points[middle].position < position
                                  : k->points[middle].offset <= offset;
        if (before)
            low = middle;
        else
            high = middle - 1;
    }
    w.offset = k->points[low].offset;
    w.position = k->points[low].position;
    // Only a walk from the last point can pass points not yet kept.
    if (low == k->count - 1)
        w.k = k;
    return w;
}

// The unit that holds byte `offset`: its start and the position of its
// start (offset = length: the end of the line).
walker walk_to_offset(const line_record* line, const column_rules& rules, int offset)
{
    walker w = walker_before(line, rules, offset, 0, false);
    if (rules.hex) {
        w.offset = offset;
        w.position = 4LL * offset;
        return w;
    }
    while (w.offset < offset && w.offset < w.length) {
        skip_runs(&w, offset, LLONG_MAX);
        if (w.offset >= offset)
            break;
        walker before = w;
        step(&w);
        if (w.offset > offset)
            return before; // offset lies inside this unit
    }
    return w;
}

// The unit that holds byte `offset`, found from a byte near it that
// surely starts a unit (an ASCII byte: no sequence holds one, and marks
// joined to a character are never ASCII).  Unit lengths do not depend on
// positions, so the walker's position is not meaningful here.
walker unit_holding(const line_record* line, const column_rules& rules, int offset)
{
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line->text);
    int from = offset;
    while (from > 0 && offset - from < 64 && text[from] >= 0x80)
        from--;
    walker w;
    if (from == 0 || text[from] < 0x80)
        w = walker{&rules, text, line->length, from, 0, nullptr};
    else
        w = walk_to_offset(line, rules, offset);
    while (w.offset < w.length) {
        walker before = w;
        step(&w);
        if (w.offset > offset) {
            before.k = nullptr;
            return before;
        }
    }
    return w;
}

} // namespace

bool is_white_space(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// ---------------------------------------------------------------------------
// Characters

int utf8_sequence(const unsigned char* bytes, int available, unsigned* code)
{
    if (available <= 0)
        return 0;
    unsigned char first = bytes[0];
    if (first < 0x80) {
        *code = first;
        return 1;
    }
    int length;
    unsigned value, least;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        value = first & 0x1F;
        least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        value = first & 0x0F;
        least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        value = first & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    for (int i = 1; i < length; i++) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

bool is_utf8_text(const char* text, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + size;
    while (p < end) {
        // Plain ASCII, eight bytes at a time, is most text.
        uint64_t eight;
        while (end - p >= 8) {
            memcpy(&eight, p, sizeof eight);
            if (eight & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        if (*p < 0x80) {
            p++;
            continue;
        }
        unsigned code = 0;
        long left = end - p;
        int n = utf8_sequence(p, left > 8 ? 8 : static_cast<int>(left), &code);
        if (n <= 0)
            return false;
        p += n;
    }
    return true;
}

int utf8_encode(unsigned code, char* out)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

int character_width(unsigned code)
{
    return code_width(code);
}

// ---------------------------------------------------------------------------
// Columns

bool is_coded_byte(unsigned char byte)
{
    unsigned char low = byte & 0x7f;
    return low < 32 || low == 127;
}

int next_tab_stop(int position)
{
    long long end = tab_end(current_rules(), position);
    return end > COLUMN_LIMIT ? COLUMN_LIMIT : static_cast<int>(end);
}

void set_text_utf8(bool utf8)
{
    model.utf8_text = utf8;
    for (kept_columns& k : kept)
        k.line = nullptr;
}

bool locale_is_utf8(void)
{
    const char* now = setlocale(LC_CTYPE, nullptr);
    std::string saved = now ? now : "C";
    bool utf8 = false;
    if (setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    }
    setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

void note_line_text_changed(const line_record* line, int from)
{
    kept_columns* k = kept_entry(line);
    if (!k)
        return;
    k->text = line->text;
    while (k->count > 1 && k->points[k->count - 1].offset >= from)
        k->count--;
}

void forget_line_columns(const line_record* line)
{
    if (kept_columns* k = kept_entry(line))
        drop_entry(k);
}

int position_after_byte(int position, unsigned char byte)
{
    if (byte == '\t')
        return next_tab_stop(position);
    return position + (is_coded_byte(byte) ? 4 : 1);
}

int column_of_offset(const line_record* line, int offset)
{
    if (offset > line->length)
        offset = line->length;
    if (offset < 0)
        offset = 0;
    return column_of_position(walk_to_offset(line, current_rules(), offset).position);
}

column_span offset_of_column(const line_record* line, int column, int* offset)
{
    column_rules rules = current_rules();
    if (rules.hex) {
        int index = column > 0 ? (column - 1) / 4 : 0;
        if (index < line->length) {
            *offset = index;
            return {4 * index + 1, 4 * index + 4};
        }
        *offset = line->length;
        long long end = 4LL * line->length;
        return {column_of_position(end), end >= COLUMN_LIMIT ? COLUMN_LIMIT : static_cast<int>(end)};
    }
    walker w = walker_before(line, rules, 0, column, true);
    while (w.offset < w.length) {
        // Units that end before the column (and before the limit) pass.
        skip_runs(&w, w.length, column <= COLUMN_LIMIT ? column - 1LL : COLUMN_LIMIT - 1LL);
        if (w.offset >= w.length)
            break;
        int start = w.offset;
        long long from = w.position;
        step(&w);
        if (w.position >= column || w.position >= COLUMN_LIMIT) {
            *offset = start;
            return {column_of_position(from),
                    w.position >= COLUMN_LIMIT ? COLUMN_LIMIT : static_cast<int>(w.position)};
        }
    }
    *offset = line->length;
    return {column_of_position(w.position),
            w.position >= COLUMN_LIMIT ? COLUMN_LIMIT : static_cast<int>(w.position)};
}

int offset_at_goal(const line_record* line, int goal, int* column)
{
    int offset = 0;
    column_span span = offset_of_column(line, goal, &offset);
    if (offset == line->length || goal < COLUMN_LIMIT) {
        *column = span.first_column;
        return offset;
    }
    // Every column past the limit is the limit: the end is where it lies.
    *column = column_of_offset(line, line->length);
    return line->length;
}

int next_character(const line_record* line, int offset)
{
    if (offset >= line->length)
        return line->length;
    if (offset < 0)
        return 0;
    column_rules rules = current_rules();
    if (!rules.utf8)
        return offset + 1;
    walker w = unit_holding(line, rules, offset);
    step(&w);
    return w.offset;
}

int previous_character(const line_record* line, int offset)
{
    if (offset <= 0)
        return 0;
    if (offset > line->length)
        offset = line->length;
    column_rules rules = current_rules();
    if (!rules.utf8)
        return offset - 1;
    return unit_holding(line, rules, offset - 1).offset;
}

// ---------------------------------------------------------------------------
// Rendering

namespace {

// Appends the display form of one unit, or of the part of it from
// position `from` to `to` (a unit cut by an edge of the screen).
size_t put_unit(size_t at, const unsigned char* text, int start,
                const unit& u, long long unit_start, long long from, long long to)
{
    long long shown = to - from;
    grow_render_buffer(at + static_cast<size_t>(u.bytes) + 8 + static_cast<size_t>(shown));
    if (u.kind == UNIT_TAB) {
        for (long long i = 0; i < shown; i++)
            render_buffer[at++] = ' ';
        return at;
    }
    if (u.kind == UNIT_CODED) {
        unsigned char byte = text[start];
        char code[4] = {'<', hex_digits[byte >> 4], hex_digits[byte & 15], '>'};
        for (long long i = from - unit_start; i < to - unit_start && i < 4; i++)
            render_buffer[at++] = code[i];
        return at;
    }
    if (from > unit_start || to < u.end) {
        // A wide character cut by an edge: blanks where it would be.
        for (long long i = 0; i < shown; i++)
            render_buffer[at++] = ' ';
        return at;
    }
    memcpy(render_buffer + at, text + start, static_cast<size_t>(u.bytes));
    return at + static_cast<size_t>(u.bytes);
}

} // namespace

int render_line(int length, const char* text, const char* ruler, int extent, char** out,
                int minimum_size, bool visible_blanks)
{
    grow_render_buffer(minimum_size > 0 ? static_cast<size_t>(minimum_size) : 0);
    grow_render_buffer(64);
    column_rules rules = current_rules();
    rules.ruler = ruler;
    rules.extent = extent;
    if (visible_blanks)
        rules.utf8 = false;
    bool expand_tabs = !visible_blanks && !rules.hex;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    long long position = 0;
    for (int i = 0; i < length && position < COLUMN_LIMIT;) {
        unit u = unit_at(rules, bytes, length, i, position);
        if ((u.kind == UNIT_TAB && !expand_tabs) || (visible_blanks && bytes[i] == ' '))
            u = {1, position + 4, UNIT_CODED};
        at = put_unit(at, bytes, i, u, position, position, u.end);
        position = u.end;
        i += u.bytes;
    }
    render_buffer[at] = '\0';
    *out = render_buffer;
    return at > static_cast<size_t>(COLUMN_LIMIT) ? COLUMN_LIMIT : static_cast<int>(at);
}

int render_span(const line_record* line, int left, int columns, char** out)
{
    grow_render_buffer(static_cast<size_t>(columns > 0 ? columns : 0) * 4 + 64);
    column_rules rules = current_rules();
    const unsigned char* text = reinterpret_cast<const unsigned char*>(line->text);
    long long first = left > 1 ? left - 1 : 0; // 0-based position of the first column
    long long last = first + (columns > 0 ? columns : 0);
    walker w;
    if (rules.hex) {
        int offset = static_cast<int>(first / 4 < line->length ? first / 4 : line->length);
        w = walker{&rules, text, line->length, offset, 4LL * offset, nullptr};
    } else {
        w = walker_before(line, rules, 0, first + 1, true);
        skip_runs(&w, w.length, first);
    }
    size_t at = 0;
    long long shown_to = first;
    while (w.offset < w.length && w.position < last) {
        int start = w.offset;
        long long unit_start = w.position;
        unit u = step(&w);
        if (u.end <= first)
            continue;
        long long from = unit_start > first ? unit_start : first;
        long long to = u.end < last ? u.end : last;
        at = put_unit(at, text, start, u, unit_start, from, to);
        shown_to = to;
    }
    render_buffer[at] = '\0';
    *out = render_buffer;
    return static_cast<int>(shown_to - first);
}

void forget_render_buffer(void)
{
    release(render_buffer);
    render_buffer = nullptr;
    render_size = 0;
    for (kept_columns& k : kept) {
        release(k.points);
        k = {};
    }
    kept_clock = 0;
}

int advance_columns(int position, const char* text, int length)
{
    column_rules rules = current_rules();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    long long p = position;
    for (int i = 0; i < length;) {
        unit u = unit_at(rules, bytes, length, i, p);
        p = u.end;
        i += u.bytes;
    }
    return p >= COLUMN_LIMIT ? COLUMN_LIMIT : static_cast<int>(p);
}

void append_columns(text_block* block, const line_record* line, int first, int last)
{
    // Display positions are 0-based: the rectangle is [low, high).
    long long low = first - 1, high = last;
    std::string piece;
    column_rules rules = current_rules();
    walker w = walker_before(line, rules, 0, low + 1, true);
    if (rules.hex) {
        int offset = static_cast<int>(low / 4 < line->length ? low / 4 : line->length);
        w = walker{&rules, reinterpret_cast<const unsigned char*>(line->text), line->length,
                   offset, 4LL * offset, nullptr};
    } else {
        skip_runs(&w, w.length, low);
    }
    while (w.offset < w.length && w.position < high) {
        int start = w.offset;
        long long position = w.position;
        unit u = step(&w);
        if (position >= low && u.end <= high)
            piece.append(line->text + start, static_cast<size_t>(u.bytes));
        else if (u.end > low)
            piece.append(static_cast<size_t>((u.end < high ? u.end : high) -
                                             (position > low ? position : low)),
                         ' ');
    }
    long long position = w.position < low ? low : w.position;
    if (position < high)
        piece.append(static_cast<size_t>(high - position), ' ');
    line_record copy = {};
    copy.text = &piece[0];
    copy.length = static_cast<int>(piece.size());
    append_piece(block, &copy, 0, copy.length);
}
