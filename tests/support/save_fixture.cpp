// The fixture of the tests that save buffers.
#include "tests/support/save_fixture.h"

#include "tests/support/clean_state.h"
#include "tests/support/window_fixture.h"
#include "display/display.h"
#include "tests/support/test_files.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Moves the process into a scratch directory of its own and keeps the old directory, HOME and
// umask in members, from which TearDown restores them after freeing the buffer that set_buffer
// made.
void scratch_save_test::SetUp()
{
    char pattern[] = "/tmp/kq-save-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    scratch = pattern;
    ASSERT_NE(getcwd(old_directory, sizeof old_directory), nullptr);
    ASSERT_EQ(chdir(scratch.c_str()), 0);
    if (const char* home = getenv("HOME"))
        old_home = home;
    old_mask = umask(022);
    reset_for_test();
}

void scratch_save_test::TearDown()
{
    windows_close_all(); // window 0 owns its buffer
    head = nullptr;
    reset_for_test();
    umask(old_mask);
    setenv("HOME", old_home.c_str(), 1);
    ASSERT_EQ(chdir(old_directory), 0);
    ASSERT_TRUE(remove_tree(scratch));
}

void scratch_save_test::set_buffer(const std::vector<std::string>& lines, int kind,
                                   const char* name)
{
    windows_close_all();
    head = new_head();
    for (const std::string& text : lines)
        insert_line_after(new_line_text(text.data(), static_cast<int>(text.size())), head->prev);
    show_first_window(head, name, kind, display.rows);
}
