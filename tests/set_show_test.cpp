// SET and SHOW in-process on the memory console, through the editing loop
// with "^Z" and typed command lines: each kind of value set and shown back
// (numbers, switches with toggle, keyword values and the matcher's
// messages with their kind words, search mode letters, texts, the
// wildcard), the prompts, the delimiters asked for with line mode off,
// values cut to their room, the tab setup table with the cursor column
// following the ruler, and SHOW's 23 default lines and the position.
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
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"
#include "tests/support/vt100.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char ENTER[] = "\033OM"; // the "enter" key: ends an answer typed with line mode off

std::string trimmed(std::string text)
{
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whether some kept screen had a row that is exactly text.
bool row_shown(const std::string& text)
{
    for (const auto& screen : script.screens)
        for (const std::string& row : screen)
            if (row == trimmed(text))
                return true;
    return false;
}

// The first kept screen with a row beginning "Shell: ", or none.
std::vector<std::string> screen_with_show_all(void)
{
    for (const auto& screen : script.screens)
        for (const std::string& row : screen)
            if (row.rfind("Shell: ", 0) == 0)
                return screen;
    return {};
}

std::string all_screens(void)
{
    std::string text;
    for (const std::string& row : shadow_rows())
        text += row + "\n";
    return text;
}

// A fresh editor on a rows x 100 memory console; window 0 edits lines.
struct set_fixture {
    std::vector<std::string> text_lines; // window 0's lines, opened when the editing runs
    // Window 0 on the lines, now (it opens when the editing runs otherwise,
    // so that messages shown before wait for no key).
    void open(int kind = KIND_TEXT, const char* name = "t.txt")
    {
        if (windows.count == 0)
            open_test_window(text_lines, name, kind);
    }
    explicit set_fixture(const std::vector<std::string>& lines = {}, int rows = 24)
    {
        reset_for_test();
        start_vt100_terminal(rows, 100);
        set_key_byte_source(scripted_byte);
        add_key_string(ENTER, 3, KEY_ENTER);
        script = key_script();
        text_lines = lines;
    }
    ~set_fixture()
    {
        close_test_windows();
        reset_for_test();
    }
    // Edits the buffer with pushed keys, then the keyboard bytes, which
    // must end the editing.
    void run(const std::string& bytes, const std::vector<std::pair<int, int>>& keys = {})
    {
        for (const auto& key : keys)
            push_key(static_cast<signed char>(key.first), key.second);
        script.bytes = bytes;
        char name[NAME_SIZE] = "t.txt";
        if (windows.count == 0)
            open_test_window(text_lines, name, KIND_TEXT);
        editing_loop(name, nullptr);
        EXPECT_EQ(script.position, script.bytes.size()) << "keys left over";
    }
};

// "^Z" and a command line ended by Return.
std::string command(const std::string& line)
{
    return "\x1a" + line + "\r";
}

} // namespace

// Each case sets a value (answering any prompt and any message's key) and
// SHOW shows the parameter back.
TEST(SetShow, ValuesAreSetAndShownBack)
{
    struct {
        const char* keys;     // after "^Z"
        const char* show;     // the parameter word for SHOW
        const char* line;     // the line SHOW shows
        const char* message;  // a row that must have been shown; null: none
    } cases[] = {
        {"set wrap 72\r", "wrap", "Wrap margin: 72", nullptr},
        {"set wrap\r60\r", "wrap", "Wrap margin: 60", "Wrap margin>"},
        {"set wrap x\r ", "wrap", "Wrap margin: 80", "Unable to understand the Wrap margin."},
        {"set wrap\r\r", "wrap", "Wrap margin: 80", nullptr},
        {"set sect -3 lines\r", "sect", "Section lines: -3", nullptr},
        {"set sect 99999999999\r", "sect", "Section lines: 2147483647", nullptr},
        {"set sect +\r ", "sect", "Section lines: 18", "Unable to understand the Section lines."},
        {"set over t\r", "over", "Overstrike: on", nullptr},
        {"set over tog\r", "over", "Overstrike: on", nullptr},
        {"set over toggle\r\x1aset over t\r", "over", "Overstrike: off", nullptr},
        {"set over o\r ", "over", "Overstrike: off",
         "Ambiguous overstrike status. It matches 'off' and 'on'."},
        {"set over\r  \r", "over", "Overstrike: off", "Overstrike>"},
        {"set box on\r", "box", "Box cut mode: on", nullptr},
        {"set box xyz\r ", "box", "Box cut mode: off", "Unrecognized box cut status. Try 'help'."},
        {"set clos off\r", "clos", "Paren matching: off", nullptr},
        {"set clos\rt\r", "clos", "Paren matching: off", "Paren matching>"},
        {"set clos x\r ", "clos", "Paren matching: on",
         "Unrecognized paren matching status. Try 'help'."},
        {"set auto on\r", "auto", "Auto tabs: on", nullptr},
        {"set auto q\r ", "auto", "Auto tabs: off", "Unrecognized auto tabs status. Try 'help'."},
        {"set cfri tog\r", "cfri", "C-friendly mode: on", nullptr},
        {"set cfri z\r ", "cfri", "C-friendly mode: off",
         "Unrecognized C-friendly status. Try 'help'."},
        {"set awrp on\r", "awrp", "Auto wrap: on", nullptr},
        {"set awrp q\r ", "awrp", "Auto wrap: off", "Unrecognized auto wrap. Try 'help'."},
        {"set sear ex\r", "sear",
         "Search mode: <Exact> <Beginning> <No wild> <No table> <No Regex> <Character>", nullptr},
        {"set sear e\r ", "sear",
         "Search mode: <General> <Beginning> <No wild> <No table> <No Regex> <Character>",
         "Ambiguous search mode. It matches 'exac' and 'end'."},
        {"set sear en\r", "sear",
         "Search mode: <General> <End> <No wild> <No table> <No Regex> <Character>", nullptr},
        {"set sear wild\r\x1aset sear rege\r\x1aset sear word\r", "sear",
         "Search mode: <General> <Beginning> <Wildcard> <No table> <Regex> <Word>", nullptr},
        {"set stab /nonexistent/categories.st\r\x1aset sear tabl\r ", "sear",
         "Search mode: <General> <Beginning> <No wild> <No table> <No Regex> <Character>",
         "Unable to read the search table."},
        {"set case lowe\r", "case", "Case change: Lower", nullptr},
        {"set case capi\r", "case", "Case change: Capitalize", nullptr},
        {"set case u\r", "case", "Case change: Upper", nullptr},
        {"set case x\r ", "case", "Case change: Opposite", "Unrecognized case change. Try 'help'."},
        {"set grep s\r", "grep", "GREP mode: silent", nullptr},
        {"set grep t\r", "grep", "GREP mode: silent", nullptr},
        {"set grep s\r\x1aset grep tog\r", "grep", "GREP mode: verbose", nullptr},
        {"set grep x\r ", "grep", "GREP mode: verbose", "Unrecognized GREP mode. Try 'help'."},
        {"set wild * and more\r", "wild", "Search wildcard: *", nullptr},
        {"set wild\r#x\r", "wild", "Search wildcard: #", "Search wildcard>"},
        {"set shel /bin/sh -x\r", "shel", "Shell: /bin/sh -x", nullptr},
        {"set stab ~/my tables.st\r", "stab", "Search table: ~/my tables.st", nullptr},
        {"set pare abcdefghijklmnopqrst\r", "pare", "Parenthesis pairs: abcdefghijklmno", nullptr},
        {"set defa txt  md\r", "defa", "Default extensions: txt  md", nullptr},
        {"set tabs Normal\r", "tabs", "Tab setup: NORMAL", nullptr},
        {"set tabs wide\r ", "tabs", "Tab setup: NORMAL", "Unknown tab setup. Use one of (NORMAL)."},
        // The delimiters are asked for whatever follows; Return is a byte of
        // the answer, which "enter" ends.
        {"set word abc\r x\r\033OM", "word", "Word delimiters: <20>x<0d>", "Word delimiters>"},
        {"set page\r\f\f\033OM", "page", "Page delimiter: <0c><0c>", "Page delimiter>"},
        {"set para ignored\r\r\t\033OM", "para", "Paragraph delimiter: <0d><09>",
         "Paragraph delimiter>"},
        {"set para\r\033OM", "para", "Paragraph delimiter: <0d><0d>", "Paragraph delimiter>"},
    };
    for (const auto& c : cases) {
        set_fixture f({"text"});
        f.run("\x1a" + std::string(c.keys) + command(std::string("show ") + c.show) + " " +
              command("quit"));
        EXPECT_TRUE(row_shown(c.line)) << c.keys << "\n" << all_screens();
        if (c.message) {
            bool found = row_shown(c.message);
            for (const auto& screen : script.screens)
                for (const std::string& row : screen)
                    found = found || row.rfind(c.message, 0) == 0;
            EXPECT_TRUE(found) << c.keys << ": " << c.message;
        }
    }
}

// The Table letter reads the search table file, its name unquoted and
// expanded first; the table then translates the text of searches.
TEST(SetShow, SearchTableIsRead)
{
    char home[] = "/tmp/kq-table-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    std::string path = std::string(home) + "/digits.st";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (char d = '1'; d <= '9'; d++)
        fprintf(file, "%c0\n", d);
    fclose(file);
    const char* saved_home = getenv("HOME");
    std::string kept_home = saved_home ? saved_home : "";
    setenv("HOME", home, 1);
    set_fixture f({"year 1987"});
    f.run(command("set stab \"~/digits.st\"") + command("set sear tabl") + command("show sear") +
          " " + command("quit"));
    EXPECT_TRUE(row_shown("Search mode: <General> <Beginning> <No wild> <Table> <No Regex> "
                          "<Character>"))
        << all_screens();
    EXPECT_EQ(std::string(parameters.search_table), path);
    line_record* head = new_head();
    insert_line_after(new_line_text("year 1987", 9), head);
    text_block zeros;
    init_text_block(&zeros);
    set_block_text("00", &zeros);
    EXPECT_EQ(search_from({head, KIND_TEXT}, head->next, 0, 1, &zeros, search_tables.search_mode, 1),
              5);
    clear_text_block(&zeros);
    free_line_list(head);
    if (saved_home)
        setenv("HOME", kept_home.c_str(), 1);
    else
        unsetenv("HOME");
    unlink(path.c_str());
    rmdir(home);
}

// Values longer than their room are cut; the delimiters keep their length
// and the word delimiters rebuild the table that words are found by.
TEST(SetShow, ValuesAreCutToTheirRoom)
{
    const std::string long_text(300, 'a');
    std::string long_bytes;
    for (int i = 0; i < 300; i++)
        long_bytes += static_cast<char>('!' + i % 90);
    set_fixture f({"text"});
    f.run(command("set shel " + long_text + "b") + command("set stab " + long_text) +
          command("set defa " + long_text) + command("set pare ()<>{}[]abcdefghijk") +
          command("set word") + long_bytes + ENTER + command("set page") + long_bytes + ENTER +
          command("set para") + std::string("\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r") + ENTER +
          command("quit"));
    EXPECT_EQ(std::string(editing_setup.shell), std::string(255, 'a'));
    EXPECT_EQ(std::string(parameters.search_table), std::string(255, 'a'));
    EXPECT_EQ(loader.default_extensions_length, 255);
    EXPECT_EQ(std::string(loader.default_extensions), std::string(255, 'a'));
    EXPECT_EQ(std::string(editing_setup.parens, editing_setup.parens_length), "()<>{}[]abcdefg");
    ASSERT_EQ(parameters.word_delimiter_count, WORD_DELIMITER_CAPACITY);
    EXPECT_EQ(std::string(parameters.word_delimiters, 256), long_bytes.substr(0, 256));
    EXPECT_EQ(std::string(editing_setup.page_delimiter, editing_setup.page_length),
              long_bytes.substr(0, 16));
    EXPECT_EQ(std::string(editing_setup.paragraph_delimiter, editing_setup.paragraph_length),
              std::string(16, '\r'));
    // The table now holds exactly the bytes typed: "!" .. "z", no blank.
    EXPECT_TRUE(is_word_delimiter('!'));
    EXPECT_TRUE(is_word_delimiter('z'));
    EXPECT_FALSE(is_word_delimiter(' '));
    EXPECT_FALSE(is_word_delimiter('\t'));
}

// A setup is chosen by its whole name without regard to case; the cursor
// column follows the new ruler in every window, and the screen is drawn
// again with it.  The refusal lists the names in table order.
TEST(SetShow, TabSetups)
{
    set_fixture f({"\tx", "\t\ty"});
    char ruler[33];
    for (int i = 0; i < 32; i++)
        ruler[i] = i % 4 == 0 ? 't' : ' ';
    ASSERT_EQ(add_tab_setup("Wide", ruler, 32), 1);
    ASSERT_EQ(add_tab_setup("narrow", ruler, 32), 2);
    f.run(command("set tabs wide ") + " " + command("set tabs WIDE") + command("show tabs") + " " +
              command("quit"),
          {{KEY_MOVE_RIGHT, 1}});
    EXPECT_TRUE(row_shown("Unknown tab setup. Use one of (NORMAL, Wide or narrow)."));
    EXPECT_TRUE(row_shown("Tab setup: Wide"));
    EXPECT_EQ(parameters.current_tab_setup, 1);
    EXPECT_EQ(model.tab_ruler, parameters.tab_setups[1].ruler);
    EXPECT_EQ(model.tab_ruler_extent, 32);
    EXPECT_EQ(view_of_window(0)->cursor_column, 5);
    EXPECT_TRUE(row_shown("    x")) << all_screens();
    EXPECT_TRUE(row_shown("        y")) << all_screens();
    // The table holds 16 setups.
    for (int i = 3; i < MAX_TAB_SETUPS; i++)
        EXPECT_EQ(add_tab_setup("more", ruler, 32), i);
    EXPECT_EQ(add_tab_setup("one too many", ruler, 32), -1);
}

// SHOW alone: the 25 lines in order with the default values, each on its
// own row above "Press any key to continue...".
TEST(SetShow, ShowAllWithTheDefaults)
{
    set_fixture f({"one", "two"}, 30);
    f.run(command("show") + " " + command("quit"));
    const std::vector<std::string> expected = {
        "Shell: /bin/csh",
        "Tab setup: NORMAL",
        "Wrap margin: 80",
        "Section lines: 18",
        "Word delimiters: <20><09>,.+=-*/[]{}()<0a><0b><0c><0d>",
        "Page delimiter: <0c>",
        "Paragraph delimiter: <0d><0d>",
        "Search mode: <General> <Beginning> <No wild> <No table> <No Regex> <Character>",
        "Search table: ~/categories.st",
        "Paren matching: on",
        "Parenthesis pairs: (){}[]",
        "Default extensions: c h f",
        "Auto tabs: off",
        "C-friendly mode: off",
        "Box cut mode: off",
        "Auto wrap: off",
        "Case change: Opposite",
        "Overstrike: off",
        "GREP mode: verbose",
        "Search wildcard: ?",
        "Current position: Record: 1, Byte: 1, Row: 2, Column: 1",
        "Buffer modified: No",
        "KQ version number: 1.6",
        "UTF-8 text: as the locale says",
        "Position indicator: off",
        "Key hint: off",
        "Key hint text:",
        "Return starts a search: off",
        "Undo limit: 256M",
        "Press any key to continue...",
    };
    std::vector<std::string> screen = screen_with_show_all();
    ASSERT_EQ(screen.size(), 30u) << all_screens();
    std::vector<std::string> shown(screen.end() - static_cast<long>(expected.size()), screen.end());
    EXPECT_EQ(shown, expected);
}

// The position counts every earlier line with its line end in a text
// buffer, and none in a binary buffer's records; at the end of the buffer
// the record is one past the last line.
TEST(SetShow, ShowPosition)
{
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; i++)
        ten.push_back("line " + std::to_string(i));
    {
        set_fixture f(ten);
        f.run(command("show posi") + " " + command("show modi") + " " + "x" +
                  command("show modi") + " " + command("quit") + "y\r",
              {{KEY_MOVE_TO_END_OF_FILE, 1}});
        EXPECT_TRUE(row_shown("Current position: Record: 11, Byte: 72, Row: 12, Column: 1"))
            << all_screens();
        EXPECT_TRUE(row_shown("Buffer modified: No"));
        EXPECT_TRUE(row_shown("Buffer modified: Yes"));
    }
    {
        set_fixture f(ten);
        f.run(command("show posi") + " " + command("quit"), {{KEY_MOVE_DOWN, 2}, {KEY_MOVE_RIGHT, 3}});
        EXPECT_TRUE(row_shown("Current position: Record: 3, Byte: 18, Row: 4, Column: 4"))
            << all_screens();
    }
    set_fixture f({std::string(32, 'a'), std::string(32, 'b'), std::string(32, 'c')});
    f.open(KIND_BINARY);
    f.run(command("show posi") + " " + command("quit"), {{KEY_MOVE_DOWN, 2}, {KEY_MOVE_RIGHT, 5}});
    EXPECT_TRUE(row_shown("Current position: Record: 3, Byte: 70, Row: 4, Column: 6"))
        << all_screens();
}
