// The run as a whole: driver state, and the one path that puts every
// subsystem back as the program starts and connects the layers.
#include "driver/driver.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/console.h"
#include "display/display.h"
#include "editing/editing.h"
#include "files/files.h"
#include "help/help.h"
#include "journal/journal.h"
#include "keyboard/keyboard.h"
#include "search/search.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

driver_state driver;

void end_with_report(const std::string& text, int status)
{
    fflush(stdout);
    con_end();
    if (!text.empty()) {
        fputs(printable_text(text.c_str()).c_str(), stderr);
        fflush(stderr);
    }
    exit(status);
}

void clear_multi_window(void)
{
    driver.multi_window = false;
}

void reset_driver_state(void)
{
    driver.multi_window = false;
    driver.unread.clear();
    reset_file_spec_state();
}

namespace {

// The key that ends a message display: read, and of no other effect.
void any_key(void)
{
    signed char key;
    read_key(&key);
}

// The layers below call up only through what is handed down here: the
// display's terminal restore, bell and printable form to the bottom
// layer's exit path and message queue, the journal's mark of a fatal key to the exit path, the
// keyboard's key read to the message display, the Command prompt to
// the editing loop, and the journal's reader of directory listings to the
// loader.
void connect_layers(void)
{
    set_exit_hooks(term_to_last_row, con_end);
    set_fatal_note(journal_note_fatal);
    set_bell(term_bell);
    msg_set_key_wait(any_key);
    set_printable_form(shown_form);
    set_command_prompt(run_line_command);
    set_help_viewer(show_help_root);
    set_listing_reader(journal_read_listing);
}

} // namespace

void reset_all_state(void)
{
    reset_base_state();
    reset_buffer_state();
    reset_search_state();
    reset_files_state();
    reset_journal_state();
    reset_window_state();
    reset_display_state();
    reset_keyboard_state();
    reset_editing_state();
    reset_help_state();
    reset_command_state();
    reset_driver_state();
    connect_layers();
}
