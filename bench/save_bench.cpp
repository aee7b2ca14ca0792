// Save benchmark (a program, not a test): loads the ~100 MB and ~1 GB text
// files and times save_buffer writing them over an existing copy of
// themselves (the atomic save: a temporary file, written, flushed to disk,
// renamed over the old file), beside the floor of the same work done by
// standard tools in the same run: `cp FILE COPY && sync COPY` (a copy over
// an existing file and one fsync of it) and `cat FILE > /dev/null`.  The
// saved file is compared with the original: a save that changed a byte is
// reported.
//
//   save_bench [directory] [--keep] [--small]   (directory: /tmp/kq-bench)
#include "bench/bench_support.h"
#include "bench/text_files.h"
#include "buffer/buffer.h"
#include "files/files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int RUNS = 3; // each figure is the best of this many runs

struct save_figures {
    double seconds; // best save_buffer
    int result;     // what the last save answered (the lines written, or -1)
};

save_figures save_runs(const std::string& path, const std::string& target)
{
    return bench::in_child<save_figures>(
        [&] {
            line_record* head = new_head();
            window_file found;
            if (bench::load_text(path, head, &found) < 0)
                _exit(1);
            // The buffer saved to its own file, the target.
            save_request request = {nullptr, target.c_str(), head, KIND_TEXT, nullptr,
                                    nullptr, 0, nullptr, 0, nullptr};
            save_figures f = {1e30, 0};
            for (int run = 0; run < RUNS; run++) {
                double start = bench::now_seconds();
                f.result = save_buffer(request);
                f.seconds = std::min(f.seconds, bench::now_seconds() - start);
            }
            return f;
        },
        "save");
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    printf("%-16s %7s %9s %7s %9s %7s %7s %7s\n", "file", "MB", "lines", "cat s", "cp+sync s",
           "save s", "/floor", "MB/s");
    for (auto& size : bench::TEXT_FILES) {
        if (options.small && size.bytes > (100LL << 20))
            continue;
        std::string path = options.directory + "/" + size.file;
        std::string target = options.directory + "/saved-" + size.file;
        long long lines = bench::generate(path, size.bytes);
        struct stat status;
        stat(path.c_str(), &status);
        double megabytes = static_cast<double>(status.st_size) / (1 << 20);
        std::string quoted = "'" + path + "' '" + target + "'";
        double cat_seconds = bench::time_command("cat '" + path + "' > /dev/null", RUNS);
        double floor_seconds =
            bench::time_command("cp " + quoted + " && sync '" + target + "'", RUNS);
        save_figures f = save_runs(path, target);
        if (f.result != lines)
            fprintf(stderr, "%s: the save answered %d, %lld lines expected\n", size.file,
                    f.result, lines);
        if (system(("cmp -s " + quoted).c_str()) != 0)
            fprintf(stderr, "%s: the saved file differs from the original\n", size.file);
        printf("%-16s %7.1f %9lld %7.3f %9.3f %7.3f %7.2f %7.0f\n", size.file, megabytes, lines,
               cat_seconds, floor_seconds, f.seconds, f.seconds / floor_seconds,
               megabytes / f.seconds);
        fflush(stdout);
        unlink(target.c_str());
        if (!options.keep) {
            unlink(path.c_str());
            unlink((path + ".lines").c_str());
        }
    }
    if (!options.keep)
        rmdir(options.directory.c_str());
    return 0;
}
