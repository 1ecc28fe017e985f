// Memory layout of the simulated chip: the RAM left free after the firmware's
// static data. The simulator maps it at the chip's addresses at start-up.
#pragma once

#include <stdint.h>

#define SIM_SRAM_END_ADDRESS 0x20042000u

#ifdef __cplusplus
extern "C" {
#endif

extern uint8_t *z_free_ram_start;
extern uint8_t *z_free_ram_end;

#ifdef __cplusplus
}
#endif
