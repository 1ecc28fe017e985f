// The display subsystem's run-loop hooks. The console's text terminal is
// not built yet, so the console group stays empty.
#include "supervisor/shared/display.h"

#include "py/ovconfig.h"

// E-paper displays answer for themselves where the port has them.
#if defined(OV_PORT_LEFT_OUT_epaperdisplay)
uint32_t maybe_refresh_epaperdisplay() { return 0; }
#endif
void supervisor_start_terminal(uint16_t, uint16_t) {}
void supervisor_stop_terminal() {}
