// Directory listings: the canonical name of a directory and one line per
// entry, with type, size, permissions and modification time before the
// name, each field at a fixed offset so that the name always starts at
// LISTING_NAME_OFFSET.  The formatters keep their widths for any value,
// because the directory keys and DELETE take the entry's name from that
// offset.
//
// The directory is read directly rather than through a "*" pattern, so a
// directory whose own name holds "*", "?" or "..." lists its own entries
// and not those of other directories that such a pattern would match.  A
// listing always holds the ".." entry, so a directory that cannot be read
// still shows the way back up, with the reason as a message.
#include "files/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int listing_name_offset(void)
{
    return LISTING_NAME_OFFSET;
}

std::string listing_entry_name(const line_record* line)
{
    if (line->length <= LISTING_NAME_OFFSET)
        return std::string();
    return std::string(line->text + LISTING_NAME_OFFSET,
                       static_cast<size_t>(line->length - LISTING_NAME_OFFSET));
}

// Below 100000000 bytes the size itself; above, millions of bytes, and for
// sizes whose millions no longer fit five digits, the next larger unit.
const char* format_size(long long bytes)
{
    static char text[32];
    static const char* const units[] = {"meg", "gig", "ter", "pet"};
    if (bytes < 0)
        bytes = 0;
    if (bytes < 100000000) {
        snprintf(text, sizeof text, "%8lld", bytes);
        return text;
    }
    long long amount = bytes / 1000000;
    int unit = 0;
    while (amount > 99999 && unit < 3) {
        amount /= 1000;
        unit++;
    }
    snprintf(text, sizeof text, "%5lld%s", amount, units[unit]);
    return text;
}

const char* format_mode(mode_t mode)
{
    static char text[10];
    static const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; i++)
        text[i] = (mode & (0400u >> i)) ? letters[i] : '-';
    text[9] = '\0';
    return text;
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The ctime text "Www Mmm dd hh:mm:ss yyyy\n" with a four-digit year.
static bool is_ctime_text(const char* c)
{
    if (strlen(c) != 25 || c[24] != '\n' || c[13] != ':' || c[16] != ':')
        return false;
    if (!(c[8] == ' ' || is_digit(c[8])) || !is_digit(c[9]))
        return false;
    const int digits[] = {11, 12, 14, 15, 20, 21, 22, 23};
    for (int at : digits)
        if (!is_digit(c[at]))
            return false;
    return true;
}

const char* format_time(time_t time)
{
    static char text[32];
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char calendar[64];
    const char* month = nullptr;
    if (ctime_r(&time, calendar) && is_ctime_text(calendar)) {
        for (int at = 0; at < 36 && !month; at += 3)
            if (strncmp(months + at, calendar + 4, 3) == 0)
                month = months + at;
    }
    if (!month) {
        strcpy(text, "1960 04-18 02:35");
        return text;
    }
    int number = static_cast<int>(month - months) / 3 + 1;
    snprintf(text, sizeof text, "%.4s %02d-%c%c %.2s:%.2s", calendar + 20, number,
             calendar[8] == ' ' ? '0' : calendar[8], calendar[9], calendar + 11, calendar + 14);
    return text;
}

// ---------------------------------------------------------------------------
// The canonical directory name

static void slashes_forward(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

// "//" after the first character loses one "/", "/./" becomes "/", and
// "/../" goes with the component before it; at the root (or just after a
// drive letter and ":") only the "/.." goes, so the path stays at the root.
static void canonicalise(std::string& path)
{
    size_t at;
    while ((at = path.find("//", 1)) != std::string::npos)
        path.erase(at, 1);
    while ((at = path.find("/./")) != std::string::npos)
        path.erase(at, 2);
    size_t root = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    while ((at = path.find("/../")) != std::string::npos) {
        if (at == root) {
            path.erase(at, 3);
            continue;
        }
        size_t before = at == 0 ? std::string::npos : path.rfind('/', at - 1);
        if (before == std::string::npos || before < root)
            path.erase(root, at + 4 - root);
        else
            path.erase(before, at + 3 - before);
    }
}

// The canonical form of path, ending in "/"; false when the working
// directory cannot be had.
static bool canonical_directory(const char* path, std::string& out)
{
    out = path;
    slashes_forward(out);
    bool relative = !(out.size() >= 1 && out[0] == '/') && !(out.size() >= 2 && out[1] == ':');
    if (relative) {
        char here[PATH_MAX + 1];
        if (!getcwd(here, sizeof here))
            return false;
        std::string prefix = here;
        slashes_forward(prefix);
        if (prefix.empty() || prefix.back() != '/')
            prefix += '/';
        out = prefix + out;
    }
    if (out.empty() || out.back() != '/')
        out += '/';
    canonicalise(out);
    return true;
}

// ---------------------------------------------------------------------------
// The listing

static void append_listing_line(line_record* head, const std::string& directory,
                                const char* entry)
{
    struct stat status;
    std::string path = directory + entry;
    if (stat(path.c_str(), &status) != 0)
        memset(&status, 0, sizeof status);
    char line[LISTING_NAME_OFFSET + NAME_SIZE + 1];
    char type = S_ISDIR(status.st_mode) ? 'd' : ' ';
    // Three calls, each into its own static buffer.
    std::string size = format_size(static_cast<long long>(status.st_size));
    std::string mode = format_mode(status.st_mode);
    std::string time = format_time(status.st_mtime);
    // ".." is the parent, a directory even when it cannot be looked at.
    if (strcmp(entry, "..") == 0)
        type = 'd';
    int length = snprintf(line, sizeof line, "%c %s %s  %s  %s", type, size.c_str(),
                          mode.c_str(), time.c_str(), entry);
    if (length >= static_cast<int>(sizeof line))
        length = static_cast<int>(sizeof line) - 1;
    insert_line_after(new_line_text(line, length), head->prev);
}

namespace {
listing_reader reader = nullptr; // connected once by the driver; null: read now
} // namespace

void set_listing_reader(listing_reader connected)
{
    reader = connected;
}

int read_directory_now(const char* directory, line_record* head, int* error)
{
    *error = 0;
    const std::string path = directory;
    // Entry names, except ".", whose full paths fit the name buffers (an
    // entry is opened and deleted through them).
    std::vector<char*> names;
    DIR* dir = opendir(directory);
    if (!dir) {
        *error = errno;
        append_listing_line(head, path, "..");
        return 1;
    }
    bool has_parent = false;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            *error = errno;
            break;
        }
        if (strcmp(entry->d_name, ".") == 0)
            continue;
        if (path.size() + strlen(entry->d_name) >= static_cast<size_t>(NAME_SIZE))
            continue;
        has_parent = has_parent || strcmp(entry->d_name, "..") == 0;
        names.push_back(copy_string(entry->d_name));
    }
    closedir(dir);
    if (!has_parent) // a read that failed before it: the way back up stays
        names.push_back(copy_string(".."));
    int count = static_cast<int>(names.size());
    names.push_back(nullptr); // the sort's free slot
    // All paths share the directory, so sorting the names sorts the paths.
    sort_strings(names.data(), count);
    for (int i = 0; i < count; i++) {
        append_listing_line(head, path, names[i]);
        release(names[i]);
    }
    return count;
}

int load_directory(char* name, const char* path, line_record* head)
{
    if (strlen(path) >= static_cast<size_t>(NAME_SIZE))
        return -1;
    std::string directory;
    if (!canonical_directory(path, directory) || directory.size() >= static_cast<size_t>(NAME_SIZE))
        return -1;
    memcpy(name, directory.c_str(), directory.size() + 1);
    int error = 0;
    int count = reader ? reader(name, head, &error) : read_directory_now(name, head, &error);
    if (error != 0)
        note_unreadable_directory(name, error);
    return count;
}
