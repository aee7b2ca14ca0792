// Reading a window's file for a replay.  The rule it keeps: the keys are
// replayed onto the text the journal started on, or not at all.  The file
// is read under its own name when it still holds that text (same size and
// hash), else through the journal's link to the original; a file that did
// not exist starts empty again.  When neither holds the text, the program
// ends with a message naming the file: replaying onto other text would put
// the keys in the wrong places.
#include "journal/journal.h"
#include "files/files.h"

#include <string>
#include <sys/stat.h>

namespace {

bool holds_recorded_text(const journal_file& f)
{
    const content_identity& read = loader.last_content;
    return read.present && read.size == f.size && read.hash == f.hash;
}

void drop_loaded(line_record* head, void** file_image)
{
    empty_line_list(head);
    if (file_image && *file_image) {
        unmap_file(*file_image);
        *file_image = nullptr;
    }
}

// The cursor starts where the recorded run started it.
void recorded_start(const journal_file& f, int* line, int* offset)
{
    if (line)
        *line = f.start_line;
    if (offset)
        *offset = f.start_offset;
}

} // namespace

int journal_load_recorded(int window, char* name, line_record* head, char* bookmark_name,
                          int* bookmark_line, int* bookmark_offset, int* is_directory,
                          int kind, void** file_image)
{
    const journal_file* f = journal_recorded_file(window);
    if (!f)
        return load_file(name, head, bookmark_name, bookmark_line, bookmark_offset, is_directory,
                         kind, file_image);
    kind = f->kind;
    std::string target = name;
    struct stat status;
    bool exists = stat(target.c_str(), &status) == 0;
    if (f->absent && exists) {
        // It was a new file: the window starts empty, as it did.
        empty_line_list(head);
        if (bookmark_name)
            bookmark_name[0] = '\0';
        if (is_directory)
            *is_directory = 0;
        if (file_image)
            *file_image = nullptr;
        return -1;
    }
    if (f->absent || !f->has_identity) {
        int count = load_file(name, head, bookmark_name, bookmark_line, bookmark_offset,
                              is_directory, kind, file_image);
        recorded_start(*f, bookmark_line, bookmark_offset);
        return count;
    }
    if (exists && static_cast<long long>(status.st_size) == f->size) {
        request_plain_name();
        int count = load_file(name, head, bookmark_name, bookmark_line, bookmark_offset,
                              is_directory, kind, file_image);
        if (count >= 0 && holds_recorded_text(*f)) {
            recorded_start(*f, bookmark_line, bookmark_offset);
            return count;
        }
        drop_loaded(head, file_image);
        copy_name(name, target.c_str());
    }
    if (f->base[0]) {
        char base[NAME_SIZE];
        char scratch[NAME_SIZE];
        int line = 0, offset = 0, directory = 0;
        copy_name(base, f->base);
        request_plain_name();
        int count = load_file(base, head, scratch, &line, &offset, &directory, kind, file_image);
        if (count >= 0 && holds_recorded_text(*f)) {
            // The window is the file's, with the file's bookmark.
            if (bookmark_name)
                read_bookmark(target.c_str(), bookmark_name, &offset);
            if (is_directory)
                *is_directory = 0;
            recorded_start(*f, bookmark_line, bookmark_offset);
            return count;
        }
        drop_loaded(head, file_image);
    }
    journal_fail(target + " has changed since the journal " + replay.path +
                 " was written, and its original text is not kept: the journal cannot be "
                 "replayed onto it.\r\n");
}
