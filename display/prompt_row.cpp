// The prompt row: where a prompt and the answer being typed are shown, the
// last row of the current window (the screen's last row while no window is
// open, or while the text view holds the screen).  While a prompt is open its row is the prompt's: the display's
// update leaves it alone and keeps the cursor where the prompt put it.  The
// input line editor draws through these operations only; columns here are
// screen columns, 1-based, whatever the window's sideways scroll.
#include "display/display.h"

#include <string>

namespace {

int row_of_prompt = 0;  // the open prompt's row; 0: none
row_hold outer_hold = {}; // what held rows before the prompt

int shown_row(void)
{
    if (text_view_is_open())
        return display.rows;
    if (windows.count > 0 && windows.current >= 0)
        return view.last_row;
    return display.rows;
}

// Bytes from text[at] back to the start of its UTF-8 character.
size_t character_start_at(const std::string& text, size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        at--;
    return at;
}

// A prompt that fits in room columns (bytes; the prompts are ASCII apart
// from file names).  A long prompt loses first the leading part of a
// quoted name ('.../work/a.txt' keeps the file's own name), then the
// middle of its text, so that the end, where the question and its
// "(y/n)" stand, is always seen.
std::string fitted_prompt(const char* prompt, size_t room)
{
    std::string text = prompt;
    if (text.size() <= room)
        return text;
    const std::string dots = "...";
    size_t open = text.find('\'');
    size_t close = open == std::string::npos ? open : text.find('\'', open + 1);
    if (close != std::string::npos && close > open + 1) {
        size_t excess = text.size() - room + dots.size();
        size_t name = close - open - 1;
        if (excess < name) {
            size_t cut = character_start_at(text, open + 1 + excess);
            return text.substr(0, open + 1) + dots + text.substr(cut);
        }
        text = text.substr(0, open + 1) + dots + text.substr(close);
        if (text.size() <= room)
            return text;
    }
    if (room <= dots.size())
        return text.substr(character_start_at(text, text.size() - room));
    size_t tail = (room - dots.size()) * 2 / 3;
    size_t head = room - dots.size() - tail;
    size_t tail_from = text.size() - tail;
    while (tail_from < text.size() && (static_cast<unsigned char>(text[tail_from]) & 0xC0) == 0x80)
        tail_from++;
    return text.substr(0, character_start_at(text, head)) + dots + text.substr(tail_from);
}

} // namespace

void prompt_open(void)
{
    row_of_prompt = shown_row();
    outer_hold = reserve_rows(row_of_prompt, row_of_prompt);
}

void prompt_close(void)
{
    term_return();
    term_flush();
    release_rows(outer_hold);
    row_of_prompt = 0;
}

bool prompt_disturbed(void)
{
    return reserved_rows_disturbed();
}

int prompt_label(const char* prompt)
{
    // The answer keeps at least a quarter of the row (ten columns on a
    // wide one) however long the prompt.
    int columns = term_columns();
    int keep = columns / 4 < 10 ? columns / 4 : 10;
    int room = columns - 1 - keep;
    std::string shown = fitted_prompt(prompt, room > 1 ? static_cast<size_t>(room) : 1);
    term_move_screen(row_of_prompt, 1);
    term_clear_eol();
    term_reverse_on();
    term_put(shown.c_str());
    term_put(">");
    term_reverse_off();
    return static_cast<int>(shown.size()) + 2;
}

void prompt_cursor(int column)
{
    term_move_in_row(row_of_prompt, column);
}

void prompt_put(int column, const char* text, bool reverse)
{
    prompt_cursor(column);
    if (reverse)
        term_reverse_on();
    term_put(text);
    if (reverse)
        term_reverse_off();
}

void prompt_clear_rest(void)
{
    term_clear_eol();
}

int prompt_columns(void)
{
    return term_columns();
}
