// Key definitions in-process on the memory console, typed through the key
// decoder: recording with "^K" and its title rows, playback with counts,
// nesting that stops at eight levels, output off for long playbacks with
// one repaint at the end, failures that stop a playback unless the
// keep-playing switch is on, letters that are not expanded at prompts or
// while recording, keys with definitions acting at a prompt, keys without
// one ringing the bell, the "unlo"/"load" files both ways with every
// kind of bad input, and SHOW KEYS.
#include "keyboard/keyboard.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "driver/driver.h"
#include "editing/editing.h"
#include "files/files.h"
#include "search/search.h"
#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"
#include "tests/support/console_memory.h"
#include "tests/support/key_script.h"
#include "tests/support/test_files.h"
#include "tests/support/vt100.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const std::string GOLD = "\x1bOP";
const std::string LEFT = "\x1b[D";
const std::string EXTRA_1 = "\x1bOp";
const std::string EXTRA_2 = "\x1bOq";
const std::string CONTROL_K = "\x0b";
const std::string QUIT = "\x1aquit\ry\r"; // the changes discarded: "y"

using key_count = std::pair<int, int>;

std::string described(const key_definition* d)
{
    char text[1024];
    def_describe(d, text, sizeof text);
    return text;
}

std::vector<std::string> all_described(void)
{
    std::vector<std::string> out;
    for (const key_definition* d = def_first(); d; d = d->next)
        out.push_back(described(d));
    return out;
}

void define(int key, const std::vector<key_count>& steps)
{
    std::vector<signed char> keys;
    std::vector<int> counts;
    for (const key_count& s : steps) {
        keys.push_back(static_cast<signed char>(s.first));
        counts.push_back(s.second);
    }
    def_set(static_cast<signed char>(key), static_cast<int>(keys.size()), keys.data(),
            counts.data());
}

int count_of(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// What the console received before each scripted byte was read.
std::vector<std::string> sent_before;

int recording_byte(void)
{
    term_flush();
    sent_before.push_back(console_memory_take_output());
    return scripted_byte();
}

// A fresh editor on a 24 x 80 memory console, keyboard bytes from the
// script through a small VT100 key table (gold PF1, arrows, keypad 0 and
// 1 as extra keys 1 and 2).  run() edits the lines given.
struct definition_fixture {
    std::vector<std::string> text_lines; // window 0's lines, opened when the editing runs
    // Window 0 on the lines, now (it opens when the editing runs otherwise,
    // so that messages shown before wait for no key).
    void open(int kind = KIND_TEXT, const char* name = "t.txt")
    {
        if (windows.count == 0)
            open_test_window(text_lines, name, kind);
    }
    explicit definition_fixture(const std::vector<std::string>& lines = {""})
    {
        reset_for_test();
        start_vt100_terminal(24, 80);
        add_key_string(GOLD.data(), 3, KEY_GOLD);
        add_key_string("\x1b[A", 3, KEY_MOVE_UP);
        add_key_string(LEFT.data(), 3, KEY_MOVE_LEFT);
        add_key_string(EXTRA_1.data(), 3, KEY_EXTRA_1);
        add_key_string(EXTRA_2.data(), 3, KEY_EXTRA_2);
        set_key_byte_source(recording_byte);
        script = key_script();
        sent_before.clear();
        text_lines = lines;
        term_flush();
        console_memory_take_output();
    }
    ~definition_fixture()
    {
        close_test_windows();
        reset_for_test();
    }
    // Edits the buffer with the keyboard bytes, which must end the editing.
    void run(const std::string& bytes)
    {
        script.bytes = bytes;
        char name[NAME_SIZE] = "t.txt";
        if (windows.count == 0)
            open_test_window(text_lines, name, KIND_TEXT);
        editing_loop(name, nullptr);
        EXPECT_EQ(script.position, script.bytes.size()) << "keys left over";
    }
    std::vector<std::string> text(void) const { return lines_of(windows.table[0].head); }
    // Row 1 (the title row) as it was before byte i was read.
    std::string title_before(size_t i) const
    {
        return i < script.screens.size() && !script.screens[i].empty() ? script.screens[i][0]
                                                                        : "";
    }
    int bells(void) const
    {
        int n = 0;
        for (const std::string& s : sent_before)
            n += count_of(s, "\007");
        return n;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Recording and playback

TEST(KeyDefinitions, RecordThenPlayWithACount)
{
    definition_fixture f;
    std::string keys = CONTROL_K + GOLD + "a" + "ab" + CONTROL_K;
    size_t chosen = 1;                    // before the key to define is read
    size_t recording = chosen + 4;        // before "a": the title says what is defined
    size_t ended = keys.size();           // after the second ^K
    f.run(keys + GOLD + "3" + GOLD + "a" + QUIT);
    EXPECT_EQ(f.title_before(chosen), "Press the key you want to define.");
    EXPECT_EQ(f.title_before(recording), "Defining key 'gold-A'...");
    EXPECT_EQ(f.title_before(ended), "t.txt [modified]"); // "ab" was typed while recording
    EXPECT_EQ(f.text(), std::vector<std::string>({"abababab"}));
    ASSERT_NE(def_of(KEY_GOLD_A), nullptr);
    EXPECT_EQ(described(def_of(KEY_GOLD_A)), "key:gold-A = [1]a [1]b");
    EXPECT_EQ(recording_window(), -1);
}

TEST(KeyDefinitions, ControlKTwiceDefinesNothingAndAnEmptyRecordingRemoves)
{
    definition_fixture f;
    define(KEY_EXTRA_1, {{'x', 1}});
    f.run(CONTROL_K + CONTROL_K + "a" + CONTROL_K + EXTRA_1 + CONTROL_K + EXTRA_1 + QUIT);
    EXPECT_EQ(f.title_before(2), "t.txt");
    EXPECT_EQ(def_of(KEY_EXTRA_1), nullptr);
    EXPECT_EQ(def_first(), nullptr);
    // The extra key has no command any more: the bell, and nothing typed.
    EXPECT_EQ(f.text(), std::vector<std::string>({"a"}));
    EXPECT_EQ(f.bells(), 1);
}

TEST(KeyDefinitions, ADefinitionThatUsesItsOwnKeyStopsAtEightLevels)
{
    definition_fixture f;
    define(KEY_EXTRA_1, {{'x', 1}, {KEY_EXTRA_1, 1}});
    f.run(EXTRA_1 + QUIT);
    EXPECT_EQ(f.text(), std::vector<std::string>({"xxxxxxxx"}));
    EXPECT_EQ(f.bells(), 1); // the ninth reaches the loop as a key without a command
}

TEST(KeyDefinitions, NestedDefinitionsRepeatWithTheirCounts)
{
    definition_fixture f;
    define(KEY_EXTRA_2, {{'b', 2}});
    define(KEY_EXTRA_1, {{'a', 1}, {KEY_EXTRA_2, 2}});
    f.run(GOLD + "2" + EXTRA_1 + GOLD + "0" + EXTRA_1 + QUIT);
    // count 2: a, then extra-2 twice (bb each); count 0 plays once.
    EXPECT_EQ(f.text(), std::vector<std::string>({"abbbbabbbbabbbb"}));
}

TEST(KeyDefinitions, LongPlaybackRunsUnseenAndRepaintsOnce)
{
    const char* clear = "\033[2J";
    for (int count : {5, 25}) {
        SCOPED_TRACE(count);
        definition_fixture f;
        define(KEY_EXTRA_1, {{'y', 1}});
        std::string before = GOLD + std::to_string(count);
        f.run(before + EXTRA_1 + QUIT);
        EXPECT_EQ(f.text(), std::vector<std::string>({std::string(static_cast<size_t>(count), 'y')}));
        // What was sent while the playback ran reaches the console before
        // the next key is read.
        size_t after = before.size() + EXTRA_1.size();
        ASSERT_GT(sent_before.size(), after);
        const std::string& sent = sent_before[after];
        EXPECT_EQ(count_of(sent, clear), count >= 20 ? 1 : 0);
        if (count >= 20) {
            EXPECT_EQ(count_of(sent, "y"), count); // drawn once, by the repaint
        }
        EXPECT_TRUE(term_output_enabled());
    }
}

TEST(KeyDefinitions, AFailureStopsThePlaybackUnlessKeepPlayingIsOn)
{
    definition_fixture f({"abc"});
    define(KEY_EXTRA_1, {{KEY_MOVE_LEFT, 1}, {'x', 1}});
    // move-to-end-of-file fails on purpose and keeps playing.
    define(KEY_EXTRA_2, {{KEY_MOVE_TO_END_OF_FILE, 1}, {'z', 1}, {KEY_MOVE_TO_TOP_OF_FILE, 1},
                         {KEY_MOVE_LEFT, 1}, {'w', 1}});
    f.run(EXTRA_1 + EXTRA_2 + EXTRA_1 + QUIT);
    EXPECT_EQ(f.text(), std::vector<std::string>({"abc", "z"}));
    EXPECT_FALSE(def_playing());
}

// A definition that answers a question with neither "y" nor "n" stops
// there, as at a failed command: the rest of it is not typed into the
// question, which the keyboard then answers.
TEST(KeyDefinitions, AWrongAnswerToAQuestionStopsThePlayback)
{
    definition_fixture f({"abc"});
    define(KEY_EXTRA_1, {{'m', 1}, {KEY_RETURN, 1}, {'z', 1}, {KEY_RETURN, 1}});
    f.run("x\x1aquit\r" + EXTRA_1 + "y\r");
    EXPECT_EQ(f.bells(), 1);
    EXPECT_FALSE(def_playing());
}

TEST(KeyDefinitions, LettersAreNotExpandedAtPromptsOrWhileRecording)
{
    definition_fixture f;
    define('q', {{'z', 1}});
    // In the text q types z; at the Command prompt it is the letter q, and
    // the extra key defined as move-by-line puts the cursor at the start of
    // the answer ("uit" becomes "quit").
    define(KEY_EXTRA_1, {{KEY_MOVE_BY_LINE, 1}});
    f.run("q" + CONTROL_K + EXTRA_2 + "q" + CONTROL_K + EXTRA_2 + "\x1auit" + EXTRA_1 + "q\r" + "y\r");
    EXPECT_EQ(f.text(), std::vector<std::string>({"zqq"}));
    EXPECT_EQ(described(def_of(KEY_EXTRA_2)), "key:extra-key-2 = [1]q");
}

TEST(KeyDefinitions, KeysWithoutACommandRingTheBellAtAPrompt)
{
    definition_fixture f;
    // Extra key 2 and gold-B have no definition: the prompt goes on.
    f.run("\x1aqu" + EXTRA_2 + GOLD + "b" + "it\r");
    EXPECT_EQ(f.bells(), 2);
}

// ---------------------------------------------------------------------------
// Files

namespace {

struct file_fixture : definition_fixture {
    std::string path;
    file_fixture()
    {
        char name[] = "/tmp/kq_definitions_XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        path = name;
    }
    ~file_fixture() { unlink(path.c_str()); }
    void write(const std::string& content) const
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(content.data(), 1, content.size(), file);
        fclose(file);
    }
    std::string read() const { return read_whole_file(path); }
};

} // namespace

TEST(KeyDefinitionFiles, UnloadThenLoadGivesTheSameDefinitionsInOrder)
{
    file_fixture f;
    define(KEY_GOLD_A, {{KEY_MOVE_UP, 2}, {'x', 1}});
    define(KEY_EXTRA_1, {{KEY_SPECIAL_INSERT, -26}, {' ', 0}, {13, 3}, {127, 1}, {'[', 1}});
    std::vector<key_count> many;
    for (int i = 0; i < 40; i++)
        many.push_back({KEY_MOVE_TO_END_OF_LINE, i});
    define('k', many);
    define(KEY_FIND, {});
    std::vector<std::string> before = all_described();
    ASSERT_EQ(def_unload(f.path.c_str()), 0);
    std::string file = f.read();
    EXPECT_EQ(file.substr(0, file.find('\n') + 1), "key:gold-A = [2]move-up [1]x\n");
    size_t longest = 0;
    for (size_t at = 0, next; at < file.size(); at = next + 1) {
        next = file.find('\n', at);
        longest = std::max(longest, next - at);
    }
    EXPECT_LE(longest, 80u);
    // "key:k =" and three elements fill 76 columns: the fourth wraps.
    EXPECT_NE(file.find("[2]move-to-end-of-line\n         [3]move-to-end-of-line"),
              std::string::npos);

    def_clear_all();
    define(KEY_GOLD_Z, {{'q', 1}}); // loading replaces every definition
    ASSERT_EQ(def_load(f.path.c_str()), 0);
    EXPECT_EQ(all_described(), before);
    EXPECT_EQ(def_of(KEY_GOLD_Z), nullptr);
}

TEST(KeyDefinitionFiles, BadInputGivesAMessageAndKeepsWhatCameBefore)
{
    const std::string first = "key:gold-B = [1]y\n";
    struct bad_case {
        const char* name;
        std::string content;
        const char* message;          // shown on the screen
        std::vector<std::string> kept; // the definitions afterwards
    } cases[] = {
        {"unknown name", first + "key:gold-A = [1]x [2]bogus\n",
         "Unrecognized key name:[2]bogus", {"key:gold-B = [1]y"}},
        {"unknown defined key", first + "key:nosuch = [1]y\n", "Unrecognized key name:nosuch = [1]y",
         {"key:gold-B = [1]y"}},
        {"no bracket", first + "key:gold-A = 1]x\n", "Unrecognized key name:1]x",
         {"key:gold-B = [1]y"}},
        {"missing count", first + "key:gold-A = []x\n", "Unrecognized key name:[]x",
         {"key:gold-B = [1]y"}},
        {"count out of range", first + "key:gold-A = [99999999999]x\n",
         "Count out of range:[99999999999]x", {"key:gold-B = [1]y"}},
        {"truncated", first + "key:gold-A = [1", "Unrecognized key name:[1", {"key:gold-B = [1]y"}},
        {"no key name", first + "key:\n", "names no key", {"key:gold-B = [1]y"}},
        {"binary garbage", first + "key:gold-A = \x01\xff\x80[1]x\n",
         "Unrecognized key name:???[1]x", {"key:gold-B = [1]y"}},
        {"overlong line", first + "key:gold-A =" + std::string(3000, ' ') + "[1]x\n",
         "longer than 2048 characters", {"key:gold-B = [1]y"}},
        {"continuation lines, CR LF and comments", "# keys\r\n" + first +
             "key:gold-A =\r\n   [2]move-up\r\n [1]space [-26]special-insert\r\n",
         nullptr, {"key:gold-B = [1]y", "key:gold-A = [2]move-up [1]space [-26]special-insert"}},
        {"empty definition", "key:gold-A =\n", nullptr, {"key:gold-A ="}},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        file_fixture f;
        f.write(c.content);
        EXPECT_EQ(def_load(f.path.c_str()), c.message ? -1 : 0);
        if (c.message) {
            EXPECT_NE(shadow_text().find(c.message), std::string::npos) << shadow_text();
        }
        EXPECT_EQ(all_described(), c.kept);
    }
}

TEST(KeyDefinitionFiles, TooManyKeysAndFilesThatCannotBeOpened)
{
    file_fixture f;
    std::string many = "key:gold-A =";
    for (int i = 0; i <= MAX_DEFINITION_KEYS; i++)
        many += i % 100 == 0 ? "\n [1]x" : " [1]x";
    f.write(many + "\n");
    EXPECT_EQ(def_load(f.path.c_str()), -1);
    EXPECT_NE(shadow_text().find("Too many keys in the definition of gold-A."), std::string::npos);
    EXPECT_EQ(def_first(), nullptr);

    define(KEY_GOLD_C, {{'c', 1}});
    EXPECT_EQ(def_load("/nonexistent/keys"), -1);
    EXPECT_NE(shadow_text().find("Unable to read key definitions from '/nonexistent/keys': No such file"),
              std::string::npos);
    EXPECT_EQ(all_described(), std::vector<std::string>({"key:gold-C = [1]c"}));
    EXPECT_EQ(def_unload("/nonexistent/keys"), -1);
    EXPECT_NE(shadow_text().find("Unable to write the key definitions to '/nonexistent/keys': No such"),
              std::string::npos);
}

TEST(KeyDefinitions, ShowKeysListsTheDefinitions)
{
    {
        definition_fixture f;
        f.run("\x1ashow keys\r \x1aquit\r");
        EXPECT_NE(script.screens.back().size(), 0u);
        bool seen = false;
        for (const auto& screen : script.screens)
            for (const std::string& row : screen)
                seen = seen || row.find("No keys are defined.") != std::string::npos;
        EXPECT_TRUE(seen);
    }
    definition_fixture f;
    define(KEY_GOLD_A, {{KEY_MOVE_UP, 2}, {'x', 1}});
    define(KEY_EXTRA_1, {{'y', 3}});
    f.run("\x1ashow keys\r \x1aquit\r");
    bool both = false;
    for (const auto& screen : script.screens) {
        std::string all;
        for (const std::string& row : screen)
            all += row + "\n";
        both = both || all.find("key:gold-A = [2]move-up [1]x\nkey:extra-key-1 = [3]y\n") !=
                           std::string::npos;
    }
    EXPECT_TRUE(both);
}
