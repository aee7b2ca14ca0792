// The buffer subsystem's state: the window table, the working copy of the
// current window's view, and the rest of the record `model`.  Only
// save_window_state (here) and load_window_state (display/, which also
// drops the select range and sets the scrolling region) move a view between
// the working copy and a record.
#include "buffer/buffer.h"

#include <cstring>

namespace {

// The default ruler: a stop every eighth position, 161 positions long.
struct ruler_text {
    char bytes[DEFAULT_RULER + 1];
};

constexpr ruler_text make_default_ruler(void)
{
    ruler_text ruler{};
    for (int i = 0; i < DEFAULT_RULER; i++)
        ruler.bytes[i] = i % 8 == 0 ? 't' : ' ';
    return ruler;
}

constexpr ruler_text default_ruler = make_default_ruler();

// Both records are constants before the program starts, so no other
// file's start-up code can see them unset.
constexpr window_view initial_view(void)
{
    window_view v{};
    v.first_row = v.last_row = v.zone_top = v.zone_bottom = v.cursor_row = 1;
    v.cursor_column = v.left_column = v.goal_column = 1;
    return v;
}

constexpr buffer_state initial_model(void)
{
    buffer_state m{};
    m.current_window = -1;
    m.current_direction = 1;
    m.screen_rows = 24;
    m.screen_columns = 80;
    m.tab_ruler = default_ruler.bytes;
    m.tab_ruler_extent = DEFAULT_RULER;
    return m;
}

} // namespace

buffer_state model = initial_model();
window_view view = initial_view();

void set_tab_ruler(const char* ruler, int extent)
{
    model.tab_ruler = ruler ? ruler : default_ruler.bytes;
    model.tab_ruler_extent = ruler ? extent : DEFAULT_RULER;
}

void save_window_state(void)
{
    if (model.current_window < 0)
        return;
    model.window_table[model.current_window].view = view;
}

int register_window(const char* file_name)
{
    if (model.window_count >= MAX_WINDOWS - 1)
        return -1;
    window_record* w = &model.window_table[model.window_count];
    w->head = model.current_head;
    w->modified = 0;
    save_window_state();
    w->file_name = copy_string(file_name);
    return model.window_count++;
}

window_record* current_window_record(void)
{
    KQ_ASSERT(model.current_window >= 0 && model.current_window < MAX_WINDOWS);
    return &model.window_table[model.current_window];
}

bool in_directory_window(void)
{
    return model.current_window >= 0 && model.window_table[model.current_window].is_directory != 0;
}

window_view* view_of_window(int window)
{
    KQ_ASSERT(window == model.current_window || (window >= 0 && window < MAX_WINDOWS));
    return window == model.current_window ? &view : &model.window_table[window].view;
}

void reset_buffer_state(void)
{
    reset_named_blocks(); // releases what the blocks hold
    model = initial_model();
    view = initial_view();
    reset_named_blocks(); // links the fresh, all-zero blocks as empty lists
}
