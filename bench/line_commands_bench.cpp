// Benchmark of the commands that reorder or reshape whole buffers (a
// program, not a test):
//   - SORT of the ~100 MB and ~1 GB generated text files (the generator of
//     the load benchmark), ascending and descending, beside
//     `LC_ALL=C sort FILE > /dev/null` on the same (cached) file; and SORT
//     of sorted, reversed and all-equal lines, which must cost no more than
//     n log n either;
//   - GREP and PERG over the ~100 MB file for a letter found on most lines
//     and for a pair of letters found on few, beside `LC_ALL=C grep -F`
//     (`grep -vF` for PERG) writing the same lines to a file;
//   - word fill of generated prose of 10, 30 and 100 MB, and of 4 and 16 MB
//     on one line, whose time per MB
//     must stay the same (linear).
// SORT and GREP run on a buffer loaded in-process on the memory console;
// the load is not timed.  Each figure is the best of three runs (one for
// the 1 GB file); the tools run in the same run.
//
//   line_commands_bench [directory] [--keep] [--small]
//       (directory: /tmp/kq-bench; --small: the 100 MB file only)
#include "bench/bench_support.h"
#include "bench/text_files.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "tests/support/window_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What each line holds, to put the buffer back as it was after a SORT.
struct snapshot_line {
    char* text;
    int length;
    int flags;
};

std::vector<snapshot_line> snapshot(void)
{
    std::vector<snapshot_line> lines;
    for (line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
        lines.push_back({l->text, l->length, l->flags});
    return lines;
}

void restore(const std::vector<snapshot_line>& lines)
{
    size_t i = 0;
    for (line_record* l = windows.current_head->next; l != windows.current_head; l = l->next, i++) {
        l->text = lines[i].text;
        l->length = lines[i].length;
        l->flags = lines[i].flags;
        forget_line_columns(l);
    }
}

int compare_lines(const line_record* a, const line_record* b)
{
    int shorter = a->length < b->length ? a->length : b->length;
    int c = shorter > 0 ? memcmp(a->text, b->text, static_cast<size_t>(shorter)) : 0;
    if (c != 0)
        return c;
    return a->length < b->length ? -1 : a->length > b->length ? 1 : 0;
}

bool buffer_sorted(bool descending)
{
    const line_record* head = windows.current_head;
    for (const line_record* l = head->next; l != head && l->next != head; l = l->next) {
        int c = compare_lines(l, l->next);
        if (descending ? c < 0 : c > 0)
            return false;
    }
    return true;
}

double time_sort(bool descending, int runs, bool put_back)
{
    std::vector<snapshot_line> before = snapshot();
    double best = 1e30;
    for (int run = 0; run < runs; run++) {
        double start = bench::now_seconds();
        sort_lines(descending);
        best = std::min(best, bench::now_seconds() - start);
        if (!buffer_sorted(descending))
            printf("  NOT SORTED\n");
        if (put_back || run + 1 < runs)
            restore(before);
    }
    return best;
}

void row(const char* what, double kq, double tool, const char* tool_name, const char* extra)
{
    printf("  %-30s %8.3f s   %-26s %8.3f s   ratio %5.2f  %s\n", what, kq, tool_name, tool,
           kq / tool, extra);
}

void sort_figures(const std::string& path, int runs)
{
    std::string quoted = "'" + path + "'";
    double tool = bench::time_command("LC_ALL=C sort " + quoted + " > /dev/null", runs);
    double tool_r = bench::time_command("LC_ALL=C sort -r " + quoted + " > /dev/null", runs);
    double ascending = time_sort(false, runs, true);
    row("SORT", ascending, tool, "LC_ALL=C sort", "");
    double descending = time_sort(true, runs, true);
    row("SORT R", descending, tool_r, "LC_ALL=C sort -r", "");
    // The shapes that make a naive quicksort quadratic: the buffer is left
    // sorted, then sorted again both ways.
    time_sort(false, 1, false);
    double sorted = time_sort(false, runs, true);
    row("SORT of sorted lines", sorted, tool, "LC_ALL=C sort (unsorted)", "");
    double reversed = time_sort(true, runs, true);
    row("SORT R of sorted lines", reversed, tool, "LC_ALL=C sort (unsorted)", "(reverses them)");
    fflush(stdout);
}

// The file of n copies of one line, for SORT of equal keys.
void equal_lines_figure(const std::string& directory, long long lines, bool keep)
{
    std::string path = directory + "/equal-lines.txt";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return;
    for (long long i = 0; i < lines; i++)
        fputs("every line of this file is the same line of text, 50 b\n", f);
    fclose(f);
    std::string quoted = "'" + path + "'";
    double tool = bench::time_command("LC_ALL=C sort " + quoted + " > /dev/null", 3);
    bench::load_window(path);
    double kq = time_sort(false, 3, true);
    row("SORT of equal lines", kq, tool, "LC_ALL=C sort", "");
    windows_close_all();
    if (!keep)
        unlink(path.c_str());
}

// GREP (or PERG) of string: the match window's build and opening.
double time_grep(const char* string, bool perg, int* lines)
{
    double best = 1e30;
    for (int run = 0; run < 3; run++) {
        double start = bench::now_seconds();
        if (grep_command(perg, string) != 0) {
            fprintf(stderr, "GREP %s failed\n", string);
            return 0;
        }
        best = std::min(best, bench::now_seconds() - start);
        *lines = count_lines(windows.current_head);
        win_close(windows.current);
    }
    return best;
}

void grep_figures(const std::string& path, const std::string& directory, bool keep)
{
    std::string quoted = "'" + path + "'";
    std::string out = "'" + directory + "/grep-output.txt'";
    parameters.grep_mode = GREP_SILENT; // the same lines as grep writes
    struct {
        const char* string;
        bool perg;
        const char* label;
        const char* tool;
    } cases[] = {
        {"q", false, "GREP q (most lines)", "grep -F q > file"},
        {"ab", false, "GREP ab (few lines)", "grep -F ab > file"},
        {"q", true, "PERG q", "grep -vF q > file"},
    };
    for (auto& c : cases) {
        std::string command = std::string("LC_ALL=C grep ") + (c.perg ? "-vF " : "-F ") + c.string +
                              " " + quoted + " > " + out;
        double tool = bench::time_command(command, 3);
        int lines = 0;
        double kq = time_grep(c.string, c.perg, &lines);
        char extra[64];
        snprintf(extra, sizeof extra, "(%d lines)", lines);
        row(c.label, kq, tool, c.tool, extra);
    }
    parameters.grep_mode = GREP_VERBOSE;
    int lines = 0;
    double verbose = time_grep("ab", false, &lines);
    printf("  %-30s %8.3f s   (%d lines with the notes)\n", "GREP ab, verbose", verbose, lines);
    if (!keep)
        unlink((directory + "/grep-output.txt").c_str());
    fflush(stdout);
}

// Prose: words of 1 to 10 letters, lines of 30 to 90 bytes, paragraphs of
// 2 to 9 lines with an empty line between them.
void write_prose(const std::string& path, long long bytes, bool one_line = false)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    uint64_t state = 0x2545f4914f6cdd1dull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string text;
    long long written = 0;
    int lines_left = 2 + static_cast<int>(next() % 8);
    while (written < bytes) {
        text.clear();
        int length = 30 + static_cast<int>(next() % 61);
        while (static_cast<int>(text.size()) < length) {
            int word = 1 + static_cast<int>(next() % 10);
            for (int i = 0; i < word; i++)
                text += static_cast<char>('a' + next() % 26);
            text += ' ';
        }
        text.back() = one_line ? ' ' : '\n';
        if (!one_line && --lines_left == 0) {
            text += '\n';
            lines_left = 2 + static_cast<int>(next() % 8);
        }
        fwrite(text.data(), 1, text.size(), f);
        written += static_cast<long long>(text.size());
    }
    if (one_line)
        fputc('\n', f);
    fclose(f);
}

void fill_figures(const std::string& directory, bool keep, bool small)
{
    struct {
        long long bytes;
        bool one_line;
    } sizes[] = {{10LL << 20, false}, {30LL << 20, false}, {100LL << 20, false},
                 {4LL << 20, true},   {16LL << 20, true}};
    for (auto [bytes, one_line] : sizes) {
        if (small && bytes > (30LL << 20))
            continue;
        std::string path = directory + "/prose.txt";
        write_prose(path, bytes, one_line);
        long long lines = bench::load_window(path);
        editing_setup.wrap_margin = 72;
        select_start();
        move_to_end_of_buffer();
        double start = bench::now_seconds();
        do_word_fill(1);
        double seconds = bench::now_seconds() - start;
        long long after = count_lines(windows.current_head);
        double mb = static_cast<double>(bytes) / (1 << 20);
        printf("  %-30s %8.3f s   %6.1f ms per MB   (%lld lines, %lld after)\n",
               ("fill of " + std::to_string(bytes >> 20) + " MB of prose" +
                (one_line ? " on one line" : ""))
                   .c_str(),
               seconds,
               1000 * seconds / mb, lines, after);
        fflush(stdout);
        windows_close_all();
        if (!keep)
            unlink(path.c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    const std::string& directory = options.directory;
    for (const bench::text_file& size : bench::TEXT_FILES) {
        bool big = size.bytes > (100LL << 20);
        if (options.small && big)
            continue;
        std::string path = directory + "/" + size.file;
        bench::generate(path, size.bytes);
        struct stat status;
        stat(path.c_str(), &status);
        long long lines = bench::load_window(path);
        printf("%s: %.1f MB, %lld lines\n", size.file,
               static_cast<double>(status.st_size) / (1 << 20), lines);
        sort_figures(path, big ? 1 : 3);
        windows_close_all();
        if (!big) {
            bench::load_window(path);
            grep_figures(path, directory, options.keep);
            windows_close_all();
            equal_lines_figure(directory, lines, options.keep);
        }
        if (!options.keep) {
            unlink(path.c_str());
            unlink((path + ".lines").c_str());
        }
    }
    printf("word fill, wrap margin 72:\n");
    fill_figures(directory, options.keep, options.small);
    return 0;
}
