// Pin claims of the RP2040. No pin is claimed by a program yet, so there is
// nothing to release between runs.
#include "supervisor/board.h"

void reset_all_pins() {}
