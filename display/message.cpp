// Showing the message queue (buffer/messages.cpp holds it): the messages
// together in reverse video, at the bottom of the current window, or, while
// no window exists, scrolling up from the working last row.  The key that
// ends each display is read through the key wait the keyboard hands down
// (msg_set_key_wait): the keyboard sits above the display.
#include "display/display.h"
#include "buffer/buffer.h"
#include "search/search.h"

namespace {

const char PRESS_ANY_KEY[] = "Press any key to continue...";

// How messages are shown; the program's start sets both.
struct message_display_state {
    void (*key_wait)(void); // reads the key that ends a display; null: none
    bool wait_without_windows; // messages shown with no window wait for a key
};

message_display_state shown;

void wait_for_key(void)
{
    if (shown.key_wait)
        shown.key_wait();
}

// No window: each message on the working last row, scrolling the region.
void show_without_windows(void)
{
    term_reverse_on();
    term_move(view.last_row, 1);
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

// Redraws what the messages covered, from row first to the row that held
// the prompt: the window holding row first from that row on (whole, when
// first is its title row), and every later window that begins at or above
// the prompt row.
void restore_rows(int first, int prompt_row)
{
    int holder = -1;
    save_window_state();
    for (int w = 0; w < model.window_count; w++) {
        if (first >= model.window_table[w].view.first_row - 1 &&
            first <= model.window_table[w].view.last_row) {
            holder = w;
            break;
        }
    }
    if (holder < 0) {
        win_repaint_all();
        return;
    }
    if (first == model.window_table[holder].view.first_row - 1)
        win_redraw(holder);
    else
        win_redraw_rows(holder, first, model.window_table[holder].view.last_row);
    for (int w = holder + 1; w < model.window_count; w++)
        if (model.window_table[w].view.first_row <= prompt_row)
            win_redraw(w);
}

// Windows: the messages over the bottom rows of the current window (more
// rows when there are many), a key, and the screen restored.
void show_with_windows(void)
{
    term_reverse_on();
    int rows = model.screen_rows;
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
            term_move(row, 1);
            term_clear_eol();
            term_put(msg_queued_text(i));
        }
        msg_drop(count);
        term_move(row, 1);
        term_clear_eol();
        term_put(PRESS_ANY_KEY);
        prompt_row = row;
        wait_for_key();
        if (msg_queued_count() == 0)
            break;
        term_clear_screen();
    }
    term_reverse_off();
    if (total_shown >= rows) {
        win_repaint_all();
        return;
    }
    restore_rows(first_message_row, prompt_row);
}

} // namespace

void msg_show(void)
{
    if (model.window_count == 0)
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

void msg_set_key_wait(void (*wait)(void))
{
    shown.key_wait = wait;
}

void set_message_wait(bool flag)
{
    shown.wait_without_windows = flag;
}
