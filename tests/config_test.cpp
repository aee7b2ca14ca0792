// Terminal configuration files: parsing, refusals (in process and through
// the real program), the screen size from the environment, the creation of
// a missing settings file, and the rules the shipped files must keep.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "driver/driver.h"
#include "display/display.h"
#include "files/files.h"
#include "tests/support/console_memory.h"

#include "tests/support/child.h"
#include "tests/support/test_files.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string ESC = "\x1b";
// Starts a byte escape in a configuration file: three decimal digits follow and give the byte, so
// GS 065 is "A".
const std::string GS = "\x1d";

std::string temp_directory()
{
    char pattern[] = "/tmp/kq_config_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string read_file(const std::string& path)
{
    return read_whole_file(path);
}

// The 19 terminal lines: all absent but the eob marker (PC mode), or a
// terminal with real strings.
std::string pc_strings()
{
    // A line's place is its TS_ index, and an absent string takes two bytes, "~" and the line end.
    // Tests rely on both: replacing the first byte sets TS_INIT, and substr(4) drops the first two
    // lines.
    std::string text;
    for (int i = 0; i < TS_COUNT; i++)
        text += i == TS_EOB_MARKER ? "[EOB]\n" : "~\n";
    return text;
}

std::string lines(const std::vector<std::string>& all)
{
    std::string text;
    for (const std::string& line : all)
        text += line + "\n";
    return text;
}

struct parsed {
    int result;
    std::string message;
    terminal_configuration config;
};

// Each test has a directory of its own, and each parse adds an element to results, which keeps the
// configuration until TearDown frees it, whether the file was accepted or refused.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { directory = temp_directory(); }
    void TearDown() override
    {
        for (parsed& p : results)
            free_terminal_configuration(&p.config);
        remove_tree(directory);
    }

    // Writes the content over the same test.kq each time and parses it. The reference returned
    // points into a vector, so the next call may move the element away: finish with one result
    // before parsing again.
    parsed& parse(const std::string& content)
    {
        std::string path = directory + "/test.kq";
        write_file(path, content);
        results.emplace_back();
        parsed& p = results.back();
        p.result = parse_terminal_configuration(path.c_str(), &p.config, &p.message);
        return p;
    }

    std::string directory;
    std::vector<parsed> results;
};

std::string key_bytes(const terminal_configuration& config, int code)
{
    // Key codes count down from -1 while the array counts up from 0: code -3 is element 2. The
    // text is built by length, so NUL bytes inside a key string survive, and a null pointer is
    // read as an empty string.
    const key_string& key = config.keys[-code - 1];
    return std::string(key.bytes ? key.bytes : "", static_cast<size_t>(key.length));
}

TEST_F(ConfigTest, ModeStringsAndEscapes)
{
    // PC mode: only the eob marker is present.
    parsed& pc = parse(pc_strings() + "0\n");
    ASSERT_EQ(pc.result, 0) << pc.message;
    EXPECT_TRUE(pc.config.description.pc_mode);
    EXPECT_STREQ(pc.config.description.strings[TS_EOB_MARKER], "[EOB]");

    // One present string besides the marker selects terminal mode.  GS 027
    // is ESC, GS 300 is 44 (modulo 256), and a string ends at its first NUL.
    std::string text = pc_strings();
    // Only the "~" is replaced and the line end stays, so there are still 19 lines. The string
    // read back ends at GS 000, which is why "hidden" is not expected.
    text.replace(0, 1, GS + "027[?1h" + GS + "300x" + GS + "000hidden");
    parsed& terminal = parse(text + "0\n");
    ASSERT_EQ(terminal.result, 0) << terminal.message;
    EXPECT_FALSE(terminal.config.description.pc_mode);
    EXPECT_EQ(std::string(terminal.config.description.strings[TS_INIT]), ESC + "[?1h,x");

    // An empty line is a present (empty) string, so it selects terminal mode.
    std::string empty_init = pc_strings();
    // Taking the "~" away leaves a bare line end: the string is present with no bytes, unlike an
    // absent one.
    empty_init.replace(0, 1, "");
    parsed& empty = parse(empty_init + "0\n");
    ASSERT_EQ(empty.result, 0) << empty.message;
    EXPECT_FALSE(empty.config.description.pc_mode);

    // CR LF line ends do not leave a CR in the strings.
    parsed& crlf = parse("~\r\n~\r\n" + pc_strings().substr(4) + "1\r\n" + ESC + "[A\r\n");
    ASSERT_EQ(crlf.result, 0) << crlf.message;
    // The two CR LF lines stand in for the two that substr(4) removed. A CR kept would show after
    // the "~" here, and would make the key string below four bytes instead of three.
    EXPECT_STREQ(crlf.config.description.strings[TS_RESET], "~");
    EXPECT_EQ(key_bytes(crlf.config, KEY_MOVE_UP), ESC + "[A");
}

TEST_F(ConfigTest, KeyStrings)
{
    // The count skips white space up to the first key string; key strings
    // keep NUL bytes and prefixes of one another.
    parsed& p = parse(pc_strings() + "  4 \n\n" +
                      lines({ESC, ESC + "[A", "a" + GS + "000b", ""}));
    ASSERT_EQ(p.result, 0) << p.message;
    EXPECT_EQ(p.config.key_count, 4);
    // GS 000 is one NUL byte in a key string and does not end it, unlike in a terminal string.
    EXPECT_EQ(key_bytes(p.config, -1), ESC);
    EXPECT_EQ(key_bytes(p.config, -2), ESC + "[A");
    EXPECT_EQ(key_bytes(p.config, -3), std::string("a\0b", 3));
    // The empty fourth line counts as a key string of no bytes; it is not skipped, though white
    // space before the first one is.
    EXPECT_EQ(p.config.keys[3].length, 0);
    EXPECT_EQ(p.config.pair_count, 0);

    parsed& none = parse(pc_strings() + "0\n");
    ASSERT_EQ(none.result, 0);
    EXPECT_EQ(none.config.key_count, 0);

    // 63 decoded bytes fit the match buffer; an escape counts as one byte.
    std::string longest;
    // Each escape takes four characters of the line but gives one byte: 62 of them and the "x" are
    // 249 characters, within the 511 of a line, and 63 bytes.
    for (int i = 0; i < 62; i++)
        longest += GS + "065";
    parsed& fits = parse(pc_strings() + "1\n" + longest + "x\n");
    ASSERT_EQ(fits.result, 0) << fits.message;
    EXPECT_EQ(fits.config.keys[0].length, 63);
}

TEST_F(ConfigTest, DuplicationSection)
{
    std::string keys = pc_strings() + "1\n" + ESC + "[A\n";
    struct {
        const char* name;
        std::string section;
        std::vector<std::string> pairs;
    } cases[] = {
        {"absent", "", {}},
        {"two pairs", lines({"2", "ab", GS + "127" + GS + "008"}), {"ab", "\x7f\x08"}},
        {"short second line", lines({"3", "xy", "z", "uv"}), {"xy"}},
        {"long second line", lines({"3", "xy", "uvw"}), {"xy"}},
        {"missing lines", lines({"5", "xy"}), {"xy"}},
        {"count not a number", lines({"many", "xy"}), {}},
        {"broken escape", lines({"2", GS + "12x", "xy"}), {}},
    };
    // A fault in this section does not refuse the file: the pairs before the first bad line are
    // kept and the rest dropped. With "xy", "z", "uv" only "xy" remains, though "uv" would be a
    // pair by itself.
    for (const auto& c : cases) {
        parsed& p = parse(keys + c.section);
        ASSERT_EQ(p.result, 0) << c.name << ": " << p.message;
        ASSERT_EQ(p.config.pair_count, static_cast<int>(c.pairs.size())) << c.name;
        for (size_t i = 0; i < c.pairs.size(); i++) {
            EXPECT_EQ(p.config.pairs[i].typed, static_cast<unsigned char>(c.pairs[i][0])) << c.name;
            EXPECT_EQ(p.config.pairs[i].replacement, static_cast<unsigned char>(c.pairs[i][1]))
                << c.name;
        }
    }
}

TEST_F(ConfigTest, RefusalsNameTheirCause)
{
    std::string nineteen = pc_strings();
    // Longer than the 511 characters a line may have, while key64 below fits its line but is one
    // byte over the 63 of a key string.
    std::string long_line(600, 'x');
    std::string key64;
    for (int i = 0; i < 64; i++)
        key64 += "k";
    struct {
        const char* name;
        std::string content;
        std::string message; // exact text, or the start of it when it ends in "..."
    } cases[] = {
        {"five lines", lines({"~", "~", "~", "~", "~"}), "Error reading configuration file.\r\n"},
        {"empty file", "", "Error reading configuration file.\r\n"},
        {"key strings missing", nineteen + "3\n" + ESC + "[A\n",
         "Error reading key strings from configuration file.\r\n"},
        {"count missing", nineteen,
         "The number of key strings is missing from the configuration file.\r\n"},
        {"count not a number", nineteen + "many\n",
         "The number of key strings is missing from the configuration file.\r\n"},
        {"count too large", nineteen + "129\n",
         "The configuration file lists 129 key strings; 0 to 128 are possible.\r\n"},
        {"count negative", nineteen + "-1\n",
         "The configuration file lists -1 key strings; 0 to 128 are possible.\r\n"},
        {"count absurd", nineteen + "99999999999999999999\n", "The configuration file lists ..."},
        {"long terminal line", long_line + "\n" + nineteen,
         "Line 1 of the configuration file is longer than 511 characters.\r\n"},
        {"long key line", nineteen + "2\nab\n" + long_line + "\n",
         "Line 22 of the configuration file is longer than 511 characters.\r\n"},
        {"key string of 64 bytes", nineteen + "2\nab\n" + key64 + "\n",
         "Key string 2 (move-down) of the configuration file is longer than 63 bytes.\r\n"},
        {"escape cut short", GS + "02\n" + nineteen,
         "Line 1 of the configuration file has a broken byte escape ..."},
        {"escape with a letter", nineteen + "1\n" + GS + "0a7\n",
         "Line 21 of the configuration file has a broken byte escape ..."},
    };
    for (const auto& c : cases) {
        parsed& p = parse(c.content);
        EXPECT_LT(p.result, 0) << c.name;
        size_t dots = c.message.find("...");
        if (dots == std::string::npos) {
            EXPECT_EQ(p.message, c.message) << c.name;
        } else {
            EXPECT_EQ(p.message.substr(0, dots), c.message.substr(0, dots)) << c.name;
        }
    }

    std::string missing = directory + "/none.kq";
    terminal_configuration config;
    std::string message;
    EXPECT_LT(parse_terminal_configuration(missing.c_str(), &config, &message), 0);
    EXPECT_EQ(message, "Can't open configuration file " + missing + ".\r\n");
}

TEST_F(ConfigTest, BinaryGarbageNeverCrashes)
{
    // Every byte value, NULs and line ends included, in every position.
    std::string garbage;
    unsigned seed = 12345;
    for (int i = 0; i < 20000; i++) {
        // Unsigned arithmetic wraps round without undefined behaviour. The byte is taken from bits
        // 16 to 23 because the low bits of such a generator repeat after a short period.
        seed = seed * 1103515245 + 12345;
        garbage += static_cast<char>((seed >> 16) & 0xff);
    }
    // The slices overlap: a start every 997 bytes with up to 3000 bytes each puts the same garbage
    // at different places in the file. The starts run from 0 to 19940, and the last slice has only
    // 60 bytes.
    for (size_t start = 0; start < garbage.size(); start += 997) {
        parsed& p = parse(garbage.substr(start, 3000));
        if (p.result < 0) {
            EXPECT_FALSE(p.message.empty());
        }
    }
    // The lengths are given because a string built from a literal alone would end at its first
    // NUL. These are raw NULs in the file, not escapes, and must be kept as well.
    std::string with_nuls = pc_strings() + "2\n" + std::string("\0\0", 2) + "\n" +
                            std::string("a\0", 2) + "\n";
    parsed& p = parse(with_nuls);
    ASSERT_EQ(p.result, 0) << p.message;
    EXPECT_EQ(key_bytes(p.config, -1), std::string("\0\0", 2));
    EXPECT_EQ(key_bytes(p.config, -2), std::string("a\0", 2));
}

TEST(ScreenSize, TextAndEnvironment)
{
    // 0 and an empty text both succeed with 0, which leaves the size open; 2000 is the largest
    // size taken. A sign, a leading space or a trailing letter refuses the text.
    struct {
        const char* text;
        bool ok;
        int value;
    } texts[] = {
        {"0", true, 0}, {"24", true, 24}, {"2000", true, 2000}, {"2001", false, 0},
        {"99999999999", false, 0}, {"", true, 0}, {"24x", false, 0}, {"-5", false, 0},
        {" 24", false, 0},
    };
    for (const auto& t : texts) {
        // Starts at a value no case expects, so a success that does not set it is noticed. After a
        // refusal the value is not looked at.
        int value = -1;
        EXPECT_EQ(parse_screen_size(t.text, &value), t.ok) << t.text;
        if (t.ok) {
            EXPECT_EQ(value, t.value) << t.text;
        }
    }

    struct {
        const char* value; // null: unset
        int size;
    } environment[] = {{"50", 50}, {nullptr, 0}, {"", 0}, {"abc", 0}, {"9999999", 0}};
    // An unset, empty, illegible or too large variable gives 0 rather than an error, the same as
    // no size at all.
    for (const auto& e : environment) {
        if (e.value)
            setenv("ROWS", e.value, 1);
        else
            unsetenv("ROWS");
        EXPECT_EQ(screen_size_from_environment("$ROWS"), e.size) << (e.value ? e.value : "unset");
    }
    setenv("COLS", "132", 1);
    EXPECT_EQ(screen_size_from_environment("$COLS"), 132);
    // Removed so that later tests in the same process do not take their screen size from here.
    unsetenv("ROWS");
    unsetenv("COLS");
}

TEST_F(ConfigTest, MissingSettingsFileIsCopiedFromPcSet)
{
    // The program path is state of the whole process, so a copy is kept and put back at the end
    // for the tests that follow.
    std::string saved_program = get_program_path();
    // The model pc.set is looked for beside the program, so this path decides which one is copied.
    // No program needs to exist there.
    set_program_path((directory + "/bin/kq").c_str());
    mkdir((directory + "/bin").c_str(), 0755);
    std::string model = "~/.kq.journal\nshell=$SHELL\nndefined=0\n";
    write_file(directory + "/bin/pc.set", model);
    std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", directory.c_str(), 1);

    char path[NAME_SIZE];
    std::string message;
    // Quoted, with "~/": created as a copy of the model.
    ASSERT_EQ(prepare_settings_file("\"~/mine.set\"", path, &message), 0) << message;
    EXPECT_EQ(std::string(path), directory + "/mine.set");
    EXPECT_EQ(read_file(path), model);

    // The user's own file: its directories made for the user alone, the
    // name taken as it is (a "$" in it is no variable).
    std::string user = directory + "/x$HOME/kq/kq.set";
    ASSERT_EQ(prepare_user_settings_file(user.c_str(), path, &message), 0) << message;
    EXPECT_EQ(std::string(path), user);
    EXPECT_EQ(read_file(user), model);
    struct stat made;
    ASSERT_EQ(stat((directory + "/x$HOME/kq").c_str(), &made), 0);
    // The mask leaves only the permission bits, since st_mode also holds the file type; 0700 is
    // access for the owner alone.
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    write_file(user, "mine\n");
    ASSERT_EQ(prepare_user_settings_file(user.c_str(), path, &message), 0);
    EXPECT_EQ(read_file(user), "mine\n");

    // An existing file is left as it is.
    write_file(directory + "/own.set", "journal\n");
    std::string own = directory + "/own.set";
    ASSERT_EQ(prepare_settings_file(own.c_str(), path, &message), 0);
    EXPECT_EQ(read_file(own), "journal\n");

    // Without a model the new file is empty.
    unlink((directory + "/bin/pc.set").c_str());
    std::string fresh = directory + "/fresh.set";
    ASSERT_EQ(prepare_settings_file(fresh.c_str(), path, &message), 0);
    struct stat status;
    ASSERT_EQ(stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);

    // A dangling symbolic link is never written through.
    std::string link = directory + "/link.set";
    ASSERT_EQ(symlink((directory + "/target.set").c_str(), link.c_str()), 0);
    ASSERT_EQ(prepare_settings_file(link.c_str(), path, &message), 0);
    EXPECT_NE(access((directory + "/target.set").c_str(), F_OK), 0);

    // Cannot fit in path, which holds NAME_SIZE bytes; the name is refused with a message rather
    // than cut.
    std::string too_long(NAME_SIZE + 10, 'n');
    EXPECT_LT(prepare_settings_file(too_long.c_str(), path, &message), 0);
    EXPECT_FALSE(message.empty());

    set_program_path(saved_program.c_str());
    setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(ConfigTest, StartUpSizesTheScreenAndInstallsTheKeys)
{
    std::string saved_program = get_program_path();
    // Makes pc.set in the test's directory the model that start_display copies for the missing
    // settings file.
    set_program_path((directory + "/kq").c_str());
    write_file(directory + "/pc.set", "~/.kq.journal\n");
    std::string configuration = directory + "/start.kq";
    write_file(configuration, pc_strings() + "2\n" + ESC + "[A\n" + ESC + "[B\n");
    std::string settings = directory + "/user.set";
    // A size of "0" means not given. It falls to the variable, and without one to 24 rows and 80
    // columns, as the third case shows for the rows and the first for the columns.
    struct {
        const char* rows_variable; // null: unset
        const char* rows_text;
        const char* columns_text;
        int rows;
        int columns;
    } cases[] = {
        {"50", "0", "0", 50, 80},   // the environment supplies what was not given
        {"50", "30", "0", 30, 80},  // a size given wins over the environment
        {nullptr, "0", "100", 24, 100},
    };
    for (const auto& c : cases) {
        if (c.rows_variable)
            setenv("ROWS", c.rows_variable, 1);
        else
            unsetenv("ROWS");
        unsetenv("COLS");
        reset_for_test();
        // Removed in each round, so the file checked below was created by this start and not by
        // the one before.
        unlink(settings.c_str());
        char settings_file[NAME_SIZE] = "";
        startup_plan plan;
        plan.configuration_file = configuration;
        plan.settings_file = settings;
        plan.user_settings = false;
        plan.settings_storable = true;
        plan.rows_text = c.rows_text;
        plan.columns_text = c.columns_text;
        plan.first_specification = 5;
        start_display(plan, settings_file);
        EXPECT_EQ(std::string(settings_file), settings);
        EXPECT_EQ(display.rows, c.rows) << c.rows_text;
        EXPECT_EQ(display.columns, c.columns) << c.columns_text;
        EXPECT_TRUE(terminal.pc_mode);
        EXPECT_EQ(read_file(settings), "~/.kq.journal\n");
    }
    unsetenv("ROWS");

    // The keys of the file now come from the console.
    console_memory_queue_keys(ESC + "[B" + ESC + "[A");
    // Key codes are negative, so the type must be signed. The bytes queued are the file's second
    // key string and then its first, so move-down is read before move-up.
    signed char key = 0;
    EXPECT_EQ(read_key(&key), 1);
    EXPECT_EQ(key, KEY_MOVE_DOWN);
    EXPECT_EQ(read_key(&key), 1);
    EXPECT_EQ(key, KEY_MOVE_UP);

    reset_for_test();
    set_program_path(saved_program.c_str());
}

// ---------------------------------------------------------------------------
// The real program

// The real program with these arguments, without a terminal.
e2e::program_result run_kq(const std::vector<std::string>& arguments)
{
    e2e::program_run run;
    run.argv = {KQ_BINARY};
    run.argv.insert(run.argv.end(), arguments.begin(), arguments.end());
    return e2e::run_program(run);
}

TEST_F(ConfigTest, ProgramEndsWithTheMessageAndStatus255)
{
    std::string good = directory + "/good.kq";
    write_file(good, pc_strings() + "0\n");
    std::string short_file = directory + "/short.kq";
    write_file(short_file, "~\n~\n");
    std::string few_keys = directory + "/few.kq";
    write_file(few_keys, pc_strings() + "3\n" + ESC + "[A\n");
    std::string too_many = directory + "/many.kq";
    write_file(too_many, pc_strings() + "500\n");
    std::string missing = directory + "/missing.kq";
    std::string settings = directory + "/kq.set";
    write_file(settings, "~/.kq.journal\n");
    struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{good, settings, "99999", "80"},
         "Number of screen lines is illegible (specified as 99999).\r\n"},
        {{good, settings, "24", "2001"},
         "Number of screen columns is illegible (specified as 2001).\r\n"},
        // Empty sizes are the terminal's size: the program gets as far as
        // reading a key, and there is no terminal here.
        {{good, settings, "", ""}, "No terminal to read keys from.\r\n"},
        {{missing, settings, "24", "80"}, "Can't open configuration file " + missing + ".\r\n"},
        {{short_file, settings, "24", "80"}, "Error reading configuration file.\r\n"},
        {{few_keys, settings, "24", "80"}, "Error reading key strings from configuration file.\r\n"},
        {{too_many, settings, "24", "80"},
         "The configuration file lists 500 key strings; 0 to 128 are possible.\r\n"},
    };
    for (const auto& c : cases) {
        e2e::program_result r = run_kq(c.arguments);
        EXPECT_EQ(r.status, 255) << c.output;
        EXPECT_EQ(r.output, c.output);
    }
}

// ---------------------------------------------------------------------------
// The shipped files

bool is_keypad_sequence(const std::string& s, size_t at)
{
    // Three bytes are needed: ESC, "O" and a final one. The size check keeps s[at + 2] inside the
    // string when it ends right after the "O".
    if (s.compare(at, 2, ESC + "O") != 0 || at + 2 >= s.size())
        return false;
    char c = s[at + 2];
    // In application mode the keypad's digits send "p" to "y", and its other keys the letters
    // listed. The "P" to "S" of PF1 to PF4 and the "A" to "D" of the arrows do not count.
    return (c >= 'p' && c <= 'y') || c == 'l' || c == 'm' || c == 'n' || c == 'M' || c == 'k';
}

bool uses_keypad(const std::string& s)
{
    // Every position is tried, since the sequence may come second, after a prefix such as gold.
    for (size_t i = 0; i < s.size(); i++)
        if (is_keypad_sequence(s, i))
            return true;
    return false;
}

// Extra keys that pc.set gives a definition, as unsigned key codes.
std::set<int> defined_keys(const std::string& settings)
{
    std::set<int> keys;
    size_t at = settings.find("ndefined=");
    if (at == std::string::npos)
        return keys;
    std::istringstream in(settings.substr(at + 9));
    int count = 0;
    in >> count;
    for (int i = 0; i < count; i++) {
        unsigned key = 0;
        int steps = 0;
        in >> std::hex >> key >> std::dec >> steps;
        // A definition is its key in hexadecimal, its number of steps in decimal and two
        // hexadecimal numbers for each step. These must be read past to arrive at the next key: 3
        // steps mean 6 numbers.
        for (int s = 0; s < 2 * steps; s++) {
            unsigned ignored;
            in >> std::hex >> ignored;
        }
        keys.insert(static_cast<int>(key));
    }
    return keys;
}

TEST_F(ConfigTest, ShippedFilesKeepTheirRules)
{
    const std::string data = std::string(KQ_SOURCE_DIR) + "/data/";
    std::string settings = read_file(data + "pc.set");
    EXPECT_EQ(settings.substr(0, settings.find('\n')), "~/.kq.journal");
    EXPECT_NE(settings.find("\nshell=$SHELL\n"), std::string::npos);
    std::set<int> defined = defined_keys(settings);

    // Bytes the editing loop and the input line read as their own keys,
    // and tab, which is text.
    const std::string loop_bytes = "\x08\x09\x0a\x0b\x0d\x15\x17\x18\x1a\x1e\x1f\x7f";
    // Filled from pc.kq, which comes first in the loop; the other two files must list the same
    // keys in the same order, so that a definition in pc.set means the same key with all three.
    std::vector<std::string> first_keys;
    for (const char* name : {"pc.kq", "vt100.kq", "xterm.kq"}) {
        std::string path = data + name;
        terminal_configuration config;
        std::string message;
        ASSERT_EQ(parse_terminal_configuration(path.c_str(), &config, &message), 0)
            << name << ": " << message;
        EXPECT_EQ(config.description.pc_mode, std::string(name) == "pc.kq") << name;
        EXPECT_STREQ(config.description.strings[TS_EOB_MARKER], "[EOB]");
        if (!config.description.pc_mode) {
            std::string init = config.description.strings[TS_INIT];
            // ESC = turns the keypad's application mode on, and the ESC > required of the reset
            // string turns it off again, so that the terminal is not left in it.
            EXPECT_NE(init.find(ESC + "="), std::string::npos) << name;
            EXPECT_NE(init.find(ESC + "[?1035l"), std::string::npos) << name;
            EXPECT_NE(std::string(config.description.strings[TS_RESET]).find(ESC + ">"),
                      std::string::npos) << name;
        }

        std::vector<std::string> keys;
        for (int i = 0; i < config.key_count; i++)
            keys.push_back(key_bytes(config, -(i + 1)));
        if (first_keys.empty())
            first_keys = keys;
        EXPECT_EQ(keys, first_keys) << name << " has other keys than pc.kq";

        // Every keypad command has a key of its own that needs no keypad.
        ASSERT_GE(config.key_count, KEYPAD_KEYS) << name;
        for (int code = -1; code >= -KEYPAD_KEYS; code--) {
            std::string key = keys[static_cast<size_t>(-code - 1)];
            EXPECT_FALSE(key.empty()) << name << ": " << key_name(code);
            EXPECT_FALSE(uses_keypad(key)) << name << ": " << key_name(code);
        }
        std::set<std::string> distinct;
        for (size_t i = 0; i < keys.size(); i++) {
            const std::string& key = keys[i];
            const char* what = key_name(-static_cast<int>(i) - 1);
            // insert reports false for a string already in the set: two equal key strings could
            // not be told apart when typed.
            EXPECT_TRUE(distinct.insert(key).second) << name << ": " << what << " twice";
            // No key takes a byte the editing loop needs.
            EXPECT_EQ(loop_bytes.find(key[0]), std::string::npos) << name << ": " << what;
            // Only gold begins longer key strings: any other prefix would
            // swallow the key after it until one more byte arrives.
            for (size_t j = 0; j < keys.size(); j++) {
                // compare looks at only as many bytes of key j as key i has, so a match means that
                // key i is its beginning. Equal strings match as well.
                if (j != i && keys[j].compare(0, key.size(), key) == 0) {
                    EXPECT_EQ(-static_cast<int>(i) - 1, KEY_GOLD)
                        << name << ": " << what << " begins " << key_name(-static_cast<int>(j) - 1);
                }
            }
            // Every extra key is bound by a definition of pc.set.
            int code = -static_cast<int>(i) - 1;
            if (code < -KEYPAD_KEYS) {
                // pc.set writes a key code as an unsigned byte, so the negative code is folded the
                // same way: -40 & 0xff is 216, or d8.
                EXPECT_EQ(defined.count(code & 0xff), 1u) << name << ": " << what;
            }
        }
        // Besides the extra keys, gold U and gold R (undo and redo).
        EXPECT_EQ(defined.size(), keys.size() - KEYPAD_KEYS + 2);
        // The set counts each key at most once, so the sum is 2 only if both are defined. Together
        // with the size above, this leaves no room for a definition of a key that the file does
        // not list.
        EXPECT_EQ(defined.count(KEY_GOLD_U & 0xff) + defined.count(KEY_GOLD_R & 0xff), 2u);
        free_terminal_configuration(&config);
    }
}

} // namespace
