// The help library: the reader on files of every shape (a first line that
// is no header, no header at all, a root without subtopics, a first header
// deeper than level 1, a level that jumps, a text over the limit, a later
// level 0), the subtopic matcher's four answers, and the shipped kq.hlp
// against the program's own tables: every keypad command, every key that
// data/keymap.txt lists, every line-mode command and every parameter has
// its topic, every parameter its default, and every topic can be chosen
// at the prompt (no two siblings agree in their first four letters).
#include "help/help.h"
#include "commands/commands.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string DATA = std::string(KQ_SOURCE_DIR) + "/data/";

class HelpLibrary : public clean_state_test {
protected:
    void SetUp() override
    {
        clean_state_test::SetUp();
        char pattern[] = "/tmp/kq-help-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override
    {
        free_help_tree(root);
        root = nullptr;
        remove_tree(directory);
        clean_state_test::TearDown();
    }
    // Reads a library made of text; the reader's answer.
    int read(const std::string& text)
    {
        free_help_tree(root);
        root = nullptr;
        std::string path = directory + "/kq.hlp";
        write_test_file(path, text);
        return read_help_library(path.c_str(), &root);
    }
    std::string directory;
    help_topic* root = nullptr;
};

std::string keyword(const help_topic* t)
{
    return t->keyword ? t->keyword : "<none>";
}

// "SET(WRAP WORD) SHOW": the tree below a topic, keywords in file order.
std::string shape(const help_topic* topic)
{
    std::string text;
    for (const help_topic* t = topic->first; t; t = t->next) {
        if (!text.empty())
            text += ' ';
        text += keyword(t);
        if (t->first)
            text += "(" + shape(t) + ")";
    }
    return text;
}

std::string text_of(const help_topic* t)
{
    return std::string(t->text, static_cast<size_t>(t->text_length));
}

const help_topic* child(const help_topic* topic, const std::string& name)
{
    for (const help_topic* t = topic->first; t; t = t->next)
        if (keyword(t) == name)
            return t;
    return nullptr;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TEST_F(HelpLibrary, TopicsAndTheirLevels)
{
    ASSERT_EQ(read("0 HELP\nroot text\n1 SET\nset text\n 2 indented: text\n2 WRAP\n"
                   "wrap\n2 WORD\n1 SHOW\nshow\n"),
              HELP_READ);
    EXPECT_EQ(keyword(root), "HELP");
    EXPECT_EQ(text_of(root), "root text\n");
    EXPECT_EQ(shape(root), "SET(WRAP WORD) SHOW");
    EXPECT_EQ(text_of(child(root, "SET")), "set text\n 2 indented: text\n");
    EXPECT_EQ(child(child(root, "SET"), "WRAP")->parent, child(root, "SET"));

    struct {
        const char* text;
        const char* shape;
        const char* root;
    } cases[] = {
        // Text before the first header is no topic's; the root then has
        // no keyword and the first header is a subtopic.
        {"notes\nmore\n1 A\na\n1 B\n", "A B", "<none>"},
        // A first header deeper than level 1 goes to level 1.
        {"3 A\na\n1 B\n", "A B", "<none>"},
        {"0 HELP\n4 A\n2 B\n1 C\n", "A(B) C", "HELP"},
        // A level that jumps goes one level down only, from the level
        // reached: a lower one climbs from there.
        {"0 HELP\n1 A\n3 B\n3 C\n2 D\n1 E\n", "A(B(C) D) E", "HELP"},
        // A later level 0 ends the library.
        {"0 HELP\n1 A\n0 OTHER\n1 B\n", "A", "HELP"},
        // Digits, blanks, a word: a header, as a formatted scan reads it.
        {"0 HELP\n1 A\n12\n1B\n", "A B", "HELP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(read(c.text), HELP_READ);
        EXPECT_EQ(shape(root), c.shape);
        EXPECT_EQ(keyword(root), c.root);
    }
}

TEST_F(HelpLibrary, FilesWithoutATreeAndTextsOverTheLimit)
{
    for (const char* text : {"", "just text\nno header\n", "0 HELP\nroot only\n",
                             "0 HELP\n0 AGAIN\n1 A\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read(text), HELP_NO_TOPICS);
        EXPECT_EQ(root, nullptr);
    }
    std::string missing = directory + "/none.hlp";
    EXPECT_EQ(read_help_library(missing.c_str(), &root), HELP_NO_FILE);

    // Lines that fit are kept whole; what follows them is dropped and the
    // reading goes on to the next topic.
    std::string line(99, 'x');
    line += '\n';
    std::string lines;
    for (int i = 0; i < 200; i++)
        lines += line;
    std::string huge(40000, 'y');
    ASSERT_EQ(read("0 HELP\n1 LONG\n" + lines + "1 HUGE\n" + huge + "\nrest\n1 AFTER\nafter\n"),
              HELP_READ);
    EXPECT_EQ(shape(root), "LONG HUGE AFTER");
    const help_topic* longest = child(root, "LONG");
    EXPECT_EQ(longest->text_length, 163 * 100);
    EXPECT_EQ(text_of(longest), lines.substr(0, 163 * 100));
    const help_topic* single = child(root, "HUGE");
    EXPECT_EQ(single->text_length, HELP_TEXT_LIMIT);
    EXPECT_EQ(text_of(single), std::string(HELP_TEXT_LIMIT - 1, 'y') + "\n");
    EXPECT_EQ(text_of(child(root, "AFTER")), "after\n");

    // A keyword longer than its room is cut to it.
    ASSERT_EQ(read("0 HELP\n1 " + std::string(300, 'k') + "\n"), HELP_READ);
    EXPECT_EQ(keyword(root->first), std::string(HELP_KEYWORD_LIMIT, 'k'));
}

TEST_F(HelpLibrary, SubtopicsByTheirFirstFourLetters)
{
    ASSERT_EQ(read("0 HELP\n1 SET\n1 SEARCH\n1 SEARCHES\n1 CD\n1 Q\n"), HELP_READ);
    struct {
        const char* word;
        int answer;
        const char* chosen;
    } cases[] = {
        {"set", HELP_MATCH_ONE, "SET"},       {"sea", HELP_MATCH_AMBIGUOUS, ""},
        {"Set", HELP_MATCH_ONE, "SET"},       {"settings", HELP_MATCH_ONE, "SET"},
        {"se", HELP_MATCH_AMBIGUOUS, ""},     {"s", HELP_MATCH_AMBIGUOUS, ""},
        {"sear", HELP_MATCH_AMBIGUOUS, ""},   {"search", HELP_MATCH_UNDECIDED, ""},
        {"searches", HELP_MATCH_UNDECIDED, ""}, {"x", HELP_MATCH_NONE, ""},
        {"cdrom", HELP_MATCH_ONE, "CD"},      {"q", HELP_MATCH_ONE, "Q"},
        {"qq", HELP_MATCH_ONE, "Q"},
    };
    for (const auto& c : cases) {
        help_topic* chosen = nullptr;
        EXPECT_EQ(match_subtopic(root, c.word, static_cast<int>(strlen(c.word)), &chosen),
                  c.answer)
            << c.word;
        EXPECT_EQ(chosen ? keyword(chosen) : "", c.chosen) << c.word;
    }
}

// ---------------------------------------------------------------------------
// The shipped library

namespace {

// Every topic of the tree, the root first.
void every_topic(const help_topic* topic, std::vector<const help_topic*>* out)
{
    out->push_back(topic);
    for (const help_topic* t = topic->first; t; t = t->next)
        every_topic(t, out);
}

// The lines of a topic's text, leading blanks removed.
std::vector<std::string> trimmed_lines(const help_topic* topic)
{
    std::vector<std::string> lines;
    std::istringstream text(text_of(topic));
    for (std::string line; std::getline(text, line);) {
        size_t start = line.find_first_not_of(' ');
        lines.push_back(start == std::string::npos ? "" : line.substr(start));
    }
    return lines;
}

// The line of the KEYS subtree that describes a keypad command: it begins
// with the command's name, then two blanks or more and its keys.
std::string entry_of(const help_topic* keys, const std::string& name)
{
    std::vector<const help_topic*> topics;
    every_topic(keys, &topics);
    for (const help_topic* t : topics)
        for (const std::string& line : trimmed_lines(t))
            if (line.rfind(name + "  ", 0) == 0)
                return line;
    return "";
}

std::string whole_text(const help_topic* topic)
{
    std::vector<const help_topic*> topics;
    every_topic(topic, &topics);
    std::string text;
    for (const help_topic* t : topics)
        text += text_of(t);
    return text;
}

// The rows of keymap.txt: the key as labelled and its command (a keypad
// command's name, or its definition's steps).
struct keymap_key {
    std::string key;
    std::string command;
};

std::vector<keymap_key> keymap_keys(void)
{
    std::istringstream text(read_whole_file(DATA + "keymap.txt"));
    std::vector<keymap_key> keys;
    bool in_table = false;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("Key ", 0) == 0 && line.find("Sends") != std::string::npos) {
            in_table = true;
            continue;
        }
        if (line.empty()) {
            in_table = false;
            continue;
        }
        if (!in_table)
            continue;
        // Columns are separated by two blanks or more: key, sends, command.
        size_t gap = line.find("  ");
        size_t command = line.rfind("  ");
        if (gap == std::string::npos || command == std::string::npos)
            continue;
        std::string key = line.substr(0, gap);
        size_t paren = key.find(" (");
        if (paren != std::string::npos)
            key = key.substr(0, paren); // "Home (tmux, screen)" is Home
        keys.push_back({key, line.substr(line.find_first_not_of(' ', command))});
    }
    return keys;
}

// The keypad command a keymap row does: its own, or its definition's
// only step ("[18]move-up"); "" for a definition of several steps or of a
// key that is no keypad command.
std::string single_command(const std::string& command)
{
    size_t equals = command.find(" = ");
    if (equals == std::string::npos)
        return command;
    std::string steps = command.substr(equals + 3);
    if (steps.find(' ') != std::string::npos)
        return "";
    std::string name = steps.substr(steps.find(']') + 1);
    signed char code = 0;
    if (!key_code_of_name(name.c_str(), &code) || code >= 0)
        return "";
    return name;
}

class ShippedHelp : public clean_state_test {
protected:
    void SetUp() override
    {
        clean_state_test::SetUp();
        ASSERT_EQ(read_help_library((DATA + "kq.hlp").c_str(), &root), HELP_READ);
    }
    void TearDown() override
    {
        free_help_tree(root);
        clean_state_test::TearDown();
    }
    help_topic* root = nullptr;
};

} // namespace

TEST_F(ShippedHelp, EveryTopicCanBeChosenAndFitsTheScreen)
{
    EXPECT_EQ(keyword(root), "HELP");
    std::vector<const help_topic*> topics;
    every_topic(root, &topics);
    EXPECT_GT(topics.size(), 80u);
    for (const help_topic* topic : topics) {
        for (const help_topic* a = topic->first; a; a = a->next) {
            help_topic* chosen = nullptr;
            EXPECT_EQ(match_subtopic(topic, a->keyword, static_cast<int>(strlen(a->keyword)),
                                     &chosen),
                      HELP_MATCH_ONE)
                << keyword(topic) << " " << keyword(a);
            EXPECT_EQ(chosen, a) << keyword(a);
        }
        EXPECT_LT(topic->text_length, HELP_TEXT_LIMIT) << keyword(topic);
        for (const std::string& line : trimmed_lines(topic))
            EXPECT_LE(line.size(), 78u) << keyword(topic) << ": " << line;
    }
}

TEST_F(ShippedHelp, EveryKeypadCommandAndEveryKeyOfTheKeyMap)
{
    const help_topic* keys = child(root, "KEYS");
    const help_topic* keyboard = child(root, "KEYBOARD");
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(keyboard, nullptr);
    for (int code = -1; code >= -KEYPAD_KEYS; code--)
        EXPECT_NE(entry_of(keys, key_name(code)), "") << key_name(code);
    std::string drawings = whole_text(keyboard);
    std::vector<keymap_key> rows = keymap_keys();
    ASSERT_GT(rows.size(), 100u);
    for (const keymap_key& row : rows) {
        std::string command = single_command(row.command);
        // A key that does one keypad command is named where that command
        // is described; the others where the keyboard is drawn.
        if (command.empty())
            EXPECT_NE(drawings.find(row.key), std::string::npos) << row.key << ": " << row.command;
        else
            EXPECT_NE(entry_of(keys, command).find(row.key), std::string::npos)
                << row.key << ": " << command << " '" << entry_of(keys, command) << "'";
    }
    // The control keys of the editing loop itself.
    for (const char* key : {"^H", "^J", "^K", "Return", "^U", "^W", "^X", "^Z", "DEL", "Tab"})
        EXPECT_NE(drawings.find(std::string(key) + " "), std::string::npos) << key;
}

TEST_F(ShippedHelp, EveryCommandAndEveryParameterWithItsDefault)
{
    const help_topic* commands = child(root, "COMMANDS");
    const help_topic* set = child(root, "SET");
    const help_topic* show = child(root, "SHOW");
    ASSERT_NE(commands, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(show, nullptr);
    auto topic_for = [](const help_topic* under, std::string word) -> const help_topic* {
        while (!word.empty() && word.back() == ' ')
            word.pop_back();
        for (const help_topic* t = under->first; t; t = t->next)
            if (lower(t->keyword).rfind(word, 0) == 0)
                return t;
        return nullptr;
    };
    for (int i = 0; i < command_count; i++) {
        const help_topic* topic = topic_for(commands, command_table[i].keyword);
        ASSERT_NE(topic, nullptr) << command_table[i].keyword;
        // Each shows how the command is typed.
        EXPECT_NE(lower(text_of(topic)).find(lower(topic->keyword).substr(0, 2)),
                  std::string::npos)
            << topic->keyword;
    }
    for (int i = 0; i < parameter_count; i++) {
        const parameter_row& row = parameter_table[i];
        if (parameter_settable(i)) {
            const help_topic* topic = topic_for(set, row.keyword);
            ASSERT_NE(topic, nullptr) << row.keyword;
            EXPECT_NE(text_of(topic).find("Default: "), std::string::npos) << row.keyword;
        } else {
            EXPECT_NE(topic_for(show, row.keyword), nullptr) << row.keyword;
        }
    }
    // "help set wrap" goes where it says.
    ASSERT_NE(child(set, "WRAP"), nullptr);
    EXPECT_NE(text_of(child(set, "WRAP")).find("Default: 80"), std::string::npos);
}
