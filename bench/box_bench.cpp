// Box cut benchmark (a program, not a test): runs the editing loop
// in-process on the memory console in box cut mode over 100 lines of
// mixed text with tabs and coded bytes, and takes a rectangle half a line
// wide with "kill" and puts it back with "unkill", in insert and in
// overstrike mode, and copies it with "set-copy" "kill".  Lines of 2,000,
// 20,000 and 200,000 bytes; each figure is nanoseconds per byte of the
// rectangle's lines, the time of an empty session taken off.  The figures
// must not grow with the line length: a rectangle costs the length of its
// lines.  Then the rectangle of 2,000-byte lines put back with counts of
// 10, 100 and 1,000: nanoseconds per byte put back, which must not grow
// with the count.  Last, a narrow rectangle at the end of the lines put
// back by 100 separate unkills, on lines of 20,000 and 200,000 bytes:
// microseconds per unkill, which must not grow with the line length (each
// unkill walks only the columns near the rectangle, not each line from its
// start).
//
//   box_bench
#include "bench/bench_support.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"
#include "tests/support/console_memory.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <time.h>

namespace {

constexpr int LINES = 100;
constexpr int RUNS = 3; // each figure is the best of this many runs

// A line of `length` bytes: letters with a tab and a coded byte in every
// ten.
std::string mixed_line(int length, int shift)
{
    std::string line;
    for (int i = 0; i < length; i++) {
        int k = (i + shift) % 10;
        line += k == 3 ? '\t' : k == 7 ? '\x01' : static_cast<char>('a' + (i + shift) % 26);
    }
    return line;
}

enum task { NOTHING, CUT_AND_UNKILL, OVERSTRIKE_CUT_AND_UNKILL, COPY, END_UNKILLS };

// One session: the rectangle from the fifth byte of the first line to the
// middle of the last line is cut and put back (count times), or copied.
double run_session(int length, task what, int count = 1)
{
    bench::start_vt100_screen();
    line_record* head = new_head();
    for (int i = 0; i < LINES; i++) {
        std::string line = mixed_line(length, i);
        insert_line_after(new_line_text(line.data(), length), head->prev);
    }
    win_open_first(head, "box.txt", KIND_TEXT, false);
    editing_setup.box_cut = true;
    editing_setup.overstrike = what == OVERSTRIKE_CUT_AND_UNKILL;
    if (what == END_UNKILLS) {
        // Eight columns wide, ten bytes before the end of the first line;
        // then `count` unkills, each a key of its own.
        push_key(KEY_MOVE_RIGHT, length - 10);
        push_key(KEY_SELECT, 1);
        push_key(KEY_MOVE_DOWN, LINES - 1);
        push_key(KEY_MOVE_RIGHT, 8);
        push_key(KEY_KILL, 1);
        for (int i = 0; i < count; i++)
            push_key(KEY_UNKILL, 1);
    } else if (what != NOTHING) {
        push_key(KEY_MOVE_RIGHT, 4);
        push_key(KEY_SELECT, 1);
        push_key(KEY_MOVE_DOWN, LINES - 1);
        push_key(KEY_MOVE_RIGHT, length / 2);
        if (what == COPY)
            push_key(KEY_SET_COPY, 1);
        push_key(KEY_KILL, 1);
        if (what != COPY)
            push_key(KEY_UNKILL, count);
    }
    bench::queue_quit();
    char name[NAME_SIZE] = "box.txt";
    double start = bench::now_seconds();
    editing_loop(name, nullptr);
    double seconds = bench::now_seconds() - start;
    if (what != NOTHING && model.paste_buffer.line_count != LINES)
        fprintf(stderr, "the rectangle was not taken (%d lines)\n", model.paste_buffer.line_count);
    bench::end_session();
    return seconds;
}

double best_of(int length, task what, int count = 1)
{
    double best = 1e9;
    for (int run = 0; run < RUNS; run++) {
        double t = run_session(length, what, count);
        if (t < best)
            best = t;
    }
    return best;
}

} // namespace

int main()
{
    printf("%10s %16s %16s %16s   (ns per byte of the rectangle's lines)\n", "line bytes",
           "cut + unkill", "overstrike", "copy");
    for (int length : {2000, 20000, 200000}) {
        double empty = best_of(length, NOTHING);
        double bytes = static_cast<double>(length) * LINES;
        double cut = best_of(length, CUT_AND_UNKILL) - empty;
        double over = best_of(length, OVERSTRIKE_CUT_AND_UNKILL) - empty;
        double copy = best_of(length, COPY) - empty;
        printf("%10d %16.1f %16.1f %16.1f\n", length, cut * 1e9 / bytes, over * 1e9 / bytes,
               copy * 1e9 / bytes);
    }
    printf("%10s %16s   (ns per byte put back, lines of 2000 bytes)\n", "count", "cut + unkill");
    double empty = best_of(2000, CUT_AND_UNKILL);
    for (int count : {10, 100, 1000}) {
        double bytes = static_cast<double>(count - 1) * 1000 * LINES;
        double put_back = best_of(2000, CUT_AND_UNKILL, count) - empty;
        printf("%10d %16.1f\n", count, put_back * 1e9 / bytes);
    }
    printf("%10s %16s   (us per unkill of a narrow rectangle at the lines' end)\n", "line bytes",
           "single unkills");
    for (int length : {20000, 200000}) {
        double once = best_of(length, END_UNKILLS, 0);
        double unkills = best_of(length, END_UNKILLS, 100) - once;
        printf("%10d %16.1f\n", length, unkills * 1e6 / 100);
    }
    return 0;
}
