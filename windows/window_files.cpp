// A window's file: what the loader found is kept in the window's record,
// and a save of the window's buffer (or of its select range) goes to files/
// with the window's file name and identity, so that only this subsystem
// writes the record.
#include "windows/windows.h"

#include <cstring>

namespace {

bool in_table(int w)
{
    return w >= 0 && w < windows.count;
}

} // namespace

void window_take_file(int w, const window_file* file)
{
    if (!in_table(w))
        return;
    window_record* r = &windows.table[w];
    r->file_image = file->image;
    r->is_directory = file->is_directory != 0;
    r->buffer_kind = file->kind;
    r->disk = file->disk;
    // The loader counted the lines: the line count need not be walked for.
    r->line_count_known = file->lines >= 0;
    r->line_count = file->lines >= 0 ? file->lines : 0;
    release(r->bookmark_file);
    r->bookmark_file = file->bookmark[0] ? copy_string(file->bookmark) : nullptr;
    if (w == windows.current)
        model.hex_display = r->buffer_kind == KIND_HEX;
    hint_title(w); // the title says how the file is laid out
}

int window_save(int w, const char* name, const text_block* chosen)
{
    if (!in_table(w)) {
        msg_queue("Unable to create output file: there is no such window.");
        return -1;
    }
    window_record* r = &windows.table[w];
    save_request request = {};
    request.name = name;
    request.file_name = r->file_name;
    request.head = r->head;
    request.kind = r->buffer_kind;
    request.chosen = chosen;
    if (w == windows.current && windows.select_line && view.current_line) {
        request.range_line = windows.select_line;
        request.range_offset = windows.select_offset;
        request.cursor_line = view.current_line;
        request.cursor_offset = view.cursor_offset;
    }
    request.disk = &r->disk;
    bool whole = !chosen && !request.range_line && (!name || window_is_own_file(w, name));
    int written = save_buffer(request);
    // The file now holds the buffer: it is no longer modified, the title's
    // mark goes, and the history knows this state as saved.
    if (written >= 0 && whole) {
        if (strcmp(r->file_name, STDIN_NAME) != 0)
            history_note_saved(r->history);
        window_set_unmodified(w);
    }
    return written;
}

bool window_changed_on_disk(int w, const char* name)
{
    if (!in_table(w) || !windows.table[w].head)
        return false;
    const window_record& r = windows.table[w];
    return changed_on_disk(name, r.file_name, &r.disk);
}

bool window_is_own_file(int w, const char* name)
{
    return in_table(w) && is_own_file(name, windows.table[w].file_name);
}

int window_write_bookmark(int w)
{
    if (!in_table(w))
        return 0;
    const window_record& r = windows.table[w];
    const window_view* v = view_of_window(w);
    return write_bookmark(r.bookmark_file, r.head, v->current_line, v->cursor_offset);
}
