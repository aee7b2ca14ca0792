// Small file helpers shared by the tests.
#pragma once

#include <string>

// The whole content of a file; empty when it cannot be read.
std::string read_whole_file(const std::string& path);
