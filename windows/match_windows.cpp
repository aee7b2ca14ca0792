// Match windows: a window made by GREP or PERG keeps what it was made
// from, so that a line of it leads back to its line in the window searched.
// The source is known by its serial number and buffer, never by its index
// (windows move up when one above them closes) or by a pointer into its
// lines (they may be gone); the lines by their numbers, taken when the
// match window was made.  A match window whose own lines changed since
// still leads to the line its line stood at, not to the same text.
#include "windows/windows.h"

#include <cstring>

namespace {

bool in_table(int w)
{
    return w >= 0 && w < windows.count;
}

// The window that was searched, while it shows the buffer searched; -1 when
// it is gone.
int source_window(const match_origin& origin)
{
    for (int w = 0; w < windows.count; w++)
        if (windows.table[w].serial_number == origin.source_serial &&
            windows.table[w].head == origin.source_head)
            return w;
    return -1;
}

const line_record* line_numbered(const line_record* head, int number)
{
    const line_record* line = head->next;
    for (int i = 1; i < number && line != head; i++)
        line = line->next;
    return line;
}

bool same_text(const line_record* a, const line_record* b)
{
    return a->length == b->length && (a->length == 0 || memcmp(a->text, b->text, static_cast<size_t>(a->length)) == 0);
}

} // namespace

void window_set_match_origin(int w, int source, const int* source_lines, int count)
{
    if (!in_table(w) || !in_table(source) || count < 0)
        return;
    window_record* r = &windows.table[w];
    if (r->made_from) {
        release(r->made_from->source_lines);
        release(r->made_from);
    }
    match_origin* origin = static_cast<match_origin*>(allocate(sizeof(match_origin)));
    origin->source_serial = windows.table[source].serial_number;
    origin->source_head = windows.table[source].head;
    size_t bytes = sizeof(int) * static_cast<size_t>(count > 0 ? count : 1);
    origin->source_lines = static_cast<int*>(allocate(bytes));
    if (count > 0)
        memcpy(origin->source_lines, source_lines, sizeof(int) * static_cast<size_t>(count));
    origin->line_count = count;
    origin->edited = false;
    r->made_from = origin;
}

bool window_match_source(int w, const line_record* line, int* source, int* source_line,
                         bool* copy)
{
    if (!in_table(w) || !windows.table[w].made_from || !line)
        return false;
    const window_record& r = windows.table[w];
    const match_origin& origin = *r.made_from;
    int s = source_window(origin);
    if (s < 0)
        return false;
    int index = 0;
    const line_record* l = r.head->next;
    while (l != line && l != r.head) {
        l = l->next;
        index++;
    }
    if (l == r.head || index >= origin.line_count)
        return false;
    int number = origin.source_lines[index];
    bool note = number < 0;
    *source = s;
    *source_line = note ? -number : number;
    *copy = false;
    if (!note && !origin.edited) {
        // The source may have changed since: the line there must still
        // hold the text for the cursor's place in it to mean anything.
        const line_record* there = line_numbered(windows.table[s].head, *source_line);
        *copy = there != windows.table[s].head && same_text(there, line);
    }
    return true;
}
