// Child processes of the tests: running a program to its end without a
// terminal, and the clock and time scale every wait for a child uses.  No
// wait here is without a time limit: a program that does not end in time is
// killed with its process group and fails the test with a clear message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// Monotonic clock in milliseconds.
int64_t now_ms();

// The environment a child gets as NAME=VALUE words: this process's own,
// less the names in drop, with LC_ALL set to locale (a test's choice, never
// the machine's), then each of changes applied in order ("NAME=VALUE" sets,
// a bare "NAME" removes).
std::vector<std::string> child_environment(const std::vector<std::string>& drop,
                                           const std::string& locale,
                                           const std::vector<std::string>& changes);

// A time limit for this build: tripled under the sanitizers, whose programs
// run slower.
int scaled_ms(int ms);

// A program run to its end.
struct program_run {
    std::vector<std::string> argv;        // the program's path first
    std::string directory;                // working directory; empty: the test's own
    std::vector<std::string> environment; // extra "NAME=value"; a bare "NAME" removes NAME
    int timeout_ms = 10000;               // longest run (scaled under the sanitizers)
};

struct program_result {
    int status = -1;    // exit status 0..255, 128 + signal; -1 when it did not run or end in time
    std::string output; // what it wrote to standard output
    std::string errors; // what it wrote to standard error
};

// Runs the program in a session of its own (no controlling terminal),
// standard input from /dev/null, and waits for it within the time limit.
// Not starting and not ending in time are reported as test failures.
program_result run_program(const program_run& run);

// Waits for a forked child within the time limit (scaled under the
// sanitizers) and answers its exit status, 128 + signal; one that does not
// end in time is killed and fails the test, answering -1.
int wait_for_child(int pid, int timeout_ms = 10000);

} // namespace e2e
