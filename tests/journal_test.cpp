// The journal: what reaches the file as keys are typed, replaying it, what a
// new journal never writes over, and the originals a replay starts from.
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "driver/driver.h"
#include "files/files.h"
#include "journal/journal.h"

#include "tests/support/clean_state.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs each test in a temporary directory of its own, made the current one, so that relative names
// such as "notes.txt" and the journals beside them stay inside it. TearDown() goes back to the old
// directory and removes the tree.
class JournalTest : public ::testing::Test {
protected:
    std::string dir;
    std::string journal_path;
    std::string saved_cwd;

    void SetUp() override
    {
        // mkdtemp() writes the name it chose over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kq-journal-XXXXXX";
        dir = mkdtemp(pattern);
        char cwd[4096];
        saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        ASSERT_EQ(chdir(dir.c_str()), 0);
        reset_for_test();
        journal_path = dir + "/kq.journal";
    }

    void TearDown() override
    {
        reset_for_test();
        ASSERT_EQ(chdir(saved_cwd.c_str()), 0);
        ASSERT_TRUE(remove_tree(dir));
    }

    static void write(const std::string& path, const std::string& text)
    {
        // The unnamed stream is closed at the end of the statement, so the text is in the file on
        // return. An existing file is truncated and keeps its inode, which matters where the
        // journal holds a link to it; replace() below does the opposite.
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string read(const std::string& path) { return read_whole_file(path); }

    void open_journal(const char* edited) { journal_open(journal_path.c_str(), edited, nullptr); }

    // Replays the journal at path (not as a test) and gives back its keys.
    std::vector<std::pair<int, int>> replay_keys(const std::string& path, bool test = false)
    {
        char name[NAME_SIZE];
        journal_start_replay(path.c_str(), name, 0, test);
        std::vector<std::pair<int, int>> keys;
        signed char key;
        int count;
        // Keys are taken until the replay ends. From then on journal_put() would append to the
        // same journal.
        while (journal_next(&key, &count))
            keys.push_back({key, count});
        return keys;
    }

    std::vector<std::string> notices()
    {
        std::vector<std::string> out;
        // A notice is handed over together with its memory and leaves the queue, so a second call
        // of notices() gives back just what was told since.
        while (char* text = journal_take_notice()) {
            out.push_back(text);
            release(text);
        }
        return out;
    }
};

const char OLD_HEADER[] = "f\nsearch=\npaste=\nline=\nword=\nchar=\n";

std::vector<std::string> pieces_of(const text_block& block)
{
    std::vector<std::string> out;
    for (const line_record* line = block.lines.next; line != &block.lines; line = line->next)
        out.push_back(std::string(line->text ? line->text : "", static_cast<size_t>(line->length)));
    return out;
}

void set_pieces(text_block* block, const std::vector<std::string>& pieces, int direction)
{
    clear_text_block(block);
    // Inserting after the head's prev appends at the tail, which keeps the pieces in their order.
    for (const std::string& piece : pieces)
        insert_line_after(new_line_text(piece.data(), static_cast<int>(piece.size())),
                          block->lines.prev);
    block->line_count = static_cast<int>(pieces.size());
    block->direction = direction;
}

bool ends_with(const std::string& text, const std::string& end)
{
    // The sizes are compared first, because the subtraction is unsigned and would wrap around for
    // a text shorter than end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool contains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST_F(JournalTest, KeysReachTheFileAsTheyAreTyped)
{
    set_block_text("needle", &model.search_buffer);
    text_block settings;
    init_text_block(&settings);
    insert_line_after(new_line_text("wrap=72", 7), &settings.lines);
    journal_open(journal_path.c_str(), "notes.txt", &settings);
    // The block can be cleared as soon as journal_open() has returned; its "set=" line is still
    // expected in the file below.
    clear_text_block(&settings);
    journal_put('a', 1);
    journal_put(13, 1);
    // The journal is still open here, so finding the keys shows that they are written without
    // waiting for a close.
    std::string text = read(journal_path);
    EXPECT_EQ(text.substr(0, text.find("journal=2")),
              dir + "/notes.txt\nsearch=needle\npaste=\nline=\nword=\nchar=\n");
    EXPECT_NE(text.find("\ndirectory=" + dir + "\n"), std::string::npos);
    // Each pair is a buffer's line count and direction. The search buffer has one line and the
    // other four have none.
    EXPECT_NE(text.find("\nblocks=1,1 0,1 0,1 0,1 0,1\nset=wrap=72\n"), std::string::npos);
    // A key is written as its code and its count in hex, with a blank after each: 13 once is "d 1
    // ". The last blank matters, since it shows that the count is complete.
    EXPECT_TRUE(ends_with(text, "\n61 1 d 1 ")) << text;
    journal_put(-26, -26);
    journal_close_clean();
    text = read(journal_path);
    // The key -26 is written as one byte, e6, and its count as a 32-bit value, ffffffe6. A clean
    // close ends the key line before it adds its mark.
    EXPECT_TRUE(ends_with(text, "\n61 1 d 1 e6 ffffffe6 \nend=clean\n")) << text;

    struct stat status;
    ASSERT_EQ(stat(journal_path.c_str(), &status), 0);
    // The journal holds what was typed, so nobody but its owner may read it.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(JournalTest, KeyLinesEndOnceTheyReachTheirLength)
{
    open_journal("x");
    // A pair "61 1 " is five bytes long, so 40 of them make 200 bytes.
    for (int i = 0; i < 40; i++)
        journal_put('a', 1);
    journal_close();
    std::string text = read(journal_path);
    std::string keys = text.substr(text.find("61 1"));
    size_t first_end = keys.find('\n');
    // The length is looked at after a whole pair has been written. A line can therefore pass
    // JOURNAL_LINE by up to four bytes, but a pair is not split between two lines.
    EXPECT_GE(first_end, static_cast<size_t>(JOURNAL_LINE));
    EXPECT_LT(first_end, static_cast<size_t>(JOURNAL_LINE) + 5);
    EXPECT_EQ(keys.back(), '\n');
    EXPECT_EQ(replay_keys(journal_path).size(), 40u);
}

TEST_F(JournalTest, BuffersComeBackWhole)
{
    // Strings that hold a zero byte are given with their length, since a plain literal would end
    // there. The literal with \x1d is in two parts because a hex escape takes in the hex digits
    // that follow it.
    struct {
        std::vector<std::string> pieces;
        int direction;
    } cases[] = {
        {{"first line", "", "last"}, -1},           // several lines, cut backward
        {{std::string("a\nb\x1d" "032 c\xff", 9), std::string("\0x", 2)}, 1}, // any byte
        {{""}, 1},                                   // one empty piece
        {{}, 1},                                     // an empty buffer
        {{" ", " "}, -1},                            // blanks, the pieces' separator
    };
    for (auto& c : cases) {
        for (int i = 0; i < NAMED_BLOCK_COUNT; i++)
            set_pieces(named_blocks[i].block, c.pieces, c.direction);
        open_journal("x");
        journal_close();
        // Other text goes into the buffers first, so that a replay which left one of them alone
        // would be noticed, the empty ones included.
        for (int i = 0; i < NAMED_BLOCK_COUNT; i++)
            set_block_text("other", named_blocks[i].block);
        char name[NAME_SIZE];
        journal_start_replay(journal_path.c_str(), name, 0, false);
        for (int i = 0; i < NAMED_BLOCK_COUNT; i++) {
            const text_block& block = *named_blocks[i].block;
            EXPECT_EQ(pieces_of(block), c.pieces) << named_blocks[i].name;
            EXPECT_EQ(block.line_count, static_cast<int>(c.pieces.size()));
            // For a buffer without lines the direction is left out of the comparison.
            if (!c.pieces.empty()) {
                EXPECT_EQ(block.direction, c.direction);
            }
        }
        reset_journal_state();
    }
}

TEST_F(JournalTest, AnOlderJournalReplaysItsKeysAndBuffersThenAppends)
{
    // The last key line has no line end, as when an editor stopped in the middle of a line.
    write(journal_path, "edited.c\nsearch=foo\npaste=pasted\nline=\nword=w\nchar=c\n61 1 d 1 \n"
                        "e6 ffffffe6 ");
    set_block_text("preset", &model.paste_buffer);
    char name[NAME_SIZE] = "";
    // With the 2 the paste buffer keeps the text it has: "preset" stays although the journal holds
    // "pasted". The other buffers are filled from the journal.
    journal_start_replay(journal_path.c_str(), name, 2, false);
    EXPECT_STREQ(name, "edited.c");
    EXPECT_EQ(pieces_of(model.search_buffer), std::vector<std::string>{"foo"});
    EXPECT_EQ(pieces_of(model.paste_buffer), std::vector<std::string>{"preset"});
    EXPECT_TRUE(pieces_of(model.line_buffer).empty());
    EXPECT_EQ(pieces_of(model.char_buffer), std::vector<std::string>{"c"});
    EXPECT_TRUE(journal_replaying());

    // The codes are read back as signed values: e6 becomes -26 as a key, and ffffffe6 becomes -26
    // as a count.
    std::pair<int, int> expected[] = {{'a', 1}, {13, 1}, {-26, -26}};
    for (auto e : expected) {
        signed char key = 0;
        int count = 0;
        ASSERT_TRUE(journal_next(&key, &count));
        EXPECT_EQ(key, e.first);
        EXPECT_EQ(count, e.second);
    }
    signed char key = 0;
    int count = 0;
    // The call that finds no further key is the one that ends the replay; until then
    // journal_replaying() stays true.
    EXPECT_FALSE(journal_next(&key, &count));
    EXPECT_FALSE(journal_replaying());
    journal_put('z', 1);
    journal_close();
    std::string text = read(journal_path);
    // The open key line is ended before the new key is written, so "7a 1" starts a line of its
    // own.
    EXPECT_TRUE(ends_with(text, "61 1 d 1 \ne6 ffffffe6 \n7a 1 \n")) << text;
}

// A journal damaged at its end (a pair cut by a full disk, a partial or
// garbled line) replays up to the damage; the keys typed afterwards follow
// a "cut=" line, so the next replay gives exactly the edit again.
TEST_F(JournalTest, DamageEndsTheReplayThereAndTheEditGoesOnAfterIt)
{
    struct {
        std::string keys;
        // The number of whole pairs before the damage; nothing behind it is replayed, even if it
        // could be read.
        int replayed;
        int line; // of the damage
    } cases[] = {
        {"61 1 62 1", 1, 7},            // the last count may be cut short
        {"61 1 6", 1, 7},               // a key code without its count
        {"61 1 62 1 \n63", 2, 8},       // a partial last line
        {"61 1 zz 62 1 \n63 1 ", 1, 7}, // garbage: nothing after it counts
        {"61 1 \n6\x01=\xff 2 \n62 1 ", 1, 8}, // a garbled line holding "="
        {std::string("61 1 \0\0\0\0", 9), 1, 7}, // zeros after a crash
        {"61 1 62 1 ", 2, 0},           // whole
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.keys);
        write(journal_path, std::string(OLD_HEADER) + c.keys);
        char name[NAME_SIZE];
        journal_start_replay(journal_path.c_str(), name, 0, false);
        // The damage is already known when the replay starts, before a single key has been taken.
        EXPECT_EQ(replay.damage_line, c.line);
        signed char key;
        int count;
        int replayed = 0;
        while (journal_next(&key, &count))
            replayed++;
        EXPECT_EQ(replayed, c.replayed);
        std::vector<std::string> told = notices();
        // For the whole journal c.line is 0, so there both messages must be missing.
        EXPECT_EQ(contains(told, "is damaged at line " + std::to_string(c.line) + "."), c.line > 0);
        EXPECT_EQ(contains(told, "The replay stopped there, after key " +
                                     std::to_string(c.replayed) + "."),
                  c.line > 0);
        journal_put('Z', 1);
        journal_close();
        std::vector<std::pair<int, int>> keys = replay_keys(journal_path);
        // The second replay gives the keys before the damage and then the Z typed after it. It
        // passes over the damaged part and, as damage_line shows below, does not report it again.
        ASSERT_EQ(static_cast<int>(keys.size()), c.replayed + 1);
        EXPECT_EQ(keys.front(), (std::pair<int, int>{'a', 1}));
        EXPECT_EQ(keys.back(), (std::pair<int, int>{'Z', 1}));
        EXPECT_EQ(replay.damage_line, 0);
        reset_journal_state();
    }
}

TEST_F(JournalTest, MalformedJournalsEndTheProgramWithTheirMessages)
{
    // The fourth case shows what test mode changes: damage ends the program there, where a normal
    // replay stops and leaves a notice. The message of the fifth case is printed by the block
    // below itself, once the keys have run out.
    struct {
        std::string text;
        bool test;
        const char* message;
    } cases[] = {
        {"f\nsearch=\npaste=\nline=\nword=\n", false,
         "Unexpected end-of-file or error while reading the char buffer"},
        {"", false, "Unable to read the edited file name from the journal file"},
        {"f\nsearch=\npaste=\nxline=\nword=\nchar=\n", false,
         "Was expecting line=<string> in journal file, found xline=."},
        {std::string(OLD_HEADER) + "61 zz ", true, "There is an error in the journal file"},
        {std::string(OLD_HEADER) + "61 1 ", true, "That journal file terminates abnormally."},
    };
    for (auto& c : cases) {
        write(journal_path, c.text);
        std::string path = journal_path;
        bool test = c.test;
        // The block runs in a child process, so its exit and its changed state do not reach this
        // test. gtest matches only stderr, hence the empty pattern and stdout sent to a file that
        // is read afterwards. An exit status keeps its low eight bits, so -1 arrives as 255.
        EXPECT_EXIT(
            {
                freopen((path + ".out").c_str(), "w", stdout);
                set_journal_test(test ? 1 : 0);
                char name[NAME_SIZE];
                journal_start_replay(path.c_str(), name, 0, test);
                signed char key;
                int count;
                while (journal_next(&key, &count)) {
                }
                if (test)
                    fatal_exit("That journal file terminates abnormally.\r\n", -1);
            },
            ::testing::ExitedWithCode(255), "");
        EXPECT_NE(read(journal_path + ".out").find(c.message), std::string::npos) << c.text;
    }
    // The name is compared alone: "lines=" still starts with "line".
    write(journal_path, "f\nsearch=\npaste=\nlines=\nword=\nchar=\n");
    EXPECT_TRUE(replay_keys(journal_path).empty());
    reset_journal_state();
    EXPECT_EXIT(
        {
            freopen((dir + "/missing.out").c_str(), "w", stdout);
            char name[NAME_SIZE];
            journal_start_replay((dir + "/none").c_str(), name, 0, false);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_NE(read(dir + "/missing.out").find("Unable to open the journal file"), std::string::npos);
}

TEST_F(JournalTest, ANewJournalNeverWritesOverOneThatMayBeNeeded)
{
    // Keys but no "end=clean" line: the mark of an edit that did not end.
    const std::string unfinished = std::string(OLD_HEADER) + "61 1 ";
    const std::string second = journal_path + ".2";

    // An unfinished edit stays where it is; the user is told how to get it.
    write(journal_path, unfinished);
    open_journal("x");
    EXPECT_STREQ(journal.path, second.c_str());
    std::vector<std::string> told = notices();
    EXPECT_TRUE(contains(told, "An edit of f did not end."));
    EXPECT_TRUE(contains(told, "To recover it: kq -r" + journal_path));
    EXPECT_TRUE(contains(told, "This edit is journalled in " + second + "."));
    // A clean end is what lets the next open_journal() take ".2" again and not go on to a further
    // name.
    journal_close_clean();
    EXPECT_EQ(read(journal_path), unfinished);

    // A journal another editor holds is left to it.
    write(journal_path, "");
    int other = open(journal_path.c_str(), O_RDWR);
    // The lock belongs to this opening of the file. A second opening meets it even within the same
    // process, so the test can play the other editor itself.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    open_journal("x");
    EXPECT_STREQ(journal.path, second.c_str()); // .2 ended cleanly: it is taken again
    told = notices();
    EXPECT_TRUE(contains(told, "Another editor is using the journal " + journal_path + "."));
    EXPECT_TRUE(contains(told, "This edit is journalled in " + second + "."));
    journal_close_clean();
    close(other);

    // The journal is never the file being edited; a clean one is reused.
    write(journal_path, std::string(OLD_HEADER) + "61 1 \nend=clean\n");
    // The edited file and the journal have the same name here. The journal has ended cleanly and
    // could be reused, so the name alone must send it to ".2".
    open_journal(journal_path.c_str());
    EXPECT_STREQ(journal.path, second.c_str());
    journal_close_clean();
    EXPECT_EQ(read(journal_path), std::string(OLD_HEADER) + "61 1 \nend=clean\n");
    open_journal("x");
    EXPECT_STREQ(journal.path, journal_path.c_str());
    EXPECT_TRUE(notices().empty());
    journal_close_clean();

    // Something that is no journal is not written over either.
    write(journal_path, "precious text\n");
    open_journal("x");
    EXPECT_STREQ(journal.path, second.c_str());
    EXPECT_TRUE(contains(notices(), journal_path + " is not a journal"));
    journal_close_clean();
    EXPECT_EQ(read(journal_path), "precious text\n");
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenIsOffAndSaysSoOnce)
{
    open_journal("x");
    ASSERT_FALSE(journal_off());
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Writing to /dev/full fails for lack of space. Put under the journal's own descriptor number,
    // it makes the next write fail while the journal still takes itself to be open.
    dup2(full, journal.fd); // the disk is full from now on
    close(full);
    journal_put('a', 1);
    journal_put('b', 1);
    EXPECT_TRUE(journal_off());
    std::vector<std::string> told = notices();
    ASSERT_EQ(told.size(), 2u); // once, not for each key
    EXPECT_EQ(told[0], "The journal cannot be written (No space left on device).");
    EXPECT_EQ(told[1], "The journal is off: a crash would lose what is typed.");
    journal_close();

    // A journal that cannot even be created is off too.
    open_journal((dir + "/x").c_str());
    reset_journal_state();
    journal_open((dir + "/no/such/dir/kq.journal").c_str(), "x", nullptr);
    EXPECT_TRUE(journal_off());
    EXPECT_TRUE(contains(notices(), "The journal is off"));
    // No journal named at all is no failure.
    reset_journal_state();
    journal_open("", "x", nullptr);
    // journal_off() tells of a journal that failed, so it is false when none was asked for,
    // although nothing is recorded.
    EXPECT_FALSE(journal_off());
    EXPECT_TRUE(notices().empty());
}

// A key that ends the program is marked; the next replay may stop before it,
// and the keys typed then follow a "cut=" line.
TEST_F(JournalTest, AFatalKeyIsMarkedAndTheReplayCanStopBeforeIt)
{
    open_journal("x");
    journal_put('a', 1);
    journal_put('b', 1);
    // Tells the journal that the key "b" has been carried out. Without it the next call would find
    // a key to mark.
    journal_idle();
    journal_note_fatal(); // no key being carried out: nothing to mark
    journal_put('c', 1);
    std::string path = journal_path;
    // The child process shares the open journal, so its mark lands in the file that this test
    // reads. The key being carried out is "c", the third, counted from 1.
    EXPECT_EXIT(fatal_exit("\r\n\nRan out of memory, sorry.\r\n", -1),
                ::testing::ExitedWithCode(255), "");
    journal_close();
    EXPECT_NE(read(journal_path).find("63 1 \nfatal=3\n"), std::string::npos);

    char name[NAME_SIZE];
    journal_start_replay(journal_path.c_str(), name, 0, false);
    EXPECT_EQ(replay.fatal_key, 3);
    // Keys 1 and 2 are still replayed, and the third, which ended the program, is left out.
    journal_stop_before(3);
    signed char key;
    int count;
    std::string replayed;
    while (journal_next(&key, &count))
        replayed += static_cast<char>(key);
    EXPECT_EQ(replayed, "ab");
    journal_put('d', 1);
    journal_close();
    std::vector<std::pair<int, int>> keys = replay_keys(journal_path);
    // The "c" lies in the part that was cut, and its fatal mark with it, so fatal_key is 0 again.
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{'a', 1}, {'b', 1}, {'d', 1}}));
    EXPECT_EQ(replay.fatal_key, 0);
    // Ends this process's use of the journal before the child opens it, as a journal in use is not
    // replayed.
    reset_journal_state();

    // A replay that ends the program at its second key marks that key.
    EXPECT_EXIT(
        {
            char again[NAME_SIZE];
            journal_start_replay(path.c_str(), again, 0, false);
            journal_next(&key, &count);
            journal_next(&key, &count);
            fatal_exit("\r\n\nRan out of memory, sorry.\r\n", -1);
        },
        ::testing::ExitedWithCode(255), "");
    journal_start_replay(journal_path.c_str(), name, 0, false);
    EXPECT_EQ(replay.fatal_key, 2);
}

TEST_F(JournalTest, AJournalInUseIsNotReplayed)
{
    write(journal_path, std::string(OLD_HEADER) + "61 1 ");
    int other = open(journal_path.c_str(), O_RDWR);
    // The lock is held through an opening of this test's own. The child opens the file anew and is
    // refused.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    std::string path = journal_path;
    EXPECT_EXIT(
        {
            freopen((path + ".out").c_str(), "w", stdout);
            char name[NAME_SIZE];
            journal_start_replay(path.c_str(), name, 0, false);
        },
        ::testing::ExitedWithCode(255), "");
    close(other);
    EXPECT_EQ(read(journal_path + ".out"),
              "The journal file " + journal_path + " is in use by another editor.\r\n");
}

TEST_F(JournalTest, AQuestionIsReplayedWhereItWasAsked)
{
    open_journal("x");
    journal_put('a', 1);
    journal_note_question();
    journal_put('y', 1);
    journal_close();
    char name[NAME_SIZE];
    journal_start_replay(journal_path.c_str(), name, 0, false);
    EXPECT_EQ(journal_recorded_question(), QUESTION_NOT_ASKED); // a key comes first
    signed char key;
    int count;
    ASSERT_TRUE(journal_next(&key, &count));
    EXPECT_EQ(journal_recorded_question(), QUESTION_ASKED);
    ASSERT_TRUE(journal_next(&key, &count));
    EXPECT_EQ(key, 'y');
    EXPECT_EQ(journal_recorded_question(), QUESTION_NOT_REPLAYED);
    EXPECT_FALSE(journal_next(&key, &count));
}

namespace {

// The lines of a listing of directory path, and its canonical name.
std::vector<std::string> listing_of(const char* path, std::string* name = nullptr)
{
    line_record* head = new_head();
    char listed[NAME_SIZE] = "";
    load_directory(listed, path, head);
    std::vector<std::string> lines;
    for (const line_record* line = head->next; line != head; line = line->next)
        lines.push_back(std::string(line->text ? line->text : "", static_cast<size_t>(line->length)));
    free_line_list(head);
    if (name)
        *name = listed;
    return lines;
}

} // namespace

// A listing read while keys are journalled comes back in the replay as it
// was read, whatever its names hold (a line end, control bytes, the escape
// byte, "=", blanks, bytes that are no UTF-8) and however the directory
// changed since; once the keys run out, the directory is read as it is.
// A record cut short or short of its lines is damage: the replay stops
// before it.
TEST_F(JournalTest, AListingComesBackAsItWasRead)
{
    ASSERT_EQ(mkdir((dir + "/d").c_str(), 0755), 0);
    const std::string names[] = {"plain.txt", "two\nlines", std::string("c\x01\x1d=x", 5),
                                 "\xff\xfe no utf-8", " blank"};
    for (const std::string& name : names)
        write(dir + "/d/" + name, name);
    open_journal("x");
    journal_put('a', 1);
    std::string name;
    std::vector<std::string> live = listing_of("d", &name);
    ASSERT_EQ(live.size(), 6u);
    journal_put('b', 1);
    journal_close();
    const std::string recorded = read(journal_path);
    ASSERT_EQ(unlink((dir + "/d/plain.txt").c_str()), 0);
    write(dir + "/d/new.txt", "new");

    char edited[NAME_SIZE];
    journal_start_replay(journal_path.c_str(), edited, 0, false);
    signed char key;
    int count;
    ASSERT_TRUE(journal_next(&key, &count));
    std::string again;
    EXPECT_EQ(listing_of(dir.c_str()).size(), 3u); // another directory: read as it is
    EXPECT_EQ(listing_of("d/", &again), live);
    EXPECT_EQ(again, name);
    ASSERT_TRUE(journal_next(&key, &count));
    EXPECT_EQ(key, 'b');
    EXPECT_FALSE(journal_next(&key, &count));
    std::vector<std::string> now = listing_of("d");
    ASSERT_EQ(now.size(), 6u);
    EXPECT_EQ(now[3].substr(LISTING_NAME_OFFSET), "new.txt"); // and plain.txt gone

    size_t at = recorded.find("\nlisting=6 0 ");
    ASSERT_NE(at, std::string::npos);
    size_t end = recorded.find('\n', at + 1);
    for (const std::string& damaged :
         {recorded.substr(0, end - 3), recorded.substr(0, at + 9) + "7" + recorded.substr(at + 10)}) {
        SCOPED_TRACE(damaged.substr(at + 1, 12));
        reset_for_test();
        write(journal_path, damaged);
        std::vector<std::pair<int, int>> keys = replay_keys(journal_path);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].first, 'a');
        EXPECT_TRUE(contains(notices(), "is damaged at line"));
    }
}

// ---------------------------------------------------------------------------
// The text a replay starts from

namespace {

class JournalBaseTest : public JournalTest {
protected:
    line_record* head = nullptr;
    void* image = nullptr;
    int start_line = 0; // where the last window read starts

    void TearDown() override
    {
        // The loaded text goes first, while the directory and the state it was read with still
        // exist.
        drop();
        JournalTest::TearDown();
    }

    void drop()
    {
        if (head)
            free_line_list(head);
        head = nullptr;
        unmap_file(image);
        image = nullptr;
    }

    // Reads name as a window does (as the replay recorded it, while one
    // is replayed) and answers its lines joined by line ends.
    std::string load(const std::string& name)
    {
        drop();
        head = new_head();
        char copy[NAME_SIZE];
        copy_name(copy, name.c_str());
        window_file file;
        int count = journal_load_window(copy, head, KIND_TEXT, NAME_SPECIFIED, &file);
        image = file.image;
        start_line = file.bookmark_line;
        std::string text = count == LOAD_NO_FILE ? "<new>" : "";
        for (const line_record* l = head->next; l != head; l = l->next)
            text += std::string(l->text, static_cast<size_t>(l->length)) + "\n";
        return text;
    }

    // A journal on name as it is now, holding one key, left unfinished
    // (and open, when asked).
    void start_on(const std::string& name, bool keep_open = false)
    {
        // The file is read before it is noted, in the order an editor would use. The 3 noted below
        // is the line that start_line must show in a replay.
        load(name);
        open_journal(name.c_str());
        journal_note_file(0, name.c_str(), KIND_TEXT, 3, 1, false);
        journal_put('a', 1);
        if (!keep_open)
            journal_close();
    }

    void replace(const std::string& name, const std::string& text)
    {
        write(name + ".new", text);
        // The rename gives the name a new inode, while a hard link to the old file keeps the old
        // text. This is how a save that does not write in place behaves.
        ASSERT_EQ(rename((name + ".new").c_str(), name.c_str()), 0);
    }

    void start_replay()
    {
        char name[NAME_SIZE];
        journal_start_replay(journal_path.c_str(), name, 0, false);
    }
};

} // namespace

TEST_F(JournalBaseTest, TheReplayStartsFromTheTextTheJournalStartedOn)
{
    write("notes.txt", "base\n");
    start_on("notes.txt");
    start_replay();
    struct stat status;
    ASSERT_EQ(stat("notes.txt", &status), 0);
    // One link is the user's name and the other is the one the journal made to hold on to the
    // original.
    EXPECT_EQ(status.st_nlink, 2u);
    EXPECT_EQ(counted_links(&status), 1); // the journal's link is no link of the user's

    replace("notes.txt", "abcbase\n"); // a save during the edit, or another program
    const journal_file* f = journal_recorded_file(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(f->name), dir + "/notes.txt");
    // The file now says "abcbase", but the window gets the text that the journal's link still
    // holds.
    EXPECT_EQ(load(dir + "/notes.txt"), "base\n");
    EXPECT_EQ(start_line, 3); // where the recorded run started
    // A further window reads its file as it is: the journal recorded none.
    write("other.txt", "other\n");
    EXPECT_EQ(load(dir + "/other.txt"), "other\n");

    // Unchanged, the file itself is read.
    replace("notes.txt", "base\n");
    start_replay();
    EXPECT_EQ(load(dir + "/notes.txt"), "base\n");

    // The edit ends cleanly: the link goes.
    signed char key;
    int count;
    while (journal_next(&key, &count)) {
    }
    // Copied before the close, so that the name does not depend on the replay's record still being
    // there.
    std::string base = journal_recorded_file(0)->base;
    EXPECT_EQ(access(base.c_str(), F_OK), 0);
    journal_close_clean();
    EXPECT_NE(access(base.c_str(), F_OK), 0);
}

TEST_F(JournalBaseTest, AWriteInPlaceKeepsTheOriginalForTheJournal)
{
    write("notes.txt", "base\n");
    start_on("notes.txt", true);
    struct stat status;
    ASSERT_EQ(stat("notes.txt", &status), 0);
    // Writing in place would change the text under the journal's link too, since both names share
    // one inode. The original must therefore be set aside before the write, while the journal is
    // open.
    EXPECT_TRUE(keep_original_before_writing(&status));
    write("notes.txt", "overwritten in place\n");
    journal_close();
    start_replay();
    EXPECT_EQ(load(dir + "/notes.txt"), "base\n");
}

TEST_F(JournalBaseTest, ANewFileStartsEmptyAgain)
{
    start_on("new.txt");
    write("new.txt", "written during the edit\n");
    start_replay();
    // The file exists by now, but the journal recorded that it did not, and the record decides.
    EXPECT_TRUE(journal_recorded_file(0)->absent);
    EXPECT_EQ(load(dir + "/new.txt"), "<new>");
}

TEST_F(JournalBaseTest, AChangedFileWithoutItsOriginalIsRefused)
{
    write("notes.txt", "base\n");
    start_on("notes.txt");
    start_replay();
    // Both steps are needed: with the link the original would be read from it, and an unchanged
    // file would be read itself.
    unlink(journal_recorded_file(0)->base);
    replace("notes.txt", "changed\n");
    std::string out = dir + "/refused.out";
    std::string file = dir + "/notes.txt";
    EXPECT_EXIT(
        {
            freopen(out.c_str(), "w", stdout);
            load(file);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(read(out), file + " has changed since the journal " + journal_path +
                             " was written, and its original text is not kept: the journal "
                             "cannot be replayed onto it.\r\n");
}
