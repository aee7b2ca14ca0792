// Small file helpers shared by the tests.
#pragma once

#include <string>

// The whole content of a file; empty when it cannot be read.
std::string read_whole_file(const std::string& path);

// Removes a directory tree that a test made, in process (no shell to wait
// for); directories a test left without write permission are opened first
// (symbolic links are not followed). False when something stays.
bool remove_tree(const std::string& path);
