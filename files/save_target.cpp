// Writing a file without ever losing it.
//
// The target is found through its symbolic links: the file a link names is
// written and the link stays a link.  Where it can, a save is atomic: the
// text goes to a temporary file beside the target, created exclusively and
// locked while it is written, given the old file's owner and mode and
// flushed to disk, then renamed over the target, so that at every moment
// the target holds its old text or its new text.  A target with several
// hard links, one whose owner a new file cannot be given, and one in a
// directory where no new file can be made are written in place instead,
// so that every name sees the new text and the owner stays: not atomic,
// but room is reserved first, so that a full disk is met before the old
// text is touched.  A temporary file that an editor which died left behind
// is no longer locked; the next save in its directory removes it: at once
// when the process id in its name belongs to no process any more, else once
// it has not been written to for a while (it may have been made a moment
// ago, before its lock).
#include "files/files.h"

#include "buffer/buffer.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MAX_LINK_DEPTH = 40;   // links followed before giving up (as the system)
constexpr int TEMP_ATTEMPTS = 100;   // unique names tried before giving up
constexpr time_t STALE_SECONDS = 10; // an unlocked temporary file younger than this
                                     // may have been created a moment ago
constexpr int OLD_TEMP_DIGITS = 12;  // hexadecimal digits after SAVE_TEMP_NAME "." (an
                                     // older editor's name, without its process id)
constexpr int TEMP_DIGITS = 8;       // hexadecimal digits after the process id
constexpr const char* OLD_TEXT_EXTENSION = ".KQold"; // the copy of a file's old text made
                                     // before it is written in place
constexpr int OLD_TEXT_NAMES = 20;   // names tried for that copy (.KQold, .KQold.2 ..)

bool hex_digits(const char* text, int count)
{
    for (int i = 0; i < count; i++)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')))
            return false;
    return true;
}

// How a name is a save's temporary file: TEMP_NONE, TEMP_OF_PROCESS (with
// the process id of the editor that made it) or TEMP_OLD_FORM.
enum temporary_form { TEMP_NONE, TEMP_OF_PROCESS, TEMP_OLD_FORM };

temporary_form temporary_name_form(const char* name, pid_t* process)
{
    size_t prefix = strlen(SAVE_TEMP_NAME);
    if (strncmp(name, SAVE_TEMP_NAME, prefix) != 0 || name[prefix] != '.')
        return TEMP_NONE;
    const char* rest = name + prefix + 1;
    if (hex_digits(rest, OLD_TEMP_DIGITS) && rest[OLD_TEMP_DIGITS] == '\0')
        return TEMP_OLD_FORM;
    long long id = 0;
    const char* p = rest;
    while (*p >= '0' && *p <= '9' && p - rest < 10)
        id = id * 10 + (*p++ - '0');
    if (p == rest || *rest == '0' || *p != '.' || id > INT_MAX || !hex_digits(p + 1, TEMP_DIGITS) ||
        p[1 + TEMP_DIGITS] != '\0')
        return TEMP_NONE;
    *process = static_cast<pid_t>(id);
    return TEMP_OF_PROCESS;
}

// Whether the editor that made a temporary file is known to have ended:
// no process of that id is left on this system.
bool maker_ended(pid_t process)
{
    return process != getpid() && kill(process, 0) != 0 && errno == ESRCH;
}

} // namespace

bool resolve_links(const std::string& path, std::string* real)
{
    std::string at = path;
    for (int depth = 0;; depth++) {
        struct stat status;
        if (lstat(at.c_str(), &status) != 0) {
            if (errno == ELOOP)
                return false;
            *real = at; // not there (yet): the file to make
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            *real = at;
            return true;
        }
        if (depth == MAX_LINK_DEPTH) {
            errno = ELOOP;
            return false;
        }
        char text[PATH_MAX];
        ssize_t length = readlink(at.c_str(), text, sizeof text - 1);
        if (length < 0)
            return false;
        std::string to(text, static_cast<size_t>(length));
        at = to[0] == '/' ? to : directory_of(at) + to;
    }
}

namespace {

// Creates the temporary file in a directory: a unique name, created
// exclusively with owner-only permission, never through a symbolic link,
// and locked for as long as it is open.
int create_temporary(const std::string& directory, std::string* name)
{
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        *name = temporary_name(directory.c_str());
        if (save_fault.fail_create) {
            errno = ENOSPC;
            return -1;
        }
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      0600);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB); // ours a moment after it exists
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the temporary file the old file's owner and group where the system
// allows it: 0 when both are kept, 1 when they cannot be, -1 on an error.
int keep_owner(int fd, const struct stat& old)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return -1;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return 0;
    if (!save_fault.fail_chown && fchown(fd, old.st_uid, old.st_gid) != 0)
        fchown(fd, static_cast<uid_t>(-1), old.st_gid); // the group alone, perhaps
    if (fstat(fd, &now) != 0)
        return -1;
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid ? 0 : 1;
}

// Gives the temporary file the old file's mode, or a new file the default
// one.  The set-user and set-group bits stay only with the owner and group
// they refer to.
bool give_mode(int fd, bool existed, const struct stat& old)
{
    mode_t mode;
    if (!existed) {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    } else {
        struct stat now;
        if (fstat(fd, &now) != 0)
            return false;
        mode = old.st_mode & 07777;
        if (now.st_uid != old.st_uid)
            mode &= ~S_ISUID;
        if (now.st_gid != old.st_gid)
            mode &= ~S_ISGID;
    }
    if (save_fault.fail_chmod) {
        errno = EPERM;
        return false;
    }
    return fchmod(fd, mode) == 0;
}

bool can_write_in_place(const std::string& path)
{
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

void report_write_failure(const std::string& path, int error)
{
    ring_bell();
    msg_queuef("I am unable to write the output file '%s': %s.", path.c_str(), strerror(error));
}

// The file's identity as it is now, for the window's record.
void note_identity(const std::string& path, disk_identity* identity)
{
    struct stat status;
    identity->known = true;
    identity->existed = stat(path.c_str(), &status) == 0;
    identity->size = identity->existed ? static_cast<long long>(status.st_size) : 0;
    identity->mtime_ns = identity->existed ? modification_ns(status) : 0;
}

// The old text of a file about to be written in place, copied beside it
// (or, where no file can be made there, into the temporary directory):
// its name, or "" (errno the reason) when no copy could be made.
std::string copy_old_text(const std::string& path)
{
    content_identity copied;
    for (int n = 1; n <= OLD_TEXT_NAMES; n++) {
        std::string name = path + OLD_TEXT_EXTENSION + (n > 1 ? "." + std::to_string(n) : "");
        if (copy_file_hashed(path.c_str(), name.c_str(), &copied))
            return name;
        if (errno != EEXIST)
            break;
    }
    if (errno != EACCES && errno != EPERM && errno != EROFS)
        return "";
    const char* tmp = getenv("TMPDIR");
    std::string directory = tmp && tmp[0] == '/' ? tmp : "/tmp";
    for (int n = 1; n <= OLD_TEXT_NAMES; n++) {
        std::string name = directory + "/" + file_name_part(path.c_str()) + OLD_TEXT_EXTENSION +
                           "." + std::to_string(getpid()) + "." + std::to_string(n);
        if (copy_file_hashed(path.c_str(), name.c_str(), &copied))
            return name;
        if (errno != EEXIST)
            break;
    }
    return "";
}

// Writes the file where it is: every name of it sees the new text, and
// owner and mode stay.  A backup, if one is due, is a copy.  The old text
// stays recoverable while the write is under way: in the backup, or in a
// copy that goes once the write is whole, and a write cut short by an
// error says where it is.
int write_in_place(const std::string& path, const struct stat& old, const save_content* content,
                   const char* backup, long long* reported)
{
    if (backup && !make_backup(path.c_str(), backup, false))
        return -1;
    // The journal's link would see the new text too: it gets a copy first.
    keep_original_before_writing(&old);
    std::string old_text = backup ? backup : copy_old_text(path);
    if (old_text.empty()) {
        msg_queuef("Unable to keep a copy of '%s' before writing it in place: %s. Nothing was "
                   "written.", path.c_str(), strerror(errno));
        return -1;
    }
    auto drop_copy = [&]() {
        if (!backup)
            unlink(old_text.c_str());
    };
    int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat now;
    if (fd >= 0 && (fstat(fd, &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino)) {
        close(fd);
        fd = -1;
        errno = EAGAIN; // replaced meanwhile: start again
    }
    if (fd < 0) {
        int error = errno;
        drop_copy();
        msg_queuef("Unable to write '%s' in place: %s.", path.c_str(), strerror(error));
        return -1;
    }
    long long size = content_size(content);
    if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
        int error = errno;
        close(fd);
        drop_copy();
        report_write_failure(path, error);
        return -1;
    }
    bool written = write_content(fd, content, reported);
    int error = errno;
    bool ok = written && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
              !save_fault.fail_fsync && fsync(fd) == 0;
    if (!ok && written)
        error = save_fault.fail_fsync ? EIO : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        report_write_failure(path, error);
        msg_queuef("'%s' was being written in place and may now be incomplete.", path.c_str());
        msg_queuef("Its old text is in '%s'.", old_text.c_str());
        return -1;
    }
    drop_copy();
    return 0;
}

// Writes the temporary file and renames it over the target.
int replace_atomically(const std::string& path, int fd, const std::string& temporary,
                       bool existed, const struct stat& old, const save_content* content,
                       const char* backup, long long* reported)
{
    std::string directory = directory_of(path);
    bool written = write_content(fd, content, reported);
    int error = errno;
    bool moded = written && give_mode(fd, existed, old);
    if (written && !moded)
        error = errno;
    bool synced = moded && !save_fault.fail_fsync && fsync(fd) == 0;
    if (moded && !synced)
        error = save_fault.fail_fsync ? EIO : errno;
    bool closed = close(fd) == 0;
    if (synced && !closed)
        error = errno;
    if (!written || !moded || !synced || !closed) {
        unlink(temporary.c_str());
        if (written && !moded)
            msg_queuef("Unable to set the mode of the output file '%s': %s.", path.c_str(),
                       strerror(error));
        else
            report_write_failure(path, error);
        return -1;
    }
    save_crash_point(SAVE_STAGE_WRITTEN);

    if (backup && !make_backup(path.c_str(), backup, true)) {
        unlink(temporary.c_str());
        return -1;
    }
    save_crash_point(SAVE_STAGE_BACKED_UP);

    if (save_fault.fail_rename || rename(temporary.c_str(), path.c_str()) != 0) {
        error = save_fault.fail_rename ? EIO : errno;
        unlink(temporary.c_str());
        msg_queuef("Unable to rename the output file to '%s': %s.", path.c_str(), strerror(error));
        return -1;
    }
    save_crash_point(SAVE_STAGE_REPLACED);
    sync_directory(directory.c_str());
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Helpers shared with the backups

void save_crash_point(int stage)
{
    if (save_fault.crash_at == stage)
        _exit(SAVE_CRASH_STATUS);
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string temporary_name(const char* directory)
{
    static uint64_t counter = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   (static_cast<uint64_t>(getpid()) << 40) ^ ++counter * 0x9E3779B97F4A7C15ull;
    mix ^= mix >> 31;
    mix *= 0xBF58476D1CE4E5B9ull;
    mix ^= mix >> 29;
    char suffix[48];
    snprintf(suffix, sizeof suffix, ".%ld.%08llx", static_cast<long>(getpid()),
             static_cast<unsigned long long>(mix & 0xFFFFFFFFull));
    return std::string(directory) + SAVE_TEMP_NAME + suffix;
}

void remove_stale_temporaries(const char* directory)
{
    std::string where = directory;
    DIR* listing = opendir(where.empty() ? "." : where.c_str());
    if (!listing)
        return;
    time_t now = time(nullptr);
    while (dirent* entry = readdir(listing)) {
        pid_t maker = 0;
        temporary_form form = temporary_name_form(entry->d_name, &maker);
        if (form == TEMP_NONE)
            continue;
        std::string path = where + entry->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat status, named;
        // Ours, no editor holds it, and its editor has ended (or, when that
        // cannot be told, it was not written to for a while).
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
            ((form == TEMP_OF_PROCESS && maker_ended(maker)) ||
             now - status.st_mtime >= STALE_SECONDS) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
            named.st_ino == status.st_ino && named.st_dev == status.st_dev)
            unlink(path.c_str());
        close(fd);
    }
    closedir(listing);
}

void sync_directory(const char* directory)
{
    int fd = open(directory[0] ? directory : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

long long modification_ns(const struct stat& status)
{
    return static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
}

// ---------------------------------------------------------------------------
// Saving to a path

int save_to_path(const char* target, const save_content* content, bool skip_backup,
                 long long* reported, disk_identity* identity)
{
    std::string given = target;
    const char* home = getenv("HOME");
    if (given[0] == '~' && given[1] == '/' && home)
        given = std::string(home) + given.substr(1);
    std::string path;
    if (!resolve_links(given, &path)) {
        msg_queuef("Unable to create output file '%s': %s.", given.c_str(), strerror(errno));
        return -1;
    }
    struct stat old = {};
    bool existed = stat(path.c_str(), &old) == 0;
    if (!existed && errno != ENOENT) {
        msg_queuef("Unable to create output file '%s': %s.", path.c_str(), strerror(errno));
        return -1;
    }
    if (existed && !S_ISREG(old.st_mode)) {
        // A directory or device is never replaced.
        msg_queuef("Unable to create output file '%s': %s.", path.c_str(),
                   S_ISDIR(old.st_mode) ? strerror(EISDIR) : "Not a regular file");
        return -1;
    }

    const char* backup = nullptr;
    if (existed && backup_due(path.c_str(), skip_backup))
        backup = backup_name_for(path.c_str());
    // Another name of the file that is its own backup, or the journal's
    // link to the text it started on, is no reason to write in place: that
    // link is to be left with the old text.
    long long links = existed ? counted_links(&old) : 1;
    if (links > 1 && is_backup_of(path.c_str(), &old))
        links--;
    bool in_place = links > 1;
    if (in_place && !can_write_in_place(path)) {
        // A read-only file with other names: a new file is the only way;
        // the other names keep the old text, and the user is told.
        msg_queuef("'%s' is read-only: it is replaced, and its other hard links keep the old "
                   "text.", path.c_str());
        in_place = false;
    }

    std::string directory = directory_of(path);
    std::string temporary;
    int fd = -1;
    if (!in_place) {
        remove_stale_temporaries(directory.c_str());
        fd = create_temporary(directory, &temporary);
        if (fd < 0) {
            int error = errno;
            if (!existed || !(error == EACCES || error == EPERM) || !can_write_in_place(path)) {
                msg_queuef("Unable to create output file '%s': %s.", path.c_str(), strerror(error));
                return -1;
            }
            msg_queuef("No new file can be made beside '%s'; it is written in place, "
                       "which is not atomic.", path.c_str());
            in_place = true;
        } else if (existed) {
            int kept = keep_owner(fd, old);
            if (kept != 0 && can_write_in_place(path)) {
                // Rather than give the file a new owner, write it where it is.
                close(fd);
                unlink(temporary.c_str());
                in_place = true;
            } else if (kept != 0) {
                msg_queuef("'%s' now belongs to you: its owner could not be kept.", path.c_str());
            }
        }
    }

    int result = in_place ? write_in_place(path, old, content, backup, reported)
                          : replace_atomically(path, fd, temporary, existed, old, content, backup,
                                               reported);
    if (result < 0)
        return -1;
    note_saved(path.c_str());
    if (identity)
        note_identity(path, identity);
    return 0;
}

int replace_small_file(const char* path, const std::string& text, bool follow_links,
                       mode_t new_mode, const char** why_not)
{
    *why_not = nullptr;
    std::string target = path;
    if (follow_links && !resolve_links(path, &target)) {
        *why_not = strerror(errno);
        return -1;
    }
    struct stat old = {};
    bool existed = lstat(target.c_str(), &old) == 0;
    // The file a link of the user's names is written; a link at a name
    // that is not the user's choice is replaced, never followed; anything
    // else that is no regular file (a FIFO, a device, a directory) stays.
    if (existed && !S_ISREG(old.st_mode) && !(S_ISLNK(old.st_mode) && !follow_links)) {
        *why_not = S_ISDIR(old.st_mode) ? strerror(EISDIR) : "Not a regular file";
        return -1;
    }
    existed = existed && S_ISREG(old.st_mode);
    std::string temporary;
    int fd = create_temporary(directory_of(target), &temporary);
    if (fd < 0) {
        *why_not = strerror(errno);
        return -1;
    }
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = existed ? old.st_mode & 0777 : new_mode & ~mask;
    if (existed)
        keep_owner(fd, old);
    bool ok = write_every_byte(fd, text.data(), text.size()) && fchmod(fd, mode) == 0 &&
              fsync(fd) == 0;
    int error = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        *why_not = strerror(error);
        return -1;
    }
    sync_directory(directory_of(target).c_str());
    return 0;
}
