// The shipped key map in-process: every row of data/keymap.txt decodes
// through the shipped pc.kq to the key it names, and that key does the
// command the row names (directly, or through its definition in the shipped
// pc.set); xterm.kq and vt100.kq send the same keys; every keypad command is
// reachable without a numeric keypad; no key string of the configurations,
// alone or after gold, gives a key that types a byte; and escape sequences
// that name no key give nothing but the bell.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string DATA = std::string(KQ_SOURCE_DIR) + "/data/";

std::string typed;
size_t typed_at;

int typed_byte(void)
{
    return typed_at < typed.size() ? static_cast<unsigned char>(typed[typed_at++]) : 'Z';
}

bool typed_waiting(int)
{
    return typed_at < typed.size();
}

struct keymap_row {
    std::string section; // the heading the row is under
    std::string key;     // as labelled
    std::string bytes;   // what it sends
    std::string command; // the keypad command, or "extra-key-N = elements"
};

// "ESC [ 1 ~", "^A": the bytes a row's Sends column stands for.
std::string bytes_of(const std::string& sends)
{
    std::istringstream words(sends);
    std::string word, bytes;
    while (words >> word) {
        if (word == "ESC")
            bytes += '\x1b';
        else if (word.size() == 2 && word[0] == '^')
            bytes += static_cast<char>(word[1] - 64);
        else
            bytes += word;
    }
    return bytes;
}

// Columns are separated by two blanks or more.
std::vector<std::string> columns_of(const std::string& line)
{
    std::vector<std::string> columns;
    size_t at = 0;
    while (at < line.size()) {
        size_t gap = line.find("  ", at);
        std::string column = line.substr(at, gap == std::string::npos ? std::string::npos : gap - at);
        columns.push_back(column);
        if (gap == std::string::npos)
            break;
        at = line.find_first_not_of(' ', gap);
        if (at == std::string::npos)
            break;
    }
    return columns;
}

std::vector<keymap_row> keymap_rows(void)
{
    std::istringstream text(read_whole_file(DATA + "keymap.txt"));
    std::vector<keymap_row> rows;
    std::string line, section, previous;
    bool in_table = false;
    while (std::getline(text, line)) {
        if (line.rfind("Key ", 0) == 0 && line.find("Sends") != std::string::npos) {
            in_table = true;
            section = previous;
            continue;
        }
        if (!line.empty() && line.back() == ':')
            previous = line;
        if (line.empty()) {
            in_table = false;
            continue;
        }
        if (!in_table)
            continue;
        std::vector<std::string> c = columns_of(line);
        EXPECT_EQ(c.size(), 3u) << line;
        if (c.size() == 3)
            rows.push_back({section, c[0], bytes_of(c[1]), c[2]});
    }
    return rows;
}

class ShippedKeys : public clean_state_test {
protected:
    void SetUp() override
    {
        clean_state_test::SetUp();
        terminal_configuration config;
        std::string message;
        ASSERT_EQ(parse_terminal_configuration((DATA + "pc.kq").c_str(), &config, &message), 0)
            << message;
        install_key_tree(&config);
        free_terminal_configuration(&config);
        set_key_byte_source(typed_byte);
        set_key_wait_source(typed_waiting);
        set_settings_file((DATA + "pc.set").c_str());
        read_settings_file(-1);
    }
    // The keys the bytes give before any definition plays (as when "^K"
    // asks for the key to define), read while bytes are left to decode: a
    // gold prefix at the end waits for more and gives no key.
    std::vector<int> keys_of(const std::string& bytes)
    {
        typed = bytes;
        typed_at = 0;
        std::vector<int> keys;
        while (typed_at < typed.size() || keyboard.replay_next < keyboard.replay_length) {
            signed char key = 0;
            definitions.choosing_key = true;
            int count = read_key(&key);
            definitions.choosing_key = false;
            keys.push_back(key == KEY_SPECIAL_INSERT && count < 0 ? 'T' : key);
        }
        return keys;
    }
};

std::string elements_of(int code)
{
    const key_definition* d = def_of(static_cast<signed char>(code));
    if (!d)
        return "";
    char text[1024];
    def_describe(d, text, sizeof text);
    std::string line = text;
    return line.substr(line.find(" =") + 2);
}

} // namespace

TEST_F(ShippedKeys, EveryRowOfTheKeyMapDoesItsCommand)
{
    std::vector<keymap_row> rows = keymap_rows();
    ASSERT_GT(rows.size(), 100u);
    for (const keymap_row& row : rows) {
        SCOPED_TRACE(row.key + " (" + row.section + ")");
        if (row.command == "gold") {
            // Gold takes the digits after it as the count of the next key.
            typed = row.bytes + "5x";
            typed_at = 0;
            signed char key = 0;
            EXPECT_EQ(read_key(&key), 5);
            EXPECT_EQ(key, 'x');
            continue;
        }
        std::vector<int> keys = keys_of(row.bytes);
        ASSERT_EQ(keys.size(), 1u);
        size_t equals = row.command.find(" = ");
        if (equals == std::string::npos) {
            EXPECT_EQ(key_name(keys[0]), row.command);
            EXPECT_EQ(def_of(static_cast<signed char>(keys[0])), nullptr);
        } else {
            EXPECT_EQ(key_name(keys[0]), row.command.substr(0, equals));
            EXPECT_EQ(elements_of(keys[0]), row.command.substr(equals + 2));
        }
    }
}

TEST_F(ShippedKeys, EveryKeypadCommandWithoutANumericKeypad)
{
    std::set<std::string> reachable;
    for (const keymap_row& row : keymap_rows()) {
        if (row.section.find("Numeric keypad") != std::string::npos)
            continue;
        size_t equals = row.command.find(" = ");
        if (equals == std::string::npos)
            reachable.insert(row.command);
        else if (row.command.find("] ", equals) == std::string::npos)
            reachable.insert(row.command.substr(row.command.find(']') + 1));
    }
    for (int code = -1; code >= -KEYPAD_KEYS; code--)
        EXPECT_EQ(reachable.count(key_name(code)), 1u) << key_name(code);
}

TEST_F(ShippedKeys, TheThreeConfigurationsSendTheSameKeys)
{
    terminal_configuration pc, other;
    std::string message;
    ASSERT_EQ(parse_terminal_configuration((DATA + "pc.kq").c_str(), &pc, &message), 0);
    for (const char* name : {"xterm.kq", "vt100.kq"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(parse_terminal_configuration((DATA + name).c_str(), &other, &message), 0);
        ASSERT_EQ(other.key_count, pc.key_count);
        for (int i = 0; i < pc.key_count; i++)
            EXPECT_EQ(std::string(other.keys[i].bytes, static_cast<size_t>(other.keys[i].length)),
                      std::string(pc.keys[i].bytes, static_cast<size_t>(pc.keys[i].length)))
                << key_name(-(i + 1));
        free_terminal_configuration(&other);
    }
    // Every extra key the configurations send has a definition, made only
    // of keypad commands, "^H" and "^W" (the repaint of ^L), so no extra
    // key types a byte.
    for (int i = KEYPAD_KEYS; i < pc.key_count; i++) {
        const key_definition* d = def_of(static_cast<signed char>(-(i + 1)));
        ASSERT_NE(d, nullptr) << key_name(-(i + 1));
        for (int k = 0; k < d->length; k++)
            EXPECT_TRUE(d->keys[k] < 0 || d->keys[k] == KEY_CONTROL_H ||
                        d->keys[k] == KEY_CONTROL_W)
                << key_name(-(i + 1));
    }
    free_terminal_configuration(&pc);
}

// Every key string alone and after gold gives keys that are commands, never
// a character to type.
TEST_F(ShippedKeys, NoKeyAloneOrAfterGoldTypesAByte)
{
    terminal_configuration pc;
    std::string message;
    ASSERT_EQ(parse_terminal_configuration((DATA + "pc.kq").c_str(), &pc, &message), 0);
    std::string gold(pc.keys[-KEY_GOLD - 1].bytes, static_cast<size_t>(pc.keys[-KEY_GOLD - 1].length));
    for (int i = 0; i < pc.key_count; i++) {
        std::string bytes(pc.keys[i].bytes, static_cast<size_t>(pc.keys[i].length));
        for (const std::string& sent : {bytes, gold + bytes}) {
            SCOPED_TRACE(key_name(-(i + 1)) + std::string(sent == bytes ? "" : " after gold"));
            // A byte to type comes as itself, or as special-insert with the
            // negative count of a byte 128..255 ('T' here).
            for (int key : keys_of(sent))
                EXPECT_LT(key, 0) << key_name(key);
        }
    }
    free_terminal_configuration(&pc);
}

// A bracketed paste is one key whatever the configuration lists: its bytes
// as they came, escape sequences and key strings among them, up to the end
// marker (a partial end marker is text).
TEST_F(ShippedKeys, APasteIsOneKeyOfItsBytes)
{
    const std::string inside = "a\r\nb\x1b[A\x1bOPc\x1b[201x\x1b\x1b[20";
    typed = "\x1b[200~" + inside + "\x1b[201~x";
    typed_at = 0;
    signed char key = 0;
    EXPECT_EQ(read_key(&key), PASTE_COUNT);
    EXPECT_EQ(key, KEY_SPECIAL_INSERT);
    int length = 0;
    const char* text = pasted_text(&length);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), inside);
    EXPECT_EQ(read_key(&key), 1);
    EXPECT_EQ(key, 'x');
}

TEST_F(ShippedKeys, SequencesThatNameNoKeyGiveNothing)
{
    const char* sequences[] = {
        "\x1b[1;5D", "\x1b[1;2A", "\x1bx", "\x1bOj", "\x1bOo", "\x1b[25~", "\x1b[202~",
        "\x1b[1;5H", "\x1bO2P", "\x1b[Z",
    };
    for (const char* s : sequences) {
        SCOPED_TRACE(s + 1);
        int before = console_memory_state().beeps;
        typed = std::string(s) + "x";
        typed_at = 0;
        signed char key = 0;
        int count = read_key(&key);
        EXPECT_EQ(key, 'x');
        EXPECT_EQ(count, 1);
        EXPECT_EQ(console_memory_state().beeps - before, 1);
    }
}
