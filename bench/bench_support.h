// What the benchmark programs share: their command line, the clock they
// time with, the memory figures of the process, and the editor started on a
// 24 x 80 VT100 screen of the in-memory console.
#pragma once

#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
#include "files/files.h"
#include "tests/support/console_memory.h"
#include "tests/support/vt100.h"
#include "tests/support/window_fixture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace bench {

// What a benchmark's command line asks for.
struct options {
    std::string directory; // where the generated files go (default /tmp/kq-bench)
    bool keep;             // "--keep": the generated files stay for the next run
    bool small;            // "--small": the smaller files only
};

// Reads the command line and makes the directory when it is missing; false
// (after a message) for an unknown option or a directory that cannot be made.
inline bool read_options(int argc, char** argv, options* out)
{
    out->directory = "/tmp/kq-bench";
    out->keep = false;
    out->small = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--keep") == 0)
            out->keep = true;
        else if (strcmp(argv[i], "--small") == 0)
            out->small = true;
        else if (argv[i][0] == '-') {
            fprintf(stderr, "usage: %s [--keep] [--small] [directory]\n", argv[0]);
            return false;
        } else
            out->directory = argv[i];
    }
    if (mkdir(out->directory.c_str(), 0755) != 0 && errno != EEXIST) {
        perror(out->directory.c_str());
        return false;
    }
    return true;
}

inline double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The best time of `runs` runs of a shell command (grep's exit status 1,
// for no line, is no failure).
inline double time_command(const std::string& command, int runs)
{
    double best = 1e30;
    for (int run = 0; run < runs; run++) {
        double start = now_seconds();
        int status = system(command.c_str());
        if (status == -1 || WEXITSTATUS(status) > 1)
            fprintf(stderr, "command failed: %s\n", command.c_str());
        double seconds = now_seconds() - start;
        best = seconds < best ? seconds : best;
    }
    return best;
}

// A field of a /proc file in kB ("/proc/meminfo", "MemFree"), as bytes;
// -1 when it is not there.
inline long long proc_bytes(const char* file, const char* field)
{
    FILE* f = fopen(file, "r");
    if (!f)
        return -1;
    char line[256];
    long long value = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, field, length) == 0 && line[length] == ':') {
            value = atoll(line + length + 1) * 1024;
            break;
        }
    }
    fclose(f);
    return value;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), as bytes.
inline long long status_bytes(const char* field)
{
    return proc_bytes("/proc/self/status", field);
}

// Every subsystem as the program starts, on a fresh in-memory console with
// the description of a VT100 that has every capability, 24 x 80.
inline void start_vt100_screen()
{
    reset_all_state();
    console_memory_reset();
    start_vt100_terminal(24, 80);
}

// The file at path read into window 0 for a run of the editing loop (name,
// NAME_SIZE bytes, receives the name it is edited under), as the driver
// opens it; the program ends when the file cannot be read.  Answers the
// lines read.
inline int load_for_session(const std::string& path, char* name)
{
    snprintf(name, NAME_SIZE, "%s", path.c_str());
    line_record* head = new_head();
    window_file file;
    int lines = load_for_window(name, head, KIND_TEXT, NAME_EXACT, &file);
    if (lines < 0) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        exit(1);
    }
    window_take_file(win_open_first(head, name, file.kind, false), &file);
    return lines;
}

// The file at path read as text into head, as load_file reads it (found
// gets what it found); answers load_file's count.
inline int load_text(const std::string& path, line_record* head, window_file* found)
{
    char name[NAME_SIZE];
    snprintf(name, sizeof name, "%s", path.c_str());
    return load_file(name, head, KIND_TEXT, found);
}

// Window 0 alone on a fresh 24 x 80 screen of the memory console, on the
// file at path (the program ends when it cannot be read), not drawn, for
// commands run in-process; answers the lines read.
inline long long load_window(const std::string& path)
{
    start_vt100_screen();
    line_record* head = new_head();
    char name[NAME_SIZE];
    snprintf(name, sizeof name, "%s", path.c_str());
    window_file file;
    long long lines = load_for_window(name, head, KIND_TEXT, NAME_EXACT, &file);
    if (lines < 0) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        exit(1);
    }
    show_first_window(head, "bench.txt", KIND_TEXT, 24);
    window_take_file(0, &file);
    return lines;
}

// The bytes of the current buffer's lines, line ends not counted.
inline long long buffer_bytes()
{
    long long total = 0;
    for (const line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
        total += l->length;
    return total;
}

// Runs work() in a child process of its own, so that every measurement
// starts from the same point, and answers the record it sends back through
// a pipe; the benchmark ends when the child fails (what names it).
template <class figures, class function>
figures in_child(function work, const char* what = "benchmark")
{
    int channel[2];
    if (pipe(channel) != 0) {
        perror("pipe");
        exit(1);
    }
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        figures f = work();
        ssize_t ignored = write(channel[1], &f, sizeof f);
        (void)ignored;
        _exit(0);
    }
    close(channel[1]);
    figures f{};
    ssize_t got = read(channel[0], &f, sizeof f);
    close(channel[0]);
    waitpid(child, nullptr, 0);
    if (got != static_cast<ssize_t>(sizeof f)) {
        fprintf(stderr, "the %s child failed\n", what);
        exit(1);
    }
    return f;
}

// After a run of the editing loop: every window closed and freed, the
// screen output dropped.
inline void end_session()
{
    windows_close_all();
    console_memory_take_output();
}

// Bytes of the answer given since the last queue_quit.
inline int answer_served = 0;

// Answers "y" and Return once the queued keys run out: QUIT of a changed
// buffer asks whether the changes may go.  A session that still wants
// keys after that is broken.
inline int discard_answer()
{
    static const char answer[] = "y\r";
    if (answer_served >= 2) {
        fprintf(stderr, "the session wanted more keys\n");
        exit(1);
    }
    return answer[answer_served++];
}

// "^Z" and QUIT at the Command prompt after the keys queued, and "y" when
// it asks.
inline void queue_quit()
{
    console_memory_queue_keys("\x1aquit\r");
    answer_served = 0;
    console_memory_on_empty(discard_answer);
}

} // namespace bench
