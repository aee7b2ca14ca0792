// Window drawing (placeholder until window layout lands).
#include "display/display.h"

void mark_remove(void) {}
