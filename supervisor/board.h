// Board hooks called by the run loop at fixed points.
#pragma once

void board_init();
void reset_board();
void reset_all_pins();
