// Windows for tests, through the windows module and the display's layout.
#include "tests/support/window_fixture.h"

#include "display/display.h"

#include <cstdio>

line_record* buffer_of(const std::vector<std::string>& lines)
{
    line_record* head = new_head();
    for (const std::string& text : lines)
        insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())), head->prev);
    return head;
}

std::vector<std::string> lines_of(const line_record* head)
{
    std::vector<std::string> lines;
    for (const line_record* l = head->next; l != head; l = l->next)
        lines.emplace_back(l->text ? l->text : "", static_cast<size_t>(l->length));
    return lines;
}

void show_first_window(line_record* head, const char* name, int kind, int last_row)
{
    window_spec spec = {head, name, kind, false, 2, last_row};
    int w = window_create(spec);
    KQ_ASSERT(w == 0);
    load_window_state(w);
    win_bottom_line(w);
}

line_record* open_test_window(const std::vector<std::string>& lines, const char* name, int kind,
                              bool is_directory)
{
    line_record* head = buffer_of(lines);
    win_open_first(head, name, kind, is_directory);
    return head;
}

void close_test_windows(void)
{
    windows_close_all();
}

namespace {

// What window w keeps of its file, as the loader would hand it over.
window_file file_of(int w)
{
    const window_record& r = windows.table[w];
    window_file file = {};
    file.image = r.file_image;
    file.is_directory = r.is_directory;
    file.kind = r.buffer_kind;
    if (r.bookmark_file)
        snprintf(file.bookmark, sizeof file.bookmark, "%s", r.bookmark_file);
    file.disk = r.disk;
    file.lines = -1;
    return file;
}

} // namespace

void set_window_kind(int w, int kind, bool is_directory)
{
    window_file file = file_of(w);
    file.kind = kind;
    file.is_directory = is_directory;
    window_take_file(w, &file);
}

void set_window_disk(int w, const disk_identity& disk)
{
    window_file file = file_of(w);
    file.disk = disk;
    window_take_file(w, &file);
}
