// Path names: quote stripping, "~/" and "$NAME" expansion, the file-name
// part and extension of a path, wildcard matching, and the expansion of
// wildcard patterns into a sorted match list.
//
// Every name the editor hands to the system passes through NAME_SIZE-byte
// buffers, so nothing here writes more than NAME_SIZE - 1 bytes of name: an
// expansion that would not fit is refused, and a match that would not fit is
// left out of the list (it could not be opened through those buffers).
// The "..." component descends through symbolic links to directories, but
// never into a directory that the same descent is already inside, so a link
// loop ends the descent instead of running it forever.
#include "files/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <tuple>
#include <sys/stat.h>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Name transformations

void strip_quotes(char* name)
{
    size_t length = strlen(name);
    if (length < 2 || name[0] != '"' || name[length - 1] != '"' || name[length - 2] == '\\')
        return;
    char* out = name;
    for (size_t i = 1; i < length - 1; i++) {
        if (name[i] == '\\' && name[i + 1] == '"' && i + 1 < length - 1)
            i++;
        *out++ = name[i];
    }
    *out = '\0';
}

static bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
}

// The value of the variable, looked up as written and then in upper case.
static const char* variable_value(const std::string& variable)
{
    const char* value = getenv(variable.c_str());
    if (value)
        return value;
    std::string upper = variable;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return getenv(upper.c_str());
}

bool expand_home(char* name)
{
    std::string result;
    const char* rest = name;
    const char* home = getenv("HOME");
    if (name[0] == '~' && name[1] == '/' && home) {
        result = home;
        rest = name + 1;
    }
    while (*rest) {
        if (*rest != '$' || !is_name_char(rest[1])) {
            result += *rest++;
            continue;
        }
        const char* end = rest + 1;
        while (is_name_char(*end))
            end++;
        const char* value = variable_value(std::string(rest + 1, end));
        if (value)
            result += value;
        else
            result.append(rest, end);
        rest = end;
    }
    if (result.size() >= static_cast<size_t>(NAME_SIZE))
        return false;
    memcpy(name, result.c_str(), result.size() + 1);
    return true;
}

const char* file_name_part(const char* path)
{
    const char* part = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            part = p + 1;
    return part;
}

const char* extension_of(const char* path)
{
    for (const char* p = path + strlen(path); p > path;) {
        p--;
        if (*p == '/' || *p == '\\')
            return nullptr;
        if (*p == '.')
            return p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Wildcard matching

static char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "?" is any one character, "*" any run, "**" a literal "*".  On a mismatch
// only the most recent "*" is retried, taking one more character; that is
// enough because a later "*" can absorb whatever an earlier one could.
bool match_name(const char* pattern, const char* name)
{
    const char* p = pattern;
    const char* n = name;
    const char* star_pattern = nullptr; // pattern just after the last "*"
    const char* star_name = nullptr;    // where that "*" began taking text
    while (*n) {
        if (p[0] == '*' && p[1] != '*') {
            p++;
            if (!*p)
                return true;
            star_pattern = p;
            star_name = n;
            continue;
        }
        if (p[0] == '*' && p[1] == '*') {
            if (*n == '*') {
                p += 2;
                n++;
                continue;
            }
        } else if (*p && (*p == '?' || fold(*p) == fold(*n))) {
            p++;
            n++;
            continue;
        }
        if (!star_pattern)
            return false;
        p = star_pattern;
        n = ++star_name;
    }
    while (p[0] == '*' && p[1] != '*')
        p++;
    return *p == '\0';
}

// ---------------------------------------------------------------------------
// Expansion

namespace {

struct directory_entry {
    std::string name;   // entry name as the directory yields it
    unsigned char type; // d_type; DT_UNKNOWN when the system does not say
};

// A directory a "..." has been expanded in, with the rest of the pattern.
struct visited_directory {
    dev_t device;
    ino_t inode;
    std::string rest;
    bool operator<(const visited_directory& other) const
    {
        return std::tie(device, inode, rest) < std::tie(other.device, other.inode, other.rest);
    }
};

struct expansion {
    std::vector<char*> matches;           // own copies, unsorted
    std::set<visited_directory> visited;  // every directory a "..." has walked:
                                          // each is walked once, however many
                                          // links lead to it
    std::vector<std::string> through_links; // paths below links to directories,
                                            // expanded after the rest
};

} // namespace

// Each run of "/" becomes one "/" and each "/./" becomes "/"; a leading
// "./" stays.
static std::string normalised(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/') {
            size_t size = out.size();
            if (size >= 1 && out[size - 1] == '/')
                continue;
            if (size >= 2 && out[size - 1] == '.' && out[size - 2] == '/') {
                out.pop_back();
                continue;
            }
        }
        out += c;
    }
    return out;
}

static void add_match(expansion& x, const std::string& path)
{
    std::string clean = normalised(path);
    if (clean.size() >= static_cast<size_t>(NAME_SIZE))
        return;
    x.matches.push_back(copy_string(clean.c_str()));
}

// Reads the whole directory first, so that no descriptor stays open while
// the expansion descends.  A directory that cannot be opened yields nothing.
static std::vector<directory_entry> read_entries(const std::string& directory)
{
    std::vector<directory_entry> entries;
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return entries;
    while (struct dirent* entry = readdir(dir))
        entries.push_back({entry->d_name, entry->d_type});
    closedir(dir);
    return entries;
}

static bool is_dot_or_dot_dot(const std::string& name)
{
    return name == "." || name == "..";
}

// A symbolic link to a directory is a directory here.
static bool is_directory(const std::string& path, unsigned char type)
{
    if (type == DT_DIR)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A directory whose matches could not fit the name buffers is not entered:
// every match below it is longer than it by at least "/" and a character.
static bool worth_entering(const std::string& clean_directory)
{
    return clean_directory.size() + 2 < static_cast<size_t>(NAME_SIZE);
}

static void expand(expansion& x, const std::string& path);

// "..." between directory and rest: the rest, at this level or any below.
static void expand_ellipsis(expansion& x, const std::string& directory,
                            const std::string& prefix, std::string rest)
{
    if (rest.empty())
        rest = "*";
    size_t slash = rest.find('/');
    bool single = slash == std::string::npos;
    std::string first = single ? rest : rest.substr(0, slash);
    std::string tail = single ? "" : rest.substr(slash + 1);
    if (tail.empty())
        tail = "*";

    struct stat status;
    if (stat(directory.c_str(), &status) != 0)
        return;
    if (!x.visited.insert({status.st_dev, status.st_ino, rest}).second)
        return;

    // Links to directories in name order, so that the walk does not depend
    // on the order the directory yields its entries.
    std::vector<directory_entry> entries = read_entries(directory);
    std::stable_partition(entries.begin(), entries.end(),
                          [](const directory_entry& e) { return e.type != DT_LNK; });
    auto links = std::find_if(entries.begin(), entries.end(),
                              [](const directory_entry& e) { return e.type == DT_LNK; });
    std::sort(links, entries.end(), [](const directory_entry& a, const directory_entry& b) {
        return a.name < b.name;
    });
    for (const directory_entry& entry : entries) {
        if (is_dot_or_dot_dot(entry.name))
            continue;
        std::string entry_path = prefix + entry.name;
        if (is_directory(entry_path, entry.type)) {
            std::string clean = normalised(entry_path);
            if (!worth_entering(clean))
                continue;
            // A directory reached both as itself and through a symbolic
            // link is walked under its own name: links wait until the
            // directories themselves have been walked.
            std::vector<std::string>* to = entry.type == DT_LNK ? &x.through_links : nullptr;
            std::string below = clean + "/.../" + rest;
            if (to)
                to->push_back(below);
            else
                expand(x, below);
            if (!single && match_name(first.c_str(), entry.name.c_str())) {
                if (to)
                    to->push_back(clean + "/" + tail);
                else
                    expand(x, clean + "/" + tail);
            }
        } else if (single && match_name(rest.c_str(), entry.name.c_str())) {
            add_match(x, entry_path);
        }
    }
}

// A wildcard component followed by more components: each matching
// directory, with the rest below it.
static void expand_component(expansion& x, const std::string& directory,
                             const std::string& prefix, const std::string& component,
                             std::string tail)
{
    if (tail.empty())
        tail = "*";
    for (const directory_entry& entry : read_entries(directory)) {
        if (is_dot_or_dot_dot(entry.name) || !match_name(component.c_str(), entry.name.c_str()))
            continue;
        std::string entry_path = prefix + entry.name;
        if (!is_directory(entry_path, entry.type))
            continue;
        std::string clean = normalised(entry_path);
        if (worth_entering(clean))
            expand(x, clean + "/" + tail);
    }
}

// The last component: every entry but "." that matches, ".." included.
static void expand_last(expansion& x, const std::string& directory, const std::string& prefix,
                        const std::string& component)
{
    for (const directory_entry& entry : read_entries(directory))
        if (entry.name != "." && match_name(component.c_str(), entry.name.c_str()))
            add_match(x, prefix + entry.name);
}

static void expand(expansion& x, const std::string& path)
{
    size_t wild = path.find_first_of("*?");
    size_t dots = path.find("/.../");
    if (wild == std::string::npos && dots == std::string::npos) {
        struct stat status;
        if (lstat(path.c_str(), &status) == 0)
            add_match(x, path);
        return;
    }
    bool ellipsis = dots != std::string::npos && (wild == std::string::npos || dots < wild);
    size_t slash = ellipsis ? dots : path.rfind('/', wild);

    // directory: what opendir is given; prefix: what an entry name follows.
    std::string directory, prefix, rest;
    if (slash == std::string::npos) {
        directory = ".";
        rest = path;
    } else {
        directory = slash == 0 ? "/" : path.substr(0, slash);
        prefix = path.substr(0, slash + 1);
        rest = path.substr(slash + 1);
    }

    if (ellipsis) {
        expand_ellipsis(x, directory, prefix, rest.substr(4));
        return;
    }
    size_t next = rest.find('/');
    if (next != std::string::npos)
        expand_component(x, directory, prefix, rest.substr(0, next), rest.substr(next + 1));
    else
        expand_last(x, directory, prefix, rest);
}

// The path the expansion starts from: a drive prefix stays in front, a
// path from the root gets "/." so that its directory part is never empty,
// and a path that starts with none of "./", "//" and "../" gets "./".
static std::string search_path(const char* pattern)
{
    std::string path = pattern;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::string drive;
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        path.erase(0, 2);
    }
    if (path.size() >= 1 && path[0] == '/' && (path.size() < 2 || path[1] != '/'))
        path = "/." + path;
    else if (path.compare(0, 2, "./") != 0 && path.compare(0, 2, "//") != 0 &&
             path.compare(0, 3, "../") != 0)
        path = "./" + path;
    return drive + path;
}

match_list* open_matches(const char* pattern)
{
    if (!pattern)
        return nullptr;
    expansion x;
    expand(x, search_path(pattern));
    for (size_t i = 0; i < x.through_links.size(); i++) {
        std::string path = x.through_links[i]; // the list may grow meanwhile
        expand(x, path);
    }

    std::vector<char*>& found = x.matches;
    int count = static_cast<int>(found.size());
    found.push_back(nullptr); // the sort's free slot
    sort_strings(found.data(), count);

    match_list* list = static_cast<match_list*>(allocate(sizeof(match_list)));
    list->tag = MATCH_LIST_TAG;
    list->count = 0;
    list->first = nullptr;
    match_entry* last = nullptr;
    for (int i = 0; i < count; i++) {
        // Overlapping "..." components can reach one path twice.
        if (last && strcmp(last->path, found[i]) == 0) {
            release(found[i]);
            continue;
        }
        match_entry* entry = static_cast<match_entry*>(allocate(sizeof(match_entry)));
        entry->next = nullptr;
        entry->path = found[i];
        if (last)
            last->next = entry;
        else
            list->first = entry;
        last = entry;
        list->count++;
    }
    list->cursor = list->first;
    return list;
}

bool next_match(match_list* list, char* path)
{
    if (!list || list->tag != MATCH_LIST_TAG)
        return false;
    if (!list->cursor) {
        list->cursor = list->first;
        return false;
    }
    // Every path in the list is shorter than NAME_SIZE (add_match).
    strcpy(path, list->cursor->path);
    list->cursor = list->cursor->next;
    return true;
}

void close_matches(match_list* list)
{
    if (!list || list->tag != MATCH_LIST_TAG)
        return;
    match_entry* entry = list->first;
    while (entry) {
        match_entry* next = entry->next;
        release(entry->path);
        release(entry);
        entry = next;
    }
    list->tag = 0;
    release(list);
}

bool has_wildcard(const char* name)
{
    return strchr(name, '*') || strchr(name, '?') || strstr(name, "...");
}

void refuse_long_name(const char* name)
{
    msg_queuef("File name too long: %s", name);
}

// ---------------------------------------------------------------------------
// The program's own path

static char* program_path; // own copy of what the program was started by

void set_program_path(const char* path)
{
    release(program_path);
    program_path = copy_string(path ? path : "");
}

const char* get_program_path(void)
{
    return program_path ? program_path : "";
}

std::string program_file_of(const std::string& program, const char* name)
{
    size_t cut = program.find_last_of("/\\:");
    if (cut == std::string::npos)
        return name;
    std::string directory = program.substr(0, cut + 1);
    std::string beside = directory + name;
    struct stat status;
    if (stat(beside.c_str(), &status) == 0)
        return beside;
    // Installed: the program in PREFIX/bin, its files in PREFIX/share/kq.
    std::string shared = directory + "../share/kq/" + name;
    if (stat(shared.c_str(), &status) == 0)
        return shared;
    return beside;
}

std::string program_file(const char* name)
{
    return program_file_of(get_program_path(), name);
}
