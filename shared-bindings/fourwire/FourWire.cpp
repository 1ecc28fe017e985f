// fourwire.FourWire: the display-bus slot, argument checks, reset() and
// send(); plus the fourwire module table.
#include "shared-module/fourwire/FourWire.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"

namespace {

// Creates a FourWire bus inside a display-bus slot and offers reset and raw send on it. The
// constructor checks the SPI object and the numbers before claiming a slot, marks the slot as used
// through its type field, and frees it again if construction raises. send puts one command byte
// and its data inside a single transaction, running background callbacks while it waits for the
// bus. Pin handling and transfers are left to the common_hal functions.
ov_obj_t fourwire_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_spi_bus, ARG_command, ARG_chip_select, ARG_reset, ARG_baudrate, ARG_polarity, ARG_phase };
    // The entries must follow the order of the enum above, because args is indexed by it. All but
    // spi_bus are keyword-only, and the pins default to None and are passed on unchecked.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_spi_bus, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_command, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_chip_select, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_reset, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_baudrate, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 24000000}},
        {OV_QSTR_polarity, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_phase, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[7];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 7, allowed, args);
    ov_obj_t spi = ov_arg_validate_type(args[ARG_spi_bus].u_obj, &busio_spi_type, OV_QSTR_spi_bus);
    uint8_t polarity = (uint8_t)ov_arg_validate_int_range(args[ARG_polarity].u_int, 0, 1, OV_QSTR_polarity);
    uint8_t phase = (uint8_t)ov_arg_validate_int_range(args[ARG_phase].u_int, 0, 1, OV_QSTR_phase);
    ov_int_t baudrate = ov_arg_validate_int_min(args[ARG_baudrate].u_int, 1, OV_QSTR_baudrate);
    // Claimed after the checks, so a bad argument raises without touching a slot. Code added
    // between here and nlr_push must not raise, or the slot would stay marked as used.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    fourwire_fourwire_obj_t *self = &slot->fourwire_bus;
    self->base.type = &fourwire_fourwire_type;
    nlr_buf_t nlr;
    // nlr_push returns 0 at first and non-zero if construct raises. nlr_pop must run on the
    // success path, since the buffer lives in this stack frame.
    if (nlr_push(&nlr) == 0) {
        common_hal_fourwire_fourwire_construct(self, (busio_spi_obj_t *)OV_OBJ_TO_PTR(spi), args[ARG_command].u_obj,
                                               args[ARG_chip_select].u_obj, args[ARG_reset].u_obj, (uint32_t)baudrate,
                                               polarity, phase);
        nlr_pop();
    } else {
        // A pin that could not be had leaves the slot free again.
        common_hal_fourwire_fourwire_deinit(self);
        // The type is cleared last, after deinit has used the object, and the same exception then
        // goes on to the caller.
        self->base.type = &ov_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t fourwire_reset(ov_obj_t self) {
    // A false result means there is no reset line to drive, which the script sees as a
    // RuntimeError.
    if (!common_hal_fourwire_fourwire_reset(self)) {
        ov_raise_RuntimeError_varg(OV_COMPRESSED_ROM_TEXT("No %q pin"), (qstr)OV_QSTR_reset);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(fourwire_reset_obj, fourwire_reset);

ov_obj_t fourwire_send(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_command, ARG_data, ARG_toggle_every_byte };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_command, OV_ARG_INT | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_data, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_toggle_every_byte, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
    };
    ov_arg_val_t args[3];
    // pos_args[0] is self, so parsing starts one argument later.
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 3, allowed, args);
    ov_obj_t self = pos_args[0];
    uint8_t command = (uint8_t)ov_arg_validate_int_range(args[ARG_command].u_int, 0, 255, OV_QSTR_command);
    ov_buffer_info_t info;
    ov_get_buffer(args[ARG_data].u_obj, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    // Waits until the bus can be taken. An interrupt leaves the loop before a transaction has
    // begun, so that path must not call end_transaction.
    while (!common_hal_fourwire_fourwire_begin_transaction(self)) {
        background_callback_run_all();
        if (ov_hal_is_interrupted()) {
            return ov_const_none; // the pending exception is raised next
        }
    }
    display_chip_select_behavior_t cs =
        args[ARG_toggle_every_byte].u_bool ? CHIP_SELECT_TOGGLE_EVERY_BYTE : CHIP_SELECT_UNTOUCHED;
    // The command byte goes out first and the data second, both with the same chip-select
    // behaviour. A four-byte buffer thus gives two sends, of length 1 and length 4.
    common_hal_fourwire_fourwire_send(self, DISPLAY_COMMAND, cs, &command, 1);
    common_hal_fourwire_fourwire_send(self, DISPLAY_DATA, cs, (const uint8_t *)info.buf, (uint32_t)info.len);
    common_hal_fourwire_fourwire_end_transaction(self);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(fourwire_send_obj, 1, fourwire_send);

const ov_map_elem_t fourwire_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_reset), OV_ROM_PTR(&fourwire_reset_obj)},
    {OV_ROM_QSTR(OV_QSTR_send), OV_ROM_PTR(&fourwire_send_obj)},
};
OV_DEFINE_CONST_DICT(fourwire_locals, fourwire_locals_table);

const ov_map_elem_t fourwire_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_fourwire)},
    {OV_ROM_QSTR(OV_QSTR_FourWire), OV_ROM_PTR(&fourwire_fourwire_type)},
};
OV_DEFINE_CONST_DICT(fourwire_module_globals, fourwire_module_globals_table);

} // namespace

// The protocol slot lets display code reach the bus functions through the object's type, without
// going through the script methods.
OV_DEFINE_CONST_OBJ_TYPE(fourwire_fourwire_type, OV_QSTR_FourWire, OV_TYPE_FLAG_NONE, make_new, fourwire_make_new,
                         protocol, &fourwire_display_bus_protocol, locals_dict, &fourwire_locals);

const ov_obj_module_t ov_module_fourwire = {{&ov_type_module}, (ov_obj_dict_t *)&fourwire_module_globals};
