// i2cdisplaybus.I2CDisplayBus: the display-bus slot, argument checks,
// reset() and send(); plus the i2cdisplaybus module table.
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"
#include "supervisor/background_callback.h"

namespace {

// Lets scripts create an I2C display bus, reset the display and send it raw commands. The bus
// object is not allocated on its own but lives in a slot obtained from the display-bus allocator,
// and its type pointer shows whether the slot holds a bus. The constructor checks its arguments,
// claims a slot and probes through the shared module. A send waits for the bus, writes inside one
// transaction and then ends it.
ov_obj_t i2cdisplaybus_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_i2c_bus, ARG_device_address, ARG_reset };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_i2c_bus, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_device_address, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_reset, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed, args);
    const mcu_pin_obj_t *reset = validate_obj_is_free_pin_or_none(args[ARG_reset].u_obj, OV_QSTR_reset);
    ov_obj_t i2c = ov_arg_validate_type(args[ARG_i2c_bus].u_obj, &busio_i2c_type, OV_QSTR_i2c_bus);
    // A 7-bit address: nothing wraps into another device's.
    uint16_t address = (uint16_t)ov_arg_validate_int_range(args[ARG_device_address].u_int, 0, 127, OV_QSTR_device_address);
    // Claimed only after all arguments have passed, so a bad pin, bus or address raises without
    // using up a slot.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    i2cdisplaybus_i2cdisplaybus_obj_t *self = &slot->i2cdisplay_bus;
    self->base.type = &i2cdisplaybus_i2cdisplaybus_type;
    if (!common_hal_i2cdisplaybus_i2cdisplaybus_construct(self, (busio_i2c_obj_t *)OV_OBJ_TO_PTR(i2c), address, reset)) {
        // Must come before the raise, which does not return: the None type marks the slot as
        // holding no bus, where otherwise a failed construction would keep it occupied.
        self->base.type = &ov_type_NoneType;
        // The address is printed in hexadecimal: 60 shows as 3c.
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Unable to find I2C Display at %x"), (unsigned)address);
    }
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t i2cdisplaybus_reset(ov_obj_t self) {
    // A false result is reported to the script as a missing reset pin.
    if (!common_hal_i2cdisplaybus_i2cdisplaybus_reset(self)) {
        ov_raise_RuntimeError_varg(OV_COMPRESSED_ROM_TEXT("No %q pin"), (qstr)OV_QSTR_reset);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(i2cdisplaybus_reset_obj, i2cdisplaybus_reset);

ov_obj_t i2cdisplaybus_send(ov_obj_t self, ov_obj_t command_obj, ov_obj_t data_obj) {
    // The range check makes the narrowing exact: 256 raises instead of turning into command 0.
    uint8_t command = (uint8_t)ov_arg_validate_int_range(ov_obj_get_int(command_obj), 0, 255, OV_QSTR_command);
    ov_buffer_info_t info;
    // Done before the transaction begins, since a raise after that point would leave the bus held.
    ov_get_buffer(data_obj, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    // Retries until the bus is free. Background callbacks run on each pass so that pending work
    // can go on while this waits. An interrupt ends the wait with nothing sent, and as no
    // transaction was begun there is none to end.
    while (!common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(self)) {
        background_callback_run_all();
        if (ov_hal_is_interrupted()) {
            return ov_const_none;
        }
    }
    // One command transfer: the command byte, then the data bytes.
    uint8_t transfer[1 + 64];
    const uint8_t *data = (const uint8_t *)info.buf;
    // The first transfer uses a fixed 65-byte stack buffer whatever the input size. With 100 data
    // bytes, n is 64: 65 bytes go out first, then the other 36 straight from the caller's buffer.
    // With no data, the command byte goes alone.
    size_t n = info.len < 64 ? info.len : 64;
    transfer[0] = command;
    for (size_t i = 0; i < n; i++) {
        transfer[1 + i] = data[i];
    }
    common_hal_i2cdisplaybus_i2cdisplaybus_send(self, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, transfer, (uint32_t)(1 + n));
    if (info.len > n) {
        common_hal_i2cdisplaybus_i2cdisplaybus_send(self, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, data + n,
                                                    (uint32_t)(info.len - n));
    }
    // Closes the one transaction that covers both sends, so it must follow the second.
    common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(self);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(i2cdisplaybus_send_obj, i2cdisplaybus_send);

const ov_map_elem_t i2cdisplaybus_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_reset), OV_ROM_PTR(&i2cdisplaybus_reset_obj)},
    {OV_ROM_QSTR(OV_QSTR_send), OV_ROM_PTR(&i2cdisplaybus_send_obj)},
};
OV_DEFINE_CONST_DICT(i2cdisplaybus_locals, i2cdisplaybus_locals_table);

const ov_map_elem_t i2cdisplaybus_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_i2cdisplaybus)},
    {OV_ROM_QSTR(OV_QSTR_I2CDisplayBus), OV_ROM_PTR(&i2cdisplaybus_i2cdisplaybus_type)},
};
OV_DEFINE_CONST_DICT(i2cdisplaybus_module_globals, i2cdisplaybus_module_globals_table);

} // namespace

// The protocol entry carries the interface for display code, while the locals table holds what
// scripts can call.
OV_DEFINE_CONST_OBJ_TYPE(i2cdisplaybus_i2cdisplaybus_type, OV_QSTR_I2CDisplayBus, OV_TYPE_FLAG_NONE, make_new,
                         i2cdisplaybus_make_new, protocol, &i2cdisplaybus_display_bus_protocol, locals_dict,
                         &i2cdisplaybus_locals);

const ov_obj_module_t ov_module_i2cdisplaybus = {{&ov_type_module}, (ov_obj_dict_t *)&i2cdisplaybus_module_globals};
