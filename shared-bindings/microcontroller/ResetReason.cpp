// microcontroller.ResetReason (numbered values) and microcontroller.RunMode
// (values compared by identity).
#include "shared-bindings/microcontroller/ResetReason.h"

#include "py/ovprint.h"
#include "shared-bindings/microcontroller/Processor.h"

namespace {

void reset_reason_print(const ov_print_t *print, ov_obj_t self, ov_print_kind_t kind) {
    tz_enum_obj_print_helper(OV_QSTR_microcontroller, print, self, kind);
}

const tz_enum_obj_t reset_reason_POWER_ON = {{&mcu_reset_reason_type}, MCU_RESET_REASON_POWER_ON, OV_QSTR_POWER_ON};
const tz_enum_obj_t reset_reason_BROWNOUT = {{&mcu_reset_reason_type}, MCU_RESET_REASON_BROWNOUT, OV_QSTR_BROWNOUT};
const tz_enum_obj_t reset_reason_SOFTWARE = {{&mcu_reset_reason_type}, MCU_RESET_REASON_SOFTWARE, OV_QSTR_SOFTWARE};
const tz_enum_obj_t reset_reason_DEEP_SLEEP_ALARM = {{&mcu_reset_reason_type}, MCU_RESET_REASON_DEEP_SLEEP_ALARM, OV_QSTR_DEEP_SLEEP_ALARM};
const tz_enum_obj_t reset_reason_RESET_PIN = {{&mcu_reset_reason_type}, MCU_RESET_REASON_RESET_PIN, OV_QSTR_RESET_PIN};
const tz_enum_obj_t reset_reason_WATCHDOG = {{&mcu_reset_reason_type}, MCU_RESET_REASON_WATCHDOG, OV_QSTR_WATCHDOG};
const tz_enum_obj_t reset_reason_UNKNOWN = {{&mcu_reset_reason_type}, MCU_RESET_REASON_UNKNOWN, OV_QSTR_UNKNOWN};
const tz_enum_obj_t reset_reason_RESCUE_DEBUG = {{&mcu_reset_reason_type}, MCU_RESET_REASON_RESCUE_DEBUG, OV_QSTR_RESCUE_DEBUG};

const ov_map_elem_t reset_reason_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_POWER_ON), OV_ROM_PTR(&reset_reason_POWER_ON)},
    {OV_ROM_QSTR(OV_QSTR_BROWNOUT), OV_ROM_PTR(&reset_reason_BROWNOUT)},
    {OV_ROM_QSTR(OV_QSTR_SOFTWARE), OV_ROM_PTR(&reset_reason_SOFTWARE)},
    {OV_ROM_QSTR(OV_QSTR_DEEP_SLEEP_ALARM), OV_ROM_PTR(&reset_reason_DEEP_SLEEP_ALARM)},
    {OV_ROM_QSTR(OV_QSTR_RESET_PIN), OV_ROM_PTR(&reset_reason_RESET_PIN)},
    {OV_ROM_QSTR(OV_QSTR_WATCHDOG), OV_ROM_PTR(&reset_reason_WATCHDOG)},
    {OV_ROM_QSTR(OV_QSTR_UNKNOWN), OV_ROM_PTR(&reset_reason_UNKNOWN)},
    {OV_ROM_QSTR(OV_QSTR_RESCUE_DEBUG), OV_ROM_PTR(&reset_reason_RESCUE_DEBUG)},
};
OV_DEFINE_CONST_DICT(reset_reason_locals_dict, reset_reason_locals_table);

// Tests for UF2, safe mode and bootloader in that order; NORMAL otherwise.
void runmode_print(const ov_print_t *print, ov_obj_t self, ov_print_kind_t) {
    qstr name = self == OV_OBJ_FROM_PTR(&mcu_runmode_uf2_obj)         ? OV_QSTR_UF2
                : self == OV_OBJ_FROM_PTR(&mcu_runmode_safe_mode_obj) ? OV_QSTR_SAFE_MODE
                : self == OV_OBJ_FROM_PTR(&mcu_runmode_bootloader_obj) ? OV_QSTR_BOOTLOADER
                                                                       : OV_QSTR_NORMAL;
    ov_printf(print, "%q.%q.%q", (qstr)OV_QSTR_microcontroller, (qstr)OV_QSTR_RunMode, name);
}

const ov_map_elem_t runmode_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_UF2), OV_ROM_PTR(&mcu_runmode_uf2_obj)},
    {OV_ROM_QSTR(OV_QSTR_NORMAL), OV_ROM_PTR(&mcu_runmode_normal_obj)},
    {OV_ROM_QSTR(OV_QSTR_SAFE_MODE), OV_ROM_PTR(&mcu_runmode_safe_mode_obj)},
    {OV_ROM_QSTR(OV_QSTR_BOOTLOADER), OV_ROM_PTR(&mcu_runmode_bootloader_obj)},
};
OV_DEFINE_CONST_DICT(runmode_locals_dict, runmode_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(mcu_reset_reason_type, OV_QSTR_ResetReason, OV_TYPE_FLAG_NONE, print, reset_reason_print,
                         locals_dict, &reset_reason_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(mcu_runmode_type, OV_QSTR_RunMode, OV_TYPE_FLAG_NONE, print, runmode_print, locals_dict,
                         &runmode_locals_dict);

const mcu_runmode_obj_t mcu_runmode_uf2_obj = {{&mcu_runmode_type}};
const mcu_runmode_obj_t mcu_runmode_normal_obj = {{&mcu_runmode_type}};
const mcu_runmode_obj_t mcu_runmode_safe_mode_obj = {{&mcu_runmode_type}};
const mcu_runmode_obj_t mcu_runmode_bootloader_obj = {{&mcu_runmode_type}};
