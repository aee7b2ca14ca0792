// File saving: writing a buffer (or a range of it) back to a
// file or to standard output, with a backup of the old file when backups
// are on.
//
// The rules kept here: a text buffer is written in the layout its file was
// read in (its line ends, no final line end where there was none, UTF-16
// where it was UTF-16), so an unedited load and save is the identity; and a
// save that fails leaves the old file as it was (save_target.cpp writes the
// file, backup.cpp keeps the old one).  " Standard Input " as the target
// means standard output; while that is the terminal the editor draws on,
// the text is held back until the display has been shut down.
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
#include <utility>

backup_settings backups = {false, "", false};
save_fault_plan save_fault = {};

namespace {

constexpr size_t OUTPUT_BUFFER = size_t(1) << 20; // bytes gathered per write
constexpr size_t WRITEBACK_STEP = size_t(8) << 20; // bytes written to a file before
                                                  // the disk is asked to take them
constexpr size_t HELD_FIRST = 65536;              // first block for held output

// Writes every byte.  With a counter, each write is counted and the
// injected write fault met.
bool write_counted(int fd, const char* bytes, size_t count, int* writes)
{
    if (writes && count > 0 && ++*writes == save_fault.fail_write) {
        errno = ENOSPC;
        return false;
    }
    return write_every_byte(fd, bytes, count);
}

// Text for standard output while it is the terminal: kept until the
// program ends and written at exit, after the terminal has been given
// back, so that it is neither drawn over nor lost with the editor's screen.
struct held_output {
    char* bytes;     // what is held
    size_t used;     // bytes held
    size_t capacity; // size of the block
    bool registered; // the exit handler is in place
};

held_output held = {nullptr, 0, 0, false};

void write_held_output(void)
{
    if (held.used > 0)
        write_counted(STDOUT_FILENO, held.bytes, held.used, nullptr);
    held.used = 0;
}

bool hold_for_terminal(const char* bytes, size_t length)
{
    if (!held.registered) {
        held.registered = atexit(write_held_output) == 0;
        if (!held.registered) {
            errno = ENOMEM;
            return false;
        }
    }
    if (held.used + length > held.capacity) {
        size_t capacity = held.capacity ? held.capacity : HELD_FIRST;
        while (capacity < held.used + length)
            capacity *= 2;
        char* grown = static_cast<char*>(allocate(capacity));
        if (held.used > 0)
            memcpy(grown, held.bytes, held.used);
        release(held.bytes);
        held.bytes = grown;
        held.capacity = capacity;
    }
    if (length > 0)
        memcpy(held.bytes + held.used, bytes, length);
    held.used += length;
    return true;
}

// The output of one save: bytes are gathered in a large buffer so that a
// buffer of many short lines costs few system calls.
struct output {
    int fd;           // the file written, or -1: held for the terminal
    char* buffer;     // gathered bytes not yet written
    size_t capacity;  // size of the buffer
    size_t used;      // bytes gathered
    int writes;       // write() calls made so far
    bool utf16;       // text goes out as 16-bit units, low byte first
    bool regular;     // fd is a regular file: its pages are sent to disk early
    off_t written;    // bytes written to fd so far
    off_t sent;       // bytes of them whose writeback was started
};

bool emit(output* out, const char* bytes, size_t length)
{
    if (out->fd < 0)
        return hold_for_terminal(bytes, length);
    bool ok = write_counted(out->fd, bytes, length, &out->writes);
    if (out->writes == 1)
        save_crash_point(SAVE_STAGE_WRITING);
    out->written += static_cast<off_t>(length);
    // The disk starts on what was written while the rest is gathered, so
    // that the flush at the end of the save finds little left to do.  Only
    // a hint: the flush alone makes the file durable.
    if (ok && out->regular && out->written - out->sent >= static_cast<off_t>(WRITEBACK_STEP)) {
        sync_file_range(out->fd, out->sent, out->written - out->sent, SYNC_FILE_RANGE_WRITE);
        out->sent = out->written;
    }
    return ok;
}

bool flush_output(output* out)
{
    bool ok = emit(out, out->buffer, out->used);
    out->used = 0;
    return ok;
}

// Gathers length bytes as they are.
bool put_bytes(output* out, const char* bytes, size_t length)
{
    if (out->used + length > out->capacity && !flush_output(out))
        return false;
    if (length > out->capacity)
        return emit(out, bytes, length); // too big to gather
    if (length > 0)
        memcpy(out->buffer + out->used, bytes, length);
    out->used += length;
    return true;
}

// Gathers a line and its line end (null: none) in one step.
bool put_line(output* out, const char* bytes, size_t length, const char* end, size_t end_length)
{
    if (out->used + length + end_length > out->capacity || length + end_length > out->capacity)
        return put_bytes(out, bytes, length) && put_bytes(out, end, end_length);
    if (length > 0)
        memcpy(out->buffer + out->used, bytes, length);
    out->used += length;
    if (end_length > 0)
        memcpy(out->buffer + out->used, end, end_length);
    out->used += end_length;
    return true;
}

// Gathers text: as it is, or each byte widened to a 16-bit unit.
bool put_text(output* out, const char* bytes, size_t length)
{
    if (!out->utf16)
        return put_bytes(out, bytes, length);
    char wide[4096];
    while (length > 0) {
        size_t n = length < sizeof wide / 2 ? length : sizeof wide / 2;
        for (size_t i = 0; i < n; i++) {
            wide[2 * i] = bytes[i];
            wide[2 * i + 1] = '\0';
        }
        if (!put_bytes(out, wide, 2 * n))
            return false;
        bytes += n;
        length -= n;
    }
    return true;
}

// The line end written after a line, or null for none.
const char* line_end_of(const line_record* line, const line_record* head, int format)
{
    if (line->next == head && (format & FORMAT_NO_FINAL_END))
        return nullptr;
    bool cr = (format & FORMAT_CRLF) || ((format & FORMAT_MIXED) && (line->flags & LINE_CR_END));
    return cr ? "\r\n" : "\n";
}

// Writes the content: binary lines as their bytes alone; text lines (a
// NUL inside a line is written like any other byte) each followed by the
// line end the file had: CR LF or LF, none after the last line of a file
// that had none, the whole in UTF-16 after its byte-order mark when the
// file was so.  Answers false (errno set) when a write fails; *reported
// gets the count a save reports: the lines, or for binary kinds the
// 512-byte blocks, written.
bool write_lines(output* out, const save_content* content, long long* reported)
{
    const line_record* head = content->head;
    int format = content->binary ? 0 : content->format;
    out->utf16 = (format & FORMAT_UTF16) != 0;
    if (out->utf16 && !put_bytes(out, "\xFF\xFE", 2))
        return false;
    long long lines = 0;
    long long bytes = 0;
    for (const line_record* l = head->next; l != head; l = l->next) {
        size_t length = l->length > 0 ? static_cast<size_t>(l->length) : 0;
        const char* end = content->binary ? nullptr : line_end_of(l, head, format);
        size_t end_length = end ? (end[0] == '\r' ? 2 : 1) : 0;
        bool ok = out->utf16 ? put_text(out, l->text, length) && put_text(out, end, end_length)
                             : put_line(out, l->text, length, end, end_length);
        if (!ok)
            return false;
        lines++;
        bytes += static_cast<long long>(length);
    }
    if (!flush_output(out))
        return false;
    *reported = content->binary ? (bytes + 511) / 512 : lines;
    return true;
}

bool write_to(int fd, const save_content* content, long long* reported)
{
    output out;
    out.fd = fd;
    out.capacity = save_fault.buffer_size > 0 ? save_fault.buffer_size : OUTPUT_BUFFER;
    out.buffer = static_cast<char*>(allocate(out.capacity));
    out.used = 0;
    out.writes = 0;
    out.utf16 = false;
    struct stat status;
    out.regular = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    out.written = 0;
    out.sent = 0;
    bool ok = write_lines(&out, content, reported);
    int error = errno;
    release(out.buffer);
    errno = error;
    return ok;
}

int clamp_count(long long count)
{
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// The target as the system sees it: a leading "~/" becomes HOME.
std::string expand_tilde(const char* target)
{
    const char* home = getenv("HOME");
    if (target[0] == '~' && target[1] == '/' && home)
        return std::string(home) + (target + 1);
    return target;
}

int save_to_standard_output(const save_content* content)
{
    fflush(stdout); // keep anything already printed ahead of the text
    long long reported = 0;
    bool terminal = isatty(STDOUT_FILENO);
    if (!write_to(terminal ? -1 : STDOUT_FILENO, content, &reported)) {
        ring_bell();
        msg_queuef("I am unable to write standard output: %s.", strerror(errno));
        return -1;
    }
    return clamp_count(reported);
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

// Copies the text between the range's two ends into block as pieces: the
// rest of the first line, every whole line between, the start of the last
// line; one piece when both ends are on one line.
void take_stream_range(const save_request& request, text_block* block)
{
    const line_record* head = request.head;
    const line_record* first = request.range_line;
    int first_offset = clamp_offset(request.range_line, head, request.range_offset);
    const line_record* last = request.cursor_line;
    int last_offset = clamp_offset(request.cursor_line, head, request.cursor_offset);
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

// The lines to write: the range's text in block when the request names a
// range, else the whole buffer.  *format gets how they are written: the
// file's own way, except that the pieces of a range each end with a line
// end, of the file's usual kind.
const line_record* lines_to_write(const save_request& request, text_block* block, int* format)
{
    *format = buffer_format(request.head);
    if (!request.range_line || !request.cursor_line)
        return request.head;
    *format &= ~(FORMAT_NO_FINAL_END | FORMAT_MIXED);
    take_stream_range(request, block);
    return &block->lines;
}

} // namespace

// ---------------------------------------------------------------------------
// The content of a save

bool write_content(int fd, const save_content* content, long long* reported)
{
    return write_to(fd, content, reported);
}

long long content_size(const save_content* content)
{
    const line_record* head = content->head;
    int format = content->binary ? 0 : content->format;
    long long bytes = 0;
    for (const line_record* l = head->next; l != head; l = l->next) {
        bytes += l->length > 0 ? l->length : 0;
        const char* end = content->binary ? nullptr : line_end_of(l, head, format);
        if (end)
            bytes += static_cast<long long>(strlen(end));
    }
    return (format & FORMAT_UTF16) ? 2 + 2 * bytes : bytes;
}

// ---------------------------------------------------------------------------
// Saving

bool is_own_file(const char* name, const char* file_name)
{
    if (!name)
        return true;
    return file_name && expand_tilde(name) == expand_tilde(file_name);
}

bool denies_writing(const char* name, const char* file_name)
{
    const char* target = name ? name : file_name;
    if (!target || strcmp(target, STDIN_NAME) == 0)
        return false;
    std::string path = expand_tilde(target);
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false; // nothing there to overwrite
    // The superuser may write anything: for it a file is read-only when no
    // one may write it.
    if (geteuid() == 0)
        return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool changed_on_disk(const char* name, const char* file_name, const disk_identity* disk)
{
    const char* target = name ? name : file_name;
    if (!disk || !disk->known || !target || strcmp(target, STDIN_NAME) == 0 ||
        !is_own_file(name, file_name))
        return false;
    struct stat status;
    if (stat(expand_tilde(target).c_str(), &status) != 0)
        return false; // gone: writing it loses nothing
    return !disk->existed || static_cast<long long>(status.st_size) != disk->size ||
           modification_ns(status) != disk->mtime_ns;
}

int save_buffer(const save_request& request)
{
    const char* name = request.name;
    // Every save uses up the one-shot skip, whatever becomes of it.
    bool skip_backup = backups.skip_once;
    backups.skip_once = false;

    if (!request.head) {
        msg_queue("Unable to create output file: there is no such window.");
        return -1;
    }
    const char* target = name ? name : request.file_name;
    if (!target || !target[0]) {
        msg_queue("Unable to create output file: the buffer has no file name.");
        return -1;
    }
    if (strlen(target) >= static_cast<size_t>(NAME_SIZE)) {
        refuse_long_name(target);
        return -1;
    }

    text_block range;
    init_text_block(&range);
    save_content content;
    content.binary = request.kind != KIND_TEXT;
    if (request.chosen) {
        // Pieces the caller took, each ending with a line end.
        content.head = &request.chosen->lines;
        content.format = buffer_format(request.head) & ~(FORMAT_NO_FINAL_END | FORMAT_MIXED);
    } else {
        content.head = lines_to_write(request, &range, &content.format);
    }

    int result;
    if (strcmp(target, STDIN_NAME) == 0) {
        result = save_to_standard_output(&content);
    } else {
        long long reported = 0;
        disk_identity written = {};
        result = save_to_path(target, &content, skip_backup, &reported, &written);
        if (result == 0)
            result = clamp_count(reported);
        // The own file as this save left it: what a later save compares.
        if (result >= 0 && request.disk && is_own_file(name, request.file_name))
            *request.disk = written;
    }
    clear_text_block(&range);
    return result;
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
    reset_backup_record();
}

void reset_files_state(void)
{
    reset_loader_state();
    reset_save_state();
    forget_kept_links();
}
