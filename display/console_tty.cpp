// Console back end for POSIX terminals (placeholder).
#include "display/console.h"

void con_end(void) {}
