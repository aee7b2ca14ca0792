// The sort shared by SORT and by wildcard expansion: keys compared byte by
// byte as unsigned values (a key that is a prefix of another comes first),
// equal keys left in the order they were given, so the result is stable and
// the same whatever pivots are drawn.
//
// The sort is a quicksort with a random pivot in every segment over small
// entries: the key's first eight bytes as one number and the key's index.
// Most comparisons are one comparison of those numbers; only keys that agree
// in their first eight bytes look at their bytes.  The index decides
// between equal keys, so no two entries compare equal and runs of equal
// keys split like any others.  A segment that the pivots have split badly
// too often is finished by heapsort, so a sort takes n log n comparisons in
// every case; short segments are finished by insertion.  Keys that are in
// order already (all equal ones too) or strictly reversed are found so in
// one pass and cost no sort at all.
#include "base/base.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// One key to be sorted: the number its first bytes make and where it is.
struct entry {
    uint64_t prefix; // the key's first PREFIX_BYTES bytes, big-endian, zeros after its end
    uint32_t index;  // the key's index among the keys given
};

constexpr int PREFIX_BYTES = 8;
constexpr int INSERTION_LIMIT = 16; // segments this short are finished by insertion

// What one sort compares: the keys and the direction.
struct sort_run {
    const sort_key* keys;
    bool descending;
};

// The pivot generator: xorshift64*.  Pivots change only how fast a sort
// runs, never its result.
uint64_t random_state = 0x9e3779b97f4a7c15ull;

uint64_t next_random(void)
{
    random_state ^= random_state >> 12;
    random_state ^= random_state << 25;
    random_state ^= random_state >> 27;
    return random_state * 0x2545f4914f6cdd1dull;
}

uint64_t prefix_of(const sort_key& key)
{
    uint64_t prefix = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(key.bytes);
    for (int i = 0; i < PREFIX_BYTES; i++)
        prefix = (prefix << 8) | (i < key.length ? bytes[i] : 0);
    return prefix;
}

// Byte comparison of two keys whose prefixes are equal: <0, 0 or >0.
int compare_bytes(const sort_key& a, const sort_key& b)
{
    int from = a.length >= PREFIX_BYTES && b.length >= PREFIX_BYTES ? PREFIX_BYTES : 0;
    int shorter = a.length < b.length ? a.length : b.length;
    if (shorter > from) {
        int c = memcmp(a.bytes + from, b.bytes + from, static_cast<size_t>(shorter - from));
        if (c != 0)
            return c;
    }
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// The order of the keys of x and y in the run's direction: <0, 0 or >0.
int compare_keys(const sort_run& run, const entry& x, const entry& y)
{
    int c;
    if (x.prefix != y.prefix)
        c = x.prefix < y.prefix ? -1 : 1;
    else
        c = compare_bytes(run.keys[x.index], run.keys[y.index]);
    return run.descending ? -c : c;
}

// Whether entry x comes before entry y.
bool before(const sort_run& run, const entry& x, const entry& y)
{
    int c = compare_keys(run, x, y);
    if (c != 0)
        return c < 0;
    return x.index < y.index;
}

void exchange(entry* a, long i, long j)
{
    entry t = a[i];
    a[i] = a[j];
    a[j] = t;
}

// Keys given in order (equal ones included) are left as they are, and keys
// given strictly against it are turned round, in one pass each: sorted,
// reversed and all-equal lines cost no more than reading them.  False when
// the keys are in neither order.
bool in_order_or_reversed(const sort_run& run, entry* a, long n)
{
    long i = 1;
    while (i < n && compare_keys(run, a[i - 1], a[i]) <= 0)
        i++;
    if (i == n)
        return true;
    if (i > 1)
        return false;
    while (i < n && compare_keys(run, a[i - 1], a[i]) > 0)
        i++;
    if (i < n)
        return false;
    for (long lo = 0, hi = n - 1; lo < hi; lo++, hi--)
        exchange(a, lo, hi);
    return true;
}

void insertion_sort(const sort_run& run, entry* a, long lo, long hi)
{
    for (long i = lo + 1; i <= hi; i++) {
        entry moving = a[i];
        long j = i;
        while (j > lo && before(run, moving, a[j - 1])) {
            a[j] = a[j - 1];
            j--;
        }
        a[j] = moving;
    }
}

// Heapsort of a[lo..hi]: the bound on a segment the pivots split badly.
void sift_down(const sort_run& run, entry* a, long lo, long root, long size)
{
    for (;;) {
        long child = 2 * root + 1;
        if (child >= size)
            return;
        if (child + 1 < size && before(run, a[lo + child], a[lo + child + 1]))
            child++;
        if (!before(run, a[lo + root], a[lo + child]))
            return;
        exchange(a, lo + root, lo + child);
        root = child;
    }
}

void heap_sort(const sort_run& run, entry* a, long lo, long hi)
{
    long size = hi - lo + 1;
    for (long root = size / 2 - 1; root >= 0; root--)
        sift_down(run, a, lo, root, size);
    for (long end = size - 1; end > 0; end--) {
        exchange(a, lo, lo + end);
        sift_down(run, a, lo, 0, end);
    }
}

// Sorts a[lo..hi].  The smaller side is sorted by recursion and the larger
// by the loop, so the stack stays within log2(n) frames; `depth` is how
// many more splits the segment may take before heapsort finishes it.
void quick_sort(const sort_run& run, entry* a, long lo, long hi, int depth)
{
    while (hi - lo >= INSERTION_LIMIT) {
        if (depth-- <= 0) {
            heap_sort(run, a, lo, hi);
            return;
        }
        long span = hi - lo + 1;
        exchange(a, lo, lo + static_cast<long>(next_random() % static_cast<uint64_t>(span)));
        entry pivot = a[lo];
        // Hoare's scans; no entry equals the pivot but itself, and the pivot
        // at lo stops the leftward scan.
        long i = lo;
        long j = hi + 1;
        for (;;) {
            do
                i++;
            while (i < hi && before(run, a[i], pivot));
            do
                j--;
            while (before(run, pivot, a[j]));
            if (i >= j)
                break;
            exchange(a, i, j);
        }
        exchange(a, lo, j);
        if (j - lo < hi - j) {
            quick_sort(run, a, lo, j - 1, depth);
            lo = j + 1;
        } else {
            quick_sort(run, a, j + 1, hi, depth);
            hi = j - 1;
        }
    }
    insertion_sort(run, a, lo, hi);
}

int depth_limit(long count)
{
    int log2 = 0;
    while ((1L << log2) < count)
        log2++;
    return 2 * log2 + 4;
}

} // namespace

int* sort_keys(const sort_key* keys, int count, bool descending)
{
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    int* order = static_cast<int*>(allocate(sizeof(int) * (n > 0 ? n : 1)));
    if (n == 0)
        return order;
    entry* entries = static_cast<entry*>(allocate(sizeof(entry) * n));
    for (size_t i = 0; i < n; i++)
        entries[i] = entry{prefix_of(keys[i]), static_cast<uint32_t>(i)};
    sort_run run = {keys, descending};
    if (!in_order_or_reversed(run, entries, static_cast<long>(n)))
        quick_sort(run, entries, 0, static_cast<long>(n) - 1, depth_limit(static_cast<long>(n)));
    for (size_t i = 0; i < n; i++)
        order[i] = static_cast<int>(entries[i].index);
    release(entries);
    return order;
}

void sort_strings(char** strings, int count)
{
    if (count < 2)
        return;
    size_t n = static_cast<size_t>(count);
    sort_key* keys = static_cast<sort_key*>(allocate(sizeof(sort_key) * n));
    for (size_t i = 0; i < n; i++) {
        const char* s = strings[i] ? strings[i] : "";
        keys[i] = sort_key{s, static_cast<int>(strlen(s))};
    }
    int* order = sort_keys(keys, count, false);
    char** sorted = static_cast<char**>(allocate(sizeof(char*) * n));
    for (size_t i = 0; i < n; i++)
        sorted[i] = strings[order[i]];
    memcpy(strings, sorted, sizeof(char*) * n);
    release(sorted);
    release(order);
    release(keys);
}
