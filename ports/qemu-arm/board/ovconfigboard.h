// Board configuration: the emulated ARM board (an MPS2 with the AN385 image),
// which runs the firmware built for the board's Cortex-M0+.
#pragma once

#define OV_HW_BOARD_NAME "MPS2 AN385 (emulated)"
#define OV_HW_MCU_NAME "cortex-m0plus"
#define TAZMEL_BOARD_ID "qemu_mps2_an385"
