// busio: the I2C, SPI and UART classes, and the helpers their methods share.
#include "shared-bindings/busio/__init__.h"

#include "py/binary.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/busio/UART.h"

// Provides the slice and lock checks for the bus methods and publishes their classes as one
// module. The slice is worked out in items and turned into bytes only at the end: array('H') with
// 4 items, start=1 and end=-1 gives an end of 3, an offset of 2 bytes and a length of 4.
void busio_buffer_slice(ov_obj_t buffer, ov_int_t start, ov_int_t end, ov_uint_t flags, uint8_t **data,
                        size_t *len) {
    ov_buffer_info_t info;
    ov_get_buffer(buffer, &info, flags | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t item = ov_binary_get_size('@', (char)info.typecode, nullptr);
    ov_int_t n = (ov_int_t)(info.len / item);
    if (end < 0) {
        end += n;
    } else if (end > n) {
        end = n;
    }
    if (start < 0) {
        start += n;
    }
    end = end < 0 ? 0 : end;
    // A start equal to n is allowed: the pointer then sits just past the data, and the length is
    // 0.
    start = start < 0 ? 0 : (start > n ? n : start);
    *data = (uint8_t *)info.buf + (size_t)start * item;
    *len = end > start ? (size_t)(end - start) * item : 0;
}

// Takes a plain bool, so one check serves each bus type.
void busio_check_lock(bool has_lock) {
    if (!has_lock) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Function requires lock"));
    }
}

namespace {
const ov_map_elem_t busio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_busio)},
    {OV_ROM_QSTR(OV_QSTR_I2C), OV_ROM_PTR(&busio_i2c_type)},
    {OV_ROM_QSTR(OV_QSTR_SPI), OV_ROM_PTR(&busio_spi_type)},
    {OV_ROM_QSTR(OV_QSTR_UART), OV_ROM_PTR(&busio_uart_type)},
};
OV_DEFINE_CONST_DICT(busio_module_globals, busio_module_globals_table);
} // namespace

const ov_obj_module_t ov_module_busio = {{&ov_type_module}, (ov_obj_dict_t *)&busio_module_globals};
