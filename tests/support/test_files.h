// Small file helpers shared by the tests.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The whole content of a file; empty when it cannot be read.
std::string read_whole_file(const std::string& path);

// Removes a directory tree that a test made, in process (no shell to wait
// for); directories a test left without write permission are opened first
// (symbolic links are not followed). False when something stays.
bool remove_tree(const std::string& path);

// Writes bytes to path (made or emptied first) and gives it mode.
void write_test_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);

// The entries of a directory, sorted, without "." and "..".
std::vector<std::string> directory_entries(const std::string& directory);
