// The screen following the terminal's size.  When the terminal's size
// changes, the windows are laid out again on the new rows, each keeping its
// share of them and at least its title row and one text row.  Windows that
// no longer fit are hidden, from the last one up (never the current one):
// they keep their place in the table, their buffers and their views, and
// come back in their order, at their share, when the screen has room for
// them again.  Each window keeps its cursor on the same character, its top
// line moving so that the cursor's line stays in view; a window scrolled
// sideways because the screen was too narrow for its cursor goes back to
// its first column when the cursor fits again.  Then the shadow screen
// takes the new size and everything is painted again.
#include "display/display.h"
#include "display/console.h"

namespace {

constexpr int LEAST_ROWS = 2; // a title row and one text row

int rows_with_title(const window_view* v)
{
    return v->last_row - v->first_row + 2;
}

// h[i] / old[i] against h[j] / old[j]: which window has more of its share.
bool larger_share(const int* h, const int* old, int i, int j)
{
    return static_cast<long long>(h[i]) * old[j] > static_cast<long long>(h[j]) * old[i];
}

// New heights (title included) for the windows, in proportion to the old
// ones, summing to total.
void share_rows(const int* old, int count, int total, int* h)
{
    int old_total = 0;
    for (int i = 0; i < count; i++)
        old_total += old[i];
    if (old_total <= 0)
        old_total = 1;
    int given = 0;
    for (int i = 0; i < count; i++) {
        h[i] = static_cast<int>(static_cast<long long>(old[i]) * total / old_total);
        if (h[i] < LEAST_ROWS)
            h[i] = LEAST_ROWS;
        given += h[i];
    }
    while (given > total) { // the least the windows keep took rows: from the best served
        int best = -1;
        for (int i = 0; i < count; i++)
            if (h[i] > LEAST_ROWS && (best < 0 || larger_share(h, old, i, best)))
                best = i;
        if (best < 0)
            break;
        h[best]--;
        given--;
    }
    while (given < total) { // rounding left rows: to the worst served
        int worst = 0;
        for (int i = 1; i < count; i++)
            if (larger_share(h, old, worst, i))
                worst = i;
        h[worst]++;
        given++;
    }
}

// A window on its new rows: the cursor's line stays where it was in the
// window as far as the window allows, and a window whose buffer ends above
// its last row shows the lines above instead.
void place_window(int w, int first, int last, int columns)
{
    window_view& v = *view_of_window(w);
    int down = v.cursor_row - v.first_row; // rows from the window's top to the cursor
    v.first_row = first;
    v.last_row = last;
    zone_rows zone = win_zone(first, last);
    v.zone_top = zone.top;
    v.zone_bottom = zone.bottom;
    if (v.cursor_column < columns)
        v.left_column = 1; // the cursor fits without a sideways scroll
    line_record* head = windows.table[w].head;
    if (!head || !v.current_line)
        return;
    int want = first + (down > 0 ? down : 0);
    if (want > last)
        want = v.zone_bottom;
    line_record* top = v.current_line;
    int back = 0;
    while (back < want - first && top != head->next) {
        top = top->prev;
        back++;
    }
    int below = 0; // lines from top before the end of the buffer
    for (const line_record* line = top; line != head && below <= last - first; line = line->next)
        below++;
    int room = last - (first + below); // rows left empty under the end-of-buffer row
    while (room > 0 && top != head->next) {
        top = top->prev;
        back++;
        room--;
    }
    v.top_line = top;
    v.cursor_row = first + back;
}

// Which windows the rows can show: every window while there is room for
// all, else the current one and, in table order, as many others as fit.
// True when a window comes back that was hidden.
bool choose_shown(int rows)
{
    int fit = rows / LEAST_ROWS;
    if (fit < 1)
        fit = 1;
    int others = fit - 1;
    bool returning = false;
    for (int w = 0; w < windows.count; w++) {
        bool shown = w == windows.current || others > 0;
        if (shown && w != windows.current)
            others--;
        returning = returning || (shown && windows.table[w].hidden);
        window_set_hidden(w, !shown);
    }
    return returning;
}

} // namespace

void win_fit_screen(int rows, int columns)
{
    if (rows < LEAST_ROWS)
        rows = LEAST_ROWS;
    if (columns < 1)
        columns = 1;
    if (windows.count == 0 || windows.current < 0) {
        term_allocate_screen(rows, columns);
        term_clear_screen();
        return;
    }
    set_pending_rows(0, 0); // everything is drawn again
    int total = rows - key_hint_rows(rows); // the windows' rows
    // Windows coming back share the rows equally with the others: the
    // rows they had before say nothing about this screen.
    bool returning = choose_shown(total);
    int shown[MAX_WINDOWS], old[MAX_WINDOWS], h[MAX_WINDOWS];
    int count = 0;
    for (int w = 0; w < windows.count; w++) {
        if (windows.table[w].hidden)
            continue;
        shown[count] = w;
        old[count] = returning ? 1 : rows_with_title(view_of_window(w));
        count++;
    }
    share_rows(old, count, total, h);
    int row = 1; // the title row of the next window
    for (int i = 0; i < count; i++) {
        place_window(shown[i], row + 1, row + h[i] - 1, columns);
        row += h[i];
    }
    term_allocate_screen(rows, columns);
    for (int i = 0; i < count; i++)
        win_bottom_line(shown[i]);
}

void win_show_current(void)
{
    if (windows.current >= 0 && windows.table[windows.current].hidden)
        win_fit_screen(display.rows, display.columns);
}

bool any_window_hidden(void)
{
    for (int w = 0; w < windows.count; w++)
        if (windows.table[w].hidden)
            return true;
    return false;
}

void win_follow_terminal(void)
{
    int rows = 0, columns = 0;
    con_current_size(&rows, &columns);
    if (rows != display.rows || columns != display.columns)
        win_fit_screen(rows, columns);
    else if (windows.count > 0 && windows.current >= 0)
        hint_repaint(); // the same size: only what the terminal shows may have changed
    else
        term_clear_screen();
    display_update();
    term_flush();
}
