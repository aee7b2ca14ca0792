// Showing the message queue (base/messages.cpp holds it): the messages
// together in reverse video, at the bottom of the current window, or, while
// no window exists, scrolling up from the screen's last row.  The key that
// ends each display is read through the key wait the keyboard hands down
// (msg_set_key_wait): the keyboard sits above the display.  The windows are
// brought up to date first; while the messages wait for their key the
// screen is theirs, and afterwards the rows they covered are drawn again
// from the windows at the next update.
#include "display/display.h"
#include "search/search.h"

#include <string>

namespace {

const char PRESS_ANY_KEY[] = "Press any key to continue...";

// How messages are shown; the program's start sets both.
struct message_display_state {
    void (*key_wait)(void); // reads the key that ends a display; null: none
    bool wait_without_windows; // messages shown with no window wait for a key
};

message_display_state shown;

// The message that waits for nothing, while it is shown.
struct flash_state {
    std::string text; // empty: none
    int window;       // the window whose last row shows it
    int row;          // that row; 0: not drawn yet
};

flash_state flash = {std::string(), -1, 0};

void wait_for_key(void)
{
    if (shown.key_wait)
        shown.key_wait();
}

// No window: each message on the working last row, scrolling the region.
void show_without_windows(void)
{
    term_reverse_on();
    term_move_screen(display.rows, 1);
    for (int i = 0; i < msg_queued_count(); i++) {
        int row = term_view().cursor_row + 1;
        term_invalidate_rows(row, row);
        term_put(msg_queued_text(i));
        term_clear_eol(); // nothing of what the row showed is left beside it
        term_newline();
    }
    msg_clear();
    if (shown.wait_without_windows) {
        int row = term_view().cursor_row + 1;
        term_invalidate_rows(row, row);
        term_put(PRESS_ANY_KEY);
        term_clear_eol();
        wait_for_key();
    }
    term_reverse_off();
}

// What the messages covered is drawn again from row first to the row that
// held the prompt: the window holding row first from that row on (whole,
// when first is its title row), and every later window that begins at or
// above the prompt row.
void restore_rows(int first, int prompt_row)
{
    int holder = -1;
    for (int w = 0; w < windows.count; w++) {
        const window_view* v = view_of_window(w);
        if (!windows.table[w].hidden && first >= v->first_row - 1 && first <= v->last_row) {
            holder = w;
            break;
        }
    }
    if (holder < 0) {
        hint_repaint();
        return;
    }
    const window_view* v = view_of_window(holder);
    if (first == v->first_row - 1)
        hint_window(holder);
    else
        hint_rows(holder, first, v->last_row);
    for (int w = holder + 1; w < windows.count; w++)
        if (view_of_window(w)->first_row <= prompt_row)
            hint_window(w);
    if (key_hint_row() > 0 && prompt_row >= key_hint_row())
        hint_screen_row(key_hint_row());
}

// Windows: the messages over the bottom rows of the current window (more
// rows when there are many), a key, and the screen restored.
void show_with_windows(void)
{
    row_hold outer = reserve_rows(1, display.rows);
    term_reverse_on();
    int rows = display.rows;
    int total_shown = 0;
    int first_message_row = 0;
    int prompt_row = 0;
    for (;;) {
        int q = msg_queued_count();
        int first;
        if (q < view.last_row)
            first = view.last_row - q;
        else if (q < rows)
            first = rows - q;
        else
            first = 1;
        int count = q < rows - 1 ? q : rows - 1;
        int row = first;
        if (total_shown == 0)
            first_message_row = first;
        total_shown += count;
        for (int i = 0; i < count; i++, row++) {
            term_move_screen(row, 1);
            term_clear_eol();
            term_put(msg_queued_text(i));
        }
        msg_drop(count);
        term_move_screen(row, 1);
        term_clear_eol();
        term_put(PRESS_ANY_KEY);
        prompt_row = row;
        wait_for_key();
        if (msg_queued_count() == 0)
            break;
        term_clear_screen();
    }
    term_reverse_off();
    release_rows(outer);
    if (total_shown >= rows) {
        hint_repaint();
        return;
    }
    restore_rows(first_message_row, prompt_row);
}

} // namespace

void msg_show(void)
{
    if (windows.count == 0 || windows.current < 0)
        show_without_windows();
    else
        show_with_windows();
}

void msg_show_text(const char* text)
{
    msg_queue(text);
    msg_show();
}

bool show_search_message(void)
{
    const char* message = take_search_message();
    if (!message)
        return false;
    msg_show_text(message);
    return true;
}

void msg_show_queued(void)
{
    if (msg_queued_count() > 0)
        msg_show();
}

void msg_flash(const char* text)
{
    msg_flash_done();
    flash.text = text ? text : "";
}

void msg_flash_done(void)
{
    if (flash.row > 0)
        hint_rows(flash.window, flash.row, flash.row);
    flash = flash_state{std::string(), -1, 0};
}

void draw_flash(void)
{
    if (flash.text.empty() || windows.current < 0)
        return;
    if (flash.row > 0 && (flash.window != windows.current || flash.row != view.last_row))
        hint_rows(flash.window, flash.row, flash.row); // the windows moved meanwhile
    flash.window = windows.current;
    flash.row = view.last_row;
    term_move_screen(flash.row, 1);
    term_reverse_on();
    term_put(flash.text.c_str());
    term_reverse_off();
    term_clear_eol();
}

void msg_set_key_wait(void (*wait)(void))
{
    shown.key_wait = wait;
}

void set_message_wait(bool flag)
{
    shown.wait_without_windows = flag;
}
