// Shadow screen and terminal output (placeholder until the screen lands).
#include "display/display.h"

terminal_description terminal;

void term_move(int, int) {}
void term_flush(void) {}
void term_set_region(int, int) {}
