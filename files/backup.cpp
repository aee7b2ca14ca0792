// Backups: the old text of a file, kept under a backup name before the
// first save of the session writes over it.
//
// The rules kept here: a backup holds the file as it was before this
// editing session, so only the first save of a file in a session makes
// one; two files never share a backup name within a session (the second
// gets a name of its own, and the user is told); and making a backup never
// takes the file's name away: the backup is a hard link to the old file, or
// a copy where no link can be made, put in place by a rename, so that at
// every moment both the file and the old backup or the new one exist.
#include "files/files.h"

#include "buffer/buffer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file saved (or about to be) in this session.
struct saved_file {
    saved_file* next; // the file saved before this one
    char* path;       // the file, absolute, links resolved
    char* backup;     // the backup name chosen for it, or null
    bool written;     // a save of it has succeeded
};

saved_file* saved_files = nullptr;

// The absolute form of a path, through the directory's real name when it
// has one, so that two names of one file are one entry.
std::string absolute_path(const std::string& path)
{
    std::string directory = directory_of(path);
    std::string name = path.substr(directory.size());
    char real[PATH_MAX];
    if (realpath(directory.empty() ? "." : directory.c_str(), real)) {
        std::string whole = real;
        if (whole.empty() || whole.back() != '/')
            whole += '/';
        return whole + name;
    }
    if (!path.empty() && path[0] == '/')
        return path;
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

saved_file* find_saved(const std::string& absolute)
{
    for (saved_file* f = saved_files; f; f = f->next)
        if (strcmp(f->path, absolute.c_str()) == 0)
            return f;
    return nullptr;
}

saved_file* entry_for(const std::string& path)
{
    std::string absolute = absolute_path(path);
    saved_file* f = find_saved(absolute);
    if (f)
        return f;
    f = static_cast<saved_file*>(allocate(sizeof(saved_file)));
    f->next = saved_files;
    f->path = copy_string(absolute.c_str());
    f->backup = nullptr;
    f->written = false;
    saved_files = f;
    return f;
}

// The file whose backup a name already is in this session, or null.
const saved_file* holder_of(const std::string& backup, const saved_file* self)
{
    std::string absolute = absolute_path(backup);
    for (const saved_file* f = saved_files; f; f = f->next)
        if (f != self && f->backup && absolute_path(f->backup) == absolute)
            return f;
    return nullptr;
}

// The backup name the rules give: into the backup directory under the
// file's own name, or beside the file with its extension replaced by
// ".BAK" (appended when the name has no extension or begins with a dot).
std::string ruled_backup_name(const std::string& path)
{
    if (backups.directory[0])
        return std::string(backups.directory) + path.substr(directory_of(path).size());
    const char* start = path.c_str();
    const char* dot = extension_of(start);
    if (!dot || dot == start || dot[-1] == '/' || dot[-1] == '\\')
        return path + BACKUP_EXTENSION;
    return std::string(start, dot) + BACKUP_EXTENSION;
}

// Another name in the same place for a backup whose ruled name is taken:
// the file's whole name with ".BAK" after it, then with a number.
std::string other_backup_name(const std::string& ruled, const std::string& path, int attempt)
{
    std::string name = path.substr(directory_of(path).size());
    std::string number = attempt > 1 ? "." + std::to_string(attempt) : "";
    return directory_of(ruled) + name + number + BACKUP_EXTENSION;
}

// Copies the old file to a new file beside the backup name, flushed to
// disk; the copy is created exclusively with owner-only permission.
bool copy_file_to(const std::string& path, const std::string& copy, int* error)
{
    int in = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0) {
        *error = errno;
        return false;
    }
    int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                   0600);
    if (out < 0) {
        *error = errno;
        close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            ok = false;
        }
        if (n <= 0)
            break;
        if (!write_every_byte(out, buffer, static_cast<size_t>(n))) {
            *error = errno;
            ok = false;
            break;
        }
    }
    if (ok && fsync(out) != 0) {
        *error = errno;
        ok = false;
    }
    if (close(out) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    close(in);
    if (!ok)
        unlink(copy.c_str());
    return ok;
}

// Makes the backup directory when it does not exist yet.
bool make_backup_directory(void)
{
    std::string directory = backups.directory;
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    return !directory.empty() && (mkdir(directory.c_str(), 0777) == 0 || errno == EEXIST);
}

} // namespace

// ---------------------------------------------------------------------------
// The session's record

bool backup_due(const char* path, bool skip_once)
{
    saved_file* f = entry_for(path);
    if (f->written)
        return false;
    if (skip_once || !backups.enabled) {
        // The file is this session's own from now on: a later save in the
        // session would keep this session's text, not the old one.
        return false;
    }
    return true;
}

const char* backup_name_for(const char* path)
{
    saved_file* f = entry_for(path);
    if (f->backup)
        return f->backup;
    std::string ruled = ruled_backup_name(path);
    std::string chosen = ruled;
    const saved_file* holder = holder_of(chosen, f);
    for (int attempt = 1; holder || absolute_path(chosen) == f->path; attempt++) {
        chosen = other_backup_name(ruled, path, attempt);
        holder = holder_of(chosen, f);
    }
    if (chosen != ruled) {
        const saved_file* first = holder_of(ruled, f);
        if (first)
            msg_queuef("The backup of '%s' is '%s', as '%s' keeps the backup of '%s'.", path,
                       chosen.c_str(), ruled.c_str(), first->path);
        else
            msg_queuef("The backup of '%s' is '%s', as '%s' is the file itself.", path, chosen.c_str(),
                       ruled.c_str());
    }
    f->backup = copy_string(chosen.c_str());
    return f->backup;
}

bool is_backup_of(const char* path, const struct stat* status)
{
    saved_file* f = find_saved(absolute_path(path));
    std::string name = f && f->backup ? f->backup : ruled_backup_name(path);
    struct stat other;
    return lstat(name.c_str(), &other) == 0 && other.st_dev == status->st_dev &&
           other.st_ino == status->st_ino;
}

void note_saved(const char* path)
{
    entry_for(path)->written = true;
}

bool make_backup(const char* path, const char* backup, bool may_link)
{
    std::string directory = directory_of(backup);
    struct stat file, kept;
    if (may_link && stat(path, &file) == 0 && lstat(backup, &kept) == 0 &&
        file.st_dev == kept.st_dev && file.st_ino == kept.st_ino)
        return true; // a save cut short already made it (a rename would do nothing)
    int error = 0;
    for (int attempt = 0; attempt < 2; attempt++) {
        remove_stale_temporaries(directory.c_str());
        std::string temporary = temporary_name(directory.c_str());
        bool made = may_link && !save_fault.fail_link && link(path, temporary.c_str()) == 0;
        if (!made)
            made = copy_file_to(path, temporary, &error);
        if (made) {
            if (rename(temporary.c_str(), backup) == 0) {
                sync_directory(directory.c_str());
                return true;
            }
            error = errno;
            unlink(temporary.c_str());
            break;
        }
        // The backup directory is made when it is not there yet, once.
        if (error != ENOENT || !backups.directory[0] || attempt > 0 || !make_backup_directory())
            break;
    }
    msg_queuef("Unable to make the backup '%s': %s.", backup, strerror(error));
    return false;
}

void reset_backup_record(void)
{
    while (saved_files) {
        saved_file* f = saved_files;
        saved_files = f->next;
        release(f->path);
        release(f->backup);
        release(f);
    }
}
