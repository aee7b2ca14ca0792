// The settings file (placeholder, replaced when the settings reader lands):
// its path for the whole run, and a reader that only checks that the file
// opens.
#include "commands/commands.h"
#include "buffer/buffer.h"
#include "driver/driver.h"

#include <cstdio>
#include <cstring>

static char settings_file[NAME_SIZE];

void set_settings_file(const char* path)
{
    if (!copy_name(settings_file, path))
        settings_file[0] = '\0';
}

const char* get_settings_file(void)
{
    return settings_file;
}

void read_settings_file(int)
{
    FILE* file = fopen(settings_file, "r");
    if (!file) {
        fatal_exit("Unable to open the setup file.\r\n", -1);
    }
    fclose(file);
}
