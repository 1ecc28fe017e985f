// Warnings by the interpreter state's filter action, which every run starts
// at the default. There is no memory of earlier warnings: the same warning
// prints every time.
#include "shared-module/warnings/__init__.h"

#include <string.h>

#include "py/objstr.h"
#include "py/ovprint.h"
#include "py/runtime.h"

void common_hal_warnings_warn(const char *message, const ov_obj_type_t *category) {
    switch ((ov_warnings_action_t)OV_STATE_THREAD(warnings_action)) {
        case WARNINGS_IGNORE:
            return;
        case WARNINGS_ERROR: {
            // The category may be a Python subclass of Warning: it is called
            // to make the exception, as raising it would.
            ov_obj_t arg = ov_obj_new_str(message, strlen(message));
            nlr_raise(ov_make_raise_obj(ov_call_function_1(OV_OBJ_FROM_PTR(category), arg)));
        }
        default:
            ov_printf(&ov_plat_print, "%q: %s\n", (qstr)category->name, message);
            return;
    }
}

void common_hal_warnings_simplefilter(ov_warnings_action_t action) { OV_STATE_THREAD(warnings_action) = action; }
