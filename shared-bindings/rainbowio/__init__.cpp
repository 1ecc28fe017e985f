// The rainbowio module: colorwheel(pos).
#include <math.h>

#include "py/objint.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/rainbowio/__init__.h"

namespace {

ov_obj_t rainbowio_colorwheel(ov_obj_t pos_in) {
    ov_float_t pos = ov_obj_get_float(pos_in);
    // The conversion is called here for the exception it raises, not for its result; finite
    // positions skip it.
    if (!isfinite(pos)) {
        ov_obj_new_int_from_float(pos); // NaN and infinities raise the integer conversion's errors
    }
    // The colour is packed straight into a small int without a range check, so the implementation
    // must return a value that fits one. Compare new_int in the random module, which handles
    // larger values.
    return OV_OBJ_NEW_SMALL_INT(common_hal_rainbowio_colorwheel(pos));
}
OV_DEFINE_CONST_FUN_OBJ_1(rainbowio_colorwheel_obj, rainbowio_colorwheel);

const ov_map_elem_t rainbowio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_rainbowio)},
    {OV_ROM_QSTR(OV_QSTR_colorwheel), OV_ROM_PTR(&rainbowio_colorwheel_obj)},
};
OV_DEFINE_CONST_DICT(rainbowio_module_globals, rainbowio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_rainbowio = {{&ov_type_module}, (ov_obj_dict_t *)&rainbowio_module_globals};
