// When the key hint is shown: for good ("hint on"), on the first screen of
// each file until the first command key ("hint first"), or never.  The
// display keeps the row; this file decides whether it is wanted and what
// it says (the "hintline" setting).  A key that types text (a character,
// Tab, Return, Backspace, a special insert or a paste) is no command key:
// a newcomer may type before reaching for the keys the hint names.  Each
// file starts with the hint as the settings say, so the replay of a
// file's journal lays the windows out as the edit did.
#include "editing/editing.h"
#include "display/display.h"
#include "keyboard/keyboard.h"

namespace {

bool types_text(signed char key)
{
    return key >= KEY_SPACE || key == KEY_TAB || key == KEY_RETURN ||
           key == KEY_SPECIAL_INSERT;
}

} // namespace

void apply_key_hint(void)
{
    int mode = editing_setup.key_hint;
    bool wanted = mode == KEY_HINT_ON || (mode == KEY_HINT_FIRST && !editing.key_hint_dropped);
    win_set_key_hint(wanted ? editing_setup.key_hint_text : nullptr);
}

void note_key_for_hint(signed char key)
{
    if (editing.key_hint_dropped || types_text(key))
        return;
    editing.key_hint_dropped = true;
    if (editing_setup.key_hint == KEY_HINT_FIRST)
        apply_key_hint();
}
