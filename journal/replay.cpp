// Replaying a journal: the whole file is read when the replay starts (its
// events are checked and its records taken before any key is replayed),
// then the keys are handed out one by one.  When they run out, the same
// journal takes the new keys: it is locked for the whole replay, and when
// the replay stopped short of what the file holds (at damage, or before a
// key that ended the program) a "cut=" line first says where the edit goes
// on, so nothing is ever truncated and the next replay skips the same part.
#include "journal/journal.h"
#include "files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// No journal open: the state before the first replay (and after a reset).
constexpr replay_state initial_replay(void)
{
    replay_state r{};
    r.fd = -1;
    r.file_last = -1;
    return r;
}
} // namespace

replay_state replay = initial_replay();

namespace {

[[noreturn]] void fail_naming(const char* format, const char* value)
{
    std::string text(strlen(format) + strlen(value) + 1, '\0');
    snprintf(&text[0], text.size(), format, value);
    text.resize(strlen(text.c_str()));
    journal_fail(text);
}

// The next line without its line feed; false at the end of the text.
bool next_line(const std::string& text, size_t* at, std::string* line)
{
    if (*at >= text.size())
        return false;
    size_t end = text.find('\n', *at);
    if (end == std::string::npos)
        end = text.size();
    *line = text.substr(*at, end - *at);
    *at = end < text.size() ? end + 1 : end;
    return true;
}

void append_piece_text(text_block* block, const std::string& bytes)
{
    insert_line_after(new_line_text(bytes.data(), static_cast<int>(bytes.size())),
                      block->lines.prev);
}

// A buffer line's value: in the journal's own layout, escaped pieces joined
// by blanks with the recorded count and direction; else the line's text as
// the buffer's only line.
void set_block_from_journal(int index, const std::string& value)
{
    text_block* block = named_blocks[index].block;
    clear_text_block(block);
    block->direction = 1;
    if (!replay.version2) {
        if (!value.empty()) {
            append_piece_text(block, value);
            block->line_count = 1;
        }
        return;
    }
    int pieces = 0;
    size_t at = 0;
    while (at <= value.size()) {
        size_t blank = value.find(' ', at);
        if (blank == std::string::npos)
            blank = value.size();
        append_piece_text(block, journal_unescape(value.data() + at, blank - at));
        pieces++;
        at = blank + 1;
    }
    int lines = replay.blocks_recorded ? replay.block_lines[index] : pieces;
    if (lines == 0 || (!replay.blocks_recorded && value.empty())) {
        clear_text_block(block);
        lines = 0;
    }
    block->line_count = lines;
    if (replay.blocks_recorded)
        block->direction = replay.block_direction[index];
}

// Whether an event is left before the replay's end.
bool has_more(void)
{
    if (replay.next >= replay.item_count)
        return false;
    if (replay.items[replay.next].question)
        return true;
    return replay.stop_before == 0 || replay.keys_replayed + 1 < replay.stop_before;
}

// The keys ran out: the journal takes new keys after a line end (and a
// "cut=" line when the edit's keys end before the file's).
void end_replay(void)
{
    replay.active = false;
    if (replay.test)
        return;
    if (replay.read_only)
        fail_naming("Unable to append to the journal file %s.\r\n", replay.path);
    bool cut = replay.keys_replayed < replay.keys_total || replay.damage_line > 0;
    journal.fd = replay.fd;
    replay.fd = -1;
    copy_name(journal.path, replay.path);
    journal.keys = replay.keys_replayed;
    journal.line_length = 0;
    journal.off = false;
    // The links to the originals go when this edit ends cleanly.
    clear_journal_files(&journal.files);
    for (int i = 0; i < replay.files.count; i++)
        add_journal_file(&journal.files, replay.files.entries[i]);
    std::string tail = replay.ends_in_line_end ? "" : "\n";
    if (cut)
        tail += "cut=" + std::to_string(replay.keys_replayed) + "\n";
    if (!tail.empty())
        journal_write(tail);
    if (replay.damage_line > 0) {
        char text[NAME_SIZE + 96];
        snprintf(text, sizeof text, "The journal %s is damaged at line %d.", replay.path,
                 replay.damage_line);
        journal_notice(text);
        snprintf(text, sizeof text, "The replay stopped there, after key %d.",
                 replay.keys_replayed);
        journal_notice(text);
    }
}

} // namespace

void journal_start_replay(const char* path, char* edited_name, int preset_blocks, bool test)
{
    journal_close();
    reset_replay_state();
    replay.test = test;
    char clean[NAME_SIZE];
    if (!copy_name(clean, path))
        fail_naming("Unable to open the journal file %s.\r\n", path);
    strip_quotes(clean);
    if (!expand_home(clean))
        fail_naming("Unable to open the journal file %s.\r\n", path);
    // A FIFO or a device is refused: it could hold the editor up.
    const char* why_not = nullptr;
    int fd = open_regular(clean, test ? O_RDONLY : O_RDWR | O_APPEND, false, &why_not);
    if (fd < 0 && !test && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = open_regular(clean, O_RDONLY, false, &why_not);
        replay.read_only = fd >= 0;
    }
    if (fd < 0)
        fail_naming("Unable to open the journal file %s.\r\n", clean);
    if (!test && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        fail_naming("The journal file %s is in use by another editor.\r\n", clean);
    }
    replay.fd = fd;
    copy_name(replay.path, clean);

    std::string text;
    if (!read_journal_text(fd, &text))
        fail_naming("Unable to open the journal file %s.\r\n", clean);
    replay.ends_in_line_end = text.empty() || text.back() == '\n';
    size_t at = 0;
    std::string line;
    if (!next_line(text, &at, &line) || line.size() >= static_cast<size_t>(NAME_SIZE))
        fail_naming("Unable to read the edited file name from the journal file %s.\r\n", clean);
    std::string name_line = line;
    std::string values[NAMED_BLOCK_COUNT];
    for (int i = 0; i < NAMED_BLOCK_COUNT; i++) {
        const char* name = named_blocks[i].name;
        if (!next_line(text, &at, &line))
            fail_naming("Unexpected end-of-file or error while reading the %s buffer from the "
                        "journal file.\r\n", name);
        size_t name_length = strlen(name);
        if (line.compare(0, name_length, name) != 0)
            journal_fail(std::string("Was expecting ") + name + "=<string> in journal file, found " +
                         line + ".\r\n");
        values[i] = line.size() > name_length + 1 ? line.substr(name_length + 1) : "";
    }
    parse_journal_rest(text.data(), text.size(), at, 7, &replay);

    std::string name = replay.version2 ? journal_unescape(name_line.data(), name_line.size())
                                       : name_line;
    if (name.size() >= static_cast<size_t>(NAME_SIZE) || name.find('\0') != std::string::npos)
        fail_naming("Unable to read the edited file name from the journal file %s.\r\n", clean);
    memcpy(edited_name, name.c_str(), name.size() + 1);
    for (int i = 0; i < NAMED_BLOCK_COUNT; i++)
        if (!(preset_blocks & named_blocks[i].bit))
            set_block_from_journal(i, values[i]);
    // Saves during the replay must not count or overwrite the originals,
    // this journal's or those other unfinished edits keep.
    if (!test)
        journal_keep_other_bases(replay.path);
    for (int i = 0; i < replay.files.count; i++)
        if (const journal_file& f = replay.files.entries[i]; f.base[0]) {
            struct stat base;
            if (stat(f.base, &base) == 0)
                note_kept_link(f.base, static_cast<long long>(base.st_dev),
                               static_cast<long long>(base.st_ino));
        }
    replay.active = true;
}

bool journal_next(signed char* key, int* count)
{
    if (!replay.active || replay.paused)
        return false;
    journal.key_busy = 0;
    while (has_more()) {
        const journal_item& item = replay.items[replay.next++];
        if (item.question)
            continue; // the replay asked nothing here: the marker is passed over
        replay.keys_replayed++;
        journal.key_busy = replay.keys_replayed;
        *key = item.key;
        *count = item.count;
        return true;
    }
    if (replay.test && replay.damage_line > 0)
        fail_naming("There is an error in the journal file %s.\r\n", replay.path);
    end_replay();
    return false;
}

bool journal_replaying(void)
{
    return replay.active && !replay.paused;
}

void journal_pause_replay(bool paused)
{
    replay.paused = paused;
}

void journal_stop_before(int key_number)
{
    replay.stop_before = key_number > 0 ? key_number : 0;
}

void journal_finish_replay(void)
{
    if (replay.active && !replay.test)
        end_replay();
}

void journal_note_question(void)
{
    if (replay.active) {
        // The replay goes on: its own marker decides.  A test replay that
        // has run out ends at the next key, as it ends anywhere.
        if (has_more() || replay.test)
            return;
        end_replay();
    }
    if (journal.fd < 0 || journal.held || journal.off)
        return;
    std::string marker = "? ";
    journal.line_length += 2;
    if (journal.line_length >= JOURNAL_LINE) {
        marker += '\n';
        journal.line_length = 0;
    }
    journal_write(marker);
}

recorded_question journal_recorded_question(void)
{
    if (!replay.active || replay.paused || !has_more())
        return QUESTION_NOT_REPLAYED;
    if (!replay.items[replay.next].question)
        return QUESTION_NOT_ASKED;
    replay.next++;
    return QUESTION_ASKED;
}

const journal_file* journal_recorded_file(int index)
{
    if (index < 0 || index >= replay.files.count)
        return nullptr;
    return &replay.files.entries[index];
}

const journal_file* journal_last_loaded(void)
{
    return journal_recorded_file(replay.file_last);
}

bool journal_further_recorded(char* name)
{
    const journal_file* f = journal_recorded_file(replay.file_next);
    if (!replay.active || !f || !f->further)
        return false;
    copy_name(name, f->name);
    return true;
}

void journal_forget_recorded(void)
{
    clear_journal_files(&replay.files);
    replay.file_next = 0;
    replay.file_last = -1;
}

void reset_replay_state(void)
{
    if (replay.fd >= 0)
        close(replay.fd);
    clear_replay_items(&replay);
    clear_journal_files(&replay.files);
    reset_text_block(&replay.settings); // their lines are released
    reset_text_block(&replay.tabs);
    reset_text_block(&replay.definitions);
    replay = initial_replay();
    // The blocks' heads point at themselves: they are set up afresh in place.
    reset_text_block(&replay.settings);
    reset_text_block(&replay.tabs);
    reset_text_block(&replay.definitions);
}
