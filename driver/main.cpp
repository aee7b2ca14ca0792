// Entry point: start-up in the documented order, then the file loop.
#include "driver/driver.h"
#include "buffer/buffer.h"
#include "commands/commands.h"
#include "display/display.h"
#include "files/files.h"
#include "keyboard/keyboard.h"
#include "editing/editing.h"
#include "journal/journal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Writes the bookmarks of every window of the file just edited (what could
// not be written is shown), then frees every window.
static void free_windows(void)
{
    windows_close_all();
    msg_show_queued();
}

// The key definitions in force as the numbers of the settings file's
// "ndefined=" section: the count, then per definition its key, its length
// and its steps.
static std::string definition_numbers(void)
{
    std::string steps;
    int count = 0;
    char text[32];
    for (const key_definition* d = def_first(); d; d = d->next, count++) {
        snprintf(text, sizeof text, " %x %d", static_cast<unsigned char>(d->key), d->length);
        steps += text;
        for (int i = 0; i < d->length; i++) {
            snprintf(text, sizeof text, " %x %x", static_cast<unsigned char>(d->keys[i]),
                     static_cast<unsigned>(d->counts[i]));
            steps += text;
        }
    }
    return std::to_string(count) + steps;
}

// A new journal for the file just read: every parameter in the settings
// file's form, the tab setup and the key definitions in force, so that a
// replay starts from them whatever the settings file says by then (or an
// earlier file of the run changed), and the file itself.
static void start_journal(const char* name, int kind)
{
    text_block settings;
    init_text_block(&settings);
    for (int i = 0; i < parameter_count; i++) {
        const parameter_row& row = parameter_table[i];
        if (!row.setting_key || row.kind == VALUE_TAB_SETUP || row.kind == VALUE_KEYS)
            continue;
        std::string line = std::string(row.setting_key) + parameter_setting_text(i);
        insert_line_after(new_line_text(line.data(), static_cast<int>(line.size())),
                          settings.lines.prev);
    }
    journal_open(get_default_journal(), name, &settings);
    clear_text_block(&settings);
    const tab_setup& tabs = parameters.tab_setups[parameters.current_tab_setup];
    journal_note_tabs(tabs.name, tabs.ruler, tabs.extent);
    journal_note_definitions(definition_numbers());
    journal_note_file(0, name, kind, editing.initial_line, editing.initial_offset, false);
}

// The file specification that "-m" takes the further windows' files from,
// while one file is being edited.
static char* further_spec;
static int further_spec_size;

// The next file of the file specification for a window of its own; false
// when there is none (and then "-m" is over).  The File prompt is held
// back while it is asked for.
static bool further_file(char* name)
{
    // A further window's own options: none but "-m".
    file_spec_options options = {};
    options.multi = true;
    options.kind = KIND_TEXT;
    suppress_prompt(1);
    bool found = next_file_specification(further_spec, further_spec_size, name, &options);
    suppress_prompt(0);
    if (!found)
        clear_multi_window();
    return found;
}

// Keeps what the queue says about files that could not be read, for the
// end of a "-1" run.
static void keep_why_unread(void)
{
    for (int i = 0; i < msg_queued_count(); i++) {
        driver.unread += msg_queued_text(i);
        driver.unread += '\n';
    }
}

// Whether the file specification may still name a file: words are left,
// or a list file or pattern has not said that it is used up.
static bool more_may_follow(const char* spec)
{
    for (const char* p = spec; *p; p++)
        if (!is_blank(*p))
            return true;
    return (file_specs.source_kind == SOURCE_LIST || file_specs.source_kind == SOURCE_MATCHES) &&
           !file_specs.source_done;
}

// What the loader said about a file it could not read is shown now, before
// the next file or the File prompt, and kept for the end of a "-1" run.
// It waits for a key where the next file's window could cover it: always
// but in a "-1" run that has no file left (which says it again as it
// ends) and in a replay, which takes no key for it.
static void show_why_unread(const file_spec_options* flags, const char* spec)
{
    keep_why_unread();
    set_message_wait(!flags->recover && (file_specs.prompt_mode != 2 || more_may_follow(spec)));
    msg_show_queued();
    set_message_wait(false);
}

// Reads one file into a fresh buffer and edits it; false when it could not
// be read (the loader has said why).  A recovered file is read as the
// journal recorded it.
static bool edit_file(char* name, file_spec_options* flags, char* spec, int spec_size)
{
    set_journal_test(flags->test ? 1 : 0);
    strip_quotes(name);
    expand_home(name);
    line_record* head = new_head();
    set_message_wait(false);
    window_file file;
    // A recovered file is read as the journal recorded it.
    if (journal_load_window(name, head, flags->kind, NAME_SPECIFIED, &file) == LOAD_FAILED) {
        free_line_list(head);
        show_why_unread(flags, spec);
        return false;
    }
    int window = win_open_first(head, name, file.kind, file.is_directory != 0);
    window_take_file(window, &file);
    if (file.bookmark[0]) {
        set_initial_line(file.bookmark_line);
        set_initial_offset(file.bookmark_offset);
    }
    // A replayed file starts where the recorded run started it.
    if (const journal_file* recorded = journal_last_loaded()) {
        set_initial_line(recorded->start_line);
        set_initial_offset(recorded->start_offset);
    }
    if (!flags->recover)
        start_journal(name, file.kind);
    set_message_wait(true);
    further_spec = spec;
    further_spec_size = spec_size;
    editing_loop(name, driver.multi_window ? further_file : nullptr);
    if (abandon_requested())
        abandon_file_specifications();
    free_windows();
    // The edit ended with EXIT, QUIT or ABORT: nothing is left to recover.
    // A test replay leaves its journal as it is.
    if (!flags->test)
        journal_close_clean();
    journal_forget_recorded();
    return true;
}

// The file loop: one file after another until the file specifications
// (and the File prompt) yield no more.
[[noreturn]] static void edit_each_file(const std::string& joined)
{
    std::vector<char> spec(joined.begin(), joined.end());
    spec.resize(spec.size() + 1 < 1024 ? 1024 : spec.size() + 1, '\0');
    int spec_size = static_cast<int>(spec.size());
    add_prompt_history("File", spec.data());
    file_spec_options flags = {};
    char name[NAME_SIZE] = "";
    for (;;) {
        // "-m" lasts while the driver keeps it: a further window that finds
        // no file, or ABORT, clears it.
        flags.multi = driver.multi_window;
        bool found = next_file_specification(spec.data(), spec_size, name, &flags);
        driver.multi_window = flags.multi;
        if (!found) {
            // A "-1" run that could not read a file says so and fails.
            keep_why_unread();
            term_end();
            if (file_specs.prompt_mode == 2 && !driver.unread.empty())
                end_with_report(driver.unread, 1);
            terminate(0);
        }
        if (!edit_file(name, &flags, spec.data(), spec_size)) {
            // A replay whose file cannot be read would only be started
            // again on the same file, for ever.  It ends here, with the
            // reason, and the journal stays as it is for another try.
            if (flags.recover) {
                term_end();
                end_with_report(driver.unread + "Nothing was replayed from the journal " +
                                    replay.path + ".\n",
                                1);
            }
            continue;
        }
        if (!flags.test)
            flags.recover = false;
        flags.kind = KIND_TEXT;
        term_set_region(1, display.rows);
    }
}

int main(int argc, char** argv)
{
    reset_all_state();
    // A harness may give the editor less memory than the system has (its
    // own limit on the process): a count whose text would need more fails
    // as a command.
    if (const char* limit = getenv("KQ_MEMORY_LIMIT"))
        base.memory_limit = atoll(limit);
    parameters.locale_utf8 = locale_is_utf8();
    apply_text_encoding();
    // A closed output pipe is a failed save, not the end of the edit.
    ignore_broken_pipes();
    set_fatal_handler(fatal_abort);
    if (wants_version(argc, argv)) {
        print_version();
        return 0;
    }
    if (!find_largest_char(&base.largest_char)) {
        printf("I was unable to determine the largest Char value.\n");
        return 0;
    }
    set_program_path(program_directory_path(argc > 0 ? argv[0] : nullptr).c_str());
    startup_plan plan = plan_startup(argc, argv, get_program_path());
    std::string refused;
    int asked = check_command_line(argc, argv, plan.first_specification, &refused);
    if (asked == COMMAND_LINE_USAGE) {
        print_usage(stdout);
        return 0;
    }
    if (asked == COMMAND_LINE_REFUSED) {
        fprintf(stderr, "kq: unknown option '%s' (a file of that name: ./%s)\n\n",
                refused.c_str(), refused.c_str());
        print_usage(stderr);
        return 2;
    }
    char settings_file[NAME_SIZE];
    set_settings_storable(plan.settings_storable);
    start_display(plan, settings_file);
    set_settings_file(settings_file);
    read_settings_file(-1);
    for (int i = plan.first_specification; i < argc; i++)
        if (strcmp(argv[i], "-z") == 0)
            run_configuration_wizard(plan.configuration_file.c_str());
    edit_each_file(join_arguments(argc, argv, plan.first_specification));
}
