// board: the module object over the board's table, and its bus functions.
#include "shared-bindings/board/__init__.h"

#include "py/objmodule.h"

namespace {
ov_obj_t board_i2c() { return common_hal_board_create_i2c(); }
ov_obj_t board_spi() { return common_hal_board_create_spi(); }
ov_obj_t board_uart() { return common_hal_board_create_uart(); }
} // namespace

OV_DEFINE_CONST_FUN_OBJ_0(board_i2c_obj, board_i2c);
OV_DEFINE_CONST_FUN_OBJ_0(board_spi_obj, board_spi);
OV_DEFINE_CONST_FUN_OBJ_0(board_uart_obj, board_uart);

const ov_obj_module_t ov_module_board = {{&ov_type_module}, (ov_obj_dict_t *)&board_module_globals};
