// The display system's static state: the console group and, once a program
// makes one, the display and bus slots. Until a display kind exists there
// is nothing to refresh, reset or release.
#include "shared-module/displayio/__init__.h"

#include "py/gc.h"
#include "py/objlist.h"
#include "supervisor/shared/display.h"

namespace {

// The console group's children: scroll area, logo and status bar, set up by
// the console terminal.
ov_obj_t splash_items[3];
ov_obj_list_t splash_members = {{&ov_type_list}, 3, 0, splash_items};

int8_t primary_display_number = -1;

} // namespace

constinit displayio_group_t tazmel_splash = {
    {&displayio_group_type}, &splash_members, {0, 0, 1, 1, 1, 0, 0, false, false, false}, {0, 0, 0, 0, nullptr}, 0, 0, 1,
    false,                   false,           false,                                      false,                  true};

void common_hal_displayio_release_displays() {
    primary_display_number = -1;
    supervisor_stop_terminal();
}

void displayio_background() {}

void reset_displays() {}

void displayio_gc_collect() {}

void common_hal_displayio_auto_primary_display() {}

ov_obj_t common_hal_displayio_get_primary_display() { return ov_const_none; }

void common_hal_displayio_set_primary_display(ov_obj_t) { primary_display_number = -1; }
