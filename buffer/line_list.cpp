// Line lists and text blocks: linking, unlinking, freeing, and the small
// constructors every other subsystem uses.  Lists are unlinked line by line
// before each line is released, so a list is consistent at every step.
#include "buffer/buffer.h"

#include <cstring>

// Keeps text as circular doubly linked lists closed by a head record that carries no text. An
// empty list is a head linked to itself, so inserting and unlinking need no null checks. A text
// block embeds its head, while new_head allocates one. Lines are built, linked and later freed
// here, and a line must be unlinked before free_line gets it. The stored line_count is separate
// from the links, and linking or unlinking does not update it.
const named_block named_blocks[NAMED_BLOCK_COUNT] = {
    {"search", 's', 1, &model.search_buffer}, {"paste", 'p', 2, &model.paste_buffer},
    {"line", 'l', 4, &model.line_buffer},     {"word", 'w', 8, &model.word_buffer},
    {"char", 'c', 16, &model.char_buffer},
};

void reset_named_blocks(void)
{
    for (const named_block& named : named_blocks)
        reset_text_block(named.block);
}

line_record* new_line(void)
{
    line_record* line = static_cast<line_record*>(allocate(sizeof(line_record)));
    line->next = line->prev = line;
    line->length = 0;
    line->flags = 0;
    line->text = nullptr;
    return line;
}

// Copies the text and adds a NUL. A length of zero or less gives a line with null text and no
// ownership flag.
line_record* new_line_text(const char* text, int length)
{
    line_record* line = new_line();
    if (length > 0) {
        line->text = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
        memcpy(line->text, text, static_cast<size_t>(length));
        line->text[length] = '\0';
        line->length = length;
        line->flags = LINE_OWNS_TEXT;
    }
    return line;
}

line_record* new_head(void)
{
    return new_line();
}

// Does not touch the neighbours' links. The two forget calls run first, while the record is intact
// and before the allocator can reuse its address. A record flagged LINE_IN_SLAB is not released
// singly, though text it owns still is.
void free_line(line_record* line)
{
    forget_line_columns(line);
    forget_numbered_line(line);
    if ((line->flags & LINE_OWNS_TEXT) && line->text)
        release(line->text);
    if (!(line->flags & LINE_IN_SLAB))
        release(line);
}

// Overwrites the line's own links, so it must not still be in another list. after->next is read
// before it is replaced.
void insert_line_after(line_record* line, line_record* after)
{
    line->next = after->next;
    after->next->prev = line;
    after->next = line;
    line->prev = after;
}

void unlink_line(line_record* line)
{
    line->prev->next = line->next;
    line->next->prev = line->prev;
}

void empty_line_list(line_record* head)
{
    while (head->next != head) {
        line_record* line = head->next;
        unlink_line(line);
        free_line(line);
    }
}

void free_line_list(line_record* head)
{
    empty_line_list(head);
    free_line(head);
}

void init_text_block(text_block* block)
{
    block->line_count = 0;
    block->direction = 1;
    block->lines.next = block->lines.prev = &block->lines;
    block->lines.length = 0;
    block->lines.flags = 0;
    block->lines.text = nullptr;
}

void reset_text_block(text_block* block)
{
    // A null link means the head was never initialised, as in zeroed storage, and walking it would
    // dereference null.
    if (block->lines.next)
        clear_text_block(block);
    init_text_block(block);
}

text_block* clear_text_block(text_block* block)
{
    empty_line_list(&block->lines);
    block->line_count = 0;
    return block;
}

// Copies the half-open range from..to: 3 and 7 take bytes 3 to 6. An empty or reversed range
// appends a line without text. line_count stays unchanged.
void append_piece(text_block* block, const line_record* line, int from, int to)
{
    line_record* piece = to - from < 1 ? new_line()
                                       : new_line_text(line->text + from, to - from);
    insert_line_after(piece, block->lines.prev);
}

void set_block_text(const char* string, text_block* block)
{
    // The old lines are freed before string is read, so string must not point into them.
    clear_text_block(block);
    size_t length = strlen(string);
    if (length == 0)
        return;
    insert_line_after(new_line_text(string, static_cast<int>(length)), &block->lines);
    block->line_count = 1;
    block->direction = 1;
}

void give_line_text(line_record* line, const char* text, int length)
{
    // The copy is made before the old text is released, so text may point into the line's present
    // text.
    char* own = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
    if (length > 0)
        memcpy(own, text, static_cast<size_t>(length));
    own[length] = '\0';
    forget_line_columns(line);
    if (line->flags & LINE_OWNS_TEXT)
        release(line->text);
    line->text = own;
    line->length = length;
    line->flags |= LINE_OWNS_TEXT;
}

int count_lines(const line_record* head)
{
    int count = 0;
    for (const line_record* line = head->next; line != head; line = line->next)
        count++;
    return count;
}

int buffer_format(const line_record* head)
{
    return head->flags & FORMAT_FLAGS;
}

void set_buffer_format(line_record* head, int format)
{
    // Replaces only the format bits; other head flags survive, and stray bits in format are
    // dropped.
    head->flags = (head->flags & ~FORMAT_FLAGS) | (format & FORMAT_FLAGS);
}

// A failed motion or command stops a key definition being played back.
// The playback lives above this layer, so it registers its handler here.
static void (*failure_handler)(void);

void set_failure_handler(void (*handler)(void))
{
    failure_handler = handler;
}

void note_failure(void)
{
    if (failure_handler)
        failure_handler();
}

// Answers 0 for the same line, 1 when line comes after from, -1 when before, and 2 when limit
// steps do not settle it. Both must be in head's list; the head counts as after every line.
int side_of_line(const line_record* from, const line_record* line, const line_record* head,
                 int limit)
{
    if (line == from)
        return 0;
    if (line == head)
        return 1;
    if (from == head)
        return -1;
    const line_record* forward = from;
    const line_record* backward = from;
    // Walking both ways at once bounds the cost by the nearer of line and the list's ends.
    // Reaching the head one way proves line lies the other way: in A B C D E, from D to A, the
    // second forward step meets the head and gives -1.
    for (int step = 0; step < limit; step++) {
        forward = forward->next;
        if (forward == line)
            return 1;
        if (forward == head)
            return -1;
        backward = backward->prev;
        if (backward == line)
            return -1;
        if (backward == head)
            return 1;
    }
    return 2;
}
