// What the run loop asks of the display subsystem.
#pragma once

#include <stdint.h>

// Releases displays the program created.
void reset_displays();
// Picks the primary display at start-up.
void common_hal_displayio_auto_primary_display();
// Refreshes an e-paper display showing the splash: 0 when nothing remains to
// do, else the milliseconds until it can be asked again.
uint32_t maybe_refresh_epaperdisplay();
// Starts and stops the console's text terminal on the primary display.
void supervisor_start_terminal(uint16_t width_px, uint16_t height_px);
void supervisor_stop_terminal();
