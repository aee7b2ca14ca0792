// Commands that later parts of the editor carry out: cuts and undelete,
// the paste buffer, typed text and line breaks, searching, word fill and
// case change, the window and line-mode commands and the keys of directory
// listings.  Until each one is built it fails as a command that cannot act
// does: note_failure, nothing shown.  Replace a stub by removing it here
// and defining the command where it belongs.
#include "editing/editing.h"

namespace {

int not_built(void)
{
    note_failure();
    return -1;
}

} // namespace

int do_undelete_line(int) { return not_built(); }
int do_undelete_word(int) { return not_built(); }
int do_undelete_character(int) { return not_built(); }
int do_find(int) { return not_built(); }
int do_find_next(int) { return not_built(); }
int do_window_command(int) { return not_built(); }
int do_substitute(int) { return not_built(); }
int do_replace(int) { return not_built(); }
int do_word_fill(int) { return not_built(); }
int do_unkill(int) { return not_built(); }
int do_delete_to_end_of_line(int) { return not_built(); }
int do_change_case(int) { return not_built(); }
int do_open_line(int) { return not_built(); }
int do_delete_line(int) { return not_built(); }
int do_delete_character(int) { return not_built(); }
int do_delete_word(int) { return not_built(); }
int do_append(int) { return not_built(); }
int do_kill(int) { return not_built(); }
int do_move_by_page(int) { return not_built(); }
int do_delete_word_backward(int) { return not_built(); }
int do_line_breaks(int) { return not_built(); }
int do_delete_to_line_start(int) { return not_built(); }
int do_delete_backward(int) { return not_built(); }
int do_directory_key(signed char, int) { return not_built(); }
int do_typed_character(unsigned char, int) { return not_built(); }

// The line-mode command prompt; editing goes on.
int do_enter_command(int)
{
    not_built();
    return 0;
}

void keep_playing_on(void) {}
void keep_playing_off(void) {}
