// Rotary encoders on Zephyr: both pins pulled up, interrupting on both
// edges; the handler reads the two levels and updates the counts.
#include "shared-bindings/rotaryio/IncrementalEncoder.h"

#include <zephyr/kernel.h>

#include "common-hal/zephyr_error.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/rotaryio/IncrementalEncoder.h"

namespace {

constexpr gpio_flags_t input_pull_up = GPIO_INPUT | GPIO_PULL_UP;

// Runs in interrupt context.
void encoder_gpio_callback(const struct device *, struct gpio_callback *cb, gpio_port_pins_t) {
    // The cast holds because the callback is the first member of its record, so both share one
    // address.
    rotaryio_incrementalencoder_obj_t *self = ((rotaryio_incrementalencoder_gpio_callback_t *)cb)->encoder;
    // pin_a is null once the encoder is released; there are no levels to read then.
    if (!self || !self->pin_a) {
        return;
    }
    int a = gpio_pin_get(self->pin_a->port, self->pin_a->number);
    int b = gpio_pin_get(self->pin_b->port, self->pin_b->number);
    // A negative value is a read error, not a level: this edge is dropped and the last good state
    // stays.
    if (a < 0 || b < 0) {
        return;
    }
    // A becomes bit 1 and B bit 0, the layout of the state field: A high with B low gives 2.
    shared_module_softencoder_state_update(self, (uint8_t)(a * 2 + b));
}

// Releases before raising, because the raise leaves the constructor for good; afterwards the
// object reads as deinited.
void fail(rotaryio_incrementalencoder_obj_t *self, int err) {
    common_hal_rotaryio_incrementalencoder_deinit(self);
    raise_zephyr_error(err);
}

void add_callback(rotaryio_incrementalencoder_obj_t *self, rotaryio_incrementalencoder_gpio_callback_t *cb,
                  const mcu_pin_obj_t *pin) {
    // Set before the callback is registered, since the handler finds its encoder only through this
    // field.
    cb->encoder = self;
    // The mask has one bit per pin of the port: pin 5 gives 0x20. A number of 32 or more gets an
    // empty mask instead of an oversized shift.
    gpio_init_callback(&cb->callback, encoder_gpio_callback, pin->number < 32 ? BIT(pin->number) : 0);
    int err = gpio_add_callback(pin->port, &cb->callback);
    if (err != 0) {
        fail(self, err);
    }
}

} // namespace

void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b) {
    // Stored before the first check that can fail: deinit, called through fail(), returns at once
    // while pin_a is null and would undo nothing.
    self->pin_a = pin_a;
    self->pin_b = pin_b;
    self->divisor = 4;
    if (!device_is_ready(pin_a->port) || !device_is_ready(pin_b->port)) {
        fail(self, -ENODEV);
    }
    int err = gpio_pin_configure(pin_a->port, pin_a->number, input_pull_up);
    if (err == 0) {
        err = gpio_pin_configure(pin_b->port, pin_b->number, input_pull_up);
    }
    if (err != 0) {
        fail(self, err);
    }
    add_callback(self, &self->callback_a, pin_a);
    add_callback(self, &self->callback_b, pin_b);
    err = gpio_pin_interrupt_configure(pin_a->port, pin_a->number, GPIO_INT_EDGE_BOTH);
    if (err == 0) {
        err = gpio_pin_interrupt_configure(pin_b->port, pin_b->number, GPIO_INT_EDGE_BOTH);
    }
    if (err != 0) {
        fail(self, err);
    }
    int a = gpio_pin_get(pin_a->port, pin_a->number);
    int b = gpio_pin_get(pin_b->port, pin_b->number);
    // The starting levels give the first edge something to be compared with. A failed read counts
    // as low here.
    self->state = (uint8_t)((a > 0 ? 2 : 0) + (b > 0 ? 1 : 0));
    self->sub_count = 0;
    self->position = 0;
    // Claimed last, when no step that can raise remains.
    claim_pin(pin_a);
    claim_pin(pin_b);
}

void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self) {
    if (!self->pin_a) {
        return;
    }
    const mcu_pin_obj_t *a = self->pin_a, *b = self->pin_b;
    gpio_pin_interrupt_configure(a->port, a->number, GPIO_INT_DISABLE);
    gpio_pin_interrupt_configure(b->port, b->number, GPIO_INT_DISABLE);
    // Removal waits for a handler that runs now; none runs after it.
    gpio_remove_callback(a->port, &self->callback_a.callback);
    gpio_remove_callback(b->port, &self->callback_b.callback);
    reset_pin(a);
    reset_pin(b);
    // Cleared only after both callbacks are removed, as the handler reads through these pointers.
    // A null pin_a also makes a second deinit do nothing.
    self->pin_a = nullptr;
    self->pin_b = nullptr;
}

bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self) {
    return self->pin_a == nullptr;
}

ov_int_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self) {
    return self->position;
}

void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self,
                                                         ov_int_t position) {
    // sub_count and state are left alone, so a partly turned step carries on from the new
    // position.
    self->position = position;
}

ov_int_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self) {
    return self->divisor;
}

void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, ov_int_t divisor) {
    self->divisor = (int8_t)divisor;
}
