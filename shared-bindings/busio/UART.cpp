// busio.UART: the class of the board's UART (board.UART()); it cannot be
// built from pins. Reads wait per byte up to `timeout`, writes up to
// `write_timeout` in all; both end at once on Ctrl-C
// or an automatic reload. A read that gets nothing returns None.
#include "shared-bindings/busio/UART.h"

#include <math.h>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

namespace {

// The longest timeout that is not forever: a year.
constexpr float max_timeout = 31536000.0f;

// Tests the object each time a method uses it, so a UART deinited by the layer raises here instead
// of reaching the device. deinit() alone does not pass through it.
busio_uart_obj_t *checked(ov_obj_t self_in) {
    busio_uart_obj_t *self = (busio_uart_obj_t *)OV_OBJ_TO_PTR(self_in);
    if (common_hal_busio_uart_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// Raises before looking at its arguments or allocating anything, so even a call with wrong
// arguments gets NotImplementedError. Instances come from construct_from_device, whose caller sets
// the type.
ov_obj_t uart_make_new(const ov_obj_type_t *, size_t, size_t, const ov_obj_t *) {
    ov_raise_type(&ov_type_NotImplementedError);
}

// Changes nothing, so the UART keeps working after the call, and calling it again is harmless.
ov_obj_t uart_deinit(ov_obj_t) { return ov_const_none; }
OV_DEFINE_CONST_FUN_OBJ_1(uart_deinit_obj, uart_deinit);

// Reads up to n bytes (all that are waiting, or the first to come, when n
// is None).
ov_obj_t uart_read(size_t n_args, const ov_obj_t *args) {
    busio_uart_obj_t *self = checked(args[0]);
    size_t n;
    if (n_args < 2 || args[1] == ov_const_none) {
        // With 5 bytes waiting, n is 5 and the read can finish at once. With none waiting, n
        // becomes 1, so the call waits for the first byte up to the timeout instead of returning
        // empty-handed.
        n = common_hal_busio_uart_rx_characters_available(self);
        n = n ? n : 1;
    } else {
        ov_int_t want = ov_obj_get_int(args[1]);
        // A negative count becomes 0, so read(-1) returns the same empty bytes as read(0) and does
        // not mean "read all".
        n = want > 0 ? (size_t)want : 0;
    }
    // Empty bytes mean that nothing was asked for; None, further down, means that nothing came.
    if (n == 0) {
        return ov_obj_new_bytes(nullptr, 0);
    }
    vstr_t v;
    vstr_init_len(&v, n);
    // The vstr starts with length n and is cut to what arrived: if 4 of 10 bytes come before the
    // timeout, the result has 4 bytes and no unfilled tail.
    v.len = common_hal_busio_uart_read(self, (uint8_t *)v.buf, n);
    if (v.len == 0) {
        // No bytes object takes over the buffer on this path, so it is freed here; on the other
        // path ov_obj_new_bytes_from_vstr takes it.
        vstr_clear(&v);
        return ov_const_none;
    }
    return ov_obj_new_bytes_from_vstr(&v);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(uart_read_obj, 1, 2, uart_read);

// Returns the count stored, or None when nothing was; the rest of the buffer is left untouched
// here.
ov_obj_t uart_readinto(size_t n_args, const ov_obj_t *args) {
    busio_uart_obj_t *self = checked(args[0]);
    // The count before the buffer: its __index__ may resize the buffer.
    ov_int_t want = n_args > 2 ? ov_obj_get_int(args[2]) : -1;
    ov_buffer_info_t info;
    ov_get_buffer(args[1], &info, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t n = info.len;
    if (n_args > 2) {
        // The sign is tested before the cast, because a negative count would become a huge size_t.
        // With a 64-byte buffer, 10 gives 10, 100 gives 64 and -1 gives 0.
        n = want < 0 ? 0 : ((size_t)want < n ? (size_t)want : n);
    }
    // A zero count skips the read and so never waits; it returns None just as a timeout does.
    size_t got = n ? common_hal_busio_uart_read(self, (uint8_t *)info.buf, n) : 0;
    return got ? OV_OBJ_NEW_SMALL_INT(got) : ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(uart_readinto_obj, 2, 3, uart_readinto);

// Up to and with a newline, or what came before the timeout.
ov_obj_t uart_readline(ov_obj_t self_in) {
    busio_uart_obj_t *self = checked(self_in);
    vstr_t v;
    // 16 is only the starting capacity; vstr_add_byte grows the buffer for longer lines.
    vstr_init(&v, 16);
    for (;;) {
        uint8_t c;
        // Each one-byte read gets a fresh timeout, so a slow but steady sender can hold this loop
        // far longer than one timeout. A pending exception also makes the read come up short and
        // ends the loop.
        if (common_hal_busio_uart_read(self, &c, 1) != 1) {
            break;
        }
        vstr_add_byte(&v, c);
        if (c == '\n') {
            break;
        }
    }
    // None is kept for a line with no bytes at all. If "ab" arrives and then silence, the caller
    // gets b"ab" and can tell from the missing newline that the line is incomplete.
    if (v.len == 0) {
        vstr_clear(&v);
        return ov_const_none;
    }
    return ov_obj_new_bytes_from_vstr(&v);
}
OV_DEFINE_CONST_FUN_OBJ_1(uart_readline_obj, uart_readline);

// Returns the count the layer accepted, which can be below the buffer's length after a timeout or
// interruption, so the caller must compare it and send the rest itself.
ov_obj_t uart_write(ov_obj_t self_in, ov_obj_t buf) {
    busio_uart_obj_t *self = checked(self_in);
    ov_buffer_info_t info;
    ov_get_buffer(buf, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    return ov_obj_new_int_from_uint(common_hal_busio_uart_write(self, (const uint8_t *)info.buf, info.len));
}
OV_DEFINE_CONST_FUN_OBJ_2(uart_write_obj, uart_write);

ov_obj_t uart_reset_input_buffer(ov_obj_t self_in) {
    common_hal_busio_uart_clear_rx_buffer(checked(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(uart_reset_input_buffer_obj, uart_reset_input_buffer);

// Counts bytes already received without taking them, so a following read() still returns them.
ov_obj_t uart_get_in_waiting(ov_obj_t self_in) {
    return ov_obj_new_int_from_uint(common_hal_busio_uart_rx_characters_available(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(uart_get_in_waiting_obj, uart_get_in_waiting);
const ov_obj_property_t uart_in_waiting_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&uart_get_in_waiting_obj), ov_const_none, ov_const_none}};

ov_obj_t uart_get_baudrate(ov_obj_t self_in) {
    return ov_obj_new_int_from_uint(common_hal_busio_uart_get_baudrate(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(uart_get_baudrate_obj, uart_get_baudrate);

ov_obj_t uart_set_baudrate(ov_obj_t self_in, ov_obj_t value) {
    busio_uart_obj_t *self = checked(self_in);
    // The bounds keep the value positive and well inside 32 bits, so the cast below loses nothing.
    ov_int_t baud = ov_arg_validate_int_range(ov_obj_get_int(value), 50, 4000000, OV_QSTR_baudrate);
    // A rate within the bounds can still be refused by the device; that too is reported as an
    // invalid baudrate.
    if (!common_hal_busio_uart_set_baudrate(self, (uint32_t)baud)) {
        ov_arg_error_invalid(OV_QSTR_baudrate);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(uart_set_baudrate_obj, uart_set_baudrate);
const ov_obj_property_t uart_baudrate_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&uart_get_baudrate_obj), OV_ROM_PTR(&uart_set_baudrate_obj), ov_const_none}};

// None (or a negative number) waits forever and reads back as None.
float timeout_arg(ov_obj_t value, qstr name) {
    if (value == ov_const_none) {
        return -1.0f;
    }
    float s = ov_obj_get_float(value);
    // NaN has to be caught first: it compares false with everything, so it would pass both tests
    // below and reach the layer.
    if (isnan(s)) {
        ov_arg_error_invalid(name);
    }
    // Exactly one year is accepted; anything longer, infinity included, raises.
    if (s > max_timeout) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("%q out of range"), name);
    }
    // All negative values collapse to -1.0, the layer's mark for forever, while 0 stays 0.
    return s < 0 ? -1.0f : s;
}

// The reverse of timeout_arg: -1.0 becomes None again, and 0 is returned as 0.0.
ov_obj_t timeout_obj(float s) { return s < 0 ? ov_const_none : ov_obj_new_float(s); }

ov_obj_t uart_get_timeout(ov_obj_t self_in) { return timeout_obj(common_hal_busio_uart_get_timeout(checked(self_in))); }
OV_DEFINE_CONST_FUN_OBJ_1(uart_get_timeout_obj, uart_get_timeout);

// The value is converted before the layer is called, so a rejected one leaves the old timeout in
// force.
ov_obj_t uart_set_timeout(ov_obj_t self_in, ov_obj_t value) {
    common_hal_busio_uart_set_timeout(checked(self_in), timeout_arg(value, OV_QSTR_timeout));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(uart_set_timeout_obj, uart_set_timeout);
const ov_obj_property_t uart_timeout_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&uart_get_timeout_obj), OV_ROM_PTR(&uart_set_timeout_obj), ov_const_none}};

ov_obj_t uart_get_write_timeout(ov_obj_t self_in) {
    return timeout_obj(common_hal_busio_uart_get_write_timeout(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(uart_get_write_timeout_obj, uart_get_write_timeout);

// Uses the same conversion as timeout but passes its own name, so an error points at
// write_timeout.
ov_obj_t uart_set_write_timeout(ov_obj_t self_in, ov_obj_t value) {
    common_hal_busio_uart_set_write_timeout(checked(self_in), timeout_arg(value, OV_QSTR_write_timeout));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(uart_set_write_timeout_obj, uart_set_write_timeout);
const ov_obj_property_t uart_write_timeout_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&uart_get_write_timeout_obj), OV_ROM_PTR(&uart_set_write_timeout_obj), ov_const_none}};

// There is no __del__ entry here, unlike in SPI's table, so collecting a UART object runs no
// function from this table.
const ov_map_elem_t uart_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&uart_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ov_identity_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&default___exit___obj)},
    {OV_ROM_QSTR(OV_QSTR_read), OV_ROM_PTR(&uart_read_obj)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&uart_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_readline), OV_ROM_PTR(&uart_readline_obj)},
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&uart_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_reset_input_buffer), OV_ROM_PTR(&uart_reset_input_buffer_obj)},
    {OV_ROM_QSTR(OV_QSTR_in_waiting), OV_ROM_PTR(&uart_in_waiting_obj)},
    {OV_ROM_QSTR(OV_QSTR_baudrate), OV_ROM_PTR(&uart_baudrate_obj)},
    {OV_ROM_QSTR(OV_QSTR_timeout), OV_ROM_PTR(&uart_timeout_obj)},
    {OV_ROM_QSTR(OV_QSTR_write_timeout), OV_ROM_PTR(&uart_write_timeout_obj)},
};
OV_DEFINE_CONST_DICT(uart_locals_dict, uart_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(busio_uart_type, OV_QSTR_UART, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, uart_make_new,
                         locals_dict, &uart_locals_dict);
