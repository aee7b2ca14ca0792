// Regular expressions in text buffers, through the C library's GNU regex
// (re_compile_pattern and re_match, the global syntax options at 0, no
// translation table: bytes compare exactly whatever the mode letters say).
// A string is compiled when the recompile flag asks for it and the string
// differs from the one compiled last, so a command that searches many times
// compiles once.  A string the library refuses is reported each time a
// search takes it up, and matches nothing.  A regular expression never
// spans a line end; in Word mode each word of the string is a pattern of
// its own, matched against one text word.
#include "search/search.h"

#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>

namespace {

// One compiled pattern with its anchors and what a match must begin with.
struct pattern {
    re_pattern_buffer buffer; // the library's compiled form
    bool compiled;            // buffer holds a compiled pattern
    bool line_start;          // "^": only at offset 0 of a line
    bool line_end;            // "$": only where the match ends the line
    char* literal;            // own copy: bytes every match begins with; null: none
    int literal_length;
    char* required;           // own copy: bytes every match holds somewhere; null: none
    int required_length;
    bool first_bytes_known;   // buffer.fastmap flags every byte a match can begin with
};

struct regex_state {
    char* source;          // own copy of the string compiled last (first line of the block)
    int source_length;
    bool word;             // it was compiled as Word-mode patterns
    bool attempted;        // source and word describe the patterns below
    bool valid;            // every pattern compiled
    pattern character;     // the Character-mode pattern
    pattern words[MAX_WORD_PATTERNS];
    int word_count;
};

regex_state regex;

void free_pattern(pattern* p)
{
    if (p->compiled)
        regfree(&p->buffer); // also frees the fastmap
    release(p->literal);
    release(p->required);
    memset(p, 0, sizeof *p);
}

void free_patterns(void)
{
    free_pattern(&regex.character);
    for (int i = 0; i < regex.word_count; i++)
        free_pattern(&regex.words[i]);
    regex.word_count = 0;
    regex.valid = false;
}

void report_invalid(void)
{
    std::string text;
    text.reserve(static_cast<size_t>(regex.source_length) + 48);
    text += '\'';
    text.append(regex.source ? regex.source : "", static_cast<size_t>(regex.source_length));
    text += "' is not a valid regular expression.";
    post_search_message(text.c_str());
}

bool contains_pair(const char* text, int length, char first, const char* seconds)
{
    for (int i = 0; i + 1 < length; i++)
        if (text[i] == first && strchr(seconds, text[i + 1]))
            return true;
    return false;
}

// The ordinary characters the pattern begins with, as far as each is
// surely required: a character followed by "*" or "?" is not, one followed
// by "+" is and ends the run.  Any alternation makes the start unknown.
int literal_start(const char* text, int length, char* out)
{
    if (contains_pair(text, length, '\\', "|"))
        return 0;
    int count = 0;
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (strchr(".[\\^$*+?", c) || c == '\0')
            break;
        char next = i + 1 < length ? text[i + 1] : '\0';
        if (next == '*' || next == '?')
            break;
        out[count++] = c;
        if (next == '+')
            break;
    }
    return count;
}

// The longest run of ordinary characters that every match holds: outside
// groups and bracket expressions, each character not made optional by "*"
// or "?" (one followed by "+" is needed once, and ends the run).  An
// alternation outside groups makes it unknown.  Its length; the run is put
// in out.
int required_run(const char* text, int length, char* out)
{
    int best_start = 0, best_length = 0, start = 0, run = 0, depth = 0;
    auto end_run = [&]() {
        if (run > best_length) {
            best_start = start;
            best_length = run;
        }
        run = 0;
    };
    for (int i = 0; i < length;) {
        char c = text[i];
        if (c == '\\') {
            end_run();
            if (i + 1 < length && text[i + 1] == '|' && depth <= 0)
                return 0;
            if (i + 1 < length && text[i + 1] == '(')
                depth++;
            else if (i + 1 < length && text[i + 1] == ')')
                depth--;
            i += 2;
            continue;
        }
        if (c == '[') {
            end_run();
            i++;
            if (i < length && text[i] == '^')
                i++;
            if (i < length && text[i] == ']')
                i++;
            while (i < length && text[i] != ']') {
                if (text[i] == '[')
                    return 0; // a collating element or class: where it ends is not simple
                i++;
            }
            i++;
            continue;
        }
        char next = i + 1 < length ? text[i + 1] : '\0';
        if (strchr(".*+?^$", c) || c == '\0' || depth != 0 || next == '*' || next == '?') {
            end_run();
            i++;
            continue;
        }
        if (run == 0)
            start = i;
        run++;
        i++;
        if (next == '+')
            end_run();
    }
    end_run();
    if (best_length > 0)
        memcpy(out, text + best_start, static_cast<size_t>(best_length));
    return best_length;
}

// Takes the anchors off one pattern's text (in place) and compiles it.
bool compile_pattern(pattern* p, char* text, int length)
{
    memset(p, 0, sizeof *p);
    if (length >= 1 && text[0] == '^') {
        p->line_start = true;
        if (length >= 2 && text[1] == '^') {
            text[0] = '\\'; // a literal "^" at the line start
        } else {
            text++;
            length--;
        }
    }
    if (length >= 1 && text[length - 1] == '$') {
        p->line_end = true;
        if (length >= 3 && text[length - 2] == '$')
            text[length - 2] = '\\'; // a literal "$" at the line end
        else
            length--;
    }
    re_syntax_options = 0;
    const char* error = re_compile_pattern(text, static_cast<size_t>(length), &p->buffer);
    if (error) {
        regfree(&p->buffer);
        memset(&p->buffer, 0, sizeof p->buffer);
        return false;
    }
    p->compiled = true;
    // What a match begins with only narrows the positions tried; re_match
    // decides every match.
    char* literal = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    p->literal_length = literal_start(text, length, literal);
    if (p->literal_length > 0)
        p->literal = literal;
    else
        release(literal);
    char* required = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    p->required_length = required_run(text, length, required);
    if (p->required_length > 0)
        p->required = required;
    else
        release(required);
    bool back_reference = contains_pair(text, length, '\\', "123456789");
    p->buffer.fastmap = static_cast<char*>(malloc(256));
    if (p->buffer.fastmap && re_compile_fastmap(&p->buffer) == 0)
        p->first_bytes_known = !p->buffer.can_be_null && !back_reference;
    return true;
}

void compile_source(void)
{
    char* copy = static_cast<char*>(allocate(static_cast<size_t>(regex.source_length) + 2));
    if (regex.source_length > 0)
        memcpy(copy, regex.source, static_cast<size_t>(regex.source_length));
    regex.valid = true;
    if (!regex.word) {
        regex.valid = compile_pattern(&regex.character, copy, regex.source_length);
    } else {
        // Each space ends a word; the string's end ends the last one.
        copy[regex.source_length] = ' ';
        int start = 0;
        for (int i = 0; i <= regex.source_length && regex.word_count < MAX_WORD_PATTERNS; i++) {
            if (copy[i] != ' ')
                continue;
            pattern* p = &regex.words[regex.word_count++];
            if (!compile_pattern(p, copy + start, i - start))
                regex.valid = false;
            start = i + 1;
        }
    }
    release(copy);
    if (!regex.valid) {
        free_patterns();
        report_invalid();
    }
}

// re_match of p against length bytes; -2 reports the string.
int match_bytes(pattern* p, const char* text, int length)
{
    int m = re_match(&p->buffer, length > 0 ? text : "", length, 0, nullptr);
    if (m == -2)
        report_invalid();
    return m;
}

// Whether a nonempty match of p can begin at text[start] of a run that
// ends at end.
bool may_begin(const pattern* p, const unsigned char* text, int start, int end)
{
    if (p->literal)
        return end - start >= p->literal_length &&
               memcmp(text + start, p->literal, static_cast<size_t>(p->literal_length)) == 0;
    if (p->first_bytes_known)
        return start < end && p->buffer.fastmap[text[start]];
    return true;
}

const unsigned char* bytes_of(const line_record* line)
{
    return reinterpret_cast<const unsigned char*>(line->text);
}

// ---------------------------------------------------------------------------
// Character mode

int character_forward(const line_record* line, int offset)
{
    pattern* p = &regex.character;
    if (p->line_start && offset != 0)
        return 0;
    int rest = line->length - offset;
    const unsigned char* text = bytes_of(line);
    if (!may_begin(p, text, offset, line->length))
        return 0;
    int m = match_bytes(p, line->text + offset, rest);
    if (m <= 0)
        return 0;
    if (p->line_end && offset + m != line->length)
        return 0;
    return m;
}

// The longest run of bytes that ends at the position and that the pattern
// matches whole.
int character_backward(const line_record* line, int offset)
{
    pattern* p = &regex.character;
    if ((p->line_end && offset != line->length) || offset == 0)
        return 0;
    const unsigned char* text = bytes_of(line);
    // With the line-start anchor only a run from offset 0 can count.
    int shortest = p->line_start ? offset : 1;
    for (int s = offset; s >= shortest; s--) {
        if (!may_begin(p, text, offset - s, offset))
            continue;
        int m = match_bytes(p, line->text + offset - s, s);
        if (m == -2)
            return 0;
        if (m == s)
            return p->line_start && offset - s != 0 ? 0 : -s;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Word mode

// One pattern against one text word.
bool word_matches(pattern* p, const line_record* line, int start, int length)
{
    if (p->line_start && start != 0)
        return false;
    int m = match_bytes(p, line->text + start, length);
    if (m < 0)
        return false;
    return !p->line_end || start + m == line->length;
}

bool is_word_start(const line_record* line, int offset)
{
    const unsigned char* text = bytes_of(line);
    return offset < line->length && !is_word_delimiter(text[offset]) &&
           (offset == 0 || is_word_delimiter(text[offset - 1]));
}

bool is_word_end(const line_record* line, int offset)
{
    const unsigned char* text = bytes_of(line);
    return offset > 0 && !is_word_delimiter(text[offset - 1]) &&
           (offset == line->length || is_word_delimiter(text[offset]));
}

int words_forward(const search_target& target, const line_record* line, int offset)
{
    if (line == target.head || !is_word_start(line, offset))
        return 0;
    word_walk w = {&target, line, offset, 0};
    for (int i = 0; i < regex.word_count; i++) {
        int start = 0, length = 0;
        if (!next_text_word(&w, &start, &length) || !word_matches(&regex.words[i], w.line, start, length))
            return 0;
    }
    return w.count > 0x7fffffff ? 0x7fffffff : static_cast<int>(w.count);
}

int words_backward(const search_target& target, const line_record* line, int offset)
{
    if (!is_word_end(line, offset))
        return 0;
    word_walk w = {&target, line, offset, 0};
    for (int i = regex.word_count - 1; i >= 0; i--) {
        int start = 0, length = 0;
        if (!previous_text_word(&w, &start, &length) ||
            !word_matches(&regex.words[i], w.line, start, length))
            return 0;
    }
    return w.count > 0x7fffffff ? -0x7fffffff : -static_cast<int>(w.count);
}

} // namespace

void regex_prepare(const text_block* block)
{
    if (!search_tables.recompile)
        return;
    search_tables.recompile = false;
    const line_record* first = block ? block->lines.next : nullptr;
    bool empty = !first || first == &block->lines;
    const char* text = empty ? "" : first->text;
    int length = empty ? 0 : first->length;
    bool word = search_tables.word_mode;
    if (regex.attempted && regex.word == word && regex.source_length == length &&
        (length == 0 || memcmp(regex.source, text, static_cast<size_t>(length)) == 0)) {
        if (!regex.valid)
            report_invalid();
        return;
    }
    free_patterns();
    release(regex.source);
    regex.source = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    if (length > 0)
        memcpy(regex.source, text, static_cast<size_t>(length));
    regex.source[length] = '\0';
    regex.source_length = length;
    regex.word = word;
    regex.attempted = true;
    compile_source();
}

bool regex_usable(void)
{
    return regex.attempted && regex.valid;
}

int regex_match_at(search_target target, const line_record* line, int offset, bool end_mode,
                   bool word_mode)
{
    if (!regex_usable() || offset < 0 || offset > line->length)
        return 0;
    if (word_mode)
        return end_mode ? words_backward(target, line, offset) : words_forward(target, line, offset);
    if (line == target.head)
        return 0;
    return end_mode ? character_backward(line, offset) : character_forward(line, offset);
}

void regex_required_bytes(const char** required, int* length)
{
    const pattern* p = &regex.character;
    *required = p->required;
    *length = p->required ? p->required_length : 0;
}

void regex_character_hints(const char** literal, int* literal_length,
                           const unsigned char** first_bytes, bool* line_start, bool* line_end)
{
    const pattern* p = &regex.character;
    *literal = p->literal;
    *literal_length = p->literal ? p->literal_length : 0;
    *first_bytes = p->first_bytes_known ? reinterpret_cast<const unsigned char*>(p->buffer.fastmap)
                                        : nullptr;
    *line_start = p->line_start;
    *line_end = p->line_end;
}

void reset_regex_state(void)
{
    free_patterns();
    release(regex.source);
    regex.source = nullptr;
    regex.source_length = 0;
    regex.word = false;
    regex.attempted = false;
}
