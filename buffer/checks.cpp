// Invariant checks of the data model.  The checks answer what is wrong
// instead of acting on it, so that tests can ask for them and the editing
// loop can run them after every key in a checking build (KQ_CHECKS); they
// walk each list once.  A fault found ends the program through check_failed
// of the base layer.
#include "buffer/buffer.h"

#include <cstdarg>
#include <cstdio>

namespace {

char description[256]; // what the last failed check found

const char* describe(const char* format, ...) __attribute__((format(printf, 1, 2)));

const char* describe(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(description, sizeof description, format, arguments);
    va_end(arguments);
    return description;
}

const char* check_line(const line_record* line, int index)
{
    if (line->next->prev != line)
        return describe("line %d: next->prev is not the line", index);
    if (line->length < 0)
        return describe("line %d: negative length %d", index, line->length);
    if (line->length > 0 && !line->text)
        return describe("line %d: %d bytes but no text", index, line->length);
    if ((line->flags & LINE_OWNS_TEXT) && line->text && line->text[line->length] != '\0')
        return describe("line %d: no NUL after its own text", index);
    if (line->flags & ~(LINE_OWNS_TEXT | LINE_MARKED | LINE_IN_SLAB | LINE_CR_END))
        return describe("line %d: unknown flags %#x", index, line->flags);
    return nullptr;
}

} // namespace

// A walk that finds every line's next->prev to be the line cannot run into
// a loop that leaves out the head, so it ends.
const char* check_line_list(const line_record* head, const checked_position* positions,
                            int count)
{
    if (!head)
        return describe("no list head");
    if (head->next->prev != head)
        return describe("the head's next->prev is not the head");
    bool found[MAX_CHECKED_POSITIONS] = {};
    if (count > MAX_CHECKED_POSITIONS)
        count = MAX_CHECKED_POSITIONS;
    int index = 0;
    const line_record* line = head;
    do {
        if (line != head) {
            if (const char* fault = check_line(line, index))
                return fault;
        }
        for (int i = 0; i < count; i++)
            if (positions[i].line == line)
                found[i] = true;
        line = line->next;
        index++;
    } while (line != head);
    for (int i = 0; i < count; i++) {
        const checked_position& p = positions[i];
        if (!found[i])
            return describe("%s is not a line of the buffer", p.name);
        if (p.offset < -1 || p.offset > p.line->length)
            return describe("%s: offset %d outside its line of %d bytes", p.name, p.offset,
                            p.line->length);
    }
    return nullptr;
}

const char* check_text_block(const text_block* block)
{
    if (const char* fault = check_line_list(&block->lines, nullptr, 0))
        return fault;
    int lines = count_lines(&block->lines);
    if (lines != block->line_count)
        return describe("line_count %d, but %d lines", block->line_count, lines);
    return nullptr;
}

const char* check_named_blocks(void)
{
    for (const named_block& b : named_blocks) {
        const char* fault = check_text_block(b.block);
        if (!fault)
            continue;
        char found[sizeof description];
        snprintf(found, sizeof found, "%s", fault); // describe writes where fault is
        return describe("the %s buffer: %s", b.name, found);
    }
    return nullptr;
}
