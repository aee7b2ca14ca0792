// The keys of a directory listing: opening the entry under the cursor
// (a directory replaces the listing in the same window, a file opens in a
// new window as text, binary records or hex), going up with ".." back onto
// the entry just left, and marking entries for DELETE.  Also the listing
// state of one run of the editing loop: the line last opened at each
// directory depth and the listings kept per depth.
//
// An entry is always opened by its path, the listing's directory followed
// by the name as the directory holds it, and that path is used exactly as it
// is: a name with quotes, "~", "$", wildcards or a "-b" in it opens that
// entry and no other file.
#include "editing/editing.h"
#include "display/display.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <cstring>
#include <string>

namespace {

const char* const MATCH_SUFFIXES[] = {" - GREP window", " - PERG window"};

bool is_parent_entry(const std::string& name)
{
    return name == ".." || name == "[-]";
}

// The slot of a table indexed by the depth of name; -1 beyond the table.
int depth_slot(const char* name)
{
    int depth = directory_depth(name);
    return depth < LISTING_DEPTHS ? depth : -1;
}

// The 1-based number of the first line of the list whose entry is name;
// the number after the last line when none is.
int line_of_entry(const line_record* head, const std::string& name)
{
    int number = 1;
    for (const line_record* line = head->next; line != head; line = line->next, number++)
        if (listing_entry_name(line) == name)
            return number;
    return number;
}

// Where the cursor goes in the parent listing: onto the entry of the
// directory just left, by the line remembered at that depth or else by
// its name.
int line_after_move_up(const line_record* head, const char* new_name, const char* old_name)
{
    int slot = depth_slot(new_name);
    int remembered = slot >= 0 ? editing.remembered_lines[slot] : 0;
    if (remembered > 0)
        return remembered;
    std::string old = old_name;
    if (old.empty())
        return 1;
    old.pop_back(); // the final "/"
    size_t slash = old.rfind('/');
    return line_of_entry(head, slash == std::string::npos ? old : old.substr(slash + 1));
}

// The directory entry `entry` of `directory` replaces the listing.
void open_directory(const std::string& directory, const std::string& entry, bool up)
{
    std::string path = directory + entry + "/";
    if (path.size() >= static_cast<size_t>(NAME_SIZE)) {
        note_failure();
        ring_bell();
        return;
    }
    window_record* w = current_window_record();
    std::string old_name = w->file_name ? w->file_name : "";
    const char* loop_name = editing.loop_file_name ? editing.loop_file_name : old_name.c_str();
    int kept_slot = depth_slot(loop_name) - 1;
    line_record* head = new_head();
    char name[NAME_SIZE];
    const kept_listing* kept =
        up && kept_slot >= 0 ? &editing.kept_listings[kept_slot] : nullptr;
    if (kept && kept->head && kept->name && copy_name(name, kept->name)) {
        copy_line_list(kept->head, head, KIND_TEXT, KIND_TEXT);
    } else if (load_directory(name, path.c_str(), head) < 0) {
        free_line_list(head);
        msg_show_queued();
        ring_bell();
        return;
    }
    int line = up ? line_after_move_up(head, name, old_name.c_str()) : 1;
    if (editing.loop_file_name)
        copy_name(editing.loop_file_name, name);
    show_new_listing(head, name, line);
    msg_show_queued();
}

// A file entry opens in a new window, read as the key asked.
void open_file_entry(const std::string& directory, const std::string& entry, int kind)
{
    std::string path = directory + entry;
    char name[NAME_SIZE];
    if (!copy_name(name, path.c_str())) {
        note_failure();
        ring_bell();
        return;
    }
    if (windows.count >= MAX_WINDOWS) {
        msg_show_text("You must close a window first.");
        return;
    }
    if (open_file_window(name, kind, 0, NAME_EXACT) == OPEN_NO_ROOM) {
        note_failure();
        ring_bell();
    }
}

int open_directory_entry(int kind)
{
    if (view.current_line == windows.current_head) {
        note_failure();
        ring_bell();
        return -1;
    }
    mark_remove();
    const window_record* w = current_window_record();
    const char* file_name = w->file_name ? w->file_name : "";
    char directory[NAME_SIZE];
    listing_directory(file_name, directory);
    std::string entry = listing_entry_name(view.current_line);
    bool up = is_parent_entry(entry);
    int slot = depth_slot(file_name);
    if (!up && slot >= 0)
        editing.remembered_lines[slot] = current_line_number();
    // ".." is the parent even where its type could not be read.
    if (up || (view.current_line->length > 0 && view.current_line->text[0] == 'd'))
        open_directory(directory, entry, up);
    else
        open_file_entry(directory, entry, kind);
    return 0;
}

} // namespace

int do_directory_key(signed char key, int)
{
    int kind = KIND_TEXT;
    if (key == 'B' || key == 'b')
        kind = KIND_BINARY;
    else if (key == 'H' || key == 'h')
        kind = KIND_HEX;
    return open_directory_entry(kind);
}

int toggle_entry_mark(void)
{
    if (view.current_line == windows.current_head)
        return 0;
    view.current_line->flags ^= LINE_MARKED;
    hint_rows(windows.current, view.cursor_row, view.cursor_row);
    return 0;
}

void mark_range_entries(void)
{
    int distance = select_distance();
    if (distance == 0 || windows.select_line == view.current_line)
        return;
    line_record* from = distance < 0 ? windows.select_line : view.current_line;
    line_record* to = distance < 0 ? view.current_line : windows.select_line;
    for (line_record* line = from; line != to && line != windows.current_head; line = line->next)
        line->flags ^= LINE_MARKED;
    mark_remove();
    hint_window(windows.current);
    window_set_modified();
}

void listing_directory(const char* file_name, char* directory)
{
    size_t length = strlen(file_name);
    for (const char* suffix : MATCH_SUFFIXES) {
        const char* found = strstr(file_name, suffix);
        if (found && static_cast<size_t>(found - file_name) < length)
            length = static_cast<size_t>(found - file_name);
    }
    if (length >= static_cast<size_t>(NAME_SIZE))
        length = NAME_SIZE - 1;
    memcpy(directory, file_name, length);
    directory[length] = '\0';
}

int directory_depth(const char* name)
{
    int depth = 0;
    if (name[0])
        for (const char* c = name + 1; *c; c++)
            depth += *c == '/';
    return depth;
}

void show_new_listing(line_record* head, const char* name, int line)
{
    mark_remove();
    drop_marks_of_window(windows.current, false);
    window_replace_buffer(windows.current, head, name);
    windows.direction = 1;
    note_lines_changed();
    if (line > 1)
        go_to_line(line, 0);
    win_bottom_line(windows.current);
    hint_window(windows.current);
}

void free_kept_listings(void)
{
    for (kept_listing& kept : editing.kept_listings) {
        if (kept.head)
            free_line_list(kept.head);
        release(kept.name);
        kept.head = nullptr;
        kept.name = nullptr;
    }
}
