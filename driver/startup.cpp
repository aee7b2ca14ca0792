// Decisions taken once at start-up, before any file is read: the version
// banner, the largest character value, where the configuration comes from,
// and the joining of the arguments into one file-specification string.
#include "driver/driver.h"
#include "commands/commands.h"
#include "display/console.h"
#include "display/display.h"
#include "files/files.h"
#include "keyboard/keyboard.h"

#include <cctype>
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

// ---------------------------------------------------------------------------
// The usage text and the options the command line may hold

namespace {

const char USAGE[] =
    "Usage: kq [OPTION ...] [FILE ...]\n"
    "       kq CONFIGURATION SETTINGS ROWS COLUMNS [OPTION ...] [FILE ...]\n"
    "       kq -v | -h | --help\n"
    "\n"
    "KQ edits the files one after another; when they are used up (or none is\n"
    "given) it asks for more at the \"File\" prompt, where Return alone ends it.\n"
    "\n"
    "Files:\n"
    "  FILE          a file to edit (a new one if it does not exist), or a\n"
    "                directory to list\n"
    "  -             standard input; saving writes standard output\n"
    "  PATTERN       every file that matches: * and ? within a name, ... for\n"
    "                any depth of directories (src/.../*.c)\n"
    "  -fLIST        the files named in LIST, one a line (-f alone: standard input)\n"
    "  ./-NAME       a file whose name begins with \"-\"\n"
    "\n"
    "Options may stand anywhere among the files: -b, -h and -i apply to the next\n"
    "file read, the others to the rest of the run.\n"
    "  -1            edit the files given, then end without asking for more\n"
    "  -m            open the further files in windows of their own (up to eight)\n"
    "  -b            read the next file as binary records of 32 bytes\n"
    "  -h            read the next file as hexadecimal records (with a file)\n"
    "  -iN           start the next file on line N\n"
    "  -k            keep the old file as NAME.BAK at its first save; -kDIR in DIR\n"
    "  -u            show the position indicator\n"
    "  -r            recover an edit that a crash ended: replay its journal (the\n"
    "                settings file's first line names it) and go on editing;\n"
    "                -rJOURNAL replays JOURNAL\n"
    "  -t            replay the journal silently, without a screen (-tJOURNAL)\n"
    "  -sTEXT        start with TEXT in the search buffer (-p paste, -l line,\n"
    "                -w word, -c char buffer: -pTEXT, -lTEXT, -wTEXT, -cTEXT)\n"
    "  -z            make a terminal configuration file by pressing each key\n"
    "                (the wizard; it offers the terminal's own strings)\n"
    "  -v            print the version and end\n"
    "  -h, --help    print this text and end (-h with no file)\n"
    "\n"
    "CONFIGURATION SETTINGS ROWS COLUMNS: the terminal configuration file, the\n"
    "settings file and the screen size (0 0: the terminal's own size).  Without\n"
    "them KQ reads pc.kq and pc.set from beside the program, or from\n"
    "../share/kq/ beside it.\n"
    "\n"
    "Keys to begin with: F1 twice shows the help library; Ctrl-Z opens the\n"
    "Command prompt, where \"exit\" saves and leaves, \"quit\" leaves without\n"
    "saving and \"help\" is the help library too.  See also: man kq.\n";

// The option letters of a file specification: those that stand alone and
// those that may carry a value written right after them.
const char ALONE_LETTERS[] = "1umbhvz";
const char VALUE_LETTERS[] = "tkfrispwlc";

// Whether a command-line argument is a file specification's option (or a
// name): a word that begins with "-" and is not "-" itself must be an
// option the parser takes.  A word holding white space is a quoted name.
bool known_argument(const char* word)
{
    if (word[0] != '-' || word[1] == '\0' || strpbrk(word, " \t\n\r\v\f"))
        return true;
    char letter = static_cast<char>(tolower(static_cast<unsigned char>(word[1])));
    if (strchr(VALUE_LETTERS, letter))
        return true;
    return strchr(ALONE_LETTERS, letter) && word[2] == '\0';
}

} // namespace

void print_usage(FILE* out)
{
    fputs(USAGE, out);
    fflush(out);
}

int check_command_line(int argc, char** argv, int first, std::string* refused)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--help") == 0)
            return COMMAND_LINE_USAGE;
    if (argc == first + 1 && strcmp(argv[first], "-h") == 0)
        return COMMAND_LINE_USAGE;
    for (int i = first; i < argc; i++) {
        if (!known_argument(argv[i])) {
            *refused = argv[i];
            return COMMAND_LINE_REFUSED;
        }
    }
    return COMMAND_LINE_EDITS;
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
    plan.configuration_file = program_file_of(program, "pc.kq");
    // The program's directory keeps the shipped defaults only: the user's
    // settings are the user's own file, made from them at the first start.
    plan.settings_file = user_settings_path();
    plan.user_settings = !plan.settings_file.empty();
    if (!plan.user_settings) {
        plan.settings_file = program_file_of(program, "pc.set");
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
        std::string shipped = program_file("pc.set");
        if (prepare_settings_file(shipped.c_str(), settings_file, &message) < 0)
            fatal_exit(message.c_str(), -1);
        return;
    }
    if (prepare_settings_file(plan.settings_file.c_str(), settings_file, &message) < 0)
        fatal_exit(message.c_str(), -1);
}
