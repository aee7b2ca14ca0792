// Memory pool benchmark (a program, not a test): loads the ~1 GB text file
// of the load benchmark and frees it again, once with the editor's memory
// pool and once with the C library's allocator in its place, each in a
// child process of its own started from the same point.  For each: the
// time of the load and of freeing it, the growth of the peak resident
// size, and what stays resident after the free.  Then a run of small
// blocks (line records and short texts, allocated, half released at
// random, allocated again) with the same figures.
//
//   pool_bench [directory] [--keep] [--small]   (directory defaults to /tmp/kq-bench;
//                                                --small: the 100 MB file)
#include "bench/bench_support.h"
#include "bench/text_files.h"
#include "buffer/buffer.h"
#include "files/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int RUNS = 3; // each figure is the best of this many runs

struct figures {
    double work_seconds; // the load, or the small blocks' run
    double free_seconds; // giving it all back
    long long peak;      // growth of the peak resident size, bytes
    long long after;     // growth of the resident size after the free, bytes
    long long count;     // lines loaded, or blocks allocated
};

figures load_and_free(const std::string& path)
{
    line_record* head = new_head();
    window_file found;
    long long before = bench::status_bytes("VmRSS");
    double start = bench::now_seconds();
    int count = bench::load_text(path, head, &found);
    double loaded = bench::now_seconds();
    free_line_list(head);
    if (found.image)
        unmap_file(found.image);
    double freed = bench::now_seconds();
    return {loaded - start, freed - loaded, bench::status_bytes("VmHWM") - before,
            bench::status_bytes("VmRSS") - before, count};
}

// Ten million blocks of 32 bytes and of 1 to 100 bytes, as line records and
// their texts are; every other one released and asked for again; then all.
figures small_blocks(void)
{
    constexpr int COUNT = 5000000;
    void** blocks = static_cast<void**>(allocate(sizeof(void*) * 2 * COUNT));
    long long before = bench::status_bytes("VmRSS");
    unsigned seed = 12345;
    double start = bench::now_seconds();
    for (int i = 0; i < 2 * COUNT; i += 2) {
        seed = seed * 1103515245 + 12345;
        blocks[i] = allocate(32);
        blocks[i + 1] = allocate(1 + (seed >> 16) % 100);
    }
    for (int i = 0; i < 2 * COUNT; i += 3) {
        release(blocks[i]);
        blocks[i] = nullptr;
    }
    for (int i = 0; i < 2 * COUNT; i += 3) {
        seed = seed * 1103515245 + 12345;
        blocks[i] = allocate(1 + (seed >> 16) % 100);
    }
    double worked = bench::now_seconds();
    for (int i = 0; i < 2 * COUNT; i++)
        release(blocks[i]);
    double freed = bench::now_seconds();
    long long peak = bench::status_bytes("VmHWM") - before;
    long long after = bench::status_bytes("VmRSS") - before;
    release(blocks);
    return {worked - start, freed - worked, peak, after, 2LL * COUNT};
}

// One run in a child process, with the pool or with the C library's
// allocator.
figures run_in_child(bool system_allocator, const std::string& path)
{
    return bench::in_child<figures>(
        [&] {
            if (system_allocator && !use_system_allocator()) {
                fprintf(stderr, "the pool was in use before the allocator was chosen\n");
                _exit(1);
            }
            return path.empty() ? small_blocks() : load_and_free(path);
        },
        system_allocator ? "C library" : "pool");
}

void keep_best(figures* best, const figures& f)
{
    best->work_seconds = std::min(best->work_seconds, f.work_seconds);
    best->free_seconds = std::min(best->free_seconds, f.free_seconds);
    best->peak = std::min(best->peak, f.peak);
    best->after = std::min(best->after, f.after);
    best->count = f.count;
}

// The best of RUNS runs with each allocator, taken in turns so that both
// meet the same state of the machine (free huge pages, the page cache).
void best_of_both(const std::string& path, figures* pool, figures* library)
{
    *pool = *library = {1e30, 1e30, 1LL << 62, 1LL << 62, -1};
    for (int run = 0; run < RUNS; run++) {
        keep_best(run % 2 ? library : pool, run_in_child(run % 2 != 0, path));
        keep_best(run % 2 ? pool : library, run_in_child(run % 2 == 0, path));
    }
}

void report(const char* what, const char* allocator, const figures& f)
{
    printf("  %-28s %-10s %9.3f s %9.3f s %10.1f MB %10.1f MB %11lld\n", what, allocator,
           f.work_seconds, f.free_seconds, static_cast<double>(f.peak) / (1 << 20),
           static_cast<double>(f.after) / (1 << 20), f.count);
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    if (system_allocator_in_use()) {
        fprintf(stderr, "this build uses the C library's allocator only (sanitizer build)\n");
        return 1;
    }
    const char* file = options.small ? "text-100mb.txt" : "text-1gb.txt";
    long long bytes = options.small ? 100LL << 20 : 1LL << 30;
    std::string path = options.directory + "/" + file;
    bench::generate(path, bytes);

    printf("  %-28s %-10s %11s %11s %13s %13s %11s\n", "", "allocator", "work", "free",
           "peak", "after free", "count");
    std::string what = std::string("load and free ") + file;
    figures pool, library;
    best_of_both(path, &pool, &library);
    report(what.c_str(), "pool", pool);
    report(what.c_str(), "C library", library);
    best_of_both("", &pool, &library);
    report("10 million small blocks", "pool", pool);
    report("10 million small blocks", "C library", library);
    if (!options.keep) {
        remove(path.c_str());
        remove((path + ".lines").c_str());
    }
    return 0;
}
