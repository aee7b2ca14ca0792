// Opening the editor's own files without blocking: a regular file opens, a
// FIFO or device is refused at once (even with no writer, where a plain
// open would wait for ever), and a pipe is read only when it was named as
// an open descriptor and the caller allows it.  Then every reader and
// writer of the editor's own files, given a FIFO or a directory, returns
// at once with its message.
#include "files/files.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "driver/driver.h"
#include "keyboard/keyboard.h"
#include "search/search.h"
#include "tests/support/clean_state.h"
#include "tests/support/key_script.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(OpenRegular, OnlyRegularFilesOrPipesNamedOnPurpose)
{
    char pattern[] = "/tmp/kq-open-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string file = dir + "/plain", fifo = dir + "/fifo";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("line\n", f);
    fclose(f);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const char* why = nullptr;
    FILE* stream = open_regular_stream(file.c_str(), false, &why);
    ASSERT_NE(stream, nullptr);
    char line[16];
    EXPECT_NE(fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "line\n");
    fclose(stream);

    struct {
        std::string path;
        bool pipe_on_purpose;
        const char* why;
    } refused[] = {
        {fifo, true, "Not a regular file"},
        {"/dev/null", false, "Not a regular file"},
        {dir, false, "Is a directory"},
        {dir + "/missing", false, "No such file or directory"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(open_regular_stream(c.path.c_str(), c.pipe_on_purpose, &why), nullptr) << c.path;
        EXPECT_STREQ(why, c.why) << c.path;
    }
    EXPECT_LT(open_regular(fifo.c_str(), O_WRONLY, false, &why), 0); // no reader: no wait

    // A pipe named as a descriptor, as process substitution gives it.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "a\nb\n", 4), 4);
    close(ends[1]);
    std::string named = "/dev/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(open_regular_stream(named.c_str(), false, &why), nullptr);
    stream = open_regular_stream(named.c_str(), true, &why);
    ASSERT_NE(stream, nullptr) << why;
    EXPECT_NE(fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "a\n");
    fclose(stream);
    close(ends[0]);
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
}

// Each open of the editor's own files, given a FIFO that nobody writes or
// reads, or a directory: it returns (an open that waits would hang here
// until the alarm ends the run) and says why.  %s in a message is the path;
// {fifo, directory}: the reason each gives.
TEST(OpenRegular, OwnFilesRefuseFifosAndDirectories)
{
    char pattern[] = "/tmp/kq-own-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string fifo = dir + "/fifo", folder = dir + "/folder";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    // What the user is told: the shadow screen (messages shown while no
    // window is open), the queue, or the start-up message.
    auto shown = [](void) {
        std::string text = shadow_text();
        for (int i = 0; i < msg_queued_count(); i++)
            text += std::string(msg_queued_text(i)) + "\n";
        return text;
    };
    std::string startup;
    struct {
        const char* what;
        std::function<int(const std::string&)> open;
        const char* message;
    } cases[] = {
        {"load",
         [](const std::string& path) { return def_load(path.c_str()) == -1; },
         "Unable to read key definitions from '%s': "},
        {"unlo",
         [](const std::string& path) { return def_unload(path.c_str()) == -1; },
         "Unable to write the key definitions to '%s': "},
        {"search table",
         [](const std::string& path) {
             char name[NAME_SIZE];
             snprintf(name, sizeof name, "%s", path.c_str());
             return load_search_table(name, sizeof name) == -1 &&
                    search_tables.search_table['a'] == 'b'; // as it was
         },
         nullptr},
        {"configuration",
         [&startup](const std::string& path) {
             terminal_configuration config;
             return parse_terminal_configuration(path.c_str(), &config, &startup) < 0;
         },
         "Can't open configuration file %s."},
        {"list file",
         [](const std::string& path) {
             start_source(("-f" + path).c_str());
             char name[NAME_SIZE];
             return !next_name(name);
         },
         "Unable to read the list file '%s': "},
    };
    alarm(20);
    for (const auto& c : cases) {
        for (const std::string& path : {fifo, folder}) {
            reset_for_test();
            term_allocate_screen(24, 200); // room for a message with a long path
            view.last_row = 24;
            search_tables.search_table['a'] = 'b';
            startup.clear();
            EXPECT_TRUE(c.open(path)) << c.what << " " << path;
            if (!c.message)
                continue;
            std::string message = c.message;
            message.replace(message.find("%s"), 2, path);
            if (message.back() == ' ')
                message += path == fifo ? "Not a regular file." : "Is a directory.";
            std::string told = startup.empty() ? shown() : startup;
            EXPECT_NE(told.find(message), std::string::npos) << c.what << ": " << told;
        }
    }
    alarm(0);

    // The settings file made at start-up copies the pc.set beside the
    // program; a FIFO there is no model: the new file is left empty.
    reset_for_test();
    std::string saved_program = get_program_path();
    std::string program = dir + "/kq", settings = dir + "/new.set";
    set_program_path(program.c_str());
    ASSERT_EQ(mkfifo((dir + "/pc.set").c_str(), 0600), 0);
    char made[NAME_SIZE];
    std::string ignored;
    alarm(20);
    EXPECT_EQ(prepare_settings_file(settings.c_str(), made, &ignored), 0);
    alarm(0);
    EXPECT_EQ(read_whole_file(settings), "");
    set_program_path(saved_program.c_str());
    reset_for_test();
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
}
