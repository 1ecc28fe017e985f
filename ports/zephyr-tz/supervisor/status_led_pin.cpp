// The status LED pin (GPIO 25 on this board) as a digital output, in static
// storage so it outlives every run.
#include "supervisor/shared/status_led_pin.h"

#include "ovconfigboard.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

namespace {

digitalio_digitalinout_obj_t led;
bool set_up;  // constructed once: a new construction would make it an input
bool claimed;

} // namespace

void status_led_pin_claim(bool lit) {
    static_assert(OV_HW_LED_STATUS_PIN == 25, "the status LED is on GPIO 25");
    if (!set_up) {
        led.base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_construct(&led, &pin_P_25);
        set_up = true;
    }
    // The output register first: switching to output then shows this level
    // at once, never the one it held before.
    common_hal_digitalio_digitalinout_set_value(&led, lit);
    common_hal_digitalio_digitalinout_switch_to_output(&led, lit, DRIVE_MODE_PUSH_PULL);
    claimed = true;
}

// Released, the pin keeps what it shows, as every released pin does.
void status_led_pin_release() { claimed = false; }

void status_led_pin_set(bool lit) {
    if (claimed) {
        common_hal_digitalio_digitalinout_set_value(&led, lit);
    }
}
