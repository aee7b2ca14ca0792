// Decisions taken once at start-up, before any file is read: the version
// banner, the largest character value, where the configuration comes from,
// and the joining of the arguments into one file-specification string.
#include "driver/driver.h"
#include "commands/commands.h"
#include "display/console.h"
#include "display/display.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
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

std::string user_settings_path(void)
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/kq/kq.set";
    const char* home = getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.config/kq/kq.set";
    return "";
}

startup_plan plan_startup(int argc, char** argv, const std::string& program)
{
    startup_plan plan;
    plan.user_settings = false;
    plan.settings_storable = true;
    if (argc >= 5 && is_decimal_text(argv[3]) && is_decimal_text(argv[4])) {
        plan.configuration_file = argv[1];
        plan.settings_file = argv[2];
        plan.rows_text = argv[3];
        plan.columns_text = argv[4];
        plan.first_specification = 5;
        return plan;
    }
    plan.configuration_file = beside_program(program, "pc.kq");
    // The program's directory keeps the shipped defaults only: the user's
    // settings are the user's own file, made from them at the first start.
    plan.settings_file = user_settings_path();
    plan.user_settings = !plan.settings_file.empty();
    if (!plan.user_settings) {
        plan.settings_file = beside_program(program, "pc.set");
        plan.settings_storable = false;
    }
    plan.rows_text = "0";
    plan.columns_text = "0";
    plan.first_specification = 1;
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

// ---------------------------------------------------------------------------
// The screen size and the start of the display

// An empty text is no size at all, as "0" is: the terminal's own size.
bool parse_screen_size(const char* text, int* value)
{
    if (!text)
        return false;
    if (!*text) {
        *value = 0;
        return true;
    }
    int number = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        number = number * 10 + (*p - '0');
        if (number > MAX_SCREEN_SIZE)
            return false;
    }
    *value = number;
    return true;
}

// The size an environment variable gives when the caller gave none: the
// variable's value if it is set and reads as a size, else 0.
int screen_size_from_environment(const char* variable)
{
    char name[NAME_SIZE];
    if (!copy_name(name, variable))
        return 0;
    if (!expand_home(name) || strcmp(name, variable) == 0)
        return 0;
    int value = 0;
    return parse_screen_size(name, &value) ? value : 0;
}

[[noreturn]] static void fatal_size(const char* what, const char* text)
{
    char message[NAME_SIZE + 96];
    snprintf(message, sizeof message, "Number of screen %s is illegible (specified as %s).\r\n",
             what, text);
    fatal_exit(message, -1);
}

void start_display(const startup_plan& plan, char* settings_file)
{
    const char* configuration_path = plan.configuration_file.c_str();
    const char* rows_text = plan.rows_text.c_str();
    const char* columns_text = plan.columns_text.c_str();
    int rows = 0;
    int columns = 0;
    if (!parse_screen_size(rows_text, &rows))
        fatal_size("lines", rows_text);
    if (!parse_screen_size(columns_text, &columns))
        fatal_size("columns", columns_text);

    terminal_configuration config;
    read_terminal_configuration(configuration_path, &config);
    term_set_description(&config.description);
    free_terminal_configuration(&config);

    if (rows == 0)
        rows = screen_size_from_environment("$ROWS");
    if (columns == 0)
        columns = screen_size_from_environment("$COLS");
    term_begin();
    con_size(&rows, &columns);
    term_allocate_screen(rows, columns);

    std::string message;
    if (plan.user_settings) {
        if (prepare_user_settings_file(plan.settings_file.c_str(), settings_file, &message) == 0)
            return;
        // No file of the user's own can be had (a home that cannot be
        // written): the shipped settings are read, and never stored into.
        msg_queue(message.c_str());
        msg_queue("The shipped settings are used; STORE cannot keep them.");
        set_settings_storable(false);
        std::string shipped = beside_program(get_program_path(), "pc.set");
        if (prepare_settings_file(shipped.c_str(), settings_file, &message) < 0)
            fatal_exit(message.c_str(), -1);
        return;
    }
    if (prepare_settings_file(plan.settings_file.c_str(), settings_file, &message) < 0)
        fatal_exit(message.c_str(), -1);
}
