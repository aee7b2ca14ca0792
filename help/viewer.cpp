// The HELP command: browsing the help library on the whole screen.  The
// words after "help" are a path of subtopics to go down at once; then a
// prompt made of the path ("HELP SET subtopic? ") takes a subtopic's
// keyword (its first four letters count), "?" for the list of subtopics,
// or an empty answer to go up; an empty answer at the root leaves, and the
// screen is painted again.  Texts scroll up from the bottom row as on a
// terminal and pause at every screenful, where space goes on, "b" goes
// back and "q" (or ESC) stops the text.  Everything is drawn through the
// display's text view; nothing is queued as a message but the library's
// own errors.
#include "help/help.h"
#include "display/display.h"
#include "files/files.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char SUBTOPIC_PROMPT[] = "subtopic? ";
const char PAUSE_PROMPT[] = " ==<space> to continue,b to back up,q to quit==> ";
const char LIST_HEADING[] = "Additional information available:";
constexpr int NARROW_FIELD = 12; // the field of a keyword of at most NARROW_KEYWORD characters
constexpr int WIDE_FIELD = 24;
constexpr int NARROW_KEYWORD = 10;

void put(const std::string& text, bool reverse = false)
{
    text_view_put(text.data(), static_cast<int>(text.size()), reverse);
}

void newline(void)
{
    text_view_newline();
}

// The complete lines of a text, without their line ends (a last line
// without one is not shown).
std::vector<std::string> lines_of(const help_topic* topic)
{
    std::vector<std::string> lines;
    const char* text = topic->text;
    const char* end = text + topic->text_length;
    while (text < end) {
        const char* stop = static_cast<const char*>(memchr(text, '\n', static_cast<size_t>(end - text)));
        if (!stop)
            break;
        size_t length = static_cast<size_t>(stop - text);
        if (length > 0 && stop[-1] == '\r')
            length--;
        lines.emplace_back(text, length);
        text = stop + 1;
    }
    return lines;
}

// Waits at the end of a screenful: true when the text is to stop; *back
// set when it is to go back.
bool page_pause(bool* back)
{
    put(PAUSE_PROMPT, true);
    signed char key = 0;
    read_key(&key);
    text_view_clear_row();
    *back = key == 'b' || key == 'B';
    return key == 'q' || key == 'Q' || key == 3 || key == 25 || key == KEY_ESCAPE;
}

// The keyword on a row of its own, then the text page by page.
void show_text(const help_topic* topic)
{
    if (!topic->keyword)
        return; // a root the file gave no header shows nothing
    newline();
    put(topic->keyword);
    newline();
    std::vector<std::string> lines = lines_of(topic);
    int rows = display.rows;
    int count = 3;
    size_t at = 0;
    while (at < lines.size()) {
        put(lines[at]);
        newline();
        at++;
        count++;
        if (at >= lines.size() || count < rows)
            continue;
        bool back = false;
        if (page_pause(&back))
            return;
        if (back) {
            size_t step = static_cast<size_t>(rows) * 5 / 3;
            at = at > step ? at - step : 0;
        }
        count = 1;
    }
}

void list_subtopics(const help_topic* topic)
{
    if (!topic->first)
        return;
    put(LIST_HEADING);
    newline();
    newline();
    std::string row;
    for (const help_topic* t = topic->first; t; t = t->next) {
        int length = static_cast<int>(strlen(t->keyword));
        int width = length <= NARROW_KEYWORD ? NARROW_FIELD : WIDE_FIELD;
        if (static_cast<int>(row.size()) + width >= display.columns && !row.empty()) {
            put(row);
            newline();
            row.clear();
        }
        std::string field = "  " + std::string(t->keyword);
        if (static_cast<int>(field.size()) < width)
            field.resize(static_cast<size_t>(width), ' ');
        row += field;
    }
    if (!row.empty()) {
        put(row);
        newline();
    }
    newline();
}

// "HELP SET subtopic? ": the keywords from the root down to topic.
std::string prompt_of(const help_topic* topic)
{
    std::string path;
    for (const help_topic* t = topic; t; t = t->parent)
        if (t->keyword)
            path = std::string(t->keyword) + " " + path;
    return path + SUBTOPIC_PROMPT;
}

// The words still to be taken, and where the next one begins.
struct pending_words {
    std::string text;
    size_t at;
};

// The next word (blanks before and after it skipped); false when none is
// left.
bool take_word(pending_words* words, std::string* word)
{
    const std::string& t = words->text;
    size_t at = words->at;
    while (at < t.size() && isspace(static_cast<unsigned char>(t[at])))
        at++;
    size_t start = at;
    while (at < t.size() && !isspace(static_cast<unsigned char>(t[at])))
        at++;
    *word = t.substr(start, at - start);
    while (at < t.size() && isspace(static_cast<unsigned char>(t[at])))
        at++;
    words->at = at;
    return !word->empty();
}

bool words_left(const pending_words& words)
{
    for (size_t i = words.at; i < words.text.size(); i++)
        if (!isspace(static_cast<unsigned char>(words.text[i])))
            return true;
    return false;
}

void say_and_list(const std::string& text, const help_topic* topic)
{
    put(text);
    newline();
    newline();
    list_subtopics(topic);
}

// The browsing loop, from the root, with the words given first.
void browse(help_topic* root, const std::string& given)
{
    help_topic* current = root;
    pending_words words = {given, 0};
    if (!words_left(words)) {
        show_text(root);
        list_subtopics(root);
    }
    for (;;) {
        while (!current->first && current->parent)
            current = current->parent;
        if (!words_left(words)) {
            char answer[HELP_ANSWER_SIZE] = "";
            int length = read_input_line(prompt_of(current).c_str(), answer, sizeof answer, true);
            words = {std::string(answer, length > 0 ? static_cast<size_t>(length) : 0), 0};
            newline();
        }
        std::string word;
        if (!take_word(&words, &word)) {
            current = current->parent;
            if (!current)
                return;
            continue;
        }
        if (word[0] == '?') {
            list_subtopics(current);
            continue;
        }
        help_topic* chosen = nullptr;
        switch (match_subtopic(current, word.data(), static_cast<int>(word.size()), &chosen)) {
        case HELP_MATCH_ONE:
            current = chosen;
            if (!words_left(words)) {
                show_text(current);
                list_subtopics(current);
            }
            break;
        case HELP_MATCH_NONE:
            say_and_list("'" + word + "' doesn't match any of the choices.", current);
            words = {std::string(), 0};
            break;
        case HELP_MATCH_AMBIGUOUS:
            say_and_list("'" + word + "' is ambiguous, please supply more characters.", current);
            words = {std::string(), 0};
            break;
        default:
            break; // four letters agree with several: the word is used up
        }
    }
}

} // namespace

void show_help(const char* topics)
{
    if (!help.root) {
        std::string path = program_file(HELP_FILE_NAME);
        int result = read_help_library(path.c_str(), &help.root);
        if (result == HELP_NO_FILE) {
            msg_queuef("Unable to open the help file '%s'.", path.c_str());
        } else if (result == HELP_NO_TOPICS) {
            msg_queue("Level 0 keyword found that was not at the beginning of the help file.");
        }
        if (result != HELP_READ) {
            msg_show();
            return;
        }
    }
    std::string words = topics ? topics : "";
    while (!words.empty() && isspace(static_cast<unsigned char>(words.back())))
        words.pop_back();
    text_view_open();
    browse(help.root, words);
    text_view_close();
}

void show_help_root(void)
{
    show_help("");
}

void reset_help_state(void)
{
    free_help_tree(help.root);
    help.root = nullptr;
}
