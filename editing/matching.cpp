// The matching-character display: after a bracket of the "parenthesis
// pairs" setting is typed, its partner is shown in reverse video until the
// next key.  A closer looks back for its opener, an opener ahead for its
// closer, counting the pairs nested between; quotes and comments are not
// taken into account.  Only what the window shows is searched: the scan
// stops at the window's first (or last) row, and after MATCH_SCAN_LIMIT
// bytes, so a window of very long lines costs a bounded time too.  What is
// shown goes through the display (show_matching_cell); nothing here draws.
#include "editing/editing.h"
#include "display/display.h"

namespace {

constexpr long long MATCH_SCAN_LIMIT = 1LL << 20; // bytes one scan reads at most

// The partner's place: a line on the window and an offset in it.
struct partner_place {
    const line_record* line;
    int offset;
    int row;
};

// Looks from the bracket just typed (direction -1: a closer, before the
// cursor; +1: an opener) for the bracket `wanted` that pairs with it,
// counting the nested pairs (`same`, the typed kind, opens one more).
bool find_partner(char wanted, char same, int direction, partner_place* found)
{
    const line_record* line = view.current_line;
    int row = view.cursor_row;
    int from = direction < 0 ? view.cursor_offset - 2 : view.cursor_offset;
    int depth = 1;
    long long read = 0;
    for (;;) {
        for (int i = from; i >= 0 && i < line->length; i += direction) {
            if (++read > MATCH_SCAN_LIMIT)
                return false;
            char c = line->text[i];
            if (c == same)
                depth++;
            else if (c == wanted && --depth == 0) {
                *found = {line, i, row};
                return true;
            }
        }
        line = direction < 0 ? line->prev : line->next;
        row += direction;
        if (line == windows.current_head || row < view.first_row || row > view.last_row)
            return false;
        from = direction < 0 ? line->length - 1 : 0;
    }
}

} // namespace

void show_matching(char opener, char closer, int direction)
{
    if (editing.matching_display_off || model.hex_display ||
        view.current_line == windows.current_head || view.cursor_offset < 1)
        return;
    partner_place found;
    bool got = direction < 0 ? find_partner(opener, closer, -1, &found)
                             : find_partner(closer, opener, 1, &found);
    if (!got)
        return;
    show_matching_cell(windows.current, found.row, column_of_offset(found.line, found.offset),
                       found.line->text[found.offset]);
}

void clear_matching(void)
{
    clear_matching_cell();
}

void switch_matching_display(void)
{
    editing.matching_display_off = !editing.matching_display_off;
}
