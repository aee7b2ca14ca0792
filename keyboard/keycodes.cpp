// The key-code name table: one name for every key code, used wherever keys
// are named (key definitions, their files, the configuration wizard).  The
// names are fixed: definitions and journals store codes as numbers, and the
// wizard asks for the keypad keys in this order.
#include "keyboard/keyboard.h"

#include <cstdio>
#include <cstring>

static const char* const keypad_names[KEYPAD_KEYS] = {
    "move-up", "move-down", "move-right", "move-left",
    "move-by-line", "move-by-word", "move-to-end-of-line", "move-by-character",
    "set-direction-forward", "set-direction-backward", "kill", "move-by-page",
    "move-by-section", "append", "delete-word", "delete-character",
    "select", "enter", "gold", "set-copy",
    "find-next", "delete-line", "open-line", "change-case",
    "delete-to-end-of-line", "special-insert", "move-to-end-of-file",
    "move-to-top-of-file", "unkill", "enter-command", "word-fill",
    "replace", "undelete-word", "undelete-character", "unselect",
    "substitute", "gold-gold", "window-command", "find",
    "undelete-line", "return-to-spot", "mark-spot", "scroll-right",
    "scroll-left",
};

// Names indexed by key code + 128, built once.
static char name_text[256][24];

static void build_names(void)
{
    for (int code = -128; code < 128; code++) {
        char* name = name_text[code + 128];
        size_t size = sizeof name_text[0];
        if (code <= KEY_GOLD_Z)
            snprintf(name, size, "gold-%c", 'A' + (code + 128));
        else if (code <= KEY_EXTRA_1)
            snprintf(name, size, "extra-key-%d", -44 - code);
        else if (code < 0)
            snprintf(name, size, "%s", keypad_names[-code - 1]);
        else if (code == KEY_RETURN)
            snprintf(name, size, "return");
        else if (code == KEY_UNDO)
            snprintf(name, size, "undo");
        else if (code == KEY_REDO)
            snprintf(name, size, "redo");
        else if (code < 32)
            snprintf(name, size, "^%c", code + 64);
        else if (code == KEY_SPACE)
            snprintf(name, size, "space");
        else if (code == KEY_DELETE)
            snprintf(name, size, "delete");
        else
            snprintf(name, size, "%c", code);
    }
}

static void ensure_names(void)
{
    static bool built = false;
    if (!built) {
        build_names();
        built = true;
    }
}

const char* key_name(int code)
{
    ensure_names();
    signed char byte = static_cast<signed char>(code);
    return name_text[byte + 128];
}

bool key_code_of_name(const char* name, signed char* code)
{
    ensure_names();
    for (int index = 0; index < 256; index++) {
        if (strcmp(name_text[index], name) == 0) {
            *code = static_cast<signed char>(index - 128);
            return true;
        }
    }
    // "undo" and "redo" were "^_" and "^^": files that name them so still load.
    if (name[0] == '^' && (name[1] == '_' || name[1] == '^') && !name[2]) {
        *code = static_cast<signed char>(name[1] - 64);
        return true;
    }
    return false;
}
