// Opening a file in a window of its own: what open_file_window answers for
// a file read, a new file, a name that cannot be read and a screen with no
// room, and what each leaves behind.  Its callers tell "no room" from "not
// read" by these answers alone.
#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"
#include "tests/support/first_window.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

class OpenWindow : public ::testing::Test {
protected:
    std::string scratch;
    char old_directory[NAME_SIZE];

    void SetUp() override
    {
        ASSERT_NE(getcwd(old_directory, sizeof old_directory), nullptr);
        char pattern[] = "/tmp/kq-open-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        write_test_file("two.txt", "one\ntwo\n");
        write_test_file("plain", "x\n");
    }

    void TearDown() override
    {
        free_windows();
        reset_for_test();
        ASSERT_EQ(chdir(old_directory), 0);
        ASSERT_TRUE(remove_tree(scratch));
    }

    // A fresh first window on rows 2..last_row of a 24-row screen.
    void start(int last_row)
    {
        free_windows();
        reset_for_test();
        term_allocate_screen(24, 80);
        line_record* head = new_head();
        insert_line_after(new_line_text("first", 5), head);
        show_first_window(head, "first.txt", KIND_TEXT, last_row);
        load_window_state(0);
    }

    void free_windows()
    {
        if (model.current_window >= 0)
            save_window_state();
        for (int w = 0; w < model.window_count; w++)
            free_window(&model.window_table[w]);
        model.window_count = 0;
        model.current_window = -1;
        model.current_head = nullptr;
    }
};

} // namespace

TEST_F(OpenWindow, AnswersTellAnOpenWindowFromNoRoomAndFromAFileNotRead)
{
    struct {
        const char* name;
        int last_row;    // of the first window: 5 leaves no room for another
        int result;
        int lines;       // of the new window, when one opened
        const char* shown; // the message shown; null: none
    } cases[] = {
        {"two.txt", 23, 0, 2, nullptr},
        {"new.txt", 23, 0, 0, nullptr}, // a new file: an empty window
        {"plain/x", 23, OPEN_UNREADABLE, 0, "Unable to open file 'plain/x'. Not a directory"},
        // No room: the name is not even read (it would be refused with a message).
        {"plain/x", 5, OPEN_NO_ROOM, 0, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " below a window ending on row " +
                     std::to_string(c.last_row));
        start(c.last_row);
        console_memory_queue_keys(" "); // for a message that waits for a key
        console_memory_take_output();
        char name[NAME_SIZE];
        strcpy(name, c.name);
        EXPECT_EQ(open_file_window(name, KIND_TEXT, 0, NAME_TYPED), c.result);
        EXPECT_TRUE(queued_messages().empty()); // shown, or never queued
        term_flush();
        bool shown = console_memory_take_output().find(c.shown ? c.shown : "Unable") !=
                     std::string::npos;
        EXPECT_EQ(shown, c.shown != nullptr);
        if (c.result == 0) {
            ASSERT_EQ(model.window_count, 2);
            EXPECT_EQ(model.current_window, 1);
            EXPECT_STREQ(model.window_table[1].file_name, c.name);
            EXPECT_EQ(count_lines(model.current_head), c.lines);
        } else {
            EXPECT_EQ(model.window_count, 1);
            EXPECT_EQ(model.current_window, 0);
        }
    }
}
