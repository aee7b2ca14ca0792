// The quicksort: order under unsigned byte comparison, keys beyond the
// sentinel, large inputs of the shapes that make a naive quicksort
// quadratic, and sort_keys over records.
#include "commands/commands.h"
#include "buffer/buffer.h"
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sorted_by_sort_strings(std::vector<std::string> words)
{
    std::vector<char*> slots;
    for (auto& w : words)
        slots.push_back(&w[0]);
    char spare[] = "spare";
    slots.push_back(spare);
    sort_strings(slots.data(), static_cast<int>(words.size()));
    EXPECT_EQ(slots.back(), spare) << "the free slot is given back";
    return std::vector<std::string>(slots.begin(), slots.end() - 1);
}

bool byte_less(const std::string& a, const std::string& b)
{
    return strcmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

TEST(Sort, OrdersStringsByUnsignedBytes)
{
    ASSERT_TRUE(find_largest_char(&base.largest_char));
    struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{}, {}},
        {{"only"}, {"only"}},
        {{"b", "a"}, {"a", "b"}},
        {{"pear", "apple", "Banana"}, {"Banana", "apple", "pear"}},
        {{"x", "", "ab", "a", ""}, {"", "", "a", "ab", "x"}},
        {{"\xe9t\xe9", "z", "\x7f", "A"}, {"A", "z", "\x7f", "\xe9t\xe9"}},
        {{"c", "a", "b", "a", "c", "b", "a"}, {"a", "a", "a", "b", "b", "c", "c"}},
    };
    for (auto& c : cases)
        EXPECT_EQ(sorted_by_sort_strings(c.in), c.out);
}

// Keys at or beyond the sentinel, with the real largest character and
// with a small one that most keys exceed: the scan must stay in the array.
TEST(Sort, KeysBeyondTheSentinelStayInTheArray)
{
    std::string huge(300, '\xff');
    std::string at_sentinel(255, '\xff');
    signed char largest[] = {-1, 'b'};
    for (signed char l : largest) {
        base.largest_char = l;
        std::vector<std::string> in = {huge, "z", at_sentinel, "c", huge, "a", "zz", huge + "x"};
        std::vector<std::string> expected = in;
        std::sort(expected.begin(), expected.end(), byte_less);
        EXPECT_EQ(sorted_by_sort_strings(in), expected) << "largest " << int(l);
    }
    ASSERT_TRUE(find_largest_char(&base.largest_char));
}

// A million keys of each shape; a quadratic sort would not finish.
TEST(Sort, MillionKeysInEveryShape)
{
    ASSERT_TRUE(find_largest_char(&base.largest_char));
    const int n = 1000000;
    std::vector<std::string> random_few(n), ascending(n), descending(n), equal(n, "same");
    unsigned state = 12345;
    for (int i = 0; i < n; i++) {
        state = state * 1103515245u + 12345u;
        random_few[i] = std::to_string((state >> 8) % 100); // many equal keys
        char text[16];
        snprintf(text, sizeof text, "%08d", i);
        ascending[i] = text;
        descending[n - 1 - i] = text;
    }
    for (auto* shape : {&random_few, &ascending, &descending, &equal}) {
        std::vector<std::string> expected = *shape;
        std::sort(expected.begin(), expected.end(), byte_less);
        EXPECT_TRUE(sorted_by_sort_strings(*shape) == expected);
    }
}

// Indices in key order, both ways; equal keys (an empty key given as no
// bytes and as "") keep the order they were given in either direction;
// bytes after a NUL and after the first eight count.
TEST(Sort, SortKeysIsStableBothWays)
{
    struct {
        std::vector<std::string> keys;
        std::vector<int> ascending, descending;
    } cases[] = {
        {{"pear", "apple", "", "Banana", ""}, {2, 4, 3, 1, 0}, {0, 1, 3, 2, 4}},
        {{"b", "a", "b", "a", "b"}, {1, 3, 0, 2, 4}, {0, 2, 4, 1, 3}},
        {{std::string("a\0c", 3), std::string("a\0b", 3), "a"}, {2, 1, 0}, {0, 1, 2}},
        {{"same-prefix-z", "same-prefix-a", "same-pre", "same-prefix-a"},
         {2, 1, 3, 0}, {0, 1, 3, 2}},
        {{"\xff", "\x7f", "\x80"}, {1, 2, 0}, {0, 2, 1}},
        {{"a", "b", "c"}, {0, 1, 2}, {2, 1, 0}}, // in order, and strictly against it
        {{"c", "b", "a"}, {2, 1, 0}, {0, 1, 2}},
        {{"a", "a", "b"}, {0, 1, 2}, {2, 0, 1}},
        {{"b", "a", "a"}, {1, 2, 0}, {0, 1, 2}},
    };
    for (auto& c : cases) {
        std::vector<sort_key> keys;
        for (size_t i = 0; i < c.keys.size(); i++)
            keys.push_back({c.keys[i].empty() && i % 4 == 2 ? nullptr : c.keys[i].data(),
                            static_cast<int>(c.keys[i].size())});
        for (bool descending : {false, true}) {
            int* order = sort_keys(keys.data(), static_cast<int>(keys.size()), descending);
            std::vector<int> got(order, order + keys.size());
            release(order);
            EXPECT_EQ(got, descending ? c.descending : c.ascending) << c.keys[0];
        }
    }
    release(sort_keys(nullptr, 0, false));
}

// Half a million equal keys, and keys in runs of equal ones, keep their
// order in both directions (a quadratic or unstable sort fails here).
TEST(Sort, EqualKeysKeepTheirOrderAtScale)
{
    const int n = 500000;
    std::vector<std::string> texts(n);
    for (int i = 0; i < n; i++)
        texts[i] = "key-" + std::to_string((i / 1000) % 7);
    std::string same = "all the same line";
    for (bool all_equal : {true, false}) {
        std::vector<sort_key> keys(n);
        for (int i = 0; i < n; i++) {
            const std::string& t = all_equal ? same : texts[i];
            keys[i] = {t.data(), static_cast<int>(t.size())};
        }
        for (bool descending : {false, true}) {
            int* order = sort_keys(keys.data(), n, descending);
            bool sound = true;
            for (int i = 1; i < n && sound; i++) {
                std::string a(keys[order[i - 1]].bytes, keys[order[i - 1]].length);
                std::string b(keys[order[i]].bytes, keys[order[i]].length);
                sound = descending ? a > b || (a == b && order[i - 1] < order[i])
                                   : a < b || (a == b && order[i - 1] < order[i]);
            }
            release(order);
            EXPECT_TRUE(sound) << "all equal " << all_equal << ", descending " << descending;
        }
    }
}
