// Nothing is lost where the user leaves, closes or answers: the kq binary
// in a pseudo-terminal with the shipped pc.kq and pc.set.  EXIT asks for
// every other window's changed file, Close of a changed window asks, a
// match window is no file to save, QUIT asks before it discards, a command word must match every letter typed,
// DELETE in a listing asks and says what it deleted; SUBST replaces the
// text matched and a SUBST that finds nothing changes nothing; "o NAME"
// opens NAME; ^C and ESC cancel prompts and questions and change nothing,
// other control bytes ring the bell at a prompt; STORE writes the user's
// own settings file and says where; WRITE reports.  Every question is in
// the journal: a silent replay ("-t") of the session asks it at the same
// place, takes the same answer and comes to the same files.
#include "tests/support/child.h"
#include "tests/support/e2e.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using e2e::on_screen;

const std::string DATA = std::string(KQ_SOURCE_DIR) + "/data/";
const std::string ESC = "\x1b";

e2e::launch_options shipped(void)
{
    e2e::launch_options options;
    options.configuration = DATA + "pc.kq";
    options.settings = DATA + "pc.set";
    return options;
}

// The journal pc.set names: ~/.kq.journal.
std::string journal_of(const e2e::session& s)
{
    return s.home() + "/.kq.journal";
}

// The "? " marks of questions among a journal's key pairs.
int questions_in(const std::string& journal)
{
    int marks = 0;
    size_t at = 0;
    while (at < journal.size()) {
        size_t end = journal.find('\n', at);
        if (end == std::string::npos)
            end = journal.size();
        std::string line = journal.substr(at, end - at);
        if (line.find('=') == std::string::npos)
            for (size_t i = 0; i < line.size(); i++)
                if (line[i] == '?' && (i == 0 || line[i - 1] == ' '))
                    marks++;
        at = end + 1;
    }
    return marks;
}

// A silent replay of the session's journal ("-t", no terminal) with the
// shipped configuration: its exit status.
int replay_silently(const e2e::session& s, const std::vector<std::string>& files)
{
    e2e::program_run run;
    run.argv = {KQ_BINARY, DATA + "pc.kq", DATA + "pc.set", "24", "80", "-t" + journal_of(s)};
    run.argv.insert(run.argv.end(), files.begin(), files.end());
    run.directory = s.directory();
    run.environment = {"HOME=" + s.home(), "KQ_SCREEN_DUMP"};
    return e2e::run_program(run).status;
}

// ESC alone: the key once no other byte has followed it for a while.
void press_escape(e2e::session& s)
{
    s.send_bytes(ESC);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.settle();
}

void window_command(e2e::session& s, const std::string& answer)
{
    e2e::type_keys(s, "window-command");
    EXPECT_TRUE(on_screen(s, "Open,Close,Move,Spawn>")) << s.screen_picture();
    e2e::type_text(s, answer);
    e2e::type_keys(s, "return");
}

// A question at the prompt row, and the answer typed with Return.
void answer(e2e::session& s, const std::string& question, const std::string& typed)
{
    EXPECT_TRUE(on_screen(s, question + ">")) << s.screen_picture();
    e2e::type_text(s, typed);
    e2e::type_keys(s, "return");
}

// A message shown and the key it waits for.
void expect_message(e2e::session& s, const std::string& text)
{
    EXPECT_TRUE(on_screen(s, text)) << s.screen_picture();
    e2e::type_keys(s, "space");
}

// A note on the bottom row, which waits for no key: the next key is the
// editor's as any other.
void expect_note(e2e::session& s, const std::string& text)
{
    s.expect_rows({{-1, text}});
    EXPECT_FALSE(on_screen(s, "Press any key")) << s.screen_picture();
}

} // namespace

// kq a.txt, "o b.txt", a change in b.txt, back to window 0, EXIT: the
// change in b.txt is not dropped unasked.  ESC at the question cancels the
// EXIT with nothing written; "y" saves b.txt, and both files are reported.
// The replay asks both times and writes b.txt again.
TEST(E2eLeaving, ExitAsksForTheOtherWindowsChangedFile)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "aaa\n");
    s.write_file("b.txt", "bbb\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    window_command(s, "o b.txt"); // the name after the letter is the answer
    s.expect_rows({{13, "b.txt", true}, {14, "bbb"}});
    e2e::type_text(s, "X");
    window_command(s, "m");
    e2e::type_command(s, "exit");
    EXPECT_TRUE(on_screen(s, "Save 'b.txt'? (y/n)>")) << s.screen_picture();
    press_escape(s);
    EXPECT_TRUE(s.running());
    EXPECT_EQ(s.read_file("b.txt"), "bbb\n");
    s.expect_rows({{2, "aaa"}, {14, "Xbbb"}, {24, ""}});
    e2e::type_command(s, "exit");
    answer(s, "Save 'b.txt'? (y/n)", "y");
    EXPECT_EQ(s.wait_exit(), 0);
    // In PC mode the screen goes when the program ends: what was shown is
    // in the output.
    EXPECT_NE(s.output().find("b.txt, 1 records."), std::string::npos);
    EXPECT_NE(s.output().find("a.txt, unmodified, not saved."), std::string::npos);
    EXPECT_EQ(s.read_file("b.txt"), "Xbbb\n");
    EXPECT_EQ(s.read_file("a.txt"), "aaa\n");

    std::string journal = s.read_file(journal_of(s));
    EXPECT_EQ(questions_in(journal), 2) << journal;
    s.write_file("b.txt", "bbb\n");
    EXPECT_EQ(replay_silently(s, {"a.txt"}), 0);
    EXPECT_EQ(s.read_file("b.txt"), "Xbbb\n");
    EXPECT_EQ(s.read_file("a.txt"), "aaa\n");
}

// Three windows of "-m", the cursor in window 2.  EXIT asks only for the
// changed windows other than the current one, whose own change is saved
// unasked; "n" drops a change.  The replay gives each recorded answer to
// its own question and comes to the same files.
TEST(E2eLeaving, ExitAsksOnlyForTheOtherChangedWindows)
{
    struct {
        const char* what;
        void (*edit)(e2e::session& s);
        const char* question;
        const char* typed;
        const char* b;
        const char* c;
    } cases[] = {
        {"EXIT in window 2, window 1 changed",
         [](e2e::session& s) {
             window_command(s, "m");
             e2e::type_text(s, "B");
             window_command(s, "mn");
             e2e::type_text(s, "C");
         },
         "Save 'b.txt'? (y/n)", "n", "bbb\n", "Cccc\n"},
        {"EXIT in window 0, window 1 unchanged, window 2 changed",
         [](e2e::session& s) {
             e2e::type_text(s, "C");
             window_command(s, "m");
             window_command(s, "m");
         },
         "Save 'c.txt'? (y/n)", "y", "bbb\n", "Cccc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::session s(shipped());
        s.write_file("a.txt", "aaa\n");
        s.write_file("b.txt", "bbb\n");
        s.write_file("c.txt", "ccc\n");
        ASSERT_TRUE(s.start({"-1", "-m", "a.txt", "b.txt", "c.txt"}));
        c.edit(s);
        e2e::type_command(s, "exit");
        answer(s, c.question, c.typed);
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_NE(s.output().find("c.txt, 1 records."), std::string::npos);
        EXPECT_EQ(s.read_file("b.txt"), c.b);
        EXPECT_EQ(s.read_file("c.txt"), c.c);
        EXPECT_EQ(s.read_file("a.txt"), "aaa\n");
        EXPECT_EQ(questions_in(s.read_file(journal_of(s))), 1);

        s.write_file("c.txt", "ccc\n");
        EXPECT_EQ(replay_silently(s, {"a.txt"}), 0); // the journal names the other windows
        EXPECT_EQ(s.read_file("b.txt"), c.b);
        EXPECT_EQ(s.read_file("c.txt"), c.c);
    }
}

// Close of a changed window asks the same question: ^C keeps the window
// open, "y" saves it (its report a note, as WRITE's) and closes it, "n"
// closes it without a save.  "o" alone still asks for the file.
TEST(E2eLeaving, CloseOfAChangedWindowAsks)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "aaa\n");
    s.write_file("b.txt", "bbb\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    window_command(s, "o");
    answer(s, "Open file", "b.txt");
    e2e::type_text(s, "X");
    window_command(s, "c");
    EXPECT_TRUE(on_screen(s, "Save 'b.txt'? (y/n)>")) << s.screen_picture();
    e2e::type_keys(s, "^C");
    s.expect_rows({{13, "b.txt [modified]", true}, {14, "Xbbb"}});
    window_command(s, "c");
    answer(s, "Save 'b.txt'? (y/n)", "y");
    expect_note(s, "b.txt, 1 records.");
    EXPECT_EQ(s.read_file("b.txt"), "Xbbb\n");
    s.expect_rows({{13, ""}, {14, ""}}); // the window is closed
    window_command(s, "o b.txt");
    e2e::type_text(s, "Y");
    window_command(s, "c");
    answer(s, "Save 'b.txt'? (y/n)", "n");
    EXPECT_FALSE(on_screen(s, "YXbbb")) << s.screen_picture();
    EXPECT_EQ(s.read_file("b.txt"), "Xbbb\n");
    e2e::type_command(s, "quit"); // nothing changed is left: no question
    EXPECT_EQ(s.wait_exit(), 0);

    std::string journal = s.read_file(journal_of(s));
    EXPECT_EQ(questions_in(journal), 3) << journal;
    s.write_file("b.txt", "bbb\n");
    EXPECT_EQ(replay_silently(s, {"a.txt"}), 0);
    EXPECT_EQ(s.read_file("b.txt"), "Xbbb\n");
}

// A match window is no file: its name is its title.  Unchanged it closes
// and ends with nothing asked; changed, Close and EXIT ask whether its
// changes may go, as for a buffer without a file, and no file of its
// title's name is written.  The replay asks at the same places.
TEST(E2eLeaving, AMatchWindowIsNoFileToSave)
{
    const std::string discard = "Discard the changes to 'GREP window for string 'b''? (y/n)";
    e2e::session s(shipped());
    s.write_file("g.txt", "a\nb\nc\nb\nd\n");
    ASSERT_TRUE(s.start({"-1", "g.txt"}));
    e2e::type_command(s, "grep b");
    s.expect_rows({{13, "GREP window for string 'b'", true}, {15, "b"}});
    window_command(s, "c");
    s.expect_rows({{13, ""}, {-1, ""}}); // closed unasked
    e2e::type_command(s, "grep b");
    e2e::type_text(s, "X");
    window_command(s, "c");
    answer(s, discard, "n");
    s.expect_rows({{13, "GREP window for string 'b' [modified]", true}, {14, "X<skip 1 line>"}});
    e2e::type_command(s, "exit");
    answer(s, discard, "y");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_NE(s.output().find("g.txt, unmodified, not saved."), std::string::npos);
    EXPECT_FALSE(s.file_exists("GREP window for string 'b'"));
    EXPECT_EQ(s.read_file("g.txt"), "a\nb\nc\nb\nd\n");

    EXPECT_EQ(questions_in(s.read_file(journal_of(s))), 2);
    EXPECT_EQ(replay_silently(s, {"g.txt"}), 0);
    EXPECT_FALSE(s.file_exists("GREP window for string 'b'"));
    EXPECT_EQ(s.read_file("g.txt"), "a\nb\nc\nb\nd\n");
}

// QUIT of a changed buffer asks; "n" and ESC keep the user editing.  A
// command word is one only when every letter typed matches it: "qz",
// "quux" and "unlx" are no commands ("unlx" does not ask for a file to
// unload definitions to).  ABORT asks as QUIT does.
TEST(E2eLeaving, QuitAsksAndCommandWordsMatchEveryLetter)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "aaa\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_text(s, "Z");
    for (const char* word : {"qz", "quux", "unlx"}) {
        SCOPED_TRACE(word);
        e2e::type_command(s, word);
        expect_message(s, "Unrecognized command. Try 'help'.");
        EXPECT_FALSE(on_screen(s, "File to unload key definitions to")) << s.screen_picture();
    }
    e2e::type_command(s, "q");
    answer(s, "Discard the changes to 'a.txt'? (y/n)", "n");
    EXPECT_TRUE(s.running());
    e2e::type_command(s, "abort");
    answer(s, "Discard the changes to 'a.txt'? (y/n)", "n");
    e2e::type_command(s, "quit");
    EXPECT_TRUE(on_screen(s, "Discard the changes to 'a.txt'? (y/n)>")) << s.screen_picture();
    press_escape(s);
    EXPECT_TRUE(s.running());
    s.expect_rows({{2, "Zaaa"}, {24, ""}});
    // An answer that is neither rings the bell and asks again.
    int bells = s.bells();
    e2e::type_command(s, "qu");
    answer(s, "Discard the changes to 'a.txt'? (y/n)", "maybe");
    EXPECT_EQ(s.bells(), bells + 1);
    answer(s, "Discard the changes to 'a.txt'? (y/n)", "y");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "aaa\n");

    std::string journal = s.read_file(journal_of(s));
    EXPECT_EQ(questions_in(journal), 4) << journal;
    // The replay asks where the run asked: no answer is typed into the text.
    EXPECT_EQ(replay_silently(s, {"a.txt"}), 0);
    EXPECT_EQ(s.read_file("a.txt"), "aaa\n");
}

// DELETE in a listing asks first ("n" deletes nothing) and says what it
// deleted; the listing is read again.  The replay deletes the same
// entries.
TEST(E2eLeaving, DeleteAsksAndSaysWhatItDeleted)
{
    e2e::session s(shipped());
    s.write_file("top/a.txt", "a\n");
    s.write_file("top/b.txt", "b\n");
    s.write_file("top/c.txt", "c\n");
    ASSERT_TRUE(s.start({"-1", "top"}));
    EXPECT_TRUE(on_screen(s, "  c.txt")) << s.screen_picture();
    e2e::type_keys(s, "move-down delete-line move-down*2 delete-line");
    e2e::type_command(s, "delete");
    answer(s, "Delete 2 marked entries? (y/n)", "n");
    EXPECT_TRUE(s.file_exists("top/a.txt"));
    EXPECT_TRUE(s.file_exists("top/c.txt"));
    e2e::type_command(s, "delete");
    answer(s, "Delete 2 marked entries? (y/n)", "y");
    expect_message(s, "Deleted 2 entries: a.txt, c.txt.");
    EXPECT_FALSE(s.file_exists("top/a.txt"));
    EXPECT_FALSE(s.file_exists("top/c.txt"));
    EXPECT_TRUE(s.file_exists("top/b.txt"));
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);

    s.write_file("top/a.txt", "a\n");
    s.write_file("top/c.txt", "c\n");
    EXPECT_EQ(replay_silently(s, {"top"}), 0);
    EXPECT_FALSE(s.file_exists("top/a.txt"));
    EXPECT_FALSE(s.file_exists("top/c.txt"));
    EXPECT_TRUE(s.file_exists("top/b.txt"));
}

// SUBST in regular-expression and Word mode replaces the text each
// occurrence matched, and says how many it replaced.
TEST(E2eLeaving, SubstReplacesTheTextMatched)
{
    struct {
        const char* text;
        const char* mode;
        const char* command;
        const char* written;
    } cases[] = {
        {"abbbc\n", "set search regex", "s/b+/X/", "aXc\n"},
        {"a123z q\n", "set search regex", "s/a.*z/X/", "X q\n"},
        {"foo,  bar z\n", "set search word", "s/foo bar/X/", "X z\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        e2e::session s(shipped());
        s.write_file("f.txt", c.text);
        ASSERT_TRUE(s.start({"-1", "f.txt"}));
        e2e::type_command(s, c.mode);
        e2e::type_command(s, c.command);
        expect_note(s, "1 substitution.");
        e2e::type_command(s, "exit");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(s.read_file("f.txt"), c.written);
    }
}

// Text just cut stays in the paste buffer when a SUBST finds nothing, the
// cursor stays where it was, and the buffer is not changed.
TEST(E2eLeaving, SubstThatFindsNothingChangesNothing)
{
    e2e::session s(shipped());
    s.write_file("f.txt", "keep this\nline two\n");
    ASSERT_TRUE(s.start({"-1", "f.txt"}));
    e2e::type_keys(s, "select move-right*5 kill move-down");
    s.expect_rows({{2, "this"}}, "cut");
    e2e::type_command(s, "s/zzz/y/");
    expect_note(s, "No match: nothing was substituted.");
    EXPECT_EQ(s.cursor_row(), 3);
    e2e::type_keys(s, "unkill");
    s.expect_rows({{2, "this"}, {3, "keep line two"}});
    e2e::type_command(s, "quit");
    answer(s, "Discard the changes to 'f.txt'? (y/n)", "y");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("f.txt"), "keep this\nline two\n");
}

// ^C and ESC cancel a prompt and change nothing: the Command prompt, the
// window command, the "Open file" prompt, "Search for".  A control byte
// with no meaning in an answer rings the bell and stays out of it, so a
// name never holds one; special-insert still types any byte.
TEST(E2eLeaving, PromptsCancelAndControlBytesRingTheBell)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "one\x01two\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_text(s, "X");
    e2e::type_keys(s, "enter-command");
    e2e::type_text(s, "exit");
    press_escape(s);
    e2e::type_keys(s, "enter-command");
    e2e::type_text(s, "exit");
    e2e::type_keys(s, "^C");
    window_command(s, "o");
    EXPECT_TRUE(on_screen(s, "Open file>")) << s.screen_picture();
    e2e::type_text(s, "new.txt");
    e2e::type_keys(s, "^C");
    e2e::type_keys(s, "window-command");
    press_escape(s);
    e2e::type_keys(s, "find");
    EXPECT_TRUE(on_screen(s, "Search for>")) << s.screen_picture();
    e2e::type_text(s, "two");
    press_escape(s);
    EXPECT_TRUE(s.running());
    s.expect_rows({{1, "a.txt [modified]", true}, {2, "Xone<01>two"}, {3, "[EOB]"}, {24, ""}});
    EXPECT_EQ(s.cursor_column(), 2);
    EXPECT_FALSE(s.file_exists("new.txt"));
    EXPECT_EQ(s.read_file("a.txt"), std::string("one\x01two\n"));

    // ^W and ^Z at a prompt: the bell, nothing typed.
    int bells = s.bells();
    e2e::type_keys(s, "enter-command");
    e2e::type_keys(s, "^W ^Z");
    e2e::type_text(s, "write");
    e2e::type_keys(s, "^X return");
    EXPECT_EQ(s.bells(), bells + 3);
    expect_note(s, "a.txt, 1 records.");
    EXPECT_EQ(s.read_file("a.txt"), std::string("Xone\x01two\n"));
    // Special-insert types the byte 1 into the substitution.
    e2e::type_keys(s, "enter-command");
    e2e::type_text(s, "s/");
    e2e::type_keys(s, "gold 1 special-insert");
    e2e::type_text(s, "/-/");
    e2e::type_keys(s, "return");
    expect_note(s, "1 substitution.");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.read_file("a.txt"), "Xone-two\n");
}

// At the File prompt a control byte is no part of the name either: ^W and
// then a.txt opens a.txt.
TEST(E2eLeaving, TheFilePromptTakesNoControlBytes)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "alpha\n");
    ASSERT_TRUE(s.start({}));
    EXPECT_TRUE(on_screen(s, "File>")) << s.screen_picture();
    e2e::type_keys(s, "^W");
    e2e::type_text(s, "a.txt");
    e2e::type_keys(s, "return");
    s.expect_rows({{1, "a.txt", true}, {2, "alpha"}});
    e2e::type_command(s, "quit");
    EXPECT_TRUE(on_screen(s, "File>")) << s.screen_picture();
    e2e::type_keys(s, "return");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_GE(s.bells(), 1);
}

// WRITE reports what it wrote, as EXIT does.
TEST(E2eLeaving, WriteReportsTheRecords)
{
    e2e::session s(shipped());
    s.write_file("a.txt", "one\ntwo\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    e2e::type_text(s, "X");
    e2e::type_command(s, "write");
    expect_note(s, "a.txt, 2 records.");
    e2e::type_command(s, "write other.txt");
    expect_note(s, "other.txt, 2 records.");
    EXPECT_EQ(s.read_file("other.txt"), "Xone\ntwo\n");
    e2e::type_command(s, "exit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_NE(s.output().find("a.txt, unmodified, not saved."), std::string::npos);
}

namespace {

// A directory of its own for $XDG_CONFIG_HOME, removed at the end.
struct config_home {
    std::string path;
    config_home()
    {
        char pattern[] = "/tmp/kq-config-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~config_home()
    {
        if (!path.empty())
            remove_tree(path);
    }
};

// kq started by its short command line: the configuration beside the
// program and the user's own settings file.
e2e::launch_options short_form(const std::vector<std::string>& environment)
{
    e2e::launch_options options;
    options.configuration_arguments = false;
    options.environment = environment;
    return options;
}

std::string shipped_settings_beside_the_program(void)
{
    std::string binary = KQ_BINARY;
    return binary.substr(0, binary.rfind('/') + 1) + "pc.set";
}

} // namespace

// The short command line makes the user's settings file from the shipped
// pc.set at the first start ($XDG_CONFIG_HOME/kq/kq.set, else
// ~/.config/kq/kq.set); STORE writes there and says so, the shipped file
// beside the program stays as it is, and the next start reads what was
// stored.
TEST(E2eLeaving, StoreWritesTheUsersOwnSettingsFile)
{
    const std::string shipped_file = shipped_settings_beside_the_program();
    const std::string shipped_text = read_whole_file(shipped_file);
    ASSERT_FALSE(shipped_text.empty());
    config_home config;
    ASSERT_FALSE(config.path.empty());
    const std::string own = config.path + "/kq/kq.set";
    {
        e2e::session s(short_form({"XDG_CONFIG_HOME=" + config.path}));
        s.write_file("a.txt", "x\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        EXPECT_EQ(read_whole_file(own), shipped_text);
        e2e::type_command(s, "set wrap 61");
        e2e::type_command(s, "store");
        expect_note(s, "Settings stored in " + own + ".");
        e2e::type_command(s, "quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    EXPECT_NE(read_whole_file(own).find("\nwrap=61\n"), std::string::npos);
    EXPECT_EQ(read_whole_file(shipped_file), shipped_text);
    {
        e2e::session s(short_form({"XDG_CONFIG_HOME=" + config.path}));
        s.write_file("a.txt", "x\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::type_command(s, "show wrap");
        expect_message(s, "Wrap margin: 61");
        e2e::type_command(s, "quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    {
        // Without $XDG_CONFIG_HOME: ~/.config/kq/kq.set.
        e2e::session s(short_form({}));
        s.write_file("a.txt", "x\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        e2e::type_command(s, "store");
        expect_note(s, "Settings stored in " + s.home() + "/.config/kq/kq.set.");
        e2e::type_command(s, "quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    // No home to keep one in, or one where nothing can be made: the shipped
    // settings are read, and STORE refuses to write them.
    write_test_file(config.path + "/not-a-directory", "");
    for (const std::string& home : {std::string("HOME="), "HOME=" + config.path + "/not-a-directory"}) {
        SCOPED_TRACE(home);
        e2e::session s(short_form({home}));
        s.write_file("a.txt", "x\n");
        ASSERT_TRUE(s.start({"-1", "a.txt"}));
        if (home != "HOME=") {
            EXPECT_TRUE(on_screen(s, "The shipped settings are used; STORE cannot keep them."))
                << s.screen_picture();
            // That notice, and the journal's, which cannot be kept there either.
            while (on_screen(s, "Press any key to continue..."))
                e2e::type_keys(s, "space");
        }
        e2e::type_command(s, "store");
        expect_message(s, "Unable to store the settings: " + shipped_file);
        e2e::type_command(s, "quit");
        EXPECT_EQ(s.wait_exit(), 0);
    }
    EXPECT_EQ(read_whole_file(shipped_file), shipped_text);
}

// A settings file holding only the journal line: SET WRAP 61 and STORE
// store wrap=61 all the same.
TEST(E2eLeaving, StoreIntoASettingsFileWithoutDefinitions)
{
    config_home files;
    ASSERT_FALSE(files.path.empty());
    const std::string settings = files.path + "/only-journal.set";
    write_test_file(settings, "~/.kq.journal\n");
    e2e::launch_options options;
    options.configuration = DATA + "pc.kq";
    options.settings = settings;
    e2e::session s(options);
    s.write_file("a.txt", "x\n");
    ASSERT_TRUE(s.start({"-1", "a.txt"}));
    std::string copy = s.screen_dump_path();
    copy = copy.substr(0, copy.rfind('/') + 1) + "only-journal.set";
    e2e::type_command(s, "set wrap 61");
    e2e::type_command(s, "store");
    expect_note(s, "Settings stored in " + copy + ".");
    e2e::type_command(s, "quit");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(read_whole_file(copy).find("~/.kq.journal\n"), 0u);
    EXPECT_NE(read_whole_file(copy).find("\nwrap=61\n"), std::string::npos) << read_whole_file(copy);
}
