// The terminal's own key strings from its terminfo entry (the ncurses
// library's database), offered by the configuration wizard as the default
// answers.  The entry describes the keys as they are sent in keypad
// transmit mode; where that mode turns on the cursor keys' application
// mode (CSI ? 1 h), which the editor leaves off, a cursor key (and Home and
// End) sends CSI and the letter instead of SS3 and the letter, and that is
// what is answered.  Only this file includes the library's header: its
// capability names are macros.
#include "keyboard/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <curses.h>
#include <term.h>

namespace {

std::string loaded_name; // the entry set up last; empty: none
bool loaded = false;     // whether it was found

bool load_entry(const char* terminal)
{
    if (loaded_name == terminal)
        return loaded;
    if (cur_term) {
        del_curterm(cur_term);
        cur_term = nullptr;
    }
    int error = 0;
    loaded = setupterm(const_cast<char*>(terminal), STDERR_FILENO, &error) == OK;
    loaded_name = terminal;
    return loaded;
}

const char* capability_text(const char* capability)
{
    char* text = tigetstr(const_cast<char*>(capability));
    if (text == nullptr || text == reinterpret_cast<char*>(-1))
        return nullptr;
    return text;
}

} // namespace

int terminfo_key_string(const char* terminal, const char* capability, char* out, int size)
{
    if (!terminal || !*terminal || !load_entry(terminal))
        return -1;
    const char* text = capability_text(capability);
    if (!text || !*text)
        return -1;
    int length = static_cast<int>(strlen(text));
    if (length >= size)
        return -1;
    memcpy(out, text, static_cast<size_t>(length) + 1);
    const char* transmit = capability_text("smkx");
    if (transmit && strstr(transmit, "\033[?1h") && length == 3 && out[0] == '\033' &&
        out[1] == 'O' && strchr("ABCDHF", out[2]))
        out[1] = '[';
    return length;
}
