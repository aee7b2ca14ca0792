// The parameters' storage that no other subsystem keeps, the tab setup
// table, and the two ways every parameter's value is stored and set back
// to its default, walking the rows of the parameter table.  Every value is
// cut to the room its row gives; the ruler in force always points at a
// setup of the table (or at the buffer's own default ruler while the table
// is empty).
#include "commands/commands.h"

#include "buffer/buffer.h"
#include "display/display.h"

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

const parameter_row* row_of(int number)
{
    return number >= 0 && number < parameter_count ? &parameter_table[number] : nullptr;
}

void changed(const parameter_row* row)
{
    if (row->changed)
        row->changed();
}

} // namespace

void store_parameter_text(int number, const char* bytes, int length)
{
    const parameter_row* row = row_of(number);
    if (!row || !row->text)
        return;
    if (row->kind == VALUE_CHARACTER) {
        row->text[0] = length > 0 ? bytes[0] : '\0';
    } else {
        int kept = copy_cut(row->text, row->room, bytes, length);
        if (row->length)
            *row->length = kept;
    }
    changed(row);
}

void store_parameter_value(int number, int value)
{
    const parameter_row* row = row_of(number);
    if (!row)
        return;
    if (row->flag)
        *row->flag = value != 0;
    else if (row->number)
        *row->number = value;
    else
        return;
    changed(row);
}

// One parameter back to its default.
static void reset_parameter(int number)
{
    const parameter_row* row = row_of(number);
    if (!row)
        return;
    switch (row->kind) {
    case VALUE_TEXT:
    case VALUE_BYTES:
    case VALUE_SEARCH_MODE:
    case VALUE_CHARACTER:
        store_parameter_text(number, row->default_text, row->default_length);
        break;
    case VALUE_NUMBER:
    case VALUE_SWITCH:
    case VALUE_CHOICE:
        store_parameter_value(number, row->default_number);
        break;
    case VALUE_TAB_SETUP:
        clear_tab_setups();
        add_normal_setup();
        select_tab_setup(0);
        break;
    case VALUE_COMPUTED:
    case VALUE_KEYS:
        break;
    }
}

void apply_text_encoding(void)
{
    int setting = parameters.text_encoding;
    bool utf8 = setting == TEXT_AS_LOCALE ? parameters.locale_utf8 : setting == TEXT_UTF8;
    if (utf8 == model.utf8_text)
        return;
    set_text_utf8(utf8);
    // What the screen shows was cut into cells the other way.
    hint_repaint();
}

void reset_parameters(void)
{
    for (int i = 0; i < parameter_count; i++)
        reset_parameter(i);
}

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

