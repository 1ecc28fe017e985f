// The emulated board has no pins a program can claim.
#include "supervisor/board.h"

void reset_all_pins() {}
