// The help library where the user meets it: the kq binary in a
// pseudo-terminal with the shipped pc.kq, pc.set and kq.hlp.  "help" alone
// shows the root and its subtopics and prompts for one; "help set wrap"
// goes straight to a topic; an ambiguous abbreviation, a word that matches
// nothing and "?" list the choices; a long text pauses with the prompt in
// reverse video and "b" shows earlier lines again; an empty answer goes up
// and, at the root, leaves with the screen painted again; F1 F1 opens the
// root.  A help file that is missing, or has no subtopics, is reported; one
// whose first line is no header and whose topic is over the limit works.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string DATA = std::string(KQ_SOURCE_DIR) + "/data/";

e2e::launch_options shipped(void)
{
    e2e::launch_options options;
    options.configuration = DATA + "pc.kq";
    options.settings = DATA + "pc.set";
    return options;
}

const std::string TEXT = "first line\nsecond line\n";

// The bottom row, where the help's prompts are, once the screen settled.
std::string bottom(e2e::session& s)
{
    s.settle();
    return s.row_text(-1);
}

// Whether some row shows text now (the screen settled), without waiting
// for it to come.
bool shows_now(e2e::session& s, const std::string& text)
{
    s.settle();
    for (int r = 1; r <= s.rows(); r++)
        if (s.row_text(r).find(text) != std::string::npos)
            return true;
    return false;
}

void leave_help(e2e::session& s)
{
    // An empty answer at each level up to the root, which leaves.
    for (int i = 0; i < 5 && bottom(s).find("subtopic? >") != std::string::npos; i++) {
        s.send_keys("return");
        s.settle();
    }
}

// 300 numbered lines of 80 bytes: more than a topic holds.
std::string big_text(void)
{
    std::string text;
    for (int i = 1; i <= 300; i++) {
        std::string line = "  line " + std::to_string(i) + " ";
        line.resize(80, 'z');
        text += line + "\n";
    }
    return text;
}

// The editor on a two-line file, then a line at the Command prompt (the
// HELP command); false when it did not start.
bool start_with(e2e::session& s, const std::string& command)
{
    s.write_file("a.txt", TEXT);
    if (!s.start({"-1", "a.txt"}))
        return false;
    if (!command.empty())
        e2e::type_command(s, command);
    return true;
}

void quit(e2e::session& s)
{
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

} // namespace

TEST(E2eHelp, HelpAloneShowsTheRootAndLeavesWithARepaint)
{
    e2e::session s(shipped());
    ASSERT_TRUE(start_with(s, "help"));
    EXPECT_TRUE(e2e::on_screen(s, "The KQ help library.")) << s.screen_picture();
    EXPECT_TRUE(e2e::on_screen(s, "Additional information available:"));
    EXPECT_TRUE(e2e::on_screen(s, "  START       KEYBOARD    KEYS        COMMANDS"));
    EXPECT_EQ(bottom(s), "HELP subtopic? >") << s.screen_picture();
    s.expect_screen_matches_shadow();
    // "?" lists the subtopics again at the same level.
    e2e::type_text(s, "?");
    e2e::type_keys(s, "return");
    EXPECT_EQ(s.row_text(-8), "HELP subtopic? >?") << s.screen_picture();
    EXPECT_EQ(s.row_text(-7), "Additional information available:");
    EXPECT_EQ(bottom(s), "HELP subtopic? >");
    // Return alone at the root leaves: the screen is the editor's again.
    e2e::run_steps(s, {{"return", {{1, "a.txt", true}, {2, "first line"}, {3, "second line"}}, 2, 1}});
    EXPECT_EQ(s.bells(), 0);
    quit(s);
}

// In PC mode (the shipped pc.kq) and in terminal mode (the test
// configuration, which scrolls with the terminal's own newlines).
TEST(E2eHelp, HelpSetWrapGoesStraightThereAndUpByLevels)
{
    e2e::launch_options terminal_mode;
    for (const e2e::launch_options& options : {shipped(), terminal_mode}) {
        SCOPED_TRACE(options.configuration);
        e2e::session s(options);
        ASSERT_TRUE(start_with(s, "help set wrap"));
        EXPECT_TRUE(e2e::on_screen(s, "Default: 80")) << s.screen_picture();
        // Only WRAP's text: the root's and SET's are not shown on the way.
        EXPECT_FALSE(shows_now(s, "The KQ help library."));
        EXPECT_FALSE(shows_now(s, "Additional information available:"));
        // WRAP has no subtopics: its parent's prompt.
        EXPECT_EQ(bottom(s), "HELP SET subtopic? >") << s.screen_picture();
        s.expect_screen_matches_shadow();
        e2e::type_keys(s, "return");
        EXPECT_EQ(bottom(s), "HELP subtopic? >") << s.screen_picture();
        e2e::run_steps(s, {{"return", {{1, "a.txt", true}, {2, "first line"}}}});
        quit(s);
    }
}

TEST(E2eHelp, AmbiguousAndUnknownWordsListTheChoices)
{
    e2e::session s(shipped());
    ASSERT_TRUE(start_with(s, "help"));
    // SET, SHOW, SCREEN and START all begin with s.
    e2e::type_text(s, "s");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(e2e::on_screen(s, "'s' is ambiguous, please supply more characters."))
        << s.screen_picture();
    EXPECT_EQ(bottom(s), "HELP subtopic? >");
    e2e::type_text(s, "nosuch");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(e2e::on_screen(s, "'nosuch' doesn't match any of the choices."))
        << s.screen_picture();
    // Two letters decide; the words after one run down the levels.
    e2e::type_text(s, "sc");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(e2e::on_screen(s, "Each window's title row shows")) << s.screen_picture();
    EXPECT_EQ(bottom(s), "HELP subtopic? >"); // SCREEN has no subtopics
    e2e::type_text(s, "keyb gold");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(e2e::on_screen(s, "Typing a byte by its code")) << s.screen_picture();
    EXPECT_EQ(bottom(s), "HELP KEYBOARD subtopic? >");
    EXPECT_EQ(s.bells(), 0);
    s.expect_screen_matches_shadow();
    leave_help(s);
    quit(s);
}

TEST(E2eHelp, ALongTextPausesAndGoesBack)
{
    e2e::session s(shipped());
    ASSERT_TRUE(start_with(s, "help keys motion"));
    const std::string pause = " ==<space> to continue,b to back up,q to quit==>";
    ASSERT_TRUE(e2e::on_screen(s, pause)) << s.screen_picture();
    EXPECT_EQ(bottom(s), pause);
    EXPECT_TRUE(s.cell_reverse(s.rows(), 3));
    s.expect_screen_matches_shadow();
    // The first page began with the keyword and move-up.
    EXPECT_TRUE(e2e::on_screen(s, "  move-up "));
    e2e::type_text(s, " ");
    ASSERT_TRUE(e2e::on_screen(s, "  set-direction-backward ")) << s.screen_picture();
    EXPECT_FALSE(shows_now(s, "  move-up "));
    EXPECT_EQ(bottom(s), "HELP KEYS subtopic? >") << s.screen_picture();

    // Once more, back from the first pause: the first lines come again.
    e2e::type_text(s, "mot");
    e2e::type_keys(s, "return");
    ASSERT_EQ(bottom(s), pause) << s.screen_picture();
    e2e::type_text(s, "b");
    EXPECT_TRUE(e2e::on_screen(s, "  move-up ")) << s.screen_picture();
    EXPECT_EQ(bottom(s), pause);
    // q stops the text: the prompt of the level comes at once.
    e2e::type_text(s, "q");
    EXPECT_EQ(bottom(s), "HELP KEYS subtopic? >") << s.screen_picture();
    s.expect_screen_matches_shadow();
    leave_help(s);
    EXPECT_EQ(s.row_text(2), "first line");
    quit(s);
}

// F1 twice in the text (gold-gold) is the help library's root.
TEST(E2eHelp, FOneTwiceOpensTheRoot)
{
    e2e::session s(shipped());
    ASSERT_TRUE(start_with(s, ""));
    // The first screen's hint names the key.
    EXPECT_EQ(bottom(s).rfind("Help: F1 F1", 0), 0u) << s.screen_picture();
    s.send_keys("gold gold");
    EXPECT_TRUE(e2e::on_screen(s, "The KQ help library.")) << s.screen_picture();
    EXPECT_EQ(bottom(s), "HELP subtopic? >");
    e2e::run_steps(s, {{"return", {{2, "first line"}, {-1, ""}}, 2, 1}});
    quit(s);
    EXPECT_EQ(s.read_file("a.txt"), TEXT);
}

// A kq of its own beside a help file of its own.
TEST(E2eHelp, ABadHelpFileIsReportedOrReadAsFarAsItGoes)
{
    struct {
        const char* name;
        std::string library; // "": no help file at all
        std::string shown;
    } cases[] = {
        {"missing", "", "Unable to open the help file '"},
        {"no subtopics", "0 HELP\nonly a root\n",
         "Level 0 keyword found that was not at the beginning of the help file."},
        {"empty", "\n\n", "Level 0 keyword found that was not at the beginning of the help file."},
        // No header on the first line, a first header of level 3, a text
        // far over the limit: the library still works.
        {"text first", "no header here\n3 BIG\n" + big_text() + "1 SMALL\nsmall text\n",
         "Additional information available:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::launch_options options = shipped();
        e2e::session probe(options); // its directories hold the copy
        std::string bin = probe.path("bin");
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(KQ_BINARY, bin + "/kq");
        std::filesystem::permissions(bin + "/kq", std::filesystem::perms::owner_all);
        if (!c.library.empty())
            probe.write_file(bin + "/kq.hlp", c.library);
        options.program = bin + "/kq";
        options.arguments = {DATA + "pc.kq", DATA + "pc.set", "24", "80", "-1", "a.txt"};
        e2e::session s(options);
        s.write_file("a.txt", TEXT);
        ASSERT_TRUE(s.start());
        e2e::type_command(s, "help");
        EXPECT_TRUE(e2e::on_screen(s, c.shown)) << s.screen_picture();
        if (c.library.find("SMALL") != std::string::npos) {
            e2e::type_text(s, "sm");
            e2e::type_keys(s, "return");
            EXPECT_TRUE(e2e::on_screen(s, "small text")) << s.screen_picture();
            e2e::type_text(s, "big");
            e2e::type_keys(s, "return");
            EXPECT_TRUE(e2e::on_screen(s, "==<space> to continue")) << s.screen_picture();
            // The text ends at the last whole line that fits the limit.
            for (int page = 0; page < 20 && bottom(s).find("==<space>") != std::string::npos;
                 page++)
                e2e::type_text(s, " ");
            EXPECT_TRUE(e2e::on_screen(s, "  line 202 ")) << s.screen_picture();
            EXPECT_FALSE(shows_now(s, "  line 203 "));
            EXPECT_EQ(bottom(s), "subtopic? >") << s.screen_picture();
            e2e::type_text(s, "big");
            e2e::type_keys(s, "return");
            e2e::type_text(s, "q");
            EXPECT_EQ(bottom(s), "subtopic? >") << s.screen_picture();
            e2e::type_keys(s, "return");
        } else {
            s.send_keys("space");
        }
        s.settle();
        EXPECT_EQ(s.row_text(2), "first line") << s.screen_picture();
        s.expect_screen_matches_shadow();
        quit(s);
    }
}

// At the File prompt of "kq" alone F1 F1 is the help library too; leaving
// it asks for the file again instead of ending the program.
TEST(E2eHelp, FOneTwiceAtTheFilePrompt)
{
    e2e::session s(shipped());
    s.write_file("a.txt", TEXT);
    ASSERT_TRUE(s.start());
    EXPECT_EQ(bottom(s), "File>") << s.screen_picture();
    s.send_keys("gold gold");
    EXPECT_TRUE(e2e::on_screen(s, "The KQ help library.")) << s.screen_picture();
    e2e::type_text(s, "start");
    e2e::type_keys(s, "return");
    EXPECT_TRUE(e2e::on_screen(s, "Getting started")) << s.screen_picture();
    leave_help(s);
    for (int i = 0; i < 4 && bottom(s).find("==<space>") != std::string::npos; i++)
        e2e::type_text(s, "q");
    leave_help(s);
    EXPECT_EQ(bottom(s), "File>") << s.screen_picture();
    EXPECT_TRUE(s.running());
    e2e::type_text(s, "a.txt");
    e2e::run_steps(s, {{"return", {{1, "a.txt", true}, {2, "first line"}}, 2, 1}});
    // quit, then Return alone at the File prompt ends the program.
    s.send_keys("^Z \"quit\" return");
    s.settle();
    s.send_keys("return");
    EXPECT_EQ(s.wait_exit(), 0);
}
