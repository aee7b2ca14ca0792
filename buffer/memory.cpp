// Allocation of all editor data.  For now a thin layer over the C library;
// the arena pool replaces the body of these two functions without touching
// callers.  allocate never returns without memory: running out ends the
// program with the out-of-memory message.
#include "buffer/buffer.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

void* allocate(size_t bytes)
{
    void* block = malloc(bytes ? bytes : 1);
    if (!block)
        out_of_memory();
    return block;
}

void release(void* block)
{
    free(block);
}

size_t allocated_size(const void* block)
{
    return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
}

char* copy_string(const char* text)
{
    size_t length = strlen(text);
    char* copy = static_cast<char*>(allocate(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

bool copy_name(char* to, const char* text)
{
    size_t length = strlen(text);
    if (length >= static_cast<size_t>(NAME_SIZE))
        return false;
    memmove(to, text, length + 1);
    return true;
}
