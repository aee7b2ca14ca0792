// Undo benchmark (a program, not a test): in the ~100 MB text file of the
// load benchmark (and the ~1 GB one unless --small),
//   - SUBST of the letter "q" by "QQ" throughout (about 1.8 million
//     occurrences in 100 MB), then its undo and its redo, each timed, with
//     the memory the step's history holds and a check that the undo gives
//     the text back byte for byte (and the redo the substituted text);
//   - a typed character undone and redone, at the start, the middle and the
//     end of the file (the cursor moved away from the change before the
//     undo), as microseconds per key over many keys, beside the same in a
//     file of 1,000 lines: the cost must not follow the size of the file.
// Keys go through the editing loop's dispatch with the history told of
// each key as the loop tells it, on the memory console with nothing drawn.
//
//   undo_bench [directory] [--keep] [--small]   (directory: /tmp/kq-bench)
#include "bench/bench_support.h"
#include "bench/text_files.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int SINGLE_KEYS = 20000;

void key(signed char code, int n = 1)
{
    history_key(code, n, true, true);
    dispatch_key(code, n);
}

uint64_t text_hash(void)
{
    uint64_t h = 1469598103934665603ull;
    for (const line_record* l = windows.current_head->next; l != windows.current_head;
         l = l->next) {
        for (int i = 0; i < l->length; i++)
            h = (h ^ static_cast<unsigned char>(l->text[i])) * 1099511628211ull;
        h = (h ^ '\n') * 1099511628211ull;
    }
    return h;
}

// SUBST with the history off, in a child process (the buffer stays).
double subst_unrecorded(void)
{
    return bench::in_child<double>([] {
        store_parameter_text(PARAMETER_UNDO_LIMIT, "0", 1);
        double start = bench::now_seconds();
        substitute_command("/q/QQ/");
        return bench::now_seconds() - start;
    });
}

void subst_figures(void)
{
    double unrecorded = subst_unrecorded();
    uint64_t original = text_hash();
    long long before_bytes = bench::buffer_bytes();
    history_key(static_cast<signed char>(KEY_ENTER_COMMAND), 1, true, true);
    double start = bench::now_seconds();
    substitute_command("/q/QQ/");
    double subst = bench::now_seconds() - start;
    long long occurrences = bench::buffer_bytes() - before_bytes;
    uint64_t substituted = text_hash();
    size_t history = window_history(0)->bytes;
    start = bench::now_seconds();
    key(static_cast<signed char>(KEY_UNDO));
    double undo = bench::now_seconds() - start;
    bool undone = text_hash() == original;
    start = bench::now_seconds();
    key(static_cast<signed char>(KEY_REDO));
    double redo = bench::now_seconds() - start;
    bool redone = text_hash() == substituted;
    printf("  SUBST /q/QQ/ (%lld occurrences)   %8.3f s   (%.3f s with the history off)\n",
           occurrences, subst, unrecorded);
    printf("  its undo                          %8.3f s   (%.2f of SUBST)%s\n", undo, undo / subst,
           undone ? "" : "   TEXT DIFFERS");
    printf("  its redo                          %8.3f s   (%.2f of SUBST)%s\n", redo, redo / subst,
           redone ? "" : "   TEXT DIFFERS");
    printf("  history of the SUBST              %8.1f MB  (%.1f bytes an occurrence)\n",
           static_cast<double>(history) / (1 << 20),
           static_cast<double>(history) / static_cast<double>(occurrences));
    key(static_cast<signed char>(KEY_UNDO));
}

// A typed character at the given line, the cursor moved 100 lines away,
// then undone (the undo brings the cursor back to the change); answers
// microseconds per undo.
double single_undo(long long line)
{
    go_to_line(static_cast<int>(line), 0);
    bool down = line < 200;
    double total = 0;
    for (int i = 0; i < SINGLE_KEYS; i++) {
        key('x');
        if (down)
            move_down(100);
        else
            cursor_up(100);
        double start = bench::now_seconds();
        key(static_cast<signed char>(KEY_UNDO));
        total += bench::now_seconds() - start;
    }
    return total * 1e6 / SINGLE_KEYS;
}

// The same with the character typed at the end and the cursor left there;
// redone after each undo.
double single_redo(void)
{
    double total = 0;
    move_to_end_of_buffer();
    key('x');
    for (int i = 0; i < SINGLE_KEYS; i++) {
        key(static_cast<signed char>(KEY_UNDO));
        double start = bench::now_seconds();
        key(static_cast<signed char>(KEY_REDO));
        total += bench::now_seconds() - start;
    }
    key(static_cast<signed char>(KEY_UNDO));
    return total * 1e6 / SINGLE_KEYS;
}

void single_figures(const char* what, long long lines)
{
    double at_start = single_undo(1);
    double at_middle = single_undo(lines / 2);
    double at_end = single_undo(lines);
    double redo = single_redo();
    printf("  %-14s one character undone: %6.2f us at the start, %6.2f us in the middle, "
           "%6.2f us at the end; redone %6.2f us\n",
           what, at_start, at_middle, at_end, redo);
}

} // namespace

int main(int argc, char** argv)
{
    bench::options options;
    if (!bench::read_options(argc, argv, &options))
        return 1;
    {
        std::string path = options.directory + "/undo-small.txt";
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) {
            perror(path.c_str());
            return 1;
        }
        long long lines = 1000;
        for (long long i = 0; i < lines; i++)
            fprintf(f, "line %lld of a small file, with a few words on it\n", i + 1);
        fclose(f);
        bench::load_window(path);
        printf("undo-small.txt: %lld lines\n", lines);
        single_figures("1,000 lines", lines);
        bench::end_session();
        if (!options.keep)
            remove(path.c_str());
    }
    struct {
        const char* file;
        long long bytes;
    } sizes[] = {
        {"undo-100mb.txt", 100LL << 20},
        {"undo-1gb.txt", 1LL << 30},
    };
    for (auto& size : sizes) {
        if (options.small && size.bytes > (100LL << 20))
            continue;
        std::string path = options.directory + "/" + size.file;
        long long lines = bench::generate(path, size.bytes);
        bench::load_window(path);
        printf("%s: %lld lines\n", size.file, lines);
        subst_figures();
        single_figures(size.bytes > (100LL << 20) ? "1 GB" : "100 MB", lines);
        bench::end_session();
        if (!options.keep) {
            remove(path.c_str());
            remove((path + ".lines").c_str());
        }
    }
    return 0;
}
