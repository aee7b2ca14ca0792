// The base layer's state and its reset.
#include "base/base.h"

base_state base = {0, -1}; // no limit; 255, as the byte-string comparison orders bytes

void reset_base_state(void)
{
    base.memory_limit = 0;
    base.largest_char = -1;
    msg_clear();
}
