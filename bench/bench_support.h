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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <time.h>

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

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), as bytes.
inline long long status_bytes(const char* field)
{
    FILE* f = fopen("/proc/self/status", "r");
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

// Every subsystem as the program starts, on a fresh in-memory console with
// the description of a VT100 that has every capability, 24 x 80.
inline void start_vt100_screen()
{
    reset_all_state();
    console_memory_reset();
    start_vt100_terminal(24, 80);
}

// The file at path read as the current buffer for a run of the editing
// loop (name, NAME_SIZE bytes, receives the name it is edited under), window
// 0's record fresh and holding the file image; the program ends when the
// file cannot be read.  Answers the lines read.
inline int load_for_session(const std::string& path, char* name)
{
    snprintf(name, NAME_SIZE, "%s", path.c_str());
    model.current_window = -1;
    model.current_head = new_head();
    window_file found;
    int lines = load_file(name, model.current_head, KIND_TEXT, &found);
    if (lines < 0) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        exit(1);
    }
    model.window_table[0] = window_record();
    model.window_table[0].file_image = found.image;
    return lines;
}

// After a run of the editing loop: window 0's buffer, name and file image
// released, no window left, the screen output dropped.
inline void end_session()
{
    free_line_list(model.window_table[0].head);
    release(model.window_table[0].file_name);
    if (model.window_table[0].file_image)
        unmap_file(model.window_table[0].file_image);
    model.window_table[0] = window_record();
    model.window_count = 0;
    model.current_window = -1;
    model.current_head = nullptr;
    console_memory_take_output();
}

} // namespace bench
