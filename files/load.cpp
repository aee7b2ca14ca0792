// File loading: turning a name into the lines of a buffer.  A regular file
// is read whole into one block, the file image, and split in place: every
// text line points into the image with its line end overwritten by NUL, and
// the line records come from slabs owned by the image's registry entry, so
// a loaded file costs its size plus one record per line.  Standard input is
// read into lines of their own.  Every byte read is kept: a line's CR LF end
// is a flag of its record, the layout of the whole (CR LF, mixed, no final
// line end, UTF-16) a flag of the line head, so saving gives the file back
// as it was; a Ctrl-Z is text.  Nothing here ever writes past a buffer: a
// name that does not fit NAME_SIZE, a line longer than an int can count, or
// more lines than an int can number are refused with a message.
#include "files/files.h"

#include "buffer/buffer.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

loader_state loader = {false, false, false, 0, INT_MAX - 1, INT_MAX, {}, {}, "", 0};

namespace {

// content_hash taken in pieces: whole groups of 32 bytes as they are read,
// the rest and the length at the end.  Each lane adds its words multiplied
// by an odd constant and rotates, so the multiplications stay off the
// chain of additions and the hash runs at memory speed.
struct content_hasher {
    uint64_t lane[4] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                        0x27D4EB2F165667C5ULL};

    void add(const char* bytes, size_t length) // length: a multiple of 32
    {
        for (size_t at = 0; at + 32 <= length; at += 32) {
            for (int i = 0; i < 4; i++) {
                uint64_t word;
                memcpy(&word, bytes + at + 8 * i, 8);
                uint64_t sum = lane[i] + word * 0xC2B2AE3D27D4EB4FULL;
                lane[i] = (sum << 31) | (sum >> 33);
            }
        }
    }

    uint64_t finish(const char* tail, size_t tail_length, size_t total)
    {
        uint64_t hash = 0xcbf29ce484222325ULL ^ total;
        for (size_t i = 0; i < tail_length; i++)
            hash = (hash ^ static_cast<unsigned char>(tail[i])) * 0x100000001b3ULL;
        for (uint64_t value : lane)
            hash = (hash ^ value) * 0x9E3779B97F4A7C15ULL;
        hash ^= hash >> 33;
        hash *= 0xc4ceb9fe1a85ec53ULL;
        hash ^= hash >> 33;
        return hash;
    }
};

constexpr int FIRST_SLAB_RECORDS = 64;         // slabs double from here ...
constexpr int LARGEST_SLAB_RECORDS = 1 << 20;  // ... up to this many records
constexpr size_t READ_PIECE = size_t(1) << 22; // bytes read, then hashed while still cached
constexpr size_t STDIN_CHUNK = 65536;          // bytes taken from stdin at a time
constexpr size_t HUGE_PAGE = size_t(2) << 20;  // bytes of a huge page
constexpr size_t PROBE_BYTES = size_t(4) << 20; // each trial region of an image
constexpr size_t PROBE_MIN = size_t(64) << 20;  // smaller images: huge pages as the last
                                                // large one chose

// A block of line records handed out one by one for an image's lines.
struct record_slab {
    record_slab* next; // slab allocated before this one
    int capacity;      // records that follow this header
};

// One file image that map_file read and unmap_file has not yet released.
struct image_entry {
    image_entry* next;       // following image, in order of reading
    char* block;             // the image (size bytes plus one of room)
    size_t size;             // bytes read into the block
    record_slab* slabs;      // record slabs, newest first
    line_record* free_first; // next unused record of the newest slab
    line_record* free_end;   // end of the newest slab
    int next_capacity;       // records in the next slab to allocate
};

// Whether huge pages fill faster than small ones, as the last large image
// read found: the record slabs follow it.
bool huge_pages_pay = true;

// Huge pages save most of the page faults of a block filled at once, but
// where the system hands them out cold (memory a virtual machine gave back
// to its host comes back a huge page at a time, at several times the cost)
// small pages are faster.  So a large image is read region by region and
// the pages chosen as it goes: from its first whole huge page on, PROBES
// regions of PROBE_BYTES in turn with huge pages asked for and without
// (a cost met once, by the first region of either way, does not decide);
// then regions of STEP_BYTES, with huge pages while they were the faster:
// a region of huge pages that fills slower than small pages did is
// followed by regions of small pages before huge pages are tried again,
// PLAIN_STEPS of them and twice as many after each further slow one.
constexpr int PROBES = 4;      // trial regions: advised, plain, advised, plain
constexpr size_t STEP_BYTES = size_t(16) << 20; // regions after the trial
constexpr int PLAIN_STEPS = 4; // small-page regions after the first slow huge-page one

struct huge_page_choice {
    char* next;     // end of the region being read; null: no more regions
    char* end;      // end of the block
    int region;     // regions read so far (-1: the bytes before the trial)
    bool advised;   // huge pages were asked for the region being read
    int plain_left; // small-page regions still to read before huge pages again
    int plain_steps; // small-page regions after the next slow huge-page one
    double best[2]; // fastest trial region, in seconds a byte: [plain, advised]
};

double seconds_now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Starts the region from `from`, of `bytes` (cut at the block's end),
// with huge pages asked for or not.
void begin_region(huge_page_choice* choice, char* from, size_t bytes, bool advised)
{
    size_t left = static_cast<size_t>(choice->end - from);
    if (bytes > left)
        bytes = left;
    choice->next = bytes > 0 ? from + bytes : nullptr;
    choice->advised = advised;
    if (advised && bytes > 0)
        advise_huge_pages(from, bytes);
}

huge_page_choice start_choice(char* block, size_t bytes)
{
    huge_page_choice choice = {nullptr, block + bytes, 0, false, 0, PLAIN_STEPS,
                               {1e30, 1e30}};
    if (bytes < PROBE_MIN) {
        if (huge_pages_pay)
            advise_huge_pages(block, bytes);
        return choice;
    }
    // The bytes before the first whole huge page: a region of small pages
    // outside the trial.
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    size_t head = ((start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1)) - start;
    choice.region = -1;
    begin_region(&choice, block, head, false);
    if (!choice.next) {
        choice.region = 0;
        begin_region(&choice, block, PROBE_BYTES, true);
    }
    return choice;
}

// The read reached choice->next, `seconds` after the region began: the
// next region begins.
void region_read(huge_page_choice* choice, size_t bytes, double seconds)
{
    char* at = choice->next;
    double per_byte = seconds / static_cast<double>(bytes);
    int region = choice->region++;
    if (region < 0) {
        begin_region(choice, at, PROBE_BYTES, true);
        return;
    }
    if (region < PROBES) {
        double& best = choice->best[choice->advised ? 1 : 0];
        if (per_byte < best)
            best = per_byte;
        if (region + 1 < PROBES) {
            begin_region(choice, at, PROBE_BYTES, (region + 1) % 2 == 0);
            return;
        }
        huge_pages_pay = choice->best[1] <= choice->best[0];
        if (!huge_pages_pay)
            choice->plain_left = choice->plain_steps;
    } else if (choice->advised) {
        huge_pages_pay = per_byte <= choice->best[0];
        if (!huge_pages_pay) {
            choice->plain_steps *= 2;
            choice->plain_left = choice->plain_steps;
        }
    } else if (choice->plain_left > 0) {
        choice->plain_left--;
    }
    begin_region(choice, at, STEP_BYTES, choice->plain_left == 0);
}

image_entry* first_image = nullptr;
image_entry* last_image = nullptr;
disk_identity last_mapped = {}; // the file map_file read last

image_entry* find_image(const void* block, image_entry** before)
{
    // The newest image is the one split just after it is read.
    if (!before && last_image && last_image->block == block)
        return last_image;
    image_entry* previous = nullptr;
    for (image_entry* e = first_image; e; previous = e, e = e->next) {
        if (e->block == block) {
            if (before)
                *before = previous;
            return e;
        }
    }
    return nullptr;
}

void release_image(image_entry* entry)
{
    record_slab* slab = entry->slabs;
    while (slab) {
        record_slab* older = slab->next;
        release(slab);
        slab = older;
    }
    release(entry->block);
    release(entry);
}

// Hands out line records: from the image's slabs when the image is
// registered, else one allocation each.
struct record_source {
    image_entry* entry; // registry entry of the image, or null
    int flags;          // LINE_IN_SLAB for slab records, else 0

    line_record* take()
    {
        if (!entry)
            return new_line();
        if (entry->free_first == entry->free_end)
            add_slab();
        return entry->free_first++;
    }

    void add_slab()
    {
        int capacity = entry->next_capacity;
        size_t bytes = sizeof(record_slab) + sizeof(line_record) * static_cast<size_t>(capacity);
        record_slab* slab = static_cast<record_slab*>(allocate(bytes));
        if (huge_pages_pay)
            advise_huge_pages(slab, bytes);
        slab->next = entry->slabs;
        slab->capacity = capacity;
        entry->slabs = slab;
        entry->free_first = reinterpret_cast<line_record*>(slab + 1);
        entry->free_end = entry->free_first + capacity;
        if (capacity < LARGEST_SLAB_RECORDS)
            entry->next_capacity = capacity * 2;
    }
};

static_assert(sizeof(record_slab) % alignof(line_record) == 0,
              "records after a slab header must be aligned");

record_source source_for(const char* image)
{
    image_entry* entry = find_image(image, nullptr);
    return record_source{entry, entry ? LINE_IN_SLAB : 0};
}

// Takes back the lines appended after `last_kept`, leaving the list as it
// was before a refused split.
void drop_lines_after(line_record* head, line_record* last_kept)
{
    while (head->prev != last_kept) {
        line_record* line = head->prev;
        unlink_line(line);
        free_line(line);
    }
}

bool is_directory_path(const char* path)
{
    struct stat status;
    return path[0] && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// Steps shared by a name and each default extension tried: read the image,
// split it, find the bookmark and report the name read.  Answers the count,
// LOAD_NO_FILE or LOAD_FAILED (after a message).
int load_image(char* name, const char* path, line_record* head, int kind, window_file* file)
{
    size_t size = 0;
    void* block = map_file(path, &size);
    if (!block)
        return loader.read_error ? LOAD_FAILED : LOAD_NO_FILE;
    char* image = static_cast<char*>(block);
    int count = kind == KIND_TEXT ? split_text(image, size, head)
                                  : split_binary(image, size, head);
    if (count < 0) {
        empty_line_list(head);
        unmap_file(block);
        return LOAD_FAILED;
    }
    file->image = block;
    loader.last_read = last_mapped;
    if (kind == KIND_TEXT && (buffer_format(head) & FORMAT_UTF16))
        msg_queuef("'%s' was read as UTF-16 text; it will be written back as UTF-16.", path);
    int line = read_bookmark(path, file->bookmark, &file->bookmark_offset);
    if (file->bookmark[0])
        file->bookmark_line = line;
    copy_name(name, path);
    return count;
}

// The lines of the listing of a directory; one that cannot be listed at
// all is an empty listing.
int listing_lines(char* name, const char* path, line_record* head)
{
    int count = load_directory(name, path, head);
    return count < 0 ? 0 : count;
}

// Appends a line of standard input with text of its own; a CR before the
// line end is not part of the line, but is remembered with it.  Answers
// whether it was there.
bool add_stdin_line(line_record* head, const char* text, size_t length, bool at_line_end)
{
    bool cr = at_line_end && length > 0 && text[length - 1] == '\r';
    if (cr)
        length--;
    line_record* line = new_line_text(text, static_cast<int>(length));
    if (cr)
        line->flags |= LINE_CR_END;
    insert_line_after(line, head->prev);
    return cr;
}

} // namespace

// ---------------------------------------------------------------------------
// The image registry

void* map_file(const char* path, size_t* size)
{
    *size = 0;
    int fd;
    do
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno != ENOENT) {
            msg_queuef("Unable to open file '%s'. %s", path, strerror(errno));
            loader.read_error = true;
        }
        return nullptr;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        msg_queuef("Unable to open file '%s'. %s", path, strerror(error));
        loader.read_error = true;
        close(fd);
        return nullptr;
    }
    // Only a regular file has a meaningful size; a device or pipe reads as
    // empty rather than blocking.
    last_mapped.known = S_ISREG(status.st_mode);
    last_mapped.existed = true;
    last_mapped.size = static_cast<long long>(status.st_size);
    last_mapped.mtime_ns = modification_ns(status);
    uintmax_t file_size = S_ISREG(status.st_mode) && status.st_size > 0
                              ? static_cast<uintmax_t>(status.st_size) : 0;
    if (file_size >= SIZE_MAX / 2) {
        msg_queuef("File '%s' is too large to read.", path);
        loader.read_error = true;
        close(fd);
        return nullptr;
    }
    size_t wanted = static_cast<size_t>(file_size);
    char* block = static_cast<char*>(allocate(wanted + 1));
    huge_page_choice pages = start_choice(block, wanted + 1);
    char* region_start = block;
    double since = pages.next ? seconds_now() : 0;
    size_t got = 0;
    size_t hashed = 0; // bytes the hash has taken in: whole 32-byte groups
    content_hasher hasher;
    while (got < wanted) {
        size_t ask = wanted - got < READ_PIECE ? wanted - got : READ_PIECE;
        if (pages.next && static_cast<size_t>(pages.next - (block + got)) < ask)
            ask = static_cast<size_t>(pages.next - (block + got));
        ssize_t n = read(fd, block + got, ask);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (pages.next && block + got == pages.next) {
            double now = seconds_now();
            region_read(&pages, static_cast<size_t>(pages.next - region_start), now - since);
            region_start = block + got;
            since = now;
        }
        size_t groups = (got - hashed) / 32 * 32;
        hasher.add(block + hashed, groups);
        hashed += groups;
    }
    close(fd);
    if (got < wanted)
        msg_queue("That file didn't read in correctly.");
    block[got] = '\0';
    content_identity& read = loader.last_content;
    read.present = S_ISREG(status.st_mode);
    read.device = static_cast<long long>(status.st_dev);
    read.inode = static_cast<long long>(status.st_ino);
    read.size = static_cast<long long>(got);
    read.mtime_ns = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL +
                    status.st_mtim.tv_nsec;
    read.hash = hasher.finish(block + hashed, got - hashed, got);

    image_entry* entry = static_cast<image_entry*>(allocate(sizeof(image_entry)));
    entry->next = nullptr;
    entry->block = block;
    entry->size = got;
    entry->slabs = nullptr;
    entry->free_first = entry->free_end = nullptr;
    entry->next_capacity = FIRST_SLAB_RECORDS;
    if (last_image)
        last_image->next = entry;
    else
        first_image = entry;
    last_image = entry;
    *size = got;
    return block;
}

void unmap_file(void* block)
{
    if (!block)
        return;
    image_entry* before = nullptr;
    image_entry* entry = find_image(block, &before);
    if (!entry)
        fatal_exit("\nA call to unmap_file passed an unrecognized address.\n", 0);
    if (before)
        before->next = entry->next;
    else
        first_image = entry->next;
    if (last_image == entry)
        last_image = before;
    release_image(entry);
}

// ---------------------------------------------------------------------------
// Splitting an image

// A byte-order mark FF FE is taken as UTF-16 only when the conversion to
// the low bytes loses nothing: an even size and every high byte zero.  Any
// other file that happens to begin so is text as it stands.
static bool is_plain_utf16(const char* image, size_t size)
{
    if (size < 2 || size % 2 != 0 || static_cast<unsigned char>(image[0]) != 0xFF ||
        static_cast<unsigned char>(image[1]) != 0xFE)
        return false;
    for (size_t i = 3; i < size; i += 2)
        if (image[i] != '\0')
            return false;
    return true;
}

int split_text(char* image, size_t size, line_record* head)
{
    int format = 0;
    if (is_plain_utf16(image, size)) {
        for (size_t k = 0; 2 + 2 * k < size; k++)
            image[k] = image[2 + 2 * k];
        size = size / 2 - 1;
        format |= FORMAT_UTF16;
    }
    else if (!is_utf8_text(image, size))
        format |= FORMAT_NOT_UTF8;
    if (size == 0) {
        set_buffer_format(head, format);
        return 0;
    }

    record_source records = source_for(image);
    const size_t line_limit = static_cast<size_t>(loader.line_limit);
    const int count_limit = loader.count_limit;
    line_record* const last_kept = head->prev;
    line_record* last = last_kept;
    int count = 0;
    size_t cr_ends = 0; // lines that end in CR LF
    char* start = image;
    char* const end = image + size;
    enum { KEPT, LINE_TOO_LONG, TOO_MANY_LINES } refused = KEPT;

    while (start < end) {
        char* lf = static_cast<char*>(memchr(start, '\n', static_cast<size_t>(end - start)));
        if (!lf)
            break;
        size_t cr = lf > start && lf[-1] == '\r';
        size_t length = static_cast<size_t>(lf - start) - cr;
        if (length > line_limit || count >= count_limit) {
            refused = length > line_limit ? LINE_TOO_LONG : TOO_MANY_LINES;
            break;
        }
        start[length] = '\0';
        line_record* line = records.take();
        line->prev = last;
        last->next = line;
        line->length = static_cast<int>(length);
        line->flags = records.flags | static_cast<int>(cr * LINE_CR_END);
        line->text = start;
        last = line;
        count++;
        cr_ends += cr;
        start = lf + 1;
    }

    if (refused == KEPT && start < end) {
        // A last line without a line end.  Every byte of it is text, a
        // Ctrl-Z included.
        size_t length = static_cast<size_t>(end - start);
        if (length > line_limit) {
            refused = LINE_TOO_LONG;
        } else if (count >= count_limit) {
            refused = TOO_MANY_LINES;
        } else {
            line_record* line;
            if (records.entry) {
                start[length] = '\0'; // the byte of room after the image
                line = records.take();
                line->length = static_cast<int>(length);
                line->flags = records.flags;
                line->text = start;
            } else {
                line = new_line_text(start, static_cast<int>(length));
            }
            line->prev = last;
            last->next = line;
            last = line;
            count++;
            format |= FORMAT_NO_FINAL_END;
        }
    }
    last->next = head;
    head->prev = last;

    if (refused != KEPT) {
        drop_lines_after(head, last_kept);
        if (refused == TOO_MANY_LINES)
            msg_queuef("That file has more than %d lines; it was not read.", count_limit);
        else
            msg_queuef("That file has a line of more than %d bytes; it was not read.",
                          loader.line_limit);
        return LOAD_FAILED;
    }
    int ended = count - ((format & FORMAT_NO_FINAL_END) ? 1 : 0);
    if (cr_ends > 0)
        format |= cr_ends == static_cast<size_t>(ended) ? FORMAT_CRLF : FORMAT_MIXED;
    set_buffer_format(head, format);
    return count;
}

int split_binary(char* image, size_t size, line_record* head)
{
    size_t whole = size / BINARY_LINE_LENGTH;
    size_t left = size % BINARY_LINE_LENGTH;
    size_t wanted = whole + (left ? 1 : 0);
    if (wanted > static_cast<size_t>(loader.count_limit)) {
        msg_queuef("That file has more than %d records; it was not read.", loader.count_limit);
        return LOAD_FAILED;
    }
    record_source records = source_for(image);
    line_record* last = head->prev;
    for (size_t i = 0; i < wanted; i++) {
        line_record* line = records.take();
        line->prev = last;
        last->next = line;
        line->length = i < whole ? BINARY_LINE_LENGTH : static_cast<int>(left);
        line->flags = records.flags;
        line->text = image + i * BINARY_LINE_LENGTH;
        last = line;
    }
    last->next = head;
    head->prev = last;
    return static_cast<int>(wanted);
}

// ---------------------------------------------------------------------------
// Standard input

int read_stdin_text(char* name, line_record* head)
{
    strcpy(name, STDIN_NAME);
    clearerr(stdin);
    const size_t line_limit = static_cast<size_t>(loader.line_limit);
    const int count_limit = loader.count_limit;
    static char chunk[STDIN_CHUNK];
    std::string pending; // a line that runs on past the chunk read so far
    int count = 0;
    int cr_ends = 0; // lines that ended in CR LF
    int unended = 0; // 1 when the last line had no line end
    bool split_long = false;
    bool stopped = false;

    while (!stopped) {
        size_t n = fread(chunk, 1, sizeof chunk, stdin);
        if (n == 0)
            break;
        const char* p = chunk;
        const char* end = chunk + n;
        while (p < end) {
            const char* lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* stop = lf ? lf : end;
            if (pending.empty() && lf && static_cast<size_t>(lf - p) <= line_limit) {
                if (count >= count_limit) {
                    stopped = true;
                    break;
                }
                cr_ends += add_stdin_line(head, p, static_cast<size_t>(lf - p), true);
                count++;
                p = lf + 1;
                continue;
            }
            pending.append(p, static_cast<size_t>(stop - p));
            // A line too long for an int is cut into pieces that fit.
            while (pending.size() > line_limit && !stopped) {
                if (count >= count_limit) {
                    stopped = true;
                    break;
                }
                add_stdin_line(head, pending.data(), line_limit, false);
                count++;
                pending.erase(0, line_limit);
                split_long = true;
            }
            if (stopped)
                break;
            if (lf) {
                if (count >= count_limit) {
                    stopped = true;
                    break;
                }
                cr_ends += add_stdin_line(head, pending.data(), pending.size(), true);
                count++;
                pending.clear();
                p = lf + 1;
            } else {
                p = end;
            }
        }
    }
    if (!stopped && !pending.empty()) {
        if (count >= count_limit)
            stopped = true;
        else {
            add_stdin_line(head, pending.data(), pending.size(), false);
            count++;
            unended = 1;
        }
    }
    int format = unended ? FORMAT_NO_FINAL_END : 0;
    if (cr_ends > 0)
        format |= cr_ends == count - unended ? FORMAT_CRLF : FORMAT_MIXED;
    for (const line_record* line = head->next; line != head; line = line->next) {
        if (!is_utf8_text(line->text, static_cast<size_t>(line->length))) {
            format |= FORMAT_NOT_UTF8;
            break;
        }
    }
    set_buffer_format(head, format);
    if (ferror(stdin))
        msg_queuef("Unable to read standard input. %s", strerror(errno));
    if (split_long)
        msg_queuef("A line of standard input longer than %d bytes was split.", loader.line_limit);
    if (stopped)
        msg_queuef("Standard input has more than %d lines; the rest was not read.", count_limit);
    return count;
}

int read_stdin_binary(char* name, line_record* head)
{
    strcpy(name, STDIN_NAME);
    clearerr(stdin);
    const int count_limit = loader.count_limit;
    static char chunk[STDIN_CHUNK];
    char group[BINARY_LINE_LENGTH];
    int filled = 0;
    int count = 0;
    bool stopped = false;

    auto add_binary_line = [&](const char* bytes, int length) {
        line_record* line = new_line();
        line->text = static_cast<char*>(allocate(static_cast<size_t>(length)));
        memcpy(line->text, bytes, static_cast<size_t>(length));
        line->length = length;
        line->flags = LINE_OWNS_TEXT;
        insert_line_after(line, head->prev);
        count++;
    };

    while (!stopped) {
        size_t n = fread(chunk, 1, sizeof chunk, stdin);
        if (n == 0)
            break;
        for (size_t i = 0; i < n && !stopped;) {
            size_t take = static_cast<size_t>(BINARY_LINE_LENGTH - filled);
            if (take > n - i)
                take = n - i;
            memcpy(group + filled, chunk + i, take);
            filled += static_cast<int>(take);
            i += take;
            if (filled == BINARY_LINE_LENGTH) {
                if (count >= count_limit) {
                    stopped = true;
                    break;
                }
                add_binary_line(group, BINARY_LINE_LENGTH);
                filled = 0;
            }
        }
    }
    if (!stopped && filled > 0) {
        if (count >= count_limit)
            stopped = true;
        else
            add_binary_line(group, filled);
    }
    if (ferror(stdin))
        msg_queuef("Unable to read standard input. %s", strerror(errno));
    if (stopped)
        msg_queuef("Standard input has more than %d records; the rest was not read.",
                      count_limit);
    return count;
}

// ---------------------------------------------------------------------------
// Loader flags

bool copy_file_hashed(const char* from, const char* to, content_identity* copied)
{
    *copied = content_identity{};
    int in = open(from, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status;
    if (fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(in);
        errno = EINVAL;
        return false;
    }
    int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (out < 0) {
        int error = errno;
        close(in);
        errno = error;
        return false;
    }
    constexpr size_t PIECE = 65536; // a multiple of the hash's groups
    char* piece = static_cast<char*>(allocate(PIECE + 32));
    content_hasher hasher;
    size_t held = 0; // bytes read but not yet hashed (less than a group)
    long long total = 0;
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, piece + held, PIECE);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!write_every_byte(out, piece + held, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
        total += n;
        held += static_cast<size_t>(n);
        size_t groups = held / 32 * 32;
        hasher.add(piece, groups);
        memmove(piece, piece + groups, held - groups);
        held -= groups;
    }
    int error = errno;
    ok = ok && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    close(in);
    if (ok) {
        copied->present = true;
        copied->size = total;
        copied->hash = hasher.finish(piece, held, static_cast<size_t>(total));
        struct stat made;
        if (stat(to, &made) == 0) {
            copied->device = static_cast<long long>(made.st_dev);
            copied->inode = static_cast<long long>(made.st_ino);
        }
    } else {
        unlink(to);
        errno = error;
    }
    release(piece);
    return ok;
}

uint64_t content_hash(const char* bytes, size_t length)
{
    content_hasher hasher;
    size_t groups = length / 32 * 32;
    hasher.add(bytes, groups);
    return hasher.finish(bytes + groups, length - groups, length);
}

int took_binary_option(void)
{
    int note = loader.binary_note;
    loader.binary_note = 0;
    return note;
}

void request_binary_load(void)
{
    loader.binary_request = true;
}

void request_plain_name(void)
{
    loader.plain_name = true;
}

void reset_loader_state(void)
{
    loader.read_error = false;
    loader.binary_request = false;
    loader.plain_name = false;
    loader.binary_note = 0;
    loader.line_limit = INT_MAX - 1;
    loader.count_limit = INT_MAX;
    loader.last_read = disk_identity{};
    loader.last_content = content_identity{};
    while (first_image) {
        image_entry* entry = first_image;
        first_image = entry->next;
        release_image(entry);
    }
    last_image = nullptr;
}

// ---------------------------------------------------------------------------
// Reading a name

// What every load does first: the results cleared, the list emptied, and
// the one-shot requests taken: the binary request makes the kind
// KIND_BINARY, the plain-name request is answered in *plain.
static int start_load(line_record* head, int kind, window_file* file, bool* plain)
{
    file->image = nullptr;
    file->is_directory = 0;
    file->bookmark[0] = '\0';
    file->bookmark_line = 0;
    file->bookmark_offset = 0;
    empty_line_list(head);
    set_buffer_format(head, 0);

    loader.binary_note = 0;
    loader.read_error = false;
    loader.last_read = disk_identity{};
    loader.last_content = content_identity{};
    *plain = loader.plain_name;
    loader.plain_name = false;
    if (loader.binary_request) {
        loader.binary_request = false;
        kind = KIND_BINARY;
        loader.binary_note = 2;
    }
    return kind;
}

int load_file(char* name, line_record* head, int kind, window_file* file)
{
    bool plain = false;
    kind = start_load(head, kind, file, &plain);

    char copy[NAME_SIZE];
    if (!copy_name(copy, name)) {
        refuse_long_name(name);
        return LOAD_FAILED;
    }
    strip_quotes(copy);
    if (!expand_home(copy)) {
        refuse_long_name(copy);
        return LOAD_FAILED;
    }

    if (kind == KIND_TEXT && !plain && take_flag(copy, 'b')) {
        if (copy[0]) {
            kind = KIND_BINARY;
            loader.binary_note = 1;
        } else {
            strcpy(copy, "-b");
        }
    }

    if (has_wildcard(copy)) {
        match_list* matches = open_matches(copy);
        if (matches) {
            char first[NAME_SIZE];
            if (matches->count > 0 && next_match(matches, first))
                strcpy(copy, first);
            close_matches(matches);
        }
    }

    // Both the name as given and the name worked out may be the directory:
    // "~/src" names one only after "~" is expanded.
    if (is_directory_path(name) || is_directory_path(copy)) {
        file->is_directory = 1;
        return listing_lines(name, copy, head);
    }

    if (copy[0] == '.' && copy[1] == '/')
        memmove(copy, copy + 2, strlen(copy + 2) + 1);

    if (strcmp(copy, "-") == 0) {
        // The terminal is the keyboard, read in raw mode: nothing would end
        // the text.
        if (isatty(STDIN_FILENO)) {
            msg_queue("Standard input is a terminal: give the text through a pipe or a file.");
            return LOAD_FAILED;
        }
        return kind == KIND_TEXT ? read_stdin_text(name, head) : read_stdin_binary(name, head);
    }

    int count = load_image(name, copy, head, kind, file);
    if (count != LOAD_NO_FILE)
        return count;
    // No such file: a file that appears under the name later was made by
    // someone else.
    loader.last_read = disk_identity{true, false, 0, 0};
    const char* extension = extension_of(copy);
    if (extension && extension[0])
        return LOAD_NO_FILE;

    // A bare name: try each default extension in turn.
    char list[sizeof loader.default_extensions];
    memcpy(list, loader.default_extensions, sizeof list);
    list[sizeof list - 1] = '\0';
    size_t base = strlen(copy);
    char word[NAME_SIZE];
    while (take_word(list, word, sizeof word)) {
        if (base + 1 + strlen(word) >= static_cast<size_t>(NAME_SIZE))
            continue; // no file of that name can be named here
        char tried[NAME_SIZE];
        memcpy(tried, copy, base);
        tried[base] = '.';
        strcpy(tried + base + 1, word);
        count = load_image(name, tried, head, kind, file);
        if (count != LOAD_NO_FILE)
            return count;
    }
    return LOAD_NO_FILE;
}

int load_file_exactly(char* name, line_record* head, int kind, window_file* file)
{
    bool plain = false; // the name is taken as it stands anyway
    kind = start_load(head, kind, file, &plain);
    char path[NAME_SIZE];
    if (!copy_name(path, name)) {
        refuse_long_name(name);
        return LOAD_FAILED;
    }
    if (is_directory_path(path)) {
        file->is_directory = 1;
        return listing_lines(name, path, head);
    }
    int count = load_image(name, path, head, kind, file);
    if (count == LOAD_NO_FILE) // a file that appears under the name later was made by someone else
        loader.last_read = disk_identity{true, false, 0, 0};
    return count;
}

int load_listing_exactly(char* name, line_record* head, int kind, window_file* file)
{
    bool plain = false;
    start_load(head, kind, file, &plain);
    char path[NAME_SIZE];
    if (!copy_name(path, name)) {
        refuse_long_name(name);
        return LOAD_FAILED;
    }
    file->is_directory = 1;
    return listing_lines(name, path, head);
}

void note_unreadable_directory(const char* directory, int error)
{
    msg_queuef("Unable to read directory '%s'. %s", directory, strerror(error));
}
