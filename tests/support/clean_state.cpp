// Clean state for tests: the one reset path of the program, plus the test
// console's own reset.
#include "tests/support/clean_state.h"
#include "tests/support/console_memory.h"
#include "display/display.h"
#include "driver/driver.h"

void reset_for_test(void)
{
    reset_all_state();
    console_memory_reset();
}

std::vector<std::string> queued_messages(void)
{
    std::vector<std::string> out;
    for (int i = 0; i < msg_queued_count(); i++)
        out.push_back(msg_queued_text(i));
    return out;
}
