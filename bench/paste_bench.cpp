// Paste benchmark (a program, not a test): runs the editing loop in-process
// on the memory console with the position indicator on and pastes, as a
// terminal sends a bracketed paste, one line of 1 MB and 100,000 lines of
// 60 bytes into a small file; then types lines of 100 KB and 400 KB key by
// key.  Each figure is the time with the time of an empty session taken
// off, and the time per MB: a paste, and typing into one line, must cost
// time linear in the text.
//
//   paste_bench [directory]   (directory defaults to /tmp/kq-bench)
#include "bench/bench_support.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "tests/support/console_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <time.h>

namespace {

using bench::now_seconds;

void set_up_console(void)
{
    bench::start_vt100_screen();
    editing_setup.show_position = true;
}

// One editing session on the file: the bytes as the terminal sends them,
// then "^Z" and QUIT.  Answers the seconds the loop took.
double run_bytes(const std::string& path, const std::string& bytes)
{
    set_up_console();
    char name[NAME_SIZE];
    note_buffer_line_count(0, bench::load_for_session(path, name));
    console_memory_queue_keys(bytes);
    bench::queue_quit();
    double start = now_seconds();
    editing_loop(name, nullptr);
    double seconds = now_seconds() - start;
    bench::end_session();
    return seconds;
}

double best_of(const std::string& path, const std::string& bytes, int runs)
{
    double best = 1e9;
    for (int run = 0; run < runs; run++) {
        double empty = run_bytes(path, "");
        double full = run_bytes(path, bytes);
        if (full - empty < best)
            best = full - empty;
    }
    return best > 0 ? best : 0;
}

void report(const char* what, double seconds, size_t bytes)
{
    double mb = static_cast<double>(bytes) / (1 << 20);
    printf("  %-44s %8.1f ms, %7.1f ms per MB\n", what, seconds * 1e3, seconds * 1e3 / mb);
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    const std::string& directory = options.directory;
    unsetenv("KQ_SCREEN_DUMP");
    std::string path = directory + "/paste-target.txt";
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fputs("first line\nlast line\n", f);
        fclose(f);
    }
    printf("bracketed paste and typing into a 2-line file, position indicator on, 24 x 80\n");

    std::string line;
    while (line.size() < (1u << 20))
        line += "pasted words in one long line ";
    line.resize(1u << 20);
    report("paste of one 1 MB line", best_of(path, "\033[200~" + line + "\033[201~", 3),
           line.size());

    std::string lines;
    for (int i = 0; i < 100000; i++) {
        std::string one = "    line " + std::to_string(i) + " of the pasted text";
        one.resize(59, '.');
        lines += one + "\n";
    }
    report("paste of 100,000 lines of 60 bytes", best_of(path, "\033[200~" + lines + "\033[201~", 3),
           lines.size());

    for (size_t size : {size_t(100000), size_t(400000)}) {
        std::string typed(size, 'x');
        char what[64];
        snprintf(what, sizeof what, "typing one line of %zu KB key by key", size / 1000);
        report(what, best_of(path, typed, 1), size);
    }
    remove(path.c_str());
    return 0;
}
