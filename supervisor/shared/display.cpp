// The display subsystem's run-loop hooks. This board has no display until a
// program or the wiring configures one, so there is nothing to release,
// pick or refresh.
#include "supervisor/shared/display.h"

void reset_displays() {}
void common_hal_displayio_auto_primary_display() {}
uint32_t maybe_refresh_epaperdisplay() { return 0; }
