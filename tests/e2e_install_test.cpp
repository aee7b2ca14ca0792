// The program installed as a terminal program: "cmake --install" into a
// temporary prefix puts kq in bin/, its data files in share/kq/ and its
// manual page in share/man/man1/; the installed kq, found on PATH by its
// bare name and run from another directory, reads its configuration,
// settings and help library from ../share/kq/.
#include "tests/support/e2e.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// A temporary installation, removed at the end.
class installed {
public:
    installed()
    {
        char pattern[] = "/tmp/kq-install-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made)
            prefix_ = made;
    }
    ~installed()
    {
        if (!prefix_.empty())
            remove_tree(prefix_);
    }
    const std::string& prefix() const { return prefix_; }

private:
    std::string prefix_;
};

} // namespace

TEST(E2eInstall, InstalledProgramFindsItsFilesFromAnywhere)
{
    installed at;
    ASSERT_FALSE(at.prefix().empty());
    e2e::program_run install;
    install.argv = {KQ_CMAKE_COMMAND, "--install", KQ_BUILD_DIR, "--prefix", at.prefix()};
    install.timeout_ms = 60000;
    e2e::program_result result = e2e::run_program(install);
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    const std::string& p = at.prefix();
    EXPECT_TRUE(exists(p + "/bin/kq"));
    for (const char* name : {"pc.kq", "pc.set", "xterm.kq", "vt100.kq", "kq.hlp", "keymap.txt"})
        EXPECT_TRUE(exists(p + "/share/kq/" + name)) << name;
    EXPECT_TRUE(exists(p + "/share/man/man1/kq.1"));
    EXPECT_FALSE(exists(p + "/bin/pc.kq"));

    // The manual page reads as one, where man is at hand.
    if (exists("/usr/bin/man")) {
        e2e::program_run man;
        man.argv = {"/usr/bin/man", "-M", p + "/share/man", "kq"};
        man.environment = {"MANPAGER=cat", "PAGER=cat", "MANWIDTH=80"};
        e2e::program_result page = e2e::run_program(man);
        EXPECT_EQ(page.status, 0) << page.errors;
        EXPECT_NE(page.output.find("keypad-driven"), std::string::npos) << page.output;
        EXPECT_NE(page.output.find("KEYS TO BEGIN WITH"), std::string::npos);
    }

    // The installed kq by its bare name on PATH, in a directory of its
    // own: the shipped configuration and settings (the position indicator
    // on) and the help library come from share/kq.
    e2e::launch_options options;
    options.program = "/usr/bin/env";
    options.configuration = std::string(KQ_SOURCE_DIR) + "/data/pc.kq";
    const char* path = getenv("PATH");
    options.environment = {"PATH=" + p + "/bin:" + (path ? path : "/usr/bin:/bin")};
    options.arguments = {"kq", "-1", "notes.txt"};
    e2e::session s(options);
    s.write_file("notes.txt", "first line\n");
    ASSERT_TRUE(s.start());
    EXPECT_EQ(s.row_text(1).rfind("notes.txt", 0), 0u) << s.screen_picture();
    EXPECT_NE(s.row_text(1).find(">Rec 1,Byt 1,Col 1"), std::string::npos) << s.screen_picture();
    EXPECT_EQ(s.row_text(2), "first line");
    s.send_keys("gold gold");
    EXPECT_TRUE(e2e::on_screen(s, "Additional information available:")) << s.screen_picture();
    s.send_keys("return");
    s.settle();
    EXPECT_EQ(s.row_text(2), "first line") << s.screen_picture();
    s.send_keys("^Z \"quit\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}
