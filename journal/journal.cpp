// Writing the journal.  The rule it keeps: a journal that may still be
// needed is never written over.  A new edit takes the first of the names
// J, J.2, J.3 .. that no other editor holds (each journal is locked while
// in use), that is not the file being edited, and whose content is empty,
// ended cleanly or holds no key; a journal with an unfinished edit stays
// where it is and the user is told how to recover it.  The file is created
// readable by its owner only (it holds everything typed), never through a
// symbolic link, and every key reaches it as it is typed.
//
// The originals of the files an edit started on are kept in a directory of
// the journal's own (J.base, owner-only, so that a file its own directory
// protects is not exposed there): a hard link to the very text read, or,
// where no link can be made (another file system), a copy checked against
// the text read.  They go when the edit ends cleanly; those of an edit left
// unfinished go when its journal has not been written to for
// ORIGINALS_DAYS days (the next edit removes them and says so).
#include "journal/journal.h"
#include "buffer/buffer.h"
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

journal_state journal = {-1, "", 0, 0, 0, false, false, {}, {}, "", false, nullptr, ""};

namespace {

constexpr int ORIGINALS_DAYS = 30; // an unfinished journal's originals are kept this long

// What a file at a journal's name holds.
enum journal_content : int {
    CONTENT_REUSABLE,   // empty, ended cleanly, or no key: nothing to recover
    CONTENT_UNFINISHED, // an edit that did not end: to be recovered
    CONTENT_FOREIGN,    // no journal at all: not ours to write over
};

std::string clean_path(const char* path)
{
    char clean[NAME_SIZE];
    if (!copy_name(clean, path))
        return "";
    strip_quotes(clean);
    if (!expand_home(clean))
        return "";
    return clean;
}

std::string candidate_name(const std::string& base, int n)
{
    return n == 1 ? base : base + "." + std::to_string(n);
}

// Standard input stays "-": a replay reads it again.
std::string absolute_name(const char* name)
{
    if (strcmp(name, STDIN_NAME) == 0 || strcmp(name, "-") == 0)
        return "-";
    if (name[0] == '/')
        return name;
    char directory[NAME_SIZE];
    if (!getcwd(directory, sizeof directory))
        return name;
    std::string result = directory;
    if (result.empty() || result.back() != '/')
        result += '/';
    return result + name;
}

// The links an unfinished journal keeps to its originals are noted as kept
// links here too, so that a save in this run neither counts them as the
// user's links (and writes the file in place, through them) nor leaves
// them without the original.
void keep_bases_of(const replay_state& s)
{
    for (int i = 0; i < s.files.count; i++) {
        const journal_file& f = s.files.entries[i];
        struct stat status;
        if (f.base[0] && lstat(f.base, &status) == 0 && S_ISREG(status.st_mode) &&
            static_cast<long long>(status.st_size) == f.size)
            note_kept_link(f.base, static_cast<long long>(status.st_dev),
                           static_cast<long long>(status.st_ino));
    }
}

// Whether the journal at fd holds an edit to recover; edited gets the name
// of its file.  keep_bases: the links of an unfinished one are kept.
journal_content examine(int fd, std::string* edited, bool keep_bases = false)
{
    std::string text;
    if (!read_journal_text(fd, &text))
        return CONTENT_FOREIGN;
    if (text.empty())
        return CONTENT_REUSABLE;
    size_t at = text.find('\n');
    *edited = text.substr(0, at);
    for (int i = 0; i < NAMED_BLOCK_COUNT; i++) {
        if (at == std::string::npos)
            return CONTENT_REUSABLE; // cut short in its first lines: no key yet
        at++;
        if (text.compare(at, strlen(named_blocks[i].name), named_blocks[i].name) != 0)
            return CONTENT_FOREIGN;
        at = text.find('\n', at);
    }
    if (at == std::string::npos)
        return CONTENT_REUSABLE;
    replay_state* s = static_cast<replay_state*>(allocate(sizeof(replay_state)));
    *s = replay_state{};
    init_text_block(&s->settings);
    init_text_block(&s->tabs);
    init_text_block(&s->definitions);
    parse_journal_rest(text.data(), text.size(), at + 1, 7, s);
    if (s->version2)
        *edited = journal_unescape(edited->data(), edited->size());
    bool unfinished = !s->clean && s->keys_total > 0;
    // An edit that has not ended keeps its originals, whether a key has
    // reached it yet or not (its editor may still be running).
    if (!s->clean && keep_bases)
        keep_bases_of(*s);
    clear_replay_items(s);
    clear_journal_files(&s->files);
    clear_text_block(&s->settings);
    clear_text_block(&s->tabs);
    clear_text_block(&s->definitions);
    release(s);
    return unfinished ? CONTENT_UNFINISHED : CONTENT_REUSABLE;
}

// The user hears at the start of the edit that a recovery could not have
// the original of a file once it is saved or changed.
void note_original_not_kept(const char* name, const std::string& why)
{
    journal_notice((std::string("The journal cannot keep the original of ") + name + ".").c_str());
    if (!why.empty())
        journal_notice((why + ".").c_str());
    journal_notice("A crash after it is saved or changed could not be recovered.");
}

// Two short lines: a message row holds what fits the screen.
void notice_unfinished(const std::string& path, const std::string& edited)
{
    journal_notice(("An edit of " + edited + " did not end.").c_str());
    journal_notice(("To recover it: kq -r" + path).c_str());
}

// Opens, locks and checks one name; the descriptor when the journal may
// be written there, else -1 (with *in_use / *why_not telling why).  A FIFO
// or a device is never opened for good: it could hold the editor up.
int take_candidate(const std::string& name, const struct stat* edited, bool* in_use,
                   const char** why_not)
{
    for (int attempt = 0; attempt < 4; attempt++) {
        int fd = open_regular(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, false, why_not);
        if (fd < 0)
            return -1;
        struct stat status, named;
        bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
        bool is_edited = regular && edited && edited->st_dev == status.st_dev &&
                         edited->st_ino == status.st_ino;
        if (!regular || is_edited) {
            close(fd);
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            *in_use = true;
            return -1;
        }
        // Another editor may have put a fresh journal in its place meanwhile.
        if (lstat(name.c_str(), &named) != 0 || named.st_ino != status.st_ino ||
            named.st_dev != status.st_dev) {
            close(fd);
            continue;
        }
        std::string edited_name;
        journal_content content = examine(fd, &edited_name);
        if (content == CONTENT_REUSABLE && ftruncate(fd, 0) == 0) {
            fchmod(fd, 0600);
            return fd;
        }
        if (content == CONTENT_UNFINISHED)
            notice_unfinished(name, edited_name);
        else if (content == CONTENT_FOREIGN)
            journal_notice((name + " is not a journal: it is left as it is.").c_str());
        close(fd);
        return -1;
    }
    return -1;
}

// The directory of a journal's originals.
std::string originals_directory(const std::string& journal_path)
{
    return journal_path + ".base";
}

// Removes the originals a journal keeps: what its directory holds (it is
// the editor's own, nothing else is put there), the directory, and the
// links an older layout kept beside the journal (J.base0 ..).
void remove_originals(const std::string& journal_path)
{
    std::string directory = originals_directory(journal_path);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status;
        DIR* listing = fstat(fd, &status) == 0 && status.st_uid == geteuid() ? fdopendir(fd)
                                                                             : nullptr;
        if (listing) {
            while (dirent* entry = readdir(listing))
                if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                    unlinkat(dirfd(listing), entry->d_name, 0);
            closedir(listing);
            rmdir(directory.c_str());
        } else {
            close(fd);
        }
    }
    for (int n = 0; n < MAX_KEPT_LINKS; n++)
        unlink((journal_path + ".base" + std::to_string(n)).c_str());
}

// The journal's directory of originals, made owner-only when it is not
// there; "" (with *why) when there is none to be had: it is not a
// directory, or not the user's own.
std::string private_directory(const std::string& journal_path, std::string* why)
{
    std::string directory = originals_directory(journal_path);
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = strerror(errno);
        return "";
    }
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    bool own = fd >= 0 && fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
               ((status.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
    if (fd >= 0)
        close(fd);
    if (!own) {
        *why = directory + " is not a directory of your own";
        return "";
    }
    return directory;
}

// Another journal of the candidates, open for reading: -1 when it is not
// there or is not a regular file (a link is not followed).
int open_other_journal(const std::string& name)
{
    const char* why_not = nullptr;
    int fd = open_regular(name.c_str(), O_RDONLY | O_NOFOLLOW, false, &why_not);
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether no editor holds the journal at fd and it has not been written
// to for ORIGINALS_DAYS days.
bool long_abandoned(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0 ||
        time(nullptr) - status.st_mtime < static_cast<time_t>(ORIGINALS_DAYS) * 24 * 60 * 60)
        return false;
    return flock(fd, LOCK_SH | LOCK_NB) == 0;
}

// The originals that the other journals J, J.2 .. (but except) keep for
// their unfinished edits, whether another editor holds them or not; those
// of an edit abandoned for ORIGINALS_DAYS days are removed instead.
void keep_other_bases(const std::string& base, const std::string& except)
{
    for (int n = 1; n <= JOURNAL_CANDIDATES; n++) {
        std::string name = candidate_name(base, n);
        int fd = name == except ? -1 : open_other_journal(name);
        if (fd < 0)
            continue;
        std::string edited;
        if (long_abandoned(fd) && examine(fd, &edited) == CONTENT_UNFINISHED) {
            struct stat kept;
            if (lstat(originals_directory(name).c_str(), &kept) == 0 ||
                lstat((name + ".base0").c_str(), &kept) == 0) {
                remove_originals(name);
                journal_notice(("The originals of an edit left unfinished " +
                                std::to_string(ORIGINALS_DAYS) + " days ago are removed")
                                   .c_str());
                journal_notice(("(its journal: " + name + ").").c_str());
            }
        } else {
            examine(fd, &edited, true);
        }
        close(fd);
    }
}

// The listing kept from before the journal was open, taken ("": none).
std::string take_pending_listing(void)
{
    std::string mark = journal.pending_listing ? journal.pending_listing : "";
    release(journal.pending_listing);
    journal.pending_listing = nullptr;
    return mark;
}

// A mark line: it starts a line of its own.
void write_mark(const std::string& mark)
{
    std::string text = journal.line_length > 0 ? "\n" : "";
    journal.line_length = 0;
    journal_write(text + mark + "\n");
}

std::string block_value(const text_block& block)
{
    std::string value;
    for (const line_record* line = block.lines.next; line != &block.lines; line = line->next) {
        if (line != block.lines.next)
            value += ' ';
        value += escape_bytes(line->text ? line->text : "", static_cast<size_t>(line->length));
    }
    return value;
}

void remove_bases(void)
{
    remove_originals(journal.path);
    clear_journal_files(&journal.files);
    forget_kept_links();
}

// Keeps the text just read from f.name (as the loader read it) at base: a
// hard link to the very inode read, else a copy that holds exactly that
// text.  False when neither could be made.
bool keep_original(const journal_file& f, const content_identity& read, const std::string& base)
{
    unlink(base.c_str());
    struct stat status;
    if (linkat(AT_FDCWD, f.name, AT_FDCWD, base.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (stat(base.c_str(), &status) == 0 &&
            static_cast<long long>(status.st_dev) == read.device &&
            static_cast<long long>(status.st_ino) == read.inode) {
            note_kept_link(base.c_str(), read.device, read.inode);
            return true;
        }
        unlink(base.c_str()); // replaced since it was read: no link to the text read
        return false;
    }
    content_identity copied;
    if (copy_file_hashed(f.name, base.c_str(), &copied) && copied.size == read.size &&
        copied.hash == read.hash) {
        note_kept_link(base.c_str(), copied.device, copied.inode);
        return true;
    }
    unlink(base.c_str());
    return false;
}

// The header: the file's name, the five buffers, the working directory,
// the buffers' counts and directions, the parameters.
std::string header_text(const char* edited_name, const text_block* settings)
{
    std::string name = absolute_name(edited_name);
    std::string text = escape_bytes(name.data(), name.size()) + "\n";
    std::string blocks = "blocks=";
    for (int i = 0; i < NAMED_BLOCK_COUNT; i++) {
        const text_block& block = *named_blocks[i].block;
        text += std::string(named_blocks[i].name) + "=" + block_value(block) + "\n";
        blocks += (i ? " " : "") + std::to_string(block.line_count) + "," +
                  std::to_string(block.direction < 0 ? -1 : 1);
    }
    text += "journal=2\n";
    text += "recorded=deletions listings\n";
    char directory[NAME_SIZE];
    if (getcwd(directory, sizeof directory))
        text += "directory=" + escape_bytes(directory, strlen(directory)) + "\n";
    text += blocks + "\n";
    if (settings)
        for (const line_record* line = settings->lines.next; line != &settings->lines;
             line = line->next)
            text += "set=" + escape_bytes(line->text, static_cast<size_t>(line->length)) + "\n";
    return text;
}

} // namespace

void journal_open(const char* default_path, const char* edited_name, const text_block* settings)
{
    journal_close();
    clear_text_block(&journal.notices);
    journal.off = false;
    std::string base = clean_path(default_path ? default_path : "");
    if (base.empty())
        return; // no journal is wanted
    struct stat edited;
    bool have_edited = stat(edited_name, &edited) == 0 && S_ISREG(edited.st_mode);
    // A journal named as a FIFO or a device is not one: nothing is put
    // beside it, and the user is told.
    struct stat named;
    if (lstat(base.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISLNK(named.st_mode)) {
        journal.off = true;
        journal_notice(("The journal " + base + " is not a regular file.").c_str());
        journal_notice("The journal is off: a crash would lose what is typed.");
        return;
    }
    bool default_in_use = false;
    const char* first_failure = nullptr;
    int chosen = 0;
    for (int n = 1; n <= JOURNAL_CANDIDATES && journal.fd < 0; n++) {
        bool in_use = false;
        const char* why_not = nullptr;
        journal.fd = take_candidate(candidate_name(base, n), have_edited ? &edited : nullptr,
                                    &in_use, &why_not);
        if (n == 1)
            default_in_use = in_use;
        if (!first_failure)
            first_failure = why_not;
        chosen = n;
    }
    if (journal.fd < 0) {
        journal.off = true;
        journal_notice(("No journal can be written as " + base + " (" +
                        (first_failure ? first_failure : "every name is taken") + ").").c_str());
        journal_notice("The journal is off: a crash would lose what is typed.");
        return;
    }
    std::string path = candidate_name(base, chosen);
    copy_name(journal.path, path.c_str());
    // Originals an earlier edit under this name left are not needed any more.
    remove_originals(path);
    journal.line_length = 0;
    journal.keys = 0;
    journal.key_busy = 0;
    journal_write(header_text(edited_name, settings));
    keep_other_bases(base, path);
    if (chosen > 1) {
        if (default_in_use)
            journal_notice(("Another editor is using the journal " + base + ".").c_str());
        journal_notice(("This edit is journalled in " + path + ".").c_str());
    }
}

void journal_keep_other_bases(const char* except)
{
    std::string base = clean_path(journal.default_name);
    if (!base.empty())
        keep_other_bases(base, except ? except : "");
}

void journal_note_file(int window, const char* name, int kind, int start_line, int start_offset,
                       bool further)
{
    // A listing kept from before the journal was open belongs to this
    // window alone, and only when it lists this window's name.
    std::string listing = take_pending_listing();
    if (journal.fd < 0 || replay.active || strcmp(name, STDIN_NAME) == 0)
        return;
    journal_file f = journal_file{};
    f.used = true;
    f.window = window;
    f.further = further;
    f.kind = kind;
    f.start_line = start_line;
    f.start_offset = start_offset;
    std::string absolute = absolute_name(name);
    if (!copy_name(f.name, absolute.c_str()))
        return;
    const content_identity& read = loader.last_content;
    struct stat status;
    if (!read.present) {
        f.absent = stat(f.name, &status) != 0 && errno == ENOENT;
    } else {
        f.has_identity = true;
        f.size = read.size;
        f.mtime_ns = read.mtime_ns;
        f.hash = read.hash;
        // The original keeps the text that was read whatever a save or
        // another program does to the name.
        content_identity text_read = read;
        std::string why;
        std::string directory = private_directory(journal.path, &why);
        std::string base = directory + "/" + std::to_string(journal.files.count);
        if (!directory.empty() && base.size() < static_cast<size_t>(NAME_SIZE) &&
            keep_original(f, text_read, base))
            copy_name(f.base, base.c_str());
        else
            note_original_not_kept(f.name, why);
    }
    add_journal_file(&journal.files, f);
    std::string line = "file=" + std::to_string(window) + " kind=" + std::to_string(kind) +
                       " start=" + std::to_string(start_line) + "," + std::to_string(start_offset);
    if (further)
        line += " further";
    if (f.absent)
        line += " absent";
    if (f.has_identity) {
        char hash[24];
        snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(f.hash));
        line += " size=" + std::to_string(f.size) + " time=" + std::to_string(f.mtime_ns) +
                " hash=" + hash;
        if (f.base[0])
            line += " base=" + escape_bytes(f.base, strlen(f.base));
    }
    write_mark(line + " name=" + escape_bytes(f.name, strlen(f.name)));
    if (!listing.empty() && strcmp(f.name, journal.pending_directory) == 0)
        write_mark(listing);
}

void journal_note_tabs(const char* name, const char* ruler, int extent)
{
    if (journal.fd < 0)
        return;
    write_mark("tabs=" + escape_bytes(name, strlen(name)) + " " +
               escape_bytes(ruler, static_cast<size_t>(extent > 0 ? extent : 0)));
}

void journal_note_definitions(const std::string& numbers)
{
    if (journal.fd < 0)
        return;
    write_mark("keys=" + numbers);
}

// Appends one "%x %x " pair to a line of pairs being gathered, with the
// line end once the line holds JOURNAL_LINE characters.
static void gather_pair(std::string* out, signed char key, unsigned count)
{
    char pair[32];
    int length = snprintf(pair, sizeof pair, "%x %x ", static_cast<unsigned char>(key), count);
    journal.line_length += length;
    if (journal.line_length >= JOURNAL_LINE) {
        pair[length++] = '\n';
        journal.line_length = 0;
    }
    out->append(pair, static_cast<size_t>(length));
}

void journal_put(signed char key, int count)
{
    if (journal.fd < 0 || journal.held || journal.off)
        return;
    std::string pair;
    gather_pair(&pair, key, static_cast<unsigned>(count));
    journal.keys++;
    journal.key_busy = journal.keys;
    journal_write(pair);
}

void journal_put_text(signed char key, const char* text, int length)
{
    if (journal.fd < 0 || journal.held || journal.off)
        return;
    std::string pairs;
    pairs.reserve(static_cast<size_t>(length) * 4 + 64);
    gather_pair(&pairs, key, JOURNAL_TEXT_BEGIN);
    for (int i = 0; i < length; i += 3) {
        int n = length - i < 3 ? length - i : 3;
        unsigned count = JOURNAL_TEXT_BYTES | static_cast<unsigned>(n) << 24;
        for (int j = 0; j < n; j++)
            count |= static_cast<unsigned>(static_cast<unsigned char>(text[i + j])) << (16 - 8 * j);
        gather_pair(&pairs, key, count);
    }
    gather_pair(&pairs, key, JOURNAL_TEXT_END);
    journal.keys++;
    journal.key_busy = journal.keys;
    journal_write(pairs);
}

bool journal_text_bytes(int count, char* bytes, int* n)
{
    unsigned value = static_cast<unsigned>(count);
    unsigned size = (value >> 24) & 0x3F;
    if ((value & 0xC0000000u) != JOURNAL_TEXT_BYTES || size < 1 || size > 3)
        return false;
    for (unsigned j = 0; j < size; j++)
        bytes[j] = static_cast<char>((value >> (16 - 8 * j)) & 0xFF);
    *n = static_cast<int>(size);
    return true;
}

void journal_write(const std::string& text)
{
    if (journal.fd < 0 || journal.off || write_every_byte(journal.fd, text.data(), text.size()))
        return;
    // The disk refused: the edit goes on without a journal, and the user is
    // told once.  The file stays locked and unfinished: what reached it can
    // still be recovered.
    int error = errno;
    journal.off = true;
    journal_notice((std::string("The journal cannot be written (") + strerror(error) + ").").c_str());
    journal_notice("The journal is off: a crash would lose what is typed.");
}

void journal_close_clean(void)
{
    journal_finish_replay();
    if (journal.fd < 0) {
        journal.off = false;
        return;
    }
    // Also after a failed write: when the mark gets through, the journal is
    // known to hold nothing to recover.
    journal.off = false;
    write_mark("end=clean");
    if (!journal.off)
        remove_bases();
    journal_close();
}

void journal_close(void)
{
    if (journal.fd >= 0) {
        if (journal.line_length > 0 && !journal.off)
            journal_write("\n");
        close(journal.fd);
    }
    journal.fd = -1;
    journal.path[0] = '\0';
    journal.line_length = 0;
    journal.keys = 0;
    journal.key_busy = 0;
    journal.held = false;
    clear_journal_files(&journal.files);
    forget_kept_links();
}

void journal_hold(bool held)
{
    journal.held = held;
}

void journal_idle(void)
{
    journal.key_busy = 0;
}

void journal_note_fatal(void)
{
    if (journal.key_busy <= 0)
        return;
    std::string mark = "\nfatal=" + std::to_string(journal.key_busy) + "\n";
    int fd = -1;
    if (replay.active && !replay.test && !replay.read_only)
        fd = replay.fd;
    else if (journal.fd >= 0 && !journal.off)
        fd = journal.fd;
    journal.key_busy = 0;
    if (fd >= 0 && write(fd, mark.data(), mark.size()) < 0) {
        // Nothing more can be done on the way out.
    }
}

void journal_note_deletion(const journal_deletion& d)
{
    if (journal_replay_keeps_records() || journal.fd < 0 || journal.held || journal.off)
        return;
    if (d.kind == DELETION_STOPPED) {
        write_mark("stopped=" + std::to_string(d.stopped) + " " +
                   escape_bytes(d.name, strlen(d.name)));
        return;
    }
    std::string line = "marked=";
    if (d.known)
        line += std::to_string(d.type) + " " + std::to_string(d.device) + " " +
                std::to_string(d.inode) + " " + std::to_string(d.size) + " " +
                std::to_string(d.mtime_ns) + " " + std::to_string(d.ctime_ns) + " ";
    else
        line += "- ";
    write_mark(line + "directory=" + escape_bytes(d.directory, strlen(d.directory)) +
               " name=" + escape_bytes(d.name, strlen(d.name)));
}

void journal_note_listing(const char* directory, const line_record* after,
                          const line_record* head, int error)
{
    if (journal_replay_keeps_records() || journal.held || journal.off)
        return;
    if (journal.fd < 0 && strlen(directory) >= sizeof journal.pending_directory)
        return;
    std::string mark;
    int count = 0;
    for (const line_record* line = after->next; line != head; line = line->next, count++) {
        mark += ' ';
        mark += escape_bytes(line->text ? line->text : "", static_cast<size_t>(line->length));
    }
    mark = "listing=" + std::to_string(count) + " " + std::to_string(error) + " " +
           escape_bytes(directory, strlen(directory)) + mark;
    if (journal.fd >= 0) {
        write_mark(mark); // one write, however long the listing
        return;
    }
    // The first window's listing is read before its journal is opened.
    release(journal.pending_listing);
    journal.pending_listing = copy_string(mark.c_str());
    strcpy(journal.pending_directory, directory);
}

void journal_sync(void)
{
    if (journal.fd >= 0 && !journal.off)
        fdatasync(journal.fd);
}

bool journal_off(void)
{
    return journal.off;
}

void journal_notice(const char* text)
{
    insert_line_after(new_line_text(text, static_cast<int>(strlen(text))),
                      journal.notices.lines.prev);
    journal.notices.line_count++;
}

char* journal_take_notice(void)
{
    line_record* first = journal.notices.lines.next;
    if (!first || first == &journal.notices.lines)
        return nullptr;
    unlink_line(first);
    journal.notices.line_count--;
    char* text = copy_string(first->text ? first->text : "");
    free_line(first);
    return text;
}

void journal_note_unfinished(const char* default_path, const char* except)
{
    std::string base = clean_path(default_path ? default_path : "");
    if (base.empty())
        return;
    for (int n = 1; n <= JOURNAL_CANDIDATES; n++) {
        std::string name = candidate_name(base, n);
        int fd = except && name == except ? -1 : open_other_journal(name);
        if (fd < 0)
            continue;
        std::string edited;
        if (flock(fd, LOCK_SH | LOCK_NB) == 0 && examine(fd, &edited) == CONTENT_UNFINISHED)
            notice_unfinished(name, edited);
        close(fd);
    }
}

void set_default_journal(const char* name)
{
    snprintf(journal.default_name, sizeof journal.default_name, "%s", name);
}

const char* get_default_journal(void)
{
    return journal.default_name;
}

void set_journal_test(int flag)
{
    journal.test = flag != 0;
}

void journal_fail(const std::string& message)
{
    fatal_exit(message.c_str(), -1);
}

void reset_journal_state(void)
{
    journal_close();
    reset_text_block(&journal.notices);
    journal.off = false;
    journal.default_name[0] = '\0';
    journal.test = false;
    release(journal.pending_listing);
    journal.pending_listing = nullptr;
    journal.pending_directory[0] = '\0';
    reset_replay_state();
}
