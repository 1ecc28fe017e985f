// digitalio.DigitalInOut: one pin as a digital input or output, and the
// digital I/O protocol for the other modules.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"
#include "supervisor/port.h"

namespace {

// Wraps the layer's pin object as a Python class and lends the same object to other native modules
// through plain functions. Python methods other than deinit() go through checked(); those for
// drive mode and pull also require a matching direction, through checked_output() and
// checked_input(). Result codes from switching or changing a mode become exceptions in
// check_result(). The digitalinout_* functions leave out these tests: their callers get an object
// from digitalinout_protocol_from_pin(), switch it to output before setting a level, and deal with
// the result codes themselves.
typedef digitalio_digitalinout_obj_t dio_t;

// Stops a deinited object before its pin is used. The direction checks further down build on this,
// so the deinited error takes precedence over theirs.
dio_t *checked(ov_obj_t self_in) {
    dio_t *self = (dio_t *)OV_OBJ_TO_PTR(self_in);
    if (common_hal_digitalio_digitalinout_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Returns normally for results other than these two, so a new failure code in the layer needs a
// branch here before Python can see it.
void check_result(digitalinout_result_t result) {
    if (result == DIGITALINOUT_PIN_BUSY) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q in use"), OV_QSTR_Pin);
    }
    if (result == DIGITALINOUT_INVALID_PULL) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), OV_QSTR_pull);
    }
}

// Compares by identity, which works because the drive modes are single constant objects and not
// values built on demand.
digitalio_drive_mode_t drive_mode_of(ov_obj_t obj) {
    return obj == OV_OBJ_FROM_PTR(&digitalio_drive_mode_open_drain_obj) ? DRIVE_MODE_OPEN_DRAIN
                                                                           : DRIVE_MODE_PUSH_PULL;
}

ov_obj_t dio_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // Exactly one positional argument and no keywords.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    // The pin is validated before the allocation, so a bad argument raises without leaving an
    // object behind.
    const mcu_pin_obj_t *pin = common_hal_digitalio_validate_pin(args[0]);
    dio_t *self = ov_obj_malloc(dio_t, &digitalio_digitalinout_type);
    // Gives each field a known value before construct sees the object: an input with no pin, no
    // pull and a low level.
    self->pin = nullptr;
    self->direction = DIRECTION_INPUT;
    self->value = false;
    self->drive_mode = DRIVE_MODE_PUSH_PULL;
    self->pull = PULL_NONE;
    common_hal_digitalio_digitalinout_construct(self, pin);
    return OV_OBJ_FROM_PTR(self);
}

// Goes straight to the layer without checked(), so a second deinit() does not raise here.
ov_obj_t dio_deinit(ov_obj_t self_in) {
    common_hal_digitalio_digitalinout_deinit((dio_t *)OV_OBJ_TO_PTR(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(dio_deinit_obj, dio_deinit);

// Without arguments the pin becomes a low push-pull output. Both settings may be positional, as in
// switch_to_output(True).
ov_obj_t dio_switch_to_output(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_value, ARG_drive_mode };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_value, OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_drive_mode, OV_ARG_OBJ, {.u_rom_obj = OV_ROM_PTR(&digitalio_drive_mode_push_pull_obj)}},
    };
    dio_t *self = checked(pos_args[0]);
    ov_arg_val_t vals[2];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, vals);
    // Level and drive mode travel with the direction change, so the layer knows both before it
    // makes the pin an output. Setting the value afterwards would first ask for the default low
    // level.
    check_result(common_hal_digitalio_digitalinout_switch_to_output(self, vals[ARG_value].u_bool,
                                                                    drive_mode_of(vals[ARG_drive_mode].u_obj)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(dio_switch_to_output_obj, 1, dio_switch_to_output);

ov_obj_t dio_switch_to_input(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    static const ov_arg_t allowed[] = {
        {OV_QSTR_pull, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    dio_t *self = checked(pos_args[0]);
    ov_arg_val_t vals[1];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 1, allowed, vals);
    // validate_pull runs before the layer is called, so an invalid pull raises with the pin still
    // in its old state.
    check_result(common_hal_digitalio_digitalinout_switch_to_input(self, validate_pull(vals[0].u_obj, OV_QSTR_pull)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(dio_switch_to_input_obj, 1, dio_switch_to_input);

// Returns the same constant objects that the setter compares against, so a direction read from one
// pin can be assigned to another.
ov_obj_t dio_get_direction(ov_obj_t self_in) {
    dio_t *self = checked(self_in);
    return common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT
               ? OV_OBJ_FROM_PTR(&digitalio_direction_output_obj)
               : OV_OBJ_FROM_PTR(&digitalio_direction_input_obj);
}
OV_DEFINE_CONST_FUN_OBJ_1(dio_get_direction_obj, dio_get_direction);

// Assigning a direction also resets the settings that go with it: INPUT asks for no pull, OUTPUT
// for low and push-pull. Assigning OUTPUT to a pin already driven high therefore requests low
// again; switch_to_output(True) avoids that.
ov_obj_t dio_set_direction(ov_obj_t self_in, ov_obj_t value) {
    dio_t *self = checked(self_in);
    if (value == OV_OBJ_FROM_PTR(&digitalio_direction_input_obj)) {
        check_result(common_hal_digitalio_digitalinout_switch_to_input(self, PULL_NONE));
    } else if (value == OV_OBJ_FROM_PTR(&digitalio_direction_output_obj)) {
        check_result(common_hal_digitalio_digitalinout_switch_to_output(self, false, DRIVE_MODE_PUSH_PULL));
    } else {
        ov_arg_error_invalid(OV_QSTR_direction);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(dio_set_direction_obj, dio_set_direction);
const ov_obj_property_t dio_direction_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&dio_get_direction_obj), OV_ROM_PTR(&dio_set_direction_obj), ov_const_none}};

// Has no direction check, so an output can be read as well as an input.
ov_obj_t dio_get_value(ov_obj_t self_in) {
    return ov_obj_new_bool(common_hal_digitalio_digitalinout_get_value(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(dio_get_value_obj, dio_get_value);

ov_obj_t dio_set_value(ov_obj_t self_in, ov_obj_t value) {
    dio_t *self = checked(self_in);
    // Setting a level on an input raises, so a script that forgot to switch direction finds out at
    // once.
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("Cannot set value when direction is input."));
    }
    // Uses Python truth, not only bool: 5 sets the pin high, 0 or None sets it low.
    common_hal_digitalio_digitalinout_set_value(self, ov_obj_is_true(value));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(dio_set_value_obj, dio_set_value);
const ov_obj_property_t dio_value_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&dio_get_value_obj), OV_ROM_PTR(&dio_set_value_obj), ov_const_none}};

// Guards both the getter and the setter of drive_mode, so even reading it on an input raises
// AttributeError.
dio_t *checked_output(ov_obj_t self_in) {
    dio_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_INPUT) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("Drive mode not used when direction is input."));
    }
    return self;
}

ov_obj_t dio_get_drive_mode(ov_obj_t self_in) {
    dio_t *self = checked_output(self_in);
    return common_hal_digitalio_digitalinout_get_drive_mode(self) == DRIVE_MODE_OPEN_DRAIN
               ? OV_OBJ_FROM_PTR(&digitalio_drive_mode_open_drain_obj)
               : OV_OBJ_FROM_PTR(&digitalio_drive_mode_push_pull_obj);
}
OV_DEFINE_CONST_FUN_OBJ_1(dio_get_drive_mode_obj, dio_get_drive_mode);

// Changes only the drive mode; unlike assigning direction, it passes no level to the layer.
ov_obj_t dio_set_drive_mode(ov_obj_t self_in, ov_obj_t value) {
    dio_t *self = checked_output(self_in);
    check_result(common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode_of(value)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(dio_set_drive_mode_obj, dio_set_drive_mode);
const ov_obj_property_t dio_drive_mode_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&dio_get_drive_mode_obj), OV_ROM_PTR(&dio_set_drive_mode_obj), ov_const_none}};

// The mirror of checked_output(): pull has a meaning only for an input, so reading or setting it
// on an output raises.
dio_t *checked_input(ov_obj_t self_in) {
    dio_t *self = checked(self_in);
    if (common_hal_digitalio_digitalinout_get_direction(self) == DIRECTION_OUTPUT) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("Pull not used when direction is output."));
    }
    return self;
}

ov_obj_t dio_get_pull(ov_obj_t self_in) {
    return digitalio_pull_to_obj(common_hal_digitalio_digitalinout_get_pull(checked_input(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(dio_get_pull_obj, dio_get_pull);

// A pull that passes validate_pull can still be refused by the layer, and check_result() then
// reports it as invalid.
ov_obj_t dio_set_pull(ov_obj_t self_in, ov_obj_t value) {
    dio_t *self = checked_input(self_in);
    check_result(common_hal_digitalio_digitalinout_set_pull(self, validate_pull(value, OV_QSTR_pull)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(dio_set_pull_obj, dio_set_pull);
const ov_obj_property_t dio_pull_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&dio_get_pull_obj), OV_ROM_PTR(&dio_set_pull_obj), ov_const_none}};

// deinit is the only release entry of its own here; there is no __del__, so collecting an object
// runs no function from this table to free its pin.
const ov_map_elem_t dio_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&dio_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ov_identity_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&default___exit___obj)},
    {OV_ROM_QSTR(OV_QSTR_switch_to_output), OV_ROM_PTR(&dio_switch_to_output_obj)},
    {OV_ROM_QSTR(OV_QSTR_switch_to_input), OV_ROM_PTR(&dio_switch_to_input_obj)},
    {OV_ROM_QSTR(OV_QSTR_direction), OV_ROM_PTR(&dio_direction_obj)},
    {OV_ROM_QSTR(OV_QSTR_value), OV_ROM_PTR(&dio_value_obj)},
    {OV_ROM_QSTR(OV_QSTR_drive_mode), OV_ROM_PTR(&dio_drive_mode_obj)},
    {OV_ROM_QSTR(OV_QSTR_pull), OV_ROM_PTR(&dio_pull_obj)},
};
OV_DEFINE_CONST_DICT(dio_locals_dict, dio_locals_table);

} // namespace

// The accessor flag goes with the four property objects in the locals table, whose getters and
// setters must run on attribute access.
OV_DEFINE_CONST_OBJ_TYPE(digitalio_digitalinout_type, OV_QSTR_DigitalInOut, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         dio_make_new, locals_dict, &dio_locals_dict);

// Builds an output-capable object from a Pin for another native module. *out_owns_pin tells the
// caller whether it now holds a pin it must release: true only when an object is returned, false
// for None and after an error. With use_port_allocation the object comes from port_malloc instead
// of the Python heap, so the garbage collector does not manage its memory.
ov_obj_t digitalinout_protocol_from_pin(ov_obj_t pin_or_none, qstr arg_name, bool allow_none,
                                        bool use_port_allocation, bool *out_owns_pin) {
    *out_owns_pin = false;
    // Must precede the type test, which would reject None for not being a Pin.
    if (allow_none && pin_or_none == ov_const_none) {
        return ov_const_none;
    }
    // Only a Pin is accepted; an existing DigitalInOut, or another object with similar methods,
    // gets this TypeError.
    if (!ov_obj_is_type(pin_or_none, &mcu_pin_type)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' object does not support '%q'"),
                                (qstr)ov_obj_get_type(pin_or_none)->name, (qstr)OV_QSTR_DigitalInOut);
    }
    // A pin already in use raises here, before any memory is taken.
    const mcu_pin_obj_t *pin = allow_none ? validate_obj_is_free_pin_or_none(pin_or_none, arg_name)
                                          : validate_obj_is_free_pin(pin_or_none, arg_name);
    if (!pin) {
        return ov_const_none;
    }
    dio_t *self;
    if (use_port_allocation) {
        self = (dio_t *)port_malloc(sizeof(dio_t), false);
        // port_malloc reports failure by returning null, so it needs a test of its own.
        if (!self) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q init failed"), arg_name);
        }
        // Clearing covers the whole struct, base included, so the type has to be set after it. The
        // other branch sets its fields one by one because ov_obj_malloc has already filled in the
        // type, which a memset would erase.
        memset(self, 0, sizeof(*self));
        self->base.type = &digitalio_digitalinout_type;
    } else {
        self = ov_obj_malloc(dio_t, &digitalio_digitalinout_type);
        self->pin = nullptr;
        self->direction = DIRECTION_INPUT;
        self->value = false;
        self->drive_mode = DRIVE_MODE_PUSH_PULL;
        self->pull = PULL_NONE;
    }
    *out_owns_pin = true;
    // The raise does not return, so cleanup comes first. Port memory is freed by hand, while a
    // heap object is left to the collector. The flag goes back to false so that a caller catching
    // the error does not release a pin it never got.
    if (common_hal_digitalio_digitalinout_construct(self, pin) != DIGITALINOUT_OK) {
        if (use_port_allocation) {
            port_free(self);
        }
        *out_owns_pin = false;
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q init failed"), arg_name);
    }
    return OV_OBJ_FROM_PTR(self);
}

// Casts without a type test, so it must be given a DigitalInOut object. The None that
// digitalinout_protocol_from_pin() can return has to be filtered out by the caller.
void digitalinout_deinit(ov_obj_t obj) { common_hal_digitalio_digitalinout_deinit((dio_t *)OV_OBJ_TO_PTR(obj)); }

// Hands back the result code where the Python method would raise, so the caller can clean up or
// choose its own error.
digitalinout_result_t digitalinout_switch_to_output(ov_obj_t obj, bool value, digitalio_drive_mode_t drive_mode) {
    return common_hal_digitalio_digitalinout_switch_to_output((dio_t *)OV_OBJ_TO_PTR(obj), value, drive_mode);
}

// Does not check the direction, unlike the Python setter; the caller must have switched the pin to
// output successfully beforehand.
void digitalinout_set_value(ov_obj_t obj, bool value) {
    common_hal_digitalio_digitalinout_set_value((dio_t *)OV_OBJ_TO_PTR(obj), value);
}
