// The settings file (the parameter lines are read when the settings reader
// lands): its path for the whole run, and its first line, the name of the
// default journal, which the journal keeps.
#include "commands/commands.h"
#include "buffer/buffer.h"
#include "journal/journal.h"

#include <cstdio>
#include <cstring>

static char settings_file[NAME_SIZE];

void set_settings_file(const char* path)
{
    if (!copy_name(settings_file, path))
        settings_file[0] = '\0';
}

void reset_settings_state(void)
{
    settings_file[0] = '\0';
}

void read_settings_file(int)
{
    FILE* file = fopen(settings_file, "r");
    if (!file)
        fatal_exit("Unable to open the setup file.\r\n", -1);
    char line[NAME_SIZE];
    if (!fgets(line, sizeof line, file))
        line[0] = '\0';
    line[strcspn(line, "\r\n")] = '\0';
    set_default_journal(line);
    fclose(file);
}
