// microcontroller.Processor: the processor's fixed facts.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef enum {
    MCU_RESET_REASON_POWER_ON = 0,
    MCU_RESET_REASON_BROWNOUT = 1,
    MCU_RESET_REASON_SOFTWARE = 2,
    MCU_RESET_REASON_DEEP_SLEEP_ALARM = 3,
    MCU_RESET_REASON_RESET_PIN = 4,
    MCU_RESET_REASON_WATCHDOG = 5,
    MCU_RESET_REASON_UNKNOWN = 6,
    MCU_RESET_REASON_RESCUE_DEBUG = 7,
} mcu_reset_reason_t;

constexpr unsigned common_hal_mcu_processor_uid_length = 32;

typedef struct {
    ov_obj_base_t base;
} mcu_processor_obj_t;

extern const ov_obj_type_t mcu_processor_type;
extern const mcu_processor_obj_t common_hal_mcu_processor_obj;

uint32_t common_hal_mcu_processor_get_frequency();
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason();
float common_hal_mcu_processor_get_temperature();
float common_hal_mcu_processor_get_voltage();
// Fills exactly 32 bytes; bytes the platform does not supply are zero.
void common_hal_mcu_processor_get_uid(uint8_t raw_id[]);
