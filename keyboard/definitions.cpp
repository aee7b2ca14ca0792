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
#include "journal/journal.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

definition_state definitions = {nullptr, nullptr, {}, -1, false, 0, nullptr, nullptr, 0,
                                {}, -1, false, 0, false, 0, 0, 0, 0, 0};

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

// ---------------------------------------------------------------------------
// Stopping a long playback

constexpr int CLOCK_STEPS = 32;                 // keys between looks at the clock
constexpr long long TRUSTED_GROWTH = 1LL << 20; // what passes may add before they are judged
constexpr long long CHECKED_BYTES = 64LL << 20; // smaller needs are not asked of the system

long long monotonic_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether ^C has been typed: the terminal is asked once POLL_MS have passed
// since it was last asked, and the clock once every CLOCK_STEPS keys.
bool control_c_typed(void)
{
    if (definitions.steps < definitions.clock_at)
        return false;
    definitions.clock_at = definitions.steps + CLOCK_STEPS;
    long long now = monotonic_ms();
    if (now - definitions.polled_ms < POLL_MS)
        return false;
    definitions.polled_ms = now;
    return control_c_typed_ahead();
}

// Whether the passes still to play at this level, each adding what the
// passes so far added on average, leave memory enough.  Additions too small
// to tell (a first pass that sets up its undo step) are not judged; the
// system is asked about large needs at most every POLL_MS, and not at all
// in a replay, where only the limit a harness gives holds (as it held when
// the keys were typed).
bool passes_fit(const playback_level& level, bool replayed)
{
    long long added = memory_in_use() - level.memory_at_start;
    if (added < TRUSTED_GROWTH)
        return true;
    long long done = level.passes - level.passes_left;
    long long left = level.passes_left;
    if (done <= 0)
        return true;
    long long each = added / done + 1;
    long long needed = each > LLONG_MAX / left ? LLONG_MAX : each * left;
    if (!memory_within_limit(needed))
        return false;
    if (replayed || needed < CHECKED_BYTES)
        return true;
    long long now = monotonic_ms();
    if (now - definitions.memory_asked_ms < POLL_MS)
        return true;
    definitions.memory_asked_ms = now;
    return memory_allows(needed);
}

// The outermost level that repeats, for the message; null: none does.
const playback_level* repeating_level(void)
{
    for (int i = 0; i <= definitions.depth; i++)
        if (definitions.levels[i].passes > 1)
            return &definitions.levels[i];
    return nullptr;
}

enum stop_reason { STOP_RECORDED, STOP_CONTROL_C, STOP_MEMORY };

// The playback ends before its next key; what it did stays.
void stop_playback(stop_reason why, const playback_level* level)
{
    if (!level)
        level = repeating_level();
    char text[160];
    const char* start = why == STOP_CONTROL_C ? "Stopped by ^C" : "Stopped";
    if (level)
        snprintf(text, sizeof text, "%s after %d of %d repeats%s", start,
                 level->passes - level->passes_left, level->passes,
                 why == STOP_MEMORY ? ": there is not enough memory for the rest." : ".");
    else
        snprintf(text, sizeof text, "%s%s", start,
                 why == STOP_MEMORY ? ": there is not enough memory for the rest." : ".");
    msg_flash(text);
    if (why == STOP_MEMORY)
        ring_bell();
    definitions.depth = -1;
}

// Whether the playback stops before the key it is about to hand out;
// starting: the level whose new pass that key begins (null: none).  A
// replay stops where the journal recorded a stop and nowhere else (but for
// a harness's memory limit, which held when the keys were typed too).
bool stops_here(const playback_level* starting)
{
    recorded_question recorded = journal_recorded_stop(definitions.steps);
    if (recorded == QUESTION_ASKED) {
        stop_playback(STOP_RECORDED, nullptr);
        return true;
    }
    bool replayed = recorded == QUESTION_NOT_ASKED;
    if (starting && !passes_fit(*starting, replayed)) {
        if (!replayed)
            journal_note_stop(definitions.steps);
        stop_playback(STOP_MEMORY, starting);
        return true;
    }
    if (!replayed && control_c_typed()) {
        journal_note_stop(definitions.steps);
        stop_playback(STOP_CONTROL_C, nullptr);
        return true;
    }
    return false;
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
    if (definitions.depth < 0) {
        definitions.steps = 0;
        definitions.clock_at = CLOCK_STEPS;
        definitions.polled_ms = monotonic_ms();
    }
    playback_level& level = definitions.levels[++definitions.depth];
    level.definition = d;
    level.position = 0;
    level.keys_left = d->length;
    level.passes_left = count > 1 ? count : 1;
    level.passes = level.passes_left;
    level.memory_at_start = memory_in_use();
    if (count >= QUIET_PLAYBACK_COUNT)
        suspend_output();
    return true;
}

bool def_next(signed char* key, int* count)
{
    while (!definitions.abort && definitions.depth >= 0) {
        playback_level& level = definitions.levels[definitions.depth];
        const playback_level* starting = nullptr;
        if (level.keys_left <= 0) {
            // An empty definition has nothing to repeat: one pass is all.
            if (--level.passes_left <= 0 || level.definition->length == 0) {
                definitions.depth--;
                continue;
            }
            level.position = 0;
            level.keys_left = level.definition->length;
            starting = &level;
        }
        const key_definition* d = level.definition;
        int at = level.position;
        signed char k = d->keys[at];
        int c = d->counts[at];
        // A key that starts a nested playback is looked at by that one's
        // first key, unless it begins a pass here.
        bool nested = !is_letter(k) && d->nested[at];
        if ((!nested || starting) && stops_here(starting))
            break;
        level.position++;
        level.keys_left--;
        if (c >= QUIET_PLAYBACK_COUNT)
            suspend_output();
        if (nested && def_start(k, c))
            continue;
        definitions.steps++;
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
                                   {}, -1, false, 0, false, 0, 0, 0, 0, 0};
}
