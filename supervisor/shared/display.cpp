// The display subsystem's run-loop hooks. E-paper displays are not built
// yet, so nothing waits for a splash refresh; the console's text terminal
// is not built yet either, so the console group stays empty.
#include "supervisor/shared/display.h"

uint32_t maybe_refresh_epaperdisplay() { return 0; }
void supervisor_start_terminal(uint16_t, uint16_t) {}
void supervisor_stop_terminal() {}
