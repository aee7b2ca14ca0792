// Crash recovery for real: kq runs in a pseudo-terminal, is killed with
// SIGKILL, and "kq -r" must give, byte for byte, the file that the same keys
// give in an uninterrupted run.  Each test keeps one working directory and
// one HOME (where the test settings put the journal) across the runs of kq.
#include "tests/support/e2e.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A working directory and a HOME that outlive the sessions run in them;
// the working directory may lie under another directory (another file
// system).
struct world {
    std::string root, work, home, work_root;
    explicit world(const std::string& work_parent = "")
    {
        char pattern[] = "/tmp/kq-recovery-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
        home = root + "/home";
        mkdir(home.c_str(), 0700);
        if (work_parent.empty()) {
            work = root + "/work";
            mkdir(work.c_str(), 0700);
            return;
        }
        std::string other = work_parent + "/kq-recovery-XXXXXX";
        std::vector<char> name(other.begin(), other.end());
        name.push_back('\0');
        work_root = mkdtemp(name.data()) ? name.data() : "";
        work = work_root;
    }
    ~world()
    {
        if (!root.empty())
            remove_tree(root);
        if (!work_root.empty())
            remove_tree(work_root);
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
                if (i > start && l[start] != '?' && l[start] != '!') // marks, not keys
                    tokens++;
            }
        }
        at = end + 1;
    }
    return tokens / 2;
}

// One action of a random edit: its elements, each a key (a key string
// that reaches the journal as one pair) or a bracketed paste (PASTE and the
// text pasted, which reaches the journal as several pairs at once).
typedef std::vector<std::string> action;

const char PASTE = '\x01';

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

// The window command with an answer, and (for Open) a file name: empty
// for a copy of the current buffer.
action window_keys(const std::string& answer, const char* name = nullptr)
{
    action keys = {"window-command"};
    action typed = text_keys(answer);
    keys.insert(keys.end(), typed.begin(), typed.end());
    keys.push_back("return");
    if (name) {
        typed = text_keys(name);
        keys.insert(keys.end(), typed.begin(), typed.end());
        keys.push_back("return");
    }
    return keys;
}

// The journal pairs an element makes: a paste its text three bytes to a
// pair, between a first and a last pair.
int pairs_of(const std::string& element)
{
    if (element.empty() || element[0] != PASTE)
        return 1;
    return static_cast<int>((element.size() - 1 + 2) / 3) + 2;
}

int pairs_of(const action& a)
{
    int pairs = 0;
    for (const std::string& element : a)
        pairs += pairs_of(element);
    return pairs;
}

// A random edit: typing, line breaks, motions with counts, cuts of every
// kind, a select range killed and pasted back, bracketed pastes, SET,
// WRITE, the window command (open by name, copies, close, move) and, now
// and then, Spawn of a command that leaves a line in log.txt (and, asked
// for, listings of d/).
std::vector<action> random_edit(unsigned seed, int actions, bool with_spawn,
                                bool with_listing = false)
{
    std::mt19937 random(seed);
    const char* words[] = {"alpha ", "be ", "gamma\t", "d ", "{x} "};
    const char* pastes[] = {"pasted", "two\nlines ", "\tindented\n  text\n", "}{"};
    const char* names[] = {"b.txt", "c.txt", "d.txt"};
    const char* moves[] = {"m", "mn", "ml", "mnn"};
    const char* closes[] = {"c", "cn", "cl"};
    const char* settings[] = {"set over toggle", "set box toggle", "set auto toggle",
                              "set wrap 30", "set awrp toggle"};
    std::vector<action> edit;
    int spawn_at = with_spawn ? static_cast<int>(random() % static_cast<unsigned>(actions)) : -1;
    for (int i = 0; i < actions; i++) {
        // Now and then the listing of d/ in a window, in turn: the first
        // entry marked and deleted (the report put away); the last entry
        // opened, typed in and written (one that no DELETE here removes: a
        // recovery leaves an entry that its own WRITE made anew); Return on
        // ".." for the listing of the working directory.  The windows are
        // closed again.
        if (with_listing && i % 8 == 3) {
            action listing = window_keys("o", "d");
            auto add = [&listing](const action& keys) {
                listing.insert(listing.end(), keys.begin(), keys.end());
            };
            switch (i / 8 % 3) {
            case 0:
                add({"move-down", "delete-line"});
                add(command_keys("delete"));
                add(text_keys("y"));
                add({"return", "space"});
                break;
            case 1:
                add({"move-to-end-of-file", "move-up", "return"});
                add(text_keys("be "));
                add(command_keys("write"));
                add(window_keys("c"));
                break;
            case 2:
                add({"return", "move-down"});
                break;
            }
            add(window_keys("c"));
            edit.push_back(listing);
            continue;
        }
        if (i == spawn_at) {
            action spawn = window_keys("s echo " + std::to_string(i) + " >> log.txt");
            spawn.push_back("return"); // the prompt is asked again: nothing more
            edit.push_back(spawn);
            continue;
        }
        switch (random() % 20) {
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
        case 12: edit.push_back(command_keys(settings[random() % 5])); break;
        case 13: edit.push_back(command_keys("write")); break;
        case 14: edit.push_back(window_keys(moves[random() % 4])); break;
        case 15: edit.push_back(window_keys("o", names[random() % 3])); break;
        case 16: edit.push_back(window_keys("o", "")); break;
        case 17: edit.push_back(window_keys(closes[random() % 3])); break;
        case 18: edit.push_back({std::string(1, PASTE) + pastes[random() % 4]}); break;
        case 19: edit.push_back({"move-to-end-of-file", "gold 2 move-up"}); break;
        }
    }
    return edit;
}

bool spawn_action(const action& a)
{
    return a.size() > 2 && a[0] == "window-command" && a[1] == e2e::quoted("s");
}

// Sends the elements of actions [from_action, to_action), from element
// from_element of the first.
void send_actions(e2e::session& s, const std::vector<action>& edit, size_t from_action,
                  size_t to_action, size_t from_element = 0)
{
    std::string keys;
    for (size_t a = from_action; a < to_action && a < edit.size(); a++) {
        for (size_t i = a == from_action ? from_element : 0; i < edit[a].size(); i++) {
            const std::string& element = edit[a][i];
            if (element.empty() || element[0] != PASTE) {
                keys += element + " ";
                continue;
            }
            if (!keys.empty())
                s.send_keys(keys);
            keys.clear();
            s.send_bytes("\033[200~" + element.substr(1) + "\033[201~");
        }
    }
    if (!keys.empty())
        s.send_keys(keys);
}

// Ends an edit the same way in every run: back to the main window, EXIT,
// and an answer to the prompt the cursor is on then (a file that another
// window's save changed on disk: overwrite it; the File prompt after a
// recovery: none).
void end_edit(e2e::session& s)
{
    // The edit's last key may have asked (closing a modified window).
    for (int round = 0; round < 4 && s.running(); round++) {
        s.settle();
        if (s.row_text(s.cursor_row()).find("(y/n)") == std::string::npos)
            break;
        s.send_keys("\"y\" return");
    }
    s.send_keys("window-command \"mllllllll\" return enter-command \"exit\" return");
    for (int round = 0; round < 12 && s.running(); round++) {
        s.settle();
        if (!s.running())
            break;
        // A question (a file changed on disk, another window's file to
        // save) is answered yes: every run saves every file.
        bool asked = s.row_text(s.cursor_row()).find("(y/n)") != std::string::npos;
        s.send_keys(asked ? "\"y\" return" : "return");
    }
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
}

const char FIRST[] = "one two three\n\tfour five\nsix\n\nseven eight nine ten\n";
const char SECOND[] = "the second window's file\n";
const char THIRD[] = "a third file,\nopened by the window command\n";

void set_up(const world& w)
{
    w.write("a.txt", FIRST);
    w.write("b.txt", SECOND);
    w.write("c.txt", THIRD);
    mkdir((w.work + "/d").c_str(), 0755);
    for (const char* name : {"x1.txt", "x2.txt", "x3.txt", "x4.txt", "x5.txt"})
        w.write(std::string("d/") + name, name);
}

// The entries of d/, in order, each with its text.
std::string entries_of_d(const world& w)
{
    std::vector<std::string> names;
    if (DIR* d = opendir((w.work + "/d").c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names)
        all += name + ": " + w.read("d/" + name) + " ";
    return all;
}

// The seeds a run tries: KQ_CRASH_SEEDS=N asks for N (the default keeps the
// test command short).
int crash_seeds(void)
{
    const char* asked = getenv("KQ_CRASH_SEEDS");
    int n = asked ? atoi(asked) : 0;
    return n > 0 ? n : 24;
}

} // namespace

// SIGKILL at random points of random edits (with "-m" and a second window
// or on one file alone; windows opened by name and as copies, closed and
// moved between; WRITE, SET, pastes, Spawn, listings with DELETE, ".." and
// a file opened from them): the recovered files (and the entries of the
// listed directory and their texts) equal
// the files the same keys give typed without interruption, up to the key
// the kill came after; the keys the killed run had not read yet are typed
// after the recovery.  Spawn ran its command once in both.
TEST(E2eRecovery, ACrashAtAnyMomentLosesNoKey)
{
    const int trials = crash_seeds();
    int first = 1000;
    if (const char* from = getenv("KQ_CRASH_FIRST_SEED"))
        first = atoi(from);
    for (int trial = 0; trial < trials; trial++) {
        unsigned seed = static_cast<unsigned>(first + trial);
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed * 7);
        bool multi = random() % 2 == 0;
        bool with_spawn = random() % 6 == 0;
        bool with_listing = seed % 4 == 1;
        std::vector<action> edit = random_edit(seed, 60, with_spawn, with_listing);
        size_t sent_actions = 1 + random() % edit.size();
        std::vector<std::string> arguments = {"-1", "a.txt"};
        if (multi)
            arguments = {"-1", "-m", "a.txt", "b.txt"};

        world crashed;
        set_up(crashed);
        {
            e2e::session s(crashed.options());
            ASSERT_TRUE(s.start(arguments));
            send_actions(s, edit, 0, sent_actions);
            // The kill comes while the editor is busy with the keys, once
            // the journal holds a random number of them (or at the end).
            int sent_pairs = 0;
            for (size_t i = 0; i < sent_actions; i++)
                sent_pairs += pairs_of(edit[i]);
            int target = 1 + static_cast<int>(random() % static_cast<unsigned>(sent_pairs));
            int64_t give_up = e2e::now_ms() + e2e::scaled_ms(3000);
            while (journal_keys(crashed.journal()) < target && e2e::now_ms() < give_up)
                usleep(200);
            kill_now(s);
        }

        // Where the journal stops: element k of action a.
        int journalled = journal_keys(crashed.journal());
        size_t a = 0;
        int before = 0;
        while (a < edit.size() && before + pairs_of(edit[a]) <= journalled)
            before += pairs_of(edit[a++]);
        size_t k = 0;
        while (a < edit.size() && k < edit[a].size() && before < journalled)
            before += pairs_of(edit[a][k++]);
        ASSERT_EQ(before, journalled) << "the journal stops inside a paste";
        ASSERT_LE(a, sent_actions);
        {
            e2e::session s(crashed.options());
            ASSERT_TRUE(s.start({"-1", "-r"}));
            // What the recovery has to say (the commands it did not run
            // again, an entry it did not delete because a later key of
            // the edit made another file of that name) is seen and put
            // away, as a user would, before typing on; that key is no key
            // of the edit.
            if (shows_now(s, "Not run again by the recovery") ||
                shows_now(s, "Not deleted by the recovery")) {
                s.send_keys("space");
                s.settle();
            }
            send_actions(s, edit, a, a + 1, k);
            end_edit(s);
        }

        world typed;
        set_up(typed);
        {
            e2e::session s(typed.options());
            ASSERT_TRUE(s.start(arguments));
            send_actions(s, edit, 0, a + 1);
            end_edit(s);
        }
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            EXPECT_EQ(crashed.read(name), typed.read(name))
                << name << ": journalled " << journalled << " pairs, action " << a << " key " << k;
        EXPECT_EQ(entries_of_d(crashed), entries_of_d(typed))
            << "d/: journalled " << journalled << " pairs, action " << a << " key " << k;
        // A Spawn runs at most once: killed after its Return reached the
        // journal and before the prompt came back, the command may not
        // have run, and the recovery does not run it.
        std::string log = typed.read("log.txt");
        bool cut_in_spawn = a < edit.size() && spawn_action(edit[a]) && k == edit[a].size() - 1;
        std::string without = log.substr(0, log.rfind('\n', log.size() - 2) + 1);
        if (!(cut_in_spawn && crashed.read("log.txt") == without)) {
            EXPECT_EQ(crashed.read("log.txt"), log) << "action " << a << " key " << k;
        }
        // The recovered edit ended cleanly: its originals are gone.
        EXPECT_FALSE(access((crashed.journal() + ".base").c_str(), F_OK) == 0);
        if (HasFailure())
            break;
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
    EXPECT_EQ(read_whole_file(w.journal(".base/0")), "first\n");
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
    unlink((w.journal() + ".base/0").c_str());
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
    EXPECT_TRUE(e2e::on_screen(s, "That would make a line longer than 2147483583 bytes."));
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
    EXPECT_TRUE(e2e::on_screen(s, "The last run ended at key 2 of 2. Stop just before it? (y/n)>"))
        << s.screen_picture();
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

// A window opened on a named file by the window command, with no "-m": the
// recovery opens it again with its own keys, and no replayed key is taken
// for a further file name.
TEST(E2eRecovery, AWindowOpenedByNameIsOpenedAgainByItsOwnKeys)
{
    world w;
    w.write("a.txt", "alpha\nbeta\n");
    w.write("b.txt", "second\n");
    crash_after(w, {"-1", "a.txt"},
                "\"XY\" window-command \"o\" return \"b.txt\" return \"QQ\"");
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "QQsecond"));
    s.send_keys("enter-command \"exit\" return");
    EXPECT_TRUE(e2e::on_screen(s, "XYalpha"));
    s.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
    EXPECT_EQ(w.read("a.txt"), "XYalpha\nbeta\n");
    EXPECT_EQ(w.read("b.txt"), "QQsecond\n");
}

// EXIT of a recovered edit reports every file it wrote above the File
// prompt that follows (the prompt once took the last report's row).
TEST(E2eRecovery, TheRecoveredExitReportsEveryFileAboveTheFilePrompt)
{
    world w;
    w.write("a.txt", "alpha\nbeta\n");
    w.write("b.txt", "second\n");
    crash_after(w, {"a.txt"}, "\"XY\" window-command \"o\" return \"b.txt\" return \"QQ\"");
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "QQsecond"));
    s.send_keys("enter-command \"exit\" return");
    EXPECT_TRUE(e2e::on_screen(s, "File>"));
    EXPECT_TRUE(shows_now(s, "b.txt, 1 records.")) << s.screen_picture();
    EXPECT_TRUE(shows_now(s, "a.txt, 2 records.")) << s.screen_picture();
    s.send_keys("return");
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
    EXPECT_EQ(w.read("a.txt"), "XYalpha\nbeta\n");
    EXPECT_EQ(w.read("b.txt"), "QQsecond\n");
}

// Two editors on one file, both killed: each journal keeps the original
// through the other's recovery (a recovery counts the other journal's link
// as no link of the user's), so both recover, in either order; the second
// asks before it writes over the first one's result.
TEST(E2eRecovery, TwoCrashedEditorsOnOneFileRecoverInEitherOrder)
{
    for (bool second_first : {false, true}) {
        SCOPED_TRACE(second_first ? "J.2 first" : "J first");
        world w;
        w.write("f.txt", "base\n");
        {
            e2e::session one(w.options());
            ASSERT_TRUE(one.start({"-1", "f.txt"}));
            one.send_keys("\"one \"");
            one.settle();
            e2e::session two(w.options());
            ASSERT_TRUE(two.start({"-1", "f.txt"}));
            EXPECT_TRUE(e2e::on_screen(two, "This edit is journalled in " + w.journal(".2") + "."));
            two.send_keys("space \"two \"");
            two.settle();
            kill_now(one);
            kill_now(two);
        }
        std::vector<std::string> order = {"-r", "-r" + w.journal(".2")};
        if (second_first)
            std::swap(order[0], order[1]);
        for (size_t i = 0; i < order.size(); i++) {
            e2e::session s(w.options());
            ASSERT_TRUE(s.start({"-1", order[i]}));
            s.send_keys(EXIT);
            if (i == 1) {
                EXPECT_TRUE(e2e::on_screen(s, "f.txt' changed on disk"));
                s.send_keys("\"y\" return");
            }
            s.send_keys("return");
            ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
            bool was_second = (order[i] != "-r");
            EXPECT_EQ(w.read("f.txt"), was_second ? "two base\n" : "one base\n");
        }
    }
}

// A recovery runs no program again: a command that Spawn ran is shown, not
// run (log.txt holds one line), and where the recorded run showed a
// message after Spawn (a shell that cannot be started), the replay shows
// one too and takes the key that ended it, so no key lands elsewhere.
TEST(E2eRecovery, ASpawnedCommandIsNotRunAgain)
{
    world w;
    w.write("a.txt", "base\n");
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        s.send_keys("enter-command \"set shell /no/such/shell\" return window-command \"s\" return");
        EXPECT_TRUE(e2e::on_screen(s, "Unable to run /no/such/shell.")) << s.screen_picture();
        s.send_keys("\"q\" \"X\" window-command \"s echo RAN >> log.txt\" return return \"Y\"");
        // The command runs, and the display comes back a second later.
        bool typed = false;
        for (int wait = 0; wait < 5 && !typed; wait++)
            typed = e2e::on_screen(s, "XYbase");
        EXPECT_TRUE(typed) << s.screen_picture();
        EXPECT_EQ(w.read("log.txt"), "RAN\n");
        kill_now(s);
    }
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "Not run again by the recovery: echo RAN >> log.txt"));
    EXPECT_TRUE(e2e::on_screen(s, "Not run again by the recovery: the shell /no/such/shell"));
    s.send_keys(std::string("space ") + EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
    EXPECT_EQ(w.read("log.txt"), "RAN\n");
    EXPECT_EQ(w.read("a.txt"), "XYbase\n");
}

// Names printed after the screen is gone (the fatal journal messages) take
// the screen's form: a name holding an escape sequence never reaches the
// terminal as one.
TEST(E2eRecovery, NamesInFatalMessagesReachTheTerminalInTheScreensForm)
{
    const std::string evil = "x\033]0;PWNED\007\033[31m.txt";
    world w;
    w.write(evil, "first\n");
    crash_after(w, {"-1", evil}, "\"typed \"");
    unlink((w.journal() + ".base/0").c_str());
    w.write(evil, "changed by another program\n");
    for (const std::string& option : {std::string("-r"), "-r" + w.home + "/" + evil}) {
        e2e::launch_options o = w.options();
        o.capture_stdout = true;
        e2e::session s(o);
        s.start({"-1", option});
        EXPECT_EQ(s.wait_exit(), 255);
        std::string printed = s.captured_stdout();
        EXPECT_NE(printed.find("x?]0;PWNED??[31m.txt"), std::string::npos) << printed;
        EXPECT_EQ(printed.find_first_of("\033\007"), std::string::npos) << printed;
    }
}

namespace {

// Every regular file under path (path itself included).
void files_under(const std::string& path, std::vector<std::string>* found)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return;
    if (S_ISREG(status.st_mode))
        found->push_back(path);
    if (!S_ISDIR(status.st_mode))
        return;
    DIR* listing = opendir(path.c_str());
    if (!listing)
        return;
    while (dirent* entry = readdir(listing))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            files_under(path + "/" + entry->d_name, found);
    closedir(listing);
}

// The files another user (a child that has dropped to nobody) can read.
std::vector<std::string> readable_by_others(const std::vector<std::string>& files)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {"(no pipe)"};
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        for (const std::string& path : files) {
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) {
                std::string line = path + "\n";
                if (write(channel[1], line.data(), line.size()) < 0)
                    _exit(3);
                close(fd);
            }
        }
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char piece[4096];
    ssize_t n;
    while ((n = read(channel[0], piece, sizeof piece)) > 0)
        text.append(piece, static_cast<size_t>(n));
    close(channel[0]);
    EXPECT_EQ(e2e::wait_for_child(child), 0);
    std::vector<std::string> readable;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        readable.push_back(text.substr(at, end - at));
    return readable;
}

} // namespace

// A file that its directory keeps from other users (private/, 0700) is not
// exposed by the journal's original of it, in a HOME that others may enter,
// while it is edited nor after a crash: the originals lie in a directory of
// the journal's own that only its owner may enter.  The recovery still
// replays onto the original.
TEST(E2eRecovery, TheJournalsOriginalsExposeNothingTheirDirectoryProtects)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user is played by a child of root";
    world w;
    ASSERT_EQ(chmod(w.root.c_str(), 0755), 0);
    ASSERT_EQ(chmod(w.home.c_str(), 0755), 0);
    ASSERT_EQ(chmod(w.work.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((w.work + "/private").c_str(), 0700), 0);
    w.write("private/secret.txt", "secret\n");
    ASSERT_EQ(chmod((w.work + "/private/secret.txt").c_str(), 0644), 0);
    std::vector<std::string> secret = {w.work + "/private/secret.txt"};
    ASSERT_TRUE(readable_by_others(secret).empty()); // the directory protects it
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "private/secret.txt"}));
        s.send_keys("\"more \" enter-command \"write\" return \"text \"");
        s.settle();
        std::vector<std::string> kept;
        files_under(w.home, &kept);
        EXPECT_GE(kept.size(), 2u); // the journal and the original
        EXPECT_EQ(readable_by_others(kept), std::vector<std::string>{}) << "while edited";
        kill_now(s);
    }
    std::vector<std::string> kept;
    files_under(w.home, &kept);
    EXPECT_EQ(readable_by_others(kept), std::vector<std::string>{}) << "after the crash";
    struct stat directory;
    ASSERT_EQ(stat(w.journal(".base").c_str(), &directory), 0);
    EXPECT_EQ(directory.st_mode & 0777, 0700u);
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    s.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
    EXPECT_EQ(w.read("private/secret.txt"), "more text secret\n");
    EXPECT_NE(access(w.journal(".base").c_str(), F_OK), 0); // the originals went with the edit
}

// A file on another file system than the journal: no hard link can keep
// its original, so the journal keeps a copy, and a WRITE during the edit
// (which replaces the file) leaves the edit recoverable.
TEST(E2eRecovery, AFileOnAnotherFileSystemKeepsItsOriginalInACopy)
{
    world w("/dev/shm");
    struct stat work, home;
    if (w.work_root.empty() || stat(w.work.c_str(), &work) != 0 ||
        stat(w.home.c_str(), &home) != 0 || work.st_dev == home.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    w.write("a.txt", "base\n");
    crash_after(w, {"-1", "a.txt"}, "\"abc\" enter-command \"write\" return \"def\"");
    ASSERT_EQ(w.read("a.txt"), "abcbase\n");
    struct stat original;
    ASSERT_EQ(lstat(w.journal(".base/0").c_str(), &original), 0);
    EXPECT_EQ(original.st_mode & 0777, 0600u);
    EXPECT_EQ(read_whole_file(w.journal(".base/0")), "base\n");
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "abcdefbase"));
    s.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
    EXPECT_EQ(w.read("a.txt"), "abcdefbase\n");
}

// Where the journal can keep no original (its directory of originals is
// taken by a file), the edit says so as it starts.
TEST(E2eRecovery, AnOriginalThatCannotBeKeptIsToldAtTheStart)
{
    world w;
    w.write("a.txt", "base\n");
    FILE* taken = fopen(w.journal(".base").c_str(), "wb");
    ASSERT_NE(taken, nullptr);
    fclose(taken);
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    EXPECT_TRUE(e2e::on_screen(s, "The journal cannot keep the original of " + w.work + "/a.txt")) << s.screen_picture();
    EXPECT_TRUE(e2e::on_screen(s, w.journal(".base") + " is not a directory of your own."));
    EXPECT_TRUE(e2e::on_screen(s, "A crash after it is saved or changed could not be recovered."));
    s.send_keys(std::string("space ") + EXIT);
    ASSERT_EQ(s.wait_exit(), 0);
}

// The originals of an edit left unfinished for 30 days go: the next edit
// removes them and says so; the journal itself stays.
TEST(E2eRecovery, OriginalsOfAnEditAbandonedFor30DaysAreRemoved)
{
    world w;
    w.write("a.txt", "first\n");
    w.write("c.txt", "other\n");
    crash_after(w, {"-1", "a.txt"}, "\"crashed \"");
    ASSERT_EQ(access(w.journal(".base/0").c_str(), F_OK), 0);
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 31L * 24 * 60 * 60;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, w.journal().c_str(), times, 0), 0);
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "c.txt"}));
    EXPECT_TRUE(e2e::on_screen(s, "The originals of an edit left unfinished 30 days ago are removed"))
        << s.screen_picture();
    EXPECT_TRUE(e2e::on_screen(s, "(its journal: " + w.journal() + ")."));
    s.send_keys(std::string("space ") + EXIT);
    ASSERT_EQ(s.wait_exit(), 0);
    EXPECT_NE(access(w.journal(".base").c_str(), F_OK), 0);
    EXPECT_EQ(access(w.journal().c_str(), F_OK), 0);
}

// Long work answers ^C: a key defined as "move-down move-up" and played
// with a huge count stops when ^C is typed, says how far it went, and the
// keys typed after it work.  The journal records the stop, so that the
// recovery stops the playback at the same key (the cursor on the same
// line) instead of playing the count through.
TEST(E2eRecovery, ControlCStopsALongPlaybackAndTheRecoveryStopsThere)
{
    world w;
    w.write("a.txt", "one\ntwo\n");
    std::string shown;
    {
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        s.send_keys("^K gold-Q move-down move-up ^K gold 2 1 4 7 4 8 3 6 4 7 gold-Q");
        usleep(300 * 1000);
        s.send_keys("^C");
        ASSERT_TRUE(e2e::on_screen(s, "Stopped by ^C after ")) << s.screen_picture();
        EXPECT_TRUE(e2e::on_screen(s, " of 2147483647 repeats.")) << s.screen_picture();
        s.send_keys("\"x\"");
        s.settle();
        shown = s.row_text(2) + "\n" + s.row_text(3) + "\n";
        ASSERT_TRUE(shown == "xone\ntwo\n" || shown == "one\nxtwo\n") << s.screen_picture();
        kill_now(s);
    }
    e2e::session r(w.options());
    ASSERT_TRUE(r.start({"-1", "-r"}));
    r.send_keys(EXIT_RECOVERED);
    ASSERT_EQ(r.wait_exit(), 0);
    EXPECT_EQ(w.read("a.txt"), shown);
}

// The journal's stop mark ("!" and the keys done, in hexadecimal) stops a
// replayed playback after as many keys; a harness's memory limit stops one
// whose passes to come would need more than it grants, in a replay too,
// keeping what was done.
TEST(E2eRecovery, AReplayStopsAPlaybackWhereTheJournalOrTheMemoryLimitSays)
{
    struct {
        const char* keys_before; // up to the playback
        const char* mark;        // what the journal holds after it
        const char* limit;       // KQ_MEMORY_LIMIT
    } runs[] = {
        {"^K gold-Q \"ab\" ^K gold 9 9 9 9 9 9 9 gold-Q", "!7 ", ""},
        {"^K gold-Q \"abcdefghij\" ^K gold 9 9 9 9 9 9 9 9 gold-Q", "", "10000000"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.keys_before);
        world w;
        w.write("a.txt", "first\n");
        std::string before, after, error;
        ASSERT_TRUE(e2e::journal_pairs(run.keys_before, &before, &error)) << error;
        ASSERT_TRUE(e2e::journal_pairs("space \"ok \" enter-command \"exit\" return", &after,
                                       &error))
            << error;
        w.write("case.journal", "a.txt\nsearch=\npaste=\nline=\nword=\nchar=\n" + before +
                                    "\n" + run.mark + after + "\n");
        e2e::program_run program;
        program.argv = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                        std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80",
                        "-tcase.journal", "a.txt"};
        program.directory = w.work;
        program.environment = {"HOME=" + w.home, "KQ_SCREEN_DUMP"};
        if (*run.limit)
            program.environment.push_back(std::string("KQ_MEMORY_LIMIT=") + run.limit);
        e2e::program_result result = e2e::run_program(program);
        EXPECT_EQ(result.status, 0) << result.output << result.errors;
        std::string text = w.read("a.txt");
        if (*run.mark) {
            EXPECT_EQ(text, "ababababa ok first\n");
            continue;
        }
        // Some passes were played, far fewer than asked, and nothing of a
        // pass was cut short.
        size_t typed = text.find(" ok first\n");
        ASSERT_NE(typed, std::string::npos) << text.substr(0, 200);
        EXPECT_EQ(typed + 10, text.size());
        EXPECT_GT(typed, 1000u);
        EXPECT_LT(typed, 10000000u);
        EXPECT_EQ(typed % 10, 0u);
        EXPECT_EQ(text.find_first_not_of("abcdefghij"), typed);
    }
}

// A harness that gives the editor less memory (KQ_MEMORY_LIMIT) has that
// limit hold in a silent replay too, whose journal records no refusal: a
// count whose text would need more fails as a command (its message takes
// the next key) and the replay goes on.
TEST(E2eRecovery, AHarnessMemoryLimitHoldsInAReplay)
{
    world w;
    w.write("a.txt", "first\n");
    std::string pairs, error;
    ASSERT_TRUE(e2e::journal_pairs("gold 9 9 9 9 9 9 9 9 \"z\" space \"ok \" enter-command \"exit\" return",
                                   &pairs, &error))
        << error;
    w.write("case.journal", "a.txt\nsearch=\npaste=\nline=\nword=\nchar=\n" + pairs + "\n");
    e2e::program_run run;
    run.argv = {KQ_BINARY, std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.kq",
                std::string(KQ_SOURCE_DIR) + "/tests/data/e2e.set", "24", "80",
                "-tcase.journal", "a.txt"};
    run.directory = w.work;
    run.environment = {"HOME=" + w.home, "KQ_SCREEN_DUMP", "KQ_MEMORY_LIMIT=10000000"};
    e2e::program_result result = e2e::run_program(run);
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_EQ(w.read("a.txt"), "ok first\n");
}

namespace {

// d/ holds a.txt and the given entries; kq lists it (the cursor on ".."),
// the keys mark entries
// and ask DELETE, and kq is killed once the keys are read.
void crash_in_listing(const world& w, const std::vector<std::string>& entries,
                      const std::string& keys)
{
    ASSERT_EQ(mkdir((w.work + "/d").c_str(), 0755), 0);
    w.write("d/a.txt", "a\n");
    for (const std::string& name : entries)
        w.write("d/" + name, name + "\n");
    crash_after(w, {"-1", "d"}, keys);
}

bool exists(const world& w, const std::string& name)
{
    return access((w.work + "/" + name).c_str(), F_OK) == 0;
}

} // namespace

// victim.txt is marked and deleted, kq is killed, and keep.txt appears
// where the mark lands in the listing as it is now: the recovery removes
// nothing but what the edit removed (victim.txt, gone already, of which
// nothing is said).  A journal of the older layout, which does not name the
// entries, replays without removing any and says so.
TEST(E2eRecovery, ARecoveredDeleteRemovesOnlyTheEntryTheEditDeleted)
{
    for (bool older_journal : {false, true}) {
        SCOPED_TRACE(older_journal ? "older journal" : "journal");
        world w;
        crash_in_listing(w, {"victim.txt"},
                         "move-down*2 delete-line enter-command \"delete\" return \"y\" return");
        ASSERT_FALSE(exists(w, "d/victim.txt"));
        w.write("d/keep.txt", "nobody marked this\n");
        if (older_journal) {
            std::string text = read_whole_file(w.journal()), kept;
            for (size_t at = 0; at < text.size();) {
                size_t end = text.find('\n', at);
                std::string line = text.substr(at, end - at + 1);
                if (line.compare(0, 9, "recorded=") != 0 && line.compare(0, 7, "marked=") != 0)
                    kept += line;
                at = end == std::string::npos ? text.size() : end + 1;
            }
            FILE* f = fopen(w.journal().c_str(), "wb");
            fwrite(kept.data(), 1, kept.size(), f);
            fclose(f);
        }
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "-r"}));
        // The report waits for a key, as it did when kq was killed.
        EXPECT_TRUE(e2e::on_screen(s, older_journal
                                          ? "Not deleted by the recovery: the entries marked in"
                                          : "Deleted 1 entry: victim.txt."))
            << s.screen_picture();
        EXPECT_FALSE(!older_journal && shows_now(s, "Not deleted")) << s.screen_picture();
        s.send_keys("space enter-command \"quit\" return return");
        ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
        EXPECT_EQ(w.read("d/keep.txt"), "nobody marked this\n");
        EXPECT_EQ(w.read("d/a.txt"), "a\n");
        EXPECT_FALSE(exists(w, "d/victim.txt"));
    }
}

// Killed while DELETE asks about old.txt and victim.txt; victim.txt is
// then replaced by another file of that name.  The recovery asks again
// and, answered yes, removes old.txt, still the file that was marked, and
// leaves the new victim.txt, saying so.
TEST(E2eRecovery, ARecoveredDeleteLeavesAnEntryReplacedSince)
{
    world w;
    crash_in_listing(w, {"old.txt", "victim.txt"},
                     "move-down*2 delete-line move-down delete-line enter-command \"delete\" return");
    ASSERT_EQ(unlink((w.work + "/d/victim.txt").c_str()), 0);
    w.write("d/victim.txt", "another file of that name\n");
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "Delete 2 marked entries? (y/n)")) << s.screen_picture();
    s.send_keys("\"y\" return");
    EXPECT_TRUE(e2e::on_screen(s, "Not deleted by the recovery: victim.txt (not the file that "
                                  "was marked)"))
        << s.screen_picture();
    EXPECT_TRUE(shows_now(s, "Deleted 1 entry: old.txt.")) << s.screen_picture();
    s.send_keys("space enter-command \"quit\" return return");
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
    EXPECT_FALSE(exists(w, "d/old.txt"));
    EXPECT_EQ(w.read("d/victim.txt"), "another file of that name\n");
    EXPECT_EQ(w.read("d/a.txt"), "a\n");
}

// Keys typed in listings are killed with the edit, and the directories
// change before the recovery (x1.txt goes, aa.txt and x0.txt come in d/,
// b0.txt beside a.txt): the replay shows each listing as the edit read it,
// so its motions and Return open the file the edit opened, and the keys
// typed there go into that file alone.  The listing comes first, from the
// window command, and from ".." (back onto the entry of d).
TEST(E2eRecovery, KeysInAListingLandOnTheEntriesTheEditSaw)
{
    struct way {
        std::vector<std::string> arguments;
        const char* keys;
        const char* edited;
    } ways[] = {
        {{"-1", "d"}, "move-down*2 return \"typed \"", "d/x2.txt"},
        {{"-1", "a.txt"}, "window-command \"o\" return \"d\" return move-down*2 return \"typed \"",
         "d/x2.txt"},
        {{"-1", "d"}, "return move-up return \"typed \"", "a.txt"},
    };
    for (const way& it : ways) {
        SCOPED_TRACE(it.keys);
        world w;
        ASSERT_EQ(mkdir((w.work + "/d").c_str(), 0755), 0);
        w.write("a.txt", "a.txt\n");
        for (const char* name : {"x1.txt", "x2.txt", "x3.txt", "x4.txt", "x5.txt"})
            w.write(std::string("d/") + name, std::string("d/") + name + "\n");
        crash_after(w, it.arguments, it.keys);
        ASSERT_EQ(unlink((w.work + "/d/x1.txt").c_str()), 0);
        for (const char* name : {"d/aa.txt", "d/x0.txt", "b0.txt"})
            w.write(name, std::string(name) + "\n");
        e2e::session s(w.options());
        ASSERT_TRUE(s.start({"-1", "-r"}));
        s.send_keys(EXIT_RECOVERED);
        ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
        for (const char* name : {"a.txt", "b0.txt", "d/aa.txt", "d/x0.txt", "d/x2.txt", "d/x3.txt"})
            EXPECT_EQ(w.read(name), (strcmp(name, it.edited) == 0 ? "typed " : "") +
                                        std::string(name) + "\n")
                << name;
    }
}

// The listed directory is gone when the edit is recovered: the replay shows
// the listing as the edit read it, and Return on an entry that is gone
// opens it as a new file, as it would live.
TEST(E2eRecovery, AListingWhoseDirectoryIsGoneIsShownAsTheEditSawIt)
{
    world w;
    crash_in_listing(w, {"x2.txt", "x3.txt"}, "move-down*2");
    ASSERT_TRUE(remove_tree(w.work + "/d"));
    e2e::session s(w.options());
    ASSERT_TRUE(s.start({"-1", "-r"}));
    EXPECT_TRUE(e2e::on_screen(s, "x3.txt")) << s.screen_picture();
    s.send_keys("return");
    EXPECT_TRUE(e2e::on_screen(s, "/d/x2.txt")) << s.screen_picture();
    s.send_keys("enter-command \"quit\" return return");
    ASSERT_EQ(s.wait_exit(), 0) << s.screen_picture();
    EXPECT_FALSE(exists(w, "d"));
}
