// Entry point: start-up in the documented order, then the file loop.
#include "driver/driver.h"
#include "buffer/buffer.h"
#include "display/display.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <cstdio>
#include <string>
#include <vector>

// Loads each file named in the file-specification string into a fresh
// buffer and reports what was read.  The editing loop takes the buffer over
// once it exists; until then each file is loaded, reported and freed.
static void load_each_file(std::string specification, std::string* report)
{
    std::vector<char> list(specification.begin(), specification.end());
    list.push_back('\0');
    char word[NAME_SIZE];
    while (take_word(list.data(), word, sizeof word)) {
        strip_quotes(word);
        expand_home(word);
        line_record* head = new_head();
        char bookmark[NAME_SIZE] = "";
        int bookmark_line = 0, bookmark_offset = 0, is_directory = 0;
        void* image = nullptr;
        set_message_wait(false);
        int count = load_file(word, head, bookmark, &bookmark_line, &bookmark_offset,
                              &is_directory, KIND_TEXT, &image);
        msg_show();
        char line[NAME_SIZE + 64];
        if (count == -2)
            snprintf(line, sizeof line, "%s: not read\n", word);
        else
            snprintf(line, sizeof line, "%s: %d %s\n", word, count < 0 ? 0 : count,
                     is_directory ? "entries" : "lines");
        *report += line;
        free_line_list(head);
        if (image)
            unmap_file(image);
    }
}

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
    std::string report;
    load_each_file(join_arguments(argc, argv, plan.first_specification), &report);
    term_end();
    fputs(report.c_str(), stderr);
    terminate(0);
}
