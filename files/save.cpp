// File saving: writing a window's buffer (or its select range) back to a
// file, with an optional backup of the old file.
//
// The rule kept here: a save that fails leaves the target as it was.  The
// data goes to a temporary file created exclusively (never through a
// symbolic link) beside the target, is gathered into large writes, gets the
// old file's mode and is flushed to disk; only then is the old file moved
// to its backup name (when backups are on) and the temporary file renamed
// over the target.  Every failure removes the temporary file, and a backup
// rename is undone when the final rename fails.  The mode is given to the
// temporary file before the rename, so the new file is never visible with
// the wrong mode.  " Standard Input " as the target means standard output.
#include "files/files.h"

#include "buffer/buffer.h"
#include "display/display.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

backup_settings backups = {false, "", false};
save_fault_plan save_fault = {};

namespace {

constexpr size_t OUTPUT_BUFFER = size_t(1) << 20; // bytes gathered per write
constexpr size_t WRITE_PIECE = size_t(1) << 30;   // largest single write request
constexpr int TEMP_ATTEMPTS = 100;                // unique names tried before giving up

const char CREATE_FAILED[] = "Unable to create output file.";
const char DISK_FULL[] = "I am unable to create the output file. Perhaps the disk is full.";

// Writes every byte, retrying partial writes and interruptions.  With a
// counter, each write() call is counted and the injected write fault met.
bool write_fully(int fd, const char* bytes, size_t count, int* writes)
{
    while (count > 0) {
        size_t ask = count < WRITE_PIECE ? count : WRITE_PIECE;
        ssize_t n;
        if (writes && ++*writes == save_fault.fail_write) {
            errno = ENOSPC;
            n = -1;
        } else {
            n = write(fd, bytes, ask);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The output of one save: bytes are gathered in a large buffer so that a
// buffer of many short lines costs few system calls.
struct output {
    int fd;           // the temporary file or standard output
    char* buffer;     // gathered bytes not yet written
    size_t capacity;  // size of the buffer
    size_t used;      // bytes gathered
    int writes;       // write() calls made so far
};

bool flush_output(output* out)
{
    bool ok = write_fully(out->fd, out->buffer, out->used, &out->writes);
    out->used = 0;
    return ok;
}

// Gathers length bytes, followed by a line end when asked.
bool put_bytes(output* out, const char* bytes, size_t length, bool line_end)
{
    size_t total = length + (line_end ? 1 : 0);
    if (out->used + total > out->capacity && !flush_output(out))
        return false;
    if (total > out->capacity) {
        // A piece larger than the buffer goes out directly.
        if (!write_fully(out->fd, bytes, length, &out->writes))
            return false;
        return !line_end || put_bytes(out, "\n", 1, false);
    }
    if (length > 0)
        memcpy(out->buffer + out->used, bytes, length);
    out->used += length;
    if (line_end)
        out->buffer[out->used++] = '\n';
    return true;
}

// Writes the lines of a list: text lines each followed by a line end (a NUL
// inside a line is written like any other byte), binary records as their
// bytes alone.  Answers false when a write fails; *records gets the lines,
// or for binary kinds the 512-byte records, written.
bool write_lines(output* out, const line_record* head, bool binary, long long* records)
{
    long long lines = 0;
    long long bytes = 0;
    for (const line_record* l = head->next; l != head; l = l->next) {
        size_t length = l->length > 0 ? static_cast<size_t>(l->length) : 0;
        if (!put_bytes(out, l->text, length, !binary))
            return false;
        lines++;
        bytes += static_cast<long long>(length);
    }
    if (!flush_output(out))
        return false;
    *records = binary ? (bytes + 511) / 512 : lines;
    return true;
}

int clamp_count(long long count)
{
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// ---------------------------------------------------------------------------
// Names

// The target as the system sees it: a leading "~/" becomes HOME.
std::string expand_tilde(const char* target)
{
    const char* home = getenv("HOME");
    if (target[0] == '~' && target[1] == '/' && home)
        return std::string(home) + (target + 1);
    return target;
}

// The directory part of a path, up to and including its last "/"; empty
// for a name in the working directory.
std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The backup name: into the backup directory under the file's own name, or
// beside the file with its extension replaced by ".BAK" (appended when the
// name has no extension or begins with a dot).
std::string backup_name(const std::string& path)
{
    if (backups.directory[0]) {
        size_t slash = path.rfind('/');
        return std::string(backups.directory) +
               (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    const char* start = path.c_str();
    const char* dot = extension_of(start);
    if (!dot || dot == start || dot[-1] == '/' || dot[-1] == '\\')
        return path + BACKUP_EXTENSION;
    return std::string(start, dot) + BACKUP_EXTENSION;
}

// Creates the temporary file in the target's directory under a name of
// its own: SAVE_TEMP_NAME with a unique suffix, created exclusively with
// owner-only permission, never through a symbolic link.
int create_temp(const std::string& directory, std::string* name)
{
    static uint64_t counter = 0;
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; attempt++) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^
                       (static_cast<uint64_t>(now.tv_sec) << 30) ^
                       (static_cast<uint64_t>(getpid()) << 40) ^ ++counter * 0x9E3779B97F4A7C15ull;
        mix ^= mix >> 31;
        mix *= 0xBF58476D1CE4E5B9ull;
        mix ^= mix >> 29;
        char suffix[24];
        snprintf(suffix, sizeof suffix, ".%012llx",
                 static_cast<unsigned long long>(mix & 0xFFFFFFFFFFFFull));
        *name = directory + SAVE_TEMP_NAME + suffix;
        if (save_fault.fail_create) {
            errno = ENOSPC;
            return -1;
        }
        int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                      0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the temporary file the old file's owner (where the system lets us)
// and mode, or a new file the default mode.  The set-user and set-group
// bits are kept only while the owner or group they refer to is kept.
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
        if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
            if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
                fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                // Not permitted: the file stays ours, the bits below say so.
            }
            if (fstat(fd, &now) != 0)
                return false;
        }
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

// Copies the old file to the backup name, for a backup on another device.
// The backup is opened never through a symbolic link and must be a regular
// file; it gets owner-only permission when it is new.
bool copy_to_backup(const std::string& path, const std::string& backup)
{
    size_t size = 0;
    void* image = map_file(path.c_str(), &size);
    if (!image)
        return false;
    int fd = open(backup.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                  0600);
    bool ok = false;
    if (fd >= 0) {
        struct stat status;
        ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
             write_fully(fd, static_cast<const char*>(image), size, nullptr) && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
    }
    unmap_file(image);
    return ok;
}

// Keeps the old file under the backup name: a rename, or a copy when the
// backup directory is on another device.  A missing backup directory is
// created once.  *renamed tells whether the old file was moved away.
bool make_backup(const std::string& path, const std::string& backup, bool* renamed)
{
    *renamed = false;
    bool made_directory = false;
    for (;;) {
        if (rename(path.c_str(), backup.c_str()) == 0) {
            *renamed = true;
            return true;
        }
        if (errno == EXDEV)
            return copy_to_backup(path, backup);
        if (errno != ENOENT || !backups.directory[0] || made_directory)
            return false;
        made_directory = true;
        std::string directory = backups.directory;
        while (directory.size() > 1 && directory.back() == '/')
            directory.pop_back();
        if (mkdir(directory.c_str(), 0777) != 0)
            return false;
    }
}

// Best effort: the rename reaches the disk with the directory.
void sync_directory(const std::string& directory)
{
    int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// ---------------------------------------------------------------------------
// The two destinations

void report_disk_full(void)
{
    term_bell();
    msg_queue(DISK_FULL);
}

int save_to_standard_output(const line_record* head, bool binary, output* out)
{
    fflush(stdout); // keep anything already printed ahead of the text
    out->fd = STDOUT_FILENO;
    long long records = 0;
    if (!write_lines(out, head, binary, &records)) {
        report_disk_full();
        return -1;
    }
    return clamp_count(records);
}

int save_to_file(const char* target, const line_record* head, bool binary, bool skip_backup,
                 output* out)
{
    std::string path = expand_tilde(target);
    struct stat old = {};
    bool existed = stat(path.c_str(), &old) == 0;
    if (existed ? !S_ISREG(old.st_mode) : errno != ENOENT) {
        // A directory or device is never replaced; a name we cannot look
        // at cannot be replaced safely.
        msg_queue(CREATE_FAILED);
        return -1;
    }

    std::string directory = directory_of(path);
    std::string temp;
    int fd = create_temp(directory, &temp);
    if (fd < 0) {
        msg_queue(CREATE_FAILED);
        return -1;
    }
    out->fd = fd;
    long long records = 0;
    bool written = write_lines(out, head, binary, &records);
    bool moded = written && give_mode(fd, existed, old);
    bool synced = moded && !save_fault.fail_fsync && fsync(fd) == 0;
    bool closed = close(fd) == 0;
    if (!written || !moded || !synced || !closed) {
        unlink(temp.c_str());
        if (written && !moded)
            msg_queue("Unable to set the mode of the output file.");
        else
            report_disk_full();
        return -1;
    }

    std::string backup;
    bool renamed = false;
    if (backups.enabled && !skip_backup && existed) {
        backup = backup_name(path);
        if (!make_backup(path, backup, &renamed)) {
            unlink(temp.c_str());
            msg_queuef("Unable to rename the existing file to %s", backup.c_str());
            return -1;
        }
    }

    bool replaced = !save_fault.fail_rename && rename(temp.c_str(), path.c_str()) == 0;
    if (!replaced) {
        unlink(temp.c_str());
        if (renamed && rename(backup.c_str(), path.c_str()) != 0) {
            msg_queuef("Unable to rename the output file to %s; the old file is %s.",
                          path.c_str(), backup.c_str());
            return -1;
        }
        msg_queuef("Unable to rename the output file to %s.", path.c_str());
        return -1;
    }
    sync_directory(directory);
    return clamp_count(records);
}

// ---------------------------------------------------------------------------
// What is written

// True when position a comes before position b, or is b, in buffer order.
bool comes_first(const line_record* head, const line_record* a_line, int a_offset,
                 const line_record* b_line, int b_offset)
{
    if (a_line == b_line)
        return a_offset <= b_offset;
    if (a_line == head)
        return false;
    for (const line_record* l = a_line->next; l != head; l = l->next)
        if (l == b_line)
            return true;
    return b_line == head;
}

int clamp_offset(const line_record* line, const line_record* head, int offset)
{
    if (line == head || offset < 0)
        return 0;
    return offset > line->length ? line->length : offset;
}

// Copies the text between the select range's start and the cursor into
// block as pieces: the rest of the first line, every whole line between,
// the start of the last line; one piece when both ends are on one line.
void take_stream_range(const line_record* head, text_block* block)
{
    const line_record* first = model.select_line;
    int first_offset = clamp_offset(model.select_line, head, model.select_offset);
    const line_record* last = view.current_line;
    int last_offset = clamp_offset(view.current_line, head, view.cursor_offset);
    if (!comes_first(head, first, first_offset, last, last_offset)) {
        std::swap(first, last);
        std::swap(first_offset, last_offset);
    }
    if (first == last) {
        append_piece(block, first, first_offset, last_offset);
        block->line_count = 1;
        return;
    }
    append_piece(block, first, first_offset, first->length);
    int pieces = 1;
    for (const line_record* l = first->next; l != last; l = l->next, pieces++)
        append_piece(block, l, 0, l->length);
    append_piece(block, last, 0, last_offset);
    block->line_count = pieces + 1;
}

// The lines to write: the select range's text in block when the window is
// the current one and has a select range, else the window's whole buffer.
const line_record* lines_to_write(int window, text_block* block)
{
    const line_record* head = model.window_table[window].head;
    if (window != model.current_window || !model.select_line || !view.current_line)
        return head;
    take_stream_range(head, block);
    return &block->lines;
}

} // namespace

// ---------------------------------------------------------------------------
// Saving

namespace {

// What save_buffer and save_block share: `chosen`, when given, is written
// in place of the window's buffer or select range.
int save_lines(const char* name, int window, const text_block* chosen)
{
    // Every save uses up the one-shot skip, whatever becomes of it.
    bool skip_backup = backups.skip_once;
    backups.skip_once = false;

    if (window < 0 || window >= MAX_WINDOWS || !model.window_table[window].head) {
        msg_queue(CREATE_FAILED);
        return -1;
    }
    const window_record* w = &model.window_table[window];
    const char* target = name ? name : w->file_name;
    if (!target || !target[0]) {
        msg_queue(CREATE_FAILED);
        return -1;
    }
    if (strlen(target) >= static_cast<size_t>(NAME_SIZE)) {
        msg_queuef("File name too long: %s", target);
        return -1;
    }

    text_block range;
    init_text_block(&range);
    const line_record* lines = chosen ? &chosen->lines : lines_to_write(window, &range);
    bool binary = w->buffer_kind != KIND_TEXT;

    output out;
    out.fd = -1;
    out.capacity = save_fault.buffer_size > 0 ? save_fault.buffer_size : OUTPUT_BUFFER;
    out.buffer = static_cast<char*>(allocate(out.capacity));
    out.used = 0;
    out.writes = 0;

    int result = strcmp(target, STDIN_NAME) == 0
                     ? save_to_standard_output(lines, binary, &out)
                     : save_to_file(target, lines, binary, skip_backup, &out);
    release(out.buffer);
    clear_text_block(&range);
    return result;
}

} // namespace

int save_buffer(const char* name, int window)
{
    return save_lines(name, window, nullptr);
}

int save_block(const char* name, int window, const text_block* block)
{
    return save_lines(name, window, block);
}

int set_backups(bool enabled, const char* directory)
{
    char value[NAME_SIZE] = "";
    if (directory && directory[0]) {
        bool fits = copy_name(value, directory) && expand_home(value);
        size_t length = fits ? strlen(value) : 0;
        if (fits && length > 0 && value[length - 1] != '/') {
            fits = length + 1 < static_cast<size_t>(NAME_SIZE);
            if (fits) {
                value[length] = '/';
                value[length + 1] = '\0';
            }
        }
        if (!fits) {
            msg_queuef("Backup directory name too long: %s", directory);
            return -1;
        }
    }
    backups.enabled = enabled;
    memcpy(backups.directory, value, sizeof value);
    return 0;
}

void skip_backup_once(void)
{
    backups.skip_once = true;
}

void reset_save_state(void)
{
    backups.enabled = false;
    backups.directory[0] = '\0';
    backups.skip_once = false;
    save_fault = save_fault_plan{};
}

void reset_files_state(void)
{
    reset_loader_state();
    reset_save_state();
    forget_kept_links();
}
