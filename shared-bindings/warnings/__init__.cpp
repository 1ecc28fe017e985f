// The warnings module: warn(message, category=Warning) and
// simplefilter(action).
#include <string.h>

#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/warnings/__init__.h"

namespace {

// Checks arguments from Python and passes them to the shared-module layer as plain C values: a
// message string with a type pointer, or an enum action. Both entry points validate before they
// call down, so a bad category or action raises and changes nothing. The globals table binds the
// two function objects to their Python names, and the exported module object points at that table.
ov_obj_t warnings_warn(size_t n_args, const ov_obj_t *args) {
    const char *message = ov_obj_str_get_str(args[0]);
    ov_obj_t category = n_args > 1 ? args[1] : OV_OBJ_FROM_PTR(&ov_type_Warning);
    // The type test has to come first, so that an argument that is not a type, such as a Warning
    // instance, never reaches the subclass test.
    if (!ov_obj_is_type(category, &ov_type_type) ||
        !ov_obj_is_subclass_fast(category, OV_OBJ_FROM_PTR(&ov_type_Warning))) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be a subclass of %q"), (qstr)OV_QSTR_category,
                                (qstr)OV_QSTR_Warning);
    }
    common_hal_warnings_warn(message, (const ov_obj_type_t *)OV_OBJ_TO_PTR(category));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(warnings_warn_obj, 1, 2, warnings_warn);

ov_obj_t warnings_simplefilter(ov_obj_t action_in) {
    size_t len;
    const char *action = ov_obj_str_get_data(action_in, &len);
    struct named_action_t {
        const char *name;
        ov_warnings_action_t action;
    };
    static const named_action_t actions[] = {
        {"error", WARNINGS_ERROR},
        {"ignore", WARNINGS_IGNORE},
        {"always", WARNINGS_ALWAYS},
    };
    for (const named_action_t &a : actions) {
        // Equal lengths are required before memcmp, which keeps it inside the table's literal and
        // makes "err" or "errors" fail to match "error".
        if (strlen(a.name) == len && memcmp(a.name, action, len) == 0) {
            common_hal_warnings_simplefilter(a.action);
            return ov_const_none;
        }
    }
    ov_raise_type(&ov_type_ValueError);
}
OV_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

const ov_map_elem_t warnings_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_warnings)},
    {OV_ROM_QSTR(OV_QSTR_warn), OV_ROM_PTR(&warnings_warn_obj)},
    {OV_ROM_QSTR(OV_QSTR_simplefilter), OV_ROM_PTR(&warnings_simplefilter_obj)},
};
OV_DEFINE_CONST_DICT(warnings_module_globals, warnings_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_warnings = {{&ov_type_module}, (ov_obj_dict_t *)&warnings_module_globals};
