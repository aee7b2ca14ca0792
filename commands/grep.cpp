// GREP and PERG: a new window holding copies of the lines of the current
// buffer in which a string occurs (GREP) or does not occur (PERG), in the
// user's search mode.  Unless the GREP mode is silent, each run of lines
// left out is shown as a note line ("<skip 2 lines>", "<match 1 line>").
// The window is a window like any other (it can be edited, written or
// closed); made from a directory listing it is a listing itself, and a
// copy of it is kept as the listing of its directory's depth.  It knows
// what it was made from, so that each of its lines leads back to its line
// in the window searched (the window command's Move).
//
// One scan: each search starts at the line after the last one that held an
// occurrence, so a line is searched at most once and the lines between are
// walked once to be counted or copied.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"
#include "search/search.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char STRING_PROMPT[] = "String to search for";

// The list being made and what each of its lines stands for.
struct result_list {
    line_record* head;  // the result list
    int* sources;       // per line: its source line's number, or minus the first
                        // line a note stands for (grown as lines come)
    int count;          // lines in the list
    int room;           // entries sources has room for
    bool silent;        // no note lines
    int line_end_flags; // the line-end flags a copy keeps
};

void append_line(result_list* list, line_record* line, int source)
{
    if (list->count == list->room) {
        int room = list->room > 0 ? list->room * 2 : 64;
        int* grown = static_cast<int*>(allocate(sizeof(int) * static_cast<size_t>(room)));
        if (list->count > 0)
            memcpy(grown, list->sources, sizeof(int) * static_cast<size_t>(list->count));
        release(list->sources);
        list->sources = grown;
        list->room = room;
    }
    insert_line_after(line, list->head->prev);
    list->sources[list->count++] = source;
}

// A copy of a source line: its own text, its line end, no listing mark.
void append_copy(result_list* list, const line_record* line, int number)
{
    line_record* copy = new_line_text(line->text ? line->text : "", line->length);
    copy->flags |= line->flags & list->line_end_flags;
    append_line(list, copy, number);
}

// "<skip 2 lines>": `lines` lines left out, the first of them numbered first.
void append_note(result_list* list, const char* word, int lines, int first)
{
    if (list->silent || lines <= 0)
        return;
    char text[64];
    int length = snprintf(text, sizeof text, "<%s %d %s>", word, lines, lines < 2 ? "line" : "lines");
    append_line(list, new_line_text(text, length), -first);
}

// Fills list from the buffer of source_head (kind): GREP keeps the lines
// where block occurs, PERG the others.  `last` is the line of the last
// occurrence (the head before the first), numbered last_number.
void build_match_list(const line_record* source_head, int kind, const text_block* block,
                      bool perg, result_list* list)
{
    search_target target = {source_head, kind};
    line_record* head = const_cast<line_record*>(source_head);
    line_record* last = head;
    int last_number = 0;
    int unreported = 0; // PERG: matching lines not yet noted
    for (line_record* from = head->next; from != head;) {
        search_position found;
        if (find_forward(target, from, 0, block, &found) == 0)
            break;
        line_record* line = found.line;
        if (line == head)
            break;
        int between = 0;
        for (const line_record* l = last->next; l != line; l = l->next)
            between++;
        int number = last_number + between + 1;
        if (!perg) {
            append_note(list, "skip", between, last_number + 1);
            append_copy(list, line, number);
        } else if (between == 0) {
            unreported++;
        } else {
            append_note(list, "match", unreported, last_number - unreported + 1);
            int n = last_number + 1;
            for (const line_record* l = last->next; l != line; l = l->next)
                append_copy(list, l, n++);
            unreported = 1;
        }
        last = line;
        last_number = number;
        from = line->next;
    }
    if (!perg) {
        if (last == head)
            return; // nothing matched: an empty window
        int after = 0;
        for (const line_record* l = last->next; l != head; l = l->next)
            after++;
        append_note(list, "skip", after, last_number + 1);
        return;
    }
    append_note(list, "match", unreported, last_number - unreported + 1);
    int n = last_number + 1;
    for (const line_record* l = last->next; l != head; l = l->next)
        append_copy(list, l, n++);
}

// The user's search mode with matches reported where they end.
void set_match_mode(void)
{
    char letters[sizeof search_tables.search_mode];
    memcpy(letters, search_tables.search_mode, sizeof letters);
    letters[sizeof letters - 1] = '\0';
    letters[LETTER_END] = 'e';
    set_search_mode(letters);
}

// The listing kept for the depth of the directory a listing's name stands
// for, emptied; null beyond the table.
kept_listing* emptied_kept_listing(const char* file_name, bool listing)
{
    char directory[NAME_SIZE];
    if (listing)
        listing_directory(file_name, directory);
    else if (!copy_name(directory, file_name))
        directory[0] = '\0';
    int depth = directory_depth(directory);
    if (depth >= LISTING_DEPTHS)
        return nullptr;
    kept_listing* kept = &editing.kept_listings[depth];
    if (kept->head)
        free_line_list(kept->head);
    release(kept->name);
    kept->head = nullptr;
    kept->name = nullptr;
    return kept;
}

} // namespace

int grep_command(bool perg, const char* argument)
{
    std::string string = argument ? argument : "";
    if (string.empty()) {
        char answer[COMMAND_LINE_SIZE];
        if (read_input_line(STRING_PROMPT, answer, sizeof answer, true) <= 0)
            return -1;
        string = answer;
    }
    if (windows.count >= MAX_WINDOWS) {
        msg_show_text("You must close a window first.");
        return -1;
    }
    if (!win_can_open()) {
        // The windows cannot spare the rows for one more.
        note_failure();
        ring_bell();
        return -1;
    }
    mark_remove();
    int source = windows.current;
    const window_record* from = current_window_record();
    bool listing = from->is_directory;
    std::string file_name = from->file_name ? from->file_name : "";

    text_block block;
    init_text_block(&block);
    set_block_text(string.c_str(), &block);
    result_list list = {new_head(), nullptr, 0, 0, parameters.grep_mode == GREP_SILENT,
                       LINE_CR_END};
    set_buffer_format(list.head, buffer_format(windows.current_head) &
                                     (FORMAT_CRLF | FORMAT_MIXED | FORMAT_UTF16));
    set_match_mode();
    build_match_list(windows.current_head, from->buffer_kind, &block, perg, &list);
    clear_text_block(&block);

    std::string title = std::string(perg ? "PERG" : "GREP") + " window for string '" + string + "'";
    kept_listing* kept = emptied_kept_listing(file_name.c_str(), listing);
    if (listing) {
        title = file_name + " - " + title;
        if (kept) {
            kept->head = new_head();
            copy_line_list(list.head, kept->head, KIND_TEXT, KIND_TEXT);
            kept->name = copy_string(title.c_str());
        }
    }
    int w = win_open(title.c_str(), list.head, KIND_TEXT);
    if (w < 0) {
        free_line_list(list.head);
        release(list.sources);
        return -1;
    }
    window_file file = {};
    file.kind = KIND_TEXT;
    file.is_directory = listing;
    file.lines = list.count;
    window_take_file(w, &file);
    window_set_match_origin(w, source, list.sources, list.count);
    release(list.sources);
    note_lines_changed();
    show_search_message();
    return 0;
}
