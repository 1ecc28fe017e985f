// What the display system keeps outside the collected heap: the display and
// display-bus slots that outlive a run, the console group, and the hooks
// through which the supervisor refreshes, resets and scans them.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/Group.h"

// The console's read-only group (displayio.TAZMEL_TERMINAL).
extern displayio_group_t tazmel_splash;

void common_hal_displayio_release_displays();
// Refreshes the display in the slot when it is due (supervisor background tick).
void displayio_background();
// After every run: keep the display and its bus alive without the heap.
void reset_displays();
// Marks what the slots hold for the collector.
void displayio_gc_collect();
void common_hal_displayio_auto_primary_display();
ov_obj_t common_hal_displayio_get_primary_display();
void common_hal_displayio_set_primary_display(ov_obj_t display);
