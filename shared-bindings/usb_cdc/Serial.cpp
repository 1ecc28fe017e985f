// usb_cdc.Serial: a binary stream over a USB serial channel's receive queue.
// Its read, readinto, readline, readlines and flush are the methods every
// stream shares; a read waits for each byte up to `timeout` and returns what
// came by then (b"" when nothing did), a write waits up to `write_timeout`. Not constructible from
// Python: usb_cdc.console and usb_cdc.data are the only objects.
#include "shared-bindings/usb_cdc/Serial.h"

#include <math.h>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/ovhal.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/busio/UART.h"

namespace {

// The longest timeout that is not forever: a year.
constexpr float max_timeout = 31536000.0f;

busio_uart_obj_t *serial_of(ov_obj_t self_in) { return (busio_uart_obj_t *)OV_OBJ_TO_PTR(self_in); }

// The first byte waits up to the timeout; what has come behind it is taken
// at once. The stream layer asks again for the rest, so a read of n bytes
// ends n bytes or one timeout after the last byte, or when an exception is
// pending (Ctrl-C on the console, an automatic reload).
ov_uint_t serial_stream_read(ov_obj_t self_in, void *buf, ov_uint_t size, int *) {
    busio_uart_obj_t *self = serial_of(self_in);
    uint8_t *out = (uint8_t *)buf;
    if (size == 0 || common_hal_busio_uart_read(self, out, 1) == 0) {
        return 0;
    }
    size_t more = common_hal_busio_uart_rx_characters_available(self);
    more = more < size - 1 ? more : size - 1;
    return 1 + (more ? common_hal_busio_uart_read(self, out + 1, more) : 0);
}

ov_uint_t serial_stream_write(ov_obj_t self_in, const void *buf, ov_uint_t size, int *) {
    return common_hal_busio_uart_write(serial_of(self_in), (const uint8_t *)buf, size);
}

ov_uint_t serial_stream_ioctl(ov_obj_t self_in, ov_uint_t request, uintptr_t arg, int *errcode) {
    switch (request) {
        case OV_STREAM_FLUSH:
            return 0; // every write has gone to the channel already
        case OV_STREAM_POLL:
            return (arg & OV_STREAM_POLL_RD) && common_hal_busio_uart_rx_characters_available(serial_of(self_in)) > 0
                       ? OV_STREAM_POLL_RD
                       : 0;
        default:
            *errcode = OV_STREAM_EINVAL;
            return OV_STREAM_ERROR;
    }
}

constexpr ov_stream_p_t serial_stream_p = {OV_QSTR_protocol_stream, serial_stream_read, serial_stream_write,
                                           serial_stream_ioctl, 0};

// write(buf[, n]) or write(buf, off, n), as every stream's write, but in one
// pass of the engine: the write timeout bounds the whole call, so a channel
// that the host does not read ends it after that time with the count taken.
ov_obj_t serial_write(size_t n_args, const ov_obj_t *args) {
    // The counts before the buffer: their __index__ may resize it.
    ov_int_t o = 0;
    size_t max_len = (size_t)-1;
    if (n_args == 3) {
        max_len = (size_t)ov_obj_get_int(args[2]);
    } else if (n_args == 4) {
        o = ov_obj_get_int(args[2]);
        max_len = (size_t)ov_obj_get_int(args[3]);
    }
    ov_buffer_info_t info;
    ov_get_buffer(args[1], &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t len = info.len;
    size_t off = o < 0 ? 0 : ((size_t)o > len ? len : (size_t)o);
    len -= off;
    if (len > max_len) {
        len = max_len;
    }
    return ov_stream_write(args[0], (const uint8_t *)info.buf + off, len, OV_STREAM_RW_ONCE);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(serial_write_obj, 2, 4, serial_write);

ov_obj_t serial_reset_input_buffer(ov_obj_t self_in) {
    common_hal_busio_uart_clear_rx_buffer(serial_of(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(serial_reset_input_buffer_obj, serial_reset_input_buffer);

// Output is never held back on this side, so there is nothing to drop.
ov_obj_t serial_reset_output_buffer(ov_obj_t) { return ov_const_none; }
OV_DEFINE_CONST_FUN_OBJ_1(serial_reset_output_buffer_obj, serial_reset_output_buffer);

ov_obj_t serial_get_in_waiting(ov_obj_t self_in) {
    return ov_obj_new_int_from_uint(common_hal_busio_uart_rx_characters_available(serial_of(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(serial_get_in_waiting_obj, serial_get_in_waiting);
const ov_obj_property_t serial_in_waiting_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&serial_get_in_waiting_obj), ov_const_none, ov_const_none}};

ov_obj_t serial_get_out_waiting(ov_obj_t) { return OV_OBJ_NEW_SMALL_INT(0); }
OV_DEFINE_CONST_FUN_OBJ_1(serial_get_out_waiting_obj, serial_get_out_waiting);
const ov_obj_property_t serial_out_waiting_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&serial_get_out_waiting_obj), ov_const_none, ov_const_none}};

// True while the object is bound to its channel's device.
ov_obj_t serial_get_connected(ov_obj_t self_in) {
    return ov_obj_new_bool(!common_hal_busio_uart_deinited(serial_of(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(serial_get_connected_obj, serial_get_connected);
const ov_obj_property_t serial_connected_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&serial_get_connected_obj), ov_const_none, ov_const_none}};

// None (or any negative number) waits forever and reads back as None.
float timeout_arg(ov_obj_t value, qstr name) {
    if (value == ov_const_none) {
        return -1.0f;
    }
    float s = ov_obj_get_float(value);
    if (isnan(s)) {
        ov_arg_error_invalid(name);
    }
    if (s > max_timeout) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("%q out of range"), name);
    }
    return s < 0 ? -1.0f : s;
}

ov_obj_t timeout_obj(float s) { return s < 0 ? ov_const_none : ov_obj_new_float(s); }

ov_obj_t serial_get_timeout(ov_obj_t self_in) { return timeout_obj(common_hal_busio_uart_get_timeout(serial_of(self_in))); }
OV_DEFINE_CONST_FUN_OBJ_1(serial_get_timeout_obj, serial_get_timeout);

ov_obj_t serial_set_timeout(ov_obj_t self_in, ov_obj_t value) {
    common_hal_busio_uart_set_timeout(serial_of(self_in), timeout_arg(value, OV_QSTR_timeout));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(serial_set_timeout_obj, serial_set_timeout);
const ov_obj_property_t serial_timeout_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&serial_get_timeout_obj), OV_ROM_PTR(&serial_set_timeout_obj), ov_const_none}};

ov_obj_t serial_get_write_timeout(ov_obj_t self_in) {
    return timeout_obj(common_hal_busio_uart_get_write_timeout(serial_of(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(serial_get_write_timeout_obj, serial_get_write_timeout);

ov_obj_t serial_set_write_timeout(ov_obj_t self_in, ov_obj_t value) {
    common_hal_busio_uart_set_write_timeout(serial_of(self_in), timeout_arg(value, OV_QSTR_write_timeout));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(serial_set_write_timeout_obj, serial_set_write_timeout);
const ov_obj_property_t serial_write_timeout_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&serial_get_write_timeout_obj), OV_ROM_PTR(&serial_set_write_timeout_obj), ov_const_none}};

const ov_map_elem_t serial_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_read), OV_ROM_PTR(&ov_stream_read_obj)},
    {OV_ROM_QSTR(OV_QSTR_readinto), OV_ROM_PTR(&ov_stream_readinto_obj)},
    {OV_ROM_QSTR(OV_QSTR_readline), OV_ROM_PTR(&ov_stream_unbuffered_readline_obj)},
    {OV_ROM_QSTR(OV_QSTR_readlines), OV_ROM_PTR(&ov_stream_unbuffered_readlines_obj)},
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&serial_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_flush), OV_ROM_PTR(&ov_stream_flush_obj)},
    {OV_ROM_QSTR(OV_QSTR_in_waiting), OV_ROM_PTR(&serial_in_waiting_obj)},
    {OV_ROM_QSTR(OV_QSTR_out_waiting), OV_ROM_PTR(&serial_out_waiting_obj)},
    {OV_ROM_QSTR(OV_QSTR_reset_input_buffer), OV_ROM_PTR(&serial_reset_input_buffer_obj)},
    {OV_ROM_QSTR(OV_QSTR_reset_output_buffer), OV_ROM_PTR(&serial_reset_output_buffer_obj)},
    {OV_ROM_QSTR(OV_QSTR_timeout), OV_ROM_PTR(&serial_timeout_obj)},
    {OV_ROM_QSTR(OV_QSTR_write_timeout), OV_ROM_PTR(&serial_write_timeout_obj)},
    {OV_ROM_QSTR(OV_QSTR_connected), OV_ROM_PTR(&serial_connected_obj)},
};
OV_DEFINE_CONST_DICT(serial_locals_dict, serial_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(usb_cdc_serial_type, OV_QSTR_Serial, OV_TYPE_FLAG_SPECIAL_ACCESSORS, protocol,
                         &serial_stream_p, locals_dict, &serial_locals_dict);
