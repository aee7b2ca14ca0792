// SET and SHOW: one parameter changed from the Command line, or one or all
// shown as messages.  Both walk the parameter table: a row's kind says how
// its value is typed and shown, and every value is stored through the
// table's store operations, which never write past the room a row gives
// (texts are cut to 255 characters, 15 for the parenthesis pairs,
// delimiters to 256 or 16 bytes).
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "editing/editing.h"
#include "keyboard/keyboard.h"
#include "search/search.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// SET, one kind of value at a time; text and length are the value.

void set_number(int number, const char* text, int length)
{
    std::string value(text, static_cast<size_t>(length));
    const char* start = value.c_str();
    char* stop = nullptr;
    errno = 0;
    long read = strtol(start, &stop, 10);
    if (stop == start) {
        std::string message =
            std::string("Unable to understand the ") + parameter_table[number].label + ".";
        msg_show_text(message.c_str());
        return;
    }
    int number_read = read > INT_MAX ? INT_MAX : read < INT_MIN ? INT_MIN : static_cast<int>(read);
    store_parameter_value(number, number_read);
}

bool same_name_folded(const char* name, const char* text, int length)
{
    if (static_cast<int>(strlen(name)) != length)
        return false;
    for (int i = 0; i < length; i++)
        if (tolower(static_cast<unsigned char>(name[i])) !=
            tolower(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Display columns follow the ruler: every window's cursor column is taken
// again (a hex window's do not depend on it).
void recompute_cursor_columns(void)
{
    if (view.current_line)
        view.cursor_column = column_of_offset(view.current_line, view.cursor_offset);
    bool saved_hex = model.hex_display;
    model.hex_display = false;
    for (int w = 0; w < windows.count; w++) {
        window_view* v = view_of_window(w);
        if (w == windows.current || windows.table[w].buffer_kind == KIND_HEX || !v->current_line)
            continue;
        v->cursor_column = column_of_offset(v->current_line, v->cursor_offset);
    }
    model.hex_display = saved_hex;
}

void set_tab_setup(const char* text, int length)
{
    for (int i = 0; i < parameters.tab_setup_count; i++) {
        if (same_name_folded(parameters.tab_setups[i].name, text, length)) {
            select_tab_setup(i);
            recompute_cursor_columns();
            hint_repaint();
            return;
        }
    }
    std::string message = "Unknown tab setup. Use one of (";
    for (int i = 0; i < parameters.tab_setup_count; i++) {
        if (i > 0)
            message += i == parameters.tab_setup_count - 1 ? " or " : ", ";
        message += parameters.tab_setups[i].name;
    }
    message += ").";
    msg_show_text(message.c_str());
}

// Keyword k sets letter k / 2 to its own first letter.  The table letter
// needs the search table file first: when it cannot be read, the letter
// stays "no table".
void set_search_letter(int number, int word)
{
    const parameter_row& row = parameter_table[number];
    char letter = row.choice->words[word][0];
    if (letter == 't' &&
        load_search_table(parameters.search_table, sizeof parameters.search_table) < 0) {
        letter = 'n';
        msg_show_text("Unable to read the search table.");
    }
    char letters[SEARCH_MODE_LETTERS + 1];
    memcpy(letters, row.text, sizeof letters);
    letters[word / 2] = letter;
    store_parameter_text(number, letters, SEARCH_MODE_LETTERS);
}

int current_value(const parameter_row& row)
{
    return row.flag ? (*row.flag ? 1 : 0) : *row.number;
}

void set_keyword(int number, char* buffer, int size, int* length, int* scan)
{
    const parameter_row& row = parameter_table[number];
    const keyword_choice& choice = *row.choice;
    int word = match_keyword(nullptr, buffer, size, length, scan, choice.words, choice.word_count,
                             row.kind_word);
    if (word < 0)
        return;
    if (row.kind == VALUE_SEARCH_MODE)
        set_search_letter(number, word);
    else if (word == choice.toggle)
        store_parameter_value(number, current_value(row) == 0 ? 1 : 0);
    else
        store_parameter_value(number, word);
}

bool is_keyword_value(value_kind kind)
{
    return kind == VALUE_SWITCH || kind == VALUE_CHOICE || kind == VALUE_SEARCH_MODE;
}

// ---------------------------------------------------------------------------
// SHOW

std::string display_form(const char* bytes, int length)
{
    char* shown = nullptr;
    int count =
        render_line(length, bytes, model.tab_ruler, model.tab_ruler_extent, &shown, 0, true);
    return std::string(shown, static_cast<size_t>(count));
}

std::string search_mode_text(const parameter_row& row)
{
    std::string text;
    for (int i = 0; i < SEARCH_MODE_LETTERS; i++) {
        bool first = row.text[i] == row.choice->words[2 * i][0];
        text += std::string("<") + row.choice->shown[2 * i + (first ? 0 : 1)] + "> ";
    }
    return text;
}

std::string text_of(const parameter_row& row)
{
    size_t length = row.length ? static_cast<size_t>(*row.length) : strlen(row.text);
    return std::string(row.text, length);
}

} // namespace

void set_parameter(int number, char* buffer, int size, int* length, int* scan)
{
    if (!parameter_settable(number) || !buffer || size < 1)
        return;
    const parameter_row& row = parameter_table[number];
    int end = *length < 0 ? 0 : *length > size - 1 ? size - 1 : *length;
    int at = *scan < 0 ? 0 : *scan > end ? end : *scan;
    while (at < end && is_white_space(buffer[at]))
        at++;
    // The delimiters are always asked for, with line mode off, so that any
    // byte, a line end too, can be typed into them.
    bool bytes = row.kind == VALUE_BYTES;
    if (at >= end || bytes) {
        int typed = read_input_line(row.label, buffer, size, !bytes);
        if (typed <= 0)
            return;
        *length = typed;
        *scan = 0;
        end = typed;
        at = 0;
    }
    const char* value = buffer + at;
    int value_length = end - at;
    if (is_keyword_value(row.kind)) {
        *scan = at;
        set_keyword(number, buffer, size, length, scan);
        return;
    }
    switch (row.kind) {
    case VALUE_TEXT:
    case VALUE_BYTES:
    case VALUE_CHARACTER:
        store_parameter_text(number, value, value_length);
        break;
    case VALUE_NUMBER:
        set_number(number, value, value_length);
        break;
    case VALUE_TAB_SETUP:
        set_tab_setup(value, value_length);
        break;
    default:
        break;
    }
}

std::string parameter_shown_text(int number)
{
    if (!parameter_shown(number))
        return "";
    const parameter_row& row = parameter_table[number];
    switch (row.kind) {
    case VALUE_TEXT:
        return text_of(row);
    case VALUE_BYTES:
        return display_form(row.text, *row.length);
    case VALUE_NUMBER:
        return std::to_string(*row.number);
    case VALUE_SWITCH:
    case VALUE_CHOICE: {
        int value = current_value(row);
        return value >= 0 && value < row.choice->value_count ? row.choice->shown[value] : "";
    }
    case VALUE_SEARCH_MODE:
        return search_mode_text(row);
    case VALUE_TAB_SETUP:
        return parameters.tab_setup_count > 0
                   ? parameters.tab_setups[parameters.current_tab_setup].name
                   : "";
    case VALUE_CHARACTER:
        return std::string(1, row.text[0]);
    case VALUE_COMPUTED:
        return row.computed();
    case VALUE_KEYS:
        break;
    }
    return "";
}

void show_parameters(int number)
{
    if (windows.current < 0 || (number >= 0 && !parameter_shown(number)))
        return;
    bool saved_hex = model.hex_display;
    model.hex_display = false;
    for (int i = 0; i < parameter_count; i++) {
        if ((number >= 0 && i != number) || !parameter_shown(i))
            continue;
        std::string line = std::string(parameter_table[i].label) + ": " + parameter_shown_text(i);
        msg_queue(line.c_str());
    }
    msg_show();
    model.hex_display = saved_hex;
}

// ---------------------------------------------------------------------------
// The values SHOW computes

// Record and byte of the cursor, counted from the first line: a text
// buffer's lines each end in one line end, a binary buffer's records in
// none.
std::string shown_position(void)
{
    long long record = 1, byte = 1;
    bool text_lines = windows.table[windows.current].buffer_kind == KIND_TEXT;
    for (const line_record* l = windows.current_head->next;
         l != view.current_line && l != windows.current_head; l = l->next) {
        record++;
        byte += l->length + (text_lines ? 1 : 0);
    }
    if (view.current_line != windows.current_head)
        byte += view.cursor_offset;
    char text[128];
    snprintf(text, sizeof text, "Record: %lld, Byte: %lld, Row: %d, Column: %d", record, byte,
             view.cursor_row, view.cursor_column);
    return text;
}

std::string shown_modified(void)
{
    return windows.table[windows.current].modified ? "Yes" : "No";
}

const char* const version_string = "1.6";

std::string shown_version(void)
{
    return version_string;
}
