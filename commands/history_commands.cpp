// UNDO and REDO: the last steps of the current buffer's history undone, or
// the steps last undone done again, as many as the number after the
// command says (one when none is given).
#include "commands/commands.h"

#include "display/display.h"
#include "editing/editing.h"

#include <cerrno>
#include <cstdlib>

namespace {

command_outcome revert_command(const command_args& args, bool undoing)
{
    long long count = 1;
    if (args.argument[0]) {
        char* stop = nullptr;
        errno = 0;
        count = strtoll(args.argument, &stop, 10);
        while (stop && (*stop == ' ' || *stop == '\t'))
            stop++;
        if (stop == args.argument || (stop && *stop) || errno || count < 0) {
            msg_show_text(undoing ? "UNDO takes the number of steps to undo."
                                  : "REDO takes the number of steps to redo.");
            return COMMAND_GOES_ON;
        }
    }
    int n = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
    int done = undoing ? undo_steps(n) : redo_steps(n);
    if (done < n) {
        ring_bell();
        note_failure();
        msg_show_text(undoing ? "There is nothing more to undo." : "There is nothing more to redo.");
    }
    return COMMAND_GOES_ON;
}

} // namespace

command_outcome undo_command(const command_args& args)
{
    return revert_command(args, true);
}

command_outcome redo_command(const command_args& args)
{
    return revert_command(args, false);
}
