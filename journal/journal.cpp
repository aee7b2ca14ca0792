// The journal (placeholder, replaced when the journal lands): nothing is
// recorded and nothing is ever replayed.
#include "journal/journal.h"

void journal_put(signed char, int) {}

bool journal_next(signed char*, int*)
{
    return false;
}

bool journal_replaying(void)
{
    return false;
}
