// Entry point: start-up in the documented order, then the file loop.
#include "driver/driver.h"
#include "buffer/buffer.h"
#include "keyboard/keyboard.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (wants_version(argc, argv)) {
        print_version();
        return 0;
    }
    if (!find_largest_char(&driver.largest_char)) {
        printf("I was unable to determine the largest Char value.\n");
        return 0;
    }
    driver.program_path = program_directory_path(argc > 0 ? argv[0] : nullptr);
    startup_plan plan = plan_startup(argc, argv, driver.program_path);
    read_terminal_configuration(plan.configuration_file.c_str(), plan.settings_file.c_str(),
                                plan.rows_text.c_str(), plan.columns_text.c_str());
    std::string specification = join_arguments(argc, argv, plan.first_specification);
    (void)specification;
    return 0;
}
