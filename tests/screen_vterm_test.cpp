// Terminal output against an independent terminal emulator (libvterm): long
// seeded random sequences of screen operations run through several terminal
// descriptions (and the shipped configuration files), every byte sent goes
// into the emulator, and after every flush the emulator's screen must equal
// the shadow screen cell by cell, character and reverse flag, and the cursor
// must be where the shadow says.  PC-mode descriptions are checked through the
// ANSI encoder that the POSIX console uses to show the cells, told of the rows
// the shadow moved, so its scrolling is checked too.  With UTF-8 text the
// operations write Latin, Greek and CJK (wide) characters, combining marks,
// emoji and bytes of no character, and the cells are compared as characters.
// Also measures the bytes of full redraws and of a one-line scroll.
#include "display/display.h"
#include "display/console.h"
#include "buffer/buffer.h"
#include "keyboard/keyboard.h"
#include "tests/support/console_memory.h"
#include "tests/support/clean_state.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdio>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Has to keep the order of the TS_ constants, because both the changes below and the loops over
// TS_COUNT go by position.
const char* const VT100[TS_COUNT] = {
    "",         "",         "\033[%d;%dH",  "\033[%d;%dr", "\033[7m", "\033[m", "\007",
    "\033[%dM", "\033[%dL", "\033[H\033[2J", "\033[K",     "\033M",   "\033D",  "\033[%dC",
    "\033[%dD", "\r\n",     "[EOB]",        "\r",          "\033[J",
};

// A string starting with ~ marks the capability as missing, which sends the display code down
// another path.
struct description_change {
    int index;
    const char* string;
};

// When a file is named, the changes and the PC flag here are not used, since both come from the
// file; that is why the case for data/pc.kq can say false.
struct description_case {
    std::string name;
    std::vector<description_change> changes; // over VT100
    std::string file;                         // or a configuration file in data/
    bool pc_mode;
};

bool file_exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// Installs a description; false (with the reason) when its file is missing.
bool install_description(const description_case& c, std::string* reason)
{
    // Nothing is installed on either failure, and the reason tells a file that is absent from one
    // that does not parse.
    if (!c.file.empty()) {
        std::string path = std::string(KQ_SOURCE_DIR) + "/data/" + c.file;
        if (!file_exists(path)) {
            *reason = path + " is not there";
            return false;
        }
        terminal_configuration config;
        std::string message;
        if (parse_terminal_configuration(path.c_str(), &config, &message) < 0) {
            *reason = "cannot parse " + path + ": " + message;
            return false;
        }
        term_set_description(&config.description);
        free_terminal_configuration(&config);
        return true;
    }
    // The changes are laid over the base strings last, so they also hold in PC mode, where the
    // base is ~ for all but the end-of-buffer marker.
    terminal_description description;
    for (int i = 0; i < TS_COUNT; i++)
        description.strings[i] =
            const_cast<char*>(c.pc_mode && i != TS_EOB_MARKER ? "~" : VT100[i]);
    for (const description_change& change : c.changes)
        description.strings[change.index] = const_cast<char*>(change.string);
    description.pc_mode = c.pc_mode;
    term_set_description(&description);
    return true;
}

// The emulator.  The editor's bytes are Latin-1 characters: they reach the
// emulator as UTF-8 (libvterm's 8-bit mode drops the high bit).
class emulator {
public:
    // The size must be that of the shadow screen, because difference walks these rows and columns
    // and uses them to index the shadow. The screen and state belong to the terminal, so the
    // destructor frees just that.
    emulator(int rows, int columns) : rows_(rows), columns_(columns)
    {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // Lets the emulator follow descriptions whose init string switches to the alternate
        // screen.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
        state_ = vterm_obtain_state(vt_);
    }
    ~emulator() { vterm_free(vt_); }

    // A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. Control
    // strings are ASCII and pass unchanged.
    void feed_latin1(const std::string& bytes)
    {
        std::string utf8;
        for (unsigned char byte : bytes) {
            if (byte < 0x80) {
                utf8 += static_cast<char>(byte);
            } else {
                utf8 += static_cast<char>(0xC0 | (byte >> 6));
                utf8 += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
        feed_raw(utf8);
    }

    // For bytes that are UTF-8 already; passing them through feed_latin1 would encode them twice.
    void feed_raw(const std::string& bytes)
    {
        if (!bytes.empty())
            vterm_input_write(vt_, bytes.data(), bytes.size());
    }

    // "" when the emulator shows the shadow screen; else the first difference.
    std::string difference(bool check_cursor, bool invalid_is_normal) const
    {
        // The cells are checked before the cursor and the first difference ends the search, so a
        // cursor report means that the cells agreed.
        screen_view view = term_view();
        std::ostringstream text;
        for (int row = 0; row < rows_; row++) {
            for (int column = 0; column < columns_; column++) {
                VTermScreenCell cell;
                VTermPos position = {row, column};
                vterm_screen_get_cell(screen_, position, &cell);
                // The emulator stores 0 in a cell that was erased or never written, where the
                // shadow holds a blank.
                uint32_t shown = cell.chars[0] ? cell.chars[0] : ' ';
                int index = row * view.columns + column;
                // Without the cast a Latin-1 byte such as 0xE9 could become a negative number and
                // never equal the emulator's code.
                uint32_t wanted = static_cast<unsigned char>(view.chars[index]);
                int reverse = view.reverse[index];
                // With UTF-8 text a cell can hold several code points, so both sides are turned
                // into strings and compared as such.
                if (model.utf8_text) {
                    std::string have = cell_text(cell), want = shadow_text(view.glyphs[index]);
                    if (have != want) {
                        text << "row " << row + 1 << " column " << column + 1
                             << ": emulator shows '" << have << "', shadow holds '" << want
                             << "'; the row's glyphs:";
                        for (int c = 0; c < columns_; c++)
                            text << " " << view.glyphs[row * view.columns + c];
                        return text.str() + "\n" + rows_text();
                    }
                } else if (shown != wanted) {
                    text << "row " << row + 1 << " column " << column + 1 << ": emulator shows "
                         << shown << ", shadow holds " << wanted << "\n";
                    return text.str() + rows_text();
                }
                // 0xFF marks a cell whose row was invalidated. PC mode shows such cells as normal
                // and they are checked as 0; a terminal's own flag is not known then, and the test
                // below leaves it out. The character is compared in both cases.
                if (reverse == 0xFF && invalid_is_normal)
                    reverse = 0;
                // The right half of a wide character has the attributes of its
                // left half, which is where the emulator keeps them.
                if (model.utf8_text && view.glyphs[index] == GLYPH_RIGHT_HALF)
                    continue;
                if (reverse != 0xFF && static_cast<int>(cell.attrs.reverse) != reverse) {
                    text << "row " << row + 1 << " column " << column + 1
                         << ": emulator reverse " << cell.attrs.reverse << ", shadow " << reverse
                         << "\n";
                    return text.str() + rows_text();
                }
            }
        }
        // A negative row means that the cursor has not been placed yet, so there is nothing to
        // compare.
        if (check_cursor && view.cursor_row >= 0) {
            VTermPos cursor;
            vterm_state_get_cursorpos(state_, &cursor);
            if (cursor.row != view.cursor_row || cursor.col != view.cursor_column) {
                text << "emulator cursor " << cursor.row << "," << cursor.col << ", shadow "
                     << view.cursor_row << "," << view.cursor_column << "\n";
                return text.str();
            }
        }
        return "";
    }

    // A cell's characters as UTF-8; "" for the right half of a wide one.
    static std::string cell_text(const VTermScreenCell& cell)
    {
        // libvterm puts this value in the cell to the right of a wide character. The empty string
        // keeps the character from being counted twice.
        if (cell.chars[0] == static_cast<uint32_t>(-1))
            return "";
        if (cell.chars[0] == 0)
            return " ";
        std::string text;
        // The base character comes first and its combining marks follow; the list ends at a 0 or
        // when the array is full.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++) {
            char bytes[4];
            text.append(bytes, static_cast<size_t>(utf8_encode(cell.chars[i], bytes)));
        }
        return text;
    }

    // Has to agree with cell_text on the right half of a wide character and on blanks, since
    // difference compares the two results directly.
    static std::string shadow_text(uint32_t glyph)
    {
        char bytes[MAX_GLYPH_BYTES];
        return std::string(bytes, static_cast<size_t>(glyph_text(glyph, bytes)));
    }

private:
    // Prints each row twice, shadow above emulator, so that a shift or a lost scroll can be seen
    // in the failure message.
    std::string rows_text() const
    {
        screen_view view = term_view();
        std::string text;
        for (int row = 0; row < rows_; row++) {
            text += "shadow   |" + std::string(view.chars + row * view.columns, view.columns) + "|";
            if (model.utf8_text)
                for (int column = 0; column < columns_; column++)
                    text += " " + std::to_string(view.glyphs[row * view.columns + column]);
            text += "\n";
            text += "emulator |";
            for (int column = 0; column < columns_; column++) {
                VTermScreenCell cell;
                VTermPos position = {row, column};
                vterm_screen_get_cell(screen_, position, &cell);
                uint32_t shown = cell.chars[0] ? cell.chars[0] : ' ';
                // One mark for anything outside ASCII keeps one column per cell, so the two lines
                // stay aligned.
                text += shown < 128 ? static_cast<char>(shown) : '#';
            }
            text += "|\n";
        }
        return text;
    }

    int rows_;
    int columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    VTermState* state_;
};

// Random screen operations, biased so that runs of unchanged cells, the
// region's edges, the last column and one-row regions come up often.
class random_driver {
public:
    // The seed fixes the whole series of picks, so a failing run can be repeated. The standard
    // leaves the method of uniform_int_distribution open, so another library may give another
    // series for the same seed.
    random_driver(unsigned seed, int rows, int columns)
        : random_(seed), rows_(rows), columns_(columns)
    {
    }

    // Both ends can come up, and low must not be above high.
    int pick(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }

    // Returns one character, which may be several bytes long. The blank is listed twice in the
    // UTF-8 table to come up twice as often. With single bytes, two picks in ten are blanks, two
    // are from 160 to 254 and six are printable ASCII.
    std::string random_character()
    {
        if (model.utf8_text) {
            static const char* const characters[] = {
                " ", " ", "a", "Z", "\xc3\xa9", "\xc3\xaf", "\xce\xb1", "\xcf\x89",
                "\xe4\xb8\xad", "\xe6\x96\x87", "e\xcc\x81", "a\xcc\x88\xcc\xa3",
                "\xe2\x9c\x93", "\xf0\x9f\x98\x80", "\xff", "\xe2\x9c", "\xcc\x81",
            };
            return characters[pick(0, sizeof characters / sizeof characters[0] - 1)];
        }
        int choice = pick(0, 9);
        if (choice < 2)
            return " ";
        if (choice < 4)
            return std::string(1, static_cast<char>(pick(160, 254)));
        return std::string(1, static_cast<char>(pick(33, 126)));
    }

    // Mostly what the row already shows from the cursor, with a few changes.
    std::string random_text()
    {
        screen_view view = term_view();
        // Before the first move there is no cursor row, and row 0 stands in so that the index into
        // the glyphs is valid.
        int row = view.cursor_row < 0 ? 0 : view.cursor_row;
        // One text in four is very short. The others may run three characters past the right edge,
        // to exercise the cut at the last column.
        int length = pick(0, 3) == 0 ? pick(0, 4) : pick(0, columns_ - view.cursor_column + 3);
        std::string text;
        // The share of changed cells in percent: one text in four is new throughout, the rest
        // change between 0 and 40. Low values leave long unchanged runs, which the display skips.
        int change = pick(0, 3) == 0 ? 100 : pick(0, 40);
        for (int i = 0; i < length; i++) {
            int column = view.cursor_column + i;
            // Past the last column there is no shown cell to repeat, so the text goes on with
            // random characters.
            if (column < columns_ && pick(0, 99) >= change) {
                char bytes[MAX_GLYPH_BYTES];
                text.append(bytes, static_cast<size_t>(glyph_text(
                                       view.glyphs[row * view.columns + column], bytes)));
            } else {
                text += random_character();
            }
        }
        return text;
    }

    // Three picks in five go to the region's top, its bottom or the last screen row, where
    // scrolling behaves differently; the other two take any row.
    int random_row()
    {
        screen_view view = term_view();
        switch (pick(0, 4)) {
        case 0:
            return view.region_top;
        case 1:
            return view.region_bottom;
        case 2:
            return rows_;
        default:
            return pick(1, rows_);
        }
    }

    // One operation; its description goes into the log.
    void step(std::deque<std::string>* log)
    {
        std::ostringstream what;
        // The limits below share out 100 values, so the gap between two of them is the chance in
        // percent: 18 for a move, 24 for a put, 1 for a clear of the whole screen. A changed limit
        // also changes what the existing seeds do.
        int choice = pick(0, 99);
        if (choice < 18) {
            int row = random_row();
            // One move in four lands on the last three columns. The others reach from 0 to two
            // past the edge, so clamping on both sides is tested.
            int column = pick(0, 3) == 0 ? columns_ - pick(0, 2) : pick(0, columns_ + 2);
            if (pick(0, 9) == 0) {
                view.left_column = pick(1, 5);
                what << "left_column " << view.left_column << ", ";
            }
            what << "move " << row << "," << column;
            term_move(row, column);
            // The horizontal scroll applies to this one move; the operations after it run with
            // none.
            view.left_column = 1;
        } else if (choice < 42) {
            std::string text = random_text();
            what << "put " << text.size() << " bytes";
            term_put(text.c_str());
        } else if (choice < 46) {
            what << "reverse on";
            term_reverse_on();
        } else if (choice < 50) {
            what << "reverse off";
            term_reverse_off();
        } else if (choice < 54) {
            int top = pick(1, rows_), bottom = pick(1, rows_);
            // One region in four has a single row. Of the rest, a top below the bottom is put in
            // order nine times in ten, and otherwise passed on as it is.
            if (pick(0, 3) == 0)
                bottom = top;
            else if (pick(0, 9) > 0 && top > bottom)
                std::swap(top, bottom);
            // One time in six the region is the whole screen again, so that full-screen scrolls
            // keep coming up.
            if (pick(0, 5) == 0) {
                top = 1;
                bottom = rows_;
            }
            what << "region " << top << "," << bottom;
            term_set_region(top, bottom);
        } else if (choice < 58) {
            what << "scroll up";
            term_scroll_up();
        } else if (choice < 62) {
            what << "scroll down";
            term_scroll_down();
        } else if (choice < 67) {
            what << "newline";
            term_newline();
        } else if (choice < 69) {
            what << "return";
            term_return();
        } else if (choice < 72) {
            int n = pick(0, columns_);
            what << "right " << n;
            term_right(n);
        } else if (choice < 75) {
            int n = pick(0, columns_);
            what << "left " << n;
            term_left(n);
        } else if (choice < 79) {
            // Includes 0, and goes beyond what a five-row screen can hold, so the count has to be
            // adjusted at both ends.
            int n = pick(0, 6);
            what << "delete lines " << n;
            term_delete_lines(n);
        } else if (choice < 83) {
            int n = pick(0, 6);
            what << "insert lines " << n;
            term_insert_lines(n);
        } else if (choice < 88) {
            what << "clear eol";
            term_clear_eol();
        } else if (choice < 90) {
            what << "clear eos";
            term_clear_eos();
        } else if (choice < 91) {
            what << "clear screen";
            term_clear_screen();
        } else if (choice < 94) {
            // The range may be empty, with last one below first, and may reach one row outside the
            // screen on either side.
            int first = pick(0, rows_ + 1), last = pick(first - 1, rows_ + 1);
            what << "invalidate " << first << ".." << last;
            term_invalidate_rows(first, last);
        } else if (choice < 95) {
            what << "bell";
            term_bell();
        } else if (choice < 97) {
            what << "eob marker";
            term_put_eob_marker();
        } else {
            what << "return and newline";
            term_return();
            term_newline();
        }
        log->push_back(what.str());
        // Keeps the last 25 operations, enough for a failure message without printing thousands.
        if (log->size() > 25)
            log->pop_front();
    }

private:
    std::mt19937 random_;
    int rows_;
    int columns_;
};

// One indented line for each operation, oldest first.
std::string joined(const std::deque<std::string>& log)
{
    std::string text;
    for (const std::string& line : log)
        text += "  " + line + "\n";
    return text;
}

// A wide character's halves come in pairs on the shadow screen.
std::string broken_pair(void)
{
    // Looks at the shadow alone, so it can run after each operation without a flush. Returns the
    // first fault found, or an empty string.
    screen_view view = term_view();
    for (int row = 0; row < view.rows; row++) {
        for (int column = 0; column < view.columns; column++) {
            uint32_t glyph = view.glyphs[row * view.columns + column];
            bool right = glyph == GLYPH_RIGHT_HALF;
            // The marker of the right half is ruled out first, so glyph_width is asked here about
            // real characters.
            bool wide = !right && glyph_width(glyph) == 2;
            // At the last column the next glyph counts as 0, so a wide character that begins there
            // is reported as broken.
            uint32_t next = column + 1 < view.columns ? view.glyphs[row * view.columns + column + 1] : 0;
            uint32_t before = column > 0 ? view.glyphs[row * view.columns + column - 1] : 0;
            if ((wide && next != GLYPH_RIGHT_HALF) ||
                (right && (column == 0 || glyph_width(before) != 2)))
                return "broken pair at row " + std::to_string(row + 1) + " column " +
                       std::to_string(column + 1) + "\n";
        }
    }
    return "";
}

class ScreenVtermTest : public ::testing::Test {
protected:
    void TearDown() override { reset_for_test(); }

    // Runs `steps` random operations; a failure names the seed and the last
    // operations.  In PC mode the cells are shown through the ANSI encoder,
    // told of moved and forgotten rows as the POSIX console is, with UTF-8 or
    // with single bytes.
    void run(const description_case& c, unsigned seed, int rows, int columns, int steps,
             bool utf8 = true, bool text_utf8 = false)
    {
        SCOPED_TRACE(c.name + ", seed " + std::to_string(seed) + ", " + std::to_string(rows) +
                     "x" + std::to_string(columns) + (text_utf8 ? ", UTF-8 text" : ""));
        // Comes first, as the text mode, the console size and the description are set up for this
        // run after it.
        reset_for_test();
        set_text_utf8(text_utf8);
        console_memory_set_size(rows, columns);
        std::string reason;
        // A description that cannot be installed is printed as skipped and the run ends without a
        // failure.
        if (!install_description(c, &reason)) {
            std::printf("[ skipped ] %s: %s\n", c.name.c_str(), reason.c_str());
            return;
        }
        // Read from the installed description and not from the case, because a configuration file
        // brings its own PC flag.
        bool pc = terminal.pc_mode;
        emulator screen(rows, columns);
        if (pc)
            console_memory_encode_ansi(utf8);
        term_begin();
        int size_rows = rows, size_columns = columns;
        con_size(&size_rows, &size_columns);
        term_allocate_screen(rows, columns);
        // Without a cursor address string the terminal's cursor cannot be put where the shadow
        // says, so the position is then left unchecked.
        bool check_cursor = pc || (terminal.strings[TS_CURSOR_ADDRESS] &&
                                   terminal.strings[TS_CURSOR_ADDRESS][0] != '~');
        random_driver driver(seed, rows, columns);
        std::deque<std::string> log;
        int shows = 0;
        for (int i = 0; i < steps; i++) {
            driver.step(&log);
            if (text_utf8) {
                std::string broken = broken_pair();
                if (!broken.empty()) {
                    ADD_FAILURE() << "after step " << i + 1 << ", " << broken
                                  << "the last operations:\n" << joined(log);
                    break;
                }
            }
            // Flushes after about one step in five, so that several operations reach the terminal
            // together. The pick uses the driver's own series, which makes the flush points part
            // of what the seed repeats.
            if (driver.pick(0, 4) != 0)
                continue;
            term_flush();
            if (pc) {
                EXPECT_EQ(console_memory_take_output(), "");
                // When the flush showed nothing new there are no bytes for the emulator, and the
                // comparison waits for the next show.
                if (console_memory_state().shows == shows)
                    continue;
                shows = console_memory_state().shows;
                std::string bytes = console_memory_take_ansi();
                // With UTF-8 text the encoder's bytes go in unchanged even when single bytes were
                // asked for.
                if (utf8 || text_utf8)
                    screen.feed_raw(bytes);
                else
                    screen.feed_latin1(bytes);
            } else if (text_utf8) {
                screen.feed_raw(console_memory_take_output());
            } else {
                screen.feed_latin1(console_memory_take_output());
            }
            // In PC mode invalidated cells must appear as normal video, so the PC flag is passed
            // as the second argument too.
            std::string difference = screen.difference(check_cursor, pc);
            if (!difference.empty()) {
                ADD_FAILURE() << "after step " << i + 1 << ", the last operations:\n"
                              << joined(log) << difference;
                // Shadow and emulator would stay apart after the first difference, so further
                // steps would just repeat the report.
                break;
            }
        }
        term_end();
    }
};

// The descriptions take capabilities away one group at a time, so that each replacement path is
// used. Strings without %d are repeated for a count. The region string with \0337 and \0338 saves
// and restores the cursor, which setting a region otherwise moves to the top left corner, and
// \033[2J clears without moving it there. An octal escape ends after three digits, so \0337 is
// escape and the digit 7.
std::vector<description_case> terminal_cases()
{
    return {
        {"vt100-like", {}, "", false},
        {"no line insertion or deletion", {{TS_DELETE_LINE, "~"}, {TS_INSERT_LINE, "~"}}, "", false},
        {"no scrolling region", {{TS_SCROLL_REGION, "~"}}, "", false},
        {"neither", {{TS_DELETE_LINE, "~"}, {TS_INSERT_LINE, "~"}, {TS_SCROLL_REGION, "~"}}, "", false},
        {"one step at a time",
         {{TS_DELETE_LINE, "\033[M"}, {TS_INSERT_LINE, "\033[L"}, {TS_CURSOR_RIGHT, "\033[C"},
          {TS_CURSOR_LEFT, "\b"}},
         "", false},
        {"no cursor right or left", {{TS_CURSOR_RIGHT, "~"}, {TS_CURSOR_LEFT, "~"}}, "", false},
        {"bare",
         {{TS_DELETE_LINE, "~"}, {TS_INSERT_LINE, "~"}, {TS_SCROLL_REGION, "~"},
          {TS_INDEX, "~"}, {TS_REVERSE_INDEX, "~"}, {TS_CLEAR_EOS, "~"}, {TS_CLEAR_EOL, "~"},
          {TS_CURSOR_RIGHT, "~"}, {TS_CURSOR_LEFT, "~"}, {TS_NEWLINE, "~"},
          {TS_CARRIAGE_RETURN, "~"}},
         "", false},
        {"bare, and no clear_screen either",
         {{TS_DELETE_LINE, "~"}, {TS_INSERT_LINE, "~"}, {TS_SCROLL_REGION, "~"},
          {TS_INDEX, "~"}, {TS_REVERSE_INDEX, "~"}, {TS_CLEAR_EOS, "~"}, {TS_CLEAR_EOL, "~"},
          {TS_CLEAR_SCREEN, "~"}, {TS_NEWLINE, "~"}},
         "", false},
        {"scroll region without cursor homing", {{TS_SCROLL_REGION, "\0337\033[%d;%dr\0338"}},
         "", false},
        {"no autowrap, cleared screen not homed",
         {{TS_INIT, "\033[?7l"}, {TS_RESET, "\033[?7h"}, {TS_CLEAR_SCREEN, "\033[2J"}}, "", false},
        {"data/vt100.kq", {}, "vt100.kq", false},
        {"data/xterm.kq", {}, "xterm.kq", false},
    };
}

TEST_F(ScreenVtermTest, RandomOperationsMatchTheEmulator)
{
    // The seed goes up with each run, skipped ones too: 12 cases with three sizes use 1 to 36. A
    // case added in the middle gives those after it other seeds, and so other operations.
    unsigned seed = 1;
    for (const description_case& c : terminal_cases()) {
        run(c, seed++, 12, 30, 6000);
        run(c, seed++, 24, 80, 3000);
        // On five rows and seven columns the edges, the region's limits and the cut at the last
        // column come up in nearly each step.
        run(c, seed++, 5, 7, 3000);
    }
}

TEST_F(ScreenVtermTest, Utf8TextMatchesTheEmulator)
{
    // Begins at 201 to stay clear of the seeds of the other two tests.
    unsigned seed = 201;
    for (const description_case& c : terminal_cases()) {
        run(c, seed++, 12, 30, 4000, true, true);
        run(c, seed++, 5, 7, 2000, true, true);
    }
    for (const description_case& c : std::vector<description_case>{{"pc", {}, "", true}}) {
        run(c, seed++, 12, 30, 6000, true, true);
        // Asks the encoder for single bytes while the text is UTF-8, a mix the other runs leave
        // out.
        run(c, seed++, 24, 80, 3000, false, true);
    }
}

TEST_F(ScreenVtermTest, PcModeCellsThroughTheAnsiEncoderMatchTheEmulator)
{
    std::vector<description_case> cases = {
        {"pc", {}, "", true},
        {"data/pc.kq", {}, "pc.kq", false},
    };
    // Covers seeds 101 to 108, four for each case.
    unsigned seed = 101;
    for (const description_case& c : cases) {
        run(c, seed++, 12, 30, 6000, true);
        run(c, seed++, 24, 80, 3000, false);
        run(c, seed++, 5, 7, 3000, true);
        // With a single row the region is that row, so a scroll can do nothing but blank it.
        run(c, seed++, 1, 12, 1000, true);
    }
}

// ---------------------------------------------------------------------------
// Bytes sent for full redraws and for a one-line scroll, in terminal mode and
// in PC mode through the ANSI encoder

std::string text_line(int row, int columns)
{
    static const char* words[] = {"the", "shadow", "screen", "keeps", "every", "cell",
                                  "of", "text", "that", "terminal", "shows", "now"};
    std::string line;
    // Starts at a word chosen by the row, so neighbouring rows differ and a row left unscrolled
    // shows up; the texts repeat after 12 rows. The line is filled to at least the width and then
    // cut, so it reaches the last column exactly. The row must not be negative.
    for (int i = row; static_cast<int>(line.size()) < columns; i++)
        line += std::string(words[i % 12]) + " ";
    return line.substr(0, columns);
}

// Byte counts for one description and size. They stay 0 when the description could not be
// installed, so the caller has to look at the flag first.
struct redraw_figures {
    size_t first;     // drawn on a cleared screen
    size_t again;     // the same screen drawn again
    size_t scroll;    // delete line at the region's top + the new bottom row
};

// What reached the terminal: the control strings, or in PC mode what the
// ANSI encoder sent.
std::string bytes_sent(void)
{
    // Takes from both places whatever the mode, so nothing is left over to be counted in the next
    // figure.
    return console_memory_take_output() + console_memory_take_ansi();
}

// Draws the same screen twice and then scrolls it by one line, counting the bytes of each step.
// The bytes also go into the emulator, so a small figure counts for nothing if the screen came out
// wrong.
redraw_figures measure(const description_case& c, int rows, int columns, bool* ok)
{
    reset_for_test();
    std::string reason;
    *ok = install_description(c, &reason);
    redraw_figures figures = {0, 0, 0};
    if (!*ok)
        return figures;
    emulator screen(rows, columns);
    if (terminal.pc_mode)
        console_memory_encode_ansi(false);
    term_begin();
    term_allocate_screen(rows, columns);
    term_clear_screen();
    term_flush();
    // The clear is fed to the emulator but not counted, so the first figure holds just the
    // drawing.
    screen.feed_latin1(bytes_sent());
    // The second pass writes the same text at the same places. The cells match the shadow, so its
    // figure is what moving over unchanged rows costs.
    for (int pass = 0; pass < 2; pass++) {
        for (int row = 1; row <= rows; row++) {
            term_move(row, 1);
            term_put(text_line(row, columns).c_str());
        }
        term_flush();
        std::string bytes = bytes_sent();
        (pass == 0 ? figures.first : figures.again) = bytes.size();
        screen.feed_latin1(bytes);
        EXPECT_EQ(screen.difference(true, false), "") << c.name;
    }
    // The region leaves row 1 in place, as a line above a window would be. Its bytes are taken
    // before the scroll and are not part of that figure.
    term_set_region(2, rows);
    term_flush();
    screen.feed_latin1(bytes_sent());
    term_move(2, 1);
    term_delete_lines(1);
    term_move(rows, 1);
    // Deleting row 2 moved the rows below it up by one, and the text for rows + 1 continues the
    // sequence in the bottom row that became free.
    term_put(text_line(rows + 1, columns).c_str());
    term_flush();
    std::string bytes = bytes_sent();
    figures.scroll = bytes.size();
    screen.feed_latin1(bytes);
    EXPECT_EQ(screen.difference(true, false), "") << c.name;
    return figures;
}

TEST_F(ScreenVtermTest, RedrawAndScrollFigures)
{
    std::vector<description_case> cases = {
        {"vt100-like", {}, "", false},
        {"data/vt100.kq", {}, "vt100.kq", false},
        {"data/pc.kq", {}, "pc.kq", false},
    };
    for (const description_case& c : cases) {
        // A small and a large screen, so that a cost growing with the rows or the columns shows in
        // the figures.
        for (auto size : {std::make_pair(24, 80), std::make_pair(50, 132)}) {
            bool ok = false;
            redraw_figures figures = measure(c, size.first, size.second, &ok);
            if (!ok)
                continue;
            std::printf("[ figures ] %s %dx%d: full redraw %zu bytes, unchanged redraw %zu bytes, "
                        "one-line scroll %zu bytes\n",
                        c.name.c_str(), size.first, size.second, figures.first, figures.again,
                        figures.scroll);
            size_t cells = static_cast<size_t>(size.first) * static_cast<size_t>(size.second);
            // The limits are an allowance for control strings on top of the text. On 24 x 80 a
            // full redraw must stay under 1920 + 240 = 2160 bytes.
            EXPECT_LT(figures.first, cells + static_cast<size_t>(size.first) * 10);
            // Allows 16 bytes a row, 384 on 24 rows, far less than the text itself, so unchanged
            // rows cannot have been sent again.
            EXPECT_LT(figures.again, static_cast<size_t>(size.first) * 16);
            // One row of text and 40 bytes for the rest, 120 on 80 columns; redrawing even a
            // second row of text would go over it.
            EXPECT_LT(figures.scroll, static_cast<size_t>(size.second) + 40);
        }
    }
}

} // namespace
