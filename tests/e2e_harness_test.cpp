// The end-to-end harness itself: key names to bytes through the test
// configurations, and a scripted stand-in program in the pseudo-terminal that
// proves the terminal size, the emulated screen, the bytes typed, the exit
// status, the shadow comparison (matching and not), the time-outs and the
// clean-up; and the real kq binary's banner on the emulated screen.
#include "tests/support/e2e.h"
#include "keyboard/keyboard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

const std::string FAKE = std::string(KQ_SOURCE_DIR) + "/tests/support/fake_tty_program.sh";

e2e::launch_options fake_program(const std::string& status, const std::string& mode)
{
    e2e::launch_options options;
    options.program = "/bin/sh";
    options.arguments = {FAKE, status, "bytes.hex", mode};
    options.rows = 10;
    options.columns = 40;
    return options;
}

std::string hex_of(const std::string& bytes)
{
    std::string out;
    char hex[4];
    for (unsigned char c : bytes) {
        snprintf(hex, sizeof hex, "%02x ", c);
        out += hex;
    }
    return out;
}

} // namespace

TEST(E2eHarness, KeyNamesBecomeConfiguredBytes)
{
    e2e::session s; // not started: only the key table is used
    struct {
        const char* keys;
        std::string bytes;
    } cases[] = {
        {"gold", "\x1bOP"},
        {"gold 5 move-down", "\x1bOP5\x1b[B"},
        {"move-up move-left", "\x1b[A\x1b[D"},
        {"enter-command", "\x1bOP\x1bOw"},
        {"gold-gold", "\x1bOP\x1bOP"},
        {"scroll-left", "\x1b[19~"},
        {"extra-key-1", "\x1b[20~"},
        {"gold-A gold-z", "\x1bOPA\x1bOPZ"},
        {"^A return tab escape delete backspace space", "\x01\r\t\x1b\x7f\x7f "},
        {"^@ ^_ a ~", std::string("\0\x1f" "a~", 4)},
        {"move-right*3 x*2", "\x1b[C\x1b[C\x1b[Cxx"},
        {"\"hello world\" \"a\\\"b\\\\\" \"\\xe9\\r\"*2", "hello worlda\"b\\\xe9\r\xe9\r"},
    };
    for (auto& c : cases)
        EXPECT_EQ(s.key_bytes(c.keys), c.bytes) << c.keys;
    EXPECT_NONFATAL_FAILURE(s.key_bytes("move-sideways"), "unknown key name");
    EXPECT_NONFATAL_FAILURE(s.key_bytes("extra-key-5"), "has no string");
    EXPECT_NONFATAL_FAILURE(s.key_bytes("\"open"), "unterminated");
}

// The journal's form of a key string: "gold" and its digits become the
// count of the next key, a gold letter its code, a text byte from 212 up
// "special-insert" with the byte's negative value.
TEST(E2eHarness, KeyStringsAsJournalPairs)
{
    struct {
        const char* keys;
        const char* pairs; // null: refused
    } cases[] = {
        {"a return", "61 1 d 1 "},
        {"move-up*2 enter-command", "ff 1 ff 1 e2 1 "},
        {"gold 1 5 move-down gold 3 \"!\"", "fe f 21 3 "},
        {"gold 0 delete-character", "f0 0 "},
        {"gold q gold-B", "90 1 81 1 "},
        {"\"\\xe6\\x80\"", "e6 ffffffe6 80 1 "},
        {"gold", nullptr},
        {"gold 3", nullptr},
        {"gold move-up", nullptr},
    };
    for (auto& c : cases) {
        std::string pairs, error;
        bool ok = e2e::journal_pairs(c.keys, &pairs, &error);
        EXPECT_EQ(ok, c.pairs != nullptr) << c.keys << ": " << error;
        if (ok && c.pairs) {
            EXPECT_EQ(pairs, c.pairs) << c.keys;
        }
    }
}

TEST(E2eHarness, TestConfigurationsShareUnambiguousKeys)
{
    std::vector<std::string> terminal, pc;
    ASSERT_TRUE(e2e::read_key_strings(std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq", &terminal));
    ASSERT_TRUE(e2e::read_key_strings(std::string(KQ_SOURCE_DIR) + "/tests/data/e2e-pc.kq", &pc));
    EXPECT_EQ(terminal, pc);
    ASSERT_GE(terminal.size(), 45u); // every keypad command has a string
    const std::string& gold = terminal[19];
    for (size_t i = 1; i < terminal.size(); i++) {
        ASSERT_FALSE(terminal[i].empty()) << i;
        for (size_t j = 1; j < terminal.size(); j++) {
            if (i == j)
                continue;
            EXPECT_NE(terminal[i], terminal[j]) << i << " " << j;
            // Only the gold key begins longer key strings (its combinations).
            if (terminal[j].compare(0, terminal[i].size(), terminal[i]) == 0) {
                EXPECT_EQ(terminal[i], gold) << i << " is a prefix of " << j;
            }
        }
    }
    EXPECT_EQ(e2e::key_code("move-up"), -1);
    EXPECT_EQ(e2e::key_code("scroll-left"), -44);
    EXPECT_EQ(e2e::key_code("extra-key-58"), -102);
    EXPECT_EQ(e2e::key_code("gold-Z"), -103);
    EXPECT_EQ(e2e::key_code("gold-A"), -128);
    EXPECT_EQ(e2e::key_code("return"), 13);
    EXPECT_EQ(e2e::key_code("extra-key-59"), 1000);
}

// The harness reads the configurations on its own, so that a fault in the
// editor's reader shows as a test failure instead of being sent along; the two
// readers and the two key-name tables must agree.
TEST(E2eHarness, HarnessAndEditorReadTheConfigurationsAlike)
{
    for (const char* name : {"e2e.kq", "e2e-pc.kq"}) {
        std::string path = std::string(KQ_SOURCE_DIR) + "/tests/data/" + name;
        std::vector<std::string> harness;
        ASSERT_TRUE(e2e::read_key_strings(path, &harness));
        terminal_configuration editor;
        std::string message;
        ASSERT_EQ(parse_terminal_configuration(path.c_str(), &editor, &message), 0) << message;
        EXPECT_EQ(editor.description.pc_mode, std::string(name) == "e2e-pc.kq") << name;
        ASSERT_EQ(editor.key_count + 1, static_cast<int>(harness.size())) << name;
        for (int i = 0; i < editor.key_count; i++)
            EXPECT_EQ(std::string(editor.keys[i].bytes ? editor.keys[i].bytes : "",
                                  static_cast<size_t>(editor.keys[i].length)),
                      harness[static_cast<size_t>(i) + 1])
                << name << " key " << i + 1;
        free_terminal_configuration(&editor);
    }
    for (int code = -128; code < 128; code++)
        EXPECT_EQ(e2e::key_code(key_name(code)), code) << key_name(code);
}

TEST(E2eHarness, ScriptedProgramInPseudoTerminal)
{
    e2e::session s(fake_program("3", "match"));
    ASSERT_TRUE(s.start());
    e2e::run_steps(s, {
        {"", {{1, "Size 10 40"}, {3, "    REV plain"}, {5, "Read 0 last none"}}, 6, 10},
        {"a space", {{5, "Read 2 last 20"}}, 6, 10},
        {"move-up", {{-6, "Read 5 last 41"}}},
    });
    EXPECT_TRUE(s.cell_reverse(3, 5));
    EXPECT_TRUE(s.cell_reverse(3, 7));
    EXPECT_FALSE(s.cell_reverse(3, 8));
    EXPECT_EQ(s.cell_char(4, 1), 0xE9); // a Latin-1 byte is one character
    EXPECT_EQ(s.cell_char(4, 2), 't');
    EXPECT_EQ(s.row_cells(4).size(), 40u);
    EXPECT_EQ(s.bells(), 1);
    EXPECT_TRUE(s.running());

    s.send_keys("gold 1 \"\\xff\" q");
    EXPECT_EQ(s.wait_exit(), 3);
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.read_file("bytes.hex"), hex_of(s.key_bytes("a space move-up gold 1 \"\\xff\" q")));
}

TEST(E2eHarness, ShadowMismatchOrAbsenceFailsTheTest)
{
    e2e::launch_options options = fake_program("0", "mismatch");
    options.grace_ms = 100;
    {
        e2e::session s(options);
        ASSERT_TRUE(s.start());
        EXPECT_NONFATAL_FAILURE(s.expect_screen_matches_shadow(),
                                "row 4 column 2: screen 't' normal, shadow 'T' normal");
        EXPECT_NONFATAL_FAILURE(s.expect_screen_matches_shadow(),
                                "cursor: screen row 6 column 10, shadow row 6 column 9");
        EXPECT_NONFATAL_FAILURE(s.expect_rows({{1, "Size 10"}}), "expected \"Size 10\"");
        s.expect_rows({{1, "Size 10", true}});
        s.send_keys("q");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    options.arguments[3] = "none";
    e2e::session s(options);
    ASSERT_TRUE(s.start());
    EXPECT_NONFATAL_FAILURE(s.expect_screen_matches_shadow(), "wrote no screen dump");
}

TEST(E2eHarness, FailuresFailTheTestWithoutHangingOrLeavingProcesses)
{
    e2e::launch_options missing;
    missing.program = "/nonexistent/program";
    e2e::session absent(missing);
    EXPECT_NONFATAL_FAILURE(absent.start(), "cannot run /nonexistent/program");

    pid_t group = -1;
    {
        e2e::launch_options options = fake_program("0", "match");
        options.timeout_ms = 300;
        e2e::session s(options);
        ASSERT_TRUE(s.start());
        group = s.pid();
        EXPECT_NONFATAL_FAILURE(s.wait_exit(), "did not exit within");
    }
    // The script and the dd it was waiting in are gone with the session.
    // (A program waiting in a child of its own is settled by the quiet time.)
    EXPECT_EQ(kill(-group, 0), -1);
    EXPECT_EQ(errno, ESRCH);

    e2e::program_run sleeper;
    sleeper.argv = {"/bin/sh", "-c", "sleep 30 & sleep 30"};
    sleeper.timeout_ms = 300;
    e2e::program_result slept;
    EXPECT_NONFATAL_FAILURE(slept = e2e::run_program(sleeper), "did not end within");
    EXPECT_EQ(slept.status, -1);

    e2e::launch_options flood;
    flood.program = "/bin/sh";
    flood.arguments = {"-c", "while :; do echo busy; done"};
    flood.timeout_ms = 300;
    e2e::session s(flood);
    EXPECT_NONFATAL_FAILURE(s.start(), "did not settle within");
}

// The editor waits for keys in a read of the terminal, which the harness
// sees: no settle needs the quiet time, on a screen that changes or not.
TEST(E2eHarness, KqWaitingForAKeyIsSeenAtOnce)
{
    for (const char* configuration : {"e2e.kq", "e2e-pc.kq"}) {
        SCOPED_TRACE(configuration);
        e2e::launch_options options;
        options.configuration = configuration;
        e2e::session s(options);
        s.write_file("a.txt", "one\ntwo\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::run_steps(s, {
            {"move-down \"x\"", {{3, "xtwo"}}, 3, 2},
            {"move-down*5", {}, 4, 1},
            {"^Z", {{-1, "Command>", true}}},
        }, e2e::pace::key_by_key);
        EXPECT_EQ(s.quiet_settles(), 0);
        s.send_keys("\"quit\" return \"y\" return");
        EXPECT_EQ(s.wait_exit(), 0);
    }
}

TEST(E2eHarness, KqVersionBannerOnTheTerminal)
{
    e2e::launch_options options;
    options.configuration_arguments = false;
    options.arguments = {"-v"};
    options.screen_dump = false;
    e2e::session s(options);
    s.start();
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.row_text(1), "");
    EXPECT_EQ(s.row_text(2), "This is KQ version 1.6");
}
