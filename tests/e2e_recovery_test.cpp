// Crash recovery for real: kq runs in a pseudo-terminal, is killed with
// SIGKILL, and "kq -r" must give, byte for byte, the file that the same keys
// give in an uninterrupted run.  Each test keeps one working directory and
// one HOME (where the test settings put the journal) across the runs of kq.
#include "tests/support/e2e.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A working directory and a HOME that outlive the sessions run in them.
struct world {
    std::string root, work, home;
    world()
    {
        char pattern[] = "/tmp/kq-recovery-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
        work = root + "/work";
        home = root + "/home";
        mkdir(work.c_str(), 0700);
        mkdir(home.c_str(), 0700);
    }
    ~world()
    {
        if (!root.empty())
            remove_tree(root);
    }
    std::string journal(const std::string& suffix = "") const { return home + "/kq.journal" + suffix; }
    e2e::launch_options options() const
    {
        e2e::launch_options o;
        o.directory = work;
        o.environment = {"HOME=" + home};
        return o;
    }
    void write(const std::string& name, const std::string& text) const
    {
        FILE* f = fopen((work + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    std::string read(const std::string& name) const { return read_whole_file(work + "/" + name); }
};

const char EXIT[] = "enter-command \"exit\" return";
// After a recovered file the File prompt follows; its empty answer ends kq.
const char EXIT_RECOVERED[] = "enter-command \"exit\" return return";

void kill_now(e2e::session& s)
{
    kill(s.pid(), SIGKILL);
    EXPECT_EQ(s.wait_exit(), 128 + SIGKILL);
}

// kq on arguments in w, the keys typed and read, then SIGKILL.
void crash_after(const world& w, const std::vector<std::string>& arguments,
                 const std::string& keys)
{
    e2e::session s(w.options());
    ASSERT_TRUE(s.start(arguments));
    s.send_keys(keys);
    s.settle();
    kill_now(s);
}

// Whether a row shows text now, without waiting.
bool shows_now(const e2e::session& s, const std::string& text)
{
    for (int row = 1; row <= s.rows(); row++)
        if (s.row_text(row).find(text) != std::string::npos)
            return true;
    return false;
}

// EXIT from a session running in w with the keys before it, and "y" to
// every question whether another window's changes are saved; after a
// recovery the File prompt follows, whose empty answer ends kq.
void exit_saving_all(e2e::session& s, const std::string& keys, bool recovered)
{
    s.send_keys(keys + EXIT);
    for (int i = 0; i < 8; i++) {
        s.settle();
        // The question is the prompt at the cursor.
        if (!s.running() || s.row_text(s.cursor_row()).find("(y/n)>") == std::string::npos)
            break;
        s.send_keys("\"y\" return");
    }
    if (recovered && s.running()) {
        s.send_keys("return");
        s.settle();
    }
}

// The key pairs a journal holds.
int journal_keys(const std::string& path)
{
    std::string text = read_whole_file(path);
    int tokens = 0, line = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string l = text.substr(at, end - at);
        if (++line > 6 && l.find('=') == std::string::npos) {
            for (size_t i = 0; i < l.size();) {
                while (i < l.size() && l[i] == ' ')
                    i++;
                size_t start = i;
                while (i < l.size() && l[i] != ' ')
                    i++;
                if (i > start && l.substr(start, i - start) != "?")
                    tokens++;
            }
        }
        at = end + 1;
    }
    return tokens / 2;
}

// One action of a random edit: keys that each reach the journal as one pair.
typedef std::vector<std::string> action;

action text_keys(const std::string& text)
{
    action keys;
    for (char c : text)
        keys.push_back(e2e::quoted(std::string(1, c)));
    return keys;
}

action command_keys(const std::string& line)
{
    action keys = {"enter-command"};
    action typed = text_keys(line);
    keys.insert(keys.end(), typed.begin(), typed.end());
    keys.push_back("return");
    return keys;
}

// A random edit: typing, line breaks, motions with counts, cuts of every
// kind, a select range killed and pasted back, SET, WRITE, moving to
// another window and (once) opening one on a third file.
std::vector<action> random_edit(unsigned seed, int actions)
{
    std::mt19937 random(seed);
    const char* words[] = {"alpha ", "be ", "gamma\t", "d ", "{x} "};
    std::vector<action> edit;
    bool opened = false;
    for (int i = 0; i < actions; i++) {
        switch (random() % 16) {
        case 0: case 1: case 2:
            edit.push_back(text_keys(words[random() % 5]));
            break;
        case 3: edit.push_back({"return"}); break;
        case 4: edit.push_back({"move-down"}); break;
        case 5: edit.push_back({"move-up"}); break;
        case 6: edit.push_back({"gold " + std::to_string(1 + random() % 9) + " move-right"}); break;
        case 7: edit.push_back({"move-left"}); break;
        case 8: edit.push_back({"delete-word"}); break;
        case 9: edit.push_back({"delete-line"}); break;
        case 10: edit.push_back({"select", "move-right", "move-right", "move-down", "kill"}); break;
        case 11: edit.push_back({"unkill"}); break;
        case 12:
            edit.push_back(command_keys(random() % 2 ? "set over toggle" : "set box toggle"));
            break;
        case 13: edit.push_back(command_keys("write")); break;
        case 14: edit.push_back({"window-command", e2e::quoted("m"), "return"}); break;
        case 15:
            if (!opened) {
                action open = {"window-command", e2e::quoted("o"), "return"};
                action name = text_keys("c.txt");
                open.insert(open.end(), name.begin(), name.end());
                open.push_back("return");
                edit.push_back(open);
                opened = true;
            }
            break;
        }
    }
    return edit;
}

std::string keys_of(const std::vector<action>& edit, size_t from_action, size_t to_action)
{
    std::string keys;
    for (size_t a = from_action; a < to_action && a < edit.size(); a++)
        for (const std::string& key : edit[a])
            keys += key + " ";
    return keys;
}

const char FIRST[] = "one two three\n\tfour five\nsix\n\nseven eight nine ten\n";
const char SECOND[] = "the second window's file\n";
const char THIRD[] = "a third file,\nopened by the window command\n";

} // namespace

// SIGKILL at random points of random edits (a second window open with
// "-m", a third opened by the window command): the recovered files equal
// the files the same keys give typed without interruption, up to the key
// the kill came after; the keys the killed run had not read yet are typed
// after the recovery.
TEST(E2eRecovery, ACrashAtAnyMomentLosesNoKey)
{
    const int trials = 20;
    for (int trial = 0; trial < trials; trial++) {
        unsigned seed = 1000 + static_cast<unsigned>(trial);
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<action> edit = random_edit(seed, 60);
        std::mt19937 random(seed * 7);
        size_t sent_actions = 1 + random() % edit.size();

        world crashed;
        crashed.write("a.txt", FIRST);
        crashed.write("b.txt", SECOND);
        crashed.write("c.txt", THIRD);
        {
            e2e::session s(crashed.options());
            ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "b.txt"}));
            s.send_keys(keys_of(edit, 0, sent_actions));
            // The kill comes while the editor is busy with the keys, once
            // the journal holds a random number of them (or at the end).
            int sent_keys = 0;
            for (size_t i = 0; i < sent_actions; i++)
                sent_keys += static_cast<int>(edit[i].size());
            int target = 1 + static_cast<int>(random() % static_cast<unsigned>(sent_keys));
            int64_t give_up = e2e::now_ms() + e2e::scaled_ms(3000);
            while (journal_keys(crashed.journal()) < target && e2e::now_ms() < give_up)
                usleep(200);
            kill_now(s);
        }

        // Where the journal stops: key k of action a.
        int journalled = journal_keys(crashed.journal());
        size_t a = 0;
        int before = 0;
        while (a < edit.size() && before + static_cast<int>(edit[a].size()) <= journalled)
            before += static_cast<int>(edit[a++].size());
        size_t k = static_cast<size_t>(journalled - before);
        ASSERT_LE(a, sent_actions);

        std::string rest;
        if (a < edit.size())
            for (size_t i = k; i < edit[a].size(); i++)
                rest += edit[a][i] + " ";
        {
            e2e::session s(crashed.options());
            ASSERT_TRUE(s.start({"-1", "-r"}));
            exit_saving_all(s, rest, true);
            ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
        }

        world typed;
        typed.write("a.txt", FIRST);
        typed.write("b.txt", SECOND);
        typed.write("c.txt", THIRD);
        {
            e2e::session s(typed.options());
            ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "b.txt"}));
            exit_saving_all(s, keys_of(edit, 0, a + 1), false);
            ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
        }
        EXPECT_EQ(crashed.read("a.txt"), typed.read("a.txt"))
            << "journalled " << journalled << " keys, action " << a << " key " << k;
        EXPECT_EQ(crashed.read("b.txt"), typed.read("b.txt"));
        EXPECT_EQ(crashed.read("c.txt"), typed.read("c.txt"));
        // The recovered edit ended cleanly: its links to the originals are gone.
        EXPECT_FALSE(access((crashed.journal() + ".base0").c_str(), F_OK) == 0);
    }
}

// Typed abc, WRITE, typed def, crash: the replay starts from the original
// (the WRITE had replaced the file), so nothing is doubled; the file name
// was relative and the recovery runs elsewhere.
TEST(E2eRecovery, ACrashAfterWriteRecoversTheEditAsTyped)
{
    world w;
    w.write("notes.txt", "base\n");
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"notes.txt"}));
        s.send_keys("\"abc\" enter-command \"write\" return \"def\"");
        s.settle();
        EXPECT_EQ(w.read("notes.txt"), "abcbase\n");
        kill_now(s);
    }
    e2e::launch_options elsewhere = w.options();
    elsewhere.directory = w.home;
    e2e::session s(elsewhere);
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "abcdefbase"));
    s.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("notes.txt"), "abcdefbase\n");
}

// An edit that ended with EXIT holds nothing to recover: "-r" says so and
// changes nothing.
TEST(E2eRecovery, AJournalThatEndedCleanlyHasNothingToRecover)
{
    world w;
    w.write("notes.txt", "base\n");
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "notes.txt"}));
        s.send_keys(std::string("\"abc\" ") + EXIT);
        ASSERT_EQ(s.wait_exit(), 0);
    }
    e2e::launch_options o = w.options();
    o.capture_stdout = true;
    e2e::session s(o);
    s.start({"-1", "-r"});
    EXPECT_EQ(s.wait_exit(), 255);
    EXPECT_NE(s.captured_stdout().find("There is nothing to recover in the journal file " +
                                       w.journal() + ": its edit ended cleanly."),
              std::string::npos)
        << s.captured_stdout();
    EXPECT_EQ(w.read("notes.txt"), "abcbase\n");
}

// Two files in one run: the first ends with EXIT after SET OVERSTRIKE, a
// cut of several lines and a key definition; the second is edited in
// overstrike mode with that paste buffer and that key and crashes.  The
// recovery starts with all of them as they were: its file equals the file
// of the same keys typed without a crash.
TEST(E2eRecovery, TheRecoveryStartsFromTheStateTheEditStartedIn)
{
    const char first_file[] = "keys for the first file: enter-command \"set over on\" return "
                              "select move-down move-down kill ^K gold-A \"hi\" ^K";
    const char second_file[] = "\"XY\" unkill move-down \"Z\" gold-A";
    world crashed, typed;
    for (const world* w : {&crashed, &typed}) {
        w->write("a.txt", "line one\nline two\nline three\n");
        w->write("b.txt", "0123456789\nabcdefghij\n");
    }
    std::string first_keys = std::string(first_file).substr(strlen("keys for the first file: "));
    {
        e2e::session s(crashed.options());
        ASSERT_TRUE(s.start({"-1", "a.txt", "b.txt"}));
        s.send_keys(first_keys + " " + EXIT);
        ASSERT_TRUE(e2e::on_screen(s, "0123456789"));
        s.send_keys(second_file);
        s.settle();
        kill_now(s);
    }
    ASSERT_EQ(crashed.read("b.txt"), "0123456789\nabcdefghij\n");
    {
        e2e::session s(crashed.options());
        ASSERT_TRUE(s.start({"-1", "-r"}));
        s.send_keys(EXIT_RECOVERED);
        ASSERT_EQ(s.wait_exit(), 0);
    }
    {
        e2e::session s(typed.options());
        ASSERT_TRUE(s.start({"-1", "a.txt", "b.txt"}));
        s.send_keys(first_keys + " " + EXIT);
        ASSERT_TRUE(e2e::on_screen(s, "0123456789"));
        s.send_keys(std::string(second_file) + " " + EXIT);
        ASSERT_EQ(s.wait_exit(), 0);
    }
    EXPECT_EQ(crashed.read("b.txt"), typed.read("b.txt"));
    EXPECT_EQ(crashed.read("a.txt"), typed.read("a.txt"));
    EXPECT_NE(typed.read("b.txt"), "0123456789\nabcdefghij\n");
}

// A crash, then another kq on another file: the unfinished journal is kept
// and the user told how to recover it; "-r" still recovers the crashed edit.
TEST(E2eRecovery, AnotherEditBeforeTheRecoveryKeepsTheJournal)
{
    world w;
    w.write("a.txt", "first\n");
    w.write("c.txt", "other\n");
    crash_after(w, {"-1", "a.txt"}, "\"crashed \"");
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "c.txt"}));
        EXPECT_TRUE(e2e::on_screen(s, "An edit of " + w.work + "/a.txt did not end."));
        EXPECT_TRUE(e2e::on_screen(s, "To recover it: kq -r" + w.journal()));
        EXPECT_TRUE(e2e::on_screen(s, "This edit is journalled in " + w.journal(".2") + "."));
        s.send_keys(std::string("space \"typed \" ") + EXIT);
        ASSERT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(w.read("c.txt"), "typed other\n");
    }
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    s.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "crashed first\n");
}

// A crash, then another kq saves the same file: the unfinished journal's
// link to the original is no link of the user's, so that save replaces the
// file instead of writing through the link, and "-r" still replays onto
// the original.
TEST(E2eRecovery, ASaveOfTheSameFileBeforeTheRecoveryKeepsTheOriginal)
{
    world w;
    w.write("a.txt", "first\n");
    crash_after(w, {"-1", "a.txt"}, "\"crashed \"");
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        EXPECT_TRUE(e2e::on_screen(s, "To recover it: kq -r" + w.journal()));
        s.send_keys(std::string("space \"later \" ") + EXIT);
        ASSERT_EQ(s.wait_exit(), 0);
    }
    ASSERT_EQ(w.read("a.txt"), "later first\n");
    EXPECT_EQ(read_whole_file(w.journal(".base0")), "first\n");
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "crashed first"));
    s.send_keys(EXIT);
    EXPECT_TRUE(e2e::on_screen(s, "a.txt' changed on disk"));
    s.send_keys("y return return");
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "crashed first\n");
}

// Two editors at once: the second journals under a name of its own and
// says so; both crash, and each journal recovers its own edit.
TEST(E2eRecovery, TwoEditorsAtOnceEachKeepTheirOwnJournal)
{
    world w;
    w.write("a.txt", "first\n");
    w.write("c.txt", "other\n");
    e2e::session one(w.options());
    ASSERT_TRUE(one.start({"-1", "a.txt"}));
    one.send_keys("\"one \"");
    e2e::session two(w.options());
    ASSERT_TRUE(two.start({"-1", "c.txt"}));
    EXPECT_TRUE(e2e::on_screen(two, "Another editor is using the journal " + w.journal() + "."));
    EXPECT_TRUE(e2e::on_screen(two, "This edit is journalled in " + w.journal(".2") + "."));
    two.send_keys("space \"two \"");
    one.send_keys("\"more \"");
    one.settle();
    two.settle();
    kill_now(one);
    kill_now(two);

    e2e::session first(w.options());
    ASSERT_TRUE(first.start({"-1", "-r"}));
    first.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(first.wait_exit(), 0);
    e2e::session second(w.options());
    ASSERT_TRUE(second.start({"-1", "-r" + w.journal(".2")}));
    second.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(second.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "one more first\n");
    EXPECT_EQ(w.read("c.txt"), "two other\n");
}

// Another program replaced the file after the crash (as editors save, by a
// new file renamed over it): the keys are replayed onto the original the
// journal kept, not onto the new text, and saving over the other program's
// change asks first.
TEST(E2eRecovery, AFileChangedBeforeTheRecoveryGetsTheKeysWhereTheyWereTyped)
{
    world w;
    w.write("a.txt", "one\ntwo\n");
    crash_after(w, {"-1", "a.txt"}, "move-down \"typed \"");
    w.write("a.new", "zero\none\ntwo\n");
    ASSERT_EQ(rename((w.work + "/a.new").c_str(), (w.work + "/a.txt").c_str()), 0);
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "typed two"));
    s.send_keys(EXIT);
    EXPECT_TRUE(e2e::on_screen(s, "a.txt' changed on disk")); // the rest is cut at the edge
    s.send_keys("y return return");
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "one\ntyped two\n");
}

// The file changed on disk after the crash and the journal's link to the
// original is gone: the recovery is refused, naming the file, and nothing
// is written.
TEST(E2eRecovery, AChangedFileWithoutItsOriginalIsRefused)
{
    world w;
    w.write("a.txt", "first\n");
    crash_after(w, {"-1", "a.txt"}, "\"typed \"");
    unlink((w.journal() + ".base0").c_str());
    w.write("a.txt", "changed by another program\n");
    e2e::launch_options o = w.options();
    o.capture_stdout = true;
    e2e::session s(o);
    s.start({"-1", "-r"});
    EXPECT_EQ(s.wait_exit(), 255);
    EXPECT_NE(s.captured_stdout().find(w.work + "/a.txt has changed since the journal " +
                                       w.journal() + " was written"),
              std::string::npos)
        << s.captured_stdout();
    EXPECT_EQ(w.read("a.txt"), "changed by another program\n");
}

// Looking at what a crash left by editing the journal itself never
// destroys it.
TEST(E2eRecovery, EditingTheJournalLeavesItAsItIs)
{
    world w;
    w.write("a.txt", "first\n");
    crash_after(w, {"-1", "a.txt"}, "\"typed \"");
    std::string left = read_whole_file(w.journal());
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", w.journal()}));
        EXPECT_TRUE(e2e::on_screen(s, "search="));
        EXPECT_EQ(read_whole_file(w.journal()), left);
        s.send_keys("space enter-command \"quit\" return");
        ASSERT_EQ(s.wait_exit(), 0);
    }
    EXPECT_EQ(read_whole_file(w.journal()), left);
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    s.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "typed first\n");
}

// A journal that cannot be written (here: a file size limit, as on a full
// disk) is reported once, and the title says that the journal is off.
TEST(E2eRecovery, AJournalThatCannotBeWrittenSaysSo)
{
    world w;
    w.write("a.txt", "first\n");
    e2e::launch_options o = w.options();
    o.program = "/bin/sh";
    o.configuration_arguments = false;
    o.screen_dump = false;
    std::string source = KQ_SOURCE_DIR;
    o.arguments = {"-c", "ulimit -f 4; trap '' XFSZ; exec \"$0\" \"$@\"", KQ_BINARY,
                   source + "/tests/data/e2e.kq", source + "/tests/data/e2e.set", "24", "80",
                   "-1", "a.txt"};
    e2e::session s(o);
    ASSERT_TRUE(s.start());
    // One key at a time, so that no key typed after the failure takes its
    // message away before it is seen, wherever the limit falls.
    for (int i = 0; i < 600 && !shows_now(s, "The journal cannot be written"); i++) {
        s.send_keys("\"0\"");
        s.settle();
    }
    EXPECT_TRUE(e2e::on_screen(s, "The journal cannot be written (File too large)."));
    s.send_keys("space");
    EXPECT_TRUE(e2e::on_screen(s, "[journal off] a.txt"));
    s.send_keys("\"more\"");
    s.settle();
    EXPECT_FALSE(shows_now(s, "Press any key")); // said once
    s.send_keys("enter-command \"quit\" return \"y\" return");
    EXPECT_EQ(s.wait_exit(), 0);
}

// A count whose text would not fit a line, or memory, fails as a command:
// the bell and a message, and editing goes on.
TEST(E2eRecovery, AHugeCountFailsAsACommand)
{
    world w;
    w.write("a.txt", "first\n");
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    s.send_keys("gold 2 1 4 7 4 8 3 6 4 7 a");
    EXPECT_TRUE(e2e::on_screen(s, "That would make a line longer than 2147483646 bytes."));
    s.send_keys("space gold 2 0 0 0 0 0 0 0 0 0 return");
    EXPECT_TRUE(e2e::on_screen(s, "There is not enough memory for that."));
    s.send_keys(std::string("space \"ok \" ") + EXIT);
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "ok first\n");
    EXPECT_GE(s.bells(), 2);
}

// A replay that ended the program at a key: the next "-r" offers to stop
// just before it.
TEST(E2eRecovery, TheRecoveryOffersToStopBeforeAKeyThatEndedTheProgram)
{
    world w;
    w.write("a.txt", "first\n");
    crash_after(w, {"-1", "a.txt"}, "\"ab\"");
    // As the fatal path leaves it when key 2 ended the program.
    std::string text = read_whole_file(w.journal()) + "\nfatal=2\n";
    FILE* f = fopen(w.journal().c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "The last run of this journal ended the program during key 2 of 2."));
    s.send_keys("y return");
    s.send_keys(std::string("\"c\" ") + EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "acfirst\n");
    EXPECT_NE(read_whole_file(w.journal()).find("cut=1\n"), std::string::npos);
}

// A journal damaged at its end (a crash of the disk, say) replays up to
// the damage and says where it stopped; the edit goes on from there.
TEST(E2eRecovery, ADamagedJournalReplaysUpToTheDamage)
{
    world w;
    w.write("a.txt", "first\n");
    crash_after(w, {"-1", "a.txt"}, "\"ab\"");
    std::string text = read_whole_file(w.journal());
    text += std::string("63 1 6\0\0\0", 9); // "c", then a pair cut short and zeros
    FILE* f = fopen(w.journal().c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "The journal " + w.journal() + " is damaged at line " +
                                    std::to_string(lines) + "."));
    EXPECT_TRUE(e2e::on_screen(s, "The replay stopped there, after key 3."));
    s.send_keys(std::string("space \"d\" ") + EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), "abcdfirst\n");
    // The next recovery replays the same edit, the damage passed over.
    e2e::session again(w.options());
    ASSERT_TRUE(again.start({"-1", "-r"}));
    again.send_keys(EXIT_RECOVERED);
    EXPECT_EQ(again.wait_exit(), 255); // it ended cleanly: nothing to recover
}
