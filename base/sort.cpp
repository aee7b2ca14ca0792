// The quicksort shared by SORT and by wildcard expansion: strings compared
// byte by byte as unsigned values, a random pivot in every segment, Hoare
// scans that stop on keys equal to the pivot (so runs of equal keys split
// evenly), and pairs ordered directly.  The slot after the last string
// holds a sentinel of largest_char; the rightward scan is also bounded by
// the segment's end, so a key that compares greater than the sentinel
// cannot carry it past the array.
#include "base/base.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr int SENTINEL_LENGTH = 255;

char sentinel_text[SENTINEL_LENGTH + 1];
char* sentinel_key = sentinel_text; // what a key slot of the sentinel holds

void fill_sentinel(void)
{
    memset(sentinel_text, static_cast<unsigned char>(base.largest_char), SENTINEL_LENGTH);
    sentinel_text[SENTINEL_LENGTH] = '\0';
}

// The pivot generator: xorshift64*, seeded once; the order of equal keys
// depends on it and on nothing else.
uint64_t random_state = 0x9e3779b97f4a7c15ull;

uint64_t next_random(void)
{
    random_state ^= random_state >> 12;
    random_state ^= random_state << 25;
    random_state ^= random_state >> 27;
    return random_state * 0x2545f4914f6cdd1dull;
}

const char* key_of(const char* string)
{
    return string ? string : "";
}

const char* key_of(char** slot)
{
    return key_of(*slot);
}

template <typename entry>
bool less(entry a, entry b)
{
    return strcmp(key_of(a), key_of(b)) < 0;
}

template <typename entry>
void exchange(entry* a, int i, int j)
{
    entry t = a[i];
    a[i] = a[j];
    a[j] = t;
}

// Sorts a[lo..hi].  The smaller side is sorted by recursion and the larger
// by the loop, so the stack stays within log2(n) frames.
template <typename entry>
void quick_sort(entry* a, int lo, int hi)
{
    while (hi - lo >= 1) {
        if (hi - lo == 1) {
            if (less(a[hi], a[lo]))
                exchange(a, lo, hi);
            return;
        }
        int span = hi - lo + 1;
        exchange(a, lo, lo + static_cast<int>(next_random() % static_cast<uint64_t>(span)));
        entry pivot = a[lo];
        int i = lo;
        int j = hi + 1;
        for (;;) {
            do
                i++;
            while (i < hi && less(a[i], pivot));
            do
                j--;
            while (less(pivot, a[j]));
            if (i >= j)
                break;
            exchange(a, i, j);
        }
        exchange(a, lo, j);
        if (j - lo < hi - j) {
            if (j - lo > 1)
                quick_sort(a, lo, j - 1);
            lo = j + 1;
        } else {
            if (hi - j > 1)
                quick_sort(a, j + 1, hi);
            hi = j - 1;
        }
    }
}

} // namespace

void sort_strings(char** strings, int count)
{
    if (count < 2)
        return;
    fill_sentinel();
    char* spare = strings[count];
    strings[count] = sentinel_text;
    quick_sort(strings, 0, count - 1);
    strings[count] = spare;
}

int* sort_keys(int count, char** first_key, int record_size)
{
    int* order = static_cast<int*>(allocate(sizeof(int) * static_cast<size_t>(count > 0 ? count : 1)));
    if (count <= 0)
        return order;
    char*** keys = static_cast<char***>(allocate(sizeof(char**) * (static_cast<size_t>(count) + 1)));
    char* base = reinterpret_cast<char*>(first_key);
    for (int i = 0; i < count; i++)
        keys[i] = reinterpret_cast<char**>(base + static_cast<ptrdiff_t>(i) * record_size);
    fill_sentinel();
    keys[count] = &sentinel_key;
    quick_sort(keys, 0, count - 1);
    for (int i = 0; i < count; i++)
        order[i] = static_cast<int>((reinterpret_cast<char*>(keys[i]) - base) / record_size);
    release(keys);
    return order;
}
