// Start-up decisions: argument joining, the four leading arguments, the
// version banner and the largest character, on the functions and on the
// real binary.
#include "driver/driver.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The pointers lead into the strings of words, which is why words is taken by plain reference: it
// has to outlive the result and must not be resized or have its strings changed while the result
// is in use. An empty word yields a pointer to its terminating zero, so it arrives as an empty
// argument and is not dropped.
std::vector<char*> argv_of(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(&w[0]);
    // The vector ends with a null pointer like the argv of main. Callers take the argument count
    // from their word list, so the null is not counted.
    argv.push_back(nullptr);
    return argv;
}

} // namespace

// The last argument of join_arguments is 1, which skips the program name. A blank, a line end or a
// leading quote makes a word quoted, and the quotes inside it then get a backslash; a quote in the
// middle of a word without blanks stays as it is. The backslash that ends a quoted word is
// dropped, since it would stand right before the closing quote.
TEST(Startup, JoiningQuotesWordsWithBlanks)
{
    struct {
        std::vector<std::string> args;
        std::string joined;
    } cases[] = {
        {{"kq"}, ""},
        {{"kq", "a.c", "b.c"}, "a.c b.c"},
        {{"kq", "my file"}, "\"my file\""},
        {{"kq", "dir with\\"}, "\"dir with\""},
        {{"kq", "say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"kq", "plain\"quote"}, "plain\"quote"},
        {{"kq", "two\nlines"}, "\"two\nlines\""}, // a line end stays inside the name
        {{"kq", "\"quoted\""}, "\"\\\"quoted\\\"\""},
    };
    for (auto& c : cases) {
        auto argv = argv_of(c.args);
        EXPECT_EQ(join_arguments(static_cast<int>(c.args.size()), argv.data(), 1), c.joined);
    }
}

TEST(Startup, JoinedCommandLineHasNoLengthLimit)
{
    std::vector<std::string> words = {"kq"};
    for (int i = 0; i < 300; i++)
        words.push_back("file" + std::to_string(i) + ".txt");
    auto argv = argv_of(words);
    std::string joined = join_arguments(static_cast<int>(words.size()), argv.data(), 1);
    // The 300 names add up to 3190 characters and the 299 blanks between them make 3489, well past
    // 1024. The comparison of the last 11 characters then shows that the end was not cut off.
    EXPECT_GT(joined.size(), 1024u);
    EXPECT_EQ(joined.substr(joined.size() - 11), "file299.txt");
}

TEST(Startup, FourLeadingArgumentsNameConfiguration)
{
    std::vector<std::string> given = {"/opt/kq/kq", "a.cfg", "b.set", "25", "80", "x.txt"};
    auto argv = argv_of(given);
    startup_plan plan = plan_startup(6, argv.data(), "/opt/kq/kq");
    EXPECT_EQ(plan.configuration_file, "a.cfg");
    EXPECT_EQ(plan.settings_file, "b.set");
    EXPECT_EQ(plan.rows_text, "25");
    EXPECT_EQ(plan.columns_text, "80");
    EXPECT_EQ(plan.first_specification, 5);

    // One size word that is neither a number nor empty rejects all four arguments together: the
    // configuration falls back to the file beside the program, the rows to "0", and the
    // specifications start at index 1, so "a.cfg" counts as a file to edit.
    std::vector<std::string> wide = {"/opt/kq/kq", "a.cfg", "b.set", "25", "wide", "x.txt"};
    // The array is built anew for each word list, because the old pointers still lead into the
    // previous one.
    argv = argv_of(wide);
    plan = plan_startup(6, argv.data(), "/opt/kq/kq");
    EXPECT_EQ(plan.configuration_file, "/opt/kq/pc.kq");
    EXPECT_EQ(plan.rows_text, "0");
    EXPECT_EQ(plan.first_specification, 1);

    // Empty size words still count as sizes, so the four arguments are accepted and the
    // specifications start at 5.
    std::vector<std::string> empty_size = {"kq", "a.cfg", "b.set", "", "", "x"};
    argv = argv_of(empty_size);
    plan = plan_startup(6, argv.data(), "kq");
    EXPECT_EQ(plan.first_specification, 5);

    std::vector<std::string> bare = {"kq", "x.txt"};
    argv = argv_of(bare);
    plan = plan_startup(2, argv.data(), "kq");
    // The program path "kq" has no directory part, so the configuration name gets none either.
    EXPECT_EQ(plan.configuration_file, "pc.kq");
}

// The short form takes the user's own settings file, never the shipped
// one beside the program, which STORE would overwrite: kq/kq.set in an
// absolute $XDG_CONFIG_HOME, else in ~/.config; only without a home the
// shipped file, read and never stored into.
TEST(Startup, ShortFormTakesTheUsersOwnSettingsFile)
{
    struct {
        const char* xdg;  // null: unset
        const char* home; // null: unset
        const char* settings;
        bool user;
    } cases[] = {
        {"/x/config", "/home/u", "/x/config/kq/kq.set", true},
        {nullptr, "/home/u", "/home/u/.config/kq/kq.set", true},
        {"relative", "/home/u", "/home/u/.config/kq/kq.set", true}, // not absolute: ignored
        {"", "/home/u", "/home/u/.config/kq/kq.set", true},
        {nullptr, nullptr, "/opt/kq/pc.set", false},
        {nullptr, "", "/opt/kq/pc.set", false},
    };
    // The values are copied into strings because setenv and unsetenv below may invalidate what
    // getenv returned.
    std::string kept_home = getenv("HOME") ? getenv("HOME") : "";
    std::string kept_xdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    // Keeps an unset variable apart from an empty one, so that the end of the test can unset it
    // again.
    bool had_xdg = getenv("XDG_CONFIG_HOME") != nullptr;
    std::vector<std::string> words = {"/opt/kq/kq", "x.txt"};
    auto argv = argv_of(words);
    for (const auto& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        startup_plan plan = plan_startup(2, argv.data(), "/opt/kq/kq");
        EXPECT_EQ(plan.settings_file, c.settings) << c.settings;
        // In the short form both flags agree, as only the user's own file may be stored into. The
        // four-argument form below separates them: storable, yet not the user's file.
        EXPECT_EQ(plan.user_settings, c.user) << c.settings;
        EXPECT_EQ(plan.settings_storable, c.user) << c.settings;
    }
    setenv("HOME", kept_home.c_str(), 1);
    if (had_xdg)
        setenv("XDG_CONFIG_HOME", kept_xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");

    // The four arguments name a settings file that STORE writes.
    std::vector<std::string> given = {"kq", "a.cfg", "b.set", "25", "80"};
    argv = argv_of(given);
    startup_plan named = plan_startup(5, argv.data(), "kq");
    EXPECT_FALSE(named.user_settings);
    EXPECT_TRUE(named.settings_storable);
}

TEST(Startup, BareProgramNameIsFoundThroughTheSystem)
{
    // Where the system finds the program depends on the machine, so only the presence of a
    // directory is checked. A name that already holds a slash comes back unchanged.
    std::string path = program_directory_path("kq");
    EXPECT_NE(path.find('/'), std::string::npos);
    EXPECT_EQ(program_directory_path("./bin/kq"), "./bin/kq");
}

TEST(Startup, LargestCharIsByteTwoFiftyFive)
{
    signed char largest = 0;
    ASSERT_TRUE(find_largest_char(&largest));
    // Byte 255 held in a signed char reads as -1; starting from 0 shows that the call stored it.
    EXPECT_EQ(largest, -1);
}

TEST(Startup, VersionAnywherePrintsBannerAndExits)
{
    for (const char* args : {"-v", "missing-file.txt -v", "a b c d -v"}) {
        e2e::program_run run;
        run.argv = {KQ_BINARY};
        std::istringstream words(args);
        for (std::string word; words >> word;)
            run.argv.push_back(word);
        e2e::program_result result = e2e::run_program(run);
        EXPECT_EQ(result.status, 0) << args;
        // rfind with position 0 can match only at the very start, so this tests that nothing is
        // printed before the banner.
        EXPECT_EQ(result.output.rfind("\nThis is KQ version 1.6\n", 0), 0u) << args;
    }
}

// "--help" anywhere and "-h" alone print the usage text and end at once;
// an argument that begins with "-" and is no option is refused with it
// instead of being edited as a file of that name.
TEST(Startup, UsageTextAndUnknownOptions)
{
    struct {
        std::vector<std::string> args;
        int answer;
        // Stays empty unless the answer is COMMAND_LINE_REFUSED. Single-letter options do not
        // combine, so "-mb" is refused, while "-report.txt" passes as "-r" with a value.
        std::string refused;
    } cases[] = {
        {{"kq", "--help"}, COMMAND_LINE_USAGE, ""},
        {{"kq", "a.txt", "--help"}, COMMAND_LINE_USAGE, ""},
        {{"kq", "-h"}, COMMAND_LINE_USAGE, ""},
        {{"kq", "-h", "a.bin"}, COMMAND_LINE_EDITS, ""},
        {{"kq", "-1", "-m", "-b", "-u", "-", "-i20", "-kbak", "-r", "-tj", "-fl", "-sx", "a"},
         COMMAND_LINE_EDITS, ""},
        {{"kq", "-report.txt", "-Iten", "-z"}, COMMAND_LINE_EDITS, ""},
        {{"kq", "-x"}, COMMAND_LINE_REFUSED, "-x"},
        {{"kq", "a.txt", "--verbose"}, COMMAND_LINE_REFUSED, "--verbose"},
        {{"kq", "-mb"}, COMMAND_LINE_REFUSED, "-mb"},
        {{"kq", "-my file"}, COMMAND_LINE_EDITS, ""}, // a quoted name
        {{"kq", "c.kq", "s.set", "0", "0", "-h"}, COMMAND_LINE_USAGE, ""},
        {{"kq", "c.kq", "s.set", "0", "0", "-q"}, COMMAND_LINE_REFUSED, "-q"},
    };
    for (auto& c : cases) {
        auto argv = argv_of(c.args);
        int argc = static_cast<int>(c.args.size());
        std::string refused;
        // The check begins where the specifications begin. After the four leading arguments "-h"
        // is therefore the only word left and asks for the usage text, as it does directly after
        // the program name.
        int first = plan_startup(argc, argv.data(), "/opt/kq/kq").first_specification;
        EXPECT_EQ(check_command_line(argc, argv.data(), first, &refused), c.answer)
            << c.args.back();
        EXPECT_EQ(refused, c.refused);
    }

    for (const char* asked : {"--help", "-h"}) {
        e2e::program_run run;
        run.argv = {KQ_BINARY, asked};
        e2e::program_result result = e2e::run_program(run);
        EXPECT_EQ(result.status, 0) << asked;
        EXPECT_EQ(result.output.rfind("Usage: kq ", 0), 0u) << asked;
        // The blanks around the short forms make sure that an option is found as a word of its own
        // and not inside another word.
        for (const char* form : {"CONFIGURATION SETTINGS ROWS COLUMNS", " -1 ", " -m ", " -b ",
                                 " -h ", " -iN ", " -k ", " -u ", " -r ", " -t ", " -fLIST ",
                                 " -sTEXT ", " -v ", " - ", "...", "--help"})
            EXPECT_NE(result.output.find(form), std::string::npos) << form;
    }
    e2e::program_run unknown;
    unknown.argv = {KQ_BINARY, "-x"};
    e2e::program_result result = e2e::run_program(unknown);
    EXPECT_EQ(result.status, 2);
    // A refusal leaves standard output empty; message and usage text both go to the error output.
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors.rfind("kq: unknown option '-x'", 0), 0u) << result.errors;
    EXPECT_NE(result.errors.find("Usage: kq "), std::string::npos);
}
