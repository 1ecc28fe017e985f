// board: the pins under the names printed on the board, and the functions
// that hand out the board's buses.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/objfun.h"

// The board's table (defined with its pins in the board's folder).
extern const ov_obj_dict_t board_module_globals;

// board.I2C(), board.SPI(), board.UART(): the device-tree bus, made on the
// first call and the same object from then on, across runs.
extern const ov_obj_fun_builtin_fixed_t board_i2c_obj;
extern const ov_obj_fun_builtin_fixed_t board_spi_obj;
extern const ov_obj_fun_builtin_fixed_t board_uart_obj;
ov_obj_t common_hal_board_create_i2c();
ov_obj_t common_hal_board_create_spi();
ov_obj_t common_hal_board_create_uart();
