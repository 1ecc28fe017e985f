// Digital I/O on Zephyr's GPIO driver. The pin's configuration belongs to
// the hardware: releasing the object leaves the pin as it was.
#include "shared-bindings/digitalio/DigitalInOut.h"

#include <zephyr/drivers/gpio.h>
#include <zephyr/kernel.h>

#include "shared-bindings/microcontroller/Pin.h"

namespace {

// Any pull other than up or down, PULL_NONE included, adds no resistor bit.
gpio_flags_t input_flags(digitalio_pull_t pull) {
    return GPIO_INPUT | (pull == PULL_UP ? GPIO_PULL_UP : pull == PULL_DOWN ? GPIO_PULL_DOWN : 0);
}

// No initial-level bits: the level is the output register's, which the
// following gpio_pin_set (or an earlier one) decides.
gpio_flags_t output_flags(digitalio_drive_mode_t mode) {
    return GPIO_OUTPUT | (mode == DRIVE_MODE_OPEN_DRAIN ? GPIO_OPEN_DRAIN : 0);
}

} // namespace

const mcu_pin_obj_t *common_hal_digitalio_validate_pin(ov_obj_t obj) {
    return validate_obj_is_free_pin(obj, OV_QSTR_pin);
}

// Leaves the pin as an input without pull. An unready port and a refused configuration both come
// back as DIGITALINOUT_PIN_BUSY; direction is recorded only once the driver has accepted the
// setting.
digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                  const mcu_pin_obj_t *pin) {
    claim_pin(pin);
    self->pin = pin;
    if (!device_is_ready(pin->port)) {
        printk("Port device not ready\n");
        return DIGITALINOUT_PIN_BUSY;
    }
    if (gpio_pin_configure(pin->port, pin->number, input_flags(PULL_NONE)) != 0) {
        return DIGITALINOUT_PIN_BUSY;
    }
    self->direction = DIRECTION_INPUT;
    return DIGITALINOUT_OK;
}

// The null pin marks the object as released, so a second call does nothing. The methods that reach
// the hardware go through pin and need it still set.
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self) {
    if (self->pin) {
        reset_pin(self->pin);
        self->pin = nullptr;
    }
}

bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self) { return self->pin == nullptr; }

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_pull_t pull) {
    self->direction = DIRECTION_INPUT;
    common_hal_digitalio_digitalinout_set_pull(self, pull);
    return DIGITALINOUT_OK;
}

digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self,
                                                                         bool value,
                                                                         digitalio_drive_mode_t drive_mode) {
    self->direction = DIRECTION_OUTPUT;
    // The pin is made an output before its level is written; between the two calls it drives
    // whatever the output register already holds.
    common_hal_digitalio_digitalinout_set_drive_mode(self, drive_mode);
    common_hal_digitalio_digitalinout_set_value(self, value);
    return DIGITALINOUT_OK;
}

digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self) {
    return (digitalio_direction_t)self->direction;
}

void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value) {
    // Neither flag helper sets an active-low bit, so 1 means the high level, or a released line in
    // open-drain mode.
    int r = gpio_pin_set(self->pin->port, self->pin->number, value ? 1 : 0);
    if (r != 0) {
        printk("Failed to set value %d\n", r);
    }
    self->value = value;
}

bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self) {
    if (self->direction == DIRECTION_OUTPUT) {
        // For an output this is the last value requested, not the level on the wire: after writing
        // true, an open-drain line that another device holds low still reads true.
        return self->value;
    }
    // A driver error is a negative number, so comparing with 1 turns it into false.
    return gpio_pin_get(self->pin->port, self->pin->number) == 1;
}

// Reconfigures the pin as an output but leaves direction alone; switch_to_output records that
// before calling here. On failure the previous drive_mode stays recorded.
digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                       digitalio_drive_mode_t drive_mode) {
    int r = gpio_pin_configure(self->pin->port, self->pin->number, output_flags(drive_mode));
    if (r != 0) {
        printk("Failed to set drive mode %d\n", r);
        return DIGITALINOUT_PIN_BUSY;
    }
    self->drive_mode = drive_mode;
    return DIGITALINOUT_OK;
}

digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self) {
    return (digitalio_drive_mode_t)self->drive_mode;
}

// Configures the pin as an input again, even if it was driving, and leaves direction to the
// caller, as switch_to_input does. The pull is recorded only after the driver accepts it.
digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                 digitalio_pull_t pull) {
    if (gpio_pin_configure(self->pin->port, self->pin->number, input_flags(pull)) != 0) {
        return DIGITALINOUT_INVALID_PULL;
    }
    self->pull = pull;
    return DIGITALINOUT_OK;
}

digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self) {
    return (digitalio_pull_t)self->pull;
}
