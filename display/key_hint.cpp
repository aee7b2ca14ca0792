// The key hint: one row at the bottom of the screen that names the keys a
// newcomer needs, in reverse video.  While it is shown the row is its own:
// the windows are laid out above it (windows_bottom_row), so no text hides
// under it, and the update draws it whenever its row is to be drawn anew.
// A screen too small to spare the row shows no hint.  What the hint says
// and when it is shown is decided above (the editing loop's settings).
#include "display/display.h"

#include <string>

namespace {

constexpr int LEAST_SCREEN_ROWS = 6; // a screen smaller than this shows no hint

std::string hint_text; // the hint wanted; empty: none

} // namespace

int key_hint_rows(int screen_rows)
{
    return !hint_text.empty() && screen_rows >= LEAST_SCREEN_ROWS ? 1 : 0;
}

int windows_bottom_row(void)
{
    return display.rows - key_hint_rows(display.rows);
}

int key_hint_row(void)
{
    return key_hint_rows(display.rows) ? display.rows : 0;
}

void win_set_key_hint(const char* text)
{
    std::string wanted = text ? text : "";
    if (wanted == hint_text)
        return;
    int before = windows_bottom_row();
    hint_text = wanted;
    int after = windows_bottom_row();
    if (after != before && windows.count > 0 && windows.current >= 0) {
        // The windows give the row up or take it back: the last window
        // just grows by it when it can, else they are laid out anew.
        if (after > before && !windows.table[windows.count - 1].hidden) {
            win_extend_last(after);
        } else {
            win_fit_screen(display.rows, display.columns);
            hint_repaint();
        }
    }
    if (key_hint_row() > 0)
        hint_screen_row(key_hint_row());
}

void draw_key_hint(void)
{
    int row = key_hint_row();
    if (row <= 0)
        return;
    term_move_screen(row, 1);
    term_reverse_on();
    term_put(hint_text.c_str());
    term_reverse_off();
    if (static_cast<int>(hint_text.size()) < display.columns)
        term_clear_eol();
}

void reset_key_hint(void)
{
    hint_text.clear();
}
