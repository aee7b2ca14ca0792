// Load benchmark (a program, not a test): writes a ~100 MB and a ~1 GB text
// file of lines of varied length into a scratch directory and reports, for
// each, the time and peak memory growth of load_file beside the time of
// `cat FILE > /dev/null` and `wc -l FILE` on the same (cached) file.
// Every load runs in a child process of its own, so each peak is measured
// from the same starting point.  "floor" is the time to fill fresh memory
// the size of the image plus one 32-byte line record per line: what any load
// into this data model must at least spend.  "crowded" is the median load
// when free memory was first taken by the page cache, as after other
// programs ran: before each such load a sparse file (no room on the disk)
// is read on until the system has little memory left free, so that the
// load's memory comes from reclaimed pages, and the file's own pages are
// dropped, so that it is read from the disk.
//
//   load_bench [directory] [--keep] [--small]   (directory defaults to /tmp/kq-bench)
//
// The files are deleted at the end unless --keep is given; a kept file of
// the right size is used again by the next run.
#include "bench/bench_support.h"
#include "buffer/buffer.h"
#include "files/files.h"
#include "bench/text_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RUNS = 3;         // each figure is the best of this many runs ...
constexpr int CROWDED_RUNS = 5; // ... but the crowded one, the median of these

// Fills free memory with the page cache of a sparse file read on from
// where the last call stopped, until less than CROWDED_FREE bytes are free.
void crowd_memory(const std::string& directory)
{
    constexpr long long CROWDED_FREE = 256LL << 20;
    constexpr off_t FILLER_SIZE = off_t(64) << 30; // more than memory: read anew each time
    static off_t at = 0;
    std::string path = directory + "/crowd-filler";
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, FILLER_SIZE) != 0) {
        perror(path.c_str());
        exit(1);
    }
    static std::vector<char> piece(1 << 20);
    long long since_check = 0;
    while (true) {
        if (since_check <= 0) {
            if (bench::proc_bytes("/proc/meminfo", "MemFree") < CROWDED_FREE)
                break;
            since_check = 64LL << 20;
        }
        ssize_t n = pread(fd, piece.data(), piece.size(), at);
        if (n <= 0) {
            at = 0;
            continue;
        }
        at += n;
        since_check -= n;
    }
    close(fd);
    unlink(path.c_str());
}

// Drops the cached pages of one file (clean after a sync): its next read
// comes from the disk.
void evict_file(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

double time_command(const std::string& command)
{
    double best = 1e30;
    for (int run = 0; run < RUNS; run++) {
        double start = bench::now_seconds();
        if (system(command.c_str()) != 0)
            fprintf(stderr, "command failed: %s\n", command.c_str());
        best = std::min(best, bench::now_seconds() - start);
    }
    return best;
}

struct load_figures {
    double seconds;      // load_file alone
    long long peak;      // growth of the peak resident size, bytes
    long long lines;     // lines load_file reported
};

// One load in a child process of its own.
load_figures load_once(const std::string& path)
{
    return bench::in_child<load_figures>(
        [&] {
            line_record* head = new_head();
            window_file found;
            long long before = bench::status_bytes("VmRSS");
            double start = bench::now_seconds();
            int count = bench::load_text(path, head, &found);
            double seconds = bench::now_seconds() - start;
            return load_figures{seconds, bench::status_bytes("VmHWM") - before, count};
        },
        "load");
}

// The least any load into this data model costs: fresh memory for the
// image and one 32-byte line record per line, written once, in a child process.
double fresh_memory_seconds(long long bytes)
{
    double best = 1e30;
    for (int run = 0; run < RUNS; run++) {
        int channel[2];
        if (pipe(channel) != 0)
            exit(1);
        pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            double start = bench::now_seconds();
            char* block = static_cast<char*>(allocate(static_cast<size_t>(bytes)));
            advise_huge_pages(block, static_cast<size_t>(bytes));
            memset(block, 1, static_cast<size_t>(bytes));
            double seconds = bench::now_seconds() - start;
            ssize_t ignored = write(channel[1], &seconds, sizeof seconds);
            (void)ignored;
            _exit(block[bytes / 2]);
        }
        close(channel[1]);
        double seconds = 1e30;
        ssize_t got = read(channel[0], &seconds, sizeof seconds);
        (void)got;
        close(channel[0]);
        waitpid(child, nullptr, 0);
        best = std::min(best, seconds);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    bool crowded = false; // "--crowded": the crowded figure too
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--crowded") == 0)
            crowded = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    const std::string& directory = options.directory;
    bool keep = options.keep;


    printf("%-16s %7s %9s %7s %7s %7s %7s %6s %6s %8s %7s %7s %9s\n", "file", "MB", "lines",
           "cat s", "wc -l s", "floor s", "load s", "/cat", "/floor", "peak MB", "MB/s", "B/line",
           "crowded s");
    for (auto& size : bench::TEXT_FILES) {
        if (options.small && size.bytes > (100LL << 20))
            continue;
        std::string path = directory + "/" + size.file;
        long long lines = bench::generate(path, size.bytes);
        struct stat status;
        stat(path.c_str(), &status);
        double megabytes = static_cast<double>(status.st_size) / (1 << 20);

        std::string quoted = "'" + path + "'";
        double cat_seconds = time_command("cat " + quoted + " > /dev/null");
        double wc_seconds = time_command("wc -l " + quoted + " > /dev/null");
        load_figures best = {1e30, 0, 0};
        for (int run = 0; run < RUNS; run++) {
            load_figures figures = load_once(path);
            if (figures.lines != lines)
                fprintf(stderr, "%s: load_file reported %lld lines, %lld written\n", size.file,
                        figures.lines, lines);
            best.seconds = std::min(best.seconds, figures.seconds);
            best.peak = std::max(best.peak, figures.peak);
            best.lines = figures.lines;
        }
        double floor_seconds = fresh_memory_seconds(status.st_size + 32 * lines);
        double per_line = static_cast<double>(best.peak - status.st_size) /
                          static_cast<double>(lines);
        double crowded_seconds = 0;
        if (crowded) {
            std::vector<double> times;
            for (int run = 0; run < CROWDED_RUNS; run++) {
                crowd_memory(directory);
                evict_file(path);
                times.push_back(load_once(path).seconds);
            }
            std::sort(times.begin(), times.end());
            crowded_seconds = times[CROWDED_RUNS / 2];
        }
        printf("%-16s %7.1f %9lld %7.3f %7.3f %7.3f %7.3f %6.1f %6.2f %8.1f %7.0f %7.1f %9.3f\n",
               size.file, megabytes, lines, cat_seconds, wc_seconds, floor_seconds,
               best.seconds, best.seconds / cat_seconds, best.seconds / floor_seconds,
               static_cast<double>(best.peak) / (1 << 20), megabytes / best.seconds, per_line,
               crowded_seconds);
        fflush(stdout);
        if (!keep) {
            unlink(path.c_str());
            unlink((path + ".lines").c_str());
        }
    }
    if (!keep)
        rmdir(directory.c_str());
    return 0;
}
