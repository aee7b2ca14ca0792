// Keystroke benchmark (a program, not a test): runs the editing loop
// in-process on the memory console with the position indicator on, and
// moves the cursor 10,000 times, starting in the middle of a 1,000-line
// file and of a 5,000,000-line file: a mix of move-down, move-up,
// move-right, move-left and section moves both ways.  Each figure is the
// time per key with the time of an empty session (start-up and the first
// redraw) taken off, and the lines walked for line numbers per key.  The
// time per key must not grow with the file.
//
//   keystroke_bench [directory] [--keep]   (directory defaults to /tmp/kq-bench)
//
// The files are deleted at the end unless --keep is given; a kept file of
// the right size is used again by the next run.
#include "bench/bench_support.h"
#include "buffer/buffer.h"
#include "display/console.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "bench/text_files.h"
#include "tests/support/console_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace {

constexpr int KEYS = 10000;
constexpr int PAGE_DOWNS = 200;
constexpr int CURSOR_DOWNS = 500;
constexpr long long OUTPUT_FILE_BYTES = 100000000;
constexpr int RUNS = 5; // each figure is the best of this many runs

// Key strings of the keys used, as the test configurations send them.
const char UP[] = "\033[A";
const char DOWN[] = "\033[B";
const char RIGHT[] = "\033[C";
const char LEFT[] = "\033[D";
const char FORWARD[] = "\033Ot";  // set-direction-forward
const char BACKWARD[] = "\033Ou"; // set-direction-backward
const char SECTION[] = "\033Ox";  // move-by-section
const char END_OF_FILE[] = "\033[F";
const char TOP_OF_FILE[] = "\033[H";
const char END_OF_LINE[] = "\033[4~";
const char GOLD[] = "\033OP";
const char UNKILL[] = "\033[2~";
const char LINE_START[] = "\b"; // "^H"

void generate(const std::string& path, long lines)
{
    struct stat status;
    std::string count_path = path + ".lines";
    if (stat(path.c_str(), &status) == 0) {
        if (FILE* f = fopen(count_path.c_str(), "r")) {
            long kept = 0;
            bool same = fscanf(f, "%ld", &kept) == 1 && kept == lines;
            fclose(f);
            if (same)
                return;
        }
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    for (long i = 1; i <= lines; i++)
        fprintf(f, "line %ld of the benchmark file\n", i);
    fclose(f);
    if (FILE* c = fopen(count_path.c_str(), "w")) {
        fprintf(c, "%ld\n", lines);
        fclose(c);
    }
}

// Twenty keys that leave the cursor where they found it: down and right
// forward, a section each way, and back up and left.
std::string key_cycle()
{
    std::string keys;
    for (int i = 0; i < 6; i++)
        keys += DOWN;
    keys += RIGHT;
    keys += RIGHT;
    keys += SECTION;
    keys += BACKWARD;
    keys += SECTION;
    keys += FORWARD;
    for (int i = 0; i < 6; i++)
        keys += UP;
    keys += LEFT;
    keys += LEFT;
    return keys;
}
constexpr int CYCLE_KEYS = 20;

void add_keys(void)
{
    const struct {
        const char* bytes;
        int code;
    } keys[] = {{UP, KEY_MOVE_UP},
                {DOWN, KEY_MOVE_DOWN},
                {RIGHT, KEY_MOVE_RIGHT},
                {LEFT, KEY_MOVE_LEFT},
                {FORWARD, KEY_SET_DIRECTION_FORWARD},
                {BACKWARD, KEY_SET_DIRECTION_BACKWARD},
                {SECTION, KEY_MOVE_BY_SECTION},
                {END_OF_FILE, KEY_MOVE_TO_END_OF_FILE},
                {TOP_OF_FILE, KEY_MOVE_TO_TOP_OF_FILE},
                {END_OF_LINE, KEY_MOVE_TO_END_OF_LINE},
                {GOLD, KEY_GOLD},
                {UNKILL, KEY_UNKILL}};
    for (const auto& key : keys)
        add_key_string(key.bytes, static_cast<int>(strlen(key.bytes)),
                       static_cast<signed char>(key.code));
    editing_setup.show_position = true;
}

void set_up_console(void)
{
    bench::start_vt100_screen();
    add_keys();
}

struct session_result {
    double seconds;    // the editing loop from entry to its return
    double steps;      // lines walked for line numbers
    int line;          // line number where the cursor ended
    double bytes;      // bytes sent to the terminal
    double full_count; // seconds of one line number counted from the first line
};

// One editing session on the file: the keys (typed one at a time, or all
// at once in a burst), then "^Z" and QUIT.
session_result run_keys(const std::string& path, int start_line, const std::string& typed,
                        bool burst = false)
{
    char name[NAME_SIZE];
    note_buffer_line_count(0, bench::load_for_session(path, name));
    set_initial_line(start_line);
    set_initial_offset(0);
    if (burst)
        console_memory_queue_burst(typed);
    else
        console_memory_queue_keys(typed);
    bench::queue_quit();

    double start = bench::now_seconds();
    editing_loop(name, nullptr);
    session_result result;
    result.seconds = bench::now_seconds() - start;
    result.steps = static_cast<double>(editing.line_number_steps);
    result.line = current_line_number();
    note_lines_changed(); // what every key would cost without the cache
    double count_start = bench::now_seconds();
    current_line_number();
    result.full_count = bench::now_seconds() - count_start;

    result.bytes = static_cast<double>(console_memory_take_output().size() +
                                       console_memory_take_ansi().size());
    bench::end_session();
    return result;
}

// `cycles` key cycles on the VT100 screen.
session_result run_session(const std::string& path, int start_line, int cycles)
{
    set_up_console();
    std::string cycle = key_cycle();
    std::string keys;
    for (int i = 0; i < cycles; i++)
        keys += cycle;
    return run_keys(path, start_line, keys);
}

// A 24 x 80 screen described by a configuration file of data/; in PC mode the
// cells are sent through the ANSI encoder.
void start_configured_screen(const char* file)
{
    reset_all_state();
    console_memory_reset();
    console_memory_set_size(24, 80);
    std::string path = std::string(KQ_SOURCE_DIR) + "/data/" + file;
    terminal_configuration config;
    std::string message;
    if (parse_terminal_configuration(path.c_str(), &config, &message) < 0) {
        fprintf(stderr, "cannot read %s: %s", path.c_str(), message.c_str());
        exit(1);
    }
    term_set_description(&config.description);
    free_terminal_configuration(&config);
    if (terminal.pc_mode)
        console_memory_encode_ansi(true);
    term_begin();
    int rows = 24, columns = 80;
    con_size(&rows, &columns);
    term_allocate_screen(rows, columns);
    add_keys();
}

struct output_figures {
    double page_downs;   // bytes for the page-downs
    double cursor_downs; // bytes for the cursor-downs after them
    double page_burst;   // bytes for the page-downs sent at once
    double down_burst;   // bytes for the cursor-downs sent at once
};

output_figures measure_output(const std::string& path, const char* file)
{
    std::string pages;
    for (int i = 0; i < PAGE_DOWNS; i++)
        pages += std::string(FORWARD) + SECTION;
    std::string downs;
    for (int i = 0; i < CURSOR_DOWNS; i++)
        downs += DOWN;
    start_configured_screen(file);
    double empty = run_keys(path, 0, "").bytes;
    start_configured_screen(file);
    double paged = run_keys(path, 0, pages).bytes;
    start_configured_screen(file);
    double both = run_keys(path, 0, pages + downs).bytes;
    output_figures figures;
    figures.page_downs = paged - empty;
    figures.cursor_downs = both - paged;
    start_configured_screen(file);
    figures.page_burst = run_keys(path, 0, pages, true).bytes - empty;
    start_configured_screen(file);
    figures.down_burst = run_keys(path, 0, downs, true).bytes - empty;
    return figures;
}

void report_output(const std::string& directory, bool keep)
{
    std::string path = directory + "/keys-100mb.txt";
    bench::generate(path, OUTPUT_FILE_BYTES);
    output_figures terminal_mode = measure_output(path, "xterm.kq");
    output_figures pc_mode = measure_output(path, "pc.kq");
    printf("bytes sent from the top of a 100 MB file, 24 x 80:\n");
    printf("  %d page-downs:   terminal mode (xterm.kq) %8.0f, PC mode (pc.kq) %8.0f: %.2fx\n",
           PAGE_DOWNS, terminal_mode.page_downs, pc_mode.page_downs,
           pc_mode.page_downs / terminal_mode.page_downs);
    printf("  %d cursor-downs: terminal mode (xterm.kq) %8.0f, PC mode (pc.kq) %8.0f: %.2fx\n",
           CURSOR_DOWNS, terminal_mode.cursor_downs, pc_mode.cursor_downs,
           pc_mode.cursor_downs / terminal_mode.cursor_downs);
    printf("  sent at once, the screen drawn when they stop:\n");
    printf("  %d page-downs:   terminal mode (xterm.kq) %8.0f, PC mode (pc.kq) %8.0f\n",
           PAGE_DOWNS, terminal_mode.page_burst, pc_mode.page_burst);
    printf("  %d cursor-downs: terminal mode (xterm.kq) %8.0f, PC mode (pc.kq) %8.0f\n",
           CURSOR_DOWNS, terminal_mode.down_burst, pc_mode.down_burst);
    if (!keep) {
        remove(path.c_str());
        remove((path + ".lines").c_str());
    }
}

void measure(const std::string& path, long lines)
{
    int start_line = static_cast<int>(lines / 2);
    int cycles = KEYS / CYCLE_KEYS;
    double best_empty = 1e9, best_full = 1e9;
    session_result empty = {}, full = {};
    for (int run = 0; run < RUNS; run++) {
        session_result e = run_session(path, start_line, 0);
        session_result k = run_session(path, start_line, cycles);
        if (e.seconds < best_empty) {
            best_empty = e.seconds;
            empty = e;
        }
        if (k.seconds < best_full) {
            best_full = k.seconds;
            full = k;
        }
    }
    int keys = cycles * CYCLE_KEYS;
    double per_key = (best_full - best_empty) / keys;
    printf("%9ld lines: %7.2f us per key, %5.1f lines walked and %5.1f bytes sent per key "
           "(start-up %.1f ms, cursor back on line %d of %d)\n",
           lines, per_key * 1e6, (full.steps - empty.steps) / keys, (full.bytes - empty.bytes) / keys,
           best_empty * 1e3, full.line, start_line);
    printf("%9s        a line number counted from the first line there: %.1f us\n", "",
           full.full_count * 1e6);
}

void generate_text(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size()) {
        perror(path.c_str());
        exit(1);
    }
    fclose(f);
}

// Seconds the keys take in a session on the file, beyond an empty one
// (the best of `runs`).
// Text the paste buffer holds when a session of keys_seconds starts ("":
// none).
std::string preset_paste;

// One session of keys_seconds on the VT100 screen.
double timed_keys(const std::string& path, const std::string& keys)
{
    set_up_console();
    if (!preset_paste.empty())
        set_block_text(preset_paste.c_str(), &model.paste_buffer);
    return run_keys(path, 1, keys).seconds;
}

double keys_seconds(const std::string& path, const std::string& keys, int runs)
{
    double best = 1e9;
    for (int run = 0; run < runs; run++) {
        double empty = timed_keys(path, "");
        double full = timed_keys(path, keys);
        if (full - empty < best)
            best = full - empty;
    }
    return best > 0 ? best : 0;
}

std::string repeated(const std::string& keys, int times)
{
    std::string all;
    for (int i = 0; i < times; i++)
        all += keys;
    return all;
}

// Keys whose cost must not follow the size of the file or the line.
void scale_figures(const std::string& directory, bool keep)
{
    printf("\nat scale (position indicator on):\n");
    std::vector<std::string> made;
    for (long lines : {2000000L, 20000000L}) {
        std::string path = directory + "/lines-" + std::to_string(lines) + ".txt";
        std::string text;
        text.reserve(static_cast<size_t>(lines) * 2);
        for (long i = 0; i < lines; i++)
            text += "x\n";
        generate_text(path, text);
        made.push_back(path);
        double to_end = keys_seconds(path, END_OF_FILE, 3);
        double both = keys_seconds(path, repeated(std::string(END_OF_FILE) + TOP_OF_FILE, 10), 2);
        printf("  move-to-end-of-file, %8ld lines: %8.3f ms; with move-to-top-of-file: %8.3f ms "
               "per key\n", lines, to_end * 1e3, both / 20 * 1e3);
    }
    {
        std::string path = directory + "/long-line.txt";
        std::string line;
        while (line.size() < 10000000)
            line += "a long line ";
        generate_text(path, line + "\n");
        made.push_back(path);
        double first = keys_seconds(path, END_OF_LINE, 3);
        double seconds = keys_seconds(path, repeated(std::string(END_OF_LINE) + LINE_START, 10), 3);
        printf("  end of a 10 MB line: %8.3f ms the first time; to the end and back to its "
               "start: %8.3f ms per key\n", first * 1e3, seconds / 20 * 1e3);
    }
    {
        std::string path = directory + "/tabs.txt";
        generate_text(path, std::string(140000000, '\t') + "\n");
        made.push_back(path);
        double seconds = keys_seconds(path, END_OF_LINE, 1);
        printf("  end of a 140 MB line of tabs (column 1,120,000,001):     %8.3f s\n", seconds);
    }
    {
        std::string path = directory + "/small.txt";
        generate_text(path, "one line\n");
        made.push_back(path);
        preset_paste = "0123456789";
        for (int count : {20000, 80000}) {
            double seconds = keys_seconds(path, std::string(GOLD) + std::to_string(count) + UNKILL, 3);
            printf("  unkill of a 10-byte block %6d times:                %8.3f ms\n", count,
                   seconds * 1e3);
        }
        preset_paste.clear();
    }
    if (!keep)
        for (const std::string& path : made)
            remove(path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    const std::string& directory = options.directory;
    bool keep = options.keep;
    unsetenv("KQ_SCREEN_DUMP");
    const long sizes[] = {1000, 5000000};
    printf("%d keys per session, position indicator on, 24 x 80 terminal screen\n", KEYS);
    for (long lines : sizes) {
        std::string path = directory + "/keys-" + std::to_string(lines) + ".txt";
        generate(path, lines);
        measure(path, lines);
        if (!keep) {
            remove(path.c_str());
            remove((path + ".lines").c_str());
        }
    }
    scale_figures(directory, keep);
    report_output(directory, keep);
    return 0;
}
