// Recording a key definition: "^K", the key to define, the keys of the
// definition, "^K" again.  While the key to define is read nothing is
// expanded or recorded; while recording, every key that arrives from the
// keyboard or a journal is kept (def_start does that) and still carries out
// its command, so the user sees what the definition will do.  Window 0's
// title row says what is going on.  An empty recording removes the key's
// definition; a recording never holds more than MAX_DEFINITION_KEYS keys
// (the bell rings for each key that no longer fits).
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/display.h"

#include <cstdio>

namespace {

constexpr int RECORDING_WINDOW = 0;

void release_recording(void)
{
    release(definitions.recorded_keys);
    release(definitions.recorded_counts);
    definitions.recorded_keys = nullptr;
    definitions.recorded_counts = nullptr;
    definitions.recorded = 0;
}

void start_recording(void)
{
    win_show_in_title(RECORDING_WINDOW, "Press the key you want to define.");
    signed char key = 0;
    definitions.choosing_key = true;
    read_key(&key);
    definitions.choosing_key = false;
    if (key == KEY_CONTROL_K) {
        win_redraw_title(RECORDING_WINDOW);
            return;
    }
    release_recording();
    definitions.recorded_keys = static_cast<signed char*>(allocate(MAX_DEFINITION_KEYS));
    definitions.recorded_counts =
        static_cast<int*>(allocate(MAX_DEFINITION_KEYS * sizeof(int)));
    definitions.recorded_key = key;
    definitions.recording = RECORDING_WINDOW;
    win_title_defining(RECORDING_WINDOW);
    char title[64];
    snprintf(title, sizeof title, "Defining key '%s'...", key_name(key));
    win_show_in_title(RECORDING_WINDOW, title);
}

void end_recording(void)
{
    signed char key = definitions.recorded_key;
    def_remove(key);
    if (definitions.recorded > 0)
        def_set(key, definitions.recorded, definitions.recorded_keys,
                definitions.recorded_counts);
    release_recording();
    definitions.recording = -1;
    win_title_defining(-1);
    win_redraw_title(RECORDING_WINDOW);
}

} // namespace

int recording_window(void)
{
    return definitions.recording;
}

void define_key_command(void)
{
    if (definitions.recording < 0)
        start_recording();
    else
        end_recording();
}
