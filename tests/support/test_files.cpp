// Small file helpers shared by the tests.
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// Reads, writes, lists and removes files directly through the standard library and system calls,
// with no state shared between the helpers.
std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool remove_tree(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    // symlink_status does not follow a link, so a path that is itself a link is removed without
    // walking its target.
    if (fs::is_directory(fs::symlink_status(path, ignored))) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
        auto options = fs::directory_options::skip_permission_denied;
        // Each directory gets its owner permissions before the increment tries to enter it.
        for (fs::recursive_directory_iterator it(path, options, ignored), end; it != end;
             it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    std::error_code error;
    fs::remove_all(path, error);
    // Looking at the link itself means that even a dangling one left behind counts as remaining.
    return !error && !fs::exists(fs::symlink_status(path, ignored));
}

void write_test_file(const std::string& path, const std::string& bytes, mode_t mode)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    // open applies the umask to mode, so 0666 under 022 would give 0644; chmod sets the full mode.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::vector<std::string> directory_entries(const std::string& directory)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so sorting makes results comparable.
    std::sort(out.begin(), out.end());
    return out;
}
