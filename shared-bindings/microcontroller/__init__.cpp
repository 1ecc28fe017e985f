// microcontroller: the processor, the microsecond delay, the interrupt
// switch, the run mode of the next restart, the restart itself, and the
// chip's pins.
#include "shared-bindings/microcontroller/__init__.h"

#include "py/argcheck.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/Processor.h"
#include "shared-bindings/microcontroller/ResetReason.h"
#include "shared-bindings/nvm/ByteArray.h"

namespace {

// A negative delay waits no time at all. A long wait is made of busy waits
// of at most a millisecond, between which a pending exception (Ctrl-C, a
// reload) ends it: delay_us(2**31) would otherwise hold the board for over
// half an hour.
constexpr uint32_t delay_piece_us = 1000;

ov_obj_t mcu_delay_us(ov_obj_t delay) {
    ov_int_t us = ov_obj_get_int(delay);
    uint32_t left = us > 0 ? (uint32_t)us : 0;
    while (left > delay_piece_us && !ov_hal_is_interrupted()) {
        common_hal_mcu_delay_us(delay_piece_us);
        left -= delay_piece_us;
    }
    if (!ov_hal_is_interrupted()) {
        common_hal_mcu_delay_us(left);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

ov_obj_t mcu_disable_interrupts() {
    common_hal_mcu_disable_interrupts();
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

ov_obj_t mcu_enable_interrupts() {
    common_hal_mcu_enable_interrupts();
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

ov_obj_t mcu_on_next_reset(ov_obj_t run_mode_obj) {
    mcu_runmode_t run_mode;
    if (run_mode_obj == OV_OBJ_FROM_PTR(&mcu_runmode_uf2_obj)) {
        run_mode = RUNMODE_UF2;
    } else if (run_mode_obj == OV_OBJ_FROM_PTR(&mcu_runmode_normal_obj)) {
        run_mode = RUNMODE_NORMAL;
    } else if (run_mode_obj == OV_OBJ_FROM_PTR(&mcu_runmode_safe_mode_obj)) {
        run_mode = RUNMODE_SAFE_MODE;
    } else if (run_mode_obj == OV_OBJ_FROM_PTR(&mcu_runmode_bootloader_obj)) {
        run_mode = RUNMODE_BOOTLOADER;
    } else {
        ov_arg_error_invalid(OV_QSTR_run_mode);
    }
    common_hal_mcu_on_next_reset(run_mode);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

ov_obj_t mcu_reset() { common_hal_mcu_reset(); }
OV_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);

const ov_obj_module_t mcu_pin_module = {{&ov_type_module}, (ov_obj_dict_t *)&mcu_pin_globals};

const ov_map_elem_t mcu_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_microcontroller)},
    {OV_ROM_QSTR(OV_QSTR_cpu), OV_ROM_PTR(&common_hal_mcu_processor_obj)},
    {OV_ROM_QSTR(OV_QSTR_delay_us), OV_ROM_PTR(&mcu_delay_us_obj)},
    {OV_ROM_QSTR(OV_QSTR_disable_interrupts), OV_ROM_PTR(&mcu_disable_interrupts_obj)},
    {OV_ROM_QSTR(OV_QSTR_enable_interrupts), OV_ROM_PTR(&mcu_enable_interrupts_obj)},
    {OV_ROM_QSTR(OV_QSTR_on_next_reset), OV_ROM_PTR(&mcu_on_next_reset_obj)},
    {OV_ROM_QSTR(OV_QSTR_reset), OV_ROM_PTR(&mcu_reset_obj)},
    {OV_ROM_QSTR(OV_QSTR_nvm), OV_ROM_PTR(&common_hal_mcu_nvm_obj)},
    {OV_ROM_QSTR(OV_QSTR_watchdog), ov_const_none},
    {OV_ROM_QSTR(OV_QSTR_ResetReason), OV_ROM_PTR(&mcu_reset_reason_type)},
    {OV_ROM_QSTR(OV_QSTR_RunMode), OV_ROM_PTR(&mcu_runmode_type)},
    {OV_ROM_QSTR(OV_QSTR_Pin), OV_ROM_PTR(&mcu_pin_type)},
    {OV_ROM_QSTR(OV_QSTR_pin), OV_ROM_PTR(&mcu_pin_module)},
    {OV_ROM_QSTR(OV_QSTR_Processor), OV_ROM_PTR(&mcu_processor_type)},
};
OV_DEFINE_CONST_DICT(mcu_module_globals, mcu_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_microcontroller = {{&ov_type_module}, (ov_obj_dict_t *)&mcu_module_globals};
