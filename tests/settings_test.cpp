// The settings file in-process: what reading takes from each kind of line
// (comments, keys anywhere in a line, switches, search letters, escaped
// delimiters, the tab setups and the key definitions), RESTORE of one
// parameter, STORE of all or one with every other line kept byte for byte
// and the missing keys' defaults, the exact form of the definition
// section, random values of every parameter surviving STORE and a fresh
// start, STORE's failures, and bad files that change nothing.
#include "commands/commands.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/clean_state.h"
#include "tests/support/key_script.h"
#include "tests/support/test_files.h"
#include "tests/support/vt100.h"
#include "tests/support/window_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The byte 0x1d introduces a three-digit decimal code in the delimiter settings: after it, 032 is
// a space, 010 a line feed and 040 an opening parenthesis, so "<>" + GS + "040)" reads as "<>()".
const std::string GS(1, '\x1d');

// Every value the settings file can hold, as text: the parameters in the
// settings form, the tab setup table and the key definitions.
std::vector<std::string> everything(void)
{
    // The order of the entries matters to the callers. Parameter i sits at index i, which lets a
    // test skip one parameter by its number, and the key definitions come last, so back() is the
    // last definition in the list.
    std::vector<std::string> all;
    for (int i = 0; i < parameter_count; i++)
        all.push_back(parameter_setting_text(i));
    all.push_back("current tab setup " + std::to_string(parameters.current_tab_setup));
    // The ruler is copied by its extent and not up to a NUL, so two setups that differ only in
    // extent compare as different.
    for (int i = 0; i < parameters.tab_setup_count; i++)
        all.push_back(std::string(parameters.tab_setups[i].name) + "|" +
                      std::string(parameters.tab_setups[i].ruler,
                                  static_cast<size_t>(parameters.tab_setups[i].extent)));
    // The definitions are taken in list order, so comparing two snapshots also catches definitions
    // that came back in another order.
    for (const key_definition* d = def_first(); d; d = d->next) {
        char text[1024];
        def_describe(d, text, sizeof text);
        all.push_back(text);
    }
    return all;
}

std::string value_of(const char* keyword)
{
    return parameter_setting_text(parameter_number(keyword));
}

// Gives a key its steps as pairs of key code and count. The codes are narrowed to signed char, so
// 0xff and -1 are the same step, and an empty list makes a definition without steps.
void define(signed char key, const std::vector<std::pair<int, int>>& steps)
{
    // def_set() takes codes and counts as two parallel arrays with one shared length, so both
    // vectors must grow together.
    std::vector<signed char> keys;
    std::vector<int> counts;
    for (const auto& s : steps) {
        keys.push_back(static_cast<signed char>(s.first));
        counts.push_back(s.second);
    }
    def_set(key, static_cast<int>(keys.size()), keys.data(), counts.data());
}

// Runs each test against its own new directory. The settings file in it does not exist until the
// test calls write(), and the terminal is a 24 by 80 VT100 whose shadow text shown() searches for
// messages.
class SettingsFile : public clean_state_test {
protected:
    std::string directory;
    std::string path;

    void SetUp() override
    {
        clean_state_test::SetUp();
        // mkdtemp() replaces the six X's in place, so the template has to be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/kq_settings_XXXXXX";
        directory = mkdtemp(name);
        path = directory + "/kq.set";
        start_vt100_terminal(24, 80);
        view.last_row = 24;
        // Tests that call reset_for_test() name the file again afterwards, before they read or
        // store.
        set_settings_file(path.c_str());
    }
    void TearDown() override
    {
        DIR* d = opendir(directory.c_str());
        if (d) {
            // Names that begin with a dot are skipped, which keeps "." and ".." out of unlink().
            for (dirent* e = readdir(d); e; e = readdir(d))
                if (e->d_name[0] != '.')
                    unlink((directory + "/" + e->d_name).c_str());
            closedir(d);
        }
        // rmdir() removes only an empty directory, so the files must be gone by now.
        rmdir(directory.c_str());
        clean_state_test::TearDown();
    }
    // Replaces the whole file. The content goes out by its length, so carriage returns and control
    // bytes arrive as given. A failed ASSERT leaves only this helper, and the test that called it
    // goes on.
    void write(const std::string& content) const
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }
    std::string read() const { return read_whole_file(path); }
    // Files in the directory besides the settings file (temporary files left behind).
    int others(void) const
    {
        int n = 0;
        DIR* d = opendir(directory.c_str());
        for (dirent* e = readdir(d); e; e = readdir(d))
            if (e->d_name[0] != '.' && std::string(e->d_name) != "kq.set")
                n++;
        closedir(d);
        return n;
    }
    // Looks for the text as one unbroken piece of the screen. A message cut at the last column is
    // therefore found only by a part that fits.
    bool shown(const std::string& text) const
    {
        return shadow_text().find(text) != std::string::npos;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Reading

TEST_F(SettingsFile, WhatEachLineGives)
{
    // Each line is read on its own between a journal line and "ndefined=0". A "#" or "!" hides a
    // line only in its first column: "#wrap=10" leaves 80, while "   #wrap=10" gives 10. Surplus
    // letters are dropped: "gbwnrwx" keeps its first six, and "*?" keeps the "*".
    struct {
        std::string line;
        const char* keyword;
        std::string value; // in the settings form
    } cases[] = {
        {"search=e", "sear", "ebnnnc"},
        {"search=gbwnrwx", "sear", "gbwnrw"},
        {"close=yes", "clos", "y"},
        {"close=Y", "clos", "y"},
        {"close=no", "clos", "n"},
        {"close=", "clos", "n"},
        {"word=" + GS + "032" + GS + "010", "word", GS + "032" + GS + "010"},
        {"#wrap=10", "wrap", "80"},
        {"!wrap=10", "wrap", "80"},
        {"   wrap=10", "wrap", "10"},
        {"   #wrap=10", "wrap", "10"},
        {"x wrap=10 y", "wrap", "10"},
        {"wrap=12\r", "wrap", "12"},
        {"shell=/bin/sh -c 'wrap=1'", "shel", "/bin/sh -c 'wrap=1'"},
        {"defext=txt shell=no", "defa", "txt shell=no"},
        {"casechange=Lower", "case", "Lower"},
        {"grepmode=silent", "grep", "silent"},
        {"wildcard=", "wild", ""},
        {"wildcard=*?", "wild", "*"},
        {"parens=<>" + GS + "040)", "pare", "<>()"},
        {"unknown line", "wrap", "80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Without a fresh start, a line that sets nothing, such as "#wrap=10", would be checked
        // against the value an earlier case left behind.
        reset_for_test();
        set_settings_file(path.c_str());
        write("~/journal\n" + c.line + "\nndefined=0\n");
        // The argument -1 stands for all parameters; a parameter number would limit the call to
        // that one.
        read_settings_file(-1);
        EXPECT_EQ(value_of(c.keyword), c.value);
        EXPECT_STREQ(get_default_journal(), "~/journal");
    }
    // The word-delimiter table follows what was read.
    write("j\nword=" + GS + "032" + GS + "010\n");
    read_settings_file(-1);
    EXPECT_TRUE(is_word_delimiter('\n'));
    EXPECT_FALSE(is_word_delimiter(','));
}

// Reading twice shows that a key missing from the second file falls back to its default and does
// not keep the value from the first.
TEST_F(SettingsFile, EveryParameterGetsItsDefaultFirst)
{
    write("journal\nndefined=0\n");
    // The snapshot is taken before any read, so it holds the values of the clean start. The last
    // read must lead back to exactly these.
    std::vector<std::string> defaults = everything();
    write("journal\nwrap=5\nclose=n\nsearch=e\nndefined=0\n");
    read_settings_file(-1);
    EXPECT_EQ(value_of("wrap"), "5");
    write("journal\nndefined=0\n");
    read_settings_file(-1);
    EXPECT_EQ(everything(), defaults);
}

TEST_F(SettingsFile, TabSetupsAndKeyDefinitions)
{
    std::string ruler_a = "t   t   t";
    std::string ruler_b = "      t";
    // Empty lines in the tab section and the blanks before "wide" are passed over. In the
    // definitions the line breaks fall in odd places on purpose of the check: "e2 2 41 1 ff 3" is
    // key e2 with two steps, and "80 0" is key 80 with none.
    write("j\ntabs=2\n\ncurtab=1\n\n   wide\n" + ruler_a + "\nnarrow\n" + ruler_b +
          "\nwrap=70\nndefined=2 e2 2 41 1\nff 3 80\n0\n");
    read_settings_file(-1);
    ASSERT_EQ(parameters.tab_setup_count, 2);
    EXPECT_STREQ(parameters.tab_setups[0].name, "wide");
    EXPECT_EQ(std::string(parameters.tab_setups[0].ruler), ruler_a);
    EXPECT_STREQ(parameters.tab_setups[1].name, "narrow");
    EXPECT_EQ(parameters.tab_setups[1].extent, 7);
    EXPECT_EQ(parameters.current_tab_setup, 1);
    // curtab counts from 0, so 1 selects "narrow", and its ruler must also have become the model's
    // ruler in use. Six blanks and a "t" give the extent of 7.
    EXPECT_EQ(std::string(model.tab_ruler, static_cast<size_t>(model.tab_ruler_extent)),
              ruler_b);
    EXPECT_EQ(value_of("wrap"), "70");
    std::vector<std::string> all = everything();
    // Guards the index from the end in the next check, which would run below zero on a shorter
    // list.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "key:enter-command = [1]A [3]move-up");
    EXPECT_EQ(all.back(), "key:gold-A =");
}

// Table mode reads the search table whichever of "search=" and "stable="
// comes first, and from the default name when there is no "stable=" line;
// a table that cannot be read turns table mode off.
TEST_F(SettingsFile, SearchTableIsReadWhateverTheLineOrder)
{
    // Nine lines, "10" to "90", which map the digits 1 to 9 to "0". A loaded table therefore shows
    // in the entry for '7', which is '0' instead of '7' itself.
    std::string table;
    for (char d = '1'; d <= '9'; d++)
        table += std::string(1, d) + "0\n";
    FILE* file = fopen((directory + "/categories.st").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs(table.c_str(), file);
    fclose(file);
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    // The default table name is ~/categories.st, so HOME has to point at the test directory for
    // the case without a "stable=" line. HOME belongs to the whole process, hence the old value is
    // put back at the end.
    setenv("HOME", directory.c_str(), 1);
    const std::string stable = "stable=" + directory + "/categories.st\n";
    // The first two cases hold the same lines in both orders, the third relies on the default
    // name, and the fourth names a file that does not exist, so its "t" must end up as "n".
    struct {
        std::string lines;
        char letter;
    } cases[] = {
        {"search=ebntnc\n" + stable, 't'},
        {stable + "search=ebntnc\n", 't'},
        {"search=ebntnc\n", 't'},
        {"search=ebntnc\nstable=" + directory + "/none.st\n", 'n'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        reset_for_test();
        set_settings_file(path.c_str());
        write("j\n" + c.lines + "ndefined=0\n");
        read_settings_file(-1);
        EXPECT_EQ(search_tables.search_mode[LETTER_TABLE], c.letter);
        EXPECT_EQ(search_tables.search_table['7'], c.letter == 't' ? '0' : '7');
    }
    setenv("HOME", home.c_str(), 1);
}

TEST_F(SettingsFile, RestoreOfOneParameterTakesOnlyIt)
{
    // The word "broken" is no case change word and would be an error if it were read. That no
    // error shows means reading stops after the one definition that "ndefined=1" announces.
    write("j\nwrap=66\nsection=5\nndefined=1 e2 1 41 1\nnot read: casechange=broken\n");
    define(KEY_GOLD_B, {{'b', 1}});
    std::vector<std::string> before = everything();
    restore_settings(PARAMETER_WRAP);
    std::vector<std::string> after = everything();
    EXPECT_EQ(value_of("wrap"), "66");
    // Relies on everything() putting parameter i at index i. The definition of gold-B is compared
    // too, as it comes after the parameters.
    for (size_t i = 0; i < before.size(); i++) {
        if (static_cast<int>(i) != PARAMETER_WRAP) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_FALSE(shown("error"));

    // Restoring the keys adds the file's e2 definition beside gold-B. The "section=5" line is
    // still not taken, so the value stays 18.
    restore_settings(PARAMETER_KEYS);
    EXPECT_NE(def_of(static_cast<signed char>(KEY_ENTER_COMMAND)), nullptr);
    EXPECT_NE(def_of(KEY_GOLD_B), nullptr); // definitions are not cleared
    EXPECT_EQ(value_of("sect"), "18");
}

// Each of these files is in error: RESTORE says so and changes nothing.
TEST_F(SettingsFile, BadFilesChangeNothing)
{
    // A tab section that is valid in itself, so that the case using it can fail only at
    // "ndefined=".
    const std::string ok_tabs = "tabs=1\ncurtab=0\nn\nt   t\n";
    // Several cases sit just past a limit. With "tabs=2" the valid curtab values are 0 and 1, so 2
    // is refused; key code 1e2 is hexadecimal 482, more than the 255 a byte holds; and
    // "ndefined=2" is followed by only one definition.
    struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"no first line", ""},
        {"missing number after wrap=", "j\nwrap=x\n"},
        {"missing number after section=", "j\nsection=\n"},
        {"number out of range", "j\nwrap=99999999999\n"},
        {"unknown case change word", "j\ncasechange=lower\n"},
        {"search letter of no mode", "j\nsearch=gbnnnx\n"},
        {"search letters in capitals", "j\nsearch=GBNNNC\n"},
        {"missing number after tabs=", "j\ntabs=\ncurtab=0\nn\nt\n"},
        {"missing number after curtab=", "j\ntabs=1\ncurtab=\nn\nt\n"},
        {"no curtab line", "j\ntabs=1\nn\nt\n"},
        {"curtab out of range", "j\ntabs=2\ncurtab=2\na\nt\nb\nt\n"},
        {"more setups than the table holds", "j\ntabs=17\ncurtab=0\n"},
        {"short tab section", "j\ntabs=2\ncurtab=0\na\nt\nb\n"},
        {"tab name longer than its room", "j\ntabs=1\ncurtab=0\n" + std::string(300, 'n') + "\nt\n"},
        {"missing number after ndefined=", "j\n" + ok_tabs + "ndefined=\n"},
        {"missing number in the definitions", "j\nndefined=2 e2 1 41 1\n"},
        {"key code beyond a byte", "j\nndefined=1 1e2 1 41 1\n"},
        {"steps beyond 4096", "j\nndefined=1 e2 5000 41 1\n"},
        {"binary garbage in the definitions", "j\nndefined=1 e2 1 \x01\xff\x80 1\n"},
        {"page delimiter longer than its room", "j\npage=" + std::string(17, 'p') + "\n"},
        {"shell longer than its room", "j\nshell=" + std::string(300, 's') + "\n"},
        {"overlong line", "j\n#" + std::string(5000, 'c') + "\n"},
        {"overlong first line", std::string(600, 'j') + "\n"},
    };
    // The starting values differ from the defaults in wrap, tabs and keys. A failed read that had
    // already reset or half filled the settings would then show in the comparison.
    write("j\nwrap=66\ntabs=2\ncurtab=1\na\nt  t\nb\nt\nndefined=1 e2 1 41 1\n");
    restore_settings(-1);
    ASSERT_EQ(value_of("wrap"), "66");
    std::vector<std::string> before = everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message of the case before must be off the screen, or shown() would find it and pass
        // without a new error.
        msg_clear();
        term_clear_screen();
        write(c.content);
        // The message has 50 characters before the path, so with the first 20 of the path the
        // searched text takes 70 of the 80 columns.
        restore_settings(-1);
        // The message names the file; the screen cuts it at its last column.
        EXPECT_TRUE(shown("There is an error in the user configuration file '" +
                          path.substr(0, 20)))
            << shadow_text();
        EXPECT_EQ(everything(), before);
    }
    unlink(path.c_str());
    restore_settings(-1);
    EXPECT_TRUE(shown("Unable to open the setup file."));
    EXPECT_EQ(everything(), before);
}

// ---------------------------------------------------------------------------
// Storing

TEST_F(SettingsFile, StoreThenRestoreGivesBackEveryValue)
{
    // The file lacks every parameter's line, as the shipped one does.
    write("j\ntabs=3\ncurtab=0\na\nt t\nb\nt  t\nc\nt   t\nndefined=0\n");
    read_settings_file(-1);
    // Keywords are four characters long, which is why "box " carries a blank. The values are raw
    // bytes, not the escaped form: the page delimiter here is a real form feed and carriage
    // return.
    const char* changes[][2] = {
        {"shel", "/bin/sh -e"}, {"wrap", "72"}, {"sect", "-3"}, {"word", "ab \t"},
        {"page", "\f\r"}, {"para", "%%"}, {"sear", "eewnrw"}, {"stab", "my.st"},
        {"clos", "n"}, {"pare", "<> "}, {"defa", "txt md"}, {"auto", "y"},
        {"cfri", "y"}, {"box ", "y"}, {"awrp", "y"}, {"case", "Upper"},
        {"over", "y"}, {"grep", "silent"}, {"wild", "*"},
    };
    for (const auto& c : changes) {
        int number = parameter_number(c[0]);
        const parameter_row& row = parameter_table[number];
        // Numbers, switches and choices have to be parsed, and the call reports whether the text
        // was valid. The other kinds take their bytes as they are, with an explicit length.
        if (row.kind == VALUE_NUMBER || row.kind == VALUE_SWITCH || row.kind == VALUE_CHOICE) {
            ASSERT_TRUE(set_parameter_from_setting(number, c[1], static_cast<int>(strlen(c[1]))));
        } else {
            store_parameter_text(number, c[1], static_cast<int>(strlen(c[1])));
        }
    }
    // The file says "curtab=0", so the 2 comes back after the fresh start only if STORE wrote the
    // selection.
    select_tab_setup(2);
    define(KEY_GOLD_A, {{KEY_MOVE_UP, 2}, {'x', 1}});
    // A negative count and a zero count must survive the way through the file as well.
    define(KEY_EXTRA_1, {{KEY_SPECIAL_INSERT, -26}, {' ', 0}});
    std::vector<std::string> stored = everything();
    store_settings(-1);
    EXPECT_EQ(others(), 0);

    // Clears the values in memory, so that what matches the snapshot below can have come only from
    // the file.
    reset_for_test();
    set_settings_file(path.c_str());
    read_settings_file(-1);
    EXPECT_EQ(everything(), stored);
}

TEST_F(SettingsFile, StoreOfOneParameterChangesOnlyItsLine)
{
    // A mix of line ends, a comment that contains a key, a key in the middle of a line and text
    // after the definitions. These show which bytes STORE passes through and which it replaces.
    const std::string rest = "# comment with wrap=1\r\nunknown line\n\n" "  x wrap=10 y\r\n" +
                             std::string("close=yes please\ntabs=1\ncurtab=0\nNORMAL\nt       t\n") +
                             "ndefined=1\ne2 2 41 1 ff 3 \nafter the definitions\n";
    write("~/j\n" + rest);
    read_settings_file(-1);
    set_parameter_from_setting(PARAMETER_WRAP, "72", 2);
    // Changed in memory but not stored by the next call, so the file must still say "close=yes
    // please".
    set_parameter_from_setting(PARAMETER_CLOSE, "n", 1);
    store_settings(PARAMETER_WRAP);
    // The line "  x wrap=10 y" is replaced as a whole by "wrap=72" but keeps its CR LF. Keys the
    // file lacked are inserted with their defaults just before "ndefined=", and the old definition
    // section stays byte for byte.
    EXPECT_EQ(read(), "~/j\n# comment with wrap=1\r\nunknown line\n\nwrap=72\r\n"
                      "close=yes please\ntabs=1\ncurtab=0\nNORMAL\nt       t\n"
                      "shell=/bin/csh\nsection=18\nword=" +
                          parameter_default_setting_text(PARAMETER_WORD) +
                          "\npage=" + GS + "012\nparagraph=" + GS + "013" + GS +
                          "013\nsearch=gbnnn\nstable=~/categories.st\nparens=(){}[]\n"
                          "defext=c h f\nauto=n\ncfriendly=n\nboxmode=n\nwraparound=n\n"
                          "casechange=Opposite\noverstrike=n\ngrepmode=verbose\nwildcard=?\nutf8=locale\n"
                          "indicator=n\nhint=off\nhintline=\nsearchreturn=n\nundo=256M\n"
                          "ndefined=1\ne2 2 41 1 ff 3 \nafter the definitions\n");
    // The switch keeps the rest of its line; the definitions are rewritten.
    store_settings(PARAMETER_CLOSE);
    // Only the one letter after "close=" is overwritten, which turns "yes" into "nes". Reading
    // still works, as the first letter decides.
    EXPECT_NE(read().find("\nclose=nes please\n"), std::string::npos);
    def_clear_all();
    define(KEY_GOLD_Z, {{'z', 1}});
    store_settings(PARAMETER_KEYS);
    EXPECT_NE(read().find("\nndefined=1\n99 1 7a 1 \n"), std::string::npos);
    // Storing the keys replaces everything from "ndefined=" to the end of the file, so text after
    // the old definitions is lost.
    EXPECT_EQ(read().find("after the definitions"), std::string::npos);
}

// The journal line and "ndefined=0" alone: STORE inserts a line for every
// key before the definitions, which it writes in their exact form; a key
// that is not being stored gets its default, one being stored its value.
TEST_F(SettingsFile, StoreFillsInTheMissingKeys)
{
    write("~/.kq.journal\nndefined=0\n");
    read_settings_file(-1);
    define(static_cast<signed char>(KEY_ENTER_COMMAND), {{65, 1}, {-1, 3}});
    // The value in memory is now 72, but only the keys are stored, so the inserted wrap line must
    // hold the default of 80.
    set_parameter_from_setting(PARAMETER_WRAP, "72", 2);
    store_settings(PARAMETER_KEYS);
    std::string file = read();
    EXPECT_EQ(file.substr(0, file.find('\n') + 1), "~/.kq.journal\n");
    EXPECT_NE(file.find("\nwrap=80\n"), std::string::npos); // not stored: the default
    EXPECT_EQ(file.substr(file.find("ndefined=")), "ndefined=1\ne2 2 41 1 ff 3 \n");
    int lines = 0;
    for (char c : file)
        lines += c == '\n';
    // One journal line, 25 inserted parameter lines, then the "ndefined=" line and the line of the
    // single definition. A new settings key that STORE writes on a line of its own changes the 25.
    EXPECT_EQ(lines, 1 + 25 + 2);
    // Storing all and storing wrap alone both include wrap, so both must write 72. The file is
    // written anew each time because the STORE before filled in the missing lines.
    for (int number : {-1, static_cast<int>(PARAMETER_WRAP)}) {
        write("~/.kq.journal\nndefined=0\n");
        store_settings(number);
        EXPECT_NE(read().find("\nwrap=72\nsection=18\n"), std::string::npos) << number;
    }
}

// A file without the "ndefined=" line still gets what STORE is asked for,
// after its last line (one without a line end gets it first); the keys
// not stored are not added; STORE says where it stored, in a note on the
// window's bottom row.
TEST_F(SettingsFile, StoreIntoAFileWithoutTheDefinitionsLine)
{
    write("~/.kq.journal\n# mine");
    read_settings_file(-1);
    set_parameter_from_setting(PARAMETER_WRAP, "61", 2);
    {
        test_windows held;
        open_test_window({""});
        store_settings(PARAMETER_WRAP);
        // The note is searched for in the shadow screen, so the display is brought up to date
        // first.
        display_update();
        EXPECT_TRUE(shown("Settings stored in " + path + "."));
    }
    EXPECT_EQ(read(), "~/.kq.journal\n# mine\nwrap=61\n");
    restore_settings(-1);
    EXPECT_EQ(parameter_setting_text(PARAMETER_WRAP), "61");
    // Nothing to add: the last line keeps its missing line end.
    write("~/.kq.journal\nwrap=5\n# the end");
    // The file already has a wrap line, so it is replaced where it stands and nothing is appended.
    store_settings(PARAMETER_WRAP);
    EXPECT_EQ(read(), "~/.kq.journal\nwrap=61\n# the end");

    // This file is not read before the STORE, so its 9 never becomes a value. Memory still holds
    // the default 18 from the last restore, and that replaces it.
    write("~/.kq.journal\nsection=9");
    define(KEY_GOLD_Z, {{'z', 1}});
    store_settings(-1);
    std::string file = read();
    // rfind() with position 0 can match only at the start, which makes this a test for how the
    // file begins.
    EXPECT_EQ(file.rfind("~/.kq.journal\nsection=18\n", 0), 0u) << file;
    EXPECT_NE(file.find("\nwrap=61\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nndefined=1\n99 1 7a 1 \n"), std::string::npos) << file;
    std::vector<std::string> stored = everything();
    reset_for_test();
    set_settings_file(path.c_str());
    read_settings_file(-1);
    EXPECT_EQ(everything(), stored);
}

// Lines may pass column 80 but by no more than 12 characters: a definition is broken between steps
// once it is beyond the column, never inside one.
TEST_F(SettingsFile, LongDefinitionsBreakAfterColumn80)
{
    write("j\nndefined=0\n");
    std::vector<std::pair<int, int>> steps;
    for (int i = 0; i < 30; i++)
        steps.push_back({KEY_MOVE_DOWN, 1000 + i});
    define(KEY_GOLD_C, steps);
    store_settings(PARAMETER_KEYS);
    std::string section = read().substr(read().find("ndefined="));
    size_t longest = 0;
    // Counts on the section ending in a line feed: next + 1 then reaches the size and ends the
    // loop.
    for (size_t at = 0, next; at < section.size(); at = next + 1) {
        next = section.find('\n', at);
        longest = std::max(longest, next - at);
    }
    EXPECT_GT(longest, 80u);
    EXPECT_LE(longest, 80u + 12u);
    std::vector<std::string> stored = everything();
    // The definitions are cleared because a restore does not clear them, and leftovers would make
    // the comparison pass by themselves.
    def_clear_all();
    restore_settings(PARAMETER_KEYS);
    EXPECT_EQ(everything(), stored);
}

TEST_F(SettingsFile, StoreFailuresLeaveTheFileAsItWas)
{
    // The directory exists but the file does not, so STORE fails at opening the original and
    // reports that instead of creating a file.
    set_settings_file((directory + "/missing.set").c_str());
    store_settings(-1);
    EXPECT_TRUE(shown("Unable to open the original setup file."));

    // No temporary file can be made beside this one.
    set_settings_file("/proc/self/status");
    store_settings(-1);
    EXPECT_TRUE(shown("Unable to write to the setup file."));

    set_settings_file(path.c_str());
    // The comment line of 5001 characters is refused, not cut. The content must be unchanged and
    // no temporary file may remain.
    std::string content = "j\n#" + std::string(5000, 'x') + "\nndefined=0\n";
    write(content);
    store_settings(-1);
    EXPECT_TRUE(shown("too long to store"));
    EXPECT_EQ(read(), content);
    EXPECT_EQ(others(), 0);
}

// Random values of every parameter, delimiters holding any byte, survive
// STORE and a fresh start.
TEST_F(SettingsFile, RandomValuesSurviveStoreAndAFreshStart)
{
    // The seed is fixed, and mt19937 gives the same sequence everywhere, so a failing round can be
    // repeated by its number.
    std::mt19937 random(1234);
    // Gives a number from 0 to n - 1, so n must be greater than zero.
    auto any = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        reset_for_test();
        set_settings_file(path.c_str());
        write("~/j\nwrap=1\n# keep\nndefined=0\n");
        read_settings_file(-1);
        // From here the file has a line for each stored key, so the second STORE of the round
        // replaces lines instead of inserting them.
        store_settings(-1); // a line for every key
        for (int i = 0; i < parameter_count; i++) {
            const parameter_row& row = parameter_table[i];
            // Rows without a key have no line in the file. Tabs and key definitions have sections
            // of their own; the definitions are made after this loop.
            if (!row.setting_key || i == PARAMETER_TABS || i == PARAMETER_KEYS)
                continue;
            std::string text;
            switch (row.kind) {
            case VALUE_BYTES:
                // The length runs from 0 to room - 1, so empty delimiters occur too, and NUL and
                // line feed bytes test the escaped form.
                for (int n = any(row.room); n > 0; n--)
                    text += static_cast<char>(any(256));
                store_parameter_text(i, text.data(), static_cast<int>(text.size()));
                break;
            case VALUE_TEXT:
                // Any byte but the NUL that ends a text and the line feed
                // that ends a line; no carriage return at its end; now and
                // then another key inside.
                for (int n = any(row.room - 10); n > 0; n--) {
                    char c = static_cast<char>(1 + any(255));
                    text += c == '\n' ? 'n' : c;
                }
                if (any(4) == 0)
                    text += "wrap=3 shell=x";
                // A carriage return at the end of a line is taken as part of the line end, as
                // "wrap=12\r" gives 12, so one at the end of the text would not come back.
                while (!text.empty() && text.back() == '\r')
                    text.pop_back();
                store_parameter_text(i, text.data(), static_cast<int>(text.size()));
                break;
            case VALUE_SEARCH_MODE:
                // Each letter position k has two words, at 2k and 2k + 1, and the first letter of
                // either is valid there. For k = 3 the choice is between words 6 and 7.
                for (int k = 0; k < SEARCH_MODE_LETTERS; k++)
                    text += row.choice->words[2 * k + any(2)][0];
                store_parameter_text(i, text.data(), static_cast<int>(text.size()));
                break;
            case VALUE_CHARACTER: {
                char c = static_cast<char>(any(256));
                // The character is written into a line of its own, so the two line end bytes are
                // swapped for a "?".
                if (c == '\n' || c == '\r')
                    c = '?';
                store_parameter_text(i, &c, 1);
                break;
            }
            case VALUE_NUMBER:
                // The result lies between -1000000000 and 999999999, which fits an int and covers
                // both signs.
                store_parameter_value(i, static_cast<int>(random() % 2000000000u) - 1000000000);
                break;
            default:
                store_parameter_value(i, any(row.choice->value_count));
                break;
            }
        }
        // Up to four definitions with up to 59 steps each. Subtracting 128 spreads the codes over
        // the whole signed char range, and the cast of the random number also gives negative
        // counts.
        for (int d = any(5); d > 0; d--) {
            std::vector<std::pair<int, int>> steps;
            for (int n = any(60); n > 0; n--)
                steps.push_back({any(256) - 128, static_cast<int>(random())});
            define(static_cast<signed char>(any(256) - 128), steps);
        }
        // The search table cannot be read here: table matching is stored off.
        search_tables.search_mode[LETTER_TABLE] = 'n';
        std::vector<std::string> stored = everything();
        store_settings(-1);

        reset_for_test();
        set_settings_file(path.c_str());
        read_settings_file(-1);
        EXPECT_EQ(everything(), stored);
        // Two STOREs have rewritten the file by now, and the comment line must have passed through
        // both.
        EXPECT_NE(read().find("\n# keep\n"), std::string::npos);
    }
}
