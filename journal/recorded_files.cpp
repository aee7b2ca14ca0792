// Reading a window's file.  The rule it keeps: while a journal is
// replayed, the keys are replayed onto the text the journal started on, or
// not at all.  The windows read the files the journal recorded in the
// order it recorded them; each is read under its own name when it still
// holds that text (same size and hash), else through the journal's link to
// the original, and a file that did not exist starts empty again.  When
// neither holds the text, the program ends with a message naming the file:
// replaying onto other text would put the keys in the wrong places.  A
// directory listing is recorded as it is read, and a replay shows the
// recorded one, so the keys land on the entries they landed on.
#include "journal/journal.h"
#include "files/files.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool holds_recorded_text(const journal_file& f)
{
    const content_identity& read = loader.last_content;
    return read.present && read.size == f.size && read.hash == f.hash;
}

void drop_loaded(line_record* head, window_file* file)
{
    empty_line_list(head);
    unmap_file(file->image);
    file->image = nullptr;
}

// The window reads f's text from path; true when it is the recorded text.
bool load_recorded_text(const journal_file& f, const std::string& path, line_record* head,
                        window_file* file, int* count)
{
    char name[NAME_SIZE];
    if (!copy_name(name, path.c_str()))
        return false;
    *count = load_for_window(name, head, f.kind, NAME_EXACT, file);
    if (*count >= 0 && holds_recorded_text(f))
        return true;
    drop_loaded(head, file);
    return false;
}

// What the window shows of the file it is named after: its kind, the
// cursor's recorded start, the file's own bookmark name.
void as_recorded(const journal_file& f, const std::string& target, window_file* file)
{
    file->kind = f.kind;
    file->is_directory = 0;
    int ignored = 0;
    read_bookmark(target.c_str(), file->bookmark, &ignored);
    file->bookmark_line = f.start_line;
    file->bookmark_offset = f.start_offset;
}

// Whether the window asked for name (as typed: quoted, "~", relative, or
// without the default extension the loader adds) asks for recorded.
bool names_recorded(const char* name, int name_form, const char* recorded)
{
    char given[NAME_SIZE];
    if (!copy_name(given, name))
        return false;
    if (name_form != NAME_EXACT) {
        strip_quotes(given);
        expand_home(given);
    }
    std::string wanted = given;
    char directory[NAME_SIZE];
    if (!wanted.empty() && wanted[0] != '/' && getcwd(directory, sizeof directory))
        wanted = std::string(directory) + "/" + wanted;
    size_t length = wanted.size();
    // A directory's name is recorded as its listing's, ending in "/".
    return strncmp(recorded, wanted.c_str(), length) == 0 &&
           (recorded[length] == '\0' || strcmp(recorded + length, "/") == 0 ||
            (recorded[length] == '.' && !strchr(recorded + length, '/')));
}

} // namespace

int journal_load_window(char* name, line_record* head, int kind, int name_form,
                        window_file* file)
{
    const journal_file* f = replay.active ? journal_recorded_file(replay.file_next) : nullptr;
    // The edited file may be named anew by "-r"; every other window must be
    // the recorded one, or the replay has gone out of step and reads it as
    // it is.
    if (f && replay.file_next > 0 && !names_recorded(name, name_form, f->name))
        f = nullptr;
    if (!f)
        return load_for_window(name, head, kind, name_form, file);
    replay.file_last = replay.file_next++;
    std::string target = name;
    struct stat status;
    bool exists = stat(target.c_str(), &status) == 0;
    if (f->absent && exists) {
        // It was a new file: the window starts empty, as it did.
        empty_line_list(head);
        *file = window_file{};
        file->kind = f->kind;
        return LOAD_NO_FILE;
    }
    int count = 0;
    if (!f->absent && !f->has_identity && journal_listing_comes(f->name)) {
        // It was a directory: its listing comes as recorded, whatever the
        // directory holds now, or if it is gone.
        copy_name(name, f->name);
        count = load_for_window(name, head, f->kind, NAME_LISTING, file);
        file->bookmark_line = f->start_line;
        file->bookmark_offset = f->start_offset;
        return count;
    }
    if (f->absent || !f->has_identity) {
        count = load_for_window(name, head, f->kind, name_form, file);
        file->bookmark_line = f->start_line;
        file->bookmark_offset = f->start_offset;
        return count;
    }
    if (exists && static_cast<long long>(status.st_size) == f->size &&
        load_recorded_text(*f, target, head, file, &count)) {
        as_recorded(*f, target, file);
        return count;
    }
    if (f->base[0] && load_recorded_text(*f, f->base, head, file, &count)) {
        as_recorded(*f, target, file);
        return count;
    }
    journal_fail(target + " has changed since the journal " + replay.path +
                 " was written, and its original text is not kept: the journal cannot be "
                 "replayed onto it.\r\n");
}

int journal_read_listing(const char* directory, line_record* head, int* error)
{
    int lines = 0;
    if (journal_recorded_listing(directory, head, &lines, error))
        return lines;
    const line_record* before = head->prev;
    lines = read_directory_now(directory, head, error);
    journal_note_listing(directory, before, head, *error);
    return lines;
}
