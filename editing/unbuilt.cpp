// Commands that later parts of the editor carry out: word fill.  Until
// each one is built it fails as a command that cannot act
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

int do_word_fill(int) { return not_built(); }

// Hooks of features that come later.
void show_matching(char, char, int) {}                 // replaced by parenthesis matching
void switch_matching_display(void) {}                  // replaced by parenthesis matching
// Replaced by brace placement: until then the "}" goes in as typed.
void close_brace(void) { insert_block(&editing.typed_character); }
