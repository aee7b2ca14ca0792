// The line-mode dispatcher in-process on the memory console: the keyword
// matcher on both tables (abbreviations, the two messages, the scan
// position, the substitution shortcut), the argument helpers, and the
// commands carried out by the dispatcher itself, run through the editing
// loop with "^Z" and typed command lines: BYTE's clamping, FILE's three
// parts in text windows and listings, DATE and TIME, BIGGER, BOOK, the
// refusal of abbreviated SORT and DELETE, what DELETE never removes, and
// the prompt row drawn again.
#include "commands/commands.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/console_memory.h"

#include "tests/support/key_script.h"
#include "tests/support/test_files.h"
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"
#include "tests/support/vt100.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Row r (1-based) of a kept screen.
std::string row_of(const std::vector<std::string>& screen, int r)
{
    return r >= 1 && r <= static_cast<int>(screen.size()) ? screen[r - 1] : "";
}

bool shown_anywhere(const std::string& text)
{
    for (const auto& screen : script.screens)
        for (const std::string& row : screen)
            if (row.find(text) != std::string::npos)
                return true;
    return shadow_text().find(text) != std::string::npos;
}

std::string line_text(const line_record* line)
{
    return std::string(line->text ? line->text : "", static_cast<size_t>(line->length));
}

// Line 1 of the paste buffer, or "<none>" when it is empty.
std::string paste_text(void)
{
    if (model.paste_buffer.line_count == 0 ||
        model.paste_buffer.lines.next == &model.paste_buffer.lines)
        return "<none>";
    EXPECT_EQ(model.paste_buffer.line_count, 1);
    EXPECT_EQ(model.paste_buffer.direction, 1);
    return line_text(model.paste_buffer.lines.next);
}

int bells_sent(void)
{
    term_flush();
    std::string out = console_memory_take_output();
    int bells = 0;
    for (char c : out)
        bells += c == '\007' ? 1 : 0;
    return bells;
}

// A fresh editor on a 24 x 80 memory console, keyboard bytes from the
// script.  With lines, window 0 shows them; run() edits them.
struct command_fixture {
    std::vector<std::string> text_lines; // window 0's lines, opened when the editing runs
    // Window 0 on the lines, now (it opens when the editing runs otherwise,
    // so that messages shown before wait for no key).
    void open(int kind = KIND_TEXT, const char* name = "t.txt")
    {
        if (windows.count == 0)
            open_test_window(text_lines, name, kind, listing);
    }
    bool listing = false;                // window 0 shows a directory listing
    explicit command_fixture(const std::vector<std::string>& lines = {}, bool directory = false)
    {
        reset_for_test();
        start_vt100_terminal(24, 80);
        set_key_byte_source(scripted_byte);
        script = key_script();
        text_lines = lines;
        listing = directory;
        bells_sent();
    }
    ~command_fixture()
    {
        close_test_windows();
        reset_for_test();
    }
    // Edits the buffer: the pushed keys first, then the keyboard bytes,
    // which must end the editing ("\x1aquit\r").
    void run(const std::string& bytes, const std::vector<std::pair<int, int>>& keys = {},
             const char* file_name = "t.txt")
    {
        for (const auto& key : keys)
            push_key(static_cast<signed char>(key.first), key.second);
        script.bytes = bytes;
        char name[NAME_SIZE];
        snprintf(name, sizeof name, "%s", file_name);
        if (windows.count == 0)
            open_test_window(text_lines, name, KIND_TEXT, listing);
        window_rename(0, name, nullptr);
        editing_loop(name, nullptr);
        EXPECT_EQ(script.position, script.bytes.size()) << "keys left over";
    }
};

struct keyword_case {
    const char* line;
    int expected;
    int scan;            // expected scan position after a match; -1: not checked
    const char* message; // expected message; null: none
};

} // namespace

// ---------------------------------------------------------------------------
// The keyword matcher

TEST(Dispatcher, CommandWordsByTheirLeadingLetters)
{
    const keyword_case cases[] = {
        {"e", command_number("exit"), 1, nullptr},
        {"ex", command_number("exit"), 2, nullptr},
        {"exit", command_number("exit"), 4, nullptr},
        {"exxon now", command_number("exit"), 5, nullptr},
        {"EXIT", command_number("exit"), 4, nullptr},
        {"q", command_number("quit"), 1, nullptr},
        {"cd", command_number("cd"), 2, nullptr},
        {"cdrom", command_number("cd"), 5, nullptr},
        {"ca", command_number("calc"), 2, nullptr},
        {"  wri foo.txt", command_number("writ"), 5, nullptr},
        {"set wrap 72", command_number("set"), 3, nullptr},
        {"sm", command_number("smal"), 2, nullptr},
        {"so", command_number("sort"), 2, nullptr},
        {"su", command_number("subs"), 2, nullptr},
        {"bo", command_number("book"), 2, nullptr},
        {"unlo", command_number("unlo"), 4, nullptr},
        {"s", KEYWORD_AMBIGUOUS, -1,
         "Ambiguous command. It matches 'set', 'show', 'stor', 'smal', 'sort' and 'subs'."},
        {"c", KEYWORD_AMBIGUOUS, -1, "Ambiguous command. It matches 'calc' and 'cd'."},
        {"b x", KEYWORD_AMBIGUOUS, -1, "Ambiguous command. It matches 'byte', 'bigg' and 'book'."},
        {"p", KEYWORD_AMBIGUOUS, -1, "Ambiguous command. It matches 'pwd' and 'perg'."},
        {"xyz", KEYWORD_UNRECOGNIZED, -1, "Unrecognized command. Try 'help'."},
        {"s/a/", KEYWORD_UNRECOGNIZED, -1, "Unrecognized command. Try 'help'."},
        {"cx", KEYWORD_UNRECOGNIZED, -1, "Unrecognized command. Try 'help'."},
        {"", KEYWORD_NONE, -1, nullptr},
        {" \t ", KEYWORD_NONE, -1, nullptr},
    };
    for (const keyword_case& c : cases) {
        command_fixture f;
        char buffer[COMMAND_LINE_SIZE];
        snprintf(buffer, sizeof buffer, "%s", c.line);
        int length = static_cast<int>(strlen(buffer)), scan = 0;
        int result = match_keyword(nullptr, buffer, sizeof buffer, &length, &scan,
                                   command_keywords, command_count, "command");
        EXPECT_EQ(result, c.expected) << "'" << c.line << "'";
        if (c.scan >= 0) {
            EXPECT_EQ(scan, c.scan) << "'" << c.line << "'";
        }
        if (c.message) {
            EXPECT_TRUE(shown_anywhere(c.message)) << "'" << c.line << "'\n" << shadow_text();
        } else {
            EXPECT_EQ(shadow_text().find_first_not_of('\n'), std::string::npos)
                << "'" << c.line << "' showed something\n" << shadow_text();
        }
    }
}

TEST(Dispatcher, ParameterWordsContinueFromTheScan)
{
    const keyword_case cases[] = {
        {"set box on", 14, 7, nullptr},
        {"set BOX", 14, 7, nullptr},
        {"set wr 72", 2, 6, nullptr},
        {"show keys", PARAMETER_KEYS, 9, nullptr},
        {"set s", KEYWORD_AMBIGUOUS, -1,
         "Ambiguous parameter. It matches 'shel', 'sect', 'sear' and 'stab'."},
        {"set c", KEYWORD_AMBIGUOUS, -1,
         "Ambiguous parameter. It matches 'clos', 'cfri' and 'case'."},
        {"set zz", KEYWORD_UNRECOGNIZED, -1, "Unrecognized parameter. Try 'help'."},
        {"show   ", KEYWORD_NONE, -1, nullptr},
    };
    for (const keyword_case& c : cases) {
        command_fixture f;
        char buffer[COMMAND_LINE_SIZE];
        snprintf(buffer, sizeof buffer, "%s", c.line);
        int length = static_cast<int>(strlen(buffer));
        int scan = static_cast<int>(strchr(buffer, ' ') - buffer);
        int result = match_keyword(nullptr, buffer, sizeof buffer, &length, &scan,
                                   parameter_keywords, parameter_count, "parameter");
        EXPECT_EQ(result, c.expected) << "'" << c.line << "'";
        if (c.scan >= 0) {
            EXPECT_EQ(scan, c.scan) << "'" << c.line << "'";
        }
        if (c.message) {
            EXPECT_TRUE(shown_anywhere(c.message)) << "'" << c.line << "'\n" << shadow_text();
        }
    }
}

// Only at the Command prompt, and only for a line of five or more
// characters whose second is no letter, is "s" the substitution command.
TEST(Dispatcher, SubstitutionShortcut)
{
    struct {
        const char* typed;
        const char* prompt;
        int expected;
        const char* line_after;
    } cases[] = {
        {"s/a/b/", "Command", command_number("subs"), " /a/b/"},
        {"S:x:y:", "Command", command_number("subs"), " :x:y:"},
        {"s/a/", "Command", KEYWORD_UNRECOGNIZED, "s/a/"},
        {"sa/b/c/", "Command", KEYWORD_UNRECOGNIZED, "sa/b/c/"},
        {"s/a/b/", "Set what", KEYWORD_UNRECOGNIZED, "s/a/b/"},
    };
    for (const auto& c : cases) {
        command_fixture f;
        script.bytes = std::string(c.typed) + "\r";
        char buffer[COMMAND_LINE_SIZE];
        int length = 0, scan = 7;
        const char* const* table = c.prompt[0] == 'C' ? command_keywords : parameter_keywords;
        int entries = c.prompt[0] == 'C' ? command_count : parameter_count;
        int result = match_keyword(c.prompt, buffer, sizeof buffer, &length, &scan, table,
                                   entries, "command");
        EXPECT_EQ(result, c.expected) << c.typed;
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), c.line_after) << c.typed;
        if (result == command_number("subs")) {
            EXPECT_EQ(scan, 0);
            EXPECT_EQ(skip_to_argument(buffer, length), 1) << "the argument is /a/b/";
        }
    }
}

TEST(Dispatcher, ArgumentHelpers)
{
    struct {
        const char* text;
        int length; // -1: the whole text
        int skipped;
    } skips[] = {
        {"write  my file.txt ", -1, 7}, {" /a/b/", -1, 1}, {"word", -1, 4},
        {"", -1, 0},                    {"exit\t-n x", -1, 5}, {"abc def", 2, 2},
    };
    for (const auto& c : skips) {
        int length = c.length < 0 ? static_cast<int>(strlen(c.text)) : c.length;
        EXPECT_EQ(skip_to_argument(c.text, length), c.skipped) << "'" << c.text << "'";
    }

    struct {
        const char* text;
        int value;
        int bells;
    } numbers[] = {
        {" 300", 300, 0},        {"", 0, 0},          {"   -5", -5, 0},
        {" x", 0, 1},            {" 12abc", 12, 0},   {" +7", 7, 0},
        {" 99999999999", INT_MAX, 0}, {" -99999999999", INT_MIN, 0}, {"  -", 0, 1},
    };
    command_fixture f;
    for (const auto& c : numbers) {
        std::string line = std::string("byte") + c.text;
        EXPECT_EQ(argument_number(line.c_str() + 4, static_cast<int>(line.size()) - 4), c.value)
            << "'" << line << "'";
        EXPECT_EQ(bells_sent(), c.bells) << "'" << line << "'";
    }
}

// ---------------------------------------------------------------------------
// Commands carried out by the dispatcher

// A word that is no number inserts nothing: the bell and the message (a
// key ends it) instead of a byte 0 nobody typed.
TEST(Dispatcher, ByteIsClampedAndInsertedAtTheCursor)
{
    command_fixture f({"ab"});
    f.run("\x1a" "byte 300\r"
          "\x1a" "byte -5\r"
          "\x1a" "byte\r"
          "\x1a" "byte x\r" " "
          "\x1a" "quit\r" "y\r");
    EXPECT_EQ(lines_of(windows.table[0].head),
              std::vector<std::string>({std::string("\xff\0\0ab", 5)}));
    EXPECT_EQ(view_of_window(0)->cursor_offset, 3);
    EXPECT_TRUE(shown_anywhere("'x' is not a number.")) << shadow_text();
    EXPECT_EQ(windows.table[0].modified, 1);
    EXPECT_EQ(bells_sent(), 1);
}

// Commands that would change or write a listing's text are refused there
// before they act: a bell and their own message.
TEST(Dispatcher, CommandsRefusedInAListing)
{
    std::string entry = std::string(40, ' ') + "one.txt";
    struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"byte 65", "You cannot insert data into a directory, sorry."},
        {"write /tmp/kq-never-written", "You cannot WRITE a directory, sorry."},
        {"include /etc/passwd", "You can't INCLUDE a file in a directory listing."},
        {"trim", "You cannot TRIM a directory listing."},
    };
    for (const auto& c : cases) {
        command_fixture f({entry}, true);
        f.run(std::string("\x1a") + c.command + "\r \x1aquit\r", {}, "/d/");
        EXPECT_EQ(lines_of(windows.table[0].head), std::vector<std::string>({entry}))
            << c.command;
        EXPECT_TRUE(shown_anywhere(c.message)) << c.command;
        EXPECT_EQ(bells_sent(), 1) << c.command;
        EXPECT_EQ(windows.table[0].modified, 0) << c.command;
    }
    EXPECT_NE(access("/tmp/kq-never-written", F_OK), 0);
}

TEST(Dispatcher, FileNameParts)
{
    struct {
        const char* command;
        const char* text;
    } cases[] = {
        {"file", "t.txt"},
        {"file Name", "t.txt"},
        {"file dir", "/work/sub/"},
        {"file full", "/work/sub/t.txt"},
        {"file x", "/work/sub/t.txt"},
    };
    for (const auto& c : cases) {
        command_fixture f({"text"});
        set_paste_text("old", 3);
        f.run(std::string("\x1a") + c.command + "\r\x1aquit\r", {}, "/work/sub/t.txt");
        EXPECT_EQ(paste_text(), c.text) << c.command;
    }
    // A name without a directory has an empty directory part.
    command_fixture f({"text"});
    set_paste_text("old", 3);
    f.run("\x1a" "file d\r\x1aquit\r", {}, "t.txt");
    EXPECT_EQ(paste_text(), "<none>");
}

TEST(Dispatcher, FileInAListingTakesTheEntryUnderTheCursor)
{
    std::string entry = std::string(40, ' ') + "one.txt";
    struct {
        const char* command;
        const char* text;
    } cases[] = {
        {"file", "one.txt"},
        {"file d", "/work/d/"},
        {"file f", "/work/d/one.txt"},
    };
    for (const auto& c : cases) {
        command_fixture f({entry}, true);
        f.run(std::string("\x1a") + c.command + "\r\x1aquit\r", {}, "/work/d/");
        EXPECT_EQ(paste_text(), c.text) << c.command;
    }
    // At the end of the listing: the bell and why (a key ends the message),
    // and the paste buffer emptied.
    command_fixture f({entry}, true);
    set_paste_text("old", 3);
    f.run("\x1a" "file\r \x1aquit\r", {{KEY_MOVE_DOWN, 1}}, "/work/d/");
    EXPECT_EQ(paste_text(), "<none>");
    EXPECT_EQ(bells_sent(), 1);
    EXPECT_TRUE(shown_anywhere("The cursor is on no entry of the listing.")) << shadow_text();
}

TEST(Dispatcher, DateAndTimeBecomeThePasteText)
{
    const char* old_zone = getenv("TZ");
    std::string kept_zone = old_zone ? old_zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    struct {
        long long when;
        const char* command;
        const char* text;
    } cases[] = {
        {741476948, "date", "30-Jun-1993"}, // Wed Jun 30 21:49:08 1993
        {741476948, "time", "21:49:08"},
        {741513909, "da", " 1-Jul-1993"},   // Thu Jul  1 08:05:09 1993
        {741513909, "ti", "08:05:09"},
    };
    for (const auto& c : cases) {
        command_fixture f({"x"});
        command_line.fixed_time = c.when;
        f.run(std::string("\x1a") + c.command + "\r\x1aquit\r");
        EXPECT_EQ(paste_text(), c.text) << c.command;
        EXPECT_EQ(lines_of(windows.table[0].head), std::vector<std::string>({"x"}));
    }
    if (old_zone)
        setenv("TZ", kept_zone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// SORT and DELETE must be spelled out from the first column; DELETE
// outside a listing, or with nothing marked, says so before anything else.
TEST(Dispatcher, DangerousCommandsAreNotAbbreviated)
{
    const char* sort_refusal = "You cannot abbreviate the SORT command; it's too dangerous.";
    // A sort that reorders the lines leaves the buffer changed: QUIT asks.
    struct {
        const char* command;
        bool refused;
        bool reorders;
    } sorts[] = {{"sor", true, false}, {" sort", true, false}, {"SoRt r", false, false},
                 {"sort", false, true}};
    for (const auto& c : sorts) {
        command_fixture f({"pear", "apple"});
        f.run(std::string("\x1a") + c.command + "\r" + (c.refused ? " " : "") + "\x1aquit\r" +
              (c.reorders ? "y\r" : ""));
        EXPECT_EQ(shown_anywhere(sort_refusal), c.refused) << c.command;
    }
    {
        command_fixture f({"text"});
        f.run("\x1a" "del\r \x1aquit\r");
        EXPECT_TRUE(shown_anywhere("The DELETE command only applies to directory-mode windows."));
    }
    std::string entry = std::string(40, ' ') + "one.txt";
    for (const char* typed : {"delete", "del"}) {
        command_fixture f({entry}, true);
        f.run(std::string("\x1a") + typed + "\r \x1aquit\r", {}, "/work/d/");
        EXPECT_TRUE(shown_anywhere("There are no files marked for deletion.")) << typed;
    }
    command_fixture f({entry}, true);
    f.run("\x1a" "del\r \x1aquit\r", {{KEY_DELETE_LINE, 1}}, "/work/d/");
    EXPECT_TRUE(shown_anywhere("You cannot abbreviate the DELETE command; it's too dangerous."));
}

// DELETE removes each marked entry by its name inside the listing's own
// directory.  A name that is no plain entry ("." or one holding "/") is
// never deleted: it stops the walk with the reason.  A link to a directory
// goes as the link, what it points to stays.
TEST(Dispatcher, DeleteRemovesOnlyPlainEntriesOfTheListing)
{
    char made[] = "/tmp/kq_delete_XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    std::string root = made;
    std::string top = root + "/top/";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((top + "sub").c_str(), 0755), 0);
    std::ofstream(root + "/victim") << "v\n";
    std::ofstream(top + "sub/x") << "x\n";
    ASSERT_EQ(symlink("sub", (top + "dirlink").c_str()), 0);
    auto listing = [](const std::vector<std::string>& names) {
        std::vector<std::string> lines;
        for (const std::string& name : names)
            lines.push_back(std::string(40, ' ') + name);
        return lines;
    };
    auto mark_all = []() {
        for (line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
            l->flags |= LINE_MARKED;
    };
    const char* not_an_entry = ", aborting. Not an entry of the directory.";
    {
        command_fixture f(listing({"..", ".", "../victim", "dirlink"}), true);
        f.open(KIND_TEXT, top.c_str());
        mark_all();
        f.run("\x1a" "delete\r" "y\r" "x" "\x1aquit\r", {}, top.c_str());
        EXPECT_TRUE(shown_anywhere(std::string("Unable to delete file ../victim") + not_an_entry));
        EXPECT_EQ(lines_of(windows.table[0].head).size(), 4u) << "nothing deleted: not read again";
    }
    struct stat status;
    EXPECT_EQ(lstat((root + "/victim").c_str(), &status), 0);
    EXPECT_EQ(lstat((top + "dirlink").c_str(), &status), 0);
    {
        command_fixture f(listing({"dirlink", "sub/x"}), true);
        f.open(KIND_TEXT, top.c_str());
        mark_all();
        f.run("\x1a" "delete\r" "y\r" "x" "\x1aquit\r", {}, top.c_str());
        EXPECT_TRUE(shown_anywhere(std::string("Unable to delete file sub/x") + not_an_entry));
        std::vector<std::string> lines = lines_of(windows.table[0].head);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(40), "..");
        EXPECT_EQ(lines[1].substr(40), "sub");
    }
    EXPECT_NE(lstat((top + "dirlink").c_str(), &status), 0);
    EXPECT_EQ(lstat((top + "sub/x").c_str(), &status), 0);
    std::filesystem::remove_all(root);
}

// After a command the row the prompt was typed on shows the text again.
TEST(Dispatcher, ThePromptRowIsDrawnAgain)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; i++)
        lines.push_back("line " + std::to_string(i));
    command_fixture f(lines);
    f.run("\x1a" "file\r" "\x1a" "\r" "\x1a" "quit\r");
    // Bytes: ^Z f i l e return ^Z return ^Z q ...  Before the second and
    // third "^Z" the prompt row shows line 23 again.
    ASSERT_GE(script.screens.size(), 9u);
    EXPECT_EQ(row_of(script.screens[5], 24), "Command>file");
    EXPECT_EQ(row_of(script.screens[6], 24), "line 23");
    EXPECT_EQ(row_of(script.screens[7], 24), "Command>");
    EXPECT_EQ(row_of(script.screens[8], 24), "line 23");
}

TEST(Dispatcher, BookWritesTheBookmarkAtOnce)
{
    char directory[] = "/tmp/kq-book-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string name = std::string(directory) + "/t.txt";
    {
        command_fixture f({"one", "two", "three"});
        f.run("\x1a" "book\r\x1aquit\r", {{KEY_MOVE_DOWN, 2}, {KEY_MOVE_RIGHT, 2}}, name.c_str());
        ASSERT_NE(windows.table[0].bookmark_file, nullptr);
        EXPECT_EQ(std::string(windows.table[0].bookmark_file), name + ".KQbookmark");
    }
    std::ifstream in(name + ".KQbookmark");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "3,2\n");
    unlink((name + ".KQbookmark").c_str());
    rmdir(directory);
}

// The commands that end the file answer 1 at once; a command that is
// not carried out (unrecognised) leaves editing going on.
TEST(Dispatcher, LeavingAndStaying)
{
    {
        command_fixture f({"text"});
        f.run("\x1a" "q\r");
        EXPECT_EQ(windows.table[0].modified, 0);
    }
    {
        command_fixture f({"text"});
        f.run("\x1a" "zap\r \x1a" "abort\r");
        EXPECT_TRUE(abandon_requested());
        EXPECT_FALSE(abandon_requested()); // answered once
    }
    // EXIT from a listing leaves at once, writing nothing.
    command_fixture f({std::string(40, ' ') + "one.txt"}, true);
    f.run("\x1a" "exit\r", {}, "/nonexistent/d/");
}

// WRITE of a select range in box cut mode writes the rectangle between its
// corners, a line for each piece with its bytes as they are (the coded
// byte inside stays one byte); outside box cut mode the stream between
// them.  The text stays as it was either way.
TEST(Dispatcher, WriteOfABoxRangeWritesTheRectangle)
{
    char directory[] = "/tmp/kq-box-write-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string out = std::string(directory) + "/range.out";
    const std::vector<std::string> text = {"a\x01" "bcdefgh", "0123456789", "\tz"};
    struct {
        bool box;
        std::string written;
    } cases[] = {
        {true, "\x01" "b\n12345\n"},
        {false, "\x01" "bcdefgh\n01234\n"},
    };
    for (const auto& c : cases) {
        command_fixture f(text);
        editing_setup.box_cut = c.box;
        // From column 2 of the first line to column 6 of the second.
        f.run("\x1a" "write " + out + "\r\x1aquit\r",
              {{KEY_MOVE_RIGHT, 1}, {KEY_SELECT, 1}, {KEY_MOVE_DOWN, 1}, {KEY_MOVE_RIGHT, 4}});
        EXPECT_EQ(read_whole_file(out), c.written) << (c.box ? "box" : "stream");
        EXPECT_TRUE(shown_anywhere(out + ", 2 records.")); // a note, waiting for no key
        EXPECT_EQ(lines_of(windows.table[0].head), text);
        unlink(out.c_str());
    }
    rmdir(directory);
}
