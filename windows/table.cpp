// The window table: the only code that makes, switches, renews and closes
// windows.  The rule it keeps: the current window's view lives in the
// working copy `view`, every other window's in its record, and the two
// change places only here, in load_window_state, so no view is ever read
// stale or lost.  A window's lines may live in the slabs of its file image,
// so a window's lines are always freed before the image.
#include "windows/windows.h"

#include <climits>
#include <cstring>

window_state windows = {{}, 0, -1, nullptr, nullptr, 0, 1};
window_view view;

namespace {

bool in_table(int w)
{
    return w >= 0 && w < windows.count;
}

// The cursor at the start of the buffer's first line, on the window's first
// text row, nothing scrolled.
window_view fresh_view(line_record* head, int first_row, int last_row)
{
    window_view v{};
    v.current_line = v.top_line = head->next;
    v.first_row = v.cursor_row = first_row;
    v.last_row = last_row;
    zone_rows zone = win_zone(first_row, last_row);
    v.zone_top = zone.top;
    v.zone_bottom = zone.bottom;
    v.cursor_column = v.left_column = v.goal_column = 1;
    return v;
}

long long serials_given = 0; // serial numbers handed out so far

void free_origin(window_record* w)
{
    if (!w->made_from)
        return;
    release(w->made_from->source_lines);
    release(w->made_from);
    w->made_from = nullptr;
}

// Lines, then the image they may live in, then the names.
void free_record(window_record* w)
{
    if (w->head)
        free_line_list(w->head);
    unmap_file(w->file_image);
    release(w->file_name);
    release(w->bookmark_file);
    free_origin(w);
    free_history(w->history);
    *w = window_record();
}

// The current window's view back into its record.
void park_current_view(void)
{
    if (in_table(windows.current))
        windows.table[windows.current].saved_view = view;
}

} // namespace

int window_create(const window_spec& spec)
{
    if (windows.count >= MAX_WINDOWS || !spec.head)
        return -1;
    int index = windows.count;
    window_record* w = &windows.table[index];
    *w = window_record();
    w->head = spec.head;
    w->file_name = copy_string(spec.name ? spec.name : "");
    w->buffer_kind = spec.kind;
    w->is_directory = spec.is_directory;
    w->saved_view = fresh_view(spec.head, spec.first_row, spec.last_row);
    w->serial_number = ++serials_given;
    w->history = new_history();
    // Text read from standard input is in no file: going back to it is a
    // change still to be written.
    if (strcmp(w->file_name, STDIN_NAME) == 0)
        history_note_unsaved(w->history);
    windows.count++;
    return index;
}

void load_window_state(int w)
{
    KQ_ASSERT(in_table(w));
    if (w != windows.current) {
        if (windows.select_line && in_table(windows.current))
            hint_rows(windows.current, view.first_row, view.last_row);
        windows.select_line = nullptr;
        park_current_view();
        view = windows.table[w].saved_view;
    }
    windows.current = w;
    windows.current_head = windows.table[w].head;
    model.hex_display = windows.table[w].buffer_kind == KIND_HEX;
}

void window_forget_current(void)
{
    windows.current = -1;
    windows.current_head = nullptr;
    windows.select_line = nullptr;
}

void window_replace_buffer(int w, line_record* head, const char* name)
{
    KQ_ASSERT(in_table(w) && head);
    window_record* r = &windows.table[w];
    line_record* old = r->head;
    r->head = head;
    free_line_list(old);
    unmap_file(r->file_image); // after the lines: they may live in its slab
    r->file_image = nullptr;
    char* old_name = r->file_name;
    r->file_name = copy_string(name ? name : "");
    release(old_name);
    r->line_count_known = false;
    free_origin(r); // another buffer: no longer the matches it was made of
    free_history(r->history); // nor has it the old one's history
    r->history = new_history();
    window_view* v = view_of_window(w);
    *v = fresh_view(head, v->first_row, v->last_row);
    hint_title(w); // the title names the new buffer and its layout
    if (w == windows.current) {
        windows.current_head = head;
        windows.select_line = nullptr;
    }
}

void window_close(int w)
{
    if (!in_table(w))
        return;
    window_write_bookmark(w);
    int current = windows.current;
    if (current == w)
        window_forget_current();
    else
        park_current_view();
    free_record(&windows.table[w]);
    for (int i = w; i < windows.count - 1; i++)
        windows.table[i] = windows.table[i + 1];
    windows.table[windows.count - 1] = window_record();
    windows.count--;
    if (current > w) {
        windows.current = current - 1; // the same window, one index up
        windows.current_head = windows.table[current - 1].head;
    }
}

void windows_close_all(void)
{
    park_current_view();
    for (int w = 0; w < windows.count; w++)
        window_write_bookmark(w);
    for (int w = 0; w < windows.count; w++)
        free_record(&windows.table[w]);
    windows.count = 0;
    window_forget_current();
}

void window_rename(int w, const char* file_name, const char* bookmark_file)
{
    if (!in_table(w))
        return;
    window_record* r = &windows.table[w];
    char* name = copy_string(file_name ? file_name : "");
    char* bookmark = bookmark_file ? copy_string(bookmark_file) : nullptr;
    release(r->file_name);
    release(r->bookmark_file);
    r->file_name = name;
    r->bookmark_file = bookmark;
}

// The title says whether the buffer was changed: it is drawn again when
// that changes.
void window_set_modified(void)
{
    if (!in_table(windows.current))
        return;
    window_record& r = windows.table[windows.current];
    if (r.made_from)
        r.made_from->edited = true;
    if (r.modified)
        return;
    r.modified = true;
    hint_title(windows.current);
}

void window_set_unmodified(int w)
{
    if (!in_table(w) || !windows.table[w].modified)
        return;
    windows.table[w].modified = false;
    hint_title(w);
}

void window_set_hidden(int w, bool hidden)
{
    if (in_table(w))
        windows.table[w].hidden = hidden;
}

change_history* window_history(int w)
{
    return in_table(w) ? windows.table[w].history : nullptr;
}

window_view* view_of_window(int w)
{
    KQ_ASSERT(w == windows.current || (w >= 0 && w < MAX_WINDOWS));
    return w == windows.current ? &view : &windows.table[w].saved_view;
}

window_record* current_window_record(void)
{
    KQ_ASSERT(windows.current >= 0 && windows.current < MAX_WINDOWS);
    return &windows.table[windows.current];
}

bool in_directory_window(void)
{
    return in_table(windows.current) && windows.table[windows.current].is_directory;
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

bool window_line_count(int w, int* lines)
{
    if (!in_table(w) || !windows.table[w].line_count_known)
        return false;
    *lines = windows.table[w].line_count;
    return true;
}

void window_set_line_count(int w, int lines)
{
    if (w < 0 || w >= MAX_WINDOWS || lines < 0)
        return;
    windows.table[w].line_count = lines;
    windows.table[w].line_count_known = true;
}

void window_add_lines(int w, int lines)
{
    if (in_table(w) && windows.table[w].line_count_known)
        windows.table[w].line_count += lines;
}

void window_forget_line_count(int w)
{
    if (in_table(w))
        windows.table[w].line_count_known = false;
}

void reset_window_state(void)
{
    windows = window_state();
    windows.current = -1;
    windows.direction = 1;
    view = window_view();
    view.first_row = view.last_row = view.zone_top = view.zone_bottom = view.cursor_row = 1;
    view.cursor_column = view.left_column = view.goal_column = 1;
    reset_hints();
}

int compare_position(const line_record* line, int offset)
{
    if (line == view.current_line)
        return offset < view.cursor_offset ? -1 : offset > view.cursor_offset ? 1 : 0;
    return side_of_line(view.current_line, line, windows.current_head, INT_MAX);
}
