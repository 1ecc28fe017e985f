// The board module's table of the Raspberry Pi Pico: the pin names printed on
// the board (GPIO 23, 24 and 29 have none) and the bus functions.
#include "common-hal/microcontroller/Pin.h"
#include "py/map.h"
#include "shared-bindings/board/__init__.h"

namespace {
// Maps the names a program can look up on the board module to constant objects, and several names
// may lead to one object. GP0 to GP22 each point at the pin of the same number. GPIO 25 is reached
// only as LED or LED0, while GP26_A0, GP26 and A0 all give pin_P_26, so claiming one of them
// claims the others too. The SPI, UART and I2C names are likewise four aliases each for a single
// bus entry, not separate buses. The board_id value is spelled like TAZMEL_BOARD_ID in the board's
// configuration but is written out separately here, so a rename has to change both.
const ov_map_elem_t board_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_board)},
    {OV_ROM_QSTR(OV_QSTR_board_id), OV_ROM_QSTR(OV_QSTR_raspberrypi_rpi_pico_zephyr)},
    {OV_ROM_QSTR(OV_QSTR_GP0), OV_ROM_PTR(&pin_P_00)},
    {OV_ROM_QSTR(OV_QSTR_GP1), OV_ROM_PTR(&pin_P_01)},
    {OV_ROM_QSTR(OV_QSTR_GP2), OV_ROM_PTR(&pin_P_02)},
    {OV_ROM_QSTR(OV_QSTR_GP3), OV_ROM_PTR(&pin_P_03)},
    {OV_ROM_QSTR(OV_QSTR_GP4), OV_ROM_PTR(&pin_P_04)},
    {OV_ROM_QSTR(OV_QSTR_GP5), OV_ROM_PTR(&pin_P_05)},
    {OV_ROM_QSTR(OV_QSTR_GP6), OV_ROM_PTR(&pin_P_06)},
    {OV_ROM_QSTR(OV_QSTR_GP7), OV_ROM_PTR(&pin_P_07)},
    {OV_ROM_QSTR(OV_QSTR_GP8), OV_ROM_PTR(&pin_P_08)},
    {OV_ROM_QSTR(OV_QSTR_GP9), OV_ROM_PTR(&pin_P_09)},
    {OV_ROM_QSTR(OV_QSTR_GP10), OV_ROM_PTR(&pin_P_10)},
    {OV_ROM_QSTR(OV_QSTR_GP11), OV_ROM_PTR(&pin_P_11)},
    {OV_ROM_QSTR(OV_QSTR_GP12), OV_ROM_PTR(&pin_P_12)},
    {OV_ROM_QSTR(OV_QSTR_GP13), OV_ROM_PTR(&pin_P_13)},
    {OV_ROM_QSTR(OV_QSTR_GP14), OV_ROM_PTR(&pin_P_14)},
    {OV_ROM_QSTR(OV_QSTR_GP15), OV_ROM_PTR(&pin_P_15)},
    {OV_ROM_QSTR(OV_QSTR_GP16), OV_ROM_PTR(&pin_P_16)},
    {OV_ROM_QSTR(OV_QSTR_GP17), OV_ROM_PTR(&pin_P_17)},
    {OV_ROM_QSTR(OV_QSTR_GP18), OV_ROM_PTR(&pin_P_18)},
    {OV_ROM_QSTR(OV_QSTR_GP19), OV_ROM_PTR(&pin_P_19)},
    {OV_ROM_QSTR(OV_QSTR_GP20), OV_ROM_PTR(&pin_P_20)},
    {OV_ROM_QSTR(OV_QSTR_GP21), OV_ROM_PTR(&pin_P_21)},
    {OV_ROM_QSTR(OV_QSTR_GP22), OV_ROM_PTR(&pin_P_22)},
    {OV_ROM_QSTR(OV_QSTR_LED), OV_ROM_PTR(&pin_P_25)},
    {OV_ROM_QSTR(OV_QSTR_LED0), OV_ROM_PTR(&pin_P_25)},
    {OV_ROM_QSTR(OV_QSTR_GP26_A0), OV_ROM_PTR(&pin_P_26)},
    {OV_ROM_QSTR(OV_QSTR_GP26), OV_ROM_PTR(&pin_P_26)},
    {OV_ROM_QSTR(OV_QSTR_A0), OV_ROM_PTR(&pin_P_26)},
    {OV_ROM_QSTR(OV_QSTR_GP27_A1), OV_ROM_PTR(&pin_P_27)},
    {OV_ROM_QSTR(OV_QSTR_GP27), OV_ROM_PTR(&pin_P_27)},
    {OV_ROM_QSTR(OV_QSTR_A1), OV_ROM_PTR(&pin_P_27)},
    {OV_ROM_QSTR(OV_QSTR_GP28_A2), OV_ROM_PTR(&pin_P_28)},
    {OV_ROM_QSTR(OV_QSTR_GP28), OV_ROM_PTR(&pin_P_28)},
    {OV_ROM_QSTR(OV_QSTR_A2), OV_ROM_PTR(&pin_P_28)},
    {OV_ROM_QSTR(OV_QSTR_SPI0), OV_ROM_PTR(&board_spi_obj)},
    {OV_ROM_QSTR(OV_QSTR_PICO_SPI), OV_ROM_PTR(&board_spi_obj)},
    {OV_ROM_QSTR(OV_QSTR_PICO_SPI0), OV_ROM_PTR(&board_spi_obj)},
    {OV_ROM_QSTR(OV_QSTR_SPI), OV_ROM_PTR(&board_spi_obj)},
    {OV_ROM_QSTR(OV_QSTR_UART0), OV_ROM_PTR(&board_uart_obj)},
    {OV_ROM_QSTR(OV_QSTR_PICO_SERIAL), OV_ROM_PTR(&board_uart_obj)},
    {OV_ROM_QSTR(OV_QSTR_PICO_SERIAL0), OV_ROM_PTR(&board_uart_obj)},
    {OV_ROM_QSTR(OV_QSTR_UART), OV_ROM_PTR(&board_uart_obj)},
    {OV_ROM_QSTR(OV_QSTR_I2C0), OV_ROM_PTR(&board_i2c_obj)},
    {OV_ROM_QSTR(OV_QSTR_PICO_I2C), OV_ROM_PTR(&board_i2c_obj)},
    {OV_ROM_QSTR(OV_QSTR_PICO_I2C0), OV_ROM_PTR(&board_i2c_obj)},
    {OV_ROM_QSTR(OV_QSTR_I2C), OV_ROM_PTR(&board_i2c_obj)},
};
} // namespace
// Wraps the rows as the dictionary board_module_globals. The table has internal linkage, so other
// files cannot name it and go through this dictionary; the definition therefore stands outside the
// unnamed namespace. No row count is passed here, so adding or removing an alias above needs no
// change on this line.
OV_DEFINE_CONST_DICT(board_module_globals, board_module_globals_table);
