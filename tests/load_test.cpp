// File loading: load_file on real files in a scratch directory (text and
// binary splitting, names worked out, errors), standard input through a
// file put on descriptor 0, the loader's limits, and bookmarks.
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "files/files.h"

#include "tests/support/test_files.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Walks the ring from the line after the head until it meets the head again, so an empty buffer
// gives an empty vector. The stored length decides how much is taken, which keeps NUL bytes inside
// a line; a null text is read as "".
std::vector<std::string> texts_of(const line_record* head)
{
    std::vector<std::string> out;
    for (const line_record* l = head->next; l != head; l = l->next)
        out.emplace_back(l->text ? l->text : "", static_cast<size_t>(l->length));
    return out;
}

// "wb" cuts an existing file to nothing first, so loops can reuse one name. A failed ASSERT_NE
// returns from this helper only; the calling test goes on.
void write_file(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string read_file(const std::string& path)
{
    return read_whole_file(path);
}

// A scratch directory as the working directory, a fresh loader and an
// empty message queue for every test.
class Load : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a literal.
        char pattern[] = "/tmp/kq-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
        ASSERT_NE(getcwd(old_directory, sizeof old_directory), nullptr);
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        reset_for_test();
        head = new_head();
        // Some tests point HOME elsewhere; TearDown puts this copy back.
        if (const char* home = getenv("HOME"))
            old_home = home;
    }

    void TearDown() override
    {
        free_line_list(head);
        reset_for_test();
        setenv("HOME", old_home.c_str(), 1);
        // Leaves the scratch directory before removing it, so the process does not sit in a
        // deleted directory when the next SetUp calls getcwd.
        ASSERT_EQ(chdir(old_directory), 0);
        ASSERT_TRUE(remove_tree(scratch));
    }

    // Loads `given` and keeps what load_file reports.
    int load(const std::string& given, int kind = KIND_TEXT)
    {
        // load_file may rewrite the name in place (quotes, wildcards, extensions, "~"), so it gets
        // a writable copy, and tests then compare `name` with what they expect.
        strcpy(name, given.c_str());
        // The lines go before the image is unmapped, because the text of lines loaded from a file
        // points into that image.
        empty_line_list(head);
        if (found.image)
            unmap_file(found.image);
        found.image = nullptr;
        found.bookmark_line = -7; // stale values the loader must not leave
        found.bookmark_offset = -7;
        return load_file(name, head, kind, &found);
    }

    // Every line of an image points into it and ends in NUL there.
    void expect_lines_in_image(size_t size)
    {
        // A last line without a line end has its NUL at begin + size, one byte past the file's own
        // bytes. The upper bound is therefore inclusive, and the image must have room for that
        // extra byte.
        const char* begin = static_cast<const char*>(found.image);
        for (const line_record* l = head->next; l != head; l = l->next) {
            // With the CR mark masked out, LINE_IN_SLAB must be the sole flag left; LINE_OWNS_TEXT
            // here would mean that the text had been copied out of the image.
            EXPECT_EQ(l->flags & ~LINE_CR_END, LINE_IN_SLAB);
            EXPECT_GE(l->text, begin);
            EXPECT_LE(l->text + l->length, begin + size);
            EXPECT_EQ(l->text[l->length], '\0');
        }
    }

    std::string scratch;
    std::string old_home;
    char old_directory[4096];
    line_record* head = nullptr;
    // Twice NAME_SIZE, so that a test can pass in a name that is too long for the loader without
    // overrunning this buffer.
    char name[NAME_SIZE * 2];
    window_file found = {}; // what the last load found
};

} // namespace

TEST_F(Load, TextFilesSplitAtLineEnds)
{
    using lines = std::vector<std::string>;
    // Expected where the last line has no LF: "a\nb" has it and "a\n\n" does not. Such a last line
    // has no say in the kind of line end either, so "a\r\nb" counts as CRLF and not as mixed.
    const int NONE = FORMAT_NO_FINAL_END;
    const int BYTES = FORMAT_NOT_UTF8;
    // Strings with NUL bytes carry an explicit length, since a plain literal would stop at the
    // first NUL. Literals such as "a\x1a" "b" are in two pieces because the hex escape would
    // otherwise take the b as another digit.
    struct {
        std::string bytes;
        lines expected;
        int format; // what the head remembers of the layout
    } cases[] = {
        {"a\r\nb\n", {"a", "b"}, FORMAT_MIXED},
        {"a\r\nb\r\n", {"a", "b"}, FORMAT_CRLF},
        {"a\r\nb", {"a", "b"}, FORMAT_CRLF | NONE},
        {"a\nb", {"a", "b"}, NONE},
        {"a\n\n", {"a", ""}, 0},
        {"\r\n", {""}, FORMAT_CRLF},
        {"\n\n\n", {"", "", ""}, 0},
        {"a\rb\n", {"a\rb"}, 0},              // a CR not before LF is text
        {"\r", {"\r"}, NONE},
        {"a\r\r\n", {"a\r"}, FORMAT_CRLF},
        {"x\x1ay", {"x\x1ay"}, NONE},          // Ctrl-Z is text, even last
        {"a\n\x1a", {"a", "\x1a"}, NONE},
        {"a\x1a" "b\nc", {"a\x1a" "b", "c"}, NONE},
        {std::string("\0\x1a", 2), {std::string("\0\x1a", 2)}, NONE},
        {std::string("a\0b\nc\0", 6), {std::string("a\0b", 3), std::string("c\0", 2)}, NONE},
        // UTF-16 only when nothing is lost: even size, every high byte 0.
        {std::string("\xff\xfe" "A\0B\0\n\0", 8), {"AB"}, FORMAT_UTF16},
        {std::string("\xff\xfe" "A\0\r\0\n\0" "\xe9\0", 10), {"A", "\xe9"},
         FORMAT_UTF16 | FORMAT_CRLF | NONE},
        {std::string("\xff\xfe" "A\0B", 5), {std::string("\xff\xfe" "A\0B", 5)}, NONE | BYTES},
        {std::string("\xff\xfe" "A\x01\n\0", 6), {std::string("\xff\xfe" "A\x01", 4),
                                                   std::string(1, '\0')}, NONE | BYTES},
        {"\xff\xfe", {}, FORMAT_UTF16},
        {"\xff", {"\xff"}, NONE | BYTES},
        // Text of UTF-8 characters (one cut short at the end is not).
        {"caf\xc3\xa9 \xe4\xb8\xad\n", {"caf\xc3\xa9 \xe4\xb8\xad"}, 0},
        {"plain ascii text, longer than eight\n\xe4\xb8", {"plain ascii text, longer than eight",
                                                          "\xe4\xb8"}, NONE | BYTES},
        {"", {}, 0},
    };
    int index = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(index++);
        write_file("f.txt", c.bytes);
        int count = load("f.txt");
        EXPECT_EQ(count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(texts_of(head), c.expected);
        EXPECT_EQ(buffer_format(head), c.format);
        // Holds for the empty file too: it gives no lines but still has an image, unlike a missing
        // file.
        ASSERT_NE(found.image, nullptr);
        expect_lines_in_image(c.bytes.size());
        EXPECT_STREQ(name, "f.txt");
        EXPECT_EQ(found.is_directory, 0);
        bool utf16 = (c.format & FORMAT_UTF16) != 0;
        // Compares the whole queue, so any message besides the UTF-16 notice fails the case as
        // well.
        EXPECT_EQ(queued_messages(), utf16 ? std::vector<std::string>{
                                          "'f.txt' was read as UTF-16 text; it will be written "
                                          "back as UTF-16."}
                                    : std::vector<std::string>{});
        msg_clear();
    }
}

TEST_F(Load, ManyLinesCrossRecordSlabs)
{
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 200000; i++) {
        // Lengths run from 0 to 6, so every seventh line is empty. With the CR LF end on each line
        // whose number divides by 3, the 200000 lines mix both kinds of line end; "tail" adds one
        // without any.
        expected.push_back(std::string(static_cast<size_t>(i % 7), 'a' + i % 26));
        bytes += expected.back() + (i % 3 ? "\n" : "\r\n");
    }
    bytes += "tail";
    expected.push_back("tail");
    write_file("many.txt", bytes);
    ASSERT_EQ(load("many.txt"), static_cast<int>(expected.size()));
    EXPECT_EQ(texts_of(head), expected);
    expect_lines_in_image(bytes.size());
    // The list is whole in both directions.
    int backwards = 0;
    // texts_of follows only the next links; this walk counts along the prev links, which a fault
    // where two slabs meet could break on their own.
    for (line_record* l = head->prev; l != head; l = l->prev)
        backwards++;
    EXPECT_EQ(backwards, static_cast<int>(expected.size()));
}

// A file large enough to be read region by region, each region's pages
// chosen as it goes: every byte arrives once, in order.
TEST_F(Load, ALargeFileReadInRegionsKeepsEveryByte)
{
    std::string bytes;
    bytes.reserve(72 << 20);
    int lines = 0;
    // Each line starts with its own number, so a region lost, read twice or put in the wrong place
    // changes the joined text. The varying tail of 0 to 96 letters keeps line ends from falling at
    // regular offsets.
    for (; bytes.size() < (72u << 20); lines++)
        bytes += std::to_string(lines) + std::string(static_cast<size_t>(lines % 97), 'q') + "\n";
    write_file("large.txt", bytes);
    ASSERT_EQ(load("large.txt"), lines);
    std::string joined;
    joined.reserve(bytes.size());
    // Every line was written with a plain LF, the last one included, so adding one LF per line
    // must rebuild the file exactly.
    for (const line_record* l = head->next; l != head; l = l->next)
        joined.append(l->text, static_cast<size_t>(l->length)) += '\n';
    EXPECT_TRUE(joined == bytes); // (not printed: 72 MB)
    expect_lines_in_image(bytes.size());
}

TEST_F(Load, ALongLineWithoutLineEndStaysWhole)
{
    // 8 MiB is a whole number of memory pages, so the file leaves no slack in its last page. The
    // closing NUL checked at the end needs room beyond the file's pages.
    std::string bytes(8 << 20, 'x');
    // Neither a CR without LF nor a NUL byte ends a line, so both must come back as ordinary bytes
    // of the single line.
    bytes[12345] = '\r';
    bytes[777] = '\0';
    write_file("long.txt", bytes);
    ASSERT_EQ(load("long.txt"), 1);
    ASSERT_EQ(head->next->length, static_cast<int>(bytes.size()));
    EXPECT_EQ(std::string(head->next->text, bytes.size()), bytes);
    EXPECT_EQ(head->next->text[bytes.size()], '\0');
}

TEST_F(Load, SplitTextOnABlockOfItsOwnCopiesTheLastLine)
{
    // Exactly the bytes, no room after them: the sanitizer build sees any
    // write past the end.
    const char bytes[] = "one\r\ntwo";
    // The 8 bytes of "one\r\ntwo" without the literal's NUL. "one" can be ended inside the block,
    // where its CR LF stood, but nothing follows "two", so that line must get text of its own.
    char* block = static_cast<char*>(allocate(sizeof bytes - 1));
    memcpy(block, bytes, sizeof bytes - 1);
    ASSERT_EQ(split_text(block, sizeof bytes - 1, head), 2);
    EXPECT_EQ(texts_of(head), (std::vector<std::string>{"one", "two"}));
    // An exact comparison: the line does not own its text, and its record is not marked as part of
    // a slab as those of a loaded file are.
    EXPECT_EQ(head->next->flags, LINE_CR_END);
    EXPECT_EQ(head->prev->flags, LINE_OWNS_TEXT);
    // The first line still points into the block, so the list is emptied before the block is
    // released.
    empty_line_list(head);
    release(block);
}

TEST_F(Load, BinaryKindsMakeRecordsOf32Bytes)
{
    std::string bytes;
    // The values wrap past 255: byte 0 is a NUL, and byte 38 is 266 - 256 = 10, an LF in the
    // middle of the second record. Neither may split anything; 70 bytes give records of 32, 32 and
    // 6.
    for (int i = 0; i < 70; i++)
        bytes += static_cast<char>(i * 7);
    write_file("data.bin", bytes);
    for (int kind : {KIND_BINARY, KIND_HEX}) {
        ASSERT_EQ(load("data.bin", kind), 3);
        EXPECT_EQ(texts_of(head), (std::vector<std::string>{bytes.substr(0, 32),
                                                             bytes.substr(32, 32),
                                                             bytes.substr(64)}));
        for (const line_record* l = head->next; l != head; l = l->next)
            EXPECT_EQ(l->flags, LINE_IN_SLAB);
        // The first record starts at the very start of the image, so its bytes are used in place
        // and not copied.
        EXPECT_EQ(head->next->text, static_cast<char*>(found.image));
    }
    write_file("empty.bin", "");
    EXPECT_EQ(load("empty.bin", KIND_BINARY), 0);
    // An empty file has an image even with no records; the null image of a missing file tells the
    // two apart.
    EXPECT_NE(found.image, nullptr);
}

TEST_F(Load, MissingUnreadableAndOverlongNames)
{
    write_file("file.txt", "x\n");
    // A link to itself makes open fail with ELOOP whatever the user's rights, which permission
    // bits would not do for root.
    ASSERT_EQ(symlink("loop", "loop"), 0);

    // No such file: an empty buffer under the name given, no message.
    EXPECT_EQ(load("absent.txt"), LOAD_NO_FILE);
    EXPECT_STREQ(name, "absent.txt");
    EXPECT_EQ(head->next, head);
    EXPECT_EQ(found.image, nullptr);
    EXPECT_TRUE(queued_messages().empty());

    // A file that cannot be opened (even by root): the caller asks again.
    struct {
        const char* given;
        const char* message;
    } refused[] = {
        {"file.txt/x", "Unable to open file 'file.txt/x'. Not a directory"},
        {"loop", "Unable to open file 'loop'. Too many levels of symbolic links"},
    };
    for (auto& r : refused) {
        msg_clear();
        EXPECT_EQ(load(r.given), LOAD_FAILED) << r.given;
        EXPECT_STREQ(name, r.given);
        EXPECT_EQ(found.image, nullptr);
        EXPECT_TRUE(loader.read_error);
        EXPECT_EQ(queued_messages(), std::vector<std::string>{r.message});
    }

    // Names that do not fit the name buffers are refused, never cut.
    std::string overlong(NAME_SIZE + 20, 'n');
    msg_clear();
    EXPECT_EQ(load(overlong), LOAD_FAILED);
    EXPECT_EQ(name, overlong);
    ASSERT_EQ(queued_messages().size(), 1u);
    // rfind with position 0 tests for a prefix. The rest of the message depends on how the long
    // name is shown, so it is left unchecked.
    EXPECT_EQ(queued_messages()[0].rfind("File name too long: nnn", 0), 0u);

    // The name as typed fits, and only its expansion does not: HOME is 19 + 1 + 200 = 220 bytes,
    // and with "/" and NAME_SIZE - 100 letters the result is NAME_SIZE + 121 bytes. The directory
    // need not exist, as the length is refused first.
    std::string home = scratch + "/" + std::string(200, 'h');
    setenv("HOME", home.c_str(), 1);
    msg_clear();
    EXPECT_EQ(load("~/" + std::string(NAME_SIZE - 100, 'm')), LOAD_FAILED);
    EXPECT_EQ(queued_messages().size(), 1u);
}

TEST_F(Load, FilesThatAreNotPlainFiles)
{
    // A pipe with no writer reads as empty instead of blocking the editor.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_EQ(load("pipe"), 0);
    EXPECT_NE(found.image, nullptr);

    // A file that delivers fewer bytes than its size (sysfs gives every
    // file a size of a page) keeps what did arrive.
    const char* short_file = "/sys/devices/system/cpu/online";
    struct stat status;
    // The check needs a file that claims more bytes than it delivers. Where there is none the test
    // ends as skipped, after the pipe part has already run.
    if (stat(short_file, &status) != 0 || status.st_size <= 16)
        GTEST_SKIP() << "no sysfs file that reads short";
    EXPECT_EQ(load(short_file), 1);
    EXPECT_GT(head->next->length, 0);
    EXPECT_EQ(queued_messages(), std::vector<std::string>{"That file didn't read in correctly."});
}

TEST_F(Load, MinusBWordSwitchesToBinary)
{
    // Forty bytes without a line end make two records as binary (32 + 8) but one line as text, so
    // the count returned shows which way the file was read.
    std::string bytes(40, 'b');
    write_file("data.bin", bytes);
    write_file("-b", "minus b\n");

    EXPECT_EQ(load("data.bin -B"), 2);
    EXPECT_STREQ(name, "data.bin");
    // Asking also clears the answer: the first call reports the option, the second gives 0. A word
    // in the name reports 1, a request through request_binary_load reports 2.
    EXPECT_EQ(took_binary_option(), 1);
    EXPECT_EQ(took_binary_option(), 0);

    EXPECT_EQ(load("-b data.bin"), 2);
    EXPECT_EQ(took_binary_option(), 1);

    // Nothing but the word: a file of that name, as text.
    EXPECT_EQ(load("-b"), 1);
    EXPECT_EQ(texts_of(head), std::vector<std::string>{"minus b"});
    EXPECT_EQ(took_binary_option(), 0);

    // A kind that is not text keeps the word in the name.
    EXPECT_EQ(load("data.bin -b", KIND_HEX), LOAD_NO_FILE);

    // The one-shot request from a directory listing.
    request_binary_load();
    EXPECT_EQ(load("data.bin"), 2);
    EXPECT_EQ(took_binary_option(), 2);
    EXPECT_EQ(load("data.bin"), 1);
    EXPECT_EQ(took_binary_option(), 0);
}

TEST_F(Load, BareNamesTryTheDefaultExtensions)
{
    // Extensions are tried in list order, not by which file exists first: notes.doc is found while
    // it stands alone, and notes.txt wins once it is there.
    strcpy(loader.default_extensions, "txt doc");
    EXPECT_EQ(load("notes"), LOAD_NO_FILE);
    EXPECT_STREQ(name, "notes");

    write_file("notes.doc", "doc\n");
    EXPECT_EQ(load("notes"), 1);
    EXPECT_STREQ(name, "notes.doc");
    write_file("notes.txt", "txt\n");
    EXPECT_EQ(load("notes"), 1);
    EXPECT_STREQ(name, "notes.txt");

    // A name with an extension is not tried further.
    write_file("a.b.txt", "x\n");
    EXPECT_EQ(load("a.b"), LOAD_NO_FILE);

    // A try that meets an unreadable file stops the tries.
    ASSERT_EQ(mkdir("report.txt", 0755), 0);
    write_file("report.doc", "doc\n");
    EXPECT_EQ(load("report"), LOAD_FAILED);
    EXPECT_EQ(queued_messages(), std::vector<std::string>{"Unable to open file 'report.txt'. Is a directory"});

    // An extension that would not fit the name buffer is skipped.
    std::string base = std::string(250, 'q') + "/" + std::string(250, 'q') + "/";
    base += std::string(NAME_SIZE - 3 - base.size(), 'q');
    strcpy(loader.default_extensions, "txt");
    EXPECT_EQ(load(base), LOAD_NO_FILE);
}

TEST_F(Load, NamesAreWorkedOutBeforeReading)
{
    write_file("b1.txt", "b\n");
    write_file("a1.txt", "a\n");
    write_file("my file.txt", "quoted\n");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    write_file("sub/in.txt", "in\n");

    // Both a1.txt and b1.txt match. b1.txt was created first, so taking a1.txt shows that matches
    // are put in name order.
    EXPECT_EQ(load("*1.txt"), 1);
    EXPECT_STREQ(name, "a1.txt"); // first match; "./" taken off
    EXPECT_EQ(texts_of(head), std::vector<std::string>{"a"});

    EXPECT_EQ(load("./b1.txt"), 1);
    EXPECT_STREQ(name, "b1.txt");

    EXPECT_EQ(load("\"my file.txt\""), 1);
    EXPECT_STREQ(name, "my file.txt");

    EXPECT_EQ(load("zz*.none"), LOAD_NO_FILE); // no match: the pattern stays the name
    EXPECT_STREQ(name, "zz*.none");

    setenv("HOME", scratch.c_str(), 1);
    EXPECT_EQ(load("~/sub/in.txt"), 1);
    // After "~" is expanded the full path stays as the buffer's name, not the form that was typed.
    EXPECT_EQ(name, scratch + "/sub/in.txt");
}

TEST_F(Load, DirectoriesAreListed)
{
    ASSERT_EQ(mkdir("sub", 0755), 0);
    write_file("sub/one", "1\n");
    write_file("sub/two", "2\n");
    // A lower bound, since a listing may hold lines besides the two files. Its text comes from no
    // file image, so found.image stays null.
    EXPECT_GE(load("sub"), 2);
    EXPECT_EQ(found.is_directory, 1);
    EXPECT_EQ(found.image, nullptr);

    setenv("HOME", scratch.c_str(), 1);
    EXPECT_GE(load("~/sub"), 2); // a directory once "~" is expanded
    EXPECT_EQ(found.is_directory, 1);
}

TEST_F(Load, LinesAndCountsBeyondTheLimitsAreRefused)
{
    // Small limits make the edges cheap to reach. Exactly 5 bytes or 3 lines pass, and one more is
    // refused; line ends do not count as bytes, and a final LF starts no fourth line. Binary
    // records of 32 bytes pass despite the line limit, and 97 bytes need a fourth record.
    loader.line_limit = 5;
    loader.count_limit = 3;
    struct {
        std::string bytes;
        int kind;
        int count;
        const char* message;
    } cases[] = {
        {"12345\n12345", KIND_TEXT, 2, nullptr},
        {"123456\n", KIND_TEXT, LOAD_FAILED,
         "That file has a line of more than 5 bytes; it was not read."},
        {"1\n123456", KIND_TEXT, LOAD_FAILED,
         "That file has a line of more than 5 bytes; it was not read."},
        {"1\n2\n3\n", KIND_TEXT, 3, nullptr},
        {"1\n2\n3\n4", KIND_TEXT, LOAD_FAILED, "That file has more than 3 lines; it was not read."},
        {std::string(96, 'b'), KIND_BINARY, 3, nullptr},
        {std::string(97, 'b'), KIND_BINARY, LOAD_FAILED,
         "That file has more than 3 records; it was not read."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        msg_clear();
        write_file("f", c.bytes);
        EXPECT_EQ(load("f", c.kind), c.count);
        if (c.message) {
            EXPECT_EQ(queued_messages(), std::vector<std::string>{c.message});
            // A refusal leaves nothing half loaded: in "1\n123456" the first line is good, yet the
            // list must be empty.
            EXPECT_EQ(head->next, head);
            EXPECT_EQ(found.image, nullptr); // released again
            EXPECT_STREQ(name, "f");
        } else {
            EXPECT_TRUE(queued_messages().empty());
        }
    }
}

TEST_F(Load, UnmapOfAnUnknownAddressIsFatal)
{
    write_file("f.txt", "x\n");
    ASSERT_EQ(load("f.txt"), 1);
    static char not_an_image[16];
    // EXPECT_EXIT runs the block in a child process and matches what the child writes to
    // descriptor 2. The dup2 sends standard output there too, so a message printed on it is seen.
    // The exit status expected is 0, even for this fatal error.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            unmap_file(not_an_image);
        },
        ::testing::ExitedWithCode(0), "A call to unmap_file passed an unrecognized address");
    // Unmapping twice is the same fault.
    empty_line_list(head);
    void* block = found.image;
    unmap_file(block);
    // The image is gone, so the field is cleared; otherwise a later load would try to unmap it
    // again.
    found.image = nullptr;
    EXPECT_EXIT(
        {
            dup2(2, 1);
            unmap_file(block);
        },
        ::testing::ExitedWithCode(0), "unrecognized address");
}

// ---------------------------------------------------------------------------
// Standard input

namespace {

// Puts a file holding `bytes` on descriptor 0 for the life of the record.
struct stdin_from {
    int saved;
    explicit stdin_from(const std::string& bytes)
    {
        write_file("stdin.data", bytes);
        // Keeps the real standard input on a spare descriptor. After dup2, descriptor 0 holds the
        // data file open by itself, so fd can be closed.
        saved = dup(0);
        int fd = open("stdin.data", O_RDONLY);
        dup2(fd, 0);
        close(fd);
    }
    ~stdin_from()
    {
        dup2(saved, 0);
        close(saved);
        // stdio remembers end of file on the stream itself, so without this the next user of stdin
        // could see the end at once despite the restored descriptor.
        clearerr(stdin);
    }
};

} // namespace

TEST_F(Load, StandardInputAsText)
{
    std::string long_line(100000, 'L');
    // The last case puts the other half of this to the test: its CR is byte 65535 and its LF byte
    // 65536, so the pair lies across the edge and must still count as one line end.
    long_line[65535] = '\r'; // a CR across a chunk edge is text
    const int NONE = FORMAT_NO_FINAL_END;
    struct {
        std::string bytes;
        std::vector<std::string> expected;
        int format;
    } cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}, FORMAT_MIXED | NONE},
        {"a\r\nb\r\n", {"a", "b"}, FORMAT_CRLF},
        {"\n\n", {"", ""}, 0},
        {"", {}, 0},
        {long_line + "\nshort\n" + long_line, {long_line, "short", long_line}, NONE},
        {std::string(65535, 'x') + "\r\ny", {std::string(65535, 'x'), "y"}, FORMAT_CRLF | NONE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        // A new record for each case: its destructor puts descriptor 0 back before the next case
        // opens its own data.
        stdin_from input(c.bytes);
        EXPECT_EQ(load("-"), static_cast<int>(c.expected.size()));
        EXPECT_STREQ(name, " Standard Input ");
        EXPECT_EQ(texts_of(head), c.expected);
        EXPECT_EQ(buffer_format(head), c.format);
        EXPECT_EQ(found.image, nullptr);
        for (const line_record* l = head->next; l != head; l = l->next) {
            // Lines of standard input have no image to point into, so each non-empty one owns its
            // text; an empty line carries no flag but perhaps the CR mark.
            EXPECT_EQ(l->flags & ~LINE_CR_END, l->length ? LINE_OWNS_TEXT : 0);
        }
    }
    EXPECT_TRUE(queued_messages().empty());
}

TEST_F(Load, StandardInputAsBinary)
{
    std::string bytes;
    for (int i = 0; i < 70; i++)
        bytes += static_cast<char>(255 - i);
    stdin_from input(bytes);
    EXPECT_EQ(load("-", KIND_HEX), 3);
    EXPECT_STREQ(name, " Standard Input ");
    EXPECT_EQ(texts_of(head), (std::vector<std::string>{bytes.substr(0, 32), bytes.substr(32, 32),
                                                         bytes.substr(64)}));
    EXPECT_EQ(head->next->flags, LINE_OWNS_TEXT);
}

TEST_F(Load, StandardInputBeyondTheLimits)
{
    loader.line_limit = 4;
    {
        // Unlike a file, standard input with an overlong line is kept: ten letters become pieces
        // of 4, 4 and 2. The two cuts give only one message.
        stdin_from input("abcdefghij\nxy\n");
        EXPECT_EQ(load("-"), 4);
        EXPECT_EQ(texts_of(head), (std::vector<std::string>{"abcd", "efgh", "ij", "xy"}));
        EXPECT_EQ(queued_messages(), std::vector<std::string>{
                                  "A line of standard input longer than 4 bytes was split."});
    }
    // Lifts the line limit again so that only the count limit can act. The first two lines are
    // kept and the third is dropped with a message.
    loader.line_limit = INT_MAX - 1;
    loader.count_limit = 2;
    msg_clear();
    {
        stdin_from input("1\n2\n3\n");
        EXPECT_EQ(load("-"), 2);
        EXPECT_EQ(texts_of(head), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(queued_messages(), std::vector<std::string>{
                                  "Standard input has more than 2 lines; the rest was not read."});
    }
}

// ---------------------------------------------------------------------------
// Bookmarks

TEST_F(Load, ReadingABookmark)
{
    // Line numbers below 1 become 1 and negative offsets become 0. Blanks may stand before a
    // number but not before the comma, both numbers are needed, and a line number too large for an
    // int makes the whole bookmark count as not found.
    struct {
        const char* contents; // null: no bookmark file
        bool found;
        int line;
        int offset;
    } cases[] = {
        {"12,7\n", true, 12, 7},
        {"0,5", true, 1, 5},
        {"-3,2", true, 1, 2},
        {" 4, 9\n", true, 4, 9},
        {"3,-4", true, 3, 0},
        {"12", false, 0, 0},
        {"4 ,2", false, 0, 0},
        {"abc", false, 0, 0},
        {"99999999999,1", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    write_file("prog.c", "int x;\n");
    for (auto& c : cases) {
        SCOPED_TRACE(c.contents ? c.contents : "(none)");
        // Removes the file of the previous case, so that the null case really has none.
        unlink("prog.c.KQbookmark");
        if (c.contents)
            write_file("prog.c.KQbookmark", c.contents);
        int offset = -7;
        // Starts non-empty to show that a failed read clears the name and does not just leave it
        // alone.
        char mark[NAME_SIZE] = "stale";
        int line = read_bookmark("prog.c", mark, &offset);
        EXPECT_STREQ(mark, c.found ? "prog.c.KQbookmark" : "");
        if (c.found) {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(offset, c.offset);
        }
        // The loader passes a found bookmark on.
        EXPECT_EQ(load("prog.c"), 1);
        EXPECT_STREQ(found.bookmark, c.found ? "prog.c.KQbookmark" : "");
        // Without a bookmark the loader must give 0 for both numbers, not the -7 that load() put
        // there beforehand.
        EXPECT_EQ(found.bookmark_line, c.found ? c.line : 0);
        EXPECT_EQ(found.bookmark_offset, c.found ? c.offset : 0);
    }

    // A FIFO of that name is no bookmark, and opening it waits for nobody.
    unlink("prog.c.KQbookmark");
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that opened it
    // plainly would hang here.
    ASSERT_EQ(mkfifo("prog.c.KQbookmark", 0600), 0);
    EXPECT_EQ(load("prog.c"), 1);
    EXPECT_STREQ(found.bookmark, "");
}

TEST_F(Load, WritingABookmark)
{
    write_file("ten.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
    ASSERT_EQ(load("ten.txt"), 10);
    EXPECT_EQ(write_bookmark("ten.txt.KQbookmark", head, head->next->next->next, 4), 0);
    EXPECT_EQ(read_file("ten.txt.KQbookmark"), "3,4\n");
    EXPECT_EQ(write_bookmark("ten.txt.KQbookmark", head, head, 0), 0); // end of the buffer
    EXPECT_EQ(read_file("ten.txt.KQbookmark"), "11,0\n");
    EXPECT_EQ(write_bookmark(nullptr, head, head->next, 0), 0); // no bookmark file: nothing to do

    EXPECT_EQ(write_bookmark("no/such/dir.KQbookmark", head, head->next, 0), -1);
    EXPECT_EQ(queued_messages(), std::vector<std::string>{
                              "Unable to update bookmark file 'no/such/dir.KQbookmark'."});
    msg_clear();

    ASSERT_EQ(mkfifo("fifo.KQbookmark", 0600), 0); // no reader: open would wait
    // Opening a FIFO for writing would likewise wait for a reader; the call has to come back with
    // -1 instead.
    EXPECT_EQ(write_bookmark("fifo.KQbookmark", head, head->next, 0), -1);
}
