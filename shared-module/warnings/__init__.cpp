// Warnings by the interpreter state's filter action, which every run starts
// at the default. There is no memory of earlier warnings: the same warning
// prints every time.
#include "shared-module/warnings/__init__.h"

#include "py/ovprint.h"
#include "py/runtime.h"

void common_hal_warnings_warn(const char *message, const ov_obj_type_t *category) {
    switch ((ov_warnings_action_t)OV_STATE_THREAD(warnings_action)) {
        case WARNINGS_IGNORE:
            return;
        case WARNINGS_ERROR:
            ov_raise_msg_str(category, message);
        default:
            ov_printf(&ov_plat_print, "%q: %s\n", (qstr)category->name, message);
            return;
    }
}

void common_hal_warnings_simplefilter(ov_warnings_action_t action) { OV_STATE_THREAD(warnings_action) = action; }
