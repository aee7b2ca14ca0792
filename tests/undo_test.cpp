// The history of changes in-process, against a model of it: seeded random
// edits of every kind (typing, every cut and undelete, kill and unkill of a
// select range as a stream and as a rectangle, overstrike, case change,
// word fill, C-friendly braces, auto wrap, bracketed pastes, SUBST, SORT,
// TRIM, INCLUDE, key definitions played back, counts) on random buffers
// with mixed line ends (as text, UTF-8 text or binary records), interleaved
// with undo and redo of random counts.
// The model is the list of texts the steps lead to, with the cursor (and
// select range) each step began from: every key that changes the text must
// make a step (or, typing, join the one before), an undo must give back
// the text, the cursor and the select range as they were before the step,
// a redo the text and the cursor after it, and "modified" must say whether
// the text is the one the buffer started with.  Every state is checked
// against the line layer's invariants and the screen against a repaint.
#include "commands/commands.h"
#include "display/display.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/buffer_model.h"
#include "tests/support/console_memory.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A buffer's lines with the line-end flag of each.
struct buffer_state {
    model_text lines;
    std::vector<int> flags;
    bool operator==(const buffer_state& o) const { return lines == o.lines && flags == o.flags; }
};

buffer_state state_now(void)
{
    buffer_state s;
    s.lines = buffer_text();
    for (const line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
        s.flags.push_back(l->flags & (LINE_CR_END | LINE_MARKED));
    return s;
}

std::string shown(const buffer_state& s)
{
    std::string text;
    for (size_t i = 0; i < s.lines.size(); i++)
        text += s.lines[i] + (s.flags[i] ? "\\r\\n" : "\\n");
    return text;
}

// One entry of the model: the text a step leads to, where the cursor was
// before it and after it, and the select range's start before it.
struct model_step {
    buffer_state text;
    model_position before;
    model_position after;
    bool had_select;
    model_position select;
};

model_position select_position(void)
{
    if (!windows.select_line)
        return {-1, -1};
    return {index_of(windows.select_line), windows.select_offset};
}

// Where the cursor and the select range were when the last key taken from
// outside began: where a step made by that key begins.
model_position key_cursor;
model_position key_select;

void key_begins(signed char key, int n, bool direct)
{
    clear_matching();
    key_cursor = cursor_position();
    key_select = select_position();
    history_key(key, n, true, direct);
}

// Keys as the editing loop carries them out: a key taken from outside
// begins a step; the keys it pushes (auto wrap, "^U") follow as its own.
void drain_pushed(void)
{
    while (pushed_key_count() > 0) {
        signed char key = 0;
        int n = read_key(&key);
        clear_matching();
        history_key(key, n, false, false);
        dispatch_key(key, n);
    }
}

void press(signed char key, int n = 1)
{
    key_begins(key, n, true);
    dispatch_key(key, n);
    drain_pushed();
}

// A key definition's playback: one key taken, the keys played after it.
void play(const std::vector<std::pair<signed char, int>>& keys)
{
    for (size_t i = 0; i < keys.size(); i++) {
        if (i == 0)
            key_begins(keys[i].first, keys[i].second, false);
        else
        {
            clear_matching();
            history_key(keys[i].first, keys[i].second, false, false);
        }
        dispatch_key(keys[i].first, keys[i].second);
        drain_pushed();
    }
}

// A line-mode command: the key that opened the prompt begins the step.
template <typename F> void command(F run)
{
    key_begins(static_cast<signed char>(KEY_ENTER_COMMAND), 1, true);
    run();
}

command_args args_of(const std::string& line)
{
    static std::string held;
    held = line;
    size_t space = held.find(' ');
    int scan = space == std::string::npos ? static_cast<int>(held.size()) : static_cast<int>(space);
    const char* argument = held.c_str() + (space == std::string::npos ? held.size() : space + 1);
    return command_args{held.c_str(), static_cast<int>(held.size()), scan, argument};
}

std::string random_text(std::mt19937& random, int most)
{
    return model_random_text(random, "abcab xy  \t{}Q\x01", most);
}

// A motion: a key of its own, which ends the step before it.
void move_to(model_position at)
{
    history_key(static_cast<signed char>(KEY_MOVE_RIGHT), 1, true, true);
    move_cursor_to(at);
    // No key leaves the cursor inside a character (of UTF-8 text): the
    // model's places are character starts too.
    const line_record* line = view.current_line;
    if (line == windows.current_head)
        return;
    int start = 0;
    while (start < view.cursor_offset) {
        int next = next_character(line, start);
        if (next > view.cursor_offset)
            break;
        start = next;
    }
    move_left(view.cursor_offset - start);
}

signed char random_delete(std::mt19937& random)
{
    static const int keys[] = {KEY_DELETE_CHARACTER, KEY_DELETE, KEY_DELETE_WORD, KEY_CONTROL_J,
                               KEY_DELETE_LINE, KEY_DELETE_TO_END_OF_LINE, KEY_CONTROL_X,
                               KEY_CONTROL_U, KEY_UNDELETE_LINE, KEY_UNDELETE_WORD,
                               KEY_UNDELETE_CHARACTER, KEY_RETURN, KEY_OPEN_LINE,
                               KEY_CHANGE_CASE, KEY_UNKILL};
    return static_cast<signed char>(keys[random() % (sizeof keys / sizeof keys[0])]);
}

struct run_context {
    std::mt19937 random;
    std::string include_path;
    bool typed = false; // the last edit was a typed character (it may join a step)
};

// One random edit; answers what it was.
std::string random_edit(run_context& c)
{
    std::mt19937& random = c.random;
    model_text text = buffer_text();
    editing_setup.overstrike = random() % 6 == 0;
    editing_setup.box_cut = random() % 5 == 0;
    editing_setup.auto_tabs = random() % 3 == 0;
    editing_setup.auto_wrap = random() % 8 == 0;
    editing_setup.wrap_margin = 6 + static_cast<int>(random() % 10);
    editing_setup.c_friendly = random() % 4 == 0;
    c.typed = false;
    switch (random() % 16) {
    case 0:
    case 1:
    case 2: {
        // Typing, sometimes at another place first.
        if (random() % 3 == 0)
            move_to(model_random_position(random, text));
        c.typed = true;
        if (random() % 6 == 0) {
            // A character of two bytes, typed as its UTF-8 form.
            press(static_cast<signed char>(KEY_SPECIAL_INSERT), CHARACTER_COUNT + 0xE9);
            return "type e-acute";
        }
        static const char typed[] = "aab  {}x\t";
        char ch = typed[random() % (sizeof typed - 1)];
        press(static_cast<signed char>(ch));
        return std::string("type ") + ch;
    }
    case 3: {
        move_to(model_random_position(random, text));
        signed char key = random_delete(random);
        int n = static_cast<int>(random() % 4);
        press(key, n);
        return std::string(key_name(key)) + " " + std::to_string(n);
    }
    case 4: {
        // A select range killed, then perhaps put back elsewhere.
        move_to(model_random_position(random, text));
        press(static_cast<signed char>(KEY_SELECT));
        move_to(model_random_position(random, text));
        bool append = random() % 4 == 0;
        press(static_cast<signed char>(append ? KEY_APPEND : KEY_KILL));
        return std::string(append ? "append" : "kill") + (editing_setup.box_cut ? " box" : "");
    }
    case 5: {
        move_to(model_random_position(random, text));
        press(static_cast<signed char>(KEY_UNKILL), 1 + static_cast<int>(random() % 3));
        return std::string("unkill") + (editing_setup.box_cut ? " box" : "");
    }
    case 6: {
        // A counted character, or a count of line breaks.
        move_to(model_random_position(random, text));
        press(random() % 2 ? 'z' : static_cast<signed char>(KEY_RETURN),
              2 + static_cast<int>(random() % 3));
        return "counted";
    }
    case 7: {
        // A key definition: several keys, one step.
        std::vector<std::pair<signed char, int>> keys;
        int n = 2 + static_cast<int>(random() % 4);
        for (int i = 0; i < n; i++) {
            switch (random() % 4) {
            case 0:
                keys.push_back({'d', 1});
                break;
            case 1:
                keys.push_back({static_cast<signed char>(KEY_MOVE_LEFT), 1 + static_cast<int>(random() % 3)});
                break;
            case 2:
                keys.push_back({random_delete(random), 1});
                break;
            default:
                keys.push_back({static_cast<signed char>(KEY_MOVE_DOWN), 1});
                break;
            }
        }
        move_to(model_random_position(random, text));
        play(keys);
        return "definition of " + std::to_string(n) + " keys";
    }
    case 8: {
        move_to(model_random_position(random, text));
        std::string pasted = random_text(random, 4) + (random() % 2 ? "\r\n" : "\n") +
                             random_text(random, 4) + (random() % 2 ? "\r" : "");
        key_begins(static_cast<signed char>(KEY_SPECIAL_INSERT), PASTE_COUNT, true);
        do_paste(pasted.data(), static_cast<int>(pasted.size()));
        return "paste";
    }
    case 9: {
        static const char* const substs[] = {"/a/XY/", "/ab//", "/b/b/", "/ /\t/", "/x/\r/"};
        const char* line = substs[random() % 5];
        command([&] { substitute_command(line); });
        return std::string("subst ") + line;
    }
    case 10: {
        bool descending = random() % 2;
        if (random() % 2) {
            move_to(model_random_position(random, text));
            press(static_cast<signed char>(KEY_SELECT));
            move_to(model_random_position(random, text));
        }
        command([&] { sort_command(args_of(descending ? "sort r" : "sort")); });
        return std::string("sort") + (editing_setup.box_cut ? " box" : "");
    }
    case 11: {
        command([] { trim_command(args_of("trim")); });
        return "trim";
    }
    case 12: {
        move_to(model_random_position(random, text));
        command([&] { include_command(args_of("include " + c.include_path)); });
        return "include";
    }
    case 13: {
        move_to(model_random_position(random, text));
        press(static_cast<signed char>(KEY_SELECT));
        move_to(model_random_position(random, text));
        press(static_cast<signed char>(KEY_CHANGE_CASE));
        return "change case";
    }
    case 14: {
        editing_setup.box_cut = false;
        move_to(model_random_position(random, text));
        press(static_cast<signed char>(KEY_SELECT));
        move_to(model_random_position(random, text));
        editing_setup.wrap_margin = 4 + static_cast<int>(random() % 8);
        press(static_cast<signed char>(KEY_WORD_FILL));
        return "word fill";
    }
    default: {
        // Overstrike typing over a run of characters.
        editing_setup.overstrike = true;
        move_to(model_random_position(random, text));
        int n = 1 + static_cast<int>(random() % 3);
        press('O', n);
        c.typed = n == 1; // a character typed alone, in either mode
        return "overstrike";
    }
    }
}

class UndoModel : public ::testing::Test {
protected:
    std::string include_path;
    void SetUp() override
    {
        include_path = testing::TempDir() + "undo-include.txt";
        write_test_file(include_path, "inc one\r\ninc two\n");
    }
    void TearDown() override
    {
        remove(include_path.c_str());
        model_finish();
    }
};

TEST_F(UndoModel, RandomEditsUndoAndRedoAgreeWithTheModel)
{
    for (unsigned seed = 1; seed <= 150; seed++) {
        run_context c{std::mt19937(seed), include_path};
        model_text start;
        int lines = static_cast<int>(c.random() % 14);
        for (int i = 0; i < lines; i++)
            start.push_back(random_text(c.random, 10));
        model_start(start, 10, 30);
        // Characters of several bytes in a third of the runs, records that
        // are no lines (binary) in a fifth of the others.
        set_text_utf8(seed % 3 == 0);
        if (seed % 3 != 0 && seed % 5 == 4)
            set_window_kind(0, KIND_BINARY);
        // A command refused there says so, and waits for a key.
        console_memory_on_empty([] { return static_cast<int>(' '); });
        for (line_record* l = windows.current_head->next; l != windows.current_head; l = l->next)
            if (c.random() % 3 == 0)
                l->flags |= LINE_CR_END;
        std::vector<model_step> steps = {{state_now(), {0, 0}, {0, 0}, false, {0, 0}}};
        size_t done = 0;
        change_history* h = window_history(0);
        bool last_typed = false;
        for (int round = 0; round < 300; round++) {
            std::string context = "seed " + std::to_string(seed) + " round " + std::to_string(round);
            unsigned what = c.random() % 10;
            if (what < 7) {
                buffer_state old = state_now();
                long long old_state = history_state(h);
                std::string edit = random_edit(c);
                context += " " + edit;
                buffer_state now = state_now();
                model_position after = cursor_position();
                if (history_state(h) != old_state) {
                    steps.resize(done + 1);
                    steps.push_back({now, key_cursor, after, key_select.line >= 0, key_select});
                    done++;
                } else if (c.typed && last_typed && done > 0) {
                    // A typed character with no step of its own joins the
                    // typing before it (also when it typed over the same
                    // character).
                    steps[done].text = now;
                    steps[done].after = after;
                } else {
                    // Every change of the text makes a step.
                    ASSERT_EQ(now, old) << context << "\n" << shown(old) << " -> " << shown(now);
                }
                ASSERT_EQ(history_done_count(h), static_cast<int>(done)) << context;
                last_typed = c.typed;
            } else {
                bool undoing = what < 9;
                int n = 1 + static_cast<int>(c.random() % 3);
                press(static_cast<signed char>(undoing ? KEY_UNDO : KEY_REDO), n);
                size_t want = undoing ? (done >= static_cast<size_t>(n) ? done - n : 0)
                                      : std::min(steps.size() - 1, done + n);
                context += undoing ? " undo " : " redo ";
                context += std::to_string(n);
                ASSERT_EQ(state_now(), steps[want].text)
                    << context << "\n" << shown(state_now()) << "\nwanted\n"
                    << shown(steps[want].text);
                if (want != done) {
                    model_position at = cursor_position();
                    model_position expected = undoing ? steps[want + 1].before : steps[want].after;
                    EXPECT_EQ(at.line, expected.line) << context;
                    EXPECT_EQ(at.offset, expected.offset) << context;
                    // The select range comes back with the step undone.
                    const model_step& undone = steps[want + 1];
                    model_position select = select_position();
                    if (undoing && undone.had_select) {
                        EXPECT_EQ(select.line, undone.select.line) << context;
                        EXPECT_EQ(select.offset, undone.select.offset) << context;
                    } else {
                        EXPECT_EQ(select.line, -1) << context;
                    }
                }
                // "modified" says whether the text is the one the buffer
                // began with (an undo or redo that did nothing leaves it).
                if (want != done) {
                    EXPECT_EQ(windows.table[0].modified, want != 0) << context;
                }
                done = want;
                last_typed = false;
            }
            ASSERT_EQ(check_buffer(), "") << context;
            clear_matching(); // a partner shown stays only until the next key,
            msg_flash_done(); // and so does a note on the bottom row
            ASSERT_EQ(check_shadow(), "") << context;
            ASSERT_EQ(current_line_number(), cursor_position().line + 1) << context;
        }
        // Everything undone: the text the buffer started with, unmodified;
        // everything redone: the text of the last step.
        press(static_cast<signed char>(KEY_UNDO), 100000);
        EXPECT_EQ(state_now(), steps[0].text) << "seed " << seed;
        EXPECT_FALSE(windows.table[0].modified) << "seed " << seed;
        press(static_cast<signed char>(KEY_REDO), 100000);
        EXPECT_EQ(state_now(), steps.back().text) << "seed " << seed;
        EXPECT_EQ(check_buffer(), "") << "seed " << seed;
        model_finish();
    }
}

} // namespace

namespace {

class UndoHistory : public ::testing::Test {
protected:
    void TearDown() override { model_finish(); }
};

std::string flat(void)
{
    return model_flatten(buffer_text());
}

void set_undo(const char* value)
{
    store_parameter_text(PARAMETER_UNDO_LIMIT, value, static_cast<int>(strlen(value)));
}

} // namespace

// A definition's playback is one step; an undo it plays takes back what it
// did so far, and what it does afterwards is a step of its own.
TEST_F(UndoHistory, AnUndoInsideADefinitionEndsItsStep)
{
    model_start({"one", "two"});
    play({{'a', 1}, {'b', 1}, {static_cast<signed char>(KEY_MOVE_DOWN), 1}, {'c', 1}});
    EXPECT_EQ(flat(), "abone\ntwco\n");
    press(static_cast<signed char>(KEY_UNDO));
    EXPECT_EQ(flat(), "one\ntwo\n");
    EXPECT_EQ(cursor_position().line, 0);
    play({{'x', 1}, {static_cast<signed char>(KEY_UNDO), 1}, {'y', 1}, {'z', 1}});
    EXPECT_EQ(flat(), "yzone\ntwo\n");
    press(static_cast<signed char>(KEY_UNDO));
    EXPECT_EQ(flat(), "one\ntwo\n");
    // The x the playback undid, and the first playback, were dropped by
    // the changes made after them.
    EXPECT_EQ(undo_steps(1), 0);
    EXPECT_FALSE(windows.table[0].modified);
}

// SET UNDO 3: the fourth step drops the oldest, and the user is told once.
TEST_F(UndoHistory, AStepLimitDropsTheOldestStepsAndSaysSoOnce)
{
    model_start({"line"});
    set_undo("3");
    EXPECT_STREQ(editing_setup.undo_limit, "3");
    bool told = false;
    for (char ch : std::string("abcde")) {
        press(static_cast<signed char>(KEY_SET_DIRECTION_FORWARD)); // a step each
        press(static_cast<signed char>(ch));
        if (recorder.tell_dropped) {
            EXPECT_FALSE(told) << ch;
            told = true;
            recorder.tell_dropped = false;
        }
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(flat(), "abcdeline\n");
    EXPECT_EQ(undo_steps(5), 3);
    EXPECT_EQ(flat(), "abline\n");
    // Going back to the oldest state kept is no return to the text read.
    EXPECT_TRUE(windows.table[0].modified);
    EXPECT_EQ(redo_steps(5), 3);
    EXPECT_EQ(flat(), "abcdeline\n");
}

// A step that alone exceeds the memory limit cannot be kept: the text
// changes, and nothing before it can be undone any more.
TEST_F(UndoHistory, AStepBeyondTheMemoryLimitCannotBeUndone)
{
    model_start({std::string(3 << 20, 'x'), "short"});
    set_undo("1M");
    EXPECT_EQ(editing_setup.undo_max_bytes, 1LL << 20);
    press('a');
    press(static_cast<signed char>(KEY_MOVE_TO_TOP_OF_FILE));
    press(static_cast<signed char>(KEY_DELETE_LINE));
    EXPECT_TRUE(recorder.tell_lost);
    EXPECT_EQ(flat(), "short\n");
    EXPECT_EQ(undo_steps(1), 0);
    // What comes after is recorded again.
    press('b');
    press(static_cast<signed char>(KEY_UNDO));
    EXPECT_EQ(flat(), "short\n");
    EXPECT_TRUE(windows.table[0].modified);
}

// The setting's forms: steps, megabytes ("M" or "MB"), 0 for none; any
// other text puts the limit back as it was.
TEST_F(UndoHistory, TheLimitSettingTakesStepsOrMegabytes)
{
    model_start({"text"});
    struct {
        const char* typed;
        const char* shown;
        long long steps;
        long long bytes;
    } cases[] = {
        {"500", "500", 500, -1},   {"64m", "64M", -1, 64LL << 20}, {" 2 MB ", "2M", -1, 2 << 20},
        {"0", "0", 0, -1},         {"abc", "0", 0, -1},           {"12x", "0", 0, -1},
        {"256M", "256M", -1, 256LL << 20},
    };
    for (const auto& c : cases) {
        set_undo(c.typed);
        EXPECT_STREQ(editing_setup.undo_limit, c.shown) << c.typed;
        EXPECT_EQ(editing_setup.undo_max_steps, c.steps) << c.typed;
        EXPECT_EQ(editing_setup.undo_max_bytes, c.bytes) << c.typed;
    }
    set_undo("0");
    press('a');
    EXPECT_EQ(history_done_count(window_history(0)), 0);
    EXPECT_EQ(undo_steps(1), 0);
    EXPECT_EQ(flat(), "atext\n");
}

// SUBST over many lines, with replacements that remove and add line ends:
// one step whose undo gives every byte back and whose history holds the
// replaced text and positions, far less than the buffer.
TEST_F(UndoHistory, ASubstOfManyOccurrencesIsOneStepOfItsReplacements)
{
    std::mt19937 random(7);
    model_text lines;
    for (int i = 0; i < 4000; i++)
        lines.push_back(random_text(random, 40));
    model_start(lines);
    std::string original = flat();
    struct {
        const char* line;
        std::string found; // string1 as the flat text holds it
    } cases[] = {{"/ab/X/", "ab"}, {"/a\rb/Y/", "a\nb"}, {"/x/\r/", "x"}, {"/c//", "c"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        long long occurrences = 0;
        for (size_t at = original.find(c.found); at != std::string::npos;
             at = original.find(c.found, at + c.found.size()))
            occurrences++;
        size_t before = window_history(0)->bytes;
        command([&] { substitute_command(c.line); });
        std::string substituted = flat();
        ASSERT_NE(substituted, original);
        // Positions and the replaced bytes: a few bytes an occurrence.
        EXPECT_LT(static_cast<long long>(window_history(0)->bytes - before), 32 * occurrences);
        press(static_cast<signed char>(KEY_UNDO));
        EXPECT_EQ(flat(), original);
        EXPECT_FALSE(windows.table[0].modified);
        press(static_cast<signed char>(KEY_REDO));
        EXPECT_EQ(flat(), substituted);
        press(static_cast<signed char>(KEY_UNDO));
        EXPECT_EQ(check_buffer(), "");
    }
}

// A regular expression's replacement keeps what it matched, not the
// pattern's length: its undo gives back the whole match.
TEST_F(UndoHistory, ARegexSubstIsUndoneToTheTextMatched)
{
    model_start({"abbbc", "a123z q"});
    char mode[sizeof search_tables.search_mode];
    memcpy(mode, search_tables.search_mode, sizeof mode);
    search_tables.search_mode[LETTER_REGEX] = 'r';
    command([&] { substitute_command("/b+\\|1.*z/X/"); });
    EXPECT_EQ(flat(), "aXc\naX q\n");
    press(static_cast<signed char>(KEY_UNDO));
    EXPECT_EQ(flat(), "abbbc\na123z q\n");
    EXPECT_EQ(check_buffer(), "");
    memcpy(search_tables.search_mode, mode, sizeof mode);
}

// SORT is kept as the order it gave the lines; its undo puts every line
// back with its line end and the spots remembered on it.
TEST_F(UndoHistory, ASortUndoneGivesTheLinesBackWithTheirSpots)
{
    model_start({"pear", "apple", "fig", "banana"});
    line_at(0)->flags |= LINE_CR_END;
    move_cursor_to({1, 1});
    press(static_cast<signed char>(KEY_MARK_SPOT));
    move_cursor_to({0, 0});
    command([] { sort_command(args_of("sort")); });
    EXPECT_EQ(flat(), "apple\nbanana\nfig\npear\n");
    EXPECT_EQ(index_of(editing.marks[0].line), 0);
    EXPECT_EQ(line_at(3)->flags & LINE_CR_END, LINE_CR_END);
    press(static_cast<signed char>(KEY_UNDO));
    EXPECT_EQ(flat(), "pear\napple\nfig\nbanana\n");
    EXPECT_EQ(line_at(0)->flags & LINE_CR_END, LINE_CR_END);
    EXPECT_EQ(line_at(3)->flags & LINE_CR_END, 0);
    EXPECT_EQ(index_of(editing.marks[0].line), 1);
    EXPECT_EQ(editing.marks[0].offset, 1);
    command([] { sort_command(args_of("sort r")); });
    press(static_cast<signed char>(KEY_UNDO));
    press(static_cast<signed char>(KEY_REDO));
    EXPECT_EQ(flat(), "pear\nfig\nbanana\napple\n");
    EXPECT_EQ(check_buffer(), "");
}

// Bytes that are line ends elsewhere (a line feed, a carriage return)
// inside a line are text like any other to the history.
TEST_F(UndoHistory, LineFeedBytesInsideALineAreText)
{
    model_start({std::string("a\nb\rc"), "d\n", ""});
    std::string original = flat();
    move_cursor_to({0, 2});
    press(static_cast<signed char>(KEY_DELETE_CHARACTER), 7);
    press(static_cast<signed char>(KEY_SPECIAL_INSERT), '\n');
    press(static_cast<signed char>(KEY_UNDO), 2);
    EXPECT_EQ(flat(), original);
    EXPECT_EQ(check_buffer(), "");
}

// UNDO and REDO at the Command prompt: a number of steps, one when none is
// given; too many undo what there is and say so, as does a count that is
// no number.
TEST_F(UndoHistory, TheLineCommandsTakeACount)
{
    model_start({"text"});
    for (char ch : std::string("abcd")) {
        press(static_cast<signed char>(KEY_SET_DIRECTION_FORWARD)); // a step each
        press(static_cast<signed char>(ch));
    }
    EXPECT_EQ(flat(), "abcdtext\n");
    command([] { undo_command(args_of("undo 3")); });
    EXPECT_EQ(flat(), "atext\n");
    command([] { redo_command(args_of("redo")); });
    EXPECT_EQ(flat(), "abtext\n");
    console_memory_queue_keys("  "); // the keys that end the two messages below
    command([] { undo_command(args_of("undo 9")); });
    EXPECT_EQ(flat(), "text\n");
    command([] { undo_command(args_of("undo two")); });
    EXPECT_EQ(console_memory_keys_left(), 0);
    command([] { redo_command(args_of("redo 4")); });
    EXPECT_EQ(flat(), "abcdtext\n");
}
