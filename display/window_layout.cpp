// Window layout and redraw.
//
// This file places the windows on the screen (opening one by splitting the
// last, closing one, growing and shrinking the current one), draws a window's
// title row and text rows, scrolls the current window by whole lines, and
// shows the select-range marker.  The windows follow each other without a gap:
// each title row is the row after the last text row of the window above, and
// the last window ends on the screen's last row.
//
// Drawing walks only the lines shown and renders only the rows drawn;
// scrolling walks only the lines it moves and lets the terminal move the rows
// that stay (line deletion and insertion inside the window's region), so that
// only the rows coming into view are written.  The current window is read
// through the working copies, every other window through its record; while a
// layout changes, the records are the truth and a window is loaded only to be
// scrolled or filled.
#include "display/display.h"
#include "buffer/buffer.h"
#include "files/files.h"
#include "journal/journal.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int KEPT_ROWS = 3; // rows a window keeps when others take rows from it
const char DEFINING_TITLE[] = "Defining key...";
const char JOURNAL_OFF_TITLE[] = "[journal off] ";

struct window_display_state {
    int pending_first;   // first row highlighted for the select range; 0: none
    int pending_last;    // last highlighted row
    int defining_window; // window titled "Defining key..." while a key
                         // definition is recorded; -1: none
};

window_display_state display = {0, 0, -1};

// The line head a window shows: for the current window the current head,
// which a command may have just replaced.
line_record* head_of(int w)
{
    return w == model.current_window ? model.current_head : model.window_table[w].head;
}

// The display column at screen column 1 of a view.
int left_of(const window_view& v)
{
    return v.left_column < 1 ? 1 : v.left_column;
}

bool valid_window(int w)
{
    return w >= 0 && w < model.window_count;
}

// term_move takes a text column of the current window; this takes a screen
// column, whichever window is being drawn.
void move_screen(int row, int column)
{
    term_move(row, column + view.left_column - 1);
}

// To column 1 of the row after `row`: a newline where that cannot scroll.
void next_row(int row)
{
    if (row == term_view().region_bottom || row >= model.screen_rows)
        move_screen(row + 1, 1);
    else
        term_newline();
}

int eob_marker_length(void)
{
    const char* marker = terminal.strings[TS_EOB_MARKER];
    return marker ? static_cast<int>(strlen(marker)) : 0;
}

// The select-range marker character for a position of the buffer `head`,
// drawn in reverse video at the screen cursor.
void draw_marker(const line_record* head, const line_record* line, int offset)
{
    term_reverse_on();
    term_put(mark_text(head, line, offset));
    term_reverse_off();
}

// One text row from column 1 of the row the cursor is on; left is the
// display column shown at screen column 1.
void draw_line(const line_record* head, int left, const line_record* line, int row)
{
    if (line->flags & LINE_MARKED)
        term_reverse_on();
    char* text = nullptr;
    int shown = render_span(line, left, model.screen_columns, &text);
    if (shown > 0)
        term_put(text);
    if (shown < model.screen_columns)
        term_clear_eol();
    term_reverse_off();
    if (line != model.select_line)
        return;
    int offset = model.select_offset < line->length ? model.select_offset : line->length;
    int column = column_of_offset(line, offset) - (left - 1);
    if (column >= 1 && column <= model.screen_columns) {
        move_screen(row, column);
        draw_marker(head, line, offset);
    }
}

// The row after the buffer's last line.
void draw_end_row(const line_record* head, int left, int row)
{
    if (left != 1) {
        term_clear_eol();
        return;
    }
    term_put_eob_marker();
    if (eob_marker_length() < model.screen_columns)
        term_clear_eol();
    if (model.select_line == head) {
        move_screen(row, 1);
        draw_marker(head, head, 0);
    }
}

void draw_rows(int w, int r1, int r2)
{
    const line_record* head = head_of(w);
    if (!head)
        return;
    const window_view& v = *view_of_window(w);
    if (r1 < v.first_row)
        r1 = v.first_row;
    if (r2 > v.last_row)
        r2 = v.last_row;
    if (r1 > r2)
        return;
    bool saved_hex = model.hex_display;
    model.hex_display = model.window_table[w].buffer_kind == KIND_HEX;
    const line_record* line = v.top_line ? v.top_line : head->next;
    int left = left_of(v);
    int row = v.first_row;
    while (row < r1 && line != head) {
        line = line->next;
        row++;
    }
    bool ended = row < r1; // the end-of-buffer row lies above r1
    term_reverse_off();
    move_screen(r1, 1);
    for (row = r1; row <= r2; row++) {
        if (row > r1)
            next_row(row - 1);
        if (ended) {
            term_clear_eol();
        } else if (line != head) {
            draw_line(head, left, line, row);
            line = line->next;
        } else {
            draw_end_row(head, left, row);
            ended = true;
        }
    }
    model.hex_display = saved_hex;
}

void draw_title(int w, int row)
{
    if (!term_output_enabled() || row < 1)
        return;
    const char* title = win_title(w);
    move_screen(row, 1);
    term_reverse_on();
    term_put(title);
    term_reverse_off();
    if (static_cast<int>(strlen(title)) < model.screen_columns)
        term_clear_eol();
}

// The highlighted rows moved with the text by d rows; rows pushed out of
// the window are no longer shown.
void shift_pending(int d)
{
    if (display.pending_first <= 0)
        return;
    int first = display.pending_first + d;
    int last = display.pending_last + d;
    if (first < view.first_row)
        first = view.first_row;
    if (last > view.last_row)
        last = view.last_row;
    set_pending_rows(first, last);
}

// ---------------------------------------------------------------------------
// Window records during a layout change

window_record* record(int w)
{
    return &model.window_table[w];
}

int rows_of(const window_view* v)
{
    return v->last_row - v->first_row + 1;
}

int spare_of(const window_record* r)
{
    int spare = rows_of(&r->view) - KEPT_ROWS;
    return spare > 0 ? spare : 0;
}

line_record* bottom_of(line_record* head, line_record* top, int first, int last)
{
    line_record* line = top ? top : head->next;
    for (int row = first; row < last; row++) {
        if (line == head)
            return nullptr;
        line = line->next;
    }
    return line;
}

void set_zone(window_record* r)
{
    zone_rows zone = win_zone(r->view.first_row, r->view.last_row);
    r->view.zone_top = zone.top;
    r->view.zone_bottom = zone.bottom;
}

// bottom_line and zone after the window's rows changed.
void refit(window_record* r)
{
    r->view.bottom_line = bottom_of(r->head, r->view.top_line, r->view.first_row, r->view.last_row);
    set_zone(r);
}

// The window moves d rows down the screen with its text.
void move_rows(window_record* r, int d)
{
    r->view.first_row += d;
    r->view.last_row += d;
    r->view.zone_top += d;
    r->view.zone_bottom += d;
    r->view.cursor_row += d;
}

// Loads window w while the records are the truth.  A switch drops the select
// range; it is dropped from the current window's record first, so that its
// marker row is redrawn where the window now stands.
void make_current(int w)
{
    if (w != model.current_window && model.current_window >= 0 && model.select_line) {
        load_window_state(model.current_window);
        mark_remove();
    }
    load_window_state(w);
}

// A window that lost rows at its bottom follows its cursor (made current,
// scrolled up so the cursor row is back in its zone, and saved).
void follow_cursor_up(int w)
{
    window_record* r = record(w);
    if (r->view.cursor_row <= r->view.zone_bottom)
        return;
    make_current(w);
    view.cursor_row -= win_scroll_up(view.cursor_row - view.zone_bottom);
    save_window_state();
}

// Window w (the one above a closed window) extends its last row: it is made
// current, draws the rows it gained, keeps its cursor in the zone upwards,
// fills its end and is saved.
void extend_to(int w, int new_last)
{
    window_record* r = record(w);
    int old_last = r->view.last_row;
    r->view.last_row = new_last;
    refit(r);
    make_current(w);
    win_redraw_rows(w, old_last + 1, view.last_row);
    if (view.cursor_row < view.zone_top)
        view.cursor_row += win_scroll_down(view.zone_top - view.cursor_row);
    fill_window_end();
    save_window_state();
}

// The window below a closed window takes its title to row m and the rows
// between as its own top rows.
void raise_below(int w, int m)
{
    window_record* r = record(w);
    draw_title(w, m);
    int gained = r->view.first_row - (m + 1);
    r->view.first_row = m + 1;
    set_zone(r);
    make_current(w);
    const line_record* first_line = model.current_head->next;
    int moved = 0;
    while (moved < gained && view.top_line != first_line) {
        view.top_line = view.top_line->prev;
        moved++;
    }
    if (moved == gained) {
        win_redraw_rows(w, view.first_row, view.first_row + gained - 1);
    } else {
        win_bottom_line(w);
        view.cursor_row -= gained - moved;
        win_redraw_rows(w, view.first_row, view.last_row);
    }
    if (view.cursor_row > view.zone_bottom)
        view.cursor_row -= win_scroll_up(view.cursor_row - view.zone_bottom);
    fill_window_end();
    save_window_state();
}

// A neighbour of a shrunk window has grown: drawn, and filled when its
// buffer ends above its last row; then window c is current again.
void show_grown(int w, int c)
{
    term_set_region(1, model.screen_rows);
    win_redraw(w);
    if (record(w)->view.bottom_line)
        return;
    make_current(w);
    fill_window_end();
    save_window_state();
    make_current(c);
}

} // namespace

// ---------------------------------------------------------------------------
// The current window

void load_window_state(int index)
{
    KQ_ASSERT(index >= 0 && index < MAX_WINDOWS);
    if (index != model.current_window)
        mark_remove();
    const window_record* w = &model.window_table[index];
    model.current_window = index;
    model.current_head = w->head;
    view = w->view;
    model.hex_display = w->buffer_kind == KIND_HEX;
    term_set_region(view.first_row, view.last_row);
}

// ---------------------------------------------------------------------------
// Drawing

const char* win_title(int window)
{
    if (window == display.defining_window)
        return DEFINING_TITLE;
    if (!valid_window(window) || !model.window_table[window].file_name)
        return "";
    if (!journal_off())
        return model.window_table[window].file_name;
    // The keys typed now would be lost in a crash: every title says so
    // first, where a long name cannot push it off the screen.
    static char title[NAME_SIZE + sizeof JOURNAL_OFF_TITLE];
    snprintf(title, sizeof title, "%s%s", JOURNAL_OFF_TITLE, model.window_table[window].file_name);
    return title;
}

void win_redraw(int window)
{
    if (!term_output_enabled() || !valid_window(window))
        return;
    const window_view& v = *view_of_window(window);
    draw_title(window, v.first_row - 1);
    draw_rows(window, v.first_row, v.last_row);
    if (window == model.current_window)
        set_pending_rows(0, 0); // nothing is highlighted any more
}

void win_redraw_title(int window)
{
    if (!term_output_enabled() || !valid_window(window))
        return;
    draw_title(window, view_of_window(window)->first_row - 1);
}

void win_show_in_title(int window, const char* text)
{
    if (!term_output_enabled() || !valid_window(window))
        return;
    int row = view_of_window(window)->first_row - 1;
    if (row < 1)
        return;
    move_screen(row, 1);
    term_clear_eol();
    term_reverse_on();
    term_put(text);
    term_reverse_off();
}

void win_redraw_rows(int window, int first, int last)
{
    if (!term_output_enabled() || !valid_window(window))
        return;
    draw_rows(window, first, last);
}

void win_repaint_all(void)
{
    if (!term_output_enabled())
        return;
    // Also how a disturbed screen is put right: nothing about the
    // terminal is taken for granted.
    term_forget_terminal();
    term_clear_screen();
    set_pending_rows(0, 0);
    for (int w = 0; w < model.window_count; w++)
        win_redraw(w);
}

zone_rows win_zone(int first, int last)
{
    zone_rows zone;
    int n = last - first + 1;
    if (n <= 2) {
        zone.top = first;
        zone.bottom = last;
        return zone;
    }
    int c = n / 3;
    zone.top = first + 1 > first + c ? first + 1 : first + c;
    zone.bottom = last - 1 < last - c ? last - 1 : last - c;
    return zone;
}

void win_bottom_line(int window)
{
    if (window < 0 || window == model.current_window) {
        if (model.current_head)
            view.bottom_line =
                bottom_of(model.current_head, view.top_line, view.first_row, view.last_row);
        return;
    }
    window_record* r = valid_window(window) ? record(window) : nullptr;
    if (r && r->head)
        r->view.bottom_line =
            bottom_of(r->head, r->view.top_line, r->view.first_row, r->view.last_row);
}

// ---------------------------------------------------------------------------
// Scrolling the current window

int win_scroll_up(int n)
{
    if (!model.current_head)
        return 0;
    int k = 0;
    while (k < n && view.bottom_line && view.bottom_line != model.current_head) {
        view.top_line = view.top_line->next;
        view.bottom_line = view.bottom_line->next;
        k++;
    }
    if (k == 0 || !valid_window(model.current_window))
        return k;
    if (k > view.last_row - view.first_row) {
        win_redraw(model.current_window);
        return k;
    }
    term_set_region(view.first_row, view.last_row);
    move_screen(view.first_row, 1);
    term_delete_lines(k);
    shift_pending(-k);
    win_redraw_rows(model.current_window, view.last_row - k + 1, view.last_row);
    return k;
}

int win_scroll_down(int n)
{
    if (!model.current_head)
        return 0;
    const line_record* first_line = model.current_head->next;
    int k = 0;
    while (k < n && view.top_line != first_line) {
        view.top_line = view.top_line->prev;
        k++;
    }
    if (k > 0 && valid_window(model.current_window)) {
        if (k > view.last_row - view.first_row) {
            win_redraw(model.current_window);
        } else {
            term_set_region(view.first_row, view.last_row);
            move_screen(view.first_row, 1);
            term_insert_lines(k);
            shift_pending(k);
            win_redraw_rows(model.current_window, view.first_row, view.first_row + k - 1);
        }
    }
    win_bottom_line(model.current_window);
    return k;
}

// ---------------------------------------------------------------------------
// Layout

bool win_can_open(void)
{
    if (model.window_count < 1 || model.window_count >= MAX_WINDOWS)
        return false;
    int last = model.window_count - 1;
    int rows = rows_of(view_of_window(last));
    if ((rows + 1) / 2 > 3)
        return true; // the last window is split in two
    int available = 0;
    for (int w = 0; w < last; w++) {
        int spare = rows_of(view_of_window(w)) - KEPT_ROWS;
        if (spare > 0)
            available += spare;
    }
    int wanted = 7 - rows;
    int got = available < wanted ? available : wanted;
    // The new window takes 4 rows (its title and 3 text rows) from the
    // last window, which must keep its title and a text row.
    return rows + got >= 5;
}

void win_open(const char* title, line_record* head, int kind)
{
    if (!head || !win_can_open()) {
        note_failure();
        return;
    }
    mark_remove();
    save_window_state();
    int last = model.window_count - 1;
    window_record* lw = record(last);
    int a = (lw->view.last_row - lw->view.first_row + 2) / 2;
    int shown_to = lw->view.last_row; // the last window's text is on the screen down to here
    if (a <= 3) {
        // Too small to split: rows come from the windows above, top down,
        // each keeping KEPT_ROWS; the windows below each giver move up.
        int wanted = 6 - (lw->view.last_row - lw->view.first_row);
        for (int w = 0; w < last && wanted > 0; w++) {
            window_record* r = record(w);
            int g = spare_of(r);
            if (g > wanted)
                g = wanted;
            if (g <= 0)
                continue;
            term_set_region(1, model.screen_rows);
            move_screen(r->view.last_row - g + 1, 1);
            term_delete_lines(g);
            r->view.last_row -= g;
            refit(r);
            for (int below = w + 1; below <= last; below++)
                move_rows(record(below), -g);
            follow_cursor_up(w);
            wanted -= g;
        }
        shown_to = lw->view.last_row;
        a = 4;
    }
    lw->view.last_row = model.screen_rows - a;
    refit(lw);
    make_current(last);
    // Rows taken from above beyond what the new window needs are the last
    // window's own now: they came up blank.
    if (view.last_row > shown_to)
        win_redraw_rows(last, shown_to + 1, view.last_row);
    if (view.cursor_row > view.zone_bottom)
        view.cursor_row -= win_scroll_up(view.cursor_row - view.zone_bottom);
    save_window_state();

    int index = model.window_count;
    window_record* nw = record(index);
    memset(nw, 0, sizeof *nw);
    nw->head = head;
    nw->view.first_row = nw->view.cursor_row = model.screen_rows - a + 2;
    nw->view.last_row = model.screen_rows;
    nw->view.current_line = nw->view.top_line = head->next;
    nw->view.cursor_column = nw->view.left_column = nw->view.goal_column = 1;
    nw->buffer_kind = kind;
    nw->file_name = copy_string(title ? title : "");
    refit(nw);
    model.window_count++;
    make_current(index);
    move_screen(view.first_row, 1);
    term_clear_eos();
    win_redraw(index);
}

void win_close(int window)
{
    if (window < 1 || window >= model.window_count)
        return;
    int last = model.window_count - 1;
    int was_current = model.current_window;
    // Every case but this one makes another window current, which drops
    // the select range; when the closed window is current the range lies in
    // the buffer about to be freed.
    if (!(window == last && model.current_window == window - 1))
        mark_remove();
    save_window_state();
    write_bookmark(window);
    window_record* closed = record(window);
    int first = closed->view.first_row;
    int final_row = closed->view.last_row;
    if (model.current_window == window) {
        set_pending_rows(0, 0);
        model.current_window = -1; // its working copies point into the freed buffer
    }
    free_window(closed);

    if (window == last) {
        extend_to(window - 1, model.screen_rows);
    } else {
        int m = (first + final_row) / 2;
        extend_to(window - 1, m - 1);
        raise_below(window + 1, m);
    }
    for (int w = window; w < model.window_count - 1; w++)
        model.window_table[w] = model.window_table[w + 1];
    memset(&model.window_table[model.window_count - 1], 0, sizeof model.window_table[0]);
    model.window_count--;

    // The window loaded last was saved, so loading from the record is exact.
    int now = was_current >= window ? was_current - 1 : was_current;
    load_window_state(now);
    term_move(view.cursor_row, view.cursor_column);
}

void win_grow(int n)
{
    if (n < 0) {
        win_shrink(n == INT_MIN ? INT_MAX : -n);
        return;
    }
    if (model.window_count <= 1 || !valid_window(model.current_window) || n == 0)
        return;
    redraw_pending_rows();
    save_window_state();
    int c = model.current_window;
    int above = 0, below = 0;
    for (int w = 0; w < model.window_count; w++) {
        if (w < c)
            above += spare_of(record(w));
        else if (w > c)
            below += spare_of(record(w));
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
    window_record* cr = record(c);

    // From above, the nearest window first.  Deleting the giver's bottom
    // rows inside a region that ends at the current window's last row moves
    // the windows in between and the current window up, and leaves the
    // current window's new bottom rows blank; the windows below stay.
    for (int w = c - 1; w >= 0 && up > 0; w--) {
        window_record* r = record(w);
        int g = spare_of(r);
        if (g > up)
            g = up;
        if (g <= 0)
            continue;
        int from = r->view.last_row - g + 1;
        term_set_region(from, cr->view.last_row);
        move_screen(from, 1);
        term_delete_lines(g);
        r->view.last_row -= g;
        refit(r);
        for (int between = w + 1; between < c; between++)
            move_rows(record(between), -g);
        cr->view.first_row -= g;
        cr->view.cursor_row -= g;
        follow_cursor_up(w);
        up -= g;
    }

    // From below, the last window first: the rows from just below the
    // current window to the giver's last row move down.
    for (int w = model.window_count - 1; w > c && down > 0; w--) {
        window_record* r = record(w);
        int g = spare_of(r);
        if (g > down)
            g = down;
        if (g <= 0)
            continue;
        int at = cr->view.last_row + 1;
        term_set_region(at, r->view.last_row);
        move_screen(at, 1);
        term_insert_lines(g);
        r->view.first_row += g;
        r->view.cursor_row += g;
        refit(r);
        for (int between = c + 1; between < w; between++)
            move_rows(record(between), g);
        cr->view.last_row += g;
        follow_cursor_up(w);
        down -= g;
    }

    refit(cr);
    make_current(c);
    win_redraw(c);
    keep_cursor_in_zone();
    fill_window_end();
    save_window_state();
}

void win_shrink(int n)
{
    if (n < 0) {
        win_grow(n == INT_MIN ? INT_MAX : -n);
        return;
    }
    if (model.window_count <= 1 || !valid_window(model.current_window) || n == 0)
        return;
    if (view.last_row - view.first_row + 1 <= KEPT_ROWS)
        return;
    redraw_pending_rows();
    save_window_state();
    int c = model.current_window;
    window_record* cr = record(c);
    int room = rows_of(&cr->view) - KEPT_ROWS;
    if (n > room)
        n = room;
    int up, down;
    if (c == 0) {
        up = 0;
        down = n;
    } else if (c == model.window_count - 1) {
        up = n;
        down = 0;
    } else {
        up = n / 2;
        down = n - up;
    }
    if (up > 0) {
        window_record* r = record(c - 1);
        r->view.last_row += up;
        refit(r);
        cr->view.first_row += up;
    }
    if (down > 0) {
        // The window below moves up with its text: the terminal moves its
        // title and rows, so that drawing it writes only its new bottom rows.
        window_record* r = record(c + 1);
        int new_last = cr->view.last_row - down;
        term_set_region(new_last + 1, r->view.last_row);
        move_screen(new_last + 1, 1);
        term_delete_lines(down);
        cr->view.last_row = new_last;
        r->view.first_row -= down;
        r->view.cursor_row -= down;
        refit(r);
    }
    if (up > 0)
        show_grown(c - 1, c);
    if (down > 0)
        show_grown(c + 1, c);

    // The current window puts its cursor line in the middle of its zone.
    set_zone(cr);
    cr->view.cursor_row = (cr->view.zone_top + cr->view.zone_bottom) / 2;
    const line_record* first_line = cr->head->next;
    line_record* top = cr->view.current_line;
    int steps = 0;
    int wanted = cr->view.cursor_row - cr->view.first_row;
    while (steps < wanted && top != first_line) {
        top = top->prev;
        steps++;
    }
    cr->view.top_line = top;
    cr->view.cursor_row = cr->view.first_row + steps;
    refit(cr);
    make_current(c);
    win_redraw(c);
    fill_window_end();
    save_window_state();
}

// ---------------------------------------------------------------------------
// The select-range marker and the highlighted rows

const char* mark_text(const line_record* head, const line_record* line, int offset)
{
    static char text[MAX_GLYPH_BYTES];
    text[1] = '\0';
    if (line == head) {
        text[0] = term_eob_char();
        return text;
    }
    if (offset >= line->length || model.hex_display) {
        text[0] = offset >= line->length ? ' ' : '<';
        return text;
    }
    unsigned char byte = static_cast<unsigned char>(line->text[offset]);
    text[0] = byte == '\t' ? ' ' : is_coded_byte(byte) ? '<' : static_cast<char>(byte);
    if (model.utf8_text && byte >= 0x80) {
        // The character there, with its marks; a byte of no character is
        // shown in code form, so its marker is "<".
        int end = next_character(line, offset);
        unsigned code = 0;
        int length = end - offset;
        if (length < 2 || !utf8_sequence(reinterpret_cast<const unsigned char*>(line->text + offset),
                                         length, &code)) {
            text[0] = '<';
        } else {
            if (length > MAX_GLYPH_BYTES - 1)
                length = MAX_GLYPH_BYTES - 1;
            memcpy(text, line->text + offset, static_cast<size_t>(length));
            text[length] = '\0';
        }
    }
    return text;
}

void mark_draw(const line_record* line, int offset)
{
    draw_marker(model.current_head, line, offset);
}

void mark_remove(void)
{
    if (!model.select_line)
        return;
    redraw_pending_rows();
    const line_record* line = model.select_line;
    model.select_line = nullptr;
    if (!valid_window(model.current_window) || !model.current_head)
        return;
    const line_record* shown = view.top_line ? view.top_line : model.current_head->next;
    for (int row = view.first_row; row <= view.last_row; row++) {
        if (shown == line) {
            win_redraw_rows(model.current_window, row, row);
            return;
        }
        if (shown == model.current_head)
            return;
        shown = shown->next;
    }
}

void redraw_pending_rows(void)
{
    if (display.pending_first <= 0)
        return;
    int first = display.pending_first;
    int last = display.pending_last;
    set_pending_rows(0, 0);
    term_reverse_off();
    if (valid_window(model.current_window))
        win_redraw_rows(model.current_window, first, last);
}

void set_pending_rows(int first, int last)
{
    if (first <= 0 || last < first) {
        display.pending_first = 0;
        display.pending_last = 0;
        return;
    }
    display.pending_first = first;
    display.pending_last = last;
}

bool get_pending_rows(int* first, int* last)
{
    if (display.pending_first <= 0)
        return false;
    *first = display.pending_first;
    *last = display.pending_last;
    return true;
}

void win_title_defining(int window)
{
    display.defining_window = window;
}

void reset_window_display(void)
{
    set_pending_rows(0, 0);
    win_title_defining(-1);
}
