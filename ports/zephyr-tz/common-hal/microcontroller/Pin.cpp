// The chip's 30 pin records, the microcontroller.pin table, and the pin
// bookkeeping hooks. This port keeps no claims: every pin is always free, and
// resetting a pin (or all of them between runs) leaves it as it was.
#include "common-hal/microcontroller/Pin.h"

#include "py/map.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "supervisor/board.h"

#define TZ_MCU_PIN_DEFINE(nn) \
    const mcu_pin_obj_t pin_P_##nn = {{&mcu_pin_type}, DEVICE_DT_GET(DT_NODELABEL(gpio0)), (gpio_pin_t)(1##nn - 100)};
TZ_MCU_PINS(TZ_MCU_PIN_DEFINE)
#undef TZ_MCU_PIN_DEFINE

namespace {
// Spelled out: the build finds interned names by reading the sources.
const ov_map_elem_t mcu_pin_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_P_00), OV_ROM_PTR(&pin_P_00)},
    {OV_ROM_QSTR(OV_QSTR_P_01), OV_ROM_PTR(&pin_P_01)},
    {OV_ROM_QSTR(OV_QSTR_P_02), OV_ROM_PTR(&pin_P_02)},
    {OV_ROM_QSTR(OV_QSTR_P_03), OV_ROM_PTR(&pin_P_03)},
    {OV_ROM_QSTR(OV_QSTR_P_04), OV_ROM_PTR(&pin_P_04)},
    {OV_ROM_QSTR(OV_QSTR_P_05), OV_ROM_PTR(&pin_P_05)},
    {OV_ROM_QSTR(OV_QSTR_P_06), OV_ROM_PTR(&pin_P_06)},
    {OV_ROM_QSTR(OV_QSTR_P_07), OV_ROM_PTR(&pin_P_07)},
    {OV_ROM_QSTR(OV_QSTR_P_08), OV_ROM_PTR(&pin_P_08)},
    {OV_ROM_QSTR(OV_QSTR_P_09), OV_ROM_PTR(&pin_P_09)},
    {OV_ROM_QSTR(OV_QSTR_P_10), OV_ROM_PTR(&pin_P_10)},
    {OV_ROM_QSTR(OV_QSTR_P_11), OV_ROM_PTR(&pin_P_11)},
    {OV_ROM_QSTR(OV_QSTR_P_12), OV_ROM_PTR(&pin_P_12)},
    {OV_ROM_QSTR(OV_QSTR_P_13), OV_ROM_PTR(&pin_P_13)},
    {OV_ROM_QSTR(OV_QSTR_P_14), OV_ROM_PTR(&pin_P_14)},
    {OV_ROM_QSTR(OV_QSTR_P_15), OV_ROM_PTR(&pin_P_15)},
    {OV_ROM_QSTR(OV_QSTR_P_16), OV_ROM_PTR(&pin_P_16)},
    {OV_ROM_QSTR(OV_QSTR_P_17), OV_ROM_PTR(&pin_P_17)},
    {OV_ROM_QSTR(OV_QSTR_P_18), OV_ROM_PTR(&pin_P_18)},
    {OV_ROM_QSTR(OV_QSTR_P_19), OV_ROM_PTR(&pin_P_19)},
    {OV_ROM_QSTR(OV_QSTR_P_20), OV_ROM_PTR(&pin_P_20)},
    {OV_ROM_QSTR(OV_QSTR_P_21), OV_ROM_PTR(&pin_P_21)},
    {OV_ROM_QSTR(OV_QSTR_P_22), OV_ROM_PTR(&pin_P_22)},
    {OV_ROM_QSTR(OV_QSTR_P_23), OV_ROM_PTR(&pin_P_23)},
    {OV_ROM_QSTR(OV_QSTR_P_24), OV_ROM_PTR(&pin_P_24)},
    {OV_ROM_QSTR(OV_QSTR_P_25), OV_ROM_PTR(&pin_P_25)},
    {OV_ROM_QSTR(OV_QSTR_P_26), OV_ROM_PTR(&pin_P_26)},
    {OV_ROM_QSTR(OV_QSTR_P_27), OV_ROM_PTR(&pin_P_27)},
    {OV_ROM_QSTR(OV_QSTR_P_28), OV_ROM_PTR(&pin_P_28)},
    {OV_ROM_QSTR(OV_QSTR_P_29), OV_ROM_PTR(&pin_P_29)},
};
} // namespace
OV_DEFINE_CONST_DICT(mcu_pin_globals, mcu_pin_globals_table);

void reset_all_pins() {}
void claim_pin(const mcu_pin_obj_t *) {}
void reset_pin(const mcu_pin_obj_t *) {}
void common_hal_reset_pin(const mcu_pin_obj_t *) {}
void common_hal_never_reset_pin(const mcu_pin_obj_t *) {}
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *) { return true; }
