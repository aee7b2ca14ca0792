// Finding the positions of a line where a match could be: the bytes at one
// or two fixed places from the position must each belong to a set (the
// bytes that compare equal to a byte of the string).  Sets of one or two
// bytes are found sixteen bytes at a time (or by memchr), larger sets by
// table lookup.  Only what is found here is handed to the matcher.
#include "search/search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool accepts_all(const anchor_set& a, const unsigned char* text, int base)
{
    for (int i = 0; i < a.count; i++)
        if (!a.set[i]->accept[text[base + a.index[i]]])
            return false;
    return true;
}

bool small_sets(const anchor_set& a)
{
    for (int i = 0; i < a.count; i++)
        if (a.set[i]->count > 2)
            return false;
    return true;
}

#if defined(__SSE2__)
inline __m128i set_mask(__m128i bytes, const byte_set* set)
{
    __m128i mask = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(set->bytes[0])));
    if (set->count == 2)
        mask = _mm_or_si128(mask,
                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(set->bytes[1]))));
    return mask;
}

// Bit i set when base + i passes every anchor.
inline unsigned block_hits(const anchor_set& a, const unsigned char* text, int base)
{
    const __m128i* first = reinterpret_cast<const __m128i*>(text + base + a.index[0]);
    __m128i mask = set_mask(_mm_loadu_si128(first), a.set[0]);
    if (a.count == 2) {
        const __m128i* second = reinterpret_cast<const __m128i*>(text + base + a.index[1]);
        mask = _mm_and_si128(mask, set_mask(_mm_loadu_si128(second), a.set[1]));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(mask));
}
#endif

} // namespace

void make_byte_set(byte_set* set, const unsigned char* table, unsigned char value)
{
    set->count = 0;
    for (int t = 0; t < 256; t++) {
        bool in = table[t] == value;
        set->accept[t] = in ? 1 : 0;
        if (!in)
            continue;
        if (set->count < 2)
            set->bytes[set->count] = static_cast<unsigned char>(t);
        set->count++;
    }
}

void make_flag_set(byte_set* set, const unsigned char* flags)
{
    set->count = 0;
    for (int t = 0; t < 256; t++) {
        set->accept[t] = flags[t] ? 1 : 0;
        if (!flags[t])
            continue;
        if (set->count < 2)
            set->bytes[set->count] = static_cast<unsigned char>(t);
        set->count++;
    }
}

int scan_forward(const unsigned char* text, int from, int to, const anchor_set& a)
{
    if (from > to)
        return -1;
    if (a.count == 0)
        return from;
    for (int i = 0; i < a.count; i++)
        if (a.set[i]->count == 0)
            return -1;
    int base = from;
    if (a.count == 1 && a.set[0]->count == 1) {
        const void* hit = memchr(text + from + a.index[0], a.set[0]->bytes[0],
                                 static_cast<size_t>(to - from + 1));
        if (!hit)
            return -1;
        return static_cast<int>(static_cast<const unsigned char*>(hit) - text) - a.index[0];
    }
#if defined(__SSE2__)
    if (small_sets(a) && to - from >= 15) {
        for (; base + 15 <= to; base += 16) {
            unsigned hits = block_hits(a, text, base);
            if (hits)
                return base + __builtin_ctz(hits);
        }
        // The rest as one block that ends at `to`, the bases before `base`
        // (already seen) masked off.
        if (base <= to) {
            int last = to - 15;
            unsigned hits = block_hits(a, text, last) & (0xffffu << (base - last));
            return hits ? last + __builtin_ctz(hits) : -1;
        }
        return -1;
    }
#endif
    for (; base <= to; base++)
        if (accepts_all(a, text, base))
            return base;
    return -1;
}

int scan_backward(const unsigned char* text, int low, int high, const anchor_set& a)
{
    if (low > high)
        return -1;
    if (a.count == 0)
        return high;
    for (int i = 0; i < a.count; i++)
        if (a.set[i]->count == 0)
            return -1;
    if (a.count == 1 && a.set[0]->count == 1) {
        const void* hit = memrchr(text + low + a.index[0], a.set[0]->bytes[0],
                                  static_cast<size_t>(high - low + 1));
        if (!hit)
            return -1;
        return static_cast<int>(static_cast<const unsigned char*>(hit) - text) - a.index[0];
    }
    int top = high;
#if defined(__SSE2__)
    if (small_sets(a) && high - low >= 15) {
        for (; top - 15 >= low; top -= 16) {
            unsigned hits = block_hits(a, text, top - 15);
            if (hits)
                return top - 15 + (31 - __builtin_clz(hits));
        }
        // The rest as one block that begins at `low`, the bases after `top`
        // masked off.
        if (top >= low) {
            unsigned hits = block_hits(a, text, low) & (0xffffu >> (15 - (top - low)));
            return hits ? low + (31 - __builtin_clz(hits)) : -1;
        }
        return -1;
    }
#endif
    for (; top >= low; top--)
        if (accepts_all(a, text, top))
            return top;
    return -1;
}
