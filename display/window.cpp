// Window drawing (placeholder until window layout lands).
#include "display/display.h"

void mark_remove(void) {}

// Clears the screen and redraws every window: filled in when window redraw
// lands.  The message line calls it to restore the screen.
void win_repaint_all(void) {}
