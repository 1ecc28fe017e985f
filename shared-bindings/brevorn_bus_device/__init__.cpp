// brevorn_bus_device: helpers that bind a bus to one peripheral chip, in the
// submodules i2c_device (I2CDevice) and spi_device (SPIDevice).
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/brevorn_bus_device/I2CDevice.h"
#include "shared-bindings/brevorn_bus_device/SPIDevice.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/util.h"

namespace {

// Binds the Python classes I2CDevice and SPIDevice, and the two submodules that hold them, to the
// common_hal functions. Each constructor parses and checks its arguments before it allocates the
// object, then hands the values to the construct call. A with block drives the rest: __enter__
// takes the bus and __exit__ gives it back. The I2C transfer methods take no lock themselves; they
// unpack their arguments and meet in forward, which calls the bus object's own Python method.
// SPIDevice has no transfer methods, since its __enter__ hands out the bus to use directly.
constexpr ov_int_t slice_end_default = 2147483647;

// ---- I2CDevice ----

ov_obj_t i2cdevice_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // These indexes must keep the order of the table below, because the parser fills vals by table
    // position.
    enum { ARG_i2c, ARG_device_address, ARG_probe };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_i2c, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_device_address, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_probe, OV_ARG_BOOL, {.u_bool = true}},
    };
    ov_arg_val_t vals[3];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    // A 7-bit address: anything else would reach another device once cut.
    ov_int_t address = ov_arg_validate_int_range(vals[ARG_device_address].u_int, 0, 0x7f, OV_QSTR_device_address);
    brevorn_bus_device_i2cdevice_obj_t *self =
        ov_obj_malloc(brevorn_bus_device_i2cdevice_obj_t, &brevorn_bus_device_i2cdevice_type);
    // The range check makes this narrowing lossless; without it 0x10048 would arrive as 0x48.
    common_hal_brevorn_bus_device_i2cdevice_construct(self, vals[ARG_i2c].u_obj, (uint16_t)address);
    // Probing comes after construct because it works through the finished object. When nothing
    // acknowledges, the ValueError leaves this function and the caller gets no device. With
    // probe=False the device is returned without asking the bus.
    if (vals[ARG_probe].u_bool) {
        common_hal_brevorn_bus_device_i2cdevice_probe_for_device(self);
    }
    return OV_OBJ_FROM_PTR(self);
}

brevorn_bus_device_i2cdevice_obj_t *i2c_self(ov_obj_t o) { return (brevorn_bus_device_i2cdevice_obj_t *)OV_OBJ_TO_PTR(o); }

// Returns the device itself, so "with device as d" gives d the readinto and write methods. The SPI
// version returns the bus instead.
ov_obj_t i2cdevice_enter(ov_obj_t self_in) {
    common_hal_brevorn_bus_device_i2cdevice_lock(i2c_self(self_in));
    return self_in;
}
OV_DEFINE_CONST_FUN_OBJ_1(i2cdevice_enter_obj, i2cdevice_enter);

// Takes self and up to three more arguments, the exception type, value and traceback of the with
// protocol, and ignores those three. Returning None is false to Python, so an exception raised in
// the block carries on after the unlock.
ov_obj_t i2cdevice_exit(size_t, const ov_obj_t *args) {
    common_hal_brevorn_bus_device_i2cdevice_unlock(i2c_self(args[0]));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice_exit_obj, 1, 4, i2cdevice_exit);

// Calls bus.<method>(address, buffers..., start=..., [end=...]) with the
// keywords given, each end only when not the default.
ov_obj_t forward(brevorn_bus_device_i2cdevice_obj_t *self, qstr method, size_t n_buffers, const ov_obj_t *buffers,
                 size_t n_kw, const qstr *kw_names, const ov_int_t *kw_values) {
    // Sized for the largest call, write_then_readinto: 2 slots for the method and its self, 3 for
    // the address and two buffers, and 4 keyword pairs, 13 in all. A further buffer or keyword
    // needs a larger array.
    ov_obj_t args[2 + 3 + 2 * 4];
    // Fills args[0] and args[1], which is why the arguments proper start at index 2. The method is
    // looked up by name on the bus at run time, so the bus object must have a method of that name.
    ov_load_method(self->i2c, method, args);
    size_t n = 2;
    args[n++] = OV_OBJ_NEW_SMALL_INT(self->device_address);
    for (size_t i = 0; i < n_buffers; i++) {
        args[n++] = buffers[i];
    }
    size_t kws = 0;
    for (size_t i = 0; i < n_kw; i++) {
        bool is_end = kw_names[i] == OV_QSTR_end || kw_names[i] == OV_QSTR_out_end || kw_names[i] == OV_QSTR_in_end;
        // An end left at the default is dropped, so the bus method applies its own default and
        // never sees the large number. Passing 2147483647 explicitly has the same effect. Starts
        // are always sent, even when 0.
        if (is_end && kw_values[i] == slice_end_default) {
            continue;
        }
        args[n++] = OV_OBJ_NEW_QSTR(kw_names[i]);
        args[n++] = ov_obj_new_int(kw_values[i]);
        kws++;
    }
    // The positional count is the address plus the buffers, and kws counts pairs, not slots. For
    // readinto(buf, start=2) that is 2 positional and 1 keyword: readfrom_into(address, buf,
    // start=2). The method's result is discarded.
    ov_call_method_n_kw(1 + n_buffers, kws, args);
    return ov_const_none;
}

// Shared by readinto and write, which differ just in the bus method they name.
ov_obj_t one_buffer(qstr method, size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
    };
    ov_arg_val_t vals[3];
    // Skips self, which is pos_args[0]. The function objects demand at least one argument, so
    // n_args - 1 can't wrap below zero.
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 3, allowed, vals);
    const qstr names[2] = {OV_QSTR_start, OV_QSTR_end};
    const ov_int_t values[2] = {vals[ARG_start].u_int, vals[ARG_end].u_int};
    // The address of the single parsed object serves as a buffer array of length 1.
    return forward(i2c_self(pos_args[0]), method, 1, &vals[ARG_buffer].u_obj, 2, names, values);
}

ov_obj_t i2cdevice_readinto(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    return one_buffer(OV_QSTR_readfrom_into, n_args, pos_args, kw_args);
}
OV_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);

ov_obj_t i2cdevice_write(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    return one_buffer(OV_QSTR_writeto, n_args, pos_args, kw_args);
}
OV_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);

// Sends one buffer and reads into another through a single call to the bus's
// writeto_then_readfrom, rather than a write followed by a read. Each buffer has its own start and
// end.
ov_obj_t i2cdevice_write_then_readinto(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_out_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_in_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_out_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_out_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
        {OV_QSTR_in_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_in_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
    };
    ov_arg_val_t vals[6];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 6, allowed, vals);
    const ov_obj_t buffers[2] = {vals[ARG_out_buffer].u_obj, vals[ARG_in_buffer].u_obj};
    // names and values are parallel arrays: entry i of one belongs to entry i of the other, so
    // they must be reordered together. With no keywords given, both ends are dropped and
    // out_start=0 and in_start=0 are sent.
    const qstr names[4] = {OV_QSTR_out_start, OV_QSTR_out_end, OV_QSTR_in_start, OV_QSTR_in_end};
    const ov_int_t values[4] = {vals[ARG_out_start].u_int, vals[ARG_out_end].u_int, vals[ARG_in_start].u_int,
                                vals[ARG_in_end].u_int};
    return forward(i2c_self(pos_args[0]), OV_QSTR_writeto_then_readfrom, 2, buffers, 4, names, values);
}
OV_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

const ov_map_elem_t i2cdevice_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&i2cdevice_enter_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&i2cdevice_exit_obj)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&i2cdevice_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&i2cdevice_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_write_then_readinto), OV_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
OV_DEFINE_CONST_DICT(i2cdevice_locals_dict, i2cdevice_locals_table);

// ---- SPIDevice ----

ov_obj_t spidevice_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    enum { ARG_spi, ARG_chip_select, ARG_cs_active_value, ARG_baudrate, ARG_polarity, ARG_phase, ARG_extra_clocks };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_spi, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_chip_select, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_cs_active_value, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_baudrate, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 100000}},
        {OV_QSTR_polarity, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_phase, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_extra_clocks, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
    };
    ov_arg_val_t vals[7];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 7, allowed, vals);
    // The type check has to come before the cast below, which treats the object as a DigitalInOut.
    // None is accepted and means no chip select pin is set up here.
    ov_obj_t cs = ov_arg_validate_type_or_none(vals[ARG_chip_select].u_obj, &digitalio_digitalinout_type,
                                               OV_QSTR_chip_select);
    // Counted in clock cycles; kept whole (256 is 32 bytes, not none).
    ov_int_t extra = ov_arg_validate_int_range(vals[ARG_extra_clocks].u_int, 0, 65535, OV_QSTR_extra_clocks);
    if (cs != ov_const_none) {
        // A pin object that was already released is refused before its level or direction is
        // touched.
        if (common_hal_digitalio_digitalinout_deinited((digitalio_digitalinout_obj_t *)OV_OBJ_TO_PTR(cs))) {
            raise_deinited_error();
        }
        // The level first, then the direction: the chip select never
        // passes through low on its way to an output.
        digitalinout_set_value(cs, true);
        digitalinout_switch_to_output(cs, true, DRIVE_MODE_PUSH_PULL);
    }
    brevorn_bus_device_spidevice_obj_t *self =
        ov_obj_malloc(brevorn_bus_device_spidevice_obj_t, &brevorn_bus_device_spidevice_type);
    common_hal_brevorn_bus_device_spidevice_construct(
        self, vals[ARG_spi].u_obj, cs, vals[ARG_cs_active_value].u_bool, (uint32_t)vals[ARG_baudrate].u_int,
        (uint8_t)vals[ARG_polarity].u_int, (uint8_t)vals[ARG_phase].u_int, (uint32_t)extra);
    return OV_OBJ_FROM_PTR(self);
}

// The value of "with device as x" is whatever the enter call returns, the locked and configured
// bus, so transfers are made on x and not on the device.
ov_obj_t spidevice_enter(ov_obj_t self_in) {
    return common_hal_brevorn_bus_device_spidevice_enter((brevorn_bus_device_spidevice_obj_t *)OV_OBJ_TO_PTR(self_in));
}
OV_DEFINE_CONST_FUN_OBJ_1(spidevice_enter_obj, spidevice_enter);

// Accepts the same one to four arguments as the I2C version, and likewise returns None so that an
// exception from the block is not swallowed.
ov_obj_t spidevice_exit(size_t, const ov_obj_t *args) {
    common_hal_brevorn_bus_device_spidevice_exit((brevorn_bus_device_spidevice_obj_t *)OV_OBJ_TO_PTR(args[0]));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice_exit_obj, 1, 4, spidevice_exit);

const ov_map_elem_t spidevice_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&spidevice_enter_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&spidevice_exit_obj)},
};
OV_DEFINE_CONST_DICT(spidevice_locals_dict, spidevice_locals_table);

} // namespace

// Both types sit outside the unnamed namespace because the headers declare them extern. Those
// declarations also let the constructors above use the types' addresses before this point.
OV_DEFINE_CONST_OBJ_TYPE(brevorn_bus_device_i2cdevice_type, OV_QSTR_I2CDevice, OV_TYPE_FLAG_NONE, make_new,
                         i2cdevice_make_new, locals_dict, &i2cdevice_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(brevorn_bus_device_spidevice_type, OV_QSTR_SPIDevice, OV_TYPE_FLAG_NONE, make_new,
                         spidevice_make_new, locals_dict, &spidevice_locals_dict);

namespace {

// The class is reached through nested tables: brevorn_bus_device gives i2c_device, and i2c_device
// gives I2CDevice.
const ov_map_elem_t i2c_device_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_i2c_device)},
    {OV_ROM_QSTR(OV_QSTR_I2CDevice), OV_ROM_PTR(&brevorn_bus_device_i2cdevice_type)},
};
OV_DEFINE_CONST_DICT(i2c_device_module_globals, i2c_device_module_globals_table);
// The cast drops const to fit the module's field; the dictionary itself is still constant data and
// must not be written through it.
const ov_obj_module_t i2c_device_module = {{&ov_type_module}, (ov_obj_dict_t *)&i2c_device_module_globals};

const ov_map_elem_t spi_device_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_spi_device)},
    {OV_ROM_QSTR(OV_QSTR_SPIDevice), OV_ROM_PTR(&brevorn_bus_device_spidevice_type)},
};
OV_DEFINE_CONST_DICT(spi_device_module_globals, spi_device_module_globals_table);
const ov_obj_module_t spi_device_module = {{&ov_type_module}, (ov_obj_dict_t *)&spi_device_module_globals};

// Holds just the package name and the two submodules, so the classes are not reachable directly
// from the package.
const ov_map_elem_t package_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_brevorn_bus_device)},
    {OV_ROM_QSTR(OV_QSTR_i2c_device), OV_ROM_PTR(&i2c_device_module)},
    {OV_ROM_QSTR(OV_QSTR_spi_device), OV_ROM_PTR(&spi_device_module)},
};
OV_DEFINE_CONST_DICT(package_globals, package_globals_table);

} // namespace

const ov_obj_module_t ov_module_brevorn_bus_device = {{&ov_type_module}, (ov_obj_dict_t *)&package_globals};
