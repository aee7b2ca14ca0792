// The links the journal keeps to the originals of the files it started on.
// They are no names of the user's: a save counts a file's links without
// them, and before a file is written in place (which would change the text
// under every link) the journal's link is given a copy of the present
// content, so that the original survives the save.
#include "files/files.h"

#include <cstring>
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
        content_identity copied;
        if (copy_file_hashed(link->path, copy.c_str(), &copied) &&
            rename(copy.c_str(), link->path) == 0) {
            link->device = copied.device;
            link->inode = copied.inode;
        } else {
            unlink(copy.c_str());
            kept = false;
            link->path[0] = '\0'; // it holds whatever the write leaves
        }
    }
    return kept;
}
