// The links the journal keeps to the originals of the files it started on.
// They are no names of the user's: a save counts a file's links without
// them, and before a file is written in place (which would change the text
// under every link) the journal's link is given a copy of the present
// content, so that the original survives the save.
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

kept_link kept_links[MAX_KEPT_LINKS];

namespace {

kept_link* find_kept(long long device, long long inode)
{
    for (kept_link& link : kept_links)
        if (link.path[0] && link.device == device && link.inode == inode)
            return &link;
    return nullptr;
}

// Copies the file at from into a new file at to (owner-only, exclusive).
bool copy_file(const char* from, const std::string& to)
{
    int in = open(from, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char piece[65536];
    for (;;) {
        ssize_t n = read(in, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!write_every_byte(out, piece, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok)
        unlink(to.c_str());
    return ok;
}

} // namespace

void note_kept_link(const char* path, long long device, long long inode)
{
    for (kept_link& link : kept_links) {
        if (link.path[0] && strcmp(link.path, path) != 0)
            continue;
        if (!copy_name(link.path, path))
            return;
        link.device = device;
        link.inode = inode;
        return;
    }
}

void forget_kept_links(void)
{
    for (kept_link& link : kept_links)
        link = kept_link{};
}

long long counted_links(const struct stat* status)
{
    long long links = static_cast<long long>(status->st_nlink);
    for (const kept_link& link : kept_links)
        if (link.path[0] && link.device == static_cast<long long>(status->st_dev) &&
            link.inode == static_cast<long long>(status->st_ino) && links > 1)
            links--;
    return links;
}

bool keep_original_before_writing(const struct stat* status)
{
    bool kept = true;
    for (int pass = 0; pass < MAX_KEPT_LINKS; pass++) {
        kept_link* link = find_kept(static_cast<long long>(status->st_dev),
                                    static_cast<long long>(status->st_ino));
        if (!link)
            return kept;
        std::string copy = std::string(link->path) + ".copy";
        unlink(copy.c_str());
        struct stat copied;
        if (copy_file(link->path, copy) && rename(copy.c_str(), link->path) == 0 &&
            stat(link->path, &copied) == 0) {
            link->device = static_cast<long long>(copied.st_dev);
            link->inode = static_cast<long long>(copied.st_ino);
        } else {
            unlink(copy.c_str());
            kept = false;
            link->path[0] = '\0'; // it holds whatever the write leaves
        }
    }
    return kept;
}
