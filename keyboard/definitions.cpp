// Key definitions as the keystroke source sees them (placeholder, replaced
// when key definitions land): no key has a definition, so no playback ever
// starts.
#include "keyboard/keyboard.h"

bool def_start(signed char, int)
{
    return false;
}

bool def_next(signed char*, int*)
{
    return false;
}

bool def_output_was_suspended(void)
{
    return false;
}
