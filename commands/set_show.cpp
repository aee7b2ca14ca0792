// SET and SHOW: one parameter changed from the Command line, or one or all
// shown as messages.  Each parameter is a row of the table below: its label
// (SHOW's and the prompt's text), the kind of value and, for keyword
// values, the words accepted.  SET writes each value where its readers
// keep it (parameters, editing_setup, the word-delimiter table, the ruler
// in force) and never past the room the value has: texts are cut to 255
// characters (15 for the parenthesis pairs), delimiters to 256 or 16 bytes.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"
#include "driver/driver.h"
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

enum value_kind : int {
    VALUE_TEXT,      // the rest of the line
    VALUE_NUMBER,    // a decimal integer
    VALUE_DELIMITER, // bytes, always asked for with line mode off
    VALUE_TAB_SETUP, // the name of a tab setup
    VALUE_KEYWORD,   // one word of the row's keyword table
    VALUE_CHARACTER, // the first character
    VALUE_COMPUTED,  // read-only
};

const char* const switch_words[] = {"off", "on", "toggle"};
const char* const grep_words[] = {"verbose", "silent", "toggle"};
const char* const case_words[] = {"uppe", "lowe", "oppo", "capi"};
const char* const case_names[] = {"Upper", "Lower", "Opposite", "Capitalize"};
// Two words for each letter of the search mode: keyword k sets letter k / 2
// to its own first letter.
const char* const search_words[2 * SEARCH_MODE_LETTERS] = {
    "gene", "exac", "begi", "end", "nowi", "wild", "nota", "tabl", "rege", "nore", "char", "word",
};
const char* const search_names[2 * SEARCH_MODE_LETTERS] = {
    "General", "Exact", "Beginning", "End", "No wild", "Wildcard",
    "No table", "Table", "Regex", "No Regex", "Character", "Word",
};
constexpr int TOGGLE = 2; // the number of "toggle" in both tables that have it

struct parameter_row {
    const char* label;
    value_kind kind;
    const char* const* words; // keyword values: the table ...
    int word_count;           // ... its entries ...
    const char* kind_word;    // ... and the noun of the matcher's messages
};

const parameter_row rows[PARAMETER_KEYS] = {
    {"Shell", VALUE_TEXT, nullptr, 0, nullptr},
    {"Tab setup", VALUE_TAB_SETUP, nullptr, 0, nullptr},
    {"Wrap margin", VALUE_NUMBER, nullptr, 0, nullptr},
    {"Section lines", VALUE_NUMBER, nullptr, 0, nullptr},
    {"Word delimiters", VALUE_DELIMITER, nullptr, 0, nullptr},
    {"Page delimiter", VALUE_DELIMITER, nullptr, 0, nullptr},
    {"Paragraph delimiter", VALUE_DELIMITER, nullptr, 0, nullptr},
    {"Search mode", VALUE_KEYWORD, search_words, 12, "search mode"},
    {"Search table", VALUE_TEXT, nullptr, 0, nullptr},
    {"Paren matching", VALUE_KEYWORD, switch_words, 3, "paren matching status"},
    {"Parenthesis pairs", VALUE_TEXT, nullptr, 0, nullptr},
    {"Default extensions", VALUE_TEXT, nullptr, 0, nullptr},
    {"Auto tabs", VALUE_KEYWORD, switch_words, 3, "auto tabs status"},
    {"C-friendly mode", VALUE_KEYWORD, switch_words, 3, "C-friendly status"},
    {"Box cut mode", VALUE_KEYWORD, switch_words, 3, "box cut status"},
    {"Auto wrap", VALUE_KEYWORD, switch_words, 3, "auto wrap"},
    {"Case change", VALUE_KEYWORD, case_words, 4, "case change"},
    {"Overstrike", VALUE_KEYWORD, switch_words, 3, "overstrike status"},
    {"GREP mode", VALUE_KEYWORD, grep_words, 3, "GREP mode"},
    {"Search wildcard", VALUE_CHARACTER, nullptr, 0, nullptr},
    {"Current position", VALUE_COMPUTED, nullptr, 0, nullptr},
    {"Buffer modified", VALUE_COMPUTED, nullptr, 0, nullptr},
    {"KQ version number", VALUE_COMPUTED, nullptr, 0, nullptr},
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void show_message(const char* text)
{
    msg_queue(text);
    msg_show();
}

// The on/off switches, by parameter number; null for the others.
bool* switch_of(int number)
{
    editing_settings& s = editing_setup;
    switch (number) {
    case PARAMETER_CLOSE: return &s.paren_matching;
    case PARAMETER_AUTO_TABS: return &s.auto_tabs;
    case PARAMETER_C_FRIENDLY: return &s.c_friendly;
    case PARAMETER_BOX: return &s.box_cut;
    case PARAMETER_AUTO_WRAP: return &s.auto_wrap;
    case PARAMETER_OVERSTRIKE: return &s.overstrike;
    default: return nullptr;
    }
}

// Copies at most room - 1 bytes and a NUL; the bytes copied.
int copy_text(char* to, int room, const char* text, int length)
{
    if (length > room - 1)
        length = room - 1;
    if (length > 0)
        memmove(to, text, static_cast<size_t>(length));
    to[length < 0 ? 0 : length] = '\0';
    return length < 0 ? 0 : length;
}

// ---------------------------------------------------------------------------
// SET, one kind of value at a time; text and length are the value.

void set_text(int number, const char* text, int length)
{
    parameter_values& p = parameters;
    switch (number) {
    case PARAMETER_SHELL:
        copy_text(p.shell, sizeof p.shell, text, length);
        break;
    case PARAMETER_SEARCH_TABLE:
        copy_text(p.search_table, sizeof p.search_table, text, length);
        break;
    case PARAMETER_PARENS:
        editing_setup.parens_length =
            copy_text(editing_setup.parens, sizeof editing_setup.parens, text, length);
        break;
    case PARAMETER_DEFAULT_EXTENSIONS:
        p.default_extensions_length =
            copy_text(p.default_extensions, sizeof p.default_extensions, text, length);
        break;
    default:
        break;
    }
}

void set_number(int number, const char* text, int length)
{
    std::string value(text, static_cast<size_t>(length));
    const char* start = value.c_str();
    char* stop = nullptr;
    errno = 0;
    long read = strtol(start, &stop, 10);
    if (stop == start) {
        std::string message = std::string("Unable to understand the ") + rows[number].label + ".";
        show_message(message.c_str());
        return;
    }
    int result = read > INT_MAX ? INT_MAX : read < INT_MIN ? INT_MIN : static_cast<int>(read);
    if (number == PARAMETER_WRAP)
        editing_setup.wrap_margin = result;
    else
        editing_setup.section_lines = result;
}

void set_delimiter(int number, const char* text, int length)
{
    editing_settings& s = editing_setup;
    if (number == PARAMETER_WORD) {
        set_word_delimiter_parameter(text, length);
    } else if (number == PARAMETER_PAGE) {
        s.page_length = copy_text(s.page_delimiter, sizeof s.page_delimiter, text, length);
    } else {
        s.paragraph_length =
            copy_text(s.paragraph_delimiter, sizeof s.paragraph_delimiter, text, length);
    }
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
    if (current_line)
        cursor_column = column_of_offset(current_line, cursor_offset);
    bool saved_hex = hex_display;
    hex_display = false;
    for (int w = 0; w < window_count; w++) {
        window_record* record = &window_table[w];
        if (w == current_window || record->buffer_kind == KIND_HEX || !record->current_line)
            continue;
        record->cursor_column = column_of_offset(record->current_line, record->cursor_offset);
    }
    hex_display = saved_hex;
}

void set_tab_setup(const char* text, int length)
{
    for (int i = 0; i < parameters.tab_setup_count; i++) {
        if (same_name_folded(parameters.tab_setups[i].name, text, length)) {
            select_tab_setup(i);
            recompute_cursor_columns();
            win_repaint_all();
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
    show_message(message.c_str());
}

void set_search_letter(int word)
{
    int position = word / 2;
    char letter = search_words[word][0];
    if (word == 7 && !load_search_table(parameters.search_table, sizeof parameters.search_table)) {
        letter = 'n';
        show_message("Unable to read the search table.");
    }
    search_tables.search_mode[position] = letter;
}

void set_keyword(int number, char* buffer, int size, int* length, int* scan)
{
    const parameter_row& row = rows[number];
    int word = match_keyword(nullptr, buffer, size, length, scan, row.words, row.word_count,
                             row.kind_word);
    if (word < 0)
        return;
    if (number == PARAMETER_SEARCH) {
        set_search_letter(word);
    } else if (number == PARAMETER_CASE) {
        parameters.case_change = word;
    } else if (number == PARAMETER_GREP) {
        int& mode = parameters.grep_mode;
        mode = word == TOGGLE ? (mode == 0 ? 1 : 0) : word;
    } else if (bool* flag = switch_of(number)) {
        *flag = word == TOGGLE ? !*flag : word == 1;
    }
}

// ---------------------------------------------------------------------------
// SHOW

std::string display_form(const char* bytes, int length)
{
    char* shown = nullptr;
    int count = render_line(length, bytes, tab_ruler, tab_ruler_extent, &shown, 0, true);
    return std::string(shown, static_cast<size_t>(count));
}

std::string search_mode_text(void)
{
    std::string text;
    for (int i = 0; i < SEARCH_MODE_LETTERS; i++) {
        bool first = search_tables.search_mode[i] == search_words[2 * i][0];
        text += std::string("<") + search_names[2 * i + (first ? 0 : 1)] + "> ";
    }
    return text;
}

// Record and byte of the cursor, counted from the first line: a text
// buffer's lines each end in one line end, a binary buffer's records in
// none.
std::string position_text(void)
{
    long long record = 1, byte = 1;
    bool text_lines = window_table[current_window].buffer_kind == KIND_TEXT;
    for (const line_record* l = current_head->next; l != current_line && l != current_head;
         l = l->next) {
        record++;
        byte += l->length + (text_lines ? 1 : 0);
    }
    if (current_line != current_head)
        byte += cursor_offset;
    char text[128];
    snprintf(text, sizeof text, "Record: %lld, Byte: %lld, Row: %d, Column: %d", record, byte,
             cursor_row, cursor_column);
    return text;
}

std::string value_text(int number)
{
    const parameter_values& p = parameters;
    const editing_settings& s = editing_setup;
    if (const bool* flag = switch_of(number))
        return *flag ? "on" : "off";
    switch (number) {
    case PARAMETER_SHELL: return p.shell;
    case PARAMETER_TABS: return p.tab_setup_count > 0 ? p.tab_setups[p.current_tab_setup].name : "";
    case PARAMETER_WRAP: return std::to_string(s.wrap_margin);
    case PARAMETER_SECTION: return std::to_string(s.section_lines);
    case PARAMETER_WORD: return display_form(p.word_delimiters, p.word_delimiter_count);
    case PARAMETER_PAGE: return display_form(s.page_delimiter, s.page_length);
    case PARAMETER_PARAGRAPH: return display_form(s.paragraph_delimiter, s.paragraph_length);
    case PARAMETER_SEARCH: return search_mode_text();
    case PARAMETER_SEARCH_TABLE: return p.search_table;
    case PARAMETER_PARENS: return std::string(s.parens, static_cast<size_t>(s.parens_length));
    case PARAMETER_DEFAULT_EXTENSIONS:
        return std::string(p.default_extensions, static_cast<size_t>(p.default_extensions_length));
    case PARAMETER_CASE:
        return p.case_change >= 0 && p.case_change < 4 ? case_names[p.case_change] : "";
    case PARAMETER_GREP: return p.grep_mode == GREP_SILENT ? "silent" : "verbose";
    case PARAMETER_WILDCARD: return std::string(1, search_tables.wildcard);
    case PARAMETER_POSITION: return position_text();
    case PARAMETER_MODIFIED: return window_table[current_window].modified ? "Yes" : "No";
    case PARAMETER_VERSION: return version_string;
    default: return "";
    }
}

} // namespace

void set_parameter(int number, char* buffer, int size, int* length, int* scan)
{
    if (number < 0 || number >= PARAMETER_POSITION || !buffer || size < 1)
        return;
    const parameter_row& row = rows[number];
    int end = *length < 0 ? 0 : *length > size - 1 ? size - 1 : *length;
    int at = *scan < 0 ? 0 : *scan > end ? end : *scan;
    while (at < end && is_blank(buffer[at]))
        at++;
    // The delimiters are always asked for, with line mode off, so that any
    // byte, a line end too, can be typed into them.
    bool delimiter = row.kind == VALUE_DELIMITER;
    if (at >= end || delimiter) {
        int typed = read_input_line(row.label, buffer, size, !delimiter);
        if (typed <= 0)
            return;
        *length = typed;
        *scan = 0;
        end = typed;
        at = 0;
    }
    const char* value = buffer + at;
    int value_length = end - at;
    switch (row.kind) {
    case VALUE_TEXT:
        set_text(number, value, value_length);
        break;
    case VALUE_NUMBER:
        set_number(number, value, value_length);
        break;
    case VALUE_DELIMITER:
        set_delimiter(number, value, value_length);
        break;
    case VALUE_TAB_SETUP:
        set_tab_setup(value, value_length);
        break;
    case VALUE_KEYWORD:
        *scan = at;
        set_keyword(number, buffer, size, length, scan);
        break;
    case VALUE_CHARACTER:
        search_tables.wildcard = value[0];
        break;
    case VALUE_COMPUTED:
        break;
    }
}

void show_parameters(int number)
{
    if (number >= PARAMETER_KEYS || current_window < 0)
        return;
    int first = number < 0 ? 0 : number;
    int last = number < 0 ? PARAMETER_KEYS - 1 : number;
    bool saved_hex = hex_display;
    hex_display = false;
    for (int i = first; i <= last; i++) {
        std::string line = std::string(rows[i].label) + ": " + value_text(i);
        msg_queue(line.c_str());
    }
    msg_show();
    hex_display = saved_hex;
}
