// Window 0 set up as the editing loop sets up the first window, for tests
// and benchmarks that drive the editor's layers without the loop.
#pragma once

#include "buffer/buffer.h"

// Window 0, alone, on rows 2..last_row over the buffer of head, under name
// (copied) and of the given kind: its record fresh, the cursor at the start
// of the first line, current, its bottom line found.  Nothing is drawn.
void show_first_window(line_record* head, const char* name, int kind, int last_row);
