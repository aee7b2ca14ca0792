// Opening the editor's own files without blocking: a regular file opens, a
// FIFO or device is refused at once (even with no writer, where a plain
// open would wait for ever), and a pipe is read only when it was named as
// an open descriptor and the caller allows it.
#include "files/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
