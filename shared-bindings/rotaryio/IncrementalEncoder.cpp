// rotaryio: IncrementalEncoder counts the detents of a quadrature rotary
// encoder on two pins, decoded in interrupt handlers.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

typedef rotaryio_incrementalencoder_obj_t enc_t;

// Gate for the position and divisor accessors: a released encoder raises here, before the
// implementation layer is asked for anything.
enc_t *checked(ov_obj_t self_in) {
    enc_t *self = (enc_t *)OV_OBJ_TO_PTR(self_in);
    if (common_hal_rotaryio_incrementalencoder_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// A divisor of 0 would count every edge or divide by nothing, and the count
// is kept in 8 bits: only 1 to 127 quarter steps per step are taken.
ov_int_t divisor_arg(ov_int_t d) {
    // Shared by the constructor and the property setter, so both accept the same range.
    return ov_arg_validate_int_range(d, rotaryio_divisor_min, rotaryio_divisor_max, OV_QSTR_divisor);
}

ov_obj_t enc_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // The enum values index vals, which the parser fills in the order of allowed; the two lists
    // must be kept in step.
    enum { ARG_pin_a, ARG_pin_b, ARG_divisor };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_pin_a, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_pin_b, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_divisor, OV_ARG_INT, {.u_int = 4}},
    };
    ov_arg_val_t vals[3];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    // Pins and divisor are all validated before the object is allocated, so a refused argument
    // raises without leaving a half-built encoder for the finaliser.
    const mcu_pin_obj_t *a = validate_obj_is_free_pin(vals[ARG_pin_a].u_obj, OV_QSTR_pin_a);
    const mcu_pin_obj_t *b = validate_obj_is_free_pin(vals[ARG_pin_b].u_obj, OV_QSTR_pin_b);
    ov_int_t divisor = divisor_arg(vals[ARG_divisor].u_int);
    // Allocated with a finaliser so that collecting a forgotten encoder runs __del__, which is the
    // same function as deinit, and gives up what it holds.
    enc_t *self = (enc_t *)ov_obj_malloc_with_finaliser_helper(sizeof(enc_t), &rotaryio_incrementalencoder_type);
    common_hal_rotaryio_incrementalencoder_construct(self, a, b);
    // construct takes no divisor, so it is set in a second step, before the object is handed to
    // the script.
    common_hal_rotaryio_incrementalencoder_set_divisor(self, divisor);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t enc_deinit(ov_obj_t self_in) {
    // Does not go through checked(), so deinit() followed by the finaliser, or a second deinit(),
    // does not raise the deinitialised error here.
    common_hal_rotaryio_incrementalencoder_deinit((enc_t *)OV_OBJ_TO_PTR(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(enc_deinit_obj, enc_deinit);

ov_obj_t enc_get_position(ov_obj_t self_in) {
    return ov_obj_new_int(common_hal_rotaryio_incrementalencoder_get_position(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(enc_get_position_obj, enc_get_position);

ov_obj_t enc_set_position(ov_obj_t self_in, ov_obj_t value) {
    common_hal_rotaryio_incrementalencoder_set_position(checked(self_in), ov_obj_get_int(value));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(enc_set_position_obj, enc_set_position);
// The three slots are getter, setter and deleter; None in the last means position cannot be
// deleted.
const ov_obj_property_t enc_position_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&enc_get_position_obj), OV_ROM_PTR(&enc_set_position_obj), ov_const_none}};

ov_obj_t enc_get_divisor(ov_obj_t self_in) {
    return ov_obj_new_int(common_hal_rotaryio_incrementalencoder_get_divisor(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(enc_get_divisor_obj, enc_get_divisor);

ov_obj_t enc_set_divisor(ov_obj_t self_in, ov_obj_t value) {
    enc_t *self = checked(self_in);
    // divisor_arg raises before the set call is made, so a refused value such as 0 or 128 leaves
    // the old divisor in force.
    common_hal_rotaryio_incrementalencoder_set_divisor(self, divisor_arg(ov_obj_get_int(value)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(enc_set_divisor_obj, enc_set_divisor);
const ov_obj_property_t enc_divisor_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&enc_get_divisor_obj), OV_ROM_PTR(&enc_set_divisor_obj), ov_const_none}};

// deinit and __del__ share one function object. __enter__ hands back the encoder itself, so it can
// be used in a with statement.
const ov_map_elem_t enc_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&enc_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&enc_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ov_identity_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&default___exit___obj)},
    {OV_ROM_QSTR(OV_QSTR_position), OV_ROM_PTR(&enc_position_obj)},
    {OV_ROM_QSTR(OV_QSTR_divisor), OV_ROM_PTR(&enc_divisor_obj)},
};
OV_DEFINE_CONST_DICT(enc_locals_dict, enc_locals_table);

const ov_map_elem_t rotaryio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_rotaryio)},
    {OV_ROM_QSTR(OV_QSTR_IncrementalEncoder), OV_ROM_PTR(&rotaryio_incrementalencoder_type)},
};
OV_DEFINE_CONST_DICT(rotaryio_module_globals, rotaryio_module_globals_table);

} // namespace

// The flag belongs to the property objects in the locals table: position and divisor are to be run
// as getter and setter, not returned as objects. The type has external linkage through its header
// and is therefore defined outside the unnamed namespace.
OV_DEFINE_CONST_OBJ_TYPE(rotaryio_incrementalencoder_type, OV_QSTR_IncrementalEncoder, OV_TYPE_FLAG_SPECIAL_ACCESSORS,
                         make_new, enc_make_new, locals_dict, &enc_locals_dict);

const ov_obj_module_t ov_module_rotaryio = {{&ov_type_module}, (ov_obj_dict_t *)&rotaryio_module_globals};
