// The directory commands: CD changes the program's working directory, PWD
// shows it, and DELETE removes the entries marked in a directory listing
// and lists the directory afresh.
//
// The rules kept here.  DELETE removes only what the listing shows: each
// marked entry by its name inside the listing's own directory (opened once,
// and every entry removed relative to it), never a name that is not a plain
// entry ("." and ".." and names holding "/"), a symbolic link as the link
// itself, never what it points to, and a directory only when it is empty.
// A file's permissions do not matter for its removal here and are never
// changed.  Every failure names the entry and gives the system's reason.
// CD keeps every open file where it is: a window's relative file name is
// made absolute first, so that saving it after the change still writes
// the file that was read.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int CWD_SIZE = 512;
constexpr size_t NAMES_SHOWN = 400; // bytes of deleted names a report lists

// ---------------------------------------------------------------------------
// CD

// A relative name anchored at the directory it was relative to; unchanged
// (null when there is none) when the result would not fit a name buffer.
std::string anchored_name(const char* name, const std::string& directory)
{
    if (!name || !name[0] || name[0] == '/')
        return name ? name : "";
    std::string anchored = directory + name;
    return anchored.size() < static_cast<size_t>(NAME_SIZE) ? anchored : std::string(name);
}

// Every window's file (not listings, whose names are absolute, nor standard
// input) keeps naming the same file after the working directory changes.
void anchor_window_names(const char* old_directory)
{
    std::string directory = old_directory;
    if (directory.empty() || directory.back() != '/')
        directory += '/';

    for (int w = 0; w < windows.count; w++) {
        const window_record* r = &windows.table[w];
        if (r->is_directory || !r->file_name || strcmp(r->file_name, STDIN_NAME) == 0)
            continue;
        std::string name = anchored_name(r->file_name, directory);
        bool changed = name != r->file_name;
        std::string bookmark = anchored_name(r->bookmark_file, directory);
        window_rename(w, name.c_str(), r->bookmark_file ? bookmark.c_str() : nullptr);
        if (changed)
            hint_window(w);
    }
}

// ---------------------------------------------------------------------------
// DELETE

// Why an entry could not be removed: null when it was.
const char* remove_entry(int directory, const char* name)
{
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return strerror(errno);
    // A symbolic link is never followed: it is not a directory here.
    int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
    if (unlinkat(directory, name, flags) != 0)
        return strerror(errno);
    return nullptr;
}

bool names_parent(const std::string& name)
{
    return name == ".." || name == "." || name == "[-]";
}

// A marked entry that DELETE removes: a mark on the parent or the drive
// list stands for no file.
bool is_deletable_mark(const line_record* line)
{
    return (line->flags & LINE_MARKED) && !names_parent(listing_entry_name(line));
}

int marked_entries(void)
{
    int count = 0;
    for (const line_record* line = windows.current_head->next; line != windows.current_head;
         line = line->next)
        count += is_deletable_mark(line) ? 1 : 0;
    return count;
}

// The listing read again after files were deleted.
void read_listing_again(const char* directory)
{
    line_record* head = new_head();
    char name[NAME_SIZE];
    if (load_directory(name, directory, head) < 0) {
        free_line_list(head);
        ring_bell();
        msg_show_text("I was unable to re-read the directory. Deleted files may persist.");
        return;
    }
    show_new_listing(head, name, 1);
    msg_show_queued();
}

} // namespace

void change_directory(const char* argument)
{
    char name[NAME_SIZE];
    if (argument[0]) {
        if (!copy_name(name, argument)) {
            msg_show_text("The file name is too long.");
            return;
        }
    } else if (read_input_line("Directory to move to", name, sizeof name, true) <= 0) {
        return;
    }
    strip_quotes(name);
    if (!expand_home(name)) {
        msg_queuef("Couldn't change to directory %s.", name);
        msg_show();
        return;
    }
    char before[PATH_MAX];
    bool known = getcwd(before, sizeof before) != nullptr;
    if (chdir(name) != 0) {
        msg_queuef("Couldn't change to directory %s.", name);
        msg_show();
        return;
    }
    if (known)
        anchor_window_names(before);
}

void show_current_directory(void)
{
    char directory[CWD_SIZE];
    if (!getcwd(directory, sizeof directory)) {
        msg_show_text("I am unable to get the CWD for some reason.");
        return;
    }
    msg_queuef("Current directory: %s", directory);
    msg_show();
}

void delete_marked_files(void)
{
    const window_record* w = current_window_record();
    char directory[NAME_SIZE];
    listing_directory(w->file_name ? w->file_name : "", directory);
    // The user's word first: the entries are gone for good.
    int marked = marked_entries();
    std::string prompt = "Delete " + std::to_string(marked) +
                         (marked == 1 ? " marked entry? (y/n)" : " marked entries? (y/n)");
    if (ask_question(prompt.c_str(), marked > 0) != ANSWER_YES)
        return;
    int folder = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folder_error = errno;
    int deleted = 0;
    std::string names;
    std::string failure;
    for (const line_record* line = windows.current_head->next; line != windows.current_head;
         line = line->next) {
        if (!is_deletable_mark(line))
            continue;
        std::string name = listing_entry_name(line);
        const char* reason = nullptr;
        if (name.empty() || name.find('/') != std::string::npos)
            reason = "Not an entry of the directory.";
        else if (folder < 0)
            reason = strerror(folder_error);
        else
            reason = remove_entry(folder, name.c_str());
        if (reason) {
            failure = "Unable to delete file " + name + ", aborting. " + reason;
            break;
        }
        deleted++;
        // The names fill a row or two; the count says how many there were.
        if (names.size() < NAMES_SHOWN)
            names += (deleted > 1 ? ", " : "") + name;
        else if (names.compare(names.size() - 3, 3, "...") != 0)
            names += ", ...";
    }
    if (folder >= 0)
        close(folder);
    // What was deleted is said, then a failure that stopped the rest,
    // over the listing read again.
    if (deleted > 0)
        msg_queue(("Deleted " + std::to_string(deleted) +
                   (deleted == 1 ? " entry: " : " entries: ") + names + ".")
                      .c_str());
    if (!failure.empty())
        msg_queue(failure.c_str());
    if (deleted > 0)
        read_listing_again(directory);
    else
        msg_show_queued();
}
