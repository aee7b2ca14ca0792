// Opening a file in a window of its own: what open_file_window answers for
// a file read, a new file, a name that cannot be read and a screen with no
// room, and what each leaves behind.  Its callers tell "no room" from "not
// read" by these answers alone.
#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "tests/support/buffer_model.h"
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"
#include "tests/support/save_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// A scratch directory as the working directory and clean state.
class OpenWindow : public scratch_save_test {};

TEST_F(OpenWindow, AnswersTellAnOpenWindowFromNoRoomAndFromAFileNotRead)
{
    write_test_file("two.txt", "one\ntwo\n");
    write_test_file("plain", "x\n");
    struct {
        const char* name;
        int rows;          // of the screen, the first window on rows 2..rows
        int result;
        int lines;         // of the new window, when one opened
        const char* shown; // the message shown; null: none
    } cases[] = {
        {"two.txt", 24, 0, 2, nullptr},
        {"new.txt", 24, 0, 0, nullptr}, // a new file: an empty window
        {"plain/x", 24, OPEN_UNREADABLE, 0, "Unable to open file 'plain/x'. Not a directory"},
        // No room: the name is not even read (it would be refused with a message).
        {"plain/x", 5, OPEN_NO_ROOM, 0, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on a screen of " + std::to_string(c.rows) +
                     " rows");
        model_start({"first"}, c.rows);
        console_memory_queue_keys(" "); // for a message that waits for a key
        char name[NAME_SIZE];
        strcpy(name, c.name);
        EXPECT_EQ(open_file_window(name, KIND_TEXT, 0, NAME_TYPED), c.result);
        EXPECT_TRUE(queued_messages().empty()); // shown, or never queued
        term_flush();
        bool shown = console_memory_take_output().find(c.shown ? c.shown : "Unable") !=
                     std::string::npos;
        EXPECT_EQ(shown, c.shown != nullptr);
        if (c.result == 0) {
            ASSERT_EQ(windows.count, 2);
            EXPECT_EQ(windows.current, 1);
            EXPECT_STREQ(windows.table[1].file_name, c.name);
            EXPECT_EQ(count_lines(windows.current_head), c.lines);
        } else {
            EXPECT_EQ(windows.count, 1);
            EXPECT_EQ(windows.current, 0);
        }
        model_finish();
    }
}
