// Safe mode: the current reason, the request carried across a reset in the
// saved word, the boot-time reset window and the explanation text.
#include "supervisor/shared/safe_mode.h"

#include <zephyr/kernel.h>

#include "supervisor/port.h"
#include "supervisor/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "shared-bindings/microcontroller/Processor.h"

// Decides at boot whether to enter safe mode, and resets into it when a failure asks for that. The
// reason crosses the reset packed in the port's saved word: safe_mode_on_next_reset writes it, and
// wait_for_safe_mode_reset takes it out on the next boot and keeps it in _safe_mode. With no
// request waiting, the same function arms a user request for a short window, so a reset during
// that time is found as a request on the following boot.
#define TAZMEL_ISSUE_TRACKER "https://issues.tazmel.dev"

namespace {

safe_mode_t _safe_mode;

// Bits 0-7 and 24-31 mark the saved word as ours; bits 8-15 carry the reason.
constexpr uint32_t saved_word_guard = 0x7a0000a5;
constexpr uint32_t saved_word_guard_mask = 0xff0000ff;

// The reason byte is outside the mask: 0x7a0003a5 masks to 0x7a0000a5 and is valid, carrying
// reason 3.
bool saved_word_valid(uint32_t word) { return (word & saved_word_guard_mask) == saved_word_guard; }

} // namespace

safe_mode_t get_safe_mode() { return _safe_mode; }
void set_safe_mode(safe_mode_t reason) { _safe_mode = reason; }

safe_mode_t wait_for_safe_mode_reset() {
    uint32_t word = port_get_saved_word();
    safe_mode_t requested = (safe_mode_t)((word >> 8) & 0xff);
    if (saved_word_valid(word) && requested != SAFE_MODE_NONE) {
        // Clears the reason but keeps the guard, so a request is used once: 0x7a0003a5 becomes
        // 0x7a0000a5.
        port_set_saved_word(word & ~(uint32_t)0xff00);
        _safe_mode = requested;
        return requested;
    }
    _safe_mode = SAFE_MODE_NONE;
    mcu_reset_reason_t reset_reason = common_hal_mcu_processor_get_reset_reason();
    // These resets skip the window and leave the saved word as it was.
    if (reset_reason == MCU_RESET_REASON_BROWNOUT || reset_reason == MCU_RESET_REASON_WATCHDOG ||
        reset_reason == MCU_RESET_REASON_RESCUE_DEBUG) {
        return SAFE_MODE_NONE;
    }
    // A reset while the window is open boots into safe mode.
    safe_mode_on_next_reset(SAFE_MODE_USER);
    status_led_init();
    float seconds = 1.0f;
    // The result can be ignored: a failed lookup leaves the default of one second in place.
    settings_get_float("TAZMEL_SAFE_MODE_DELAY", &seconds);
    uint32_t delay_ms = 1000;
    // Negative, NaN or larger values fail this test and keep 1000 ms. Within range, 0.5 gives 500
    // ms, while 5000000 seconds exceeds 32 bits once in milliseconds and is clamped, as converting
    // it directly would be undefined.
    if (seconds >= 0.0f && seconds <= 4294967296.0f) {
        float ms = seconds * 1000.0f;
        delay_ms = ms >= 4294967295.0f ? UINT32_MAX : (uint32_t)ms;
    }
    uint64_t start = supervisor_ticks_ms64();
    uint64_t elapsed = 0;
    bool pressed = false;
    while (elapsed < delay_ms) {
        // Blinks with a 250 ms period, lit for the first half: at 300 ms the remainder is 50, so
        // it is on.
        new_status_color(elapsed % 250 < 125 ? 0x303000 : 0);
        if (port_boot_button_pressed()) {
            pressed = true;
            break;
        }
        elapsed = supervisor_ticks_ms64() - start;
    }
    new_status_color(0);
    status_led_deinit();
    if (pressed) {
        return SAFE_MODE_USER;
    }
    // The window closed without a reset, so the word read on entry goes back; otherwise any later
    // reset would still find the user request.
    port_set_saved_word(word);
    return SAFE_MODE_NONE;
}

void safe_mode_on_next_reset(safe_mode_t reason) { port_set_saved_word(saved_word_guard | ((uint32_t)reason << 8)); }

// Resets unless safe mode is already active for a reason other than brownout and the new reason is
// a failure too. In that case it prints both reasons and idles forever, so a failure that recurs
// in safe mode cannot cause an endless reset loop.
void reset_into_safe_mode(safe_mode_t reason) {
    if (_safe_mode == SAFE_MODE_NONE || _safe_mode == SAFE_MODE_BROWNOUT || reason == SAFE_MODE_NONE ||
        reason == SAFE_MODE_BROWNOUT) {
        safe_mode_on_next_reset(reason);
        reset_cpu();
    }
    printk("Already in safe mode\n");
    printk("Reason: %d\n", (int)reason);
    printk("Current safe mode: %d\n", (int)_safe_mode);
    for (;;) {
        arch_cpu_idle();
    }
}

void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) {
        return;
    }
    serial_write_compressed("\r\nYou are in safe mode because:\r\n");
    const char *text = nullptr;
    switch (reason) {
        case SAFE_MODE_BROWNOUT:
            text = "Power dipped. Make sure you are providing enough power.";
            break;
        case SAFE_MODE_NO_TAZMEL:
            text = "TAZMEL drive could not be found or created.";
            break;
        case SAFE_MODE_PROGRAMMATIC:
            text = "The `microcontroller` module was used to boot into safe mode.";
            break;
        case SAFE_MODE_STACK_OVERFLOW:
            text = "Stack overflow. Increase stack size.";
            break;
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            text = "Boot device must be first (interface #0).";
            break;
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            text = "USB devices need more endpoints than are available.";
            break;
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            text = "USB devices specify too many interface names.";
            break;
        case SAFE_MODE_USER:
            text = "You pressed the reset button during boot.";
            break;
        case SAFE_MODE_WATCHDOG:
            text = "Internal watchdog timer expired.";
            break;
        default:
            break;
    }
    if (text) {
        serial_write_compressed(text);
    } else {
        // Reasons 2 to 12 are internal failures with a detail text each.
        static const char *const details[11] = {
            "Failed to write internal flash.",
            "Heap allocation when VM not running.",
            "Hard fault: memory access or instruction error.",
            "Interrupt error.",
            "Unknown reason.",
            "NLR jump failed. Likely memory corruption.",
            "Unknown reason.",
            "Unable to allocate to the heap.",
            "Unknown reason.",
            "Unknown reason.",
            "Third-party firmware fatal error.",
        };
        serial_write_compressed("Tazmel core code crashed hard. Whoops!\r\n");
        // Reason 5 gives index 3, "Interrupt error." A reason below 2 wraps to a huge unsigned
        // value, so the single upper bound check catches both ends.
        unsigned index = (unsigned)reason - 2;
        serial_write_compressed(index < 11 ? details[index] : "Unknown reason.");
        serial_write_compressed("\r\nPlease file an issue with your program at " TAZMEL_ISSUE_TRACKER ".");
    }
    serial_write_compressed("\r\nPress reset to exit safe mode.\r\n");
}
