// The message queue and its display.  Messages are not written where they
// arise: they are queued (own copies, at most MAX_MESSAGES; later ones are
// dropped) and shown together in reverse video, at the bottom of the current
// window, or, while no window exists, scrolling up from the working last row.
#include "display/display.h"
#include "buffer/buffer.h"
#include "driver/driver.h"
#include "keyboard/keyboard.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int MAX_MESSAGES = 32;
const char PRESS_ANY_KEY[] = "Press any key to continue...";

struct message_queue {
    char* texts[MAX_MESSAGES]; // own copies, in the order queued
    int count;
};

message_queue queue;

void wait_for_key(void)
{
    signed char key;
    read_key(&key);
}

// Drops the first n messages, releasing their texts.
void drop_messages(int n)
{
    for (int i = 0; i < n; i++)
        release(queue.texts[i]);
    for (int i = n; i < queue.count; i++)
        queue.texts[i - n] = queue.texts[i];
    queue.count -= n;
}

// No window: each message on the working last row, scrolling the region.
void show_without_windows(void)
{
    term_reverse_on();
    term_move(view.last_row, 1);
    for (int i = 0; i < queue.count; i++) {
        int row = term_view().cursor_row + 1;
        term_invalidate_rows(row, row);
        term_put(queue.texts[i]);
        term_clear_eol(); // nothing of what the row showed is left beside it
        term_newline();
    }
    drop_messages(queue.count);
    if (driver.message_wait) {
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
        int q = queue.count;
        int first;
        if (q < view.last_row)
            first = view.last_row - q;
        else if (q < rows)
            first = rows - q;
        else
            first = 1;
        int shown = q < rows - 1 ? q : rows - 1;
        int row = first;
        if (total_shown == 0)
            first_message_row = first;
        total_shown += shown;
        for (int i = 0; i < shown; i++, row++) {
            term_move(row, 1);
            term_clear_eol();
            term_put(queue.texts[i]);
        }
        drop_messages(shown);
        term_move(row, 1);
        term_clear_eol();
        term_put(PRESS_ANY_KEY);
        prompt_row = row;
        wait_for_key();
        if (queue.count == 0)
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

void msg_queue(const char* text)
{
    if (queue.count >= MAX_MESSAGES)
        return;
    queue.texts[queue.count++] = copy_string(text ? text : "");
}

void msg_queuef(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    msg_queue(text);
}

void msg_show(void)
{
    if (model.window_count == 0)
        show_without_windows();
    else
        show_with_windows();
}

int msg_queued_count(void)
{
    return queue.count;
}

const char* msg_queued_text(int index)
{
    if (index < 0 || index >= queue.count)
        return nullptr;
    return queue.texts[index];
}

void msg_clear(void)
{
    drop_messages(queue.count);
}
