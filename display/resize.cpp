// The screen following the terminal's size.  When the terminal's size
// changes, the windows are laid out again on the new rows, each keeping its
// share of them and at least its title row and one text row; windows that
// no longer fit are closed from the last one up, as the window command
// closes them (the bookmark written), except that a window whose buffer was
// changed is never closed here: its text would be lost.  Each window keeps
// its cursor on the same character, its top line moving so that the
// cursor's line stays in view.  Then the shadow screen takes the new size
// and everything is painted again.
#include "display/display.h"
#include "display/console.h"
#include "buffer/buffer.h"

namespace {

constexpr int LEAST_ROWS = 2; // a title row and one text row

int rows_with_title(const window_view& v)
{
    return v.last_row - v.first_row + 2;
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
void place_window(window_record* r, int first, int last)
{
    window_view& v = r->view;
    int down = v.cursor_row - v.first_row; // rows from the window's top to the cursor
    v.first_row = first;
    v.last_row = last;
    zone_rows zone = win_zone(first, last);
    v.zone_top = zone.top;
    v.zone_bottom = zone.bottom;
    line_record* head = r->head;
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

} // namespace

void win_fit_screen(int rows, int columns)
{
    if (rows < LEAST_ROWS)
        rows = LEAST_ROWS;
    if (columns < 1)
        columns = 1;
    if (model.window_count == 0 || model.current_window < 0) {
        term_allocate_screen(rows, columns);
        term_clear_screen();
        return;
    }
    save_window_state();
    for (int w = model.window_count - 1; w >= 1 && LEAST_ROWS * model.window_count > rows; w--)
        if (!model.window_table[w].modified)
            win_close(w);
    save_window_state();
    set_pending_rows(0, 0); // everything is drawn again
    int count = model.window_count;
    int total = rows > LEAST_ROWS * count ? rows : LEAST_ROWS * count;
    int old[MAX_WINDOWS], h[MAX_WINDOWS];
    for (int w = 0; w < count; w++)
        old[w] = rows_with_title(model.window_table[w].view);
    share_rows(old, count, total, h);
    int row = 1; // the title row of the next window
    for (int w = 0; w < count; w++) {
        place_window(&model.window_table[w], row + 1, row + h[w] - 1);
        row += h[w];
    }
    term_allocate_screen(total, columns);
    for (int w = 0; w < count; w++)
        win_bottom_line(w);
    load_window_state(model.current_window);
    win_bottom_line(model.current_window);
    win_repaint_all();
    term_set_region(view.first_row, view.last_row);
    term_move(view.cursor_row, view.cursor_column);
}

void win_follow_terminal(void)
{
    int rows = 0, columns = 0;
    con_current_size(&rows, &columns);
    if (rows != model.screen_rows || columns != model.screen_columns) {
        win_fit_screen(rows, columns);
    } else if (model.window_count > 0 && model.current_window >= 0) {
        // The same size: only what the terminal shows may have changed.
        win_repaint_all();
        term_set_region(view.first_row, view.last_row);
        term_move(view.cursor_row, view.cursor_column);
    } else {
        term_clear_screen();
    }
    term_flush();
}
