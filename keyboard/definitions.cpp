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

// Letters typed at a prompt are never expanded; until definitions exist
// there is nothing to suspend.
void def_suspend_letters(bool) {}

int recording_window(void)
{
    return -1;
}

void define_key_command(void) {}
