// Window layout: where the windows stand on the screen.  Opening a window
// splits the last one (or takes rows from the windows above it), closing
// one gives its rows to its neighbours, growing and shrinking the current
// one moves rows between it and the others.  The windows follow each other
// without a gap: each title row is the row after the last text row of the
// window above, and the last window ends on the screen's last row (the row
// above the key hint while one is shown).
//
// The window table is the windows subsystem's; this file decides rows and
// scrolls, on each window's view (view_of_window), and records what the
// screen must do: rows moved where the terminal can move them (line
// deletion and insertion), so that only the rows coming into view are drawn
// anew at the next update.
#include "display/display.h"

#include <climits>

namespace {

constexpr int KEPT_ROWS = 3; // rows a window keeps when others take rows from it

int rows_of(const window_view* v)
{
    return v->last_row - v->first_row + 1;
}

int spare_of(int w)
{
    int spare = rows_of(view_of_window(w)) - KEPT_ROWS;
    return spare > 0 ? spare : 0;
}

void set_zone(window_view* v)
{
    zone_rows zone = win_zone(v->first_row, v->last_row);
    v->zone_top = zone.top;
    v->zone_bottom = zone.bottom;
}

// bottom_line and zone after the window's rows changed.
void refit(int w)
{
    win_bottom_line(w);
    set_zone(view_of_window(w));
}

// The window moves d rows down the screen with its text.
void move_rows(int w, int d)
{
    window_view* v = view_of_window(w);
    v->first_row += d;
    v->last_row += d;
    v->zone_top += d;
    v->zone_bottom += d;
    v->cursor_row += d;
}

// A window that lost rows at its bottom follows its cursor: scrolled up so
// the cursor row is back in its zone.
void follow_cursor_up(int w)
{
    window_view* v = view_of_window(w);
    if (v->cursor_row > v->zone_bottom)
        v->cursor_row -= scroll_window_up(w, v->cursor_row - v->zone_bottom);
}

// Window w (the one above a closed window) extends its last row: it draws
// the rows it gained, keeps its cursor in the zone upwards and fills its
// end.
void extend_to(int w, int new_last)
{
    window_view* v = view_of_window(w);
    int old_last = v->last_row;
    v->last_row = new_last;
    refit(w);
    hint_rows(w, old_last + 1, v->last_row);
    if (v->cursor_row < v->zone_top)
        v->cursor_row += scroll_window_down(w, v->zone_top - v->cursor_row);
    fill_end_of_window(w);
}

// The window below a closed window takes its title to row m and the rows
// between as its own top rows.
void raise_below(int w, int m)
{
    window_view* v = view_of_window(w);
    int gained = v->first_row - (m + 1);
    v->first_row = m + 1;
    set_zone(v);
    hint_title(w);
    const line_record* first_line = windows.table[w].head->next;
    int moved = 0;
    while (moved < gained && v->top_line != first_line) {
        v->top_line = v->top_line->prev;
        moved++;
    }
    if (moved == gained) {
        hint_rows(w, v->first_row, v->first_row + gained - 1);
    } else {
        win_bottom_line(w);
        v->cursor_row -= gained - moved;
        hint_rows(w, v->first_row, v->last_row);
    }
    if (v->cursor_row > v->zone_bottom)
        v->cursor_row -= scroll_window_up(w, v->cursor_row - v->zone_bottom);
    fill_end_of_window(w);
}

// A neighbour of a shrunk window has grown: drawn, and filled when its
// buffer ends above its last row.
void show_grown(int w)
{
    hint_window(w);
    if (!view_of_window(w)->bottom_line)
        fill_end_of_window(w);
}

// Rows for a new window at the bottom: the last window is split in two, or,
// when it is too small for that, rows come from the windows above it (top
// down, each keeping KEPT_ROWS; the windows below each giver move up).
// Answers the rows the new window takes, its title included.
int make_room(int last)
{
    window_view* lv = view_of_window(last);
    int a = (lv->last_row - lv->first_row + 2) / 2;
    if (a > 3)
        return a;
    int wanted = 6 - (lv->last_row - lv->first_row);
    for (int w = 0; w < last && wanted > 0; w++) {
        int g = spare_of(w);
        if (g > wanted)
            g = wanted;
        if (g <= 0)
            continue;
        window_view* v = view_of_window(w);
        hint_move(v->last_row - g + 1, windows_bottom_row(), g);
        v->last_row -= g;
        refit(w);
        for (int below = w + 1; below <= last; below++)
            move_rows(below, -g);
        follow_cursor_up(w);
        wanted -= g;
    }
    return 4;
}

} // namespace

bool win_can_open(void)
{
    if (windows.count < 1 || windows.count >= MAX_WINDOWS)
        return false;
    for (int w = 0; w < windows.count; w++)
        if (windows.table[w].hidden)
            return false; // the screen is too small for the windows open
    int last = windows.count - 1;
    int rows = rows_of(view_of_window(last));
    if ((rows + 1) / 2 > 3)
        return true; // the last window is split in two
    int available = 0;
    for (int w = 0; w < last; w++)
        available += spare_of(w);
    int wanted = 7 - rows;
    int got = available < wanted ? available : wanted;
    // The new window takes 4 rows (its title and 3 text rows) from the
    // last window, which must keep its title and a text row.
    return rows + got >= 5;
}

int win_open_first(line_record* head, const char* name, int kind, bool is_directory)
{
    window_spec spec = {head, name, kind, is_directory, 2, windows_bottom_row()};
    int w = window_create(spec);
    if (w < 0)
        return -1;
    load_window_state(w);
    win_bottom_line(w);
    hint_repaint();
    return w;
}

int win_open(const char* title, line_record* head, int kind)
{
    if (!head || !win_can_open()) {
        note_failure();
        return -1;
    }
    mark_remove();
    int last = windows.count - 1;
    window_view* lv = view_of_window(last);
    int shown_to = lv->last_row; // the last window's text is on the screen down to here
    int a = make_room(last);
    if (a == 4)
        shown_to = lv->last_row;
    lv->last_row = windows_bottom_row() - a;
    refit(last);
    // Rows taken from above beyond what the new window needs are the last
    // window's own now: they came up blank.
    if (lv->last_row > shown_to)
        hint_rows(last, shown_to + 1, lv->last_row);
    if (lv->cursor_row > lv->zone_bottom)
        lv->cursor_row -= scroll_window_up(last, lv->cursor_row - lv->zone_bottom);

    window_spec spec = {head, title, kind, false, windows_bottom_row() - a + 2,
                        windows_bottom_row()};
    int index = window_create(spec);
    if (index < 0)
        return -1;
    win_bottom_line(index);
    load_window_state(index);
    hint_window(index);
    return index;
}

void win_close(int window)
{
    if (window < 1 || window >= windows.count)
        return;
    int last = windows.count - 1;
    int was_current = windows.current;
    // Every case but this one makes another window current, which drops
    // the select range; when the closed window is current the range lies in
    // the buffer about to be freed.
    if (!(window == last && windows.current == window - 1))
        mark_remove();
    const window_view* closed = view_of_window(window);
    int first = closed->first_row;
    int final_row = closed->last_row;
    if (was_current == window)
        set_pending_rows(0, 0);
    window_close(window); // the bookmark written, the window freed, the later ones up one

    if (window == last) {
        extend_to(window - 1, windows_bottom_row());
    } else {
        int m = (first + final_row) / 2;
        extend_to(window - 1, m - 1);
        raise_below(window, m); // the window that was below, one index up now
    }
    if (windows.current < 0)
        load_window_state(was_current >= window ? was_current - 1 : was_current);
}

void win_extend_last(int last)
{
    if (windows.count > 0 && view_of_window(windows.count - 1)->last_row < last)
        extend_to(windows.count - 1, last);
}

void win_grow(int n)
{
    if (n < 0) {
        win_shrink(n == INT_MIN ? INT_MAX : -n);
        return;
    }
    if (windows.count <= 1 || windows.current < 0 || n == 0)
        return;
    redraw_pending_rows();
    int c = windows.current;
    int above = 0, below = 0;
    for (int w = 0; w < windows.count; w++) {
        if (w < c)
            above += spare_of(w);
        else if (w > c)
            below += spare_of(w);
    }
    if (n > above + below)
        n = above + below;
    if (n == 0)
        return;
    int up = n / 2;
    int down = n - up;
    if (below < down) {
        down = below;
        up = n - below;
    }
    if (above < up) {
        up = above;
        down = n - above;
    }
    window_view* cv = &view;

    // From above, the nearest window first.  Deleting the giver's bottom
    // rows inside a region that ends at the current window's last row moves
    // the windows in between and the current window up, and leaves the
    // current window's new bottom rows blank; the windows below stay.
    for (int w = c - 1; w >= 0 && up > 0; w--) {
        int g = spare_of(w);
        if (g > up)
            g = up;
        if (g <= 0)
            continue;
        window_view* v = view_of_window(w);
        hint_move(v->last_row - g + 1, cv->last_row, g);
        v->last_row -= g;
        refit(w);
        for (int between = w + 1; between < c; between++)
            move_rows(between, -g);
        cv->first_row -= g;
        cv->cursor_row -= g;
        follow_cursor_up(w);
        up -= g;
    }

    // From below, the last window first: the rows from just below the
    // current window to the giver's last row move down.
    for (int w = windows.count - 1; w > c && down > 0; w--) {
        int g = spare_of(w);
        if (g > down)
            g = down;
        if (g <= 0)
            continue;
        window_view* v = view_of_window(w);
        hint_move(cv->last_row + 1, v->last_row, -g);
        v->first_row += g;
        v->cursor_row += g;
        refit(w);
        for (int between = c + 1; between < w; between++)
            move_rows(between, g);
        cv->last_row += g;
        follow_cursor_up(w);
        down -= g;
    }

    refit(c);
    hint_window(c);
    keep_cursor_in_zone();
    fill_window_end();
}

void win_shrink(int n)
{
    if (n < 0) {
        win_grow(n == INT_MIN ? INT_MAX : -n);
        return;
    }
    if (windows.count <= 1 || windows.current < 0 || n == 0)
        return;
    if (view.last_row - view.first_row + 1 <= KEPT_ROWS)
        return;
    redraw_pending_rows();
    int c = windows.current;
    window_view* cv = &view;
    int room = rows_of(cv) - KEPT_ROWS;
    if (n > room)
        n = room;
    int up, down;
    if (c == 0) {
        up = 0;
        down = n;
    } else if (c == windows.count - 1) {
        up = n;
        down = 0;
    } else {
        up = n / 2;
        down = n - up;
    }
    if (up > 0) {
        window_view* v = view_of_window(c - 1);
        v->last_row += up;
        refit(c - 1);
        cv->first_row += up;
    }
    if (down > 0) {
        // The window below moves up with its text: the terminal moves its
        // title and rows, so that drawing it writes only its new bottom rows.
        window_view* v = view_of_window(c + 1);
        int new_last = cv->last_row - down;
        hint_move(new_last + 1, v->last_row, down);
        cv->last_row = new_last;
        v->first_row -= down;
        v->cursor_row -= down;
        refit(c + 1);
    }
    if (up > 0)
        show_grown(c - 1);
    if (down > 0)
        show_grown(c + 1);

    // The current window puts its cursor line in the middle of its zone.
    set_zone(cv);
    cv->cursor_row = (cv->zone_top + cv->zone_bottom) / 2;
    const line_record* first_line = windows.current_head->next;
    line_record* top = cv->current_line;
    int steps = 0;
    int wanted = cv->cursor_row - cv->first_row;
    while (steps < wanted && top != first_line) {
        top = top->prev;
        steps++;
    }
    cv->top_line = top;
    cv->cursor_row = cv->first_row + steps;
    refit(c);
    hint_window(c);
    fill_window_end();
}

int spare_window_rows(void)
{
    int spare = 0;
    for (int w = 0; w < windows.count; w++)
        spare += spare_of(w);
    return spare;
}
