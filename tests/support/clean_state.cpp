// Clean state for tests: the one reset path of the program, plus the test
// console's own reset.
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"
#include "driver/driver.h"

void reset_for_test(void)
{
    reset_all_state();
    console_memory_reset();
}
