// The parameter table: one row per parameter that SET, SHOW, STORE and
// RESTORE share, in number order (the number is the row's index and is the
// settings file's too).  A row says where the value lives, how it is typed,
// shown and stored (its kind), its default and its settings-file key;
// every walk over the parameters (SET, SHOW, the reset to defaults, the
// settings file) reads these rows and nothing else.  The table is a
// constant, built before the program runs: rows only point at storage.
//
// Adding a parameter: add its storage, then one row with the builder of
// its kind below; a kind that does not exist yet also needs its functions
// in set_show.cpp, parameters.cpp and parameter_text.cpp.
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "editing/editing.h"
#include "files/files.h"
#include "search/search.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// The words of keyword values

constexpr const char* switch_words[] = {"off", "on", "toggle"};
constexpr const char* switch_shown[] = {"off", "on"};
constexpr const char* switch_setting[] = {"n", "y"};
constexpr keyword_choice switch_choice = {switch_words,   3, 2, switch_shown,
                                          switch_setting, 2, true};

constexpr const char* grep_words[] = {"verbose", "silent", "toggle"};
constexpr const char* grep_shown[] = {"verbose", "silent"};
constexpr keyword_choice grep_choice = {grep_words, 3, 2, grep_shown, grep_shown, 2, true};

constexpr const char* case_words[] = {"uppe", "lowe", "oppo", "capi"};
constexpr const char* case_shown[] = {"Upper", "Lower", "Opposite", "Capitalize"};
constexpr keyword_choice case_choice = {case_words, 4, -1, case_shown, case_shown, 4, false};

// Two words for each letter of the search mode: keyword k sets letter k / 2
// to its own first letter; SHOW names letter i by word 2i or 2i + 1.
constexpr const char* search_words[2 * SEARCH_MODE_LETTERS] = {
    "gene", "exac", "begi", "end", "nowi", "wild", "nota", "tabl", "rege", "nore", "char", "word",
};
constexpr const char* search_shown[2 * SEARCH_MODE_LETTERS] = {
    "General", "Exact", "Beginning", "End", "No wild", "Wildcard",
    "No table", "Table", "Regex", "No Regex", "Character", "Word",
};
constexpr keyword_choice search_choice = {search_words, 12, -1, search_shown, nullptr, 0, false};

constexpr const char* text_words[] = {"off", "on", "locale"};
constexpr const char* text_shown[] = {"off (bytes)", "on", "as the locale says"};
constexpr const char* text_setting[] = {"off", "on", "locale"};
constexpr keyword_choice text_choice = {text_words, 3, -1, text_shown, text_setting, 3, false};

// Value k is KEY_HINT_OFF, KEY_HINT_ON, KEY_HINT_FIRST.
constexpr const char* hint_words[] = {"off", "on", "first"};
constexpr const char* hint_shown[] = {"off", "on", "on each file's first screen"};
constexpr keyword_choice hint_choice = {hint_words, 3, -1, hint_shown, hint_words, 3, false};

// ---------------------------------------------------------------------------
// Hooks

// Words are found through the delimiter table, not the bytes as set.
void rebuild_word_table(void)
{
    set_word_delimiters(parameters.word_delimiters, parameters.word_delimiter_count);
}

// ---------------------------------------------------------------------------
// One builder per kind: each fills the fields its kind uses.

constexpr parameter_row blank_row(const char* keyword, const char* label, value_kind kind,
                                  const char* key)
{
    parameter_row row{};
    row.keyword = keyword;
    row.label = label;
    row.kind = kind;
    row.setting_key = key;
    row.setting_escape = SETTING_PLAIN;
    return row;
}

// A text of the storage's room less its NUL; length: where its length is
// kept, or null.
template <size_t N, size_t M>
constexpr parameter_row text_row(const char* keyword, const char* label, char (&text)[N],
                                 int* length, const char (&value)[M], const char* key,
                                 setting_form form = SETTING_PLAIN)
{
    parameter_row row = blank_row(keyword, label, VALUE_TEXT, key);
    row.text = text;
    row.room = static_cast<int>(N);
    row.length = length;
    row.default_text = value;
    row.default_length = static_cast<int>(M) - 1;
    row.setting_escape = form;
    return row;
}

// Bytes of any value, with their length; the settings file escapes them.
template <size_t N, size_t M>
constexpr parameter_row bytes_row(const char* keyword, const char* label, char (&bytes)[N],
                                  int* length, const char (&value)[M], const char* key,
                                  void (*changed)(void) = nullptr)
{
    parameter_row row = text_row(keyword, label, bytes, length, value, key, SETTING_ESCAPED);
    row.kind = VALUE_BYTES;
    row.changed = changed;
    return row;
}

constexpr parameter_row number_row(const char* keyword, const char* label, int* number,
                                   int value, const char* key)
{
    parameter_row row = blank_row(keyword, label, VALUE_NUMBER, key);
    row.number = number;
    row.default_number = value;
    return row;
}

constexpr parameter_row switch_row(const char* keyword, const char* label, bool* flag,
                                   bool value, const char* kind_word, const char* key)
{
    parameter_row row = blank_row(keyword, label, VALUE_SWITCH, key);
    row.flag = flag;
    row.default_number = value ? 1 : 0;
    row.choice = &switch_choice;
    row.kind_word = kind_word;
    return row;
}

constexpr parameter_row choice_row(const char* keyword, const char* label, int* number, int value,
                                   const keyword_choice* choice, const char* kind_word,
                                   const char* key)
{
    parameter_row row = blank_row(keyword, label, VALUE_CHOICE, key);
    row.number = number;
    row.default_number = value;
    row.choice = choice;
    row.kind_word = kind_word;
    return row;
}

// A row whose changes run a hook.
constexpr parameter_row hooked(parameter_row row, void (*changed)(void))
{
    row.changed = changed;
    return row;
}

// The six letters; STORE writes missing as what it appends.
template <size_t N, size_t M>
constexpr parameter_row search_mode_row(const char* keyword, const char* label, char (&letters)[N],
                                        const char (&value)[M], const char* kind_word,
                                        const char* key, const char* missing)
{
    parameter_row row = text_row(keyword, label, letters, nullptr, value, key);
    row.kind = VALUE_SEARCH_MODE;
    row.choice = &search_choice;
    row.kind_word = kind_word;
    row.setting_default = missing;
    return row;
}

constexpr parameter_row character_row(const char* keyword, const char* label, char* character,
                                      const char* value, const char* key)
{
    parameter_row row = blank_row(keyword, label, VALUE_CHARACTER, key);
    row.text = character;
    row.room = 1;
    row.default_text = value;
    row.default_length = 1;
    return row;
}

constexpr parameter_row computed_row(const char* keyword, const char* label,
                                     std::string (*computed)(void))
{
    parameter_row row = blank_row(keyword, label, VALUE_COMPUTED, nullptr);
    row.computed = computed;
    return row;
}

// ---------------------------------------------------------------------------
// The table

constexpr parameter_values& p = parameters;
constexpr editing_settings& e = editing_setup;
constexpr search_state& q = search_tables;
constexpr loader_state& f = loader;

constexpr char DEFAULT_WILDCARD_TEXT[] = {DEFAULT_WILDCARD, '\0'};

// "box " ends in a blank so that a typed "box" is unique after three letters.
constexpr parameter_row rows[] = {
    text_row("shel", "Shell", e.shell, nullptr, DEFAULT_SHELL, "shell="),
    blank_row("tabs", "Tab setup", VALUE_TAB_SETUP, "tabs="),
    number_row("wrap", "Wrap margin", &e.wrap_margin, DEFAULT_WRAP_MARGIN, "wrap="),
    number_row("sect", "Section lines", &e.section_lines, DEFAULT_SECTION_LINES, "section="),
    bytes_row("word", "Word delimiters", p.word_delimiters, &p.word_delimiter_count,
              DEFAULT_WORD_DELIMITERS, "word=", rebuild_word_table),
    bytes_row("page", "Page delimiter", e.page_delimiter, &e.page_length,
              DEFAULT_PAGE_DELIMITER, "page="),
    bytes_row("para", "Paragraph delimiter", e.paragraph_delimiter, &e.paragraph_length,
              DEFAULT_PARAGRAPH_DELIMITER, "paragraph="),
    search_mode_row("sear", "Search mode", q.search_mode, DEFAULT_SEARCH_MODE, "search mode",
                    "search=", "gbnnn"),
    text_row("stab", "Search table", p.search_table, nullptr, DEFAULT_SEARCH_TABLE, "stable="),
    switch_row("clos", "Paren matching", &e.paren_matching, true, "paren matching status",
               "close="),
    // Read escaped, so written escaped too: a blank or a line end among the
    // pairs must not end up raw on the line.
    text_row("pare", "Parenthesis pairs", e.parens, &e.parens_length, DEFAULT_PARENS, "parens=",
             SETTING_ESCAPED),
    text_row("defa", "Default extensions", f.default_extensions, &f.default_extensions_length,
             DEFAULT_EXTENSIONS, "defext="),
    switch_row("auto", "Auto tabs", &e.auto_tabs, false, "auto tabs status", "auto="),
    switch_row("cfri", "C-friendly mode", &e.c_friendly, false, "C-friendly status",
               "cfriendly="),
    switch_row("box ", "Box cut mode", &e.box_cut, false, "box cut status", "boxmode="),
    switch_row("awrp", "Auto wrap", &e.auto_wrap, false, "auto wrap", "wraparound="),
    choice_row("case", "Case change", &e.case_change, CASE_OPPOSITE, &case_choice, "case change",
               "casechange="),
    switch_row("over", "Overstrike", &e.overstrike, false, "overstrike status", "overstrike="),
    choice_row("grep", "GREP mode", &p.grep_mode, GREP_VERBOSE, &grep_choice, "GREP mode",
               "grepmode="),
    character_row("wild", "Search wildcard", &q.wildcard, DEFAULT_WILDCARD_TEXT, "wildcard="),
    computed_row("posi", "Current position", shown_position),
    computed_row("modi", "Buffer modified", shown_modified),
    computed_row("vers", "KQ version number", shown_version),
    blank_row("keys", nullptr, VALUE_KEYS, "ndefined="),
    hooked(choice_row("utf8", "UTF-8 text", &p.text_encoding, TEXT_AS_LOCALE, &text_choice,
                      "text display", "utf8="),
           apply_text_encoding),
    switch_row("indi", "Position indicator", &e.show_position, false, "position indicator",
               "indicator="),
    hooked(choice_row("hint", "Key hint", &e.key_hint, KEY_HINT_OFF, &hint_choice, "key hint",
                      "hint="),
           apply_key_hint),
    hooked(text_row("hlin", "Key hint text", e.key_hint_text, nullptr, "", "hintline="),
           apply_key_hint),
    switch_row("retu", "Return starts a search", &e.return_searches, false,
               "Return at Search for", "searchreturn="),
    hooked(text_row("undo", "Undo limit", e.undo_limit, nullptr, DEFAULT_UNDO_LIMIT, "undo="),
           apply_undo_limit),
};

constexpr int ROW_COUNT = static_cast<int>(sizeof rows / sizeof rows[0]);

constexpr std::array<const char*, ROW_COUNT> keywords = keywords_of(rows);

constexpr bool same_text(const char* a, const char* b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// The numbers that code names must stay the numbers of their rows.
constexpr bool named_rows_in_place(void)
{
    struct named {
        int number;
        const char* keyword;
    };
    constexpr named names[] = {
        {PARAMETER_SHELL, "shel"}, {PARAMETER_TABS, "tabs"}, {PARAMETER_WRAP, "wrap"},
        {PARAMETER_SECTION, "sect"}, {PARAMETER_WORD, "word"}, {PARAMETER_PAGE, "page"},
        {PARAMETER_PARAGRAPH, "para"}, {PARAMETER_SEARCH, "sear"},
        {PARAMETER_SEARCH_TABLE, "stab"}, {PARAMETER_CLOSE, "clos"}, {PARAMETER_PARENS, "pare"},
        {PARAMETER_DEFAULT_EXTENSIONS, "defa"}, {PARAMETER_AUTO_TABS, "auto"},
        {PARAMETER_C_FRIENDLY, "cfri"}, {PARAMETER_BOX, "box "}, {PARAMETER_AUTO_WRAP, "awrp"},
        {PARAMETER_CASE, "case"}, {PARAMETER_OVERSTRIKE, "over"}, {PARAMETER_GREP, "grep"},
        {PARAMETER_WILDCARD, "wild"}, {PARAMETER_POSITION, "posi"},
        {PARAMETER_MODIFIED, "modi"}, {PARAMETER_VERSION, "vers"}, {PARAMETER_KEYS, "keys"},
        {PARAMETER_UTF8, "utf8"}, {PARAMETER_UNDO_LIMIT, "undo"},
    };
    for (const named& n : names)
        if (n.number >= ROW_COUNT || !same_text(rows[n.number].keyword, n.keyword))
            return false;
    return true;
}
static_assert(named_rows_in_place(), "a parameter row is out of place");
static_assert(ROW_COUNT <= MAX_KEYWORDS, "more parameters than match_keyword can tell apart");

} // namespace

const parameter_row* const parameter_table = rows;
const int parameter_count = ROW_COUNT;
const char* const* const parameter_keywords = keywords.data();

int parameter_number(const char* keyword)
{
    for (int i = 0; i < ROW_COUNT; i++)
        if (strcmp(rows[i].keyword, keyword) == 0)
            return i;
    return -1;
}

bool parameter_settable(int number)
{
    if (number < 0 || number >= ROW_COUNT)
        return false;
    return rows[number].kind != VALUE_COMPUTED && rows[number].kind != VALUE_KEYS;
}

bool parameter_shown(int number)
{
    return number >= 0 && number < ROW_COUNT && rows[number].label != nullptr;
}
