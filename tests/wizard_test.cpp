// The configuration wizard: the key lines it writes read back into the
// same key strings; the defaults it offers come from the terminal's
// terminfo entry in the shipped layout; and the whole dialogue, run in a
// pseudo-terminal for xterm and for screen with Return at every key,
// writes a configuration with which the editor's keys work.
#include "keyboard/keyboard.h"

#include "tests/support/e2e.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string source_strings(void)
{
    std::vector<std::string> lines = lines_of(file_text(KQ_SOURCE_DIR "/data/xterm.kq"));
    std::string text;
    for (int i = 0; i < 19; i++)
        text += lines[static_cast<size_t>(i)] + "\n";
    return text;
}

TEST(Wizard, KeyLinesReadBackIntoTheSameStrings)
{
    const std::vector<std::string> keys = {
        "\033[A", std::string(1, '\b'), "\xb8", std::string("a\0b", 3), "\x1d", " x\x7f",
        "\033OP\033[2~", std::string(16, 'k'), "\n\r\t", "\xff\x80",
    };
    EXPECT_EQ(configuration_key_line("\033[A", 3), "\033[A");
    EXPECT_EQ(configuration_key_line("\b", 1), "\x1d" "008");
    EXPECT_EQ(configuration_key_line("\xb8", 1), "\x1d" "184");
    std::string text = source_strings() + std::to_string(keys.size()) + "\n";
    for (const std::string& k : keys)
        text += configuration_key_line(k.data(), static_cast<int>(k.size())) + "\n";
    text += "2\n" + configuration_key_line("\x1b" "a", 2) + "\n" +
            configuration_key_line("\x8f\x01", 2) + "\n";
    std::string path = testing::TempDir() + "wizard-round-trip.kq";
    std::ofstream(path, std::ios::binary) << text;

    terminal_configuration config = {};
    std::string message;
    ASSERT_EQ(parse_terminal_configuration(path.c_str(), &config, &message), 0) << message;
    ASSERT_EQ(config.key_count, static_cast<int>(keys.size()));
    for (size_t i = 0; i < keys.size(); i++)
        EXPECT_EQ(std::string(config.keys[i].bytes ? config.keys[i].bytes : "",
                              static_cast<size_t>(config.keys[i].length)),
                  keys[i])
            << "key " << i;
    ASSERT_EQ(config.pair_count, 2);
    free_terminal_configuration(&config);
    remove(path.c_str());
}

// On xterm the defaults are the shipped configuration's own keypad keys;
// on screen Home, End and the function keys are screen's.
TEST(Wizard, DefaultsAreTheTerminalsOwnStrings)
{
    std::vector<std::string> shipped = lines_of(file_text(KQ_SOURCE_DIR "/data/pc.kq"));
    char gold[17];
    int gold_length = wizard_default_key(18, "xterm", nullptr, 0, gold, sizeof gold);
    ASSERT_EQ(std::string(gold, static_cast<size_t>(gold_length)), "\033OP");
    for (int i = 0; i < KEYPAD_KEYS; i++) {
        char key[17];
        int length = wizard_default_key(i, "xterm", gold, gold_length, key, sizeof key);
        EXPECT_EQ(configuration_key_line(key, length), shipped[static_cast<size_t>(20 + i)])
            << key_name(-(i + 1));
    }
    struct expected {
        int index;
        const char* bytes;
    } screen[] = {
        {0, "\033[A"}, {3, "\033[D"}, {4, "\x10"}, {15, "\033[3~"}, {18, "\033OP"},
        {22, "\033OP\033[1~"}, {24, "\033OP\033[4~"}, {29, "\033OP\033[15~"},
    };
    for (const expected& e : screen) {
        char key[17];
        int length = wizard_default_key(e.index, "screen", "\033OP", 3, key, sizeof key);
        EXPECT_EQ(std::string(key, static_cast<size_t>(length)), e.bytes) << e.index;
    }
    char key[17];
    EXPECT_EQ(wizard_default_key(0, "no-such-terminal-kq", nullptr, 0, key, sizeof key), 0);
    EXPECT_EQ(wizard_default_key(4, "no-such-terminal-kq", nullptr, 0, key, sizeof key), 1)
        << "a control key is the same on every terminal";
}

// "-z" for one terminal: the default source, a new name, no extra keys,
// Return at every key; then the editor started with the new file edits.
void run_wizard_for(const std::string& term)
{
    std::string new_path;
    {
        e2e::launch_options options;
        options.environment = {"TERM=" + term};
        options.screen_dump = false;
        e2e::session s(options);
        ASSERT_TRUE(s.start({"-z"}));
        EXPECT_TRUE(e2e::on_screen(s, "The following configuration files already exist:"))
            << s.screen_picture();
        EXPECT_TRUE(e2e::on_screen(s, "copy terminal control strings from?[e2e]"))
            << s.screen_picture();
        s.send_keys("return");
        s.settle();
        EXPECT_TRUE(e2e::on_screen(s, "What name do you want for the new configuration file?"))
            << s.screen_picture();
        s.send_keys("\"made\" return");
        s.settle();
        s.send_keys("return");
        s.settle();
        s.send_keys("return");
        s.settle();
        EXPECT_TRUE(e2e::on_screen(s, "Press the 'move-up' key, and then hit RETURN: [ESC [ A]"))
            << s.screen_picture();
        // A key that sends bytes and then control-C is asked again.
        s.send_bytes("xy\003\r");
        s.settle();
        EXPECT_TRUE(e2e::on_screen(s, "Press the 'move-up' key, and then hit RETURN: "))
            << s.screen_picture();
        for (int i = 0; i < KEYPAD_KEYS; i++) {
            s.send_bytes("\r");
            s.settle();
        }
        EXPECT_EQ(s.wait_exit(), 0);
        new_path = s.path("../harness/made.kq");
        std::string made = file_text(new_path);
        std::string source = file_text(s.path("../harness/e2e.kq"));
        std::vector<std::string> made_lines = lines_of(made), source_lines = lines_of(source);
        ASSERT_EQ(made_lines.size(), 19u + 1u + KEYPAD_KEYS) << made;
        for (size_t i = 0; i < 19; i++)
            EXPECT_EQ(made_lines[i], source_lines[i]);
        EXPECT_EQ(made_lines[19], "44");
        // Keep the file for the editor's run.
        std::ofstream(testing::TempDir() + "made-" + term + ".kq", std::ios::binary) << made;
    }
    e2e::launch_options options;
    options.environment = {"TERM=" + term};
    options.configuration = testing::TempDir() + "made-" + term + ".kq";
    e2e::session s(options);
    s.write_file("a.txt", "one\ntwo\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_keys(s, "move-down move-to-end-of-line \"!\" move-up delete-line gold move-left");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    // delete-line at the end of the first line takes its line end.
    EXPECT_EQ(s.read_file("a.txt"), "onetwo!\n");
    remove(options.configuration.c_str());
}

TEST(WizardEndToEnd, ReturnAtEveryKeyMakesAWorkingConfigurationForXterm)
{
    run_wizard_for("xterm");
}

TEST(WizardEndToEnd, ReturnAtEveryKeyMakesAWorkingConfigurationForScreen)
{
    run_wizard_for("screen");
}

} // namespace
