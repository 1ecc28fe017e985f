// digitalio: DigitalInOut and the Direction, DriveMode and Pull values.
#include "shared-bindings/digitalio/__init__.h"

#include "py/objmodule.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

namespace {

// Each print routine tests for one value and names the other for the rest.
void direction_print(const ov_print_t *print, ov_obj_t self, ov_print_kind_t) {
    // A value object holds only a type pointer, so its address is the one thing that tells OUTPUT
    // from INPUT; the result reads digitalio.Direction.OUTPUT.
    qstr name = self == OV_OBJ_FROM_PTR(&digitalio_direction_output_obj) ? OV_QSTR_OUTPUT : OV_QSTR_INPUT;
    ov_printf(print, "%q.%q.%q", (qstr)OV_QSTR_digitalio, (qstr)OV_QSTR_Direction, name);
}

void drive_mode_print(const ov_print_t *print, ov_obj_t self, ov_print_kind_t) {
    qstr name = self == OV_OBJ_FROM_PTR(&digitalio_drive_mode_open_drain_obj) ? OV_QSTR_OPEN_DRAIN : OV_QSTR_PUSH_PULL;
    ov_printf(print, "%q.%q.%q", (qstr)OV_QSTR_digitalio, (qstr)OV_QSTR_DriveMode, name);
}

void pull_print(const ov_print_t *print, ov_obj_t self, ov_print_kind_t) {
    qstr name = self == OV_OBJ_FROM_PTR(&digitalio_pull_down_obj) ? OV_QSTR_DOWN : OV_QSTR_UP;
    ov_printf(print, "%q.%q.%q", (qstr)OV_QSTR_digitalio, (qstr)OV_QSTR_Pull, name);
}

// The entries point at the very objects the identity tests use, so a name looked up on the type
// yields an address those tests recognise. The header declares the objects, which is why the table
// can use them before their definitions.
const ov_map_elem_t direction_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_INPUT), OV_ROM_PTR(&digitalio_direction_input_obj)},
    {OV_ROM_QSTR(OV_QSTR_OUTPUT), OV_ROM_PTR(&digitalio_direction_output_obj)},
};
OV_DEFINE_CONST_DICT(direction_locals_dict, direction_locals_table);

const ov_map_elem_t drive_mode_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_PUSH_PULL), OV_ROM_PTR(&digitalio_drive_mode_push_pull_obj)},
    {OV_ROM_QSTR(OV_QSTR_OPEN_DRAIN), OV_ROM_PTR(&digitalio_drive_mode_open_drain_obj)},
};
OV_DEFINE_CONST_DICT(drive_mode_locals_dict, drive_mode_locals_table);

const ov_map_elem_t pull_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_UP), OV_ROM_PTR(&digitalio_pull_up_obj)},
    {OV_ROM_QSTR(OV_QSTR_DOWN), OV_ROM_PTR(&digitalio_pull_down_obj)},
};
OV_DEFINE_CONST_DICT(pull_locals_dict, pull_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(digitalio_direction_type, OV_QSTR_Direction, OV_TYPE_FLAG_NONE, print, direction_print,
                         locals_dict, &direction_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(digitalio_drive_mode_type, OV_QSTR_DriveMode, OV_TYPE_FLAG_NONE, print, drive_mode_print,
                         locals_dict, &drive_mode_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(digitalio_pull_type, OV_QSTR_Pull, OV_TYPE_FLAG_NONE, print, pull_print, locals_dict,
                         &pull_locals_dict);

// The two objects of a type have identical contents, and C++ still gives them different addresses.
// A copy would have another address and match none of the comparisons, so pass these by pointer.
const digitalio_value_obj_t digitalio_direction_input_obj = {{&digitalio_direction_type}};
const digitalio_value_obj_t digitalio_direction_output_obj = {{&digitalio_direction_type}};
const digitalio_value_obj_t digitalio_drive_mode_push_pull_obj = {{&digitalio_drive_mode_type}};
const digitalio_value_obj_t digitalio_drive_mode_open_drain_obj = {{&digitalio_drive_mode_type}};
// There is no object for PULL_NONE: validate_pull and digitalio_pull_to_obj both use None for it.
const digitalio_value_obj_t digitalio_pull_up_obj = {{&digitalio_pull_type}};
const digitalio_value_obj_t digitalio_pull_down_obj = {{&digitalio_pull_type}};

// Compares addresses only, so the plain numbers 1 and 2 are rejected even though they equal
// PULL_UP and PULL_DOWN.
digitalio_pull_t validate_pull(ov_obj_t obj, qstr arg_name) {
    if (obj == OV_OBJ_FROM_PTR(&digitalio_pull_up_obj)) {
        return PULL_UP;
    }
    if (obj == OV_OBJ_FROM_PTR(&digitalio_pull_down_obj)) {
        return PULL_DOWN;
    }
    if (obj == ov_const_none) {
        return PULL_NONE;
    }
    // The raise must not return, since no value follows it. With arg_name pull, passing
    // Direction.INPUT reports that pull must be of type Pull or None, not Direction.
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), arg_name,
                            (qstr)OV_QSTR_Pull, (qstr)OV_QSTR_None, (qstr)ov_obj_get_type(obj)->name);
}

// The inverse of validate_pull: Pull.UP becomes PULL_UP there and comes back here as the same
// object. The default case covers PULL_NONE and also numbers outside the enumeration, which come
// out as None.
ov_obj_t digitalio_pull_to_obj(digitalio_pull_t pull) {
    switch (pull) {
        case PULL_UP:
            return OV_OBJ_FROM_PTR(&digitalio_pull_up_obj);
        case PULL_DOWN:
            return OV_OBJ_FROM_PTR(&digitalio_pull_down_obj);
        default:
            return ov_const_none;
    }
}

namespace {
const ov_map_elem_t digitalio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_digitalio)},
    {OV_ROM_QSTR(OV_QSTR_DigitalInOut), OV_ROM_PTR(&digitalio_digitalinout_type)},
    {OV_ROM_QSTR(OV_QSTR_Direction), OV_ROM_PTR(&digitalio_direction_type)},
    {OV_ROM_QSTR(OV_QSTR_DriveMode), OV_ROM_PTR(&digitalio_drive_mode_type)},
    {OV_ROM_QSTR(OV_QSTR_Pull), OV_ROM_PTR(&digitalio_pull_type)},
};
OV_DEFINE_CONST_DICT(digitalio_module_globals, digitalio_module_globals_table);
} // namespace

// The cast removes const to suit the module structure's field; the dictionary is still a constant
// object and must not be written through this pointer.
const ov_obj_module_t ov_module_digitalio = {{&ov_type_module}, (ov_obj_dict_t *)&digitalio_module_globals};
