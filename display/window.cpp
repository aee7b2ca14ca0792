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
#include "keyboard/keyboard.h"

#include <climits>
#include <cstring>

namespace {

constexpr int KEPT_ROWS = 3; // rows a window keeps when others take rows from it
const char DEFINING_TITLE[] = "Defining key...";

struct window_display_state {
    int pending_first; // first row highlighted for the select range; 0: none
    int pending_last;  // last highlighted row
};

window_display_state display;

// What drawing needs of a window.
struct window_view {
    line_record* head; // buffer shown
    line_record* top;  // line on the first text row
    int first;         // first text row
    int last;          // last text row
    int left;          // display column at screen column 1
    int kind;          // buffer kind (hex display or not)
};

window_view view_of(int w)
{
    const window_record* r = &window_table[w];
    window_view v;
    v.kind = r->buffer_kind;
    if (w == current_window) {
        v.head = current_head;
        v.top = top_line;
        v.first = first_row;
        v.last = last_row;
        v.left = left_column;
    } else {
        v.head = r->head;
        v.top = r->top_line;
        v.first = r->first_row;
        v.last = r->last_row;
        v.left = r->left_column;
    }
    if (v.head && !v.top)
        v.top = v.head->next;
    if (v.left < 1)
        v.left = 1;
    return v;
}

bool valid_window(int w)
{
    return w >= 0 && w < window_count;
}

// term_move takes a text column of the current window; this takes a screen
// column, whichever window is being drawn.
void move_screen(int row, int column)
{
    term_move(row, column + left_column - 1);
}

// To column 1 of the row after `row`: a newline where that cannot scroll.
void next_row(int row)
{
    if (row == term_view().region_bottom || row >= screen_rows)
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
    char shown;
    if (line == head) {
        shown = term_eob_char();
    } else if (offset >= line->length) {
        shown = ' ';
    } else if (hex_display) {
        shown = '<';
    } else {
        unsigned char byte = static_cast<unsigned char>(line->text[offset]);
        shown = byte == '\t' ? ' ' : is_coded_byte(byte) ? '<' : static_cast<char>(byte);
    }
    char text[2] = {shown, 0};
    term_reverse_on();
    term_put(text);
    term_reverse_off();
}

// One text row from column 1 of the row the cursor is on.
void draw_line(const window_view& v, const line_record* line, int row)
{
    if (line->flags & LINE_MARKED)
        term_reverse_on();
    char* text = nullptr;
    int count = render_line(line->length, line->text, tab_ruler, tab_ruler_extent, &text,
                            v.left + screen_columns, false);
    int shown = 0;
    if (count >= v.left) {
        term_put(text + v.left - 1);
        shown = count - (v.left - 1);
    }
    if (shown < screen_columns)
        term_clear_eol();
    term_reverse_off();
    if (line != select_line)
        return;
    int offset = select_offset < line->length ? select_offset : line->length;
    int column = column_of_offset(line, offset) - (v.left - 1);
    if (column >= 1 && column <= screen_columns) {
        move_screen(row, column);
        draw_marker(v.head, line, offset);
    }
}

// The row after the buffer's last line.
void draw_end_row(const window_view& v, int row)
{
    if (v.left != 1) {
        term_clear_eol();
        return;
    }
    term_put_eob_marker();
    if (eob_marker_length() < screen_columns)
        term_clear_eol();
    if (select_line == v.head) {
        move_screen(row, 1);
        draw_marker(v.head, v.head, 0);
    }
}

void draw_rows(int w, int r1, int r2)
{
    window_view v = view_of(w);
    if (!v.head)
        return;
    if (r1 < v.first)
        r1 = v.first;
    if (r2 > v.last)
        r2 = v.last;
    if (r1 > r2)
        return;
    bool saved_hex = hex_display;
    hex_display = v.kind == KIND_HEX;
    const line_record* line = v.top;
    int row = v.first;
    while (row < r1 && line != v.head) {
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
        } else if (line != v.head) {
            draw_line(v, line, row);
            line = line->next;
        } else {
            draw_end_row(v, row);
            ended = true;
        }
    }
    hex_display = saved_hex;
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
    if (static_cast<int>(strlen(title)) < screen_columns)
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
    if (first < first_row)
        first = first_row;
    if (last > last_row)
        last = last_row;
    set_pending_rows(first, last);
}

// ---------------------------------------------------------------------------
// Window records during a layout change

window_record* record(int w)
{
    return &window_table[w];
}

int rows_of(const window_record* r)
{
    return r->last_row - r->first_row + 1;
}

// Rows of window w as they stand now (the working copies for the current).
int rows_now(int w)
{
    if (w == current_window)
        return last_row - first_row + 1;
    return rows_of(record(w));
}

int spare_of(const window_record* r)
{
    int spare = rows_of(r) - KEPT_ROWS;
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
    zone_rows zone = win_zone(r->first_row, r->last_row);
    r->zone_top = zone.top;
    r->zone_bottom = zone.bottom;
}

// bottom_line and zone after the window's rows changed.
void refit(window_record* r)
{
    r->bottom_line = bottom_of(r->head, r->top_line, r->first_row, r->last_row);
    set_zone(r);
}

// The window moves d rows down the screen with its text.
void move_rows(window_record* r, int d)
{
    r->first_row += d;
    r->last_row += d;
    r->zone_top += d;
    r->zone_bottom += d;
    r->cursor_row += d;
}

// Loads window w while the records are the truth.  A switch drops the select
// range; it is dropped from the current window's record first, so that its
// marker row is redrawn where the window now stands.
void make_current(int w)
{
    if (w != current_window && current_window >= 0 && select_line) {
        load_window_state(current_window);
        mark_remove();
    }
    load_window_state(w);
}

// A window that lost rows at its bottom follows its cursor (made current,
// scrolled up so the cursor row is back in its zone, and saved).
void follow_cursor_up(int w)
{
    window_record* r = record(w);
    if (r->cursor_row <= r->zone_bottom)
        return;
    make_current(w);
    cursor_row -= win_scroll_up(cursor_row - zone_bottom);
    save_window_state();
}

// Window w (the one above a closed window) extends its last row: it is made
// current, draws the rows it gained, keeps its cursor in the zone upwards,
// fills its end and is saved.
void extend_to(int w, int new_last)
{
    window_record* r = record(w);
    int old_last = r->last_row;
    r->last_row = new_last;
    refit(r);
    make_current(w);
    win_redraw_rows(w, old_last + 1, last_row);
    if (cursor_row < zone_top)
        cursor_row += win_scroll_down(zone_top - cursor_row);
    fill_window_end();
    save_window_state();
}

// The window below a closed window takes its title to row m and the rows
// between as its own top rows.
void raise_below(int w, int m)
{
    window_record* r = record(w);
    draw_title(w, m);
    int gained = r->first_row - (m + 1);
    r->first_row = m + 1;
    set_zone(r);
    make_current(w);
    const line_record* first_line = current_head->next;
    int moved = 0;
    while (moved < gained && top_line != first_line) {
        top_line = top_line->prev;
        moved++;
    }
    if (moved == gained) {
        win_redraw_rows(w, first_row, first_row + gained - 1);
    } else {
        win_bottom_line(w);
        cursor_row -= gained - moved;
        win_redraw_rows(w, first_row, last_row);
    }
    if (cursor_row > zone_bottom)
        cursor_row -= win_scroll_up(cursor_row - zone_bottom);
    fill_window_end();
    save_window_state();
}

// A neighbour of a shrunk window has grown: drawn, and filled when its
// buffer ends above its last row; then window c is current again.
void show_grown(int w, int c)
{
    term_set_region(1, screen_rows);
    win_redraw(w);
    if (record(w)->bottom_line)
        return;
    make_current(w);
    fill_window_end();
    save_window_state();
    make_current(c);
}

void release_window(window_record* r)
{
    if (r->head)
        free_line_list(r->head);
    unmap_file(r->file_image); // after the lines: they may live in its slab
    release(r->file_name);
    release(r->bookmark_file);
    memset(r, 0, sizeof *r);
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing

const char* win_title(int window)
{
    if (window == recording_window())
        return DEFINING_TITLE;
    if (!valid_window(window) || !window_table[window].file_name)
        return "";
    return window_table[window].file_name;
}

void win_redraw(int window)
{
    if (!term_output_enabled() || !valid_window(window))
        return;
    window_view v = view_of(window);
    draw_title(window, v.first - 1);
    draw_rows(window, v.first, v.last);
    if (window == current_window)
        set_pending_rows(0, 0); // nothing is highlighted any more
}

void win_redraw_title(int window)
{
    if (!term_output_enabled() || !valid_window(window))
        return;
    draw_title(window, view_of(window).first - 1);
}

void win_show_in_title(int window, const char* text)
{
    if (!term_output_enabled() || !valid_window(window))
        return;
    int row = view_of(window).first - 1;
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
    term_clear_screen();
    set_pending_rows(0, 0);
    for (int w = 0; w < window_count; w++)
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
    if (window < 0 || window == current_window) {
        if (current_head)
            bottom_line = bottom_of(current_head, top_line, first_row, last_row);
        return;
    }
    window_record* r = valid_window(window) ? record(window) : nullptr;
    if (r && r->head)
        r->bottom_line = bottom_of(r->head, r->top_line, r->first_row, r->last_row);
}

// ---------------------------------------------------------------------------
// Scrolling the current window

int win_scroll_up(int n)
{
    if (!current_head)
        return 0;
    int k = 0;
    while (k < n && bottom_line && bottom_line != current_head) {
        top_line = top_line->next;
        bottom_line = bottom_line->next;
        k++;
    }
    if (k == 0 || !valid_window(current_window))
        return k;
    if (k > last_row - first_row) {
        win_redraw(current_window);
        return k;
    }
    term_set_region(first_row, last_row);
    move_screen(first_row, 1);
    term_delete_lines(k);
    shift_pending(-k);
    win_redraw_rows(current_window, last_row - k + 1, last_row);
    return k;
}

int win_scroll_down(int n)
{
    if (!current_head)
        return 0;
    const line_record* first_line = current_head->next;
    int k = 0;
    while (k < n && top_line != first_line) {
        top_line = top_line->prev;
        k++;
    }
    if (k > 0 && valid_window(current_window)) {
        if (k > last_row - first_row) {
            win_redraw(current_window);
        } else {
            term_set_region(first_row, last_row);
            move_screen(first_row, 1);
            term_insert_lines(k);
            shift_pending(k);
            win_redraw_rows(current_window, first_row, first_row + k - 1);
        }
    }
    win_bottom_line(current_window);
    return k;
}

// ---------------------------------------------------------------------------
// Layout

bool win_can_open(void)
{
    if (window_count < 1 || window_count >= MAX_WINDOWS)
        return false;
    int last = window_count - 1;
    int rows = rows_now(last);
    if ((rows + 1) / 2 > 3)
        return true; // the last window is split in two
    int available = 0;
    for (int w = 0; w < last; w++) {
        int spare = rows_now(w) - KEPT_ROWS;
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
    int last = window_count - 1;
    window_record* lw = record(last);
    int a = (lw->last_row - lw->first_row + 2) / 2;
    int shown_to = lw->last_row; // the last window's text is on the screen down to here
    if (a <= 3) {
        // Too small to split: rows come from the windows above, top down,
        // each keeping KEPT_ROWS; the windows below each giver move up.
        int wanted = 6 - (lw->last_row - lw->first_row);
        for (int w = 0; w < last && wanted > 0; w++) {
            window_record* r = record(w);
            int g = spare_of(r);
            if (g > wanted)
                g = wanted;
            if (g <= 0)
                continue;
            term_set_region(1, screen_rows);
            move_screen(r->last_row - g + 1, 1);
            term_delete_lines(g);
            r->last_row -= g;
            refit(r);
            for (int below = w + 1; below <= last; below++)
                move_rows(record(below), -g);
            follow_cursor_up(w);
            wanted -= g;
        }
        shown_to = lw->last_row;
        a = 4;
    }
    lw->last_row = screen_rows - a;
    refit(lw);
    make_current(last);
    // Rows taken from above beyond what the new window needs are the last
    // window's own now: they came up blank.
    if (last_row > shown_to)
        win_redraw_rows(last, shown_to + 1, last_row);
    if (cursor_row > zone_bottom)
        cursor_row -= win_scroll_up(cursor_row - zone_bottom);
    save_window_state();

    int index = window_count;
    window_record* nw = record(index);
    memset(nw, 0, sizeof *nw);
    nw->head = head;
    nw->first_row = nw->cursor_row = screen_rows - a + 2;
    nw->last_row = screen_rows;
    nw->current_line = nw->top_line = head->next;
    nw->cursor_column = nw->left_column = nw->goal_column = 1;
    nw->buffer_kind = kind;
    nw->file_name = copy_string(title ? title : "");
    refit(nw);
    window_count++;
    make_current(index);
    move_screen(first_row, 1);
    term_clear_eos();
    win_redraw(index);
}

void win_close(int window)
{
    if (window < 1 || window >= window_count)
        return;
    int last = window_count - 1;
    int was_current = current_window;
    // Every case but this one makes another window current, which drops
    // the select range; when the closed window is current the range lies in
    // the buffer about to be freed.
    if (!(window == last && current_window == window - 1))
        mark_remove();
    save_window_state();
    write_bookmark(window);
    window_record* closed = record(window);
    int first = closed->first_row;
    int final_row = closed->last_row;
    if (current_window == window) {
        set_pending_rows(0, 0);
        current_window = -1; // its working copies point into the freed buffer
    }
    release_window(closed);

    if (window == last) {
        extend_to(window - 1, screen_rows);
    } else {
        int m = (first + final_row) / 2;
        extend_to(window - 1, m - 1);
        raise_below(window + 1, m);
    }
    for (int w = window; w < window_count - 1; w++)
        window_table[w] = window_table[w + 1];
    memset(&window_table[window_count - 1], 0, sizeof window_table[0]);
    window_count--;

    // The window loaded last was saved, so loading from the record is exact.
    int now = was_current >= window ? was_current - 1 : was_current;
    load_window_state(now);
    term_move(cursor_row, cursor_column);
}

void win_grow(int n)
{
    if (n < 0) {
        win_shrink(n == INT_MIN ? INT_MAX : -n);
        return;
    }
    if (window_count <= 1 || !valid_window(current_window) || n == 0)
        return;
    redraw_pending_rows();
    save_window_state();
    int c = current_window;
    int above = 0, below = 0;
    for (int w = 0; w < window_count; w++) {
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
        int from = r->last_row - g + 1;
        term_set_region(from, cr->last_row);
        move_screen(from, 1);
        term_delete_lines(g);
        r->last_row -= g;
        refit(r);
        for (int between = w + 1; between < c; between++)
            move_rows(record(between), -g);
        cr->first_row -= g;
        cr->cursor_row -= g;
        follow_cursor_up(w);
        up -= g;
    }

    // From below, the last window first: the rows from just below the
    // current window to the giver's last row move down.
    for (int w = window_count - 1; w > c && down > 0; w--) {
        window_record* r = record(w);
        int g = spare_of(r);
        if (g > down)
            g = down;
        if (g <= 0)
            continue;
        int at = cr->last_row + 1;
        term_set_region(at, r->last_row);
        move_screen(at, 1);
        term_insert_lines(g);
        r->first_row += g;
        r->cursor_row += g;
        refit(r);
        for (int between = c + 1; between < w; between++)
            move_rows(record(between), g);
        cr->last_row += g;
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
    if (window_count <= 1 || !valid_window(current_window) || n == 0)
        return;
    if (last_row - first_row + 1 <= KEPT_ROWS)
        return;
    redraw_pending_rows();
    save_window_state();
    int c = current_window;
    window_record* cr = record(c);
    int room = rows_of(cr) - KEPT_ROWS;
    if (n > room)
        n = room;
    int up, down;
    if (c == 0) {
        up = 0;
        down = n;
    } else if (c == window_count - 1) {
        up = n;
        down = 0;
    } else {
        up = n / 2;
        down = n - up;
    }
    if (up > 0) {
        window_record* r = record(c - 1);
        r->last_row += up;
        refit(r);
        cr->first_row += up;
    }
    if (down > 0) {
        // The window below moves up with its text: the terminal moves its
        // title and rows, so that drawing it writes only its new bottom rows.
        window_record* r = record(c + 1);
        int new_last = cr->last_row - down;
        term_set_region(new_last + 1, r->last_row);
        move_screen(new_last + 1, 1);
        term_delete_lines(down);
        cr->last_row = new_last;
        r->first_row -= down;
        r->cursor_row -= down;
        refit(r);
    }
    if (up > 0)
        show_grown(c - 1, c);
    if (down > 0)
        show_grown(c + 1, c);

    // The current window puts its cursor line in the middle of its zone.
    set_zone(cr);
    cr->cursor_row = (cr->zone_top + cr->zone_bottom) / 2;
    const line_record* first_line = cr->head->next;
    line_record* top = cr->current_line;
    int steps = 0;
    int wanted = cr->cursor_row - cr->first_row;
    while (steps < wanted && top != first_line) {
        top = top->prev;
        steps++;
    }
    cr->top_line = top;
    cr->cursor_row = cr->first_row + steps;
    refit(cr);
    make_current(c);
    win_redraw(c);
    fill_window_end();
    save_window_state();
}

// ---------------------------------------------------------------------------
// The select-range marker and the highlighted rows

void mark_draw(const line_record* line, int offset)
{
    draw_marker(current_head, line, offset);
}

void mark_remove(void)
{
    if (!select_line)
        return;
    redraw_pending_rows();
    const line_record* line = select_line;
    select_line = nullptr;
    if (!valid_window(current_window) || !current_head)
        return;
    const line_record* shown = top_line ? top_line : current_head->next;
    for (int row = first_row; row <= last_row; row++) {
        if (shown == line) {
            win_redraw_rows(current_window, row, row);
            return;
        }
        if (shown == current_head)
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
    if (valid_window(current_window))
        win_redraw_rows(current_window, first, last);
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

void reset_window_display(void)
{
    set_pending_rows(0, 0);
}
