// busio.I2C: the board's I2C controller from Python. Every transfer needs
// the lock taken with try_lock(); errors of the bus come as OSError.
#include "shared-bindings/busio/I2C.h"

#include "py/argcheck.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "shared-bindings/busio/__init__.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

// Exposes an I2C controller to Python by checking state, lock and arguments, then making one
// lower-layer call per transfer. Scripts construct the object, call try_lock() until it returns
// True, run probes or transfers, then unlock. The helpers below carry the shared rules: one
// refuses a deinitialised object, the next also demands the lock, and the third turns error codes
// into OSError. Transfers work directly on slices of the caller's buffers, and this constant is
// the slice end used when none is given.
constexpr ov_int_t slice_end_default = 2147483647;

// Gate for calls that need a live object but not the lock, namely try_lock and unlock; deinit
// bypasses it.
busio_i2c_obj_t *checked(ov_obj_t self_in) {
    busio_i2c_obj_t *self = (busio_i2c_obj_t *)OV_OBJ_TO_PTR(self_in);
    if (common_hal_busio_i2c_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Tests for deinitialisation first, so a dead object reports that and not a missing lock. Probe,
// scan and the transfers start here.
busio_i2c_obj_t *locked(ov_obj_t self_in) {
    busio_i2c_obj_t *self = checked(self_in);
    busio_check_lock(common_hal_busio_i2c_has_lock(self));
    return self;
}

// Zero is success. The sign is flipped because OSError carries a positive errno: a result of -5
// raises OSError(5).
void check_result(int err) {
    if (err != 0) {
        ov_raise_OSError(-err);
    }
}

ov_obj_t i2c_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    enum { ARG_scl, ARG_sda, ARG_frequency, ARG_timeout };
    // Row order must match the enum above, which indexes the parsed values.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_scl, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_sda, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_frequency, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 100000}},
        {OV_QSTR_timeout, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 255}},
    };
    ov_arg_val_t vals[4];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    const mcu_pin_obj_t *scl = validate_obj_is_free_pin(vals[ARG_scl].u_obj, OV_QSTR_scl);
    const mcu_pin_obj_t *sda = validate_obj_is_free_pin(vals[ARG_sda].u_obj, OV_QSTR_sda);
    // Allocated after both pins have passed their checks, so a wrong or busy pin raises before an
    // I2C object exists.
    busio_i2c_obj_t *self = ov_obj_malloc(busio_i2c_obj_t, &busio_i2c_type);
    common_hal_busio_i2c_construct(self, scl, sda, (uint32_t)vals[ARG_frequency].u_int,
                                   (uint32_t)vals[ARG_timeout].u_int);
    return OV_OBJ_FROM_PTR(self);
}

// Makes no deinitialised check of its own, since it also serves as __del__ and can be reached
// after an explicit deinit().
ov_obj_t i2c_deinit(ov_obj_t self_in) {
    common_hal_busio_i2c_deinit((busio_i2c_obj_t *)OV_OBJ_TO_PTR(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(i2c_deinit_obj, i2c_deinit);

// A device that does not answer gives False, not an OSError, unlike the transfers below.
ov_obj_t i2c_probe(ov_obj_t self_in, ov_obj_t address) {
    busio_i2c_obj_t *self = locked(self_in);
    return ov_obj_new_bool(common_hal_busio_i2c_probe(self, (uint8_t)ov_obj_get_int(address)));
}
OV_DEFINE_CONST_FUN_OBJ_2(i2c_probe_obj, i2c_probe);

ov_obj_t i2c_scan(ov_obj_t self_in) {
    busio_i2c_obj_t *self = locked(self_in);
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    // Both ends are included, which makes 112 addresses. The I2C standard reserves 0x00 to 0x07
    // and 0x78 to 0x7F, so those are not probed. Answers are appended in ascending order, and a
    // silent bus gives an empty list.
    for (int addr = 0x08; addr <= 0x77; addr++) {
        if (common_hal_busio_i2c_probe(self, (uint8_t)addr)) {
            ov_obj_list_append(list, OV_OBJ_NEW_SMALL_INT(addr));
        }
    }
    return list;
}
OV_DEFINE_CONST_FUN_OBJ_1(i2c_scan_obj, i2c_scan);

// Uses checked, not locked, because the caller does not hold the lock yet. Failure to get it is
// reported as False, so scripts have to test the result.
ov_obj_t i2c_try_lock(ov_obj_t self_in) {
    return ov_obj_new_bool(common_hal_busio_i2c_try_lock(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(i2c_try_lock_obj, i2c_try_lock);

ov_obj_t i2c_unlock(ov_obj_t self_in) {
    common_hal_busio_i2c_unlock(checked(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(i2c_unlock_obj, i2c_unlock);

ov_obj_t i2c_readfrom_into(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_address, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
    };
    // The lock is checked before the arguments are parsed, so an unlocked call reports the lock
    // even if its arguments are wrong too.
    busio_i2c_obj_t *self = locked(pos_args[0]);
    ov_arg_val_t vals[4];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, allowed, vals);
    uint8_t *data;
    size_t len;
    // Write access is required because received bytes go straight into the caller's buffer; data
    // points into that object, not at a copy.
    busio_buffer_slice(vals[ARG_buffer].u_obj, vals[ARG_start].u_int, vals[ARG_end].u_int, OV_BUFFER_WRITE, &data,
                       &len);
    // An empty slice raises here, before the bus is used, so a read asks for at least one byte.
    ov_arg_validate_length_min(len, 1, OV_QSTR_buffer);
    check_result(common_hal_busio_i2c_read(self, (uint16_t)vals[ARG_address].u_int, data, len));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(i2c_readfrom_into_obj, 1, i2c_readfrom_into);

ov_obj_t i2c_writeto(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_address, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
    };
    busio_i2c_obj_t *self = locked(pos_args[0]);
    ov_arg_val_t vals[4];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, allowed, vals);
    uint8_t *data;
    size_t len;
    // Read access is enough, so bytes objects can be sent. No minimum length follows, so an empty
    // slice is passed down as a write of zero bytes.
    busio_buffer_slice(vals[ARG_buffer].u_obj, vals[ARG_start].u_int, vals[ARG_end].u_int, OV_BUFFER_READ, &data,
                       &len);
    check_result(common_hal_busio_i2c_write(self, (uint16_t)vals[ARG_address].u_int, data, len));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_obj, 1, i2c_writeto);

ov_obj_t i2c_writeto_then_readfrom(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_address, ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_address, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_out_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_in_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_out_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_out_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
        {OV_QSTR_in_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_in_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
    };
    busio_i2c_obj_t *self = locked(pos_args[0]);
    ov_arg_val_t vals[7];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 7, allowed, vals);
    uint8_t *out_data, *in_data;
    size_t out_len, in_len;
    busio_buffer_slice(vals[ARG_out_buffer].u_obj, vals[ARG_out_start].u_int, vals[ARG_out_end].u_int,
                       OV_BUFFER_READ, &out_data, &out_len);
    // Both slices are resolved before the transfer starts, so an unusable in_buffer raises before
    // anything has been written to the device.
    busio_buffer_slice(vals[ARG_in_buffer].u_obj, vals[ARG_in_start].u_int, vals[ARG_in_end].u_int,
                       OV_BUFFER_WRITE, &in_data, &in_len);
    // Only the read half needs a byte or more; out_len may be zero.
    ov_arg_validate_length_min(in_len, 1, OV_QSTR_in_buffer);
    // One call covers the write and the read, and a single error code stands for both, so the
    // OSError does not tell which half failed.
    check_result(common_hal_busio_i2c_write_read(self, (uint16_t)vals[ARG_address].u_int, out_data, out_len,
                                                 in_data, in_len));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(i2c_writeto_then_readfrom_obj, 1, i2c_writeto_then_readfrom);

// __enter__ is the identity function, so a with block yields the same object and does not take the
// lock; try_lock() is still needed inside it. Both deinit and __del__ lead to the same function.
const ov_map_elem_t i2c_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&i2c_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&i2c_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ov_identity_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&default___exit___obj)},
    {OV_ROM_QSTR(OV_QSTR_probe), OV_ROM_PTR(&i2c_probe_obj)},
    {OV_ROM_QSTR(OV_QSTR_scan), OV_ROM_PTR(&i2c_scan_obj)},
    {OV_ROM_QSTR(OV_QSTR_try_lock), OV_ROM_PTR(&i2c_try_lock_obj)},
    {OV_ROM_QSTR(OV_QSTR_unlock), OV_ROM_PTR(&i2c_unlock_obj)},
    {OV_ROM_QSTR(OV_QSTR_readfrom_into), OV_ROM_PTR(&i2c_readfrom_into_obj)},
    {OV_ROM_QSTR(OV_QSTR_writeto), OV_ROM_PTR(&i2c_writeto_obj)},
    {OV_ROM_QSTR(OV_QSTR_writeto_then_readfrom), OV_ROM_PTR(&i2c_writeto_then_readfrom_obj)},
};
OV_DEFINE_CONST_DICT(i2c_locals_dict, i2c_locals_table);

} // namespace

// No special accessors flag is set, as the table holds methods and no properties.
OV_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, OV_QSTR_I2C, OV_TYPE_FLAG_NONE, make_new, i2c_make_new, locals_dict,
                         &i2c_locals_dict);
