// Board hooks of the emulated board: nothing to set up or reset.
#include "supervisor/board.h"

void board_init() {}
void reset_board() {}
