// Key definitions and their playback.  The list keeps one definition per
// key code in the order the definitions were made; an index by key code
// makes the question the decoder asks for every key ("does this key start
// a playback?") a table look-up.  A playback is a stack of at most eight
// levels, so a definition that uses its own key ends as an ordinary key at
// the eighth level instead of running away.  Every change to the list marks
// the nested flags of all definitions out of date; a definition brings its
// own up to date when a playback of it starts.  A failure (note_failure)
// stops all playback at the next key unless the keep-playing switch is on.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "display/display.h"

#include <cstring>

definition_state definitions = {nullptr, nullptr, {}, -1, false, 0, nullptr, nullptr, 0,
                                {}, -1, false, 0, false, 0};

namespace {

bool is_letter(int code)
{
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

key_definition*& slot_of(signed char key)
{
    return definitions.by_key[key + 128];
}

void mark_nested_out_of_date(void)
{
    for (key_definition* d = definitions.first; d; d = d->next)
        d->nested_current = false;
}

void free_definition(key_definition* definition)
{
    release(definition->keys);
    release(definition->counts);
    release(definition->nested);
    release(definition);
}

void bring_nested_up_to_date(key_definition* definition)
{
    if (definition->nested_current)
        return;
    for (int i = 0; i < definition->length; i++)
        definition->nested[i] = slot_of(definition->keys[i]) != nullptr;
    definition->nested_current = true;
}

void suspend_output(void)
{
    if (definitions.output_suspended)
        return;
    display_suspend_output();
    definitions.output_suspended = true;
}

// A failed command while a playback runs stops it at its next key.
void playback_failed(void)
{
    if (definitions.depth >= 0 && definitions.keep_playing <= 0)
        definitions.abort = true;
}

// A recording that is full keeps what it has; the bell says that this key
// was not recorded.
void record_key(signed char key, int count)
{
    if (definitions.recorded >= MAX_DEFINITION_KEYS) {
        ring_bell();
        return;
    }
    definitions.recorded_keys[definitions.recorded] = key;
    definitions.recorded_counts[definitions.recorded] = count;
    definitions.recorded++;
}

bool letters_expand(void)
{
    return definitions.letters_held <= 0 && definitions.recording < 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The list

void def_remove(signed char key)
{
    key_definition* found = slot_of(key);
    if (!found)
        return;
    // No playback may go on reading a definition that is gone.
    for (int i = 0; i <= definitions.depth; i++) {
        if (definitions.levels[i].definition == found) {
            definitions.depth = -1;
            break;
        }
    }
    key_definition* before = nullptr;
    for (key_definition* d = definitions.first; d != found; d = d->next)
        before = d;
    if (before)
        before->next = found->next;
    else
        definitions.first = found->next;
    if (definitions.last == found)
        definitions.last = before;
    slot_of(key) = nullptr;
    free_definition(found);
    mark_nested_out_of_date();
}

void def_set(signed char key, int length, const signed char* keys, const int* counts)
{
    def_remove(key);
    if (length < 0)
        length = 0;
    if (length > MAX_DEFINITION_KEYS)
        length = MAX_DEFINITION_KEYS;
    key_definition* d = static_cast<key_definition*>(allocate(sizeof(key_definition)));
    memset(d, 0, sizeof *d);
    d->key = key;
    d->length = length;
    if (length > 0) {
        size_t n = static_cast<size_t>(length);
        d->keys = static_cast<signed char*>(allocate(n));
        d->counts = static_cast<int*>(allocate(n * sizeof(int)));
        d->nested = static_cast<bool*>(allocate(n * sizeof(bool)));
        memcpy(d->keys, keys, n);
        memcpy(d->counts, counts, n * sizeof(int));
    }
    if (definitions.last)
        definitions.last->next = d;
    else
        definitions.first = d;
    definitions.last = d;
    slot_of(key) = d;
    mark_nested_out_of_date();
}

void def_clear_all(void)
{
    definitions.depth = -1;
    while (definitions.first) {
        key_definition* d = definitions.first;
        definitions.first = d->next;
        slot_of(d->key) = nullptr;
        free_definition(d);
    }
    definitions.last = nullptr;
}

const key_definition* def_first(void)
{
    return definitions.first;
}

const key_definition* def_of(signed char key)
{
    return slot_of(key);
}

bool def_playing(void)
{
    return definitions.depth >= 0;
}

// ---------------------------------------------------------------------------
// Playback

bool def_start(signed char key, int count)
{
    if (definitions.choosing_key)
        return false;
    if (definitions.recording >= 0 && definitions.depth < 0 && key != KEY_CONTROL_K)
        record_key(key, count);
    if (definitions.depth >= MAX_PLAYBACK_DEPTH - 1)
        return false;
    if (is_letter(key) && !letters_expand())
        return false;
    key_definition* d = slot_of(key);
    if (!d)
        return false;
    set_failure_handler(playback_failed);
    bring_nested_up_to_date(d);
    playback_level& level = definitions.levels[++definitions.depth];
    level.definition = d;
    level.position = 0;
    level.keys_left = d->length;
    level.passes_left = count > 1 ? count : 1;
    if (count >= QUIET_PLAYBACK_COUNT)
        suspend_output();
    return true;
}

bool def_next(signed char* key, int* count)
{
    while (!definitions.abort && definitions.depth >= 0) {
        playback_level& level = definitions.levels[definitions.depth];
        if (level.keys_left <= 0) {
            // An empty definition has nothing to repeat: one pass is all.
            if (--level.passes_left <= 0 || level.definition->length == 0) {
                definitions.depth--;
                continue;
            }
            level.position = 0;
            level.keys_left = level.definition->length;
        }
        const key_definition* d = level.definition;
        int at = level.position++;
        level.keys_left--;
        signed char k = d->keys[at];
        int c = d->counts[at];
        if (c >= QUIET_PLAYBACK_COUNT)
            suspend_output();
        if (!is_letter(k) && d->nested[at] && def_start(k, c))
            continue;
        *key = k;
        *count = c;
        return true;
    }
    definitions.abort = false;
    definitions.depth = -1;
    return false;
}

bool def_output_was_suspended(void)
{
    if (!definitions.output_suspended || definitions.depth >= 0)
        return false;
    definitions.output_suspended = false;
    return true;
}

void def_suspend_letters(bool suspended)
{
    definitions.letters_held += suspended ? 1 : -1;
    if (definitions.letters_held < 0)
        definitions.letters_held = 0;
}

void keep_playing_on(void)
{
    definitions.keep_playing++;
}

void keep_playing_off(void)
{
    if (definitions.keep_playing > 0)
        definitions.keep_playing--;
}

void reset_definition_state(void)
{
    def_clear_all();
    release(definitions.recorded_keys);
    release(definitions.recorded_counts);
    definitions = definition_state{nullptr, nullptr, {}, -1, false, 0, nullptr, nullptr, 0,
                                   {}, -1, false, 0, false, 0};
}
