// A VT100 with every capability for tests and benchmarks that drive the
// terminal layer on the memory console.
#pragma once

#include "display/display.h"

// The terminal description strings of that VT100.
extern const char* const VT100_STRINGS[TS_COUNT];

// The terminal layer on the VT100, terminal mode: described, begun, and its
// shadow screen rows x columns.
void start_vt100_terminal(int rows, int columns);
