// Replay benchmark (a program, not a test): the kq beside this program
// replays, silently ("-t"), journals of N keys typed into one line of an
// empty file, for N from 250,000 to 2,000,000, as plain typing, with auto
// wrap on (a line with no blank, so every key is past the margin), in
// overstrike mode, as UTF-8 characters, with the shipped configuration
// (pc.kq and its settings) and, so, in the middle of a 1 MB line; and
// 200,000 keys typed before the text of a 1 MB line.  It prints the seconds and the time per key: a
// replay must cost time linear in its keys, whatever the line's length.
//
//   replay_bench [--small] [directory]   (directory defaults to /tmp/kq-bench)
#include "bench/bench_support.h"
#include "keyboard/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string program_beside(const char* name)
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return name;
    std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Journal lines as the editor writes them: "%x %x " pairs, a line end once
// a line holds 115 characters.
struct journal_text {
    std::string text = "main.txt\nsearch=\npaste=\nline=\nword=\nchar=\n";
    size_t line = 0;
    void key(int code, unsigned count)
    {
        char pair[32];
        int n = snprintf(pair, sizeof pair, "%x %x ", static_cast<unsigned>(code) & 0xff, count);
        text.append(pair, static_cast<size_t>(n));
        line += static_cast<size_t>(n);
        if (line >= 115) {
            text += '\n';
            line = 0;
        }
    }
    void typed(const char* bytes)
    {
        for (const char* p = bytes; *p; p++)
            key(static_cast<unsigned char>(*p), 1);
    }
    void command(const char* line_text)
    {
        key(KEY_ENTER_COMMAND, 1);
        typed(line_text);
        key('\r', 1);
    }
};

bool write_file(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// The shipped settings beside the program, with a journal in directory:
// the name of the settings file made there.
std::string shipped_settings(const std::string& directory)
{
    FILE* f = fopen(program_beside("pc.set").c_str(), "rb");
    if (!f)
        exit(1);
    std::string text;
    char piece[4096];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, f)) > 0)
        text.append(piece, n);
    fclose(f);
    std::string path = directory + "/replay.set";
    if (!write_file(path, directory + "/shipped.journal" + text.substr(text.find('\n'))))
        exit(1);
    return path;
}

// Seconds kq takes to replay the journal onto main.txt (which holds start),
// with the test configuration or, shipped, with pc.kq and its settings.
double replay_seconds(const std::string& directory, const std::string& journal,
                      const std::string& start, bool utf8, bool shipped = false)
{
    std::string kq = program_beside("kq");
    std::string source = KQ_SOURCE_DIR;
    std::string journal_path = directory + "/replay.journal";
    if (!write_file(directory + "/main.txt", start) || !write_file(journal_path, journal))
        exit(1);
    std::string configuration =
        shipped ? program_beside("pc.kq") : source + "/tests/data/e2e.kq";
    std::string settings = shipped ? shipped_settings(directory) : source + "/tests/data/e2e.set";
    double begin = bench::now_seconds();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        setenv("LANG", utf8 ? "C.UTF-8" : "C", 1);
        std::string option = "-t" + journal_path;
        execl(kq.c_str(), kq.c_str(), configuration.c_str(), settings.c_str(), "24", "80",
              option.c_str(), "main.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    double seconds = bench::now_seconds() - begin;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fprintf(stderr, "kq ended with status %d\n", status);
    return seconds;
}

enum typing { PLAIN, AUTO_WRAP, OVERSTRIKE, CHARACTERS, IN_THE_MIDDLE };

constexpr int LONG_LINE = 1 << 20; // bytes of the long line typed into

std::string typing_journal(typing how, int keys)
{
    journal_text j;
    if (how == IN_THE_MIDDLE)
        j.key(KEY_MOVE_RIGHT, LONG_LINE / 2);
    if (how == AUTO_WRAP)
        j.command("set awrp on");
    if (how == OVERSTRIKE)
        j.command("set over on");
    for (int i = 0; i < keys; i++) {
        if (how == CHARACTERS)
            j.key(KEY_SPECIAL_INSERT, CHARACTER_COUNT + 0xe0 + static_cast<unsigned>(i % 26));
        else
            j.key('a' + i % 26, 1);
    }
    j.command("quit");
    j.typed("y\r"); // yes, the changes may go
    return j.text;
}

void report(const char* what, int keys, double seconds)
{
    printf("  %-46s %8d keys %8.2f s %7.2f us per key\n", what, keys, seconds,
           seconds * 1e6 / keys);
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    unsetenv("KQ_SCREEN_DUMP");
    setenv("HOME", options.directory.c_str(), 1);
    printf("silent replay (-t) of keys typed into one line, 24 x 80\n");
    const struct {
        typing how;
        const char* what;
        bool utf8;
        bool shipped;
    } kinds[] = {
        {PLAIN, "typed into an empty file", false, false},
        {PLAIN, "the same with pc.kq and its settings", false, true},
        {AUTO_WRAP, "auto wrap on, no blank in the line", false, false},
        {OVERSTRIKE, "overstrike mode", false, false},
        {CHARACTERS, "UTF-8 characters (two bytes each)", true, false},
        {IN_THE_MIDDLE, "in the middle of a 1 MB line, pc.kq", false, true},
    };
    int largest = options.small ? 500000 : 2000000;
    std::string long_line(LONG_LINE, 'z');
    for (const auto& kind : kinds)
        for (int keys = 250000; keys <= largest; keys *= 2)
            report(kind.what, keys,
                   replay_seconds(options.directory, typing_journal(kind.how, keys),
                                  kind.how == IN_THE_MIDDLE ? long_line + "\n" : "", kind.utf8,
                                  kind.shipped));
    report("typed before the text of a 1 MB line", 200000,
           replay_seconds(options.directory, typing_journal(PLAIN, 200000), long_line + "\n",
                          false));
    if (!options.keep) {
        unlink((options.directory + "/main.txt").c_str());
        unlink((options.directory + "/replay.journal").c_str());
        unlink((options.directory + "/replay.set").c_str());
    }
    return 0;
}
