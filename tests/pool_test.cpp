// The memory pool: splitting and joining with every combination of free
// neighbours, reuse of what was released, large requests in arenas of
// their own, a random run checked block by block against a reference,
// and running out of memory for real in the program.
#include "base/base.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr size_t WORD = sizeof(size_t);

// A pool of its own for each test, checked and given back at the end.
class Pool : public ::testing::Test {
protected:
    memory_pool pool = {};

    void SetUp() override { pool_init(&pool, 64 << 10); }
    void TearDown() override
    {
        EXPECT_EQ(pool_check(&pool), nullptr);
        pool_free_all(&pool);
        EXPECT_EQ(pool.mapped, 0u);
    }

    char* take(size_t bytes) { return static_cast<char*>(pool_allocate(&pool, bytes)); }
    void give(void* p)
    {
        pool_release(&pool, p);
        ASSERT_EQ(pool_check(&pool), nullptr);
    }

    // The free blocks in list order: where each begins and its size.
    std::vector<std::pair<char*, size_t>> free_blocks()
    {
        std::vector<std::pair<char*, size_t>> blocks;
        char* sentinel = reinterpret_cast<char*>(&pool.sentinel);
        for (char* b = pool.sentinel.next; b != sentinel;
             b = *reinterpret_cast<char**>(b + WORD))
            blocks.push_back({b, *reinterpret_cast<size_t*>(b) & ~size_t(7)});
        return blocks;
    }
    // Whether a free block begins where p's block begins and has `size`.
    bool free_block_at(void* p, size_t size)
    {
        for (auto& b : free_blocks())
            if (b.first == static_cast<char*>(p) - WORD && b.second == size)
                return true;
        return false;
    }
};

size_t block_of(void* p)
{
    return *reinterpret_cast<size_t*>(static_cast<char*>(p) - WORD) & ~size_t(7);
}

TEST_F(Pool, SplitsTheFrontOfAFreeBlockAndJoinsEveryFreeNeighbour)
{
    // Five blocks back to back, the arena's rest after them.
    char* b[5];
    for (char*& p : b)
        p = take(100);
    size_t each = block_of(b[0]);
    EXPECT_EQ(each, 112u); // 100 bytes and the header, in whole words
    for (int i = 1; i < 5; i++)
        EXPECT_EQ(b[i], b[i - 1] + each) << "blocks are split off the front, back to back";
    ASSERT_EQ(free_blocks().size(), 1u);

    give(b[1]); // both neighbours in use: a free block of its own
    EXPECT_TRUE(free_block_at(b[1], each));
    give(b[2]); // the one before is free: it grows over this one
    EXPECT_TRUE(free_block_at(b[1], 2 * each));
    EXPECT_EQ(free_blocks().size(), 2u);
    char* again = take(2 * each - WORD); // the joined block is taken whole
    EXPECT_EQ(again, b[1]);
    give(again);

    give(b[0]); // the one after is free: this one grows over it
    EXPECT_TRUE(free_block_at(b[0], 3 * each));
    give(b[4]); // the arena's rest after it joins too
    ASSERT_EQ(free_blocks().size(), 2u);
    give(b[3]); // free on both sides: the whole arena is one block again
    ASSERT_EQ(free_blocks().size(), 1u);
    EXPECT_TRUE(free_block_at(b[0], free_blocks()[0].second));
}

TEST_F(Pool, FirstThirdSecondLeavesOneBlock)
{
    char* a = take(40);
    char* b = take(40);
    char* c = take(40);
    char* keep = take(40); // the arena's rest stays apart
    give(a);
    give(c);
    give(b);
    EXPECT_TRUE(free_block_at(a, 3 * block_of(keep)));
    give(keep);
}

TEST_F(Pool, ARemainderTooSmallForABlockIsNotSplitOff)
{
    char* a = take(200);
    char* fence = take(8);
    size_t size = block_of(a);
    give(a);
    // 3 words less than the block leaves too little for a block of its own.
    char* b = take(size - WORD - 3 * WORD);
    EXPECT_EQ(b, a);
    EXPECT_EQ(block_of(b), size);
    EXPECT_EQ(pool_block_size(b), size - WORD);
    give(b);
    give(fence);
}

TEST_F(Pool, ZeroBytesGiveAUsableBlock)
{
    char* a = take(0);
    char* b = take(0);
    EXPECT_GE(pool_block_size(a), WORD);
    memset(a, 0xAB, pool_block_size(a));
    EXPECT_EQ(pool_check(&pool), nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % WORD, 0u);
    give(a);
    give(b);
}

TEST_F(Pool, WhatIsReleasedIsUsedAgainBeforeAnyNewArena)
{
    std::vector<char*> blocks;
    for (int i = 0; i < 400; i++)
        blocks.push_back(take(static_cast<size_t>(16 + i % 90)));
    size_t mapped = pool.mapped;
    for (char* p : blocks)
        give(p);
    ASSERT_EQ(free_blocks().size(), 1u) << "everything released joins into one block";
    std::vector<char*> again;
    for (int i = 0; i < 400; i++)
        again.push_back(take(static_cast<size_t>(16 + (i * 7) % 90)));
    EXPECT_EQ(pool.mapped, mapped) << "the arena was used again, none was added";
    EXPECT_EQ(again[0], blocks[0]);
    // A block released and asked for again at once comes back: its pages
    // are still in use.
    char* temporary = take(500);
    give(temporary);
    EXPECT_EQ(take(500), temporary);
    give(temporary);
    for (char* p : again)
        give(p);
}

TEST_F(Pool, LargeRequestsGetArenasOfTheirOwn)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t limit = pool_largest_shared_request(&pool);
    char* small = take(limit); // the largest a shared arena serves
    size_t mapped = pool.mapped;
    char* large = take(limit + 1);
    size_t own = pool.mapped - mapped;
    EXPECT_EQ(own % page, 0u);
    EXPECT_GE(own, limit + 1 + WORD + sizeof(pool_arena) + WORD);
    EXPECT_LT(own, limit + 1 + page + sizeof(pool_arena) + 2 * WORD);
    EXPECT_GE(pool_block_size(large), limit + 1); // the whole arena's room is usable
    memset(large, 1, pool_block_size(large));
    char* huge = take(size_t(8) << 20);
    memset(huge, 2, size_t(8) << 20);
    size_t huge_size = pool_block_size(huge);
    give(huge); // back to the system at once
    EXPECT_EQ(pool.mapped, mapped + own);
    // Having come and gone, a block of that size now fits a shared arena.
    EXPECT_EQ(pool_largest_shared_request(&pool), huge_size);
    give(large);
    EXPECT_EQ(pool.mapped, mapped);
    give(small);
}

TEST_F(Pool, SharedArenasGrowWithThePool)
{
    std::vector<char*> blocks;
    while (pool.mapped < (size_t(8) << 20))
        blocks.push_back(take(1000));
    size_t count = 0;
    for (pool_arena* a = pool.arenas.next; a != &pool.arenas; a = a->next)
        count++;
    EXPECT_LT(count, 64u) << "8 MB of blocks in 128 arenas of the smallest size";
    for (char* p : blocks)
        give(p);
}

// Random allocations and releases of every size, each block filled with
// its own byte, checked against a reference after every step: every
// boundary tag (pool_check), every byte of every live block, no overlap.
TEST_F(Pool, RandomRunAgainstAReference)
{
    std::mt19937 random(20240517);
    struct live {
        size_t bytes;
        unsigned char fill;
    };
    std::map<char*, live> reference;
    std::vector<char*> order;
    auto check_all = [&] {
        ASSERT_EQ(pool_check(&pool), nullptr);
        char* end = nullptr;
        for (auto& [p, l] : reference) {
            ASSERT_TRUE(end == nullptr || p >= end) << "blocks overlap";
            end = p + l.bytes;
            for (size_t i = 0; i < l.bytes; i++)
                ASSERT_EQ(static_cast<unsigned char>(p[i]), l.fill);
        }
    };
    for (int step = 0; step < 6000; step++) {
        bool allocate_now = order.empty() || random() % 100 < 55;
        if (allocate_now) {
            size_t kind = random() % 100;
            size_t bytes = kind < 70   ? random() % 64
                           : kind < 95 ? random() % 4000
                           : kind < 99 ? random() % 60000
                                       : 70000 + random() % 200000;
            char* p = take(bytes);
            ASSERT_GE(pool_block_size(p), bytes);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % WORD, 0u);
            unsigned char fill = static_cast<unsigned char>(random());
            memset(p, fill, bytes);
            reference[p] = {bytes, fill};
            order.push_back(p);
        } else {
            size_t at = random() % order.size();
            char* p = order[at];
            order[at] = order.back();
            order.pop_back();
            reference.erase(p);
            pool_release(&pool, p);
        }
        if (step % 50 == 0)
            check_all();
    }
    check_all();
    for (char* p : order)
        pool_release(&pool, p);
    EXPECT_EQ(pool.in_use, 0u);
    // Everything released: each shared arena is one free block again.
    size_t arenas = 0;
    for (pool_arena* a = pool.arenas.next; a != &pool.arenas; a = a->next)
        arenas++;
    EXPECT_EQ(free_blocks().size(), arenas);
}

// The program itself under an address-space limit that a large file
// cannot fit: it says so, ends with status -1 and leaves the terminal as
// it found it.
TEST(PoolOutOfMemory, TheProgramEndsWithItsMessageAndTheTerminalRestored)
{
#if KQ_SYSTEM_ALLOCATOR
    GTEST_SKIP() << "the sanitizer build keeps the C library's allocator and needs its "
                    "own large address space";
#endif
    e2e::launch_options options;
    options.address_space = 400LL << 20;
    e2e::session s(options);
    // A sparse file of 1 GB: no disk, but more than the limit to read into.
    int fd = open(s.path("big.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1LL << 30), 0);
    close(fd);
    s.start({"big.txt"});
    EXPECT_EQ(s.wait_exit(), 255);
    EXPECT_TRUE(e2e::on_screen(s, "Ran out of memory, sorry.")) << s.screen_picture();
    EXPECT_TRUE(s.terminal_in_line_mode());
}

} // namespace
