// A window's file: the steps every window takes to load the file it shows
// (the driver's first window, each further "-m" window, a window the window
// command opens and a file opened from a listing alike).
#include "files/files.h"
#include "buffer/buffer.h"

int load_for_window(char* name, line_record* head, int kind, int name_form, window_file* file)
{
    int count;
    if (name_form == NAME_EXACT) {
        count = load_file_exactly(name, head, kind, file);
    } else if (name_form == NAME_LISTING) {
        count = load_listing_exactly(name, head, kind, file);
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
