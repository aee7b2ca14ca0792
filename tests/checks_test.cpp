// The invariant checks: each kind of fault they are there to find, found
// and described, a sound editor state passing, and in a checking build the
// editing loop stopping at a broken invariant and KQ_ASSERT ending the
// program, while in any other build KQ_ASSERT does not even evaluate.
#include "editing/editing.h"
#include "tests/support/buffer_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The lines are 5, 11 and 5 bytes long, and the expected messages quote these lengths: offsets 6
// and 9 lie outside a line of 5.
struct Checks : ::testing::Test {
    void SetUp() override { model_start({"first", "second line", "third"}); }
    void TearDown() override { model_finish(); }
};

// A sound state gives a null pointer, turned here into an empty text, so that results compare by
// content and a failure prints the fault.
std::string fault_now(void)
{
    const char* fault = check_editing_state();
    return fault ? fault : "";
}

} // namespace

TEST_F(Checks, EachBrokenInvariantIsFoundAndNamed)
{
    // Linked to itself in both directions, this line has sound links yet belongs to no buffer;
    // only a search of the buffer's own lines can tell.
    line_record stray = {};
    stray.next = stray.prev = &stray;
    struct {
        const char* name;
        std::function<void(void)> breaks, mends;
        const char* found;
    } cases[] = {
        {"text without its NUL", [] { line_at(1)->text[line_at(1)->length] = 'x'; },
         [] { line_at(1)->text[line_at(1)->length] = '\0'; },
         "window 0: line 2: no NUL after its own text"},
        {"a broken back link", [] { line_at(2)->prev = line_at(0); },
         [] { line_at(2)->prev = line_at(1); }, "window 0: line 2: next->prev is not the line"},
        {"a negative length", [] { line_at(0)->length = -1; }, [] { line_at(0)->length = 5; },
         "window 0: line 1: negative length -1"},
        {"unknown flags", [] { line_at(0)->flags |= 64; }, [] { line_at(0)->flags &= ~64; },
         "window 0: line 1: unknown flags 0x41"},
        {"the cursor past its line's end", [] { view.cursor_offset = 6; },
         [] { view.cursor_offset = 0; }, "window 0: cursor_offset 6 outside its line of 5 bytes"},
        {"top_line in no buffer", [&] { view.top_line = &stray; },
         [] { view.top_line = line_at(0); }, "window 0: top_line is not a line of the buffer"},
        {"the select start in no buffer", [&] { windows.select_line = &stray; },
         [] { windows.select_line = nullptr; },
         "window 0: the select range start is not a line of the buffer"},
        {"the select start past its line's end",
         [] {
             windows.select_line = line_at(2);
             windows.select_offset = 9;
         },
         [] { windows.select_line = nullptr; },
         "window 0: the select range start: offset 9 outside its line of 5 bytes"},
        {"a mark in no buffer",
         [&] { editing.marks[editing.mark_count++] = {0, &stray, 0}; },
         [] { editing.mark_count = 0; }, "window 0: a mark is not a line of the buffer"},
        {"a mark of a window not open",
         [] { editing.marks[editing.mark_count++] = {1, line_at(0), 0}; },
         [] { editing.mark_count = 0; }, "a mark of window 1, which is not open"},
        {"a block's count out of step", [] { model.paste_buffer.line_count = 2; },
         [] { model.paste_buffer.line_count = 0; }, "the paste buffer: line_count 2, but 0 lines"},
    };
    
    ASSERT_EQ(fault_now(), "");
    for (auto& c : cases) {
        c.breaks();
        EXPECT_EQ(fault_now(), c.found) << c.name;
        c.mends();
        // An assertion, since a fault left behind would be reported in place of the next case's
        // own.
        ASSERT_EQ(fault_now(), "") << "after mending " << c.name;
    }
}

#if KQ_CHECKS

TEST_F(Checks, TheEditingLoopStopsAtABrokenInvariant)
{
    line_at(1)->text[line_at(1)->length] = 'x';
    char name[NAME_SIZE] = "t.txt";
    EXPECT_DEATH(editing_loop(name, nullptr),
                 "Invariant broken: window 0: line 2: no NUL after its own text");
    // EXPECT_DEATH runs the loop in a child process, so the damage is still here in the parent and
    // is mended before model_finish.
    line_at(1)->text[line_at(1)->length] = '\0';
}

TEST(Assertion, EndsTheProgramInACheckingBuild)
{
    int n = 1;
    // The message is a regular expression: the bracket is escaped and the line number matched by
    // its digits, so that moving the test does not break it.
    EXPECT_DEATH(KQ_ASSERT(n == 2), "Invariant broken: n == 2 \\(.*checks_test.cpp:[0-9]+\\)");
}

#else

TEST(Assertion, IsNotEvaluatedInOtherBuilds)
{
    int n = 0;
    // Evaluated, the expression would raise n to 1; the 0 found afterwards shows that it was not.
    KQ_ASSERT(++n == 5);
    EXPECT_EQ(n, 0);
}

#endif
