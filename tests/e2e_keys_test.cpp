// The keys where the user meets them: the kq binary in a pseudo-terminal
// with the shipped pc.kq and pc.set.  Home and End as xterm, tmux and
// screen send them and in application mode, the arrows in both cursor
// modes, the numeric keypad in application mode, Page Up and Page Down,
// Delete and Backspace, keys at the Command prompt, escape sequences that
// name no key and gold letters without a definition (the bell, nothing
// typed), ESC alone, every key of the configuration alone and after gold
// typing nothing, a key defined with "^K" and played with a count; and the
// start-up paths of this part: a settings file in error, the File prompt's
// empty answer, empty screen-size arguments; STORE and RESTORE on the
// shipped settings file.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string DATA = std::string(KQ_SOURCE_DIR) + "/data/";
const std::string ESC = "\x1b";
const std::string GOLD = ESC + "OP";

e2e::launch_options shipped(void)
{
    return e2e::shipped_options();
}

// Row 1 of a single window: the title at the left, the position indicator
// ending in the last column.
std::string title_row(const std::string& title, const std::string& indicator)
{
    std::string row = title;
    row.resize(80 - indicator.size(), ' ');
    return row + indicator;
}

// Sends the bytes of one key and checks where the cursor went.
void key_then_cursor(e2e::session& s, const std::string& name, const std::string& bytes, int row,
                     int column)
{
    SCOPED_TRACE(name);
    s.send_bytes(bytes);
    s.settle();
    EXPECT_EQ(s.cursor_row(), row) << s.screen_picture();
    EXPECT_EQ(s.cursor_column(), column) << s.screen_picture();
    s.expect_screen_matches_shadow();
}

} // namespace

TEST(E2eKeys, HomeAndEndAsEveryTerminalSendsThem)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "alpha beta\n\nlast\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    struct {
        const char* name;
        std::string home;
        std::string end;
    } terminals[] = {
        {"xterm", ESC + "[H", ESC + "[F"},
        {"tmux and screen", ESC + "[1~", ESC + "[4~"},
        {"application mode", ESC + "OH", ESC + "OF"},
    };
    for (const auto& t : terminals) {
        SCOPED_TRACE(t.name);
        // End from the very start of the file, twice: the end of line 1.
        key_then_cursor(s, "End", t.end, 2, 11);
        key_then_cursor(s, "End again", t.end, 2, 11);
        key_then_cursor(s, "Home", t.home, 2, 1);
        key_then_cursor(s, "Home again", t.home, 2, 1);
        // The empty line: both stay on it.
        key_then_cursor(s, "down", ESC + "[B", 3, 1);
        key_then_cursor(s, "End on an empty line", t.end, 3, 1);
        key_then_cursor(s, "Home on an empty line", t.home, 3, 1);
        key_then_cursor(s, "up", ESC + "OA", 2, 1);
        // In the backup direction (Page Up sets it) they still go along the line.
        key_then_cursor(s, "right", ESC + "[C", 2, 2);
        s.send_bytes(ESC + "[5~");
        key_then_cursor(s, "End after Page Up", t.end, 2, 11);
        key_then_cursor(s, "Home after Page Up", t.home, 2, 1);
    }
    s.send_bytes("\x1a" "quit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "alpha beta\n\nlast\n");
    EXPECT_EQ(s.bells(), 0);
}

TEST(E2eKeys, ArrowsKeypadPagesDeleteAndBackspace)
{
    e2e::session s(shipped());
    std::string text;
    for (int i = 1; i <= 60; i++)
        text += "line " + std::to_string(i) + "\n";
    s.write_file("a.txt", text);
    ASSERT_TRUE(s.start({"-1", "-u", "a.txt"}));
    auto at = [](const char* indicator) { return e2e::expected_row{1, title_row("a.txt", indicator)}; };
    e2e::run_steps(s, {
        // Arrows in both cursor modes.
        {"\"\\x1b[B\\x1bOB\\x1b[C\\x1bOC\"", {at(">Rec 3,Byt 3,Col 3")}, 4, 3},
        {"\"\\x1b[A\\x1bOD\"", {at(">Rec 2,Byt 2,Col 2")}, 3, 2},
        // The numeric keypad in application mode: KP2 to the end of the
        // line, KP1 by word (backward after KP5), KP0 by line, KP4 forward.
        {"\"\\x1bOr\"", {at(">Rec 2,Byt 7,Col 7")}, 3, 7},
        {"\"\\x1bOu\\x1bOq\"", {at("<Rec 2,Byt 6,Col 6")}, 3, 6},
        {"\"\\x1bOt\\x1bOp\"", {at(">Rec 3,Byt 1,Col 1")}, 4, 1},
        // Page Down and Page Up: 18 lines each way, the direction left
        // as it is (backward here, as KP5 set it).
        {"\"\\x1bOu\\x1b[6~\"", {at("<Rec 21,Byt 1,Col 1")}},
        {"\"\\x1b[6~\\x1b[5~\"", {at("<Rec 21,Byt 1,Col 1")}},
        {"\"\\x1bOt\\x1b[5~\"", {at(">Rec 3,Byt 1,Col 1")}},
        // gold Page Down and gold Page Up: the ends of the file.
        {"\"\\x1bOP\\x1b[6~\"", {at(">Rec 61,Byt 1,Col 1")}},
        {"\"\\x1bOP\\x1b[5~\"", {at(">Rec 1,Byt 1,Col 1")}},
        // Delete takes the character under the cursor, Backspace the one before.
        {"\"\\x1b[C\\x1b[C\\x1b[3~\"", {{2, "lie 1"},
                                          {1, title_row("a.txt [modified]", ">Rec 1,Byt 3,Col 3")}},
         2, 3},
        {"\"\\x7f\"", {{2, "le 1"}, {1, title_row("a.txt [modified]", ">Rec 1,Byt 2,Col 2")}},
         2, 2},
    });
    s.send_bytes("\x1a" "quit\r" "y\r");
    EXPECT_EQ(s.wait_exit(), 0);
}

// At the Command prompt Home and End move in the answer instead of ending
// it (the command is not carried out early); Delete deletes there too.
TEST(E2eKeys, KeysWithDefinitionsActAtAPrompt)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "text\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    s.send_bytes("\x1a" "uit");
    s.settle();
    s.send_bytes(ESC + "[1~" + "q" + ESC + "[4~" + "x");
    s.settle();
    EXPECT_EQ(s.row_text(-1), "Command>quitx") << s.screen_picture();
    s.send_bytes(ESC + "[H" + ESC + "[3~");
    s.settle();
    EXPECT_EQ(s.row_text(-1), "Command>uitx") << s.screen_picture();
    EXPECT_TRUE(s.running());
    s.send_bytes("q" + ESC + "[F" + "\x7f" + "\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_FALSE(s.file_exists("partial"));
}

TEST(E2eKeys, UnknownSequencesAndGoldLettersTypeNothing)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "abc\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    const std::string unknown[] = {
        ESC + "[1;5D", ESC + "[1;2A", ESC + "x", ESC + "Oj", ESC + "[25~", ESC + "[1;3C",
        ESC + "\r", ESC + "\t", // Alt-Enter, Alt-Tab
    };
    int sent = 0;
    for (const std::string& bytes : unknown) {
        s.send_bytes(bytes);
        s.settle();
        sent++;
    }
    for (char letter = 'a'; letter <= 'z'; letter++) {
        s.send_bytes(GOLD + std::string(1, letter));
        s.settle();
        sent++;
    }
    EXPECT_EQ(s.bells(), sent);
    EXPECT_EQ(s.row_text(2), "abc");
    EXPECT_EQ(s.cursor_column(), 1);
    s.expect_screen_matches_shadow();
    // ESC alone, with nothing after it, is the ESC key, and ^C, ^Q, ^S,
    // ^V and ^\ are control keys: none has a command, so each rings the
    // bell and types nothing.  Its byte is still typed by its code.
    s.send_bytes(ESC);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.settle();
    for (const char* control : {"\x03", "\x11", "\x13", "\x16", "\x1c"}) {
        s.send_bytes(control);
        s.settle();
    }
    s.send_bytes("!");
    s.settle();
    EXPECT_EQ(s.bells(), sent + 6);
    EXPECT_EQ(s.row_text(2), "!abc");
    s.send_bytes(GOLD + "3" + GOLD + ESC + "[19~");
    s.settle();
    EXPECT_EQ(s.row_text(2), "!<03>abc");
    s.send_bytes("\x1a" "exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "!\x03" "abc\n");
}

// Every key string of the shipped configuration, alone and after gold, in
// an empty file: none types a byte (the keys that open a prompt, and gold
// F8, which types the byte its count names, are left out).
TEST(E2eKeys, NoKeyAloneOrAfterGoldTypesAByte)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    std::vector<std::string> strings;
    ASSERT_TRUE(e2e::read_key_strings(DATA + "pc.kq", &strings));
    // Find, the window command, the Command prompt and the help library,
    // alone or after gold.
    const std::vector<std::string> prompts = {
        GOLD + ESC + "[15~", GOLD + ESC + "Ow", GOLD + ESC + "OQ", GOLD + ESC + "OR",
        GOLD + ESC + "[19~", "\x06", "\x07", GOLD + "\x06", GOLD + "\x07",
        GOLD + GOLD, GOLD + GOLD + GOLD,
    };
    auto opens_prompt = [&](const std::string& bytes) {
        for (const std::string& p : prompts)
            if (bytes == p)
                return true;
        return false;
    };
    // All in one burst, as a fast typist or a paste would send them.
    std::string burst;
    for (size_t i = 1; i < strings.size(); i++)
        for (const std::string& bytes : {strings[i], GOLD + strings[i]})
            if (!strings[i].empty() && strings[i] != GOLD && !opens_prompt(bytes))
                burst += bytes;
    s.send_bytes(burst);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.row_text(-1).find("Command"), std::string::npos) << s.screen_picture();
    s.send_bytes("\x1a" "exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    std::string file = s.read_file("a.txt");
    EXPECT_EQ(file.find_first_not_of('\n'), std::string::npos) << file;
}

// "^K", a key, its keys, "^K"; then the key with a count of 25 plays
// unseen and the screen is repainted once, showing the result.
TEST(E2eKeys, DefineAKeyAndPlayItWithACount)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    std::string played;
    for (int i = 0; i < 26; i++)
        played += "ab";
    e2e::run_steps(s, {
        {"^K", {{1, "Press the key you want to define.", true}}},
        {"\"\\x1bOPq\"", {{1, "Defining key 'gold-Q'...", true}}},
        {"\"ab\" ^K", {{1, "a.txt [modified]", true}, {2, "ab"}}, 2, 3},
        {"\"\\x1bOP25\\x1bOPq\"", {{2, played}}, 2, 53},
    });
    s.send_bytes("\x1a" "exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), played + "\n");
}

TEST(E2eKeys, SettingsFileInErrorEndsTheProgram)
{
    e2e::session s(shipped());
    s.write_file("bad.set", "~/.kq.journal\ncasechange=lower\n");
    e2e::launch_options options = shipped();
    options.settings = s.path("bad.set");
    e2e::session bad(options);
    bad.write_file("a.txt", "x\n");
    ASSERT_TRUE(bad.start({"a.txt"}));
    EXPECT_NE(bad.output().find("There is an error in the user configuration file"),
              std::string::npos);
    EXPECT_TRUE(bad.running()); // waiting for a key
    bad.send_bytes(" ");
    EXPECT_EQ(bad.wait_exit(), 255);
}

// The shipped settings file holds no parameter lines: one STORE gives it
// the values set, which RESTORE then brings back.
TEST(E2eKeys, StoreOnTheShippedSettingsThenRestore)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "x\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    for (const char* command : {"set wrap 66", "set search exact", "store", "set wrap 70",
                                "set search general", "restore"}) {
        s.send_bytes("\x1a" + std::string(command) + "\r");
        s.settle();
        // A note on the bottom row: the next command's key takes it away.
        if (std::string(command) == "store") {
            EXPECT_TRUE(e2e::on_screen(s, "Settings stored in ")) << s.screen_picture();
        }
    }
    e2e::run_steps(s, {
        {"^Z \"show wrap\" return", {{-2, "Wrap margin: 66"}}},
        {"space ^Z \"show search\" return", {{-2, "Search mode: <Exact>", true}}},
    });
    s.send_bytes(" \x1a" "quit\r");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(E2eKeys, TheFilePromptsEmptyAnswerEndsTheProgram)
{
    for (const char* answer : {"\r", "   \r"}) {
        SCOPED_TRACE(answer);
        e2e::session s;
        s.write_file("a.txt", "x\n");
        ASSERT_TRUE(s.start({"a.txt"}));
        s.send_keys("^Z \"quit\" return");
        s.settle();
        EXPECT_NE(s.row_text(-1).find("File>"), std::string::npos) << s.screen_picture();
        s.send_bytes(answer);
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

TEST(E2eKeys, EmptyScreenSizesMeanTheTerminalsSize)
{
    e2e::launch_options options;
    options.configuration_arguments = false;
    options.rows = 30;
    options.columns = 100;
    options.arguments = {std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                         std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "", ""};
    e2e::session s(options);
    s.write_file("a.txt", "x\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::shadow_screen shadow = s.read_shadow();
    ASSERT_TRUE(shadow.present) << shadow.error;
    EXPECT_EQ(shadow.rows, 30);
    EXPECT_EQ(shadow.columns, 100);
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

namespace {

std::string numbered_lines(int count)
{
    std::string text;
    for (int i = 1; i <= count; i++)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

const std::string HINT = "Help: F1 F1  Command: ^Z  Find: ^F  Save and leave: ^Z exit  Undo: ^_";

} // namespace

// The shipped settings name the keys to begin with on the first screen's
// bottom row, which is the hint's: the window ends above it.  Typing text
// keeps it; the first command key gives the row back to the window.  SET
// HINT ON keeps it for good, SET HINT OFF takes it away.
TEST(E2eKeys, TheFirstScreenNamesTheKeysToBeginWith)
{
    e2e::session s(shipped());
    s.write_file("a.txt", numbered_lines(40));
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::run_steps(s, {
        {"", {{1, title_row("a.txt", ">Rec 1,Byt 1,Col 1")}, {23, "line 22"}, {24, HINT}}, 2, 1},
        {"\"ab\"", {{1, "a.txt [modified]", true}, {2, "abline 1"}, {24, HINT}}, 2, 3},
        {"move-down", {{23, "line 22"}, {24, "line 23"}}, 3, 3},
        // Once gone, it stays gone for the file.
        {"move-to-top-of-file move-up", {{24, "line 23"}}},
    });
    EXPECT_TRUE(s.cell_reverse(1, 1));
    e2e::type_command(s, "set hint on");
    e2e::run_steps(s, {{"", {{23, "line 22"}, {24, HINT}}}});
    // The row the prompt was typed on above the hint is the text's again.
    e2e::type_command(s, "set hint off");
    e2e::run_steps(s, {{"", {{23, "line 22"}, {24, "line 23"}}}});
    s.send_keys("^Z \"quit\" return");
    EXPECT_TRUE(e2e::on_screen(s, "Discard the changes to 'a.txt'? (y/n)>")) << s.screen_picture();
    s.send_keys("\"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), numbered_lines(40));
}

// Return at "Search for" starts the search; ^J types a line break into the
// search string; a direction key there sets the direction and the answer
// goes on.  A search that finds nothing rings the bell and says so on the
// bottom row until the next key.
TEST(E2eKeys, ReturnStartsTheSearchAndAFailedOneSaysSo)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "the quick fox\njumps over\nthe lazy dog\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    auto at = [](const char* indicator) { return e2e::expected_row{1, title_row("a.txt", indicator)}; };
    e2e::run_steps(s, {
        {"^F \"lazy\" return", {at(">Rec 3,Byt 5,Col 5")}, 4, 5},
        // Backward, set at the prompt: the fox of line 1.
        {"^F \"fox\" ^B return", {at("<Rec 1,Byt 11,Col 11")}, 2, 11},
        // Over a line end: "fox", a line break, "jumps".
        {"^A move-to-top-of-file ^F \"fox\" ^J \"jumps\" return",
         {at(">Rec 1,Byt 11,Col 11")}, 2, 11},
        {"^F \"zebra\" return", {{-1, "'zebra' not found."}, at(">Rec 1,Byt 11,Col 11")}, 2, 11},
        {"move-right", {{-1, ""}}, 2, 12},
        // find-next says it too.
        {"^F \"lazy\" return find-next", {{-1, "'lazy' not found."}}, 4, 5},
    });
    EXPECT_EQ(s.bells(), 2);
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "the quick fox\njumps over\nthe lazy dog\n");
}

// ^L paints the screen again, as in every terminal program.
TEST(E2eKeys, ControlLRepaints)
{
    e2e::session s(shipped());
    s.write_file("a.txt", numbered_lines(30));
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    s.send_keys("move-down");
    s.settle();
    s.disturb_screen("\033[5;1Hsomething else wrote here\033[H\033[7mand here");
    EXPECT_EQ(s.row_text(5), "something else wrote here");
    e2e::run_steps(s, {{"\"\\x0c\"", {{1, "a.txt", true}, {5, "line 4"}, {24, "line 23"}}, 3, 1}});
    EXPECT_EQ(s.bells(), 0);
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), numbered_lines(30));
}

// The title's [modified] goes once the buffer is written whole to its own
// file, and comes back with the next change.
TEST(E2eKeys, TheModifiedMarkGoesWithASave)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "one\r\ntwo\r\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::run_steps(s, {
        {"", {{1, "a.txt [CRLF]", true}}},
        {"\"x\"", {{1, "a.txt [modified] [CRLF]", true}}},
    });
    e2e::type_command(s, "write other.txt");
    e2e::run_steps(s, {{"", {{1, "a.txt [modified] [CRLF]", true}}}});
    e2e::type_command(s, "write");
    e2e::run_steps(s, {{"", {{1, "a.txt [CRLF]", true}}},
                       {"\"y\"", {{1, "a.txt [modified] [CRLF]", true}}}});
    s.send_keys("^Z \"quit\" return");
    EXPECT_TRUE(e2e::on_screen(s, "Discard the changes to 'a.txt'? (y/n)>")) << s.screen_picture();
    s.send_keys("\"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "xone\r\ntwo\r\n");
    EXPECT_EQ(s.read_file("other.txt"), "xone\r\ntwo\r\n");
}
