// The status LED: the first of the board's FPGA user LEDs.
#include "supervisor/shared/status_led_pin.h"

#include "qemu_board.h"

void status_led_pin_claim(bool lit) { QEMU_FPGAIO_LED = lit ? (QEMU_FPGAIO_LED | 1u) : (QEMU_FPGAIO_LED & ~1u); }
void status_led_pin_release() { QEMU_FPGAIO_LED = QEMU_FPGAIO_LED & ~1u; }
void status_led_pin_set(bool lit) { QEMU_FPGAIO_LED = lit ? (QEMU_FPGAIO_LED | 1u) : (QEMU_FPGAIO_LED & ~1u); }
