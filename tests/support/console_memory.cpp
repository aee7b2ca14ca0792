// In-memory console for tests (placeholder).
#include "display/console.h"

void con_end(void) {}
