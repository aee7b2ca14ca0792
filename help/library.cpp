// The help library file and its tree.  A header line begins in the first
// column with a decimal level and a keyword ("0 HELP", "2 WRAP"); every
// other line belongs to the text of the topic above it, so a text line that
// begins with a digit is indented.  The reader takes any file: text before
// the first header is dropped, a header deeper than the level it can go to
// goes one level down, a text beyond HELP_TEXT_LIMIT keeps its first whole
// lines, and a root without subtopics is refused, so the viewer always has
// a root with at least one subtopic and a parent for every other topic.
// Each line is read whole, however long; nothing is kept beyond the limits.
#include "help/help.h"
#include "files/files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int KEYWORD_LETTERS = 4; // letters of a keyword that the prompt compares

// The next line of the file with its line end; false at the end.
bool next_line(FILE* file, std::string* line)
{
    line->clear();
    int c;
    while ((c = getc(file)) != EOF) {
        line->push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line->empty();
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// A header: digits from the first column, blanks, a word (the formatted
// scan of a number and a word).  Its level and keyword (cut to
// HELP_KEYWORD_LIMIT) when it is one.
bool header_of(const std::string& line, int* level, std::string* keyword)
{
    size_t at = 0;
    long number = 0;
    while (at < line.size() && isdigit(static_cast<unsigned char>(line[at]))) {
        if (number < 1000000)
            number = number * 10 + (line[at] - '0');
        at++;
    }
    if (at == 0)
        return false;
    while (at < line.size() && is_blank(line[at]))
        at++;
    size_t start = at;
    while (at < line.size() && !isspace(static_cast<unsigned char>(line[at])))
        at++;
    if (at == start)
        return false;
    *level = static_cast<int>(number);
    size_t length = at - start;
    if (length > static_cast<size_t>(HELP_KEYWORD_LIMIT))
        length = HELP_KEYWORD_LIMIT;
    *keyword = line.substr(start, length);
    return true;
}

char* copy_text(const std::string& text)
{
    char* own = static_cast<char*>(allocate(text.size() + 1));
    memcpy(own, text.data(), text.size());
    own[text.size()] = '\0';
    return own;
}

help_topic* new_topic(const std::string* keyword, help_topic* parent)
{
    help_topic* topic = static_cast<help_topic*>(allocate(sizeof(help_topic)));
    memset(topic, 0, sizeof *topic);
    topic->keyword = keyword ? copy_text(*keyword) : nullptr;
    topic->text = copy_text("");
    topic->parent = parent;
    if (parent) {
        if (parent->last)
            parent->last->next = topic;
        else
            parent->first = topic;
        parent->last = topic;
    }
    return topic;
}

// Appends a line to the text being gathered, within HELP_TEXT_LIMIT: a line
// that does not fit is dropped with every line after it (one longer than
// the limit on its own keeps what fits, and a line end).
void gather(std::string* text, const std::string& line, bool* full)
{
    if (*full)
        return;
    if (text->size() + line.size() <= static_cast<size_t>(HELP_TEXT_LIMIT)) {
        *text += line;
        return;
    }
    *full = true;
    if (text->empty()) {
        *text = line.substr(0, static_cast<size_t>(HELP_TEXT_LIMIT) - 1);
        *text += '\n';
    }
}

void set_text(help_topic* topic, const std::string& text)
{
    release(topic->text);
    topic->text = copy_text(text);
    topic->text_length = static_cast<int>(text.size());
}

} // namespace

help_state help = {nullptr};

int read_help_library(const char* path, help_topic** root)
{
    *root = nullptr;
    const char* why_not = nullptr;
    FILE* file = open_regular_stream(path, false, &why_not);
    if (!file)
        return HELP_NO_FILE;
    help_topic* top = nullptr;     // the root, once the first header was read
    help_topic* topic = nullptr;   // the topic whose text is being gathered
    help_topic* parent = nullptr;  // where the next topic of `level` goes
    help_topic* latest = nullptr;  // the topic made last (not the root)
    int level = 1;                 // the depth of parent's subtopics
    std::string line, keyword, text;
    bool full = false;
    int number = 0;
    while (next_line(file, &line)) {
        if (!header_of(line, &number, &keyword)) {
            if (topic)
                gather(&text, line, &full);
            continue;
        }
        if (topic)
            set_text(topic, text);
        text.clear();
        full = false;
        if (!top) {
            // The root: the first header when it is of level 0, else a root
            // with no keyword and no text above the first topic.
            top = new_topic(number == 0 ? &keyword : nullptr, nullptr);
            parent = top;
            if (number == 0) {
                topic = top;
                continue;
            }
        } else if (number == 0) {
            topic = nullptr; // a later level 0 ends the library
            break;
        }
        if (number > level && latest) {
            // Down one level under the topic made last, however far the
            // number jumps.
            parent = latest;
            level++;
        }
        while (number < level && parent->parent) {
            parent = parent->parent;
            level--;
        }
        topic = new_topic(&keyword, parent);
        latest = topic;
    }
    if (topic)
        set_text(topic, text);
    fclose(file);
    if (!top || !top->first) {
        free_help_tree(top);
        return HELP_NO_TOPICS;
    }
    *root = top;
    return HELP_READ;
}

void free_help_tree(help_topic* root)
{
    if (!root)
        return;
    help_topic* child = root->first;
    while (child) {
        help_topic* next = child->next;
        free_help_tree(child);
        child = next;
    }
    release(root->keyword);
    release(root->text);
    release(root);
}

int match_subtopic(const help_topic* topic, const char* word, int length, help_topic** chosen)
{
    *chosen = nullptr;
    int left = 0;
    for (const help_topic* t = topic->first; t; t = t->next)
        left++;
    // Which subtopics are still in: one flag per subtopic, in order.
    std::string in(static_cast<size_t>(left), '\1');
    for (int k = 0; k < KEYWORD_LETTERS; k++) {
        char typed = k < length ? static_cast<char>(tolower(static_cast<unsigned char>(word[k])))
                                : '\0';
        left = 0;
        size_t i = 0;
        for (help_topic* t = topic->first; t; t = t->next, i++) {
            if (!in[i])
                continue;
            size_t own = strlen(t->keyword);
            char letter = static_cast<size_t>(k) < own
                              ? static_cast<char>(tolower(static_cast<unsigned char>(t->keyword[k])))
                              : '\0';
            // A keyword that has ended never agrees with a typed character.
            if (letter == '\0' || letter != typed) {
                in[i] = 0;
                continue;
            }
            left++;
            *chosen = t;
        }
        if (left == 0) {
            *chosen = nullptr;
            return HELP_MATCH_NONE;
        }
        if (left == 1)
            return HELP_MATCH_ONE;
        if (k + 1 >= length) {
            *chosen = nullptr;
            return HELP_MATCH_AMBIGUOUS;
        }
    }
    *chosen = nullptr;
    return HELP_MATCH_UNDECIDED;
}
