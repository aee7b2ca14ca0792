// Loading and saving give back every byte: random files (NUL, CR, LF,
// Ctrl-Z, a byte-order mark at the start, long lines, CR LF, mixed line
// ends, no final line end, UTF-16 that converts without loss) are loaded as
// text, saved with no edit and compared with what was read; then one byte
// is inserted in one line through the line layer, and the saved file must
// differ from the original in that byte alone.
#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"

#include "tests/support/buffer_model.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void write_bytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A random file of one of several shapes.
std::string random_file(std::mt19937& random)
{
    static const char alphabet[] = {'\0', '\r', '\n', '\x1a', 'a', 'b', ' ', '\t',
                                    '\xff', '\xfe', '\x80', '\n', '\r', 'z'};
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto noise = [&](int length) {
        std::string s;
        for (int i = 0; i < length; i++)
            s += pick(4) == 0 ? static_cast<char>(pick(256)) : alphabet[pick(sizeof alphabet)];
        return s;
    };
    auto lines = [&](const char* end, bool final_end) {
        std::string s;
        int count = pick(8);
        for (int i = 0; i < count; i++) {
            std::string text = noise(pick(12));
            for (char& c : text)
                if (c == '\n')
                    c = 'n';
            s += text;
            if (i + 1 < count || final_end)
                s += end;
        }
        return s;
    };
    switch (pick(7)) {
    case 0:
        return noise(pick(300));
    case 1:
        return "\xff\xfe" + noise(pick(60));
    case 2:
        return lines("\r\n", pick(2) == 0);
    case 3:
        return lines(pick(2) ? "\n" : "\r\n", true) + lines("\n", pick(2) == 0);
    case 4: {
        // UTF-16 that converts without loss, line ends and all.
        std::string narrow = lines(pick(2) ? "\r\n" : "\n", pick(2) == 0);
        std::string wide = "\xff\xfe";
        for (char c : narrow) {
            wide += c;
            wide += '\0';
        }
        return wide;
    }
    case 5:
        return noise(pick(40)) + std::string(70000 + pick(100), 'L') + noise(pick(40));
    default:
        return noise(pick(20)) + "\x1a" + noise(pick(50));
    }
}

// Where each line of a text starts (line ends are LF; the last line may
// have none), as the loader splits it.
std::vector<size_t> line_starts(const std::string& text)
{
    std::vector<size_t> starts;
    size_t at = 0;
    while (at < text.size()) {
        starts.push_back(at);
        size_t lf = text.find('\n', at);
        if (lf == std::string::npos)
            break;
        at = lf + 1;
    }
    return starts;
}

class ByteIdentity : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kq-identity-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        ASSERT_NE(getcwd(old_directory, sizeof old_directory), nullptr);
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        model_start({}); // starts from the program's reset path
    }

    void TearDown() override
    {
        model_finish(); // frees the window and resets again
        ASSERT_EQ(chdir(old_directory), 0);
        std::string command = "rm -rf '" + scratch + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // Loads the file into window 0 (the current window), cursor on top.
    int load(const char* file)
    {
        char name[NAME_SIZE];
        snprintf(name, sizeof name, "%s", file);
        empty_line_list(model.current_head);
        if (image)
            unmap_file(image);
        image = nullptr;
        window_file found;
        int count = load_file(name, model.current_head, KIND_TEXT, &found);
        image = found.image;
        model.window_table[0].file_image = image;
        view.current_line = view.top_line = model.current_head->next;
        view.cursor_offset = 0;
        msg_clear();
        return count;
    }

    void unload()
    {
        empty_line_list(model.current_head);
        if (image)
            unmap_file(image);
        image = nullptr;
        model.window_table[0].file_image = nullptr;
    }

    std::string scratch;
    char old_directory[4096];
    void* image = nullptr;
};

} // namespace

TEST_F(ByteIdentity, RandomFilesComeBackAsTheyWereAndAnEditChangesOnlyItsPlace)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 600; round++) {
        std::string original = random_file(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", " +
                     std::to_string(original.size()) + " bytes");
        write_bytes("f.txt", original);
        ASSERT_GE(load("f.txt"), 0);
        ASSERT_GE(save_buffer("g.txt", 0), 0) << msg_queued_text(0);
        ASSERT_EQ(read_whole_file("g.txt"), original);

        // One byte typed into one line.
        bool utf16 = (buffer_format(model.current_head) & FORMAT_UTF16) != 0;
        std::string text = utf16 ? std::string() : original;
        if (utf16)
            for (size_t i = 2; i < original.size(); i += 2)
                text += original[i];
        std::vector<size_t> starts = line_starts(text);
        if (!starts.empty()) {
            int index = static_cast<int>(random() % starts.size());
            line_record* line = line_at(index);
            int offset = static_cast<int>(random() % static_cast<unsigned>(line->length + 1));
            insert_bytes(&line, offset, "Q", 1);
            std::string expected = original;
            size_t at = starts[static_cast<size_t>(index)] + static_cast<size_t>(offset);
            if (utf16)
                expected.insert(2 + 2 * at, std::string("Q\0", 2));
            else
                expected.insert(at, "Q");
            ASSERT_GE(save_buffer("g.txt", 0), 0);
            ASSERT_EQ(read_whole_file("g.txt"), expected) << "line " << index << " offset "
                                                          << offset;
        }
        unload();
    }
}
