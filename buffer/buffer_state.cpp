// The text model's state: the five named blocks and the column settings.
#include "buffer/buffer.h"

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

// A constant before the program starts, so no other file's start-up code
// can see it unset.
constexpr buffer_state initial_model(void)
{
    buffer_state m{};
    m.tab_ruler = default_ruler.bytes;
    m.tab_ruler_extent = DEFAULT_RULER;
    return m;
}

} // namespace

buffer_state model = initial_model();

void set_tab_ruler(const char* ruler, int extent)
{
    model.tab_ruler = ruler ? ruler : default_ruler.bytes;
    model.tab_ruler_extent = ruler ? extent : DEFAULT_RULER;
}

void reset_buffer_state(void)
{
    reset_named_blocks(); // releases what the blocks hold
    model = initial_model();
    reset_named_blocks(); // links the fresh, all-zero blocks as empty lists
}
