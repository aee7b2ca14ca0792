// Running a program, or waiting for a forked child, to its end with a time
// limit.  The child gets a session
// of its own, so that it has no controlling terminal and its whole process
// group can be killed; its output is read while it runs (a full pipe never
// blocks it), and it is reaped with waitpid only (no signal handlers).
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Both waits poll: waitpid with WNOHANG is repeated until the child has ended or a deadline on the
// monotonic clock passes. run_program makes its argument and environment words before the fork,
// then runs one loop that reaps the child and drains its two pipes in turn; wait_for_child does
// the reaping alone, for a child its caller forked. ADD_FAILURE records a failure without leaving
// the function, so the failing paths go on to close descriptors and answer a value.
extern char** environ;

namespace e2e {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int TIME_SCALE = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int TIME_SCALE = 3;
#else
constexpr int TIME_SCALE = 1;
#endif
#else
constexpr int TIME_SCALE = 1;
#endif

// The inherited environment with the run's changes.
std::vector<std::string> environment_of(const program_run& run)
{
    // The run's own changes come last, so they can bring back a name dropped here or replace the
    // "C" locale.
    return child_environment({"LANG", "LC_ALL", "LC_CTYPE", "XDG_CONFIG_HOME"}, "C", run.environment);
}

// Reads what is there; false at the end of the pipe.
bool take_output(int fd, std::string* into)
{
    // Reads until the pipe is empty, so the descriptor must be non-blocking, or the last read
    // would wait for more output.
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            into->append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means empty but still open; a read of 0 or another error ends the reading.
        return n < 0 && errno == EAGAIN;
    }
}

} // namespace

int64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Widened before the multiplication so that a narrow time_t can't overflow; 2 s and 5999999 ns
    // give 2005.
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int scaled_ms(int ms)
{
    return ms * TIME_SCALE;
}

program_result run_program(const program_run& run)
{
    program_result result;
    if (run.argv.empty()) {
        ADD_FAILURE() << "run_program: no program";
        return result;
    }
    // execve takes pointers to writable characters, so the words are copied; neither vector may
    // change once argv and envp point into its strings.
    std::vector<std::string> argv_words = run.argv;
    std::vector<std::string> env_words = environment_of(run);
    std::vector<char*> argv, envp;
    for (auto& w : argv_words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    for (auto& w : env_words)
        envp.push_back(&w[0]);
    envp.push_back(nullptr);

    // Close-on-exec keeps the pipe's original descriptors out of the program; the copies dup2
    // makes below don't inherit the flag and stay open.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return result;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        close(out[0]);
        close(out[1]);
        return result;
    }
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::string directory = run.directory;
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        setsid();
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // A signal mask survives execve, so signals blocked in the test process would stay blocked
        // in the program.
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        if (directory.empty() || chdir(directory.c_str()) == 0)
            execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(127);
    }
    // The parent's write ends must go, or its reads would not see the end of the pipes.
    close(null);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(out[0]);
        close(err[0]);
        return result;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);

    int limit = scaled_ms(run.timeout_ms);
    int64_t deadline = now_ms() + limit;
    bool out_open = true, err_open = true, ended = false, lost = false;
    int raw = 0;
    while (!ended || out_open || err_open) {
        if (!ended) {
            pid_t r = waitpid(pid, &raw, WNOHANG);
            // An error other than EINTR means there is no status to collect, so the result keeps
            // its -1.
            lost = r < 0 && errno != EINTR;
            ended = r == pid || lost;
        }
        if (ended && (out_open || err_open)) {
            // Whatever it wrote is in the pipes now; a process it left behind
            // holding them open must not keep the test waiting.
            if (out_open)
                take_output(out[0], &result.output);
            if (err_open)
                take_output(err[0], &result.errors);
            break;
        }
        if (now_ms() >= deadline) {
            // setsid makes the child's pid its group number too; the second kill reaches a child
            // that has not got as far as setsid.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            // Bounded as well, so a process slow to die can't hang the test.
            for (int64_t end = now_ms() + 2000; !ended && now_ms() < end; usleep(1000))
                ended = waitpid(pid, &raw, WNOHANG) != 0;
            ADD_FAILURE() << argv_words[0] << " did not end within " << limit << " ms; killed\n"
                          << "standard output: " << result.output << "\n"
                          << "standard error: " << result.errors;
            close(out[0]);
            close(err[0]);
            result.status = -1;
            return result;
        }
        // poll ignores a negative descriptor, so with both pipes closed this is just a 10 ms pause
        // between looks at the child.
        pollfd p[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
        poll(p, 2, 10);
        if (out_open && (p[0].revents & (POLLIN | POLLHUP)))
            out_open = take_output(out[0], &result.output);
        if (err_open && (p[1].revents & (POLLIN | POLLHUP)))
            err_open = take_output(err[0], &result.errors);
    }
    close(out[0]);
    close(err[0]);
    // A program may itself exit with 127, so a failed start is reported only when it wrote no
    // errors and its path isn't executable.
    if (WIFEXITED(raw) && WEXITSTATUS(raw) == 127 && result.errors.empty() &&
        access(argv_words[0].c_str(), X_OK) != 0)
        ADD_FAILURE() << "cannot run " << argv_words[0];
    // A program killed by signal 9 gives 137.
    if (!lost)
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return result;
}

int wait_for_child(int pid, int timeout_ms)
{
    int limit = scaled_ms(timeout_ms);
    int64_t deadline = now_ms() + limit;
    int raw = 0;
    for (;;) {
        pid_t r = waitpid(pid, &raw, WNOHANG);
        if (r == pid)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        if (r < 0 && errno != EINTR) {
            ADD_FAILURE() << "child " << pid << " was lost: " << strerror(errno);
            return -1;
        }
        if (now_ms() >= deadline) {
            // Only the child itself is killed: nothing here shows that it leads a process group.
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0); // killed: it ends now
            ADD_FAILURE() << "child " << pid << " did not end within " << limit << " ms; killed";
            return -1;
        }
        usleep(1000);
    }
}

std::vector<std::string> child_environment(const std::vector<std::string>& drop,
                                           const std::string& locale,
                                           const std::vector<std::string>& changes)
{
    // Keyed by name, so a later setting replaces an earlier one and the words come out sorted by
    // name.
    std::map<std::string, std::string> environment;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        // The first equals sign splits the entry, so "A=b=c" gives the name A and the value "b=c".
        size_t equals = entry.find('=');
        if (equals != std::string::npos)
            environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    for (const std::string& name : drop)
        environment.erase(name);
    // Set after the drops, so LC_ALL in drop doesn't remove it, and before the changes, which may.
    environment["LC_ALL"] = locale;
    for (const std::string& entry : changes) {
        size_t equals = entry.find('=');
        if (equals == std::string::npos)
            environment.erase(entry);
        else
            environment[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    std::vector<std::string> words;
    for (auto& kv : environment)
        words.push_back(kv.first + "=" + kv.second);
    return words;
}

} // namespace e2e
