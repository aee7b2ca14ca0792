// The editing subsystem's invariants, run after every key in a checking
// build: every window's buffer and where its view stands in it, the marks
// (each in its own window's buffer), the select range start, the named
// blocks and the loop's own blocks.  Only the buffer's checks are used, so
// this file only gathers what must hold.
#include "editing/editing.h"

#include <cstdio>

namespace {

char description[320]; // what the last failed check found

// The positions that must lie in window w's buffer.  The line layer keeps
// them valid through every change; the cursor's offset is the editing
// command's to set once the change is done.
int positions_of(int w, checked_position* positions)
{
    KQ_ASSERT(editing.mark_count >= 0 && editing.mark_count <= MAX_MARKS);
    const window_view& v = *view_of_window(w);
    int count = 0;
    positions[count++] = {v.current_line, -1, "current_line"};
    positions[count++] = {v.top_line, 0, "top_line"};
    if (v.bottom_line)
        positions[count++] = {v.bottom_line, 0, "bottom_line"};
    if (w == windows.current && windows.select_line)
        positions[count++] = {windows.select_line, windows.select_offset, "the select range start"};
    for (int i = 0; i < editing.mark_count; i++) {
        const mark_entry& mark = editing.marks[i];
        if (mark.window == w)
            positions[count++] = {mark.line, mark.offset, "a mark"};
    }
    return count;
}

// "<context>: <fault>"; the fault is copied first, as it may lie in this
// very buffer.
const char* in_context(const char* context, const char* fault)
{
    char found[256];
    snprintf(found, sizeof found, "%s", fault);
    snprintf(description, sizeof description, "%.40s: %s", context, found);
    return description;
}

const char* in_window(int w, const char* fault)
{
    char context[16];
    snprintf(context, sizeof context, "window %d", w);
    return in_context(context, fault);
}

} // namespace

const char* check_window_buffer(int w)
{
    const line_record* head =
        w == windows.current ? windows.current_head : windows.table[w].head;
    if (!head)
        return nullptr;
    const window_view& v = *view_of_window(w);
    if (!v.current_line || !v.top_line)
        return in_window(w, "no current_line or no top_line");
    checked_position positions[MAX_CHECKED_POSITIONS];
    int count = positions_of(w, positions);
    const char* fault = check_line_list(head, positions, count);
    return fault ? in_window(w, fault) : nullptr;
}

const char* check_editing_state(void)
{
    for (int w = 0; w < windows.count; w++) {
        if (const char* fault = check_window_buffer(w))
            return fault;
        const window_view& v = *view_of_window(w);
        if (v.cursor_offset < 0 || v.cursor_offset > v.current_line->length) {
            snprintf(description, sizeof description,
                     "window %d: cursor_offset %d outside its line of %d bytes", w,
                     v.cursor_offset, v.current_line->length);
            return description;
        }
    }
    for (int i = 0; i < editing.mark_count; i++) {
        if (editing.marks[i].window < 0 || editing.marks[i].window >= windows.count) {
            snprintf(description, sizeof description, "a mark of window %d, which is not open",
                     editing.marks[i].window);
            return description;
        }
    }
    for (int w = 0; w < windows.count; w++) {
        const window_record& r = windows.table[w];
        const line_record* head = w == windows.current ? windows.current_head : r.head;
        if (!r.line_count_known || !head || head != r.head)
            continue;
        int lines = count_lines(head);
        if (lines != r.line_count) {
            snprintf(description, sizeof description,
                     "window %d: %d lines kept as its line count, %d in its buffer", w,
                     r.line_count, lines);
            return description;
        }
    }
    if (const char* fault = check_named_blocks())
        return fault;
    const struct {
        const text_block* block;
        const char* name;
    } blocks[] = {{&editing.scratch, "the scratch block"},
                  {&editing.typed_character, "the typed character block"},
                  {&editing.typed_run, "the typed run block"}};
    for (const auto& b : blocks) {
        if (const char* fault = check_text_block(b.block))
            return in_context(b.name, fault);
    }
    return nullptr;
}
