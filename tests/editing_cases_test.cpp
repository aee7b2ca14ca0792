// Editing cases replayed silently: each case in tests/cases is a text to
// edit (<name>.in), the keys typed, by name (<name>.keys), and the text that
// EXIT must then write (<name>.out).  The keys become a journal, which the
// kq binary replays with "-t" and no terminal at all, ending with EXIT; the
// file it writes must equal the expected text byte for byte.
#include "tests/support/child.h"
#include "tests/support/keys.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string CASES = std::string(KQ_SOURCE_DIR) + "/tests/cases/";

// Every case ends this way: EXIT writes the file and, with no file name
// left to edit, the program ends.
const char ENDING[] = "enter-command \"exit\" return";

std::vector<std::string> case_names()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(CASES, error))
        if (entry.path().extension() == ".keys")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The key string of a .keys file: its lines joined, lines that begin with
// "#" left out (they say what the case is about).
std::string key_string(const std::string& text)
{
    std::string keys;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.empty() || line[0] != '#')
            keys += line + "\n";
        at = end + 1;
    }
    return keys;
}

// A temporary directory with the edited file and HOME, removed at the end.
struct scratch {
    std::string root;
    scratch()
    {
        std::string pattern = fs::temp_directory_path().string() + "/kq-case-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        root = mkdtemp(name.data()) ? name.data() : "";
        fs::create_directory(root + "/home");
    }
    ~scratch()
    {
        if (!root.empty())
            remove_tree(root);
    }
};

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

class EditingCase : public ::testing::TestWithParam<std::string> {};

TEST_P(EditingCase, ReplaysToTheExpectedText)
{
    const std::string base = CASES + GetParam();
    ASSERT_TRUE(fs::exists(base + ".in")) << base << ".in is missing";
    ASSERT_TRUE(fs::exists(base + ".out")) << base << ".out is missing";
    std::string keys = key_string(read_whole_file(base + ".keys"));
    std::string pairs, error;
    ASSERT_TRUE(e2e::journal_pairs(keys + " " + ENDING, &pairs, &error)) << error;

    scratch dir;
    ASSERT_FALSE(dir.root.empty()) << "cannot make a temporary directory";
    write_file(dir.root + "/case.txt", read_whole_file(base + ".in"));
    std::string journal = dir.root + "/case.journal";
    write_file(journal, "case.txt\nsearch=\npaste=\nline=\nword=\nchar=\n" + pairs + "\n");

    e2e::program_run run;
    run.argv = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80",
                "-t" + journal, "case.txt"};
    run.directory = dir.root;
    run.environment = {"HOME=" + dir.root + "/home", "KQ_SCREEN_DUMP"};
    e2e::program_result result = e2e::run_program(run);
    EXPECT_EQ(result.status, 0) << "standard output: " << result.output
                                << "\nstandard error: " << result.errors;
    std::string expected = read_whole_file(base + ".out");
    std::string written = read_whole_file(dir.root + "/case.txt");
    EXPECT_EQ(written, expected) << "keys: " << keys;
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EditingCase, ::testing::ValuesIn(case_names()), test_name);

// A case is three files; a stray or missing one is a mistake.
TEST(EditingCases, EveryCaseHasItsThreeFiles)
{
    std::vector<std::string> names = case_names();
    EXPECT_FALSE(names.empty());
    for (const fs::directory_entry& entry : fs::directory_iterator(CASES)) {
        std::string extension = entry.path().extension().string();
        std::string stem = entry.path().stem().string();
        if (entry.path().filename() == "README.md")
            continue;
        EXPECT_TRUE(extension == ".in" || extension == ".keys" || extension == ".out")
            << entry.path() << " is no part of a case";
        EXPECT_TRUE(std::find(names.begin(), names.end(), stem) != names.end())
            << entry.path() << " has no .keys file";
    }
}

} // namespace
