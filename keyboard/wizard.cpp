// The configuration wizard: a dialogue, written like a teletype's from the
// screen's last row upward, that makes a new terminal configuration file.
// The 19 terminal strings are copied from a configuration file beside the
// one the program started with; the key strings are recorded by asking the
// user to press each key, read byte by byte from the console so that
// neither the key tree nor key definitions stand in the way.  A key the
// terminal's terminfo entry knows (by TERM) has its string there as the
// default answer, laid out as the shipped configuration lays the keys out
// (arrows, function keys, the editing keys, gold combinations), so
// pressing Return at every key gives a configuration that works on that
// terminal.  Every way out ends the program with status 0.
#include "keyboard/keyboard.h"

#include "display/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int ANSWER_SIZE = 128;     // room of every typed answer
constexpr int KEY_BYTES = 16;        // a key's string ends after this many bytes
constexpr int MOST_KEYS = 128;       // key codes -1 .. -128
constexpr int MOST_ENTRIES = 160;    // key strings and duplication pairs together
constexpr int SOURCE_LINES = 19;     // the terminal strings at the top of a file

// Where the default answer of a keypad key comes from: a key of the
// terminfo entry (after the gold key's string when `gold`), or a control
// byte that every terminal sends alike.
struct key_default {
    const char* capability; // terminfo key, or null
    bool gold;              // the gold string first
    char control;           // the byte, when there is no capability
};

// In the order of the key codes -1 .. -44.
const key_default keypad_defaults[KEYPAD_KEYS] = {
    {"kcuu1", false, 0}, {"kcud1", false, 0}, {"kcuf1", false, 0}, {"kcub1", false, 0},
    {nullptr, false, 16},                     // move-by-line: ^P
    {"kf7", false, 0},                        // move-by-word
    {nullptr, false, 4},                      // move-to-end-of-line: ^D
    {"kf8", false, 0},                        // move-by-character
    {nullptr, false, 1},                      // set-direction-forward: ^A
    {nullptr, false, 2},                      // set-direction-backward: ^B
    {"kf9", false, 0}, {"kf5", false, 0}, {"kf6", false, 0}, {"kf11", false, 0},
    {"kf12", false, 0}, {"kdch1", false, 0}, {"kich1", false, 0}, {"kf10", false, 0},
    {"kf1", false, 0},                        // gold
    {"kf2", false, 0}, {"kf3", false, 0}, {"kf4", false, 0},
    {"khome", true, 0},                       // open-line
    {"kf7", true, 0}, {"kend", true, 0}, {"kf8", true, 0}, {"knp", true, 0},
    {"kpp", true, 0}, {"kf9", true, 0}, {"kf5", true, 0}, {"kf6", true, 0},
    {"kf11", true, 0}, {"kf12", true, 0}, {"kdch1", true, 0}, {"kich1", true, 0},
    {"kf10", true, 0}, {"kf1", true, 0}, {"kf2", true, 0}, {"kf3", true, 0},
    {"kf4", true, 0},
    {"kcud1", true, 0},                       // return-to-spot
    {"kcuu1", true, 0},                       // mark-spot
    {"kcub1", true, 0},                       // scroll-right
    {"kcuf1", true, 0},                       // scroll-left
};
constexpr int GOLD_INDEX = 18;

void say(const std::string& text)
{
    teletype_put(text.c_str());
    teletype_newline();
}

[[noreturn]] void finish(void)
{
    teletype_end();
    terminate(0);
}

std::string ask(const std::string& question)
{
    char answer[ANSWER_SIZE] = "";
    int length = read_input_line(question.c_str(), answer, sizeof answer, true);
    teletype_clear_row();
    teletype_put(question.c_str());
    teletype_put(answer);
    teletype_newline();
    return length > 0 ? std::string(answer, static_cast<size_t>(length)) : std::string();
}

// A decimal number of at most four digits; false for anything else.
bool read_count(const std::string& text, int* value)
{
    if (text.empty() || text.size() > 4)
        return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    *value = n;
    return true;
}

// The error text of the system for path, as perror shows it.
void say_error(const std::string& path, int error)
{
    say(path + ": " + strerror(error));
}

// Bytes as a person reads them: ESC, ^X for a control byte, the others as
// they are, with blanks between.
std::string shown_bytes(const char* bytes, int length)
{
    std::string text;
    for (int i = 0; i < length; i++) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (!text.empty())
            text += ' ';
        if (b == 27) {
            text += "ESC";
        } else if (b < 32 || b == 127) {
            text += '^';
            text += static_cast<char>(b == 127 ? '?' : b + '@');
        } else if (b >= 128) {
            char code[8];
            snprintf(code, sizeof code, "<%02x>", b);
            text += code;
        } else {
            text += static_cast<char>(b);
        }
    }
    return text;
}

// The names of the "*.kq" files of the directory, without ".kq", sorted.
std::vector<std::string> configuration_names(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        if (fnmatch("*.kq", entry->d_name, 0) == 0)
            names.push_back(std::string(entry->d_name, strlen(entry->d_name) - 3));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Reads one key's bytes raw: up to a carriage return, or 16 bytes.
std::string read_key_bytes(void)
{
    std::string bytes;
    while (bytes.size() < static_cast<size_t>(KEY_BYTES)) {
        int c = con_read_key();
        if (c < 0)
            continue; // the screen changed size: the dialogue goes on
        if (c == 13)
            break;
        bytes += static_cast<char>(c);
    }
    return bytes;
}

// Copies the first 19 lines of source into out, each whole however long.
void copy_terminal_strings(FILE* source, FILE* out)
{
    int lines = 0;
    int c;
    while (lines < SOURCE_LINES && (c = getc(source)) != EOF) {
        putc(c, out);
        if (c == '\n')
            lines++;
    }
}

} // namespace

std::string configuration_key_line(const char* bytes, int length)
{
    std::string line;
    for (int i = 0; i < length; i++) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if ((b >= 32 && b <= 127) || b == 27) {
            line += static_cast<char>(b);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "%c%03d", BYTE_ESCAPE, b);
            line += escaped;
        }
    }
    return line;
}

int wizard_default_key(int index, const char* terminal, const char* gold, int gold_length,
                       char* out, int size)
{
    if (index < 0 || index >= KEYPAD_KEYS || size < 2)
        return 0;
    const key_default& d = keypad_defaults[index];
    if (!d.capability) {
        out[0] = d.control;
        return 1;
    }
    int prefix = d.gold ? gold_length : 0;
    if (d.gold && gold_length <= 0)
        return 0;
    if (prefix >= size)
        return 0;
    int length = terminfo_key_string(terminal, d.capability, out + prefix, size - prefix);
    if (length <= 0 || prefix + length > KEY_BYTES)
        return 0;
    if (prefix > 0)
        memcpy(out, gold, static_cast<size_t>(prefix));
    return prefix + length;
}

void run_configuration_wizard(const char* configuration_path)
{
    std::string path = configuration_path;
    size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    std::string source_default = dot == std::string::npos ? "vt100" : file.substr(0, dot);
    const char* terminal = getenv("TERM");

    teletype_begin();
    std::vector<std::string> names = configuration_names(directory);
    if (names.empty()) {
        say("I can't find any .kq files to copy commands from.");
        finish();
    }
    say("The following configuration files already exist:");
    say("");
    for (const std::string& name : names)
        say(name);
    say("");

    std::string source = ask("Which one do you want to copy terminal control strings from?[" +
                             source_default + "] ");
    if (source.empty())
        source = source_default;
    std::string source_path = directory + source + ".kq";
    FILE* in = fopen(source_path.c_str(), "r");
    if (!in) {
        int error = errno;
        say("I can't open that .kq file for some reason.");
        say_error(source_path, error);
        finish();
    }

    std::string new_path;
    for (;;) {
        std::string name = ask("What name do you want for the new configuration file?"
                               "[abort program] ");
        if (name.empty()) {
            fclose(in);
            finish();
        }
        new_path = directory + name + ".kq";
        struct stat status;
        if (stat(new_path.c_str(), &status) != 0)
            break;
        std::string yes = ask("That file already exists, do you want to supersede it?[no] ");
        if (!yes.empty() && strchr("YyTt1", yes[0]))
            break;
    }
    FILE* out = fopen(new_path.c_str(), "w");
    if (!out) {
        int error = errno;
        fclose(in);
        say("Unable to create '" + new_path + "'.");
        say_error(new_path, error);
        finish();
    }
    copy_terminal_strings(in, out);
    fclose(in);

    // Every key code has room for a string, and keys and pairs together
    // for 160 entries: larger counts are asked again.
    int additional = 0;
    for (;;) {
        std::string answer = ask("How many additional keys (besides the keypad) do you want "
                                 "to define?[0] ");
        if (answer.empty() || (read_count(answer, &additional) &&
                               additional <= MOST_KEYS - KEYPAD_KEYS)) {
            if (answer.empty())
                additional = 0;
            break;
        }
    }
    int key_count = KEYPAD_KEYS + additional;
    int pairs = 0;
    for (;;) {
        std::string answer = ask("How many duplication keys do you want to define?[0] ");
        if (!read_count(answer, &pairs))
            pairs = 0;
        if (key_count + pairs <= MOST_ENTRIES)
            break;
    }
    fprintf(out, "%d\n", key_count);

    say("If you make a mistake after you've started entering a key,");
    say("press control-C and hit RETURN.");
    say("");
    say("If you press control-C and hit RETURN before you've pressed any other keys,");
    say("the program will abort.");
    say("");

    std::vector<std::string> keys;
    while (static_cast<int>(keys.size()) < key_count) {
        int index = static_cast<int>(keys.size());
        char fallback[KEY_BYTES + 1];
        const std::string* gold = keys.size() > GOLD_INDEX ? &keys[GOLD_INDEX] : nullptr;
        int fallback_length =
            wizard_default_key(index, terminal, gold ? gold->data() : nullptr,
                               gold ? static_cast<int>(gold->size()) : 0, fallback,
                               sizeof fallback);
        std::string question = std::string("Press the '") + key_name(-(index + 1)) +
                               "' key, and then hit RETURN: ";
        if (fallback_length > 0)
            question += "[" + shown_bytes(fallback, fallback_length) + "] ";
        teletype_put(question.c_str());
        teletype_flush();
        std::string bytes = read_key_bytes();
        teletype_newline();
        if (bytes.empty()) {
            if (fallback_length > 0) {
                keys.push_back(std::string(fallback, static_cast<size_t>(fallback_length)));
                continue;
            }
            say("That key didn't generate any characters, use some other key.");
            continue;
        }
        if (bytes == "\003") {
            fclose(out);
            say("Program aborted.");
            finish();
        }
        if (bytes.back() == '\003')
            continue;
        keys.push_back(bytes);
    }

    std::vector<std::string> duplications;
    for (int i = 0; i < pairs; i++) {
        teletype_put("Press a duplication key, then the previously mapped key:");
        teletype_flush();
        std::string pair;
        while (pair.size() < 2) {
            int c = con_read_key();
            if (c >= 0)
                pair += static_cast<char>(c);
        }
        teletype_newline();
        duplications.push_back(pair);
    }

    for (const std::string& key : keys)
        fprintf(out, "%s\n", configuration_key_line(key.data(), static_cast<int>(key.size())).c_str());
    if (pairs > 0) {
        fprintf(out, "%d\n", pairs);
        for (const std::string& pair : duplications)
            fprintf(out, "%s\n", configuration_key_line(pair.data(), 2).c_str());
    }
    bool written = fclose(out) == 0;
    teletype_newline();
    if (!written)
        say("Unable to create '" + new_path + "'.");
    else
        say("The new configuration file (" + new_path + ") is complete.");
    finish();
}
