// The parameters shared by SET, SHOW, STORE and RESTORE that no other
// subsystem keeps, with their defaults, and the tab setup table.  The
// settings file and SET change them.  Every value is cut to the room it
// has; the ruler in force always points at a setup of the table (or at the
// buffer's own default ruler while the table is empty).
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "search/search.h"

#include <cstring>

parameter_values parameters;

namespace {

// Copies at most size - 1 bytes of text and ends them with a NUL; the
// number of bytes copied.
int copy_cut(char* to, int size, const char* text, int length)
{
    if (length > size - 1)
        length = size - 1;
    if (length < 0)
        length = 0;
    if (length > 0)
        memmove(to, text, static_cast<size_t>(length));
    to[length] = '\0';
    return length;
}

// The NORMAL ruler: a stop at every eighth position, 161 positions long.
void add_normal_setup(void)
{
    char ruler[DEFAULT_RULER];
    for (int i = 0; i < DEFAULT_RULER; i++)
        ruler[i] = i % 8 == 0 ? 't' : ' ';
    add_tab_setup(DEFAULT_TAB_SETUP, ruler, DEFAULT_RULER);
}

} // namespace

void clear_tab_setups(void)
{
    set_tab_ruler(nullptr, 0);
    parameters.tab_setup_count = 0;
    parameters.current_tab_setup = 0;
}

int add_tab_setup(const char* name, const char* ruler, int extent)
{
    if (parameters.tab_setup_count >= MAX_TAB_SETUPS)
        return -1;
    int index = parameters.tab_setup_count++;
    tab_setup* setup = &parameters.tab_setups[index];
    copy_cut(setup->name, sizeof setup->name, name, static_cast<int>(strlen(name)));
    setup->extent = copy_cut(setup->ruler, sizeof setup->ruler, ruler, extent);
    return index;
}

void select_tab_setup(int index)
{
    if (index < 0 || index >= parameters.tab_setup_count)
        return;
    parameters.current_tab_setup = index;
    const tab_setup* setup = &parameters.tab_setups[index];
    set_tab_ruler(setup->ruler, setup->extent);
}

void set_word_delimiter_parameter(const char* bytes, int count)
{
    if (count > WORD_DELIMITER_CAPACITY)
        count = WORD_DELIMITER_CAPACITY;
    if (count < 0)
        count = 0;
    if (count > 0)
        memmove(parameters.word_delimiters, bytes, static_cast<size_t>(count));
    parameters.word_delimiter_count = count;
    set_word_delimiters(parameters.word_delimiters, count);
}

void reset_parameters(void)
{
    parameter_values& p = parameters;
    copy_cut(p.shell, sizeof p.shell, DEFAULT_SHELL, sizeof DEFAULT_SHELL - 1);
    clear_tab_setups();
    add_normal_setup();
    select_tab_setup(0);
    set_word_delimiter_parameter(DEFAULT_WORD_DELIMITERS, DEFAULT_WORD_DELIMITER_COUNT);
    copy_cut(search_tables.search_mode, sizeof search_tables.search_mode, DEFAULT_SEARCH_MODE,
             sizeof DEFAULT_SEARCH_MODE - 1);
    copy_cut(p.search_table, sizeof p.search_table, DEFAULT_SEARCH_TABLE,
             sizeof DEFAULT_SEARCH_TABLE - 1);
    p.default_extensions_length = copy_cut(p.default_extensions, sizeof p.default_extensions,
                                           DEFAULT_EXTENSIONS, sizeof DEFAULT_EXTENSIONS - 1);
    p.case_change = CASE_OPPOSITE;
    p.grep_mode = GREP_VERBOSE;
    search_tables.wildcard = DEFAULT_WILDCARD;
}

namespace {
struct parameter_defaults {
    parameter_defaults() { reset_parameters(); }
} defaults_at_start;
} // namespace
