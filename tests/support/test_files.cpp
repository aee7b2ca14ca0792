// Small file helpers shared by the tests.
#include "tests/support/test_files.h"

#include <fstream>
#include <sstream>

std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
