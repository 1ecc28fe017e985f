// busio.SPI: the board's SPI controller from Python. configure() and every
// transfer need the lock; failed or interrupted transfers raise OSError 5.
#include "shared-bindings/busio/SPI.h"

#include "py/argcheck.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/busio/__init__.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util.h"

namespace {

// Turns Python calls into common_hal_busio_spi_* operations. Apart from construction and deinit(),
// each method first passes self through checked(), or through locked() where the bus must be held,
// then parses its arguments and calls the layer, whose false result check_ok() turns into an
// exception. A script calls try_lock(), configure(), the transfers and unlock() in that order; the
// lock state is kept by the layer, not here. Transfers work directly on the caller's memory,
// located by busio_buffer_slice(). The default end below exceeds the item count of ordinary
// buffers, so it is cut to the buffer's end.
constexpr ov_int_t slice_end_default = 2147483647;
constexpr int errno_io = 5; // EIO

// Rejects a deinited bus before the layer sees it. Methods that use the bus go through here or
// through locked(), which builds on it.
busio_spi_obj_t *checked(ov_obj_t self_in) {
    busio_spi_obj_t *self = (busio_spi_obj_t *)OV_OBJ_TO_PTR(self_in);
    if (common_hal_busio_spi_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// The deinit test comes first, so a closed bus gives the deinited error and not a complaint about
// the lock. The lock test asks whether the bus is locked, not which code locked it, since has_lock
// takes only the object.
busio_spi_obj_t *locked(ov_obj_t self_in) {
    busio_spi_obj_t *self = checked(self_in);
    busio_check_lock(common_hal_busio_spi_has_lock(self));
    return self;
}

// The layer's bool carries no cause, so a driver error and an interrupted transfer give the same
// errno. The raise does not return: code after a call to this runs only on success.
void check_ok(bool ok) {
    if (!ok) {
        ov_raise_OSError(errno_io);
    }
}

// Checks the arguments before handing them to construct, which SPI.h describes as raising
// NotImplementedError; the checks therefore decide which error a bad call gets first.
ov_obj_t spi_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // These values index both allowed[] and vals[], so the enum and the table must keep the same
    // order. The other methods with an argument table follow the same rule.
    enum { ARG_clock, ARG_MOSI, ARG_MISO, ARG_half_duplex };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_clock, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_MOSI, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_MISO, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_half_duplex, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
    };
    ov_arg_val_t vals[4];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    // Pins are checked before the allocation, so a bad or busy pin raises without an object having
    // been made.
    const mcu_pin_obj_t *clock = validate_obj_is_free_pin(vals[ARG_clock].u_obj, OV_QSTR_clock);
    const mcu_pin_obj_t *mosi = validate_obj_is_free_pin_or_none(vals[ARG_MOSI].u_obj, OV_QSTR_mosi);
    const mcu_pin_obj_t *miso = validate_obj_is_free_pin_or_none(vals[ARG_MISO].u_obj, OV_QSTR_miso);
    // A pin given as None comes back null. One data line is enough, so SPI(clk, MOSI=p) passes,
    // while SPI(clk) alone raises.
    if (!mosi && !miso) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Must provide MISO or MOSI pin"));
    }
    busio_spi_obj_t *self = ov_obj_malloc(busio_spi_obj_t, &busio_spi_type);
    common_hal_busio_spi_construct(self, clock, mosi, miso, vals[ARG_half_duplex].u_bool);
    return OV_OBJ_FROM_PTR(self);
}

// Leaves out checked() because it can run twice on one object, first from the script and later as
// __del__; the second call goes to the layer instead of raising here.
ov_obj_t spi_deinit(ov_obj_t self_in) {
    common_hal_busio_spi_deinit((busio_spi_obj_t *)OV_OBJ_TO_PTR(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(spi_deinit_obj, spi_deinit);

// Settings are keyword only, and those left out take the table's defaults, not the values of the
// previous call: configure(baudrate=1000000) also puts polarity and phase back to 0 and bits to 8.
ov_obj_t spi_configure(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_baudrate, ARG_polarity, ARG_phase, ARG_bits };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_baudrate, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 100000}},
        {OV_QSTR_polarity, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_phase, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_bits, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 8}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    ov_arg_val_t vals[4];
    // pos_args[0] is self, so parsing starts one further on with one argument fewer.
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, allowed, vals);
    // The range is tested on the full integer before it narrows to uint8_t; otherwise 256 would
    // turn into 0 and be accepted.
    uint8_t polarity = (uint8_t)ov_arg_validate_int_range(vals[ARG_polarity].u_int, 0, 1, OV_QSTR_polarity);
    uint8_t phase = (uint8_t)ov_arg_validate_int_range(vals[ARG_phase].u_int, 0, 1, OV_QSTR_phase);
    // Buffer lengths stay in bytes with bits=9, so a slice of 10 bytes holds 5 words.
    uint8_t bits = (uint8_t)ov_arg_validate_int_range(vals[ARG_bits].u_int, 8, 9, OV_QSTR_bits);
    check_ok(common_hal_busio_spi_configure(self, (uint32_t)vals[ARG_baudrate].u_int, polarity, phase, bits));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(spi_configure_obj, 1, spi_configure);

// Returns False instead of raising when the lock is not obtained, so a script can loop on it. It
// uses checked(), since locked() would demand the very lock being requested.
ov_obj_t spi_try_lock(ov_obj_t self_in) {
    return ov_obj_new_bool(common_hal_busio_spi_try_lock(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(spi_try_lock_obj, spi_try_lock);

// Tests only for deinit, not for a held lock; an unlock without a lock is left to the layer.
ov_obj_t spi_unlock(ov_obj_t self_in) {
    common_hal_busio_spi_unlock(checked(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(spi_unlock_obj, spi_unlock);

ov_obj_t spi_write(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    ov_arg_val_t vals[3];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 3, allowed, vals);
    uint8_t *data;
    size_t len;
    // Runs after parsing because converting start and end to integers can run Python code that
    // resizes the buffer, which would leave an earlier pointer stale. For a bytearray of 10 with
    // start=2, the default end becomes 10, giving an offset of 2 and a length of 8.
    busio_buffer_slice(vals[ARG_buffer].u_obj, vals[ARG_start].u_int, vals[ARG_end].u_int, OV_BUFFER_READ, &data,
                       &len);
    // An empty slice succeeds without bus traffic, though the lock was still required above.
    if (len > 0) {
        check_ok(common_hal_busio_spi_write(self, data, len));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(spi_write_obj, 1, spi_write);

// SPI clocks data out while it clocks data in, so the layer also gets write_value, the byte to
// send during the read; it is 0 unless given.
ov_obj_t spi_readinto(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_buffer, ARG_start, ARG_end, ARG_write_value };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
        {OV_QSTR_write_value, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    ov_arg_val_t vals[4];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 4, allowed, vals);
    uint8_t *data;
    size_t len;
    // OV_BUFFER_WRITE demands a writable buffer, so passing bytes raises before anything is sent.
    busio_buffer_slice(vals[ARG_buffer].u_obj, vals[ARG_start].u_int, vals[ARG_end].u_int, OV_BUFFER_WRITE, &data,
                       &len);
    if (len > 0) {
        check_ok(common_hal_busio_spi_read(self, data, len, (uint8_t)vals[ARG_write_value].u_int));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(spi_readinto_obj, 1, spi_readinto);

// Full-duplex transfer: the two slices have separate bounds, so they may start at different
// offsets as long as their lengths agree.
ov_obj_t spi_write_readinto(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_out_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_in_buffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_out_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_out_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
        {OV_QSTR_in_start, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_in_end, OV_ARG_KW_ONLY | OV_ARG_INT, {.u_int = slice_end_default}},
    };
    busio_spi_obj_t *self = locked(pos_args[0]);
    ov_arg_val_t vals[6];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 6, allowed, vals);
    uint8_t *out_data, *in_data;
    size_t out_len, in_len;
    busio_buffer_slice(vals[ARG_out_buffer].u_obj, vals[ARG_out_start].u_int, vals[ARG_out_end].u_int,
                       OV_BUFFER_READ, &out_data, &out_len);
    busio_buffer_slice(vals[ARG_in_buffer].u_obj, vals[ARG_in_start].u_int, vals[ARG_in_end].u_int,
                       OV_BUFFER_WRITE, &in_data, &in_len);
    // The layer takes one length for both directions, so a mismatch would overrun the shorter
    // slice. Lengths are compared in bytes, not items: two items of array('H') match a bytearray
    // of 4.
    if (out_len != in_len) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("buffer slices must be of equal length"));
    }
    // The lengths are equal by now, so testing one covers both.
    if (out_len > 0) {
        check_ok(common_hal_busio_spi_transfer(self, out_data, in_data, out_len));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(spi_write_readinto_obj, 1, spi_write_readinto);

// Needs no lock, so the frequency can be read while other code holds the bus.
ov_obj_t spi_get_frequency(ov_obj_t self_in) {
    return ov_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(spi_get_frequency_obj, spi_get_frequency);
// The slots are getter, setter and deleter; None in the last two makes the property read-only.
const ov_obj_property_t spi_frequency_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&spi_get_frequency_obj), ov_const_none, ov_const_none}};

// deinit and __del__ share one function object, so collecting a forgotten bus releases it the same
// way as an explicit call.
const ov_map_elem_t spi_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&spi_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&spi_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ov_identity_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&default___exit___obj)},
    {OV_ROM_QSTR(OV_QSTR_configure), OV_ROM_PTR(&spi_configure_obj)},
    {OV_ROM_QSTR(OV_QSTR_try_lock), OV_ROM_PTR(&spi_try_lock_obj)},
    {OV_ROM_QSTR(OV_QSTR_unlock), OV_ROM_PTR(&spi_unlock_obj)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&spi_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&spi_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_write_readinto), OV_ROM_PTR(&spi_write_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_frequency), OV_ROM_PTR(&spi_frequency_obj)},
};
OV_DEFINE_CONST_DICT(spi_locals_dict, spi_locals_table);

} // namespace

// The accessor flag goes with the property object in the locals table: frequency must run its
// getter instead of being returned as a plain attribute.
OV_DEFINE_CONST_OBJ_TYPE(busio_spi_type, OV_QSTR_SPI, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, spi_make_new,
                         locals_dict, &spi_locals_dict);
