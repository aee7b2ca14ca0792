// The run as a whole: driver state, the one way the program ends, the one
// path that puts every subsystem back as the program starts, and the small
// setters other subsystems use.
#include "driver/driver.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/console.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"
#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

const char* const version_string = "1.6";
driver_state driver;

void terminate(int status)
{
    if (status != 0)
        journal_note_fatal();
    fflush(stdout);
    con_end();
    exit(status);
}

namespace {

void restore_terminal_and_print(const char* message)
{
    journal_note_fatal();
    fflush(stdout);
    con_end();
    fputs(message, stdout);
    fflush(stdout);
}

} // namespace

void fatal_exit(const char* message, int status)
{
    restore_terminal_and_print(message);
    exit(status);
}

void end_with_report(const std::string& text, int status)
{
    fflush(stdout);
    con_end();
    if (!text.empty()) {
        fputs(text.c_str(), stderr);
        fflush(stderr);
    }
    exit(status);
}

void fatal_abort(const char* message)
{
    restore_terminal_and_print(message);
    abort();
}

void out_of_memory(void)
{
    term_move(model.screen_rows, 1);
    term_flush();
    fatal_exit("\r\n\nRan out of memory, sorry.\r\n", -1);
}

const char* get_program_path(void)
{
    return driver.program_path.c_str();
}

const char* get_version(void)
{
    return version_string;
}

void set_initial_line(int line)
{
    driver.initial_line = line;
}

void set_initial_offset(int offset)
{
    driver.initial_offset = offset;
}

void set_journal_test(int flag)
{
    driver.journal_test = flag;
}

void set_message_wait(bool flag)
{
    driver.message_wait = flag;
}

void clear_multi_window(void)
{
    driver.multi_window = false;
}

void reset_driver_state(void)
{
    driver.initial_line = 0;
    driver.initial_offset = 0;
    driver.multi_window = false;
    driver.journal_test = 0;
    driver.message_wait = false;
    driver.unread.clear();
    reset_file_spec_state();
}

void reset_all_state(void)
{
    reset_buffer_state();
    reset_search_state();
    reset_files_state();
    reset_journal_state();
    reset_display_state();
    reset_keyboard_state();
    reset_editing_state();
    reset_command_state();
    reset_driver_state();
}
