// What the lower layers tell the user: messages are not written where they
// arise but queued here (own copies, at most MAX_MESSAGES; later ones are
// dropped), for the display to show together (msg_show), and the bell is
// rung through the display's bell, which it hands down (set_bell).  Any
// layer may post; only the display shows.
#include "base/base.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int MAX_MESSAGES = 32;

struct message_queue {
    char* texts[MAX_MESSAGES]; // own copies, in the order queued
    int count;
};

message_queue queue;
void (*bell)(void); // the display's bell; null until it is handed down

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

void msg_drop(int n)
{
    if (n > queue.count)
        n = queue.count;
    for (int i = 0; i < n; i++)
        release(queue.texts[i]);
    for (int i = n; i < queue.count; i++)
        queue.texts[i - n] = queue.texts[i];
    queue.count -= n;
}

void msg_clear(void)
{
    msg_drop(queue.count);
}

void set_bell(void (*ring)(void))
{
    bell = ring;
}

void ring_bell(void)
{
    if (bell)
        bell();
}
