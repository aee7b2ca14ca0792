// End-to-end test harness: the pseudo-terminal, the child process, the
// emulated screen and the shadow-screen comparison. It never blocks without a
// time-out, reaps its child with waitpid (no signal handlers), and kills the
// child's whole process group when a test ends with the program still running.
#include "tests/support/e2e.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Runs a program on a pseudo-terminal, feeds what it writes to a libvterm emulator, and compares
// the emulated screen with a screen dump the program itself writes to a file. start forks the
// child and opens both terminal ends; the master end carries keys and output, while the slave end
// stays open here so that modes and unread input can be examined. pump moves bytes from the
// terminal into the emulator and the emulator's replies back, and settle repeats it until the
// program waits for input or has ended. Sending, settling and then comparing is the order the step
// functions follow, and sending or settling before start is reported as a test failure. Screen
// rows and columns count from 1 here, while the dump's cursor and libvterm's positions count from
// 0.
extern char** environ;

namespace e2e {

namespace {

// A name with a slash is taken as a path and used unchanged; a bare name is looked up in the
// source tree's tests/data. shipped_options depends on the first case to reach files outside that
// directory.
std::string resolve_data_file(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    return std::string(KQ_SOURCE_DIR) + "/tests/data/" + name;
}

// Without a slash the whole string is the name. The constructor uses this to give the copies in
// the harness directory the same file names as their sources.
std::string base_name(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads to the end of the stream instead of asking for a size first, which matters for /proc
// files, whose reported size is 0. When the file cannot be opened, content keeps its old value. An
// empty file still counts as success, so a caller that needs text must check for it.
bool slurp(const std::string& path, std::string* content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    *content = text.str();
    return true;
}

// The backslash is escaped as well, so an escape in the result cannot be confused with the same
// characters in the input: byte 0x1b gives \x1b, and a literal backslash gives \x5c. The unsigned
// loop variable keeps the format to two hex digits, so the small buffer suffices.
std::string printable(const std::string& bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// A row for a failure message: control bytes as ".", bytes above 127 as the
// Latin-1 characters they are, in UTF-8 so that a log viewer shows them.
std::string picture_text(const std::string& cells)
{
    std::string out;
    for (unsigned char c : cells) {
        if (c < 32 || c == 127) {
            out += '.';
        } else if (c < 128) {
            out += static_cast<char>(c);
        } else if (c < 160) {
            out += '.';
        } else {
            // Two-byte UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Only blanks are removed, not tabs or control bytes. Emulated rows are filled with blanks to the
// full width, so both sides of a row comparison go through this.
std::string trim_right(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Continues after a partial write and retries one that a signal interrupted; on any other error it
// gives up without a report. The forked child uses it too, so it must stay limited to
// async-signal-safe calls: no allocation, no streams and no gtest macros.
void write_all_blocking(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// Moves a descriptor above the standard three (the test runner may have run
// with some of them closed), keeping close-on-exec, so that the child's dup2
// onto 0..2 cannot clobber it.
int high_descriptor(int fd)
{
    // A failed open's -1 passes straight through with errno untouched, so callers can wrap the
    // opening call and test the result once.
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// The system calls in which a program waiting for input, a time-out or a child normally sleeps.
// Some architectures have no poll or select call number of their own, hence the conditional cases.
bool is_waiting_syscall(long number)
{
    switch (number) {
    case SYS_read:
    case SYS_pselect6:
    case SYS_ppoll:
    case SYS_wait4:
#ifdef SYS_poll
    case SYS_poll:
#endif
#ifdef SYS_select
    case SYS_select:
#endif
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The session

session::session(const launch_options& options)
    : options_(options), rows_(options.rows), columns_(options.columns)
{
#ifdef __linux__
    // Orphans of a killed program are reparented here rather than to init,
    // so the destructor can reap them at once.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    // An empty TMPDIR counts as unset; otherwise the pattern would start at the root directory.
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kq-e2e-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary directory from " << pattern << ": "
                      << strerror(errno);
        root_ = "/nonexistent-kq-e2e";
    } else {
        root_ = name.data();
    }
    home_ = root_ + "/home";
    harness_ = root_ + "/harness";
    mkdir(home_.c_str(), 0700);
    mkdir(harness_.c_str(), 0700);
    if (options_.directory.empty()) {
        work_ = root_ + "/work";
        mkdir(work_.c_str(), 0700);
    } else {
        // A directory named by the test is used as it is: it is not created here, and the
        // destructor removes only the tree under root_.
        work_ = options_.directory;
    }

    // The key strings come from the same configuration that start copies for the program, so the
    // bytes key_bytes produces are those the program's own configuration assigns. The copies go
    // into harness_, apart from the program's working directory.
    std::string configuration = resolve_data_file(options_.configuration);
    if (!read_key_strings(configuration, &key_strings_))
        ADD_FAILURE() << "cannot read the key strings of configuration " << configuration;
    configuration_path_ = harness_ + "/" + base_name(configuration);
    settings_path_ = harness_ + "/" + base_name(resolve_data_file(options_.settings));

    vt_ = vterm_new(rows_, columns_);
    // The program's bytes are Latin-1 characters: the feed turns them into UTF-8
    // for the emulator (libvterm's 8-bit mode would read 160..255 through the
    // ASCII set and lose the high bit).
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &session::on_output, this);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer to this table rather than a copy, so the table must outlive the
    // constructor. Being static, it also starts zeroed, which leaves the callbacks not set here
    // null. The session itself travels as the user pointer, so sessions can share the table.
    static VTermScreenCallbacks callbacks;
    callbacks.bell = &session::on_bell;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this libvterm's screen layer has no second buffer and a program's switch to the
    // alternate screen would not be followed.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

// The order matters: the processes are killed and reaped first, then the descriptors closed and
// the emulator freed, and the files removed last, when the program can no longer write into them.
session::~session()
{
    if (pid_ > 0) {
        // The whole group: the program and whatever it started in the terminal.
        kill(-pid_, SIGKILL);
        // SIGKILL goes to the negative process number, which names the group; that works because
        // the child called setsid and so leads a group with its own number.
        if (!exited_ && !reap_within(scaled(options_.timeout_ms)))
            ADD_FAILURE() << "the program (process " << pid_ << ") did not end after SIGKILL";
        // Members of the group orphaned by the kill come to this process (a
        // subreaper): reap them, so none is left as a zombie.
        int64_t end = now_ms() + 500;
        // Signal 0 sends nothing and only asks whether the group still has a member. The loop ends
        // when none is left or after 500 ms, so a member that cannot be reaped does not hang the
        // test.
        while (kill(-pid_, 0) == 0 && now_ms() < end) {
            while (waitpid(-pid_, nullptr, WNOHANG) > 0) {
            }
            usleep(1000);
        }
    }
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
    if (vt_)
        vterm_free(vt_);
    // Set in the environment, this keeps the temporary tree for inspection and prints where it is;
    // the processes and descriptors are already gone by then.
    if (getenv("KQ_E2E_KEEP")) {
        fprintf(stderr, "e2e: kept %s\n", root_.c_str());
        return;
    }
    // A guard before the recursive removal: the path must be absolute and carry the mkdtemp
    // prefix, so an empty or unexpected root_ removes nothing.
    if (root_.compare(0, 1, "/") != 0 || root_.find("kq-e2e-") == std::string::npos)
        return;
    // A test may have left directories without write permission: remove_tree
    // opens them first.
    remove_tree(root_);
}

int session::scaled(int ms) const
{
    return scaled_ms(ms);
}

// Everything that allocates memory, such as the argument and environment arrays, is prepared
// before the fork, because the child may only make async-signal-safe calls. A true result means
// the program was launched and has settled, or has already ended; each failure is reported to the
// test before false is returned.
bool session::start(const std::vector<std::string>& extra_arguments)
{
    if (pid_ > 0) {
        ADD_FAILURE() << "session started twice";
        return false;
    }
    // An empty program name selects the built editor binary. Only in that case are the
    // configuration, settings, rows and columns put before the test's own arguments; another
    // program gets just the arguments given.
    bool kq = options_.program.empty();
    std::string program = kq ? std::string(KQ_BINARY) : options_.program;

    std::vector<std::string> argv_words = {program};
    if (kq && options_.configuration_arguments) {
        // The program receives the copies' paths, so anything it writes there leaves the source
        // tree's files unchanged. The error_code overloads turn a failure into a test failure
        // instead of an exception.
        std::error_code error;
        std::filesystem::copy_file(resolve_data_file(options_.configuration), configuration_path_,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            ADD_FAILURE() << "cannot copy configuration " << options_.configuration << ": "
                          << error.message();
            return false;
        }
        std::filesystem::copy_file(resolve_data_file(options_.settings), settings_path_,
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            ADD_FAILURE() << "cannot copy settings " << options_.settings << ": "
                          << error.message();
            return false;
        }
        argv_words.push_back(configuration_path_);
        argv_words.push_back(settings_path_);
        // A text given by the test replaces the number, so the argument can differ from the real
        // terminal size or not be a number at all. With no text and 24 rows the argument is "24".
        argv_words.push_back(options_.rows_text.empty() ? std::to_string(rows_)
                                                        : options_.rows_text);
        argv_words.push_back(options_.columns_text.empty() ? std::to_string(columns_)
                                                           : options_.columns_text);
    }
    for (auto& a : options_.arguments)
        argv_words.push_back(a);
    for (auto& a : extra_arguments)
        argv_words.push_back(a);

    // The environment: inherited, less what would leak the developer's own
    // terminal or home into the test, plus the harness's and the test's own.
    std::vector<std::string> changes = {"HOME=" + home_, "TERM=xterm"};
    if (options_.screen_dump)
        changes.push_back("KQ_SCREEN_DUMP=" + screen_dump_path());
    changes.insert(changes.end(), options_.environment.begin(), options_.environment.end());
    std::vector<std::string> env_words =
        child_environment({"ROWS", "COLS", "LINES", "COLUMNS", "KQ_SCREEN_DUMP", "KQ_NUMLK",
                           "XDG_CONFIG_HOME",
                           "LANG", "LC_ALL", "LC_CTYPE"},
                          options_.utf8 ? "C.UTF-8" : "C", changes);
    // These arrays hold pointers into argv_words and env_words, so neither vector may be changed
    // after this point and both must live until the child's exec. The null entry at the end of
    // each is what execve requires.
    std::vector<char*> argv, envp;
    for (auto& w : argv_words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    for (auto& w : env_words)
        envp.push_back(&w[0]);
    envp.push_back(nullptr);

    // O_NOCTTY keeps the test process from acquiring this terminal as its own controlling
    // terminal. grantpt and unlockpt must both succeed before the slave end can be opened.
    master_ = high_descriptor(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        ADD_FAILURE() << "cannot open a pseudo-terminal: " << strerror(errno);
        return false;
    }
    char slave_name[128];
    if (ptsname_r(master_, slave_name, sizeof slave_name) != 0) {
        ADD_FAILURE() << "ptsname: " << strerror(errno);
        return false;
    }
    // Kept for child_waits_for_a_key, which compares it with the link target of the program's
    // descriptor.
    slave_name_ = slave_name;
    // This end stays open for the life of the session, since the mode and unread-input checks work
    // through it. While it is open the master sees no hangup when the program exits, so the end of
    // the program is detected with waitpid in reap and not from the terminal.
    slave_ = high_descriptor(open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave_ < 0) {
        ADD_FAILURE() << "cannot open " << slave_name << ": " << strerror(errno);
        return false;
    }
    // The size is set before the fork, so the program finds it right from its first query.
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    ioctl(master_, TIOCSWINSZ, &size);
    // With a non-blocking master the read loop in pump ends when nothing is left, and send_bytes
    // can turn to draining output when the terminal's input is full instead of hanging in write.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    // An inherited "ignore" for SIGCHLD would make waitpid lose the status.
    struct sigaction current;
    // With a null new action sigaction only reports the current one, so a handler installed by the
    // test runner is left alone; just the "ignore" setting is changed.
    if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        signal(SIGCHLD, SIG_DFL);

    // The child reports a failed exec through a pipe that a successful exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return false;
    }
    report[0] = high_descriptor(report[0]);
    report[1] = high_descriptor(report[1]);
    // Standard input from a pipe that holds the text and then ends; standard
    // output into a file of the harness directory.
    int stdin_fd = -1, stdout_fd = -1;
    if (options_.stdin_pipe) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << strerror(errno);
            close(report[0]);
            close(report[1]);
            return false;
        }
        stdin_fd = high_descriptor(ends[0]);
        int writer = high_descriptor(ends[1]);
        if (!options_.stdin_text.empty())
            write_all_blocking(writer, options_.stdin_text.data(), options_.stdin_text.size());
        // Closing the only write end is what lets the program see end of file after the text. It
        // happens before the fork, so the child does not inherit a copy that would keep the pipe
        // open.
        close(writer);
    }
    if (options_.capture_stdout) {
        stdout_fd = high_descriptor(open((harness_ + "/stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (stdout_fd < 0) {
            ADD_FAILURE() << "cannot create " << harness_ << "/stdout: " << strerror(errno);
            close(report[0]);
            close(report[1]);
            if (stdin_fd >= 0)
                close(stdin_fd);
            return false;
        }
    }
    std::string directory = work_;
    long long address_space = options_.address_space;
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        setsid();
        // setsid has left the child a session leader without a terminal; this makes the slave its
        // controlling terminal. /dev/tty then opens it, and the kernel can send SIGWINCH to its
        // foreground group on a resize.
        ioctl(slave_, TIOCSCTTY, 0);
        // dup2 clears close-on-exec on the new descriptor, so 0 to 2 survive the exec. All three
        // start on the terminal; a pipe or file then replaces 0 or 1 if requested, while standard
        // error stays on the terminal.
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
        if (stdin_fd >= 0)
            dup2(stdin_fd, 0);
        if (stdout_fd >= 0)
            dup2(stdout_fd, 1);
        // Descriptors the test runner opened without close-on-exec would otherwise leak into the
        // program. The loop must follow the dup2 calls, whose sources lie at 3 or above, and it
        // spares the report pipe, still needed if exec fails.
        for (int fd = 3; fd < 1024; fd++)
            if (fd != report[1])
                close(fd);
        // A blocked mask and ignored signals are inherited across exec, so both are reset;
        // otherwise the program's behaviour would depend on how the test runner was started. The
        // calls for SIGKILL and SIGSTOP simply fail.
        sigset_t all;
        sigemptyset(&all);
        sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int s = 1; s < NSIG; s++)
            signal(s, SIG_DFL);
        // Applied in the child only, so the limit does not touch the test process. Soft and hard
        // limits are equal, so an unprivileged program cannot raise it again.
        if (address_space > 0) {
            struct rlimit limit = {static_cast<rlim_t>(address_space),
                                   static_cast<rlim_t>(address_space)};
            setrlimit(RLIMIT_AS, &limit);
        }
        int stage = 0; // 0: chdir, 1: exec
        if (chdir(directory.c_str()) == 0) {
            stage = 1;
            execve(argv[0], argv.data(), envp.data());
        }
        // Reached only when chdir or execve failed, with errno still from that call. A missing
        // directory, for example, sends stage 0 with ENOENT, which the parent words as a failure
        // to enter the directory.
        int reason[2] = {stage, errno};
        write_all_blocking(report[1], reinterpret_cast<const char*>(reason), sizeof reason);
        // _exit skips the exit handlers and buffered output copied from the test process, which
        // would otherwise run or be written a second time.
        _exit(127);
    }
    pid_ = pid;
    // The parent must drop its own write end: the read below sees end of file only when no copy is
    // open, which is how a successful exec shows itself.
    close(report[1]);
    if (stdin_fd >= 0)
        close(stdin_fd);
    if (stdout_fd >= 0)
        close(stdout_fd);
    int reason[2] = {0, 0};
    pollfd p = {report[0], POLLIN, 0};
    ssize_t got = 0;
    // Three outcomes: a full record means chdir or exec failed, zero bytes means exec closed the
    // pipe, and a time-out leaves got at 0 and is treated as started, so settle then judges the
    // program.
    if (poll(&p, 1, scaled(options_.timeout_ms)) > 0)
        got = read(report[0], reason, sizeof reason);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof reason)) {
        ADD_FAILURE() << "cannot " << (reason[0] == 0 ? "enter " + directory : "run " + program)
                      << ": " << strerror(reason[1]);
        // The failed child is collected here, but pid_ stays set, so this session cannot be
        // started again.
        reap_within(scaled(options_.timeout_ms));
        return false;
    }
    // The quiet time that settle measures starts at the launch, not at some earlier value.
    last_activity_ = now_ms();
    return settle();
}

// libvterm calls this from inside vterm_input_write when a status query needs a reply. The reply
// is only queued: pump writes answers_ to the program after the read loop, while a test that
// turned answering off collects the bytes through take_held_answers.
void session::on_output(const char* s, size_t len, void* user)
{
    session* self = static_cast<session*>(user);
    std::string answer(s, len);
    // The report of mode 1035, which libvterm does not know, as the test
    // wants an xterm to give it.
    size_t at = answer.find("?1035;");
    // The search finds the question mark, and the six characters "?1035;" put the status digit at
    // offset 6. With mode_1035 set to 2, a reply containing "?1035;0" becomes "?1035;2"; a
    // negative setting leaves libvterm's reply alone. The value must be a single digit.
    if (self->options_.mode_1035 >= 0 && at != std::string::npos && at + 6 < answer.size())
        answer[at + 6] = static_cast<char>('0' + self->options_.mode_1035);
    (self->options_.answer ? self->answers_ : self->held_answers_) += answer;
}

// Takes in the program's output first, so a query it has just written is answered before the
// collection is handed over. The swap leaves the collection empty for the next call.
std::string session::take_held_answers()
{
    pump(0);
    std::string held;
    held.swap(held_answers_);
    return held;
}

// Returning 1 tells libvterm that the bell was handled.
int session::on_bell(void* user)
{
    static_cast<session*>(user)->bells_++;
    return 1;
}

void session::feed(const char* bytes, size_t length)
{
    if (options_.utf8) {
        vterm_input_write(vt_, bytes, length);
        output_.append(bytes, length);
        return;
    }
    // In the single-byte mode each byte is a whole character or control, so a read may end
    // anywhere without state being carried over to the next call.
    std::string converted;
    converted.reserve(length + 16);
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            converted += static_cast<char>(c);
        } else if (c < 0xA0) {
            // An 8-bit control is its 7-bit form: ESC and the byte less 0x40.
            converted += '\x1b';
            // For example 0x9B, the 8-bit control sequence introducer, becomes ESC and 0x5B, the
            // "[" that starts the same sequence in 7-bit form.
            converted += static_cast<char>(c - 0x40);
        } else {
            converted += static_cast<char>(0xC0 | (c >> 6));
            converted += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    vterm_input_write(vt_, converted.data(), converted.size());
}

// Waits at most wait_ms for the first output, takes in what is there, then sends the emulator's
// replies. The result says whether program output arrived; replies sent do not count. A wait of 0
// only collects what is ready.
bool session::pump(int wait_ms)
{
    if (master_ < 0)
        return false;
    bool any = false;
    pollfd p = {master_, POLLIN, 0};
    int ready = poll(&p, 1, wait_ms);
    if (ready > 0) {
        // A bounded amount per call, so a program that never stops writing
        // cannot keep the caller from its time-out.
        char chunk[4096];
        // At most 16 reads of 4096 bytes, so 64 KiB per call; whatever remains is found by the
        // next call.
        for (int reads = 0; reads < 16; reads++) {
            ssize_t n = read(master_, chunk, sizeof chunk);
            if (n > 0) {
                output_.append(chunk, static_cast<size_t>(n));
                feed(chunk, static_cast<size_t>(n));
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (n < 0 && errno == EIO))
                eof_ = true;
            break;
        }
    }
    // The emulator's replies (to status queries) go back as a terminal would send them.
    while (!answers_.empty()) {
        // A partial write keeps the rest queued, and when the terminal takes nothing the loop
        // leaves it for a later pump. settle refuses to finish while answers_ is not empty, so a
        // reply is not forgotten.
        ssize_t n = write(master_, answers_.data(), answers_.size());
        if (n <= 0)
            break;
        answers_.erase(0, static_cast<size_t>(n));
    }
    // Only output read here restarts the quiet time, so a pump that finds nothing lets it run on.
    if (any)
        last_activity_ = now_ms();
    return any;
}

// Collects the child without blocking and may be called repeatedly: once the exit is recorded it
// returns true without another waitpid, which would fail for a process already collected. Before
// start it returns false.
bool session::reap()
{
    if (pid_ <= 0 || exited_)
        return exited_;
    int status = 0;
    pid_t r;
    do
        r = waitpid(pid_, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == pid_) {
        exited_ = true;
        // A normal exit keeps its own code; death by a signal is given as 128 plus the number, as
        // shells do, so SIGKILL (9) gives 137.
        if (WIFEXITED(status))
            status_ = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            status_ = 128 + WTERMSIG(status);
    } else if (r < 0 && errno == ECHILD) {
        exited_ = true; // reaped elsewhere: the status is lost
        status_ = -1;
    }
    return exited_;
}

// Does not read the terminal, so a program blocked on a full output queue would not get free while
// this waits. It is used for children that need no draining: one just killed, or one whose exec
// failed.
bool session::reap_within(int ms)
{
    int64_t end = now_ms() + ms;
    while (!reap()) {
        if (now_ms() >= end)
            return false;
        usleep(1000);
    }
    return true;
}

// Modes belong to the terminal, not to a descriptor, so reading them through this end shows what
// the program has set. Both line input and echo must be on, and a failed query gives false.
bool session::terminal_in_line_mode() const
{
    termios modes;
    return tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
}

// Output is taken in before the check, so the emulated screen is up to date as far as the terminal
// had bytes ready, whatever the answer.
bool session::running()
{
    pump(0);
    return pid_ > 0 && !reap();
}

// The program's system call while it sleeps: its number and first argument;
// false while it runs or when the system does not say.
bool session::sleeping_call(long* number, long* argument) const
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid_));
    std::string content;
    if (!slurp(path, &content) || content.empty() || !isdigit((unsigned char)content[0]))
        return false; // "running", or no such file
    // The line holds the call number in decimal and then the arguments in hexadecimal. A line
    // beginning "0 0x3" gives number 0 and argument 3; for a read, that first argument is the
    // descriptor.
    char* rest = nullptr;
    *number = strtol(content.c_str(), &rest, 10);
    *argument = strtol(rest, nullptr, 16);
    return true;
}

bool session::child_blocked_reading() const
{
    long number = 0, argument = 0;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid_));
    if (access(path, R_OK) != 0)
        return true; // cannot tell: the other conditions decide
    return sleeping_call(&number, &argument) && is_waiting_syscall(number);
}

// The program's controlling terminal (what "/dev/tty" opens) is this one.
bool session::controlled_by_this_terminal() const
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid_));
    std::string content;
    struct stat terminal;
    if (!slurp(path, &content) || fstat(slave_, &terminal) != 0)
        return false;
    // The command name may hold blanks and parentheses: the fields after it
    // are state, parent, group, session, then the terminal's device number.
    size_t name_end = content.rfind(')');
    // Searching for the last parenthesis copes with a command name that contains one.
    if (name_end == std::string::npos)
        return false;
    char state = 0;
    int parent = 0, group = 0, session_id = 0;
    long device = -1;
    // From "77 (a) b) S 1 77 77 34817" the scan starts after the last parenthesis and reads state
    // S, parent 1, group 77, session 77 and device 34817. All five must be read, or the answer is
    // false.
    if (sscanf(content.c_str() + name_end + 1, " %c %d %d %d %ld", &state, &parent, &group,
               &session_id, &device) != 5)
        return false;
    return static_cast<dev_t>(device) == terminal.st_rdev;
}

// A signal sent to the program that it has not taken yet (one it neither
// blocks nor ignores): a resize of the terminal is sent as SIGWINCH at
// once, but the program is still seen asleep in its read until it runs.
bool session::signal_pending() const
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid_));
    std::string content;
    if (!slurp(path, &content))
        return false;
    // The leading newline in each field name ties the match to the start of a line, and a missing
    // field counts as an empty mask.
    auto mask = [&content](const char* field) {
        size_t at = content.find(field);
        return at == std::string::npos ? 0ULL
                                       : strtoull(content.c_str() + at + strlen(field), nullptr, 16);
    };
    // SigPnd holds signals sent to the thread and ShdPnd those sent to the whole process; either
    // can interrupt the read. SIGWINCH as signal 28 is bit 27, so a mask of 08000000 with nothing
    // blocked gives true, while the same bit in SigBlk gives false.
    return ((mask("\nSigPnd:") | mask("\nShdPnd:")) & ~mask("\nSigBlk:")) != 0;
}

// The program itself sleeps in a read of the terminal that only input can
// end: a read system call on a descriptor of this pseudo-terminal, with the
// terminal's settings making the read wait for a byte (canonical, or a
// minimum of at least one byte and no time-out), and no signal on its way
// that would end the read.
bool session::child_waits_for_a_key() const
{
    // The signal first: one taken after the look at the call would have
    // woken the program from the read seen.
    if (signal_pending())
        return false;
    long number = 0, descriptor = -1;
    if (!sleeping_call(&number, &descriptor) || number != SYS_read || descriptor < 0)
        return false;
    char link[64], target[256];
    snprintf(link, sizeof link, "/proc/%d/fd/%ld", static_cast<int>(pid_), descriptor);
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives an empty name, which matches neither accepted device.
    ssize_t n = readlink(link, target, sizeof target - 1);
    std::string device = n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
    // A program may have opened /dev/tty instead of inheriting the slave. That name is the same
    // for every terminal, so it counts only after the controlling terminal has been checked.
    if (device != slave_name_ && !(device == "/dev/tty" && controlled_by_this_terminal()))
        return false;
    termios modes;
    if (tcgetattr(slave_, &modes) != 0)
        return false;
    // With VMIN 1 and VTIME 0 a read sleeps until a byte comes. With VMIN 0 or a time-out it can
    // return without input, so a program seen asleep there may go on by itself and the exact test
    // must not accept it.
    return (modes.c_lflag & ICANON) || (modes.c_cc[VMIN] > 0 && modes.c_cc[VTIME] == 0);
}

// Input the program has not read yet.  Polling the terminal first moves what
// the kernel still holds in flight into the terminal's input queue, so a byte
// just sent is never missed.
bool session::input_waiting() const
{
    if (slave_ < 0)
        return false;
    pollfd p = {slave_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 || input_pending() > 0;
}

// A failed query counts as no input, so the figure can be printed in a diagnostic at any time.
int session::input_pending() const
{
    int n = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &n) != 0)
        return 0;
    return n;
}

// Output the program has written that is not read yet (polling moves bytes
// still in flight to where a read finds them).
bool session::output_waiting() const
{
    if (master_ < 0)
        return false;
    pollfd p = {master_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Once the program has ended, everything it wrote is in the terminal: take
// it in.  While processes it started are still in its group, they may still
// write, so then output must stop for the quiet time.
void session::drain_after_exit()
{
    int64_t deadline = now_ms() + scaled(options_.timeout_ms);
    // Signal 0 to the group fails with ESRCH once no member is left. Nobody can add output then,
    // so the terminal is simply emptied, with the deadline as a limit.
    if (kill(-pid_, 0) != 0 && errno == ESRCH) {
        while (output_waiting() && now_ms() < deadline)
            pump(0);
        return;
    }
    int64_t end = now_ms() + scaled(options_.settle_ms);
    // Each arrival of output moves the end of the quiet window forward, but the deadline stays
    // fixed, so a leftover process that keeps writing cannot hold the test here.
    while (now_ms() < end && now_ms() < deadline && !eof_)
        if (pump(5))
            end = now_ms() + scaled(options_.settle_ms);
}

// True means the program waits for input, has been quiet long enough or has ended, so a caller
// that needs it alive must also ask running. Looking at output last is what makes the exact test
// hold: a program already seen asleep with no input left writes nothing more, so an empty terminal
// then means its output is complete.
bool session::settle()
{
    if (pid_ <= 0) {
        ADD_FAILURE() << "settle: the session was not started";
        return false;
    }
    int64_t deadline = now_ms() + scaled(options_.timeout_ms);
    int quiet = scaled(options_.settle_ms);
    for (;;) {
        // Each round starts by taking in output, since that may queue a reply to the program, and
        // a queued reply rules out settling in this round.
        pump(0);
        if (reap()) {
            drain_after_exit();
            return true;
        }
        // Settled for certain: no input left, the program asleep waiting for
        // a key (so it stays so), and every byte it wrote before taken in.
        // The order of the checks matters: input first, output last.
        if (options_.wait_for_read && answers_.empty() && !input_waiting() &&
            child_waits_for_a_key() && !output_waiting())
            return true;
        // Otherwise, when the wait cannot be seen (a program that waits for
        // a child of its own, or in poll), a quiet time decides.
        int64_t now = now_ms();
        // The fallback also needs the queued replies gone and the input read. If wait_for_read is
        // on, the program must in addition be in one of the waiting calls, or the system must be
        // unable to tell; if it is off, silence with no unread input is enough. At end of file the
        // input checks are dropped.
        if (now - last_activity_ >= quiet && answers_.empty() &&
            (eof_ || (!input_waiting() && (!options_.wait_for_read || child_blocked_reading())))) {
            // Counts the settles decided by elapsed time, as opposed to those where the program
            // was seen waiting for a key.
            quiet_settles_++;
            return true;
        }
        if (now >= deadline) {
            ADD_FAILURE() << "the program did not settle within " << scaled(options_.timeout_ms)
                          << " ms (unread input: " << input_pending() << " bytes)\n"
                          << diagnostics();
            return false;
        }
        // Waits up to a millisecond for output, so the loop neither spins nor delays bytes that
        // arrive.
        pump(1);
    }
}

// Returns the exit code, 128 plus the signal number, or -1 when the program was not started, did
// not end in time or had its status lost. Output is read while waiting, because a program blocked
// on a full terminal could not reach its exit; what is left is taken in afterwards.
int session::wait_exit()
{
    if (pid_ <= 0) {
        ADD_FAILURE() << "wait_exit: the session was not started";
        return -1;
    }
    int64_t deadline = now_ms() + scaled(options_.timeout_ms);
    while (!reap()) {
        if (now_ms() >= deadline) {
            ADD_FAILURE() << "the program did not exit within " << scaled(options_.timeout_ms)
                          << " ms\n" << diagnostics();
            return -1;
        }
        pump(2);
    }
    drain_after_exit();
    return status_;
}

// Writes through the slave end, so the bytes pass the terminal's output processing and reach the
// emulator as if the program had printed them.
void session::write_to_terminal(const std::string& bytes)
{
    if (slave_ < 0) {
        ADD_FAILURE() << "write_to_terminal: the session was not started";
        return;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(slave_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            ADD_FAILURE() << "write_to_terminal: " << strerror(errno);
            return;
        }
    }
    // Lets the emulator see the text before the caller looks at the screen, waiting up to 50 ms
    // for the first bytes.
    pump(50);
}

// Returns once the terminal has accepted the bytes, which does not mean that the program has read
// them; callers settle before looking at the screen. The deadline covers the whole call and is not
// extended by progress.
void session::send_bytes(const std::string& bytes)
{
    if (master_ < 0) {
        ADD_FAILURE() << "send: the session was not started";
        return;
    }
    size_t done = 0;
    int64_t deadline = now_ms() + scaled(options_.timeout_ms);
    while (done < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // EAGAIN is expected from the non-blocking master when the input queue is full, and EINTR
        // is harmless; other errors end the send.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            ADD_FAILURE() << "cannot send to the program: " << strerror(errno);
            return;
        }
        if (now_ms() >= deadline) {
            ADD_FAILURE() << "the program took no input for " << scaled(options_.timeout_ms)
                          << " ms; " << bytes.size() - done << " bytes not sent\n"
                          << diagnostics();
            return;
        }
        // The terminal's input is full: let the program's output drain meanwhile.
        pump(5);
    }
    // The quiet time starts again after a send, so silence from before the keys cannot pass for a
    // reaction to them.
    last_activity_ = now_ms();
}

void session::send_text(const std::string& text)
{
    send_bytes(text);
}

// Turns key names and quoted text into the bytes that this session's configuration assigns to
// them. An unknown key is reported as a test failure that names the configuration, and the call
// still returns whatever was put into bytes.
std::string session::key_bytes(const std::string& keys) const
{
    std::string bytes, error;
    if (!key_string_bytes(key_strings_, keys, &bytes, &error))
        ADD_FAILURE() << error << " (configuration " << options_.configuration << ")";
    return bytes;
}

void session::send_keys(const std::string& keys)
{
    send_bytes(key_bytes(keys));
}

// ---------------------------------------------------------------------------
// The emulated screen

int session::screen_row(int row) const
{
    // Negative rows count from the bottom: with 24 rows, -1 is row 24 and -24 is row 1. Row 0, and
    // a value beyond the top such as -25, stay below 1, which callers treat as off the screen.
    return row < 0 ? rows_ + row + 1 : row;
}

void session::resize(int rows, int columns)
{
    // Output already written for the old size must be interpreted at that size. The emulator is
    // then resized before the kernel announces the change, so the program's redraw meets a screen
    // of the new size.
    pump(0);
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vt_, rows, columns);
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &size); // the kernel tells the terminal's foreground group
    last_activity_ = now_ms();
}

void session::send_signal(int signal_number)
{
    // Only the program itself gets the signal, not its group as in the destructor.
    if (pid_ > 0)
        kill(pid_, signal_number);
    last_activity_ = now_ms();
}

std::string session::row_cells(int row) const
{
    row = screen_row(row);
    // The result has columns_ bytes for any row: cells without a character read as blanks, and so
    // does a row off the screen.
    std::string cells(static_cast<size_t>(columns_), ' ');
    if (row < 1 || row > rows_)
        return cells;
    for (int c = 0; c < columns_; c++)
        cells[static_cast<size_t>(c)] = static_cast<char>(cell_char(row, c + 1));
    return cells;
}

std::string session::row_text(int row) const
{
    if (!options_.utf8)
        return trim_right(row_cells(row));
    // In UTF-8 one cell can give several bytes or none, so a byte offset in this string is not a
    // screen column.
    std::string text;
    for (int c = 1; c <= columns_; c++)
        text += cell_text(row, c);
    return trim_right(text);
}

unsigned char session::cell_char(int row, int column) const
{
    row = screen_row(row);
    if (row < 1 || row > rows_ || column < 1 || column > columns_)
        return ' ';
    VTermScreenCell cell;
    VTermPos position = {row - 1, column - 1};
    if (!vterm_screen_get_cell(screen_, position, &cell))
        return ' ';
    // Only the first character of the cell counts here: an empty cell reads as a blank, and a
    // character above 0xFF as "?".
    uint32_t c = cell.chars[0];
    if (c == 0)
        return ' ';
    return c <= 0xFF ? static_cast<unsigned char>(c) : '?';
}

std::string session::cell_text(int row, int column) const
{
    row = screen_row(row);
    VTermScreenCell cell;
    VTermPos position = {row - 1, column - 1};
    if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
        !vterm_screen_get_cell(screen_, position, &cell))
        return " ";
    if (cell.chars[0] == static_cast<uint32_t>(-1))
        return ""; // the right half of a wide character
    if (cell.chars[0] == 0)
        return " ";
    std::string text;
    // A cell can hold a base character followed by combining ones; the list ends at a zero or at
    // the array's limit, whichever comes first.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++) {
        uint32_t c = cell.chars[i];
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // For example U+20AC gives 0xE2, 0x82 and 0xAC.
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

bool session::cell_reverse(int row, int column) const
{
    row = screen_row(row);
    VTermScreenCell cell;
    VTermPos position = {row - 1, column - 1};
    if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
        !vterm_screen_get_cell(screen_, position, &cell))
        return false;
    // The attribute is reported as the emulator holds it; cells off the screen count as not
    // reversed.
    return cell.attrs.reverse;
}

int session::cursor_row() const
{
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    // libvterm counts from 0, so the upper left corner is row 1, column 1 here.
    return position.row + 1;
}

int session::cursor_column() const
{
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return position.col + 1;
}

std::string session::screen_picture() const
{
    std::ostringstream picture;
    char number[16];
    for (int r = 1; r <= rows_; r++) {
        std::string marks;
        bool any = false;
        for (int c = 1; c <= columns_; c++) {
            bool reverse = cell_reverse(r, c);
            marks += reverse ? '^' : ' ';
            any = any || reverse;
        }
        // The row label is five characters wide for up to 999 rows, the same as the prefix of the
        // mark line, so each caret stands under its cell. The mark line appears only for rows with
        // reverse cells.
        snprintf(number, sizeof number, "%3d |", r);
        picture << number << picture_text(row_cells(r)) << "|\n";
        if (any)
            picture << "    |" << trim_right(marks) << "\n";
    }
    picture << "cursor at row " << cursor_row() << ", column " << cursor_column() << "\n";
    return picture.str();
}

std::string session::diagnostics() const
{
    std::ostringstream text;
    text << "emulated screen (" << rows_ << "x" << columns_ << ", ^ marks reverse video):\n"
         << screen_picture();
    // Only the last 300 bytes are shown, and the test before the subtraction keeps a shorter
    // output from wrapping below zero.
    size_t tail = output_.size() > 300 ? output_.size() - 300 : 0;
    text << "last output bytes: " << printable(output_.substr(tail)) << "\n";
    if (exited_)
        text << "the program has exited with status " << status_ << "\n";
    return text.str();
}

// ---------------------------------------------------------------------------
// The shadow screen

namespace {

// The dump of UTF-8 text: each row's cells parted by the byte 31, then the
// reverse plane as in the byte display's dump.
shadow_screen read_utf8_shadow(const std::string& content, size_t header_end)
{
    shadow_screen shadow;
    int rows = 0, columns = 0, cursor_row = 0, cursor_column = 0;
    char tail = 0;
    // The final %c catches text after the fourth number: a correct header gives exactly 4
    // conversions, one with trailing characters gives 5 and is rejected. The size limits keep a
    // damaged header from driving the loops too far.
    if (sscanf(content.substr(0, header_end).c_str(), "KQ-SCREEN-UTF8 %d %d %d %d%c", &rows,
               &columns, &cursor_row, &cursor_column, &tail) != 4 ||
        rows <= 0 || columns <= 0 || rows > 1000 || columns > 1000) {
        shadow.error = "bad screen dump header: " + printable(content.substr(0, header_end));
        return shadow;
    }
    size_t position = header_end + 1;
    for (int r = 0; r < rows; r++) {
        size_t end = content.find('\n', position);
        if (end == std::string::npos) {
            shadow.error = "screen dump cut short in row " + std::to_string(r + 1);
            return shadow;
        }
        std::string row = content.substr(position, end - position);
        position = end + 1;
        size_t start = 0;
        for (int c = 0; c < columns; c++) {
            size_t next = row.find('\x1f', start);
            // The separator must be absent at the last cell and present at the others. With 3
            // columns a row needs exactly two separators: one fewer fails at the second cell, one
            // more at the third.
            if ((next == std::string::npos) != (c == columns - 1)) {
                shadow.error = "screen dump row " + std::to_string(r + 1) + " has not " +
                               std::to_string(columns) + " cells";
                return shadow;
            }
            shadow.cells.push_back(row.substr(start, next == std::string::npos ? std::string::npos
                                                                               : next - start));
            start = next + 1;
        }
    }
    // The reverse plane has one byte per cell and a line end per row, so position advances by
    // columns + 1. The bounds test comes first, so the line end is not looked up past the content.
    for (int r = 0; r < rows; r++, position += static_cast<size_t>(columns) + 1) {
        if (position + static_cast<size_t>(columns) >= content.size() ||
            content[position + static_cast<size_t>(columns)] != '\n') {
            shadow.error = "screen dump reverse plane cut short in row " + std::to_string(r + 1);
            return shadow;
        }
        shadow.reverse += content.substr(position, static_cast<size_t>(columns));
    }
    // A one-byte copy of the cells for the code that draws the shadow picture: longer text becomes
    // "?", and an empty cell, as cell_text gives for the right half of a wide character, becomes a
    // blank.
    for (const std::string& cell : shadow.cells)
        shadow.characters += cell.size() == 1 ? cell[0] : cell.empty() ? ' ' : '?';
    // Set only after both planes were read in full; the earlier returns leave an error text
    // instead.
    shadow.present = true;
    shadow.rows = rows;
    shadow.columns = columns;
    shadow.cursor_row = cursor_row;
    shadow.cursor_column = cursor_column;
    return shadow;
}

} // namespace

// Reads the dump file afresh on each call, so a repeated comparison can pick up a newer dump. The
// header decides the format: cells of UTF-8 text go to read_utf8_shadow, and the byte format is
// read here.
shadow_screen session::read_shadow() const
{
    shadow_screen shadow;
    std::string content;
    if (!slurp(screen_dump_path(), &content)) {
        shadow.error = "the program wrote no screen dump (" + screen_dump_path() + ")";
        return shadow;
    }
    size_t header_end = content.find('\n');
    int rows = 0, columns = 0, cursor_row = 0, cursor_column = 0;
    char tail = 0;
    if (header_end != std::string::npos && content.compare(0, 15, "KQ-SCREEN-UTF8 ") == 0)
        return read_utf8_shadow(content, header_end);
    if (header_end == std::string::npos ||
        sscanf(content.substr(0, header_end).c_str(), "KQ-SCREEN %d %d %d %d%c", &rows, &columns,
               &cursor_row, &cursor_column, &tail) != 4 ||
        rows <= 0 || columns <= 0 || rows > 1000 || columns > 1000) {
        shadow.error = "bad screen dump header: " +
                       printable(content.substr(0, std::min<size_t>(header_end, 80)));
        return shadow;
    }
    // Each row takes its cells plus a line end, and there are two planes. For 24 x 80 a record is
    // 81 bytes, so 2 * 24 * 81 = 3888 bytes must follow the header line. Demanding the exact size
    // rejects a dump that is only partly written and keeps the indexing below within the content.
    size_t record = static_cast<size_t>(columns) + 1;
    size_t expected = header_end + 1 + 2 * static_cast<size_t>(rows) * record;
    if (content.size() != expected) {
        shadow.error = "screen dump of " + std::to_string(content.size()) + " bytes, expected " +
                       std::to_string(expected);
        return shadow;
    }
    size_t position = header_end + 1;
    for (int plane = 0; plane < 2; plane++) {
        for (int r = 0; r < rows; r++, position += record) {
            if (content[position + record - 1] != '\n') {
                shadow.error = "screen dump record without its line end (plane " +
                               std::to_string(plane) + ", row " + std::to_string(r + 1) + ")";
                return shadow;
            }
            std::string cells = content.substr(position, record - 1);
            // The second plane holds 1 for reverse, 0 for normal and "?" for a cell whose content
            // is not valid; the comparison skips the last kind.
            if (plane == 1 && cells.find_first_not_of("01?") != std::string::npos) {
                shadow.error = "bad reverse plane row " + std::to_string(r + 1) + ": " + cells;
                return shadow;
            }
            (plane == 0 ? shadow.characters : shadow.reverse) += cells;
        }
    }
    shadow.present = true;
    shadow.rows = rows;
    shadow.columns = columns;
    shadow.cursor_row = cursor_row;
    shadow.cursor_column = cursor_column;
    return shadow;
}

namespace {

std::string cell_description(unsigned char c, bool reverse)
{
    std::string text = "'" + printable(std::string(1, static_cast<char>(c))) + "'";
    return text + (reverse ? " reverse" : " normal");
}

std::string shadow_picture(const shadow_screen& shadow)
{
    std::ostringstream picture;
    char number[16];
    for (int r = 0; r < shadow.rows; r++) {
        std::string cells = shadow.characters.substr(static_cast<size_t>(r * shadow.columns),
                                                     static_cast<size_t>(shadow.columns));
        std::string flags = shadow.reverse.substr(static_cast<size_t>(r * shadow.columns),
                                                  static_cast<size_t>(shadow.columns));
        std::string marks;
        for (char f : flags)
            marks += f == '1' ? '^' : f == '?' ? '?' : ' ';
        snprintf(number, sizeof number, "%3d |", r + 1);
        picture << number << picture_text(cells) << "|\n";
        if (trim_right(marks).size() > 0)
            picture << "    |" << trim_right(marks) << "\n";
    }
    // The dump counts the cursor from 0, so both numbers are raised by one. A negative row means
    // the program has not placed the cursor.
    picture << "cursor at row " << shadow.cursor_row + 1 << ", column "
            << shadow.cursor_column + 1 << (shadow.cursor_row < 0 ? " (not placed)" : "") << "\n";
    return picture.str();
}

} // namespace

void session::expect_screen_matches_shadow()
{
    shadow_screen shadow;
    std::string differences;
    // Runs through wait_until, so a mismatch is reported only if that gives false. Both shadow and
    // differences are refilled on each run, so the report describes the last attempt.
    auto compare = [&]() {
        shadow = read_shadow();
        differences.clear();
        if (!shadow.present)
            return false;
        // A shadow smaller than the terminal is accepted and only its own cells are compared; a
        // larger one has cells that the terminal cannot show.
        if (shadow.rows > rows_ || shadow.columns > columns_) {
            differences = "the shadow screen is " + std::to_string(shadow.rows) + "x" +
                          std::to_string(shadow.columns) + ", larger than the terminal\n";
            return false;
        }
        int shown = 0, total = 0;
        for (int r = 0; r < shadow.rows; r++) {
            for (int c = 0; c < shadow.columns; c++) {
                size_t i = static_cast<size_t>(r * shadow.columns + c);
                if (shadow.reverse[i] == '?')
                    continue;
                bool want_reverse = shadow.reverse[i] == '1';
                bool have_reverse = cell_reverse(r + 1, c + 1);
                // With UTF-8 dumps the whole text of a cell is compared, including combining
                // characters, which the one-byte copy could not tell apart.
                if (options_.utf8 && !shadow.cells.empty()) {
                    std::string want = shadow.cells[i], have = cell_text(r + 1, c + 1);
                    if (want == have && want_reverse == have_reverse)
                        continue;
                    total++;
                    if (shown++ < 8)
                        differences += "  row " + std::to_string(r + 1) + " column " +
                                       std::to_string(c + 1) + ": screen '" + printable(have) +
                                       (have_reverse ? "' reverse" : "' normal") + ", shadow '" +
                                       printable(want) + (want_reverse ? "' reverse" : "' normal") +
                                       "\n";
                    continue;
                }
                unsigned char want = static_cast<unsigned char>(shadow.characters[i]);
                unsigned char have = cell_char(r + 1, c + 1);
                if (want == have && want_reverse == have_reverse)
                    continue;
                total++;
                // Only the first eight differing cells are described one by one, which keeps a
                // report on a wholly wrong screen readable.
                if (shown++ < 8)
                    differences += "  row " + std::to_string(r + 1) + " column " +
                                   std::to_string(c + 1) + ": screen " +
                                   cell_description(have, have_reverse) + ", shadow " +
                                   cell_description(want, want_reverse) + "\n";
            }
        }
        if (total > shown)
            differences += "  ... " + std::to_string(total) + " cells differ in all\n";
        // The cursor is compared only if the program has placed it, after converting the shadow's
        // position to counting from 1.
        if (shadow.cursor_row >= 0 && (cursor_row() != shadow.cursor_row + 1 ||
                                       cursor_column() != shadow.cursor_column + 1))
            differences += "  cursor: screen row " + std::to_string(cursor_row()) + " column " +
                           std::to_string(cursor_column()) + ", shadow row " +
                           std::to_string(shadow.cursor_row + 1) + " column " +
                           std::to_string(shadow.cursor_column + 1) + "\n";
        return differences.empty();
    };
    if (wait_until(compare))
        return;
    // A dump that is missing or malformed gets its own message, since there is no shadow picture
    // to print beside the screen.
    if (!shadow.present) {
        ADD_FAILURE() << "no shadow screen to compare with: " << shadow.error << "\n"
                      << diagnostics();
        return;
    }
    ADD_FAILURE() << "the emulated screen differs from the shadow screen:\n"
                  << differences << diagnostics() << "shadow screen ("
                  << shadow.rows << "x" << shadow.columns << ", ? marks invalid cells):\n"
                  << shadow_picture(shadow);
}

void session::expect_rows(const std::vector<expected_row>& rows, const std::string& context)
{
    std::string problems;
    auto check = [&]() {
        problems.clear();
        for (auto& expected : rows) {
            int row = screen_row(expected.row);
            if (row < 1 || row > rows_) {
                problems += "  row " + std::to_string(expected.row) + " is off the screen\n";
                continue;
            }
            std::string have = row_text(row);
            std::string want = trim_right(expected.text);
            // Trailing blanks are dropped on both sides, so padding does not matter. A prefix must
            // fit entirely: "File" matches "File 1" but not "Fil", and an empty prefix matches any
            // row.
            bool ok = expected.prefix ? have.compare(0, want.size(), want) == 0 : have == want;
            if (!ok)
                problems += "  row " + std::to_string(row) + ": expected " +
                            (expected.prefix ? "to begin with " : "") + "\"" + printable(want) +
                            "\", screen shows \"" + printable(have) + "\"\n";
        }
        return problems.empty();
    };
    if (wait_until(check))
        return;
    ADD_FAILURE() << (context.empty() ? "" : context + ": ") << "rows differ:\n"
                  << problems << diagnostics();
}

// ---------------------------------------------------------------------------
// Files

std::string session::path(const std::string& name) const
{
    // Relative names lie in the program's working directory; a name that starts with a slash is
    // used as it is.
    return !name.empty() && name[0] == '/' ? name : work_ + "/" + name;
}

void session::write_file(const std::string& name, const std::string& content) const
{
    std::string full = path(name);
    std::error_code ignored;
    // An error here is ignored on purpose, because a missing directory makes the open that follows
    // fail and is reported there.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ignored);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        ADD_FAILURE() << "cannot write fixture " << full;
}

std::string session::read_file(const std::string& name) const
{
    std::string content;
    // An unreadable file fails the test but still returns an empty string, so the caller carries
    // on.
    if (!slurp(path(name), &content))
        ADD_FAILURE() << "file " << path(name) << " cannot be read";
    return content;
}

std::string session::captured_stdout() const
{
    std::string content;
    if (!options_.capture_stdout || !slurp(harness_ + "/stdout", &content))
        ADD_FAILURE() << "standard output was not captured";
    return content;
}

bool session::file_exists(const std::string& name) const
{
    struct stat s;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(path(name).c_str(), &s) == 0;
}

// ---------------------------------------------------------------------------
// Step tables

void type_keys(session& s, const std::string& keys)
{
    SCOPED_TRACE("keys " + keys);
    std::vector<typed_key> parsed;
    std::string error;
    // The whole string is parsed before anything is sent, so a mistake in it leaves the program
    // untouched.
    if (!parse_keys(keys, &parsed, &error)) {
        ADD_FAILURE() << error;
        return;
    }
    for (const typed_key& key : parsed) {
        // Each parsed key is turned back into the notation that send_keys accepts: a text byte as
        // a quoted string, a named key as its word.
        std::string one =
            key.code == TEXT_BYTE ? quoted(std::string(1, static_cast<char>(key.byte))) : key.word;
        SCOPED_TRACE("key " + one);
        s.send_keys(one);
        s.settle();
        // Checking after each key ties a drawing error to the key that caused it. Once the program
        // has ended, its screen is no longer compared.
        if (s.running())
            s.expect_screen_matches_shadow();
    }
}

launch_options shipped_options(void)
{
    launch_options options;
    // The path contains a slash, so resolve_data_file uses it instead of looking in the test data
    // directory.
    options.configuration = std::string(KQ_SOURCE_DIR) + "/data/pc.kq";
    options.settings = std::string(KQ_SOURCE_DIR) + "/data/pc.set";
    return options;
}

bool on_screen(session& s, const std::string& text)
{
    return s.wait_until([&]() {
        // The text must lie within a single row. Trailing blanks are trimmed from rows, so a text
        // ending in blanks is not found at the end of one.
        for (int r = 1; r <= s.rows(); r++)
            if (s.row_text(r).find(text) != std::string::npos)
                return true;
        return false;
    });
}

void type_text(session& s, const std::string& text)
{
    type_keys(s, quoted(text));
}

void type_command(session& s, const std::string& line)
{
    SCOPED_TRACE("command " + line);
    // Depends on the session's configuration having key strings for both named keys; if one is
    // missing, the failure comes from key_bytes.
    type_keys(s, "enter-command " + quoted(line) + " return");
}

void run_steps(session& s, const std::vector<step>& steps, pace how)
{
    for (size_t i = 0; i < steps.size(); i++) {
        const step& st = steps[i];
        std::string context = "step " + std::to_string(i + 1) + " (keys: " + st.keys + ")";
        SCOPED_TRACE(context);
        // Key by key, the screen is checked after each key. At the other pace the step's keys go
        // out in one send and only the final screen is checked, which lets the program handle
        // input that is already waiting.
        if (how == pace::key_by_key)
            type_keys(s, st.keys);
        else if (!st.keys.empty())
            s.send_keys(st.keys);
        s.settle();
        s.expect_rows(st.rows, context);
        // A cursor row of 0 or less means the step does not check the cursor, and a column of 0 or
        // less leaves just the column unchecked. Unlike the rows of expect_rows, negative values
        // do not count from the bottom here.
        if (st.cursor_row > 0) {
            bool placed = s.wait_until([&]() {
                return s.cursor_row() == st.cursor_row &&
                       (st.cursor_column <= 0 || s.cursor_column() == st.cursor_column);
            });
            if (!placed)
                ADD_FAILURE() << context << ": cursor at row " << s.cursor_row() << ", column "
                              << s.cursor_column() << ", expected row " << st.cursor_row
                              << ", column " << st.cursor_column << "\n"
                              << s.screen_picture();
        }
        s.expect_screen_matches_shadow();
    }
}

} // namespace e2e
