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
// Recovery never removes a file the edit did not: the journal records each
// entry the question is about (its name and what tells that it is still
// the same file) before the question, and a replay removes only those of
// them that are still that very file, whatever the marks land on.
// CD keeps every open file where it is: a window's relative file name is
// made absolute first, so that saving it after the change still writes
// the file that was read.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

long long time_ns(const struct timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// An entry of the listing as it is now, the record the journal keeps of it
// before the question: a name that is not a plain entry, or one that is
// not there, is recorded as unknown.
journal_deletion entry_record(int directory, const char* directory_name, const std::string& name)
{
    journal_deletion d = journal_deletion{};
    d.kind = DELETION_ENTRY;
    snprintf(d.directory, sizeof d.directory, "%s", directory_name);
    snprintf(d.name, sizeof d.name, "%s", name.c_str());
    struct stat status;
    if (directory < 0 || name.empty() || name.find('/') != std::string::npos ||
        name.size() >= sizeof d.name || strlen(directory_name) >= sizeof d.directory ||
        fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return d;
    d.known = true;
    d.type = static_cast<int>(status.st_mode & S_IFMT);
    d.device = static_cast<long long>(status.st_dev);
    d.inode = static_cast<long long>(status.st_ino);
    d.size = static_cast<long long>(status.st_size);
    d.mtime_ns = time_ns(status.st_mtim);
    d.ctime_ns = time_ns(status.st_ctim);
    return d;
}

// Whether an entry is still the very file the record was made of.
bool same_entry(const journal_deletion& d, const struct stat& status)
{
    return d.known && d.type == static_cast<int>(status.st_mode & S_IFMT) &&
           d.device == static_cast<long long>(status.st_dev) &&
           d.inode == static_cast<long long>(status.st_ino) &&
           d.size == static_cast<long long>(status.st_size) &&
           d.mtime_ns == time_ns(status.st_mtim) && d.ctime_ns == time_ns(status.st_ctim);
}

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

// What a replay did with an entry the recorded run was to remove.
enum replayed_removal : int {
    REMOVED,   // it was still that file, and is removed now
    WAS_GONE,  // it is gone already (removed before the crash)
    LEFT,      // it is another file now, or cannot be removed: left alone
};

// A recorded entry removed in a replay, only when it is still the file it
// was when the question was asked.
replayed_removal remove_recorded(const journal_deletion& d)
{
    int directory = open(d.directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    replayed_removal result = LEFT;
    const char* why = "not the file that was marked";
    if (directory < 0 && errno == ENOENT) {
        result = WAS_GONE;
    } else if (directory >= 0 && fstatat(directory, d.name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        result = errno == ENOENT ? WAS_GONE : LEFT;
        why = strerror(errno);
    } else if (directory >= 0 && same_entry(d, status)) {
        int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
        result = unlinkat(directory, d.name, flags) == 0 ? REMOVED : LEFT;
        why = strerror(errno);
    }
    if (directory >= 0)
        close(directory);
    // Told after the replay, or at once with the report when the replay
    // has ended already (at the question).
    std::string left = "Not deleted by the recovery: " + std::string(d.name) + " (" + why + ")";
    if (result == LEFT && journal_replaying())
        journal_notice(left.c_str());
    else if (result == LEFT)
        msg_queue(left.c_str());
    return result;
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

// Where the entries DELETE is about come from.
enum deletion_source : int {
    LIVE,            // the listing's marks (no journal is replayed here)
    RECORDED,        // the replayed journal's records
    NOT_RECORDED,    // a replayed journal too old to record them
};

// The entries DELETE asks about.  Live they are the marked entries, each
// recorded in the journal (and the journal brought to the disk) before the
// question, so that whatever is removed after it is known by name and
// identity even after a crash; a replay takes the records instead, never
// the marks, which may land on other entries of the directory as it is now.
deletion_source entries_asked_about(int directory, const char* directory_name,
                                    std::vector<journal_deletion>* entries)
{
    journal_deletion d;
    recorded_question first = journal_recorded_deletion(DELETION_ENTRY, &d);
    if (first == QUESTION_NOT_REPLAYED) {
        for (const line_record* line = windows.current_head->next; line != windows.current_head;
             line = line->next)
            if (is_deletable_mark(line))
                entries->push_back(entry_record(directory, directory_name,
                                                listing_entry_name(line)));
        for (const journal_deletion& entry : *entries)
            journal_note_deletion(entry);
        if (!entries->empty())
            journal_sync();
        return LIVE;
    }
    if (!journal_records_deletions())
        return NOT_RECORDED;
    while (first == QUESTION_ASKED) {
        entries->push_back(d);
        first = journal_recorded_deletion(DELETION_ENTRY, &d);
    }
    return RECORDED;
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
    int folder = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folder_error = errno;
    std::vector<journal_deletion> entries;
    deletion_source source = entries_asked_about(folder, directory, &entries);
    // The user's word first: the entries are gone for good.
    int marked = source == NOT_RECORDED ? marked_entries() : static_cast<int>(entries.size());
    std::string prompt = "Delete " + std::to_string(marked) +
                         (marked == 1 ? " marked entry? (y/n)" : " marked entries? (y/n)");
    if (ask_question(prompt.c_str(), marked > 0) != ANSWER_YES) {
        if (folder >= 0)
            close(folder);
        return;
    }
    if (source == NOT_RECORDED) {
        // The journal does not say which files the marks stood for.
        if (folder >= 0)
            close(folder);
        journal_notice(("Not deleted by the recovery: the entries marked in " +
                        std::string(directory) + " (the journal does not name them)")
                           .c_str());
        return;
    }
    // A replay stops where the recorded run stopped, with its reason; one
    // cut short by the crash goes on as the edit would have.
    journal_deletion stop;
    recorded_question stopped = source == RECORDED
                                    ? journal_recorded_deletion(DELETION_STOPPED, &stop)
                                    : QUESTION_NOT_REPLAYED;
    int deleted = 0;
    std::string names;
    std::string failure;
    for (int i = 0; i < static_cast<int>(entries.size()); i++) {
        const std::string name = entries[static_cast<size_t>(i)].name;
        if (stopped == QUESTION_ASKED && stop.stopped == i) {
            failure = "Unable to delete file " + name + ", aborting. " + stop.name;
            break;
        }
        if (source == RECORDED) {
            replayed_removal done = remove_recorded(entries[static_cast<size_t>(i)]);
            // The report is the recorded run's; cut short, only what is gone.
            if (done == LEFT && stopped == QUESTION_NOT_REPLAYED)
                continue;
        } else {
            const char* reason = nullptr;
            if (name.empty() || name.find('/') != std::string::npos)
                reason = "Not an entry of the directory.";
            else if (folder < 0)
                reason = strerror(folder_error);
            else
                reason = remove_entry(folder, name.c_str());
            if (reason) {
                failure = "Unable to delete file " + name + ", aborting. " + reason;
                journal_deletion at = journal_deletion{};
                at.kind = DELETION_STOPPED;
                at.stopped = i;
                snprintf(at.name, sizeof at.name, "%s", reason);
                journal_note_deletion(at);
                break;
            }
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
