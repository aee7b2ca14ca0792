// What the benchmark programs share: their command line, the clock they
// time with, the memory figures of the process, and the editor started on a
// 24 x 80 VT100 screen of the in-memory console.
#pragma once

#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
#include "tests/support/console_memory.h"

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
    static const char* const vt100[TS_COUNT] = {
        "",         "",         "\033[%d;%dH", "\033[%d;%dr", "\033[7m", "\033[m", "\007",
        "\033[%dM", "\033[%dL", "\033[2J",     "\033[K",      "\033M",   "\033D",  "\033[%dC",
        "\033[%dD", "\r\n",     "[EOB]",       "\r",          "\033[J",
    };
    reset_all_state();
    console_memory_reset();
    terminal_description description;
    for (int i = 0; i < TS_COUNT; i++)
        description.strings[i] = const_cast<char*>(vt100[i]);
    description.pc_mode = false;
    term_set_description(&description);
    term_begin();
    term_allocate_screen(24, 80);
}

} // namespace bench
