// busio.UART: the class of the board's UART; it cannot be built from pins.
#include "shared-bindings/busio/UART.h"

#include "py/runtime.h"

namespace {

ov_obj_t uart_make_new(const ov_obj_type_t *, size_t, size_t, const ov_obj_t *) {
    ov_raise_type(&ov_type_NotImplementedError);
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(busio_uart_type, OV_QSTR_UART, OV_TYPE_FLAG_NONE, make_new, uart_make_new);
