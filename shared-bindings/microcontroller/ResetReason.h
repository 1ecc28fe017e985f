// microcontroller.ResetReason and microcontroller.RunMode values.
#pragma once

#include "py/obj.h"
#include "shared-bindings/util.h"

extern const ov_obj_type_t mcu_reset_reason_type;
extern const ov_obj_type_t mcu_runmode_type;

typedef struct {
    ov_obj_base_t base;
} mcu_runmode_obj_t;
extern const mcu_runmode_obj_t mcu_runmode_uf2_obj;
extern const mcu_runmode_obj_t mcu_runmode_normal_obj;
extern const mcu_runmode_obj_t mcu_runmode_safe_mode_obj;
extern const mcu_runmode_obj_t mcu_runmode_bootloader_obj;
