// Allocation of all editor data: the editor's memory pool, or the C
// library's allocator in a build for the address sanitizer (which then
// sees every block) and where a program chose it before its first
// allocation (a benchmark comparing the two).  allocate never returns
// without memory: running out ends the program with the out-of-memory
// message.
#include "base/base.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// MemAvailable and SwapFree of /proc/meminfo, in bytes; -1 when unknown.
long long system_available(void)
{
    FILE* file = fopen("/proc/meminfo", "r");
    if (!file)
        return -1;
    long long available = -1, swap = 0;
    char line[128];
    while (fgets(line, sizeof line, file)) {
        long long kb = 0;
        if (sscanf(line, "MemAvailable: %lld kB", &kb) == 1)
            available = kb * 1024;
        else if (sscanf(line, "SwapFree: %lld kB", &kb) == 1)
            swap = kb * 1024;
    }
    fclose(file);
    return available < 0 ? -1 : available + swap;
}

// What the address-space limit leaves, in bytes; -1 when there is none.
long long mappable(void)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    long long pages = 0;
    if (FILE* file = fopen("/proc/self/statm", "r")) {
        if (fscanf(file, "%lld", &pages) != 1)
            pages = 0;
        fclose(file);
    }
    return static_cast<long long>(limit.rlim_cur) - pages * sysconf(_SC_PAGESIZE);
}

#ifndef KQ_SYSTEM_ALLOCATOR
#define KQ_SYSTEM_ALLOCATOR 0
#endif

// The editor's pool (set up at its first allocation) and whether the C
// library's allocator serves in its place.
memory_pool pool;
bool system_memory = KQ_SYSTEM_ALLOCATOR;
// Usable bytes of the C library's blocks in use, while it serves.
long long system_in_use = 0;

constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20; // bytes of a huge page

} // namespace

void* allocate(size_t bytes)
{
    if (!system_memory)
        return pool_allocate(&pool, bytes);
    void* block = malloc(bytes ? bytes : 1);
    if (!block)
        out_of_memory();
    system_in_use += static_cast<long long>(malloc_usable_size(block));
    return block;
}

void release(void* block)
{
    if (!system_memory) {
        pool_release(&pool, block);
    } else if (block) {
        system_in_use -= static_cast<long long>(malloc_usable_size(block));
        free(block);
    }
}

size_t allocated_size(const void* block)
{
    if (!block)
        return 0;
    if (!system_memory)
        return pool_block_size(block);
    return malloc_usable_size(const_cast<void*>(block));
}

bool use_system_allocator(void)
{
    if (pool.mapped > 0)
        return false;
    system_memory = true;
    return true;
}

bool system_allocator_in_use(void)
{
    return system_memory;
}

memory_pool* editor_pool(void)
{
    return &pool;
}

char* copy_string(const char* text)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(allocate(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

long long memory_in_use(void)
{
    return system_memory ? system_in_use : static_cast<long long>(pool.in_use);
}

bool memory_within_limit(long long bytes)
{
    return base.memory_limit <= 0 || bytes <= base.memory_limit;
}

bool memory_allows(long long bytes)
{
    if (bytes <= 0)
        return true;
    if (!memory_within_limit(bytes))
        return false;
    long long available = system_available();
    long long left = mappable();
    if (left >= 0 && (available < 0 || left < available))
        available = left;
    return available < 0 || bytes <= available / 2;
}

bool copy_name(char* to, const char* text)
{
    size_t length = strlen(text);
    if (length >= static_cast<size_t>(NAME_SIZE))
        return false;
    memmove(to, text, length + 1);
    return true;
}

void advise_huge_pages(void* block, size_t bytes)
{
    if (bytes < 2 * HUGE_PAGE)
        return;
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(HUGE_PAGE - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
