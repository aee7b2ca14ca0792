// The journal: every key taken from the keyboard is recorded, and an
// interrupted edit is replayed from the recorded keys.
#pragma once

// ---------------------------------------------------------------------------
// Operations

// journal.cpp: what the keystroke source asks of the journal.  journal_next
// answers false once the journal being replayed is exhausted (and replay has
// ended); a recorded key may carry any count, 0 and negative ones included.
void journal_put(signed char key, int count);
bool journal_next(signed char* key, int* count);
bool journal_replaying(void);
