// The base layer: what every other layer stands on and nothing in it knows
// about text, windows or the screen.  Memory (allocate / release and the
// out-of-memory end), the one way the program ends and the fatal path of a
// broken invariant, the message queue every layer posts to, the byte escape
// of configuration lines, writing every byte to a descriptor, and the
// string sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Constants

// KQ_ASSERT(condition) states what cannot happen.  In a checking build
// (KQ_CHECKS) a false condition ends the program through check_failed; in
// any other it is not evaluated.
#if KQ_CHECKS
#define KQ_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : assertion_failed(#condition, __FILE__, __LINE__))
#else
#define KQ_ASSERT(condition) static_cast<void>(sizeof(condition))
#endif

constexpr unsigned char BYTE_ESCAPE = 29; // GS: followed by three decimal digits, in
                                          // configuration lines, settings and journals
constexpr int NAME_SIZE = 512;            // size of the editor's file name buffers
constexpr size_t POOL_ARENA_BYTES = size_t(256) << 10; // the smallest shared arena of a pool

// ---------------------------------------------------------------------------
// Records

// The head of an arena of the memory pool: the region mapped in one piece
// from the system, its blocks following this record.
struct pool_arena {
    pool_arena* next; // following arena (the list is circular through the pool's head)
    pool_arena* prev; // preceding arena
    size_t bytes;     // size of the region, this record included
    size_t spare;     // keeps the blocks after the record aligned to two words
};

// What a free block of the pool begins with; the pool's sentinel is one.
struct pool_links {
    size_t header; // size and flags (the sentinel: size 0, in use)
    char* next;    // following free block
    char* prev;    // preceding free block
};

// A memory pool (pool.cpp): arenas from the system, blocks with boundary
// tags, one free list searched by next fit.  All zero is a pool that sets
// itself up at its first allocation, with arenas of POOL_ARENA_BYTES.
struct memory_pool {
    size_t arena_bytes;  // the smallest shared arena (a multiple of the page size)
    pool_arena arenas;   // head of the arena list (holds no blocks)
    pool_links sentinel; // head of the free list (holds no bytes)
    char* rover;         // the free block where the next search starts, or
                         // the sentinel when no block is free
    size_t mapped;       // bytes of every arena
    size_t in_use;       // bytes of the blocks in use, their headers counted
    size_t shared_limit; // the largest request a shared arena serves; larger
                         // ones get an arena of their own
};

// The base layer's own state.
struct base_state {
    long long memory_limit;   // bytes memory_allows grants at most (tests); 0: none
    signed char largest_char; // no one-character string compares greater (start-up
                              // finds it)
};

// One key of the sort: its bytes.
struct sort_key {
    const char* bytes; // length bytes; may be null when length is 0
    int length;        // bytes of the key
};

// ---------------------------------------------------------------------------
// Operations

// memory.cpp: every allocation of editor data.  allocate never returns
// without memory: when the system refuses, the program ends with a message.
// The blocks come from the editor's memory pool, or from the C library's
// allocator when the program is built for the address sanitizer (so that
// it sees every block: leaks, overruns, use after release) or chose it.
void* allocate(size_t bytes);
void release(void* block);
size_t allocated_size(const void* block); // usable bytes of a block from allocate
// From now on allocate and release use the C library's allocator; only
// before the first allocation (false, nothing changed, after it).
bool use_system_allocator(void);
bool system_allocator_in_use(void);
memory_pool* editor_pool(void); // the pool allocate uses
char* copy_string(const char* text); // allocate + copy incl. NUL
// Copies text into a NAME_SIZE buffer; false (buffer unchanged) if too long.
bool copy_name(char* to, const char* text);
// Whether `bytes` more can be allocated and still leave room: within half
// of what the system has available (and the process may map), and within
// base.memory_limit when that is set.  Commands that would grow the text
// by a count ask first, so that a huge count fails as a command.
bool memory_allows(long long bytes);
// The part of memory_allows that depends on nothing outside the program
// (base.memory_limit alone), so that a replay decides as the edit did.
bool memory_within_limit(long long bytes);
// Bytes of editor data allocated and not yet released (with the block
// overhead of the allocator in use): what work may compare before and after.
long long memory_in_use(void);
// Asks for huge pages for the whole 2 MB pages inside a block about to be
// filled at once: fewer page faults.  A hint; a refusal changes nothing.
void advise_huge_pages(void* block, size_t bytes);

// pool.cpp: a memory pool.  pool_allocate never returns without memory
// (the system refusing an arena ends the program through out_of_memory);
// its blocks are 8-byte aligned.  A request above
// pool_largest_shared_request gets an arena of its own, which goes back to
// the system when the block is released (and raises that limit, 4 MB at
// first, to its size, up to 16 MB).
void pool_init(memory_pool* pool, size_t arena_bytes);
void* pool_allocate(memory_pool* pool, size_t bytes);
void pool_release(memory_pool* pool, void* block); // null: nothing
size_t pool_block_size(const void* block);          // usable bytes of a block
size_t pool_largest_shared_request(const memory_pool* pool);
// Every arena back to the system: every block of the pool is gone.
void pool_free_all(memory_pool* pool);
// Walks every block of every arena and the free list; the first broken
// rule it finds (null: none).
const char* pool_check(memory_pool* pool);

// exit.cpp: the one way the program ends.  terminate and fatal_exit first
// put the terminal back through the hooks the display hands down.
[[noreturn]] void terminate(int status);
// Restores the terminal, then prints message on standard output and ends
// the program: the message must not vanish with the editor's screen.
[[noreturn]] void fatal_exit(const char* message, int status);
// The same for a broken invariant, which aborts instead (main installs it
// as the fatal handler of the checks).
[[noreturn]] void fatal_abort(const char* message);
[[noreturn]] void out_of_memory(void);
// leave_screen puts the cursor where a message printed after the editor
// belongs (out of memory); restore gives the terminal its settings back.
void set_exit_hooks(void (*leave_screen)(void), void (*restore)(void));
// What the journal does on every end but a normal one (terminate(0)):
// mark the key being carried out, so that a recovery can stop before it.
void set_fatal_note(void (*note)(void));

// fatal.cpp: the fatal path of a broken invariant.  Ends the program
// through the fatal handler with "Invariant broken: " and what; the handler
// restores the terminal, prints and aborts.  Until one is set (tests), the
// message goes to standard error before the abort.
[[noreturn]] void check_failed(const char* what);
[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);
// handler must not return; null: back to printing on standard error.
void set_fatal_handler(void (*handler)(const char* message));

// escape.cpp: the byte escape of configuration lines (bytes 0-32 and
// 128-255 as BYTE_ESCAPE and "%03d").
std::string escape_bytes(const char* bytes, size_t length);
// What is printed outside the screen (the messages of the ways out) in
// the form the screen shows text in, so that no name or text from outside
// reaches the terminal as control bytes: its line ends ("\n", "\r\n")
// stay, every line goes through the form the display hands down
// (set_printable_form); until it does, every byte but 32-126 is "?".
std::string printable_text(const char* text);
void set_printable_form(std::string (*form)(const char* text, size_t length));

// write_bytes.cpp: every byte to a descriptor, retrying partial writes and
// interruptions; false when the system refuses (errno says why, EIO when a
// write wrote nothing).  Safe in a signal handler.
bool write_every_byte(int fd, const char* bytes, size_t length);

// messages.cpp: the message queue that every layer posts to and the
// display shows (msg_show), and the bell rung through the display's.
void msg_queue(const char* text);
// msg_queue of a formatted text (cut to a screen-sized message).
void msg_queuef(const char* format, ...) __attribute__((format(printf, 1, 2)));
int msg_queued_count(void);
const char* msg_queued_text(int index); // null beyond the queue
void msg_drop(int n);                   // the first n messages leave the queue
void msg_clear(void);                   // every message leaves the queue
void set_bell(void (*ring)(void));
void ring_bell(void);

// sort.cpp: the sort used by SORT and by wildcard expansion, by byte-string
// comparison (unsigned bytes; a key that is a prefix of another comes
// first), stable, n log n comparisons in every case.  sort_keys answers
// the keys' indices in sorted order, ascending or descending, equal keys in
// the order given (the array is the caller's to release); sort_strings
// sorts NUL-terminated strings in place, ascending (the slot after the
// last, which callers keep free, is not touched).
int* sort_keys(const sort_key* keys, int count, bool descending);
void sort_strings(char** strings, int count);

// The layer as the program starts: no memory limit, the largest character
// the byte 255, no message queued.
void reset_base_state(void);

// ---------------------------------------------------------------------------
// Globals

extern base_state base;
