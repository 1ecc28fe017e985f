// microcontroller.Pin: constant pin objects that print by their board name,
// and the validators that every constructor taking pins goes through.
#include "shared-bindings/microcontroller/Pin.h"

#include "py/argcheck.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"

namespace {

// The first key whose value is the pin, in table order; 0 when none.
qstr key_in(const ov_obj_dict_t *dict, const mcu_pin_obj_t *pin) {
    const ov_map_t &map = dict->map;
    for (size_t i = 0; i < map.used; i++) {
        if (map.table[i].value == OV_OBJ_FROM_PTR(pin)) {
            return OV_OBJ_QSTR_VALUE(map.table[i].key);
        }
    }
    return 0;
}

} // namespace

qstr common_hal_mcu_pin_name(const mcu_pin_obj_t *pin, bool *in_board) {
    qstr q = key_in(&board_module_globals, pin);
    if (in_board) {
        *in_board = q != 0;
    }
    return q ? q : key_in(&mcu_pin_globals, pin);
}

void shared_bindings_microcontroller_pin_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t) {
    bool in_board = false;
    qstr name = common_hal_mcu_pin_name((const mcu_pin_obj_t *)OV_OBJ_TO_PTR(self_in), &in_board);
    if (in_board) {
        ov_printf(print, "%q.%q", (qstr)OV_QSTR_board, name);
    } else {
        ov_printf(print, "%q.%q.%q", (qstr)OV_QSTR_microcontroller, (qstr)OV_QSTR_pin, name);
    }
}

OV_DEFINE_CONST_OBJ_TYPE(mcu_pin_type, OV_QSTR_Pin, OV_TYPE_FLAG_NONE, print, shared_bindings_microcontroller_pin_print);

const mcu_pin_obj_t *validate_obj_is_pin(ov_obj_t obj, qstr arg_name) {
    return (const mcu_pin_obj_t *)OV_OBJ_TO_PTR(ov_arg_validate_type(obj, &mcu_pin_type, arg_name));
}

void assert_pin_free(const mcu_pin_obj_t *pin) {
    if (pin && OV_OBJ_FROM_PTR(pin) != ov_const_none && !common_hal_mcu_pin_is_free(pin)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q in use"), common_hal_mcu_pin_name(pin, nullptr));
    }
}

const mcu_pin_obj_t *validate_obj_is_free_pin(ov_obj_t obj, qstr arg_name) {
    const mcu_pin_obj_t *pin = validate_obj_is_pin(obj, arg_name);
    assert_pin_free(pin);
    return pin;
}

const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ov_obj_t obj, qstr arg_name) {
    if (obj == ov_const_none) {
        return nullptr;
    }
    return validate_obj_is_free_pin(obj, arg_name);
}
