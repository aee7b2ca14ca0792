// The parameters shared by SET, SHOW, STORE and RESTORE, with their
// defaults.  The settings file and SET change them.
#include "commands/commands.h"

#include <cstring>

parameter_values parameters;

void reset_parameters(void)
{
    strcpy(parameters.default_extensions, "c h f");
}

namespace {
struct parameter_defaults {
    parameter_defaults() { reset_parameters(); }
} defaults_at_start;
} // namespace
