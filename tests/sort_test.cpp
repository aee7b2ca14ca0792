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

TEST(Sort, SortKeysGivesRecordIndicesInKeyOrder)
{
    ASSERT_TRUE(find_largest_char(&base.largest_char));
    struct record {
        int before;
        char* key;
        long after;
    };
    char pear[] = "pear", apple[] = "apple", banana[] = "Banana", empty[] = "";
    record records[] = {{1, pear, 0}, {2, apple, 0}, {3, nullptr, 0}, {4, banana, 0}, {5, empty, 0}};
    int* order = sort_keys(5, &records[0].key, static_cast<int>(sizeof(record)));
    // The two empty keys (no text, and "") come first in either order.
    std::vector<int> got(order, order + 5);
    release(order);
    std::sort(got.begin(), got.begin() + 2);
    EXPECT_EQ(got, (std::vector<int>{2, 4, 3, 1, 0}));

    int* none = sort_keys(0, &records[0].key, static_cast<int>(sizeof(record)));
    release(none);
}
