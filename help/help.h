// Help: the help library viewer.  The library is a text file of topics
// (kq.hlp among the program's files), each a header line ("1 SET", a level
// and a keyword) and the text up to the next header; level 0 is the root,
// level 1 its subtopics and so on.  It is read into a tree at the first
// HELP and kept for the run.  The viewer shows the texts on the whole
// screen as a scrolling terminal, page by page, and asks for a subtopic at
// a prompt made of the topic path; it draws through the display's text
// view and reads through the keyboard, nothing else.
#pragma once

#include "keyboard/keyboard.h"

#include <string>

// ---------------------------------------------------------------------------
// Records

// One topic of the library.
struct help_topic {
    char* keyword;            // own copy; null for a root the file gives no header
    char* text;               // own copy of the topic's text, its line ends kept
    int text_length;          // bytes of text, at most HELP_TEXT_LIMIT
    help_topic* parent;       // the topic above; null for the root
    help_topic* first;        // its first subtopic, in file order; null: none
    help_topic* last;         // its last subtopic
    help_topic* next;         // the next subtopic of the same parent
};

// The library as read.
struct help_state {
    help_topic* root; // the tree; null until it was read
};

// ---------------------------------------------------------------------------
// Constants

constexpr int HELP_TEXT_LIMIT = 16383;   // bytes a topic's text holds; the rest is dropped
constexpr int HELP_KEYWORD_LIMIT = 127;  // characters a keyword holds
constexpr int HELP_ANSWER_SIZE = 512;    // the subtopic prompt's answer, its NUL included
constexpr char HELP_FILE_NAME[] = "kq.hlp";

// What match_subtopic answers.
enum : int {
    HELP_MATCH_ONE = 0,       // one subtopic agrees
    HELP_MATCH_NONE = 1,      // none does
    HELP_MATCH_AMBIGUOUS = 2, // the word ended while several agree
    HELP_MATCH_UNDECIDED = 3, // four characters agree with several: the word is used up
};

// What read_help_library answers.
enum : int {
    HELP_READ = 0,          // the tree is built
    HELP_NO_FILE = -1,      // the file cannot be opened
    HELP_NO_TOPICS = -2,    // the root has no subtopics: no tree
};

// ---------------------------------------------------------------------------
// Operations

// library.cpp: the library file and its tree.  read_help_library builds the
// tree from the file at path into *root (null when it answers an error).
// Lines before the first header are no topic's; a first header deeper than
// level 1, or a level that jumps by more than one, goes one level down; a
// text longer than HELP_TEXT_LIMIT keeps its first whole lines that fit;
// a later level-0 header ends the library.
int read_help_library(const char* path, help_topic** root);
void free_help_tree(help_topic* root);
// Which subtopic of topic a word at the subtopic prompt names: the
// subtopics whose keywords agree with it, both folded to lower case, in
// the first four characters.  HELP_MATCH_ONE sets *chosen.
int match_subtopic(const help_topic* topic, const char* word, int length, help_topic** chosen);

// viewer.cpp: the HELP command.  topics: the words after "help" (maybe
// none), a path of subtopics to go straight to.
void show_help(const char* topics);
void show_help_root(void); // "gold-gold": the library's root
// The subsystem as the program starts: no tree (one read is freed).
void reset_help_state(void);

// ---------------------------------------------------------------------------
// Globals

extern help_state help;
