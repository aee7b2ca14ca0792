// Scripted keyboard bytes for in-process tests of the editing loop.
#include "tests/support/key_script.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Feeds the bytes of this shared record to whoever calls scripted_byte, which first keeps a copy
// of the screen.
key_script script;

std::vector<std::string> shadow_rows(void)
{
    screen_view view = term_view();
    std::vector<std::string> rows;
    for (int r = 0; r < view.rows; r++) {
        std::string row(view.chars + r * view.columns, static_cast<size_t>(view.columns));
        // A blank row finds nothing, and npos + 1 wraps to 0, so the whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

std::string shadow_text(void)
{
    std::string text;
    for (const std::string& row : shadow_rows())
        text += row + "\n";
    return text;
}

int scripted_byte(void)
{
    script.screens.push_back(shadow_rows());
    if (script.position < script.bytes.size())
        return static_cast<unsigned char>(script.bytes[script.position++]);
    // QUIT of a changed buffer asks first: "y".
    static const char way_out[] = "\r\x1aquit\ry\r";
    if (++script.starved > 200)
        abort();
    if (script.starved == 1)
        ADD_FAILURE() << "the editor wanted more keys";
    return way_out[(script.starved - 1) % (sizeof way_out - 1)];
}
