// A window's file: the steps every window takes to load the file it shows
// (the driver's first window, each further "-m" window, a window the window
// command opens and a file opened from a listing alike), and the
// one teardown of what a window holds.  A window's lines may live in the
// slabs of its file image, so its lines are always freed before the image.
#include "files/files.h"
#include "buffer/buffer.h"

int load_for_window(char* name, line_record* head, int kind, int name_form, window_file* file)
{
    int count;
    if (name_form == NAME_EXACT) {
        count = load_file_exactly(name, head, kind, file);
    } else {
        if (name_form == NAME_SPECIFIED)
            request_plain_name(); // the file specification took the options out
        count = load_file(name, head, kind, file);
    }
    file->disk = loader.last_read;
    // A "-b" inside the name, or a listing's one-shot binary request, made
    // the loader read 32-byte binary lines: the window must know, or they
    // would be written back with line ends.
    if (took_binary_option() && kind == KIND_TEXT)
        kind = KIND_BINARY;
    file->kind = kind;
    file->lines = count;
    return count;
}

void give_window_file(window_record* w, const window_file* file)
{
    w->file_image = file->image;
    w->is_directory = file->is_directory;
    w->buffer_kind = file->kind;
    w->disk = file->disk;
    // The loader counted the lines: the line count need not be walked for.
    w->line_count_known = file->lines >= 0;
    w->line_count = file->lines >= 0 ? file->lines : 0;
    if (file->bookmark[0])
        w->bookmark_file = copy_string(file->bookmark);
}

void free_window(window_record* w)
{
    if (w->head)
        free_line_list(w->head);
    unmap_file(w->file_image); // after the lines: they may live in its slab
    release(w->file_name);
    release(w->bookmark_file);
    *w = window_record();
}
