// Windows for tests and benchmarks, made and closed by the windows module
// as the editor makes and closes them: window 0 is opened on a buffer of the
// test's making before the editing loop runs (as the driver opens it on the
// file it read), and close_test_windows frees every window and what it
// holds (its lines, image and names), as the end of a file's editing does.
#pragma once

#include "windows/windows.h"

#include <string>
#include <vector>

// A fresh buffer holding the lines; the window it is given to owns it.
line_record* buffer_of(const std::vector<std::string>& lines);
// The lines of a buffer.
std::vector<std::string> lines_of(const line_record* head);

// Window 0, alone, on rows 2..last_row over the buffer of head (the window
// takes it), under name (copied) and of the given kind: the cursor at the
// start of the first line, current, its bottom line found.  Nothing is
// drawn.
void show_first_window(line_record* head, const char* name, int kind, int last_row);
// Window 0 on the lines, on rows 2..the screen's last row, current; its
// buffer's head.
line_record* open_test_window(const std::vector<std::string>& lines, const char* name = "t.txt",
                              int kind = KIND_TEXT, bool is_directory = false);
// Every window closed: its bookmark (if it has one) written, what it holds
// freed.
void close_test_windows(void);
// Window w's buffer taken as of another kind or as a listing (what the
// loader says of a file, through the windows module); its image, bookmark
// file and identity on disk stay.
void set_window_kind(int w, int kind, bool is_directory = false);
// The same for its identity on disk.
void set_window_disk(int w, const disk_identity& disk);

// A fixture's hold on the windows it opened: they are closed when it goes.
struct test_windows {
    test_windows() = default;
    test_windows(const test_windows&) = delete;
    test_windows& operator=(const test_windows&) = delete;
    ~test_windows() { close_test_windows(); }
};
