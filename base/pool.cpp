// The memory pool: every block of the editor's data comes from arenas the
// pool maps from the system and hands out with boundary tags, next fit,
// splitting and joining.  It keeps these rules:
//
// - A block is a header word (its size in bytes, a multiple of the 8-byte
//   word, with the bits IN_USE, PREV_IN_USE and OWN_ARENA) and its payload.
//   A free block also carries its size in its last word (the trailer) and
//   the links of the free list in its first two payload words, so a block
//   in use costs one word and the smallest block is four words.
// - Blocks lie back to back in an arena, from the first block to an end
//   marker (a header of size 0 in use).  No two free blocks are neighbours:
//   release joins a block with a free neighbour on either side, found
//   through the trailer before it (when PREV_IN_USE is clear) and the
//   header after it.
// - One circular free list through a sentinel holds every free block of
//   the shared arenas; the roving pointer is where the next search starts
//   (next fit), so runs of small allocations take the front of the block
//   last split and never rescan what is full.  A released block, joined
//   with its free neighbours, goes in just before the roving pointer and
//   becomes it: the next request tries it first, then goes on where the
//   search stood.
// - A request too large for a shared arena gets an arena of its own, which
//   goes back to the system when the block is released.  Shared arenas take
//   requests up to 4 MB at first; such a release raises that size (up to
//   16 MB), so a buffer made
//   and dropped again and again does not cost a fresh mapping, and fresh
//   pages, every time.  Shared arenas are
//   kept; each new one is at least an eighth of what the pool already
//   holds, so the pool needs few arenas and a search that fails (and then
//   maps a new arena) is rare.
// - The system refusing an arena ends the program (out_of_memory): no
//   caller ever sees a failed allocation.
#include "base/base.h"

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t WORD = sizeof(size_t);
constexpr size_t IN_USE = 1;
constexpr size_t PREV_IN_USE = 2;
constexpr size_t OWN_ARENA = 4;
constexpr size_t FLAGS = 7;
constexpr size_t MIN_BLOCK = 4 * WORD;           // header, two links, trailer
constexpr size_t LARGEST_SHARED_ARENA = size_t(64) << 20;
constexpr size_t FIRST_SHARED_REQUEST = size_t(4) << 20;
constexpr size_t LARGEST_SHARED_REQUEST = size_t(16) << 20;

static_assert(sizeof(pool_arena) % (2 * WORD) == 0, "blocks follow the arena record");

size_t& header_of(char* block)
{
    return *reinterpret_cast<size_t*>(block);
}

size_t size_of(char* block)
{
    return header_of(block) & ~FLAGS;
}

size_t& trailer_of(char* block)
{
    return *reinterpret_cast<size_t*>(block + size_of(block) - WORD);
}

char*& next_free(char* block)
{
    return *reinterpret_cast<char**>(block + WORD);
}

char*& prev_free(char* block)
{
    return *reinterpret_cast<char**>(block + 2 * WORD);
}

char* sentinel_of(memory_pool* pool)
{
    return reinterpret_cast<char*>(&pool->sentinel);
}

size_t page_size(void)
{
    static size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

size_t round_up(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

// The block size that holds a payload of `bytes`.
size_t block_size_for(size_t bytes)
{
    size_t size = round_up(bytes + WORD, WORD);
    return size < MIN_BLOCK ? MIN_BLOCK : size;
}

char* first_block(pool_arena* arena)
{
    return reinterpret_cast<char*>(arena + 1);
}

// What an arena of `bytes` holds for blocks (its record and end marker
// take the rest).
size_t block_room(size_t bytes)
{
    return bytes - sizeof(pool_arena) - WORD;
}

void unlink_free(char* block)
{
    next_free(prev_free(block)) = next_free(block);
    prev_free(next_free(block)) = prev_free(block);
}

void link_free_before(char* block, char* before)
{
    char* prev = prev_free(before);
    next_free(block) = before;
    prev_free(block) = prev;
    next_free(prev) = block;
    prev_free(before) = block;
}

void link_arena_last(pool_arena* arena, pool_arena* head)
{
    arena->next = head;
    arena->prev = head->prev;
    head->prev->next = arena;
    head->prev = arena;
}

void unlink_arena_only(pool_arena* arena)
{
    arena->prev->next = arena->next;
    arena->next->prev = arena->prev;
}

// Unlinks a free block that is about to be joined with its neighbour; the
// roving pointer, when it was on it, moves on to the next.
void take_off_list(memory_pool* pool, char* block)
{
    if (pool->rover == block)
        pool->rover = next_free(block);
    unlink_free(block);
}

// Maps an arena of `bytes` (a multiple of the page size), laid out as one
// block of all its room followed by the end marker, and links it into the
// arena list.  Answers its block.
char* map_arena(memory_pool* pool, size_t bytes)
{
    void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                        0);
    if (region == MAP_FAILED)
        out_of_memory();
    pool_arena* arena = static_cast<pool_arena*>(region);
    arena->bytes = bytes;
    link_arena_last(arena, &pool->arenas);
    pool->mapped += bytes;
    char* block = first_block(arena);
    size_t room = block_room(bytes);
    header_of(block) = room | PREV_IN_USE;
    header_of(block + room) = IN_USE; // the end marker
    return block;
}

void unlink_arena(memory_pool* pool, pool_arena* arena)
{
    unlink_arena_only(arena);
    pool->mapped -= arena->bytes;
}

// A new shared arena with its block free and under the roving pointer.
void add_shared_arena(memory_pool* pool, size_t need)
{
    size_t bytes = pool->arena_bytes;
    size_t grown = pool->mapped / 8;
    if (grown > bytes)
        bytes = grown < LARGEST_SHARED_ARENA ? grown : LARGEST_SHARED_ARENA;
    if (block_room(bytes) < need)
        bytes = need + sizeof(pool_arena) + WORD;
    char* block = map_arena(pool, round_up(bytes, page_size()));
    trailer_of(block) = size_of(block);
    link_free_before(block, sentinel_of(pool));
    pool->rover = block;
}

// Takes `need` bytes from the front of the free block: the rest, when it
// makes a block, stays free in the block's place in the list and the
// search goes on from it next time.
char* take_block(memory_pool* pool, char* block, size_t need)
{
    size_t size = size_of(block);
    size_t prev_bit = header_of(block) & PREV_IN_USE;
    if (size - need >= MIN_BLOCK) {
        char* rest = block + need;
        header_of(rest) = (size - need) | PREV_IN_USE;
        trailer_of(rest) = size - need;
        next_free(rest) = next_free(block);
        prev_free(rest) = prev_free(block);
        next_free(prev_free(block)) = rest;
        prev_free(next_free(block)) = rest;
        pool->rover = rest;
        header_of(block) = need | IN_USE | prev_bit;
    } else {
        char* next = next_free(block);
        unlink_free(block);
        if (next == sentinel_of(pool))
            next = next_free(next);
        pool->rover = next; // the sentinel itself when the list is empty
        header_of(block) |= IN_USE;
        header_of(block + size) |= PREV_IN_USE;
    }
    pool->in_use += size_of(block);
    return block + WORD;
}

// The first free block from the roving pointer on that holds need bytes;
// null when none does.
char* find_free(memory_pool* pool, size_t need)
{
    char* sentinel = sentinel_of(pool);
    char* start = pool->rover;
    if (!start || next_free(sentinel) == sentinel)
        return nullptr;
    if (start == sentinel)
        start = next_free(sentinel);
    char* block = start;
    do {
        if (block != sentinel && size_of(block) >= need)
            return block;
        block = next_free(block);
    } while (block != start);
    return nullptr;
}

} // namespace

void pool_init(memory_pool* pool, size_t arena_bytes)
{
    pool->arena_bytes = round_up(arena_bytes, page_size());
    pool->arenas.next = pool->arenas.prev = &pool->arenas;
    pool->arenas.bytes = 0;
    char* sentinel = sentinel_of(pool);
    pool->sentinel.header = IN_USE;
    next_free(sentinel) = prev_free(sentinel) = sentinel;
    pool->rover = sentinel;
    pool->mapped = 0;
    pool->in_use = 0;
    pool->shared_limit = FIRST_SHARED_REQUEST;
}

void pool_free_all(memory_pool* pool)
{
    pool_arena* head = &pool->arenas;
    if (!head->next)
        return;
    while (head->next != head) {
        pool_arena* arena = head->next;
        unlink_arena(pool, arena);
        munmap(arena, arena->bytes);
    }
    pool_init(pool, pool->arena_bytes);
}

size_t pool_largest_shared_request(const memory_pool* pool)
{
    return pool->shared_limit;
}

void* pool_allocate(memory_pool* pool, size_t bytes)
{
    if (!pool->arenas.next)
        pool_init(pool, POOL_ARENA_BYTES);
    if (bytes > pool_largest_shared_request(pool)) {
        if (bytes > SIZE_MAX / 2)
            out_of_memory();
        size_t need = block_size_for(bytes);
        size_t arena_bytes = round_up(need + sizeof(pool_arena) + WORD, page_size());
        char* block = map_arena(pool, arena_bytes);
        header_of(block) |= IN_USE | OWN_ARENA;
        header_of(block + size_of(block)) |= PREV_IN_USE;
        pool->in_use += size_of(block);
        return block + WORD;
    }
    size_t need = block_size_for(bytes);
    char* block = find_free(pool, need);
    if (!block) {
        add_shared_arena(pool, need);
        block = pool->rover;
    }
    return take_block(pool, block, need);
}

void pool_release(memory_pool* pool, void* pointer)
{
    if (!pointer)
        return;
    char* block = static_cast<char*>(pointer) - WORD;
    size_t header = header_of(block);
    KQ_ASSERT(header & IN_USE);
    size_t size = header & ~FLAGS;
    pool->in_use -= size;
    if (header & OWN_ARENA) {
        pool_arena* arena = reinterpret_cast<pool_arena*>(block) - 1;
        // A block of this size that comes and goes again and again is
        // better kept in a shared arena, whose pages stay in use.
        if (size - WORD > pool->shared_limit && size - WORD <= LARGEST_SHARED_REQUEST)
            pool->shared_limit = size - WORD;
        unlink_arena(pool, arena);
        munmap(arena, arena->bytes);
        return;
    }
    // A free neighbour on either side leaves the list and joins the block.
    if (!(header & PREV_IN_USE)) {
        size_t before = *reinterpret_cast<size_t*>(block - WORD);
        block -= before;
        size += before;
        take_off_list(pool, block);
    }
    char* after = block + size;
    if (!(header_of(after) & IN_USE)) {
        take_off_list(pool, after);
        size += size_of(after);
    }
    // The block in its new size goes where the next search starts: what was
    // just given back is taken again first, while its pages are still in
    // use, and the search goes on where it stood before.
    header_of(block) = size | PREV_IN_USE;
    trailer_of(block) = size;
    header_of(block + size) &= ~PREV_IN_USE;
    char* before_rover = pool->rover ? pool->rover : sentinel_of(pool);
    link_free_before(block, before_rover);
    pool->rover = block;
}

size_t pool_block_size(const void* pointer)
{
    char* block = static_cast<char*>(const_cast<void*>(pointer)) - WORD;
    return size_of(block) - WORD;
}

const char* pool_check(memory_pool* pool)
{
    if (!pool->arenas.next)
        return nullptr;
    char* sentinel = sentinel_of(pool);
    size_t free_blocks = 0, in_use = 0, mapped = 0;
    bool rover_seen = pool->rover == sentinel;
    for (pool_arena* arena = pool->arenas.next; arena != &pool->arenas; arena = arena->next) {
        mapped += arena->bytes;
        char* end = reinterpret_cast<char*>(arena) + arena->bytes - WORD;
        char* block = first_block(arena);
        if (!(header_of(block) & PREV_IN_USE))
            return "the first block of an arena has a free block before it";
        bool prev_used = true;
        while (block != end) {
            size_t header = header_of(block);
            size_t size = header & ~FLAGS;
            if (size < MIN_BLOCK || size % WORD != 0 || block + size > end)
                return "a block's size does not fit its arena";
            if (((header & PREV_IN_USE) != 0) != prev_used)
                return "a block's PREV_IN_USE bit does not say what the block before is";
            bool used = (header & IN_USE) != 0;
            if (header & OWN_ARENA) {
                if (block != first_block(arena) || block + size != end)
                    return "a block of its own arena does not fill it";
            }
            if (!used) {
                if (!prev_used)
                    return "two free blocks lie side by side";
                if (trailer_of(block) != size)
                    return "a free block's trailer differs from its header";
                if (prev_free(next_free(block)) != block || next_free(prev_free(block)) != block)
                    return "a free block's links do not lead back to it";
                if (block == pool->rover)
                    rover_seen = true;
                free_blocks++;
            } else {
                in_use += size;
            }
            prev_used = used;
            block += size;
        }
        if ((header_of(end) & ~PREV_IN_USE) != IN_USE)
            return "an arena's end marker is damaged";
        if (((header_of(end) & PREV_IN_USE) != 0) != prev_used)
            return "the end marker's PREV_IN_USE bit does not say what the last block is";
    }
    size_t listed = 0;
    for (char* b = next_free(sentinel); b != sentinel; b = next_free(b)) {
        if (header_of(b) & IN_USE)
            return "a block in use is on the free list";
        if (++listed > free_blocks)
            break;
    }
    if (listed != free_blocks)
        return "the free list does not hold every free block once";
    if (!rover_seen)
        return "the roving pointer is not on a free block";
    if (in_use != pool->in_use)
        return "the bytes in use differ from the blocks in use";
    if (mapped != pool->mapped)
        return "the bytes mapped differ from the arenas";
    return nullptr;
}
