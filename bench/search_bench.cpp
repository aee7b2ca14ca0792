// Search benchmark (a program, not a test): in the ~100 MB and ~1 GB text
// files of the load benchmark (the same generator, with three lines holding
// the word "kqneedle" added at the end), the time of
//   - a plain find of the word from the top, General mode, beside
//     `grep -c kqneedle`;
//   - the same as a regular expression ("kqne+dle"), beside
//     `grep -c 'kqne\+dle'`;
//   - a Word-mode find of the word, beside `grep -cw kqneedle`;
//   - SUBST of the letter "q" by "QQ" throughout (about 1.8 million
//     occurrences in 100 MB), beside `sed 's/q/QQ/g' > /dev/null`,
// with the growth of the peak resident size during SUBST beside the size
// of the lines it rewrote (the new text).  The tools run with LC_ALL=C on
// the same (cached) file in the same run; each figure is the best of three.
// Searches run on one buffer loaded in-process on the memory console; each
// SUBST runs in a child process of its own on a copy of that buffer.
//
//   search_bench [directory] [--keep] [--small]   (directory: /tmp/kq-bench;
//                                                  --small: the 100 MB file only)
#include "bench/bench_support.h"
#include "bench/text_files.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "files/files.h"
#include "search/search.h"
#include "tests/support/console_memory.h"
#include "tests/support/window_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int RUNS = 3;
const char NEEDLE[] = "kqneedle";

double time_command(const std::string& command)
{
    return bench::time_command(command, RUNS);
}

// The load benchmark's file with the needle on its last three lines.
void make_file(const std::string& path, long long bytes)
{
    bench::generate(path, bytes);
    FILE* f = fopen(path.c_str(), "rb+");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    char tail[64] = "";
    fseek(f, -static_cast<long>(sizeof tail - 1), SEEK_END);
    size_t got = fread(tail, 1, sizeof tail - 1, f);
    tail[got] = '\0';
    if (!strstr(tail, NEEDLE)) {
        fseek(f, 0, SEEK_END);
        fprintf(f, "the end is near\nhere is the %s of the file\n%s again, last\n", NEEDLE,
                NEEDLE);
    }
    fclose(f);
}

struct find_figures {
    double seconds;
    int line_from_end; // where the match was: 1 for the last line
};

find_figures time_find(const char* string, const char* mode)
{
    text_block block;
    init_text_block(&block);
    set_block_text(string, &block);
    search_target target = {windows.current_head, KIND_TEXT};
    find_figures best = {1e30, -1};
    for (int run = 0; run < RUNS; run++) {
        double start = bench::now_seconds();
        int steps = search_from(target, windows.current_head->next, 0, 1, &block, mode, 1);
        double seconds = bench::now_seconds() - start;
        best.seconds = std::min(best.seconds, seconds);
        if (steps == 0) {
            fprintf(stderr, "'%s' (%s) was not found\n", string, mode);
            continue;
        }
        int from_end = 0;
        for (const line_record* l = last_match_position().line; l != windows.current_head;
             l = l->next)
            from_end++;
        best.line_from_end = from_end;
    }
    clear_text_block(&block);
    return best;
}

struct subst_figures {
    double seconds;
    long long growth;      // growth of the peak resident size
    long long new_text;    // bytes of the lines SUBST rewrote
    long long occurrences; // bytes added (one per occurrence of q -> QQ)
};

// One SUBST in a child process: the parent's buffer stays as it was.
subst_figures subst_once(void)
{
    return bench::in_child<subst_figures>([] {
        long long before_total = bench::buffer_bytes();
        long long before = bench::status_bytes("VmRSS");
        double start = bench::now_seconds();
        substitute_command("/q/QQ/");
        double seconds = bench::now_seconds() - start;
        long long growth = bench::status_bytes("VmHWM") - before;
        long long new_text = 0;
        for (const line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
            if (l->flags & LINE_OWNS_TEXT)
                new_text += l->length + 1;
        return subst_figures{seconds, growth, new_text, bench::buffer_bytes() - before_total};
    });
}

long long count_byte(const std::string& path, char byte)
{
    FILE* f = fopen(path.c_str(), "rb");
    long long count = 0;
    char buffer[1 << 16];
    size_t got;
    while (f && (got = fread(buffer, 1, sizeof buffer, f)) > 0)
        for (size_t i = 0; i < got; i++)
            count += buffer[i] == byte;
    if (f)
        fclose(f);
    return count;
}

void row(const char* what, double kq, double tool, const char* tool_name, const char* extra)
{
    printf("  %-26s %8.3f s   %-22s %8.3f s   ratio %5.2f  %s\n", what, kq, tool_name, tool,
           kq / tool, extra);
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    const std::string& directory = options.directory;
    bool keep = options.keep, small = options.small;
    struct {
        const char* file;
        long long bytes;
    } sizes[] = {
        {"search-100mb.txt", 100LL << 20},
        {"search-1gb.txt", 1LL << 30},
    };
    for (auto& size : sizes) {
        if (small && size.bytes > (100LL << 20))
            continue;
        std::string path = directory + "/" + size.file;
        make_file(path, size.bytes);
        struct stat status;
        stat(path.c_str(), &status);
        std::string quoted = "'" + path + "'";
        long long lines = bench::load_window(path);
        printf("%s: %.1f MB, %lld lines\n", size.file, static_cast<double>(status.st_size) / (1 << 20),
               lines);

        double grep_plain = time_command("LC_ALL=C grep -c kqneedle " + quoted + " > /dev/null");
        double grep_fold = time_command("LC_ALL=C grep -ci kqneedle " + quoted + " > /dev/null");
        find_figures plain = time_find(NEEDLE, "gbnnnc");
        char extra[128];
        snprintf(extra, sizeof extra, "(found %d lines from the end; grep -ci %.3f s)",
                 plain.line_from_end, grep_fold);
        row("find, plain, General", plain.seconds, grep_plain, "grep -c", extra);

        double grep_regex = time_command("LC_ALL=C grep -c 'kqne\\+dle' " + quoted + " > /dev/null");
        find_figures regex = time_find("kqne+dle", "gbnnrc");
        snprintf(extra, sizeof extra, "(found %d lines from the end)", regex.line_from_end);
        row("find, regular expression", regex.seconds, grep_regex, "grep -c 'kqne\\+dle'", extra);

        double grep_word = time_command("LC_ALL=C grep -cw kqneedle " + quoted + " > /dev/null");
        find_figures word = time_find(NEEDLE, "gbnnnw");
        snprintf(extra, sizeof extra, "(found %d lines from the end)", word.line_from_end);
        row("find, Word mode", word.seconds, grep_word, "grep -cw", extra);

        double sed = time_command("LC_ALL=C sed 's/q/QQ/g' " + quoted + " > /dev/null");
        subst_figures best = {1e30, 0, 0, 0};
        for (int run = 0; run < RUNS; run++) {
            subst_figures f = subst_once();
            if (f.seconds < best.seconds)
                best = f;
        }
        long long expected = count_byte(path, 'q');
        snprintf(extra, sizeof extra, "(%lld occurrences%s; peak +%.1f MB, new text %.1f MB)",
                 best.occurrences, best.occurrences == expected ? "" : " MISMATCH",
                 static_cast<double>(best.growth) / (1 << 20),
                 static_cast<double>(best.new_text) / (1 << 20));
        row("SUBST s/q/QQ/", best.seconds, sed, "sed s/q/QQ/g", extra);
        fflush(stdout);

        windows_close_all();
        if (!keep) {
            unlink(path.c_str());
            unlink((path + ".lines").c_str());
        }
    }
    if (!keep)
        rmdir(directory.c_str());
    return 0;
}
