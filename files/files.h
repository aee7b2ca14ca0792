// Files: reading files, standard input and directories into buffers, path
// names and wildcard expansion, directory listings and bookmarks.
#pragma once

#include "buffer/buffer.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// ---------------------------------------------------------------------------
// Records

// One match of a wildcard expansion.
struct match_entry {
    match_entry* next; // following match, in sorted order
    char* path;        // own copy of the path
};

// The result of open_matches.
struct match_list {
    uint32_t tag;        // MATCH_LIST_TAG while the handle is live
    int count;           // number of matches
    match_entry* first;  // the matches, sorted
    match_entry* cursor; // the entry next_match returns next
};

// What map_file last read: the file it opened and a hash of exactly the
// bytes it got, so that a later reader can tell whether a file still holds
// the same text without trusting names or times.
struct content_identity {
    bool present;          // a regular file was read
    long long device;      // its device and inode as opened
    long long inode;
    long long size;        // bytes read
    long long mtime_ns;    // its modification time, in nanoseconds
    uint64_t hash;         // content_hash of the bytes read
};

// What a buffer's file was on disk when it was last read or written, so
// that a save notices a change that someone else made meanwhile.
struct disk_identity {
    bool known;         // the file was read or written under the buffer's name
    bool existed;       // it existed then
    long long size;     // its size in bytes
    long long mtime_ns; // its modification time, in nanoseconds
};

// Loader state shared with the window commands and directory keys.
struct loader_state {
    bool read_error;       // map_file met a file it could not read
    bool binary_request;   // the next load is KIND_BINARY (one shot)
    bool plain_name;       // the next load takes its name as it stands, with
                           // no "-b" word in it (one shot): the parser of
                           // the file list has applied its options already
    int binary_note;       // 1: "-b" in the name, 2: the one-shot request
    int line_limit;        // longest text line accepted (tests lower it)
    int count_limit;       // most lines (text or binary) one read may make
    disk_identity last_read; // the file the last load_file read (or found
                             // missing); not known for standard input and
                             // listings.  A window made for the buffer takes it.
    content_identity last_content; // the text the last map_file read
    char default_extensions[256];  // "defext=": extensions tried for a bare name
                                   // (the parameter table keeps it)
    int default_extensions_length; // bytes in default_extensions
};

// A link that the journal keeps to the original of a file it started on.
// It is no name of the user's: a save does not count it among the file's
// links, and a write in place keeps the original for it first.
struct kept_link {
    long long device;      // the inode the link holds
    long long inode;
    char path[NAME_SIZE];  // the link's own name
};

// What a load found for a file: load_file fills the first five fields,
// load_for_window the rest for the window that is to show it.
struct window_file {
    void* image;               // the file image the lines may point into, or null
    int is_directory;          // the name was a directory: the lines are a listing
    char bookmark[NAME_SIZE];  // bookmark file name; empty: no bookmark
    int bookmark_line;         // the bookmark's line (1 or more) and offset; 0, 0: none
    int bookmark_offset;
    int kind;                  // the kind the window shows: the one asked for, or
                               // KIND_BINARY for a "-b" inside the name
    disk_identity disk;        // the file read (loader.last_read)
    int lines;                 // lines the loader made; -1: not known
};

// Backup settings of the file saver.
struct backup_settings {
    bool enabled;              // "-k": keep the old file before writing over it
    char directory[NAME_SIZE]; // backups go here, "~" expanded, ending in "/";
                               // empty: beside the file with the extension ".BAK"
    bool skip_once;            // the next save keeps no backup ("exit -n")
};

// Faults a test injects into save_buffer (all 0: none), and the size of its
// output buffer.  Each count is 1-based within one save.
struct save_fault_plan {
    bool fail_create;   // creating the temporary file fails
    int fail_write;     // the n-th write() of the output fails (disk full)
    bool fail_fsync;    // flushing the output to disk fails
    bool fail_chmod;    // giving the temporary file its mode fails
    bool fail_chown;    // giving the temporary file the old owner is refused
    bool fail_link;     // a hard link for the backup cannot be made
    bool fail_rename;   // the rename of the temporary file over the target fails
    int crash_at;       // the process ends (_exit) at this SAVE_STAGE_*
    size_t buffer_size; // bytes gathered per write(); 0: the normal 1 MB
};

// One save of a buffer: what to write and where.
struct save_request {
    const char* name;              // where to write; null: the buffer's own file
    const char* file_name;         // the buffer's own file name; null or "": none
    const line_record* head;       // the buffer
    int kind;                      // KIND_TEXT, KIND_BINARY or KIND_HEX
    const text_block* chosen;      // written in place of the buffer (a rectangle the
                                   // caller took); null: the buffer or the range
    const line_record* range_line; // one end of a range to write instead of the whole
    int range_offset;              // buffer (a select range); null: the whole buffer
    const line_record* cursor_line; // the range's other end
    int cursor_offset;
    disk_identity* disk;           // the own file's identity, renewed by a save to the
                                   // own file; null: not kept
};

// What one save writes.
struct save_content {
    const line_record* head; // the lines (a buffer, or a select range's copy)
    bool binary;             // 32-byte lines as their bytes alone, no line ends
    int format;              // FORMAT_* bits of a text buffer's file
};

// ---------------------------------------------------------------------------
// Constants

constexpr uint32_t MATCH_LIST_TAG = 0x4b514d4c;     // marks a live match list
constexpr const char* STDIN_NAME = " Standard Input ";
constexpr int LISTING_NAME_OFFSET = 40;             // name column of a listing
constexpr int STDIN_LINE_BUFFER = 2048;
constexpr const char* BACKUP_EXTENSION = ".BAK";
constexpr const char* SAVE_TEMP_NAME = "__out__.tmp"; // temporary names: this, ".", the
                                                       // process id, ".", 8 hexadecimal digits

// Moments of a save at which a test may have the process end.
enum : int {
    SAVE_STAGE_WRITING = 1,  // the first bytes of the output are written
    SAVE_STAGE_WRITTEN = 2,  // the temporary file is complete and on disk
    SAVE_STAGE_BACKED_UP = 3, // the backup is in place
    SAVE_STAGE_REPLACED = 4, // the temporary file has replaced the target
};
constexpr int SAVE_CRASH_STATUS = 86; // exit status of such an end
constexpr int MAX_KEPT_LINKS = 32;                  // the files one edit keeps links to

// What a load answers when it reads no lines at all.
enum : int {
    LOAD_NO_FILE = -1, // there is no such file: the buffer starts empty
    LOAD_FAILED = -2,  // the name could not be read (a message is queued)
};

// ---------------------------------------------------------------------------
// Operations

// load.cpp: reading a name into a buffer.  An image from map_file has one
// byte of room after its size, so split_text can end the last line there;
// split_text and split_binary take the line records of a registered image
// from slabs that unmap_file releases, so a buffer's lines must be freed
// before its image is unmapped.  split_text on an unregistered block makes
// line records of their own and copies a last line without a line end.
// load_file reads name (NAME_SIZE bytes; it becomes the name read: the
// match of a pattern, the name with a default extension, a directory's
// canonical name) into head as kind, and fills the loader's fields of
// *file: the image the lines live in, whether it was a directory, the
// file's bookmark.  It answers the lines read, LOAD_NO_FILE when there is
// no such file (nothing read) or LOAD_FAILED when the name could not be
// read (the message queued); a directory gives its listing's lines.
// split_text and split_binary answer the lines made, or LOAD_FAILED (after
// a message) for a file whose lines cannot be held (line_limit,
// count_limit).
int load_file(char* name, line_record* head, int kind, window_file* file);
// The same for a path taken exactly as it is (an entry of a listing): no
// quotes removed, nothing expanded, no "-b", wildcards, standard input or
// default extensions.
int load_file_exactly(char* name, line_record* head, int kind, window_file* file);
// The listing of directory name (canonical) for a window, whether or not a
// directory of that name is there now: a replay shows the listing its
// journal recorded under that name.
int load_listing_exactly(char* name, line_record* head, int kind, window_file* file);
// Queues the message that a directory could not be read (errno error).
void note_unreadable_directory(const char* directory, int error);
void* map_file(const char* path, size_t* size);
void unmap_file(void* block);
// Where the last load took "-b" from (answered once): 1 a "-b" word in the
// name, 2 the one-shot request, 0 none.
int took_binary_option(void);
void request_binary_load(void);
void request_plain_name(void);
int split_text(char* image, size_t size, line_record* head);
int split_binary(char* image, size_t size, line_record* head);
int read_stdin_text(char* name, line_record* head);
int read_stdin_binary(char* name, line_record* head);
// A 64-bit hash of the bytes: equal texts give equal hashes, a change
// almost surely another; it reads eight bytes at a time.
uint64_t content_hash(const char* bytes, size_t length);
// Copies the file at from into a new file at to (owner-only, created
// exclusively, never through a link, flushed to disk) and says what it
// copied: the copy's device and inode, the bytes and their content_hash.
// False (nothing left at to, errno the reason) when it could not be made.
bool copy_file_hashed(const char* from, const char* to, content_identity* copied);
void reset_loader_state(void);

// How load_for_window takes the name it is given.
enum : int {
    NAME_SPECIFIED = 0, // as a file specification left it, options taken out:
                        // no "-b" word in it
    NAME_TYPED = 1,     // as typed at a prompt: a "-b" word reads binary records
    NAME_EXACT = 2,     // a path used as it stands (an entry of a listing)
    NAME_LISTING = 3,   // a directory's canonical name, listed as a directory
                        // whatever is there now (load_listing_exactly)
};

// window_file.cpp: a window's file.  load_for_window loads name into head
// as load_file (load_file_exactly for NAME_EXACT, load_listing_exactly for
// NAME_LISTING) does, with the same
// result, and says what the window keeps of it.
int load_for_window(char* name, line_record* head, int kind, int name_form, window_file* file);

// save.cpp: writing a buffer back.  save_buffer writes the request's buffer
// (or its range, or the chosen block) to its name, or to the buffer's own
// file when the name is null, and answers the count EXIT reports as
// "records" (text: the lines; binary kinds: the bytes / 512 rounded up), or
// -1 after queueing a message.  A save to the own file renews its identity
// (request.disk); changed_on_disk tells whether that file has changed on
// disk since it was read or written (size or modification time), which a
// caller asks the user about before saving.
int save_buffer(const save_request& request);
bool changed_on_disk(const char* name, const char* file_name, const disk_identity* disk);
bool is_own_file(const char* name, const char* file_name); // name null: the own file
// The file a save would write over (name, or file_name when name is null)
// is there and its permissions deny this user writing it (a save replaces
// it all the same, so the caller asks first).
bool denies_writing(const char* name, const char* file_name);
bool write_content(int fd, const save_content* content, long long* reported);
long long content_size(const save_content* content); // bytes write_content writes
int set_backups(bool enabled, const char* directory); // -1: directory too long
void skip_backup_once(void);
void reset_save_state(void);
// The subsystem as the program starts: the loader's and the saver's state
// reset (every file image left is released).
void reset_files_state(void);

// kept_links.cpp: the journal's links to the originals of its files.
void note_kept_link(const char* path, long long device, long long inode);
void forget_kept_links(void);
// The file's links less those the journal keeps: what a save counts.
long long counted_links(const struct stat* status);
// Before the inode of status is written in place: a link the journal
// keeps to it gets a copy of the present content instead, so the original
// survives.  False when the copy could not be made (the link then holds
// whatever the write leaves).
bool keep_original_before_writing(const struct stat* status);

// save_target.cpp: writing a file without ever losing it.  save_to_path
// writes content to target ("~/" expanded, symbolic links followed): by a
// temporary file renamed over it, or in place for a file with several hard
// links, one whose owner cannot be kept, or one in a directory where no new
// file can be made; with a backup first when one is due (backup.cpp).
// Answers 0 with the count reported (save_buffer's) and the file's new
// identity, or -1 after a message that names the file and the system's
// reason.
int save_to_path(const char* target, const save_content* content, bool skip_backup,
                 long long* reported, disk_identity* identity);
// Follows the symbolic links of a path to the file they name (which need
// not exist yet); false, with errno set, when the chain is too long or
// cannot be read.
bool resolve_links(const std::string& path, std::string* real);
// A small file of the editor's own (a bookmark, key definitions) replaced
// whole: the text goes to a temporary file beside it, created exclusively
// and never through a link, which gets the old file's mode and owner (a
// new file new_mode less the umask), reaches the disk and is renamed over
// the name.  follow_links: the name is the user's choice, and the file its
// links name is written (the links stay links); else a link at the name is
// replaced itself, never followed.  What is no regular file (a FIFO, a
// device, a directory) is refused.  0, or -1 with *why_not the reason.
int replace_small_file(const char* path, const std::string& text, bool follow_links,
                       mode_t new_mode, const char** why_not);
std::string directory_of(const std::string& path); // up to its last "/", or ""
std::string temporary_name(const char* directory); // a fresh temporary name there
void remove_stale_temporaries(const char* directory);
void sync_directory(const char* directory);
long long modification_ns(const struct stat& status);
void save_crash_point(int stage);

// backup.cpp: backups, made at the first save of a file in a session only,
// under a name no other file of the session has.  backup_due tells whether
// a save of path must make one; backup_name_for chooses (once) its name,
// telling the user when the usual name was taken; make_backup keeps the old
// file under it, by a hard link when may_link, else by a copy, never
// taking the file's name away.  is_backup_of: the file's other link is
// its backup.  note_saved: path was written in this session.
bool backup_due(const char* path, bool skip_once);
const char* backup_name_for(const char* path);
bool make_backup(const char* path, const char* backup, bool may_link);
bool is_backup_of(const char* path, const struct stat* status);
void note_saved(const char* path);
void reset_backup_record(void);

// open_regular.cpp: opening the editor's own files (settings, journals,
// list files) without ever blocking.  Only a regular file is opened (or, when
// pipe_on_purpose, a pipe named as an open descriptor: /dev/fd/N,
// /dev/stdin, /proc/self/fd/N); otherwise -1 or null with *why_not the
// reason, for a message.  flags are open's (O_RDONLY, O_WRONLY|O_CREAT...).
int open_regular(const char* path, int flags, bool pipe_on_purpose, const char** why_not);
FILE* open_regular_stream(const char* path, bool pipe_on_purpose, const char** why_not);

// paths.cpp: name transformations and wildcard expansion, and the path the
// program was started by (its own files lie beside it).
void strip_quotes(char* name);
bool expand_home(char* name);  // false (name unchanged) when too long
const char* file_name_part(const char* path);
const char* extension_of(const char* path);
bool match_name(const char* pattern, const char* name);
bool has_wildcard(const char* name); // "*", "?" or "..." in it: a pattern
// Queues "File name too long: " and the name (cut to a message's room).
void refuse_long_name(const char* name);
match_list* open_matches(const char* pattern);
// The next match into path (NAME_SIZE bytes); false at the end of the
// list (the next call starts it over) or for a handle that is not live.
bool next_match(match_list* list, char* path);
void close_matches(match_list* list);
void set_program_path(const char* path);
const char* get_program_path(void);
// One of the program's own files (pc.kq, pc.set, kq.hlp ...): beside the
// program, else in ../share/kq/ from the program's directory (an installed
// program); beside it when neither holds it, and the bare name for a
// program path without a directory.
std::string program_file_of(const std::string& program, const char* name);
std::string program_file(const char* name); // for the program running

// directory.cpp: directory listings.  A directory that cannot be read is
// listed with its ".." entry alone (so the user can go back up) and the
// reason is queued as a message.  The ".." entry is always typed as a
// directory.  Answers the lines of the listing, or -1 when no listing could
// be made at all (a name too long, no working directory): nothing is
// listed and name is unchanged.
int load_directory(char* name, const char* path, line_record* head);
// Reads the directory named directory (canonical, ending in "/") as it is
// now into head: its lines, and in *error 0 or the errno of a read that
// failed (what was read is listed, ".." always).  Answers the lines.
int read_directory_now(const char* directory, line_record* head, int* error);
// What every listing load_directory makes is read through: the journal's
// reader records each listing as it is read and gives a replay the one
// its journal recorded.  Null: the directory is read as it is now.
using listing_reader = int (*)(const char* directory, line_record* head, int* error);
void set_listing_reader(listing_reader reader);
int listing_name_offset(void);
// The entry's name: a listing line's text from the name column ("" for a
// line too short to have one).
std::string listing_entry_name(const line_record* line);
const char* format_size(long long bytes);
const char* format_mode(mode_t mode);
const char* format_time(time_t time);

// spec_words.cpp: taking file specifications apart.
bool take_flag(char* text, char letter);
bool take_value(char* text, char letter, char* value, int value_size);
bool take_word(char* list, char* word, int word_size);

// bookmark.cpp: remembered cursor positions.  read_bookmark answers the
// bookmark's line (1 or more) with its offset in *offset and the bookmark
// file's name in bookmark_name (NAME_SIZE bytes), or 0 when path has none
// (bookmark_name empty).  write_bookmark writes the window's cursor into
// its bookmark file (a window without one has nothing to write): 0, or -1
// after queueing a message.
int read_bookmark(const char* path, char* bookmark_name, int* offset);
// Writes the bookmark file: the line number of `line` in the buffer of
// head (the head counts as the line after the last) and the offset.  0, or
// -1 after queueing a message.
int write_bookmark(const char* bookmark_file, const line_record* head, const line_record* line,
                   int offset);

// ---------------------------------------------------------------------------
// Globals

extern loader_state loader;
extern backup_settings backups;
extern save_fault_plan save_fault;
extern kept_link kept_links[MAX_KEPT_LINKS]; // path "" : free
