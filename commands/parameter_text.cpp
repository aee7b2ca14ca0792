// A parameter's value as the settings file holds it (the text after the
// row's key), and the value set back from such text, by the row's kind.
// The settings file's escape stands for a byte by the byte 29 (group
// separator) and three decimal digits; decoding never reads past the text
// and every value is stored through the table's store operations, which
// keep it within its room.
#include "commands/commands.h"

#include "search/search.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char ESCAPE = BYTE_ESCAPE;

const parameter_row* setting_row(int number)
{
    if (number < 0 || number >= parameter_count || !parameter_table[number].setting_key)
        return nullptr;
    return &parameter_table[number];
}

// The value given by bytes (texts, bytes, letters, the character) or by
// value (numbers, switches, choices), in the settings file's form.
std::string setting_form_of(const parameter_row& row, const char* bytes, int length, int value)
{
    switch (row.kind) {
    case VALUE_TEXT:
    case VALUE_BYTES:
        if (row.setting_escape == SETTING_ESCAPED)
            return escape_setting(bytes, length);
        // A line feed would end the line and start another: the value
        // ends before it.
        {
            std::string value(bytes, static_cast<size_t>(length));
            return value.substr(0, value.find('\n'));
        }
    case VALUE_SEARCH_MODE:
        return std::string(bytes, strnlen(bytes, SEARCH_MODE_LETTERS));
    case VALUE_CHARACTER:
        return bytes[0] ? std::string(1, bytes[0]) : std::string();
    case VALUE_NUMBER:
        return std::to_string(value);
    case VALUE_SWITCH:
    case VALUE_CHOICE:
        if (!row.choice->setting || value < 0 || value >= row.choice->value_count)
            return "";
        return row.choice->setting[value];
    default:
        return "";
    }
}

int stored_length(const parameter_row& row)
{
    if (row.length)
        return *row.length;
    return static_cast<int>(strnlen(row.text, static_cast<size_t>(row.room)));
}

// A decimal scan: blanks, a sign and digits; what follows is ignored.  A
// number beyond an int is no number: it would be stored as another.
bool scan_number(const std::string& text, int* value)
{
    const char* start = text.c_str();
    char* stop = nullptr;
    errno = 0;
    long read = strtol(start, &stop, 10);
    if (stop == start || errno == ERANGE || read > INT_MAX || read < INT_MIN)
        return false;
    *value = static_cast<int>(read);
    return true;
}

// A keyword value: by its first letter (none that fits: value 0), or by
// the word the text begins with (none: malformed).
bool scan_choice(const keyword_choice& choice, const std::string& text, int* value)
{
    if (!choice.setting)
        return false;
    if (choice.by_first_letter) {
        *value = 0;
        int typed = tolower(static_cast<unsigned char>(text.empty() ? '\0' : text[0]));
        for (int i = 0; i < choice.value_count && typed; i++)
            if (tolower(static_cast<unsigned char>(choice.setting[i][0])) == typed)
                *value = i;
        return true;
    }
    for (int i = 0; i < choice.value_count; i++) {
        if (text.compare(0, strlen(choice.setting[i]), choice.setting[i]) == 0) {
            *value = i;
            return true;
        }
    }
    return false;
}

} // namespace

std::string escape_setting(const char* bytes, int length)
{
    return escape_bytes(bytes, length > 0 ? static_cast<size_t>(length) : 0);
}

// The three characters after the escape are taken as digits as they come;
// an escape without three characters after it stands for itself.
std::string unescape_setting(const char* text, int length)
{
    std::string bytes;
    for (int i = 0; i < length; i++) {
        if (text[i] != ESCAPE || i + 3 >= length) {
            bytes += text[i];
            continue;
        }
        int value = 100 * (text[i + 1] - '0') + 10 * (text[i + 2] - '0') + (text[i + 3] - '0');
        bytes += static_cast<char>(((value % 256) + 256) % 256);
        i += 3;
    }
    return bytes;
}

std::string parameter_setting_text(int number)
{
    const parameter_row* row = setting_row(number);
    if (!row)
        return "";
    bool has_bytes = row->text != nullptr;
    int value = row->flag ? (*row->flag ? 1 : 0) : row->number ? *row->number : 0;
    return setting_form_of(*row, has_bytes ? row->text : "", has_bytes ? stored_length(*row) : 0,
                           value);
}

std::string parameter_default_setting_text(int number)
{
    const parameter_row* row = setting_row(number);
    if (!row)
        return "";
    if (row->setting_default)
        return row->setting_default;
    const char* text = row->default_text ? row->default_text : "";
    return setting_form_of(*row, text, row->default_text ? row->default_length : 0,
                           row->default_number);
}

namespace {

// What settings text gives a row: its bytes (texts, bytes, letters, the
// character) or its value (numbers, switches, choices); false when the text
// is malformed or longer than the row's room.
bool parse_setting(const parameter_row& row, const char* text, int length, std::string* bytes,
                   int* value)
{
    std::string given = row.setting_escape == SETTING_PLAIN
                            ? std::string(text, static_cast<size_t>(length))
                            : unescape_setting(text, length);
    switch (row.kind) {
    case VALUE_TEXT:
    case VALUE_BYTES:
        if (static_cast<int>(given.size()) > row.room - 1)
            return false;
        *bytes = given;
        return true;
    case VALUE_CHARACTER:
        *bytes = given;
        return true;
    case VALUE_NUMBER:
        return scan_number(given, value);
    case VALUE_SWITCH:
    case VALUE_CHOICE:
        return scan_choice(*row.choice, given, value);
    case VALUE_SEARCH_MODE: {
        // Missing letters take the default's at the same positions.  Each
        // position takes one of its two letters (the first letters of its
        // two SET words): any other would be shown as one mode and searched
        // as the other.
        std::string letters(row.default_text, static_cast<size_t>(row.default_length));
        for (size_t i = 0; i < given.size() && i < letters.size(); i++) {
            const char* const* words = row.choice->words + 2 * i;
            if (given[i] != words[0][0] && given[i] != words[1][0])
                return false;
            letters[i] = given[i];
        }
        *bytes = letters;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool check_parameter_setting(int number, const char* text, int length)
{
    const parameter_row* row = setting_row(number);
    std::string bytes;
    int value = 0;
    return row && length >= 0 && parse_setting(*row, text, length, &bytes, &value);
}

bool set_parameter_from_setting(int number, const char* text, int length)
{
    const parameter_row* row = setting_row(number);
    std::string bytes;
    int value = 0;
    if (!row || length < 0 || !parse_setting(*row, text, length, &bytes, &value))
        return false;
    switch (row->kind) {
    case VALUE_NUMBER:
    case VALUE_SWITCH:
    case VALUE_CHOICE:
        store_parameter_value(number, value);
        break;
    default:
        store_parameter_text(number, bytes.data(), static_cast<int>(bytes.size()));
        break;
    }
    return true;
}
