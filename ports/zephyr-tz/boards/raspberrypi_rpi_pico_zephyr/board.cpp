// Board hooks of the Raspberry Pi Pico: nothing to set up or reset.
#include "supervisor/board.h"

void board_init() {}
void reset_board() {}
