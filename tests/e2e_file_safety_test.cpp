// Loading and saving as the user meets them, end to end: the kq binary in a
// pseudo-terminal, commands typed at the Command prompt, the files checked
// byte for byte afterwards.  A file comes back as it was read (line ends,
// no final line end, Ctrl-Z, UTF-16); a save keeps what the file is
// (symbolic and hard links, a read-only directory) and says why it fails;
// a file changed by someone else is not overwritten unasked; backups hold
// the file as it was before the session.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sends blank-separated key names one at a time, each settled.
void keys(e2e::session& s, const std::string& names)
{
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find(' ', at);
        if (end == std::string::npos)
            end = names.size();
        if (end > at) {
            s.send_keys(names.substr(at, end - at));
            s.settle();
        }
        at = end + 1;
    }
}

// A line typed at the Command prompt.
void command(e2e::session& s, const std::string& line)
{
    SCOPED_TRACE("command " + line);
    keys(s, "enter-command");
    s.send_text(line);
    s.settle();
    keys(s, "return");
}

// Whether some row of the screen holds the text.
bool on_screen(e2e::session& s, const std::string& text)
{
    return s.wait_until([&]() {
        for (int r = 1; r <= s.rows(); r++)
            if (s.row_text(r).find(text) != std::string::npos)
                return true;
        return false;
    });
}

} // namespace

// A DOS file with a Ctrl-Z in its last line and no final line end comes
// back byte for byte from WRITE, and an edit changes only its own place;
// a UTF-16 file is announced and written back as UTF-16.
TEST(E2eFileSafety, UneditedFilesComeBackByteForByte)
{
    const std::string dos = "one\r\ntwo\r\nthr\x1a" "ee";
    const std::string utf16("\xff\xfe" "h\0i\0\r\0\n\0", 10);
    e2e::session s;
    s.write_file("dos.txt", dos);
    s.write_file("wide.txt", utf16);
    ASSERT_TRUE(s.start({"-1", "dos.txt", "wide.txt"}));
    command(s, "write copy.txt");
    EXPECT_EQ(s.read_file("copy.txt"), dos);
    keys(s, "move-down X");
    command(s, "exit");
    EXPECT_EQ(s.read_file("dos.txt"), "one\r\nXtwo\r\nthr\x1a" "ee");

    EXPECT_TRUE(on_screen(s, "'wide.txt' was read as UTF-16 text; it will be written back as "
                             "UTF-16."))
        << s.screen_picture();
    keys(s, "space");
    s.expect_rows({{2, "hi"}});
    command(s, "write copy.txt");
    EXPECT_EQ(s.read_file("copy.txt"), utf16);
    command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
}
