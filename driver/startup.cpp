// Decisions taken once at start-up, before any file is read: the version
// banner, the largest character value, where the configuration comes from,
// and the joining of the arguments into one file-specification string.
#include "driver/driver.h"
#include "commands/commands.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

bool wants_version(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "-v") == 0)
            return true;
    return false;
}

void print_version(void)
{
    printf("\nThis is KQ version %s\n"
           "A keypad-driven editor for character terminals.\n"
           "Usage: kq [CONFIG SETTINGS ROWS COLUMNS] [FILE-SPECIFICATION ...]\n",
           version_string);
    fflush(stdout);
}

// The character that no one-character string compares greater than, under
// the byte-string comparison the sort uses.
bool find_largest_char(signed char* out)
{
    static const int candidates[] = {127, 255};
    for (int candidate : candidates) {
        char top[2] = {static_cast<char>(candidate), '\0'};
        bool greatest = true;
        for (int code = 0; code < 256 && greatest; code++) {
            char one[2] = {static_cast<char>(code), '\0'};
            if (strcmp(one, top) > 0)
                greatest = false;
        }
        if (greatest) {
            *out = static_cast<signed char>(candidate);
            return true;
        }
    }
    return false;
}

// The path the program's own files are found beside.  A bare program name
// (found through PATH) says nothing about where the program lives, so the
// system is asked.
std::string program_directory_path(const char* argv0)
{
    std::string given = argv0 ? argv0 : "";
    if (given.find('/') != std::string::npos)
        return given;
    std::string path(PATH_MAX + 1, '\0');
    ssize_t length = readlink("/proc/self/exe", &path[0], PATH_MAX);
    if (length <= 0)
        return given;
    path.resize(static_cast<size_t>(length));
    return path;
}

bool is_decimal_text(const char* text)
{
    for (; *text; text++)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// Replaces the file-name part of the program path with name.
static std::string beside_program(const std::string& program, const char* name)
{
    size_t cut = program.find_last_of("/\\:");
    if (cut == std::string::npos)
        return name;
    return program.substr(0, cut + 1) + name;
}

startup_plan plan_startup(int argc, char** argv, const std::string& program)
{
    startup_plan plan;
    if (argc >= 5 && is_decimal_text(argv[3]) && is_decimal_text(argv[4])) {
        plan.configuration_file = argv[1];
        plan.settings_file = argv[2];
        plan.rows_text = argv[3];
        plan.columns_text = argv[4];
        plan.first_specification = 5;
    } else {
        plan.configuration_file = beside_program(program, "pc.kq");
        plan.settings_file = beside_program(program, "pc.set");
        plan.rows_text = "0";
        plan.columns_text = "0";
        plan.first_specification = 1;
    }
    return plan;
}

// Joins the file-specification arguments with single blanks; an argument
// holding white space (a line end too) or beginning with a double quote is
// quoted so that it stays one word, and a name.
std::string join_arguments(int argc, char** argv, int first)
{
    std::string joined;
    for (int i = first; i < argc; i++) {
        if (i > first)
            joined += ' ';
        const char* arg = argv[i];
        if (!strpbrk(arg, " \t\n\r\v\f") && arg[0] != '"') {
            joined += arg;
            continue;
        }
        std::string inside;
        for (const char* p = arg; *p; p++) {
            if (*p == '"')
                inside += '\\';
            inside += *p;
        }
        if (!inside.empty() && inside.back() == '\\')
            inside.pop_back();
        joined += '"';
        joined += inside;
        joined += '"';
    }
    return joined;
}
