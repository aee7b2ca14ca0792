// The redraw hints: what the code that changes text or moves a view says
// the screen must show anew, kept per screen row until the display's next
// update draws it.  Rows that move on the screen (a scroll, lines cut or
// inserted) are recorded as moves, in order, and each row's dirty flag moves
// with its row, so that the update can move the rows on the terminal first
// and then draw only the rows whose text is new.  Too many moves since an
// update (keys typed ahead) make every row dirty instead: the update then
// draws what differs from the screen, once.
#include "windows/windows.h"

#include <cstring>

redraw_hints hints = {nullptr, 0, {}, 0, true, true, 0, 0};

namespace {

void mark(int first, int last)
{
    if (first < 1)
        first = 1;
    if (last > hints.rows)
        last = hints.rows;
    if (first <= last)
        memset(hints.dirty + first - 1, 1, static_cast<size_t>(last - first + 1));
}

// The rows shown highlighted follow a move of rows top..bottom by n: rows
// of the move go with it (those it pushes out of its rows are no longer
// shown), the rows outside it stay.  They may cover more than is
// highlighted: they are only ever drawn normally again.
void shift_highlight(int top, int bottom, int n)
{
    if (hints.highlight_first <= 0 || hints.highlight_last < top || hints.highlight_first > bottom)
        return;
    auto moved = [&](int row) {
        int to = row - n;
        return to < top ? top : to > bottom ? bottom : to;
    };
    if (hints.highlight_first >= top)
        hints.highlight_first = moved(hints.highlight_first);
    if (hints.highlight_last <= bottom)
        hints.highlight_last = moved(hints.highlight_last);
}

} // namespace

bool moves_hidden(void)
{
    for (int i = 0; i < hints.move_count; i++)
        for (int row = hints.moves[i].top; row <= hints.moves[i].bottom; row++)
            if (!hints.dirty[row - 1])
                return false;
    return true;
}

namespace {

bool window_shown(int w)
{
    return w >= 0 && w < windows.count && !windows.table[w].hidden;
}

} // namespace

void hint_rows(int w, int first, int last)
{
    if (!window_shown(w))
        return;
    const window_view* v = view_of_window(w);
    mark(first > v->first_row ? first : v->first_row, last < v->last_row ? last : v->last_row);
}

void hint_title(int w)
{
    if (!window_shown(w))
        return;
    int row = view_of_window(w)->first_row - 1;
    mark(row, row);
    if (w == windows.current)
        hints.indicator = true;
}

void hint_window(int w)
{
    if (!window_shown(w))
        return;
    const window_view* v = view_of_window(w);
    mark(v->first_row - 1, v->last_row);
    if (w == windows.current)
        hints.indicator = true;
}

void hint_all_rows(void)
{
    mark(1, hints.rows);
    hints.indicator = true;
}

void hint_screen_row(int row)
{
    mark(row, row);
}

void hint_repaint(void)
{
    hints.repaint = true;
    hint_all_rows();
}

void hint_indicator(void)
{
    hints.indicator = true;
}

void hint_move(int top, int bottom, int n)
{
    if (top < 1)
        top = 1;
    if (bottom > hints.rows)
        bottom = hints.rows;
    if (n == 0 || top > bottom || hints.repaint)
        return;
    int height = bottom - top + 1;
    if (n > height)
        n = height;
    if (n < -height)
        n = -height;
    if (hints.move_count == MAX_ROW_MOVES) {
        // Keys typed ahead scrolled more than is worth moving rows for:
        // every row is drawn as it now should be.
        hints.move_count = 0;
        hint_all_rows();
        return;
    }
    if (moves_hidden())
        hints.move_count = 0; // the rows they touch are all drawn anew anyway
    hints.moves[hints.move_count++] = {top, bottom, n};
    shift_highlight(top, bottom, n);
    unsigned char* d = hints.dirty + top - 1;
    if (n > 0) {
        memmove(d, d + n, static_cast<size_t>(height - n));
        memset(d + height - n, 0, static_cast<size_t>(n));
    } else {
        memmove(d - n, d, static_cast<size_t>(height + n));
        memset(d, 0, static_cast<size_t>(-n));
    }
}

void hints_resize(int rows)
{
    if (rows < 1)
        rows = 1;
    if (rows != hints.rows) {
        release(hints.dirty);
        hints.dirty = static_cast<unsigned char*>(allocate(static_cast<size_t>(rows)));
        hints.rows = rows;
    }
    hints.move_count = 0;
    hint_repaint();
}

bool hints_pending(void)
{
    if (hints.repaint || hints.indicator || hints.move_count > 0)
        return true;
    for (int r = 0; r < hints.rows; r++)
        if (hints.dirty[r])
            return true;
    return false;
}

void clear_hints(void)
{
    if (hints.dirty)
        memset(hints.dirty, 0, static_cast<size_t>(hints.rows));
    hints.move_count = 0;
    hints.repaint = false;
    hints.indicator = false;
}

void reset_hints(void)
{
    release(hints.dirty);
    hints = redraw_hints();
    hints.repaint = true;
    hints.indicator = true;
}
