// I2C display bus: a data run is one write [0x40, data...]; commands are one
// write of [0x80, command] pairs.
#include "shared-module/i2cdisplaybus/I2CDisplayBus.h"

#include <string.h>

#include "py/gc.h"
#include "supervisor/port.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/__init__.h"

namespace {

// Carries display commands and pixel data to a controller on an I2C bus, through functions
// gathered in a protocol table at the end. The display code locks the bus with begin_transaction,
// calls send as often as needed, then unlocks it with end_transaction; send takes no lock itself.
// The bus is either an object owned elsewhere or a copy held inside this object, and the bus
// pointer tells which. An optional reset pin is recorded by the type of its embedded pin object.
i2cdisplaybus_i2cdisplaybus_obj_t *of(ov_obj_t o) { return (i2cdisplaybus_i2cdisplaybus_obj_t *)OV_OBJ_TO_PTR(o); }

bool has_reset(const i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    return self->reset.base.type == &digitalio_digitalinout_type;
}

// Bytes per I2C write: a data run or command pairs go out in pieces this
// long, each a complete transfer with its own control bytes.
constexpr size_t chunk = 64;

} // namespace

bool common_hal_i2cdisplaybus_i2cdisplaybus_construct(i2cdisplaybus_i2cdisplaybus_obj_t *self, busio_i2c_obj_t *i2c,
                                                      uint16_t device_address, const mcu_pin_obj_t *reset) {
    // Marks the pin as absent first, so has_reset answers correctly even when no pin is given.
    self->reset.base.type = &ov_type_NoneType;
    if (reset != nullptr) {
        self->reset.base.type = &digitalio_digitalinout_type;
        common_hal_digitalio_digitalinout_construct(&self->reset, reset);
        // Starts high, the inactive level: reset pulls the line low and then lets it go.
        common_hal_digitalio_digitalinout_switch_to_output(&self->reset, true, DRIVE_MODE_PUSH_PULL);
        common_hal_never_reset_pin(reset);
        // The controller is reset before the probe below, so that it is asked for an answer only
        // after the pulse.
        common_hal_i2cdisplaybus_i2cdisplaybus_reset(OV_OBJ_FROM_PTR(self));
    }
    // Probed without the bus lock, as the bus is not this object's yet.
    if (!common_hal_busio_i2c_probe(i2c, (uint8_t)device_address)) {
        common_hal_i2cdisplaybus_i2cdisplaybus_deinit(self);
        return false;
    }
    common_hal_busio_i2c_never_reset(i2c);
    self->bus = i2c;
    self->address = device_address;
    return true;
}

void common_hal_i2cdisplaybus_i2cdisplaybus_deinit(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    // Only the embedded copy belongs to this object; a bus held elsewhere is left running for its
    // owner.
    if (self->bus == &self->inline_bus) {
        common_hal_busio_i2c_deinit(self->bus);
    }
    self->bus = nullptr;
    if (has_reset(self)) {
        common_hal_digitalio_digitalinout_deinit(&self->reset);
        // Back to None's type, so a second deinit or a later reset does not touch the released
        // pin.
        self->reset.base.type = &ov_type_NoneType;
    }
}

// Pulses the pin low for 4 microseconds; false means there is no pin to pulse.
bool common_hal_i2cdisplaybus_i2cdisplaybus_reset(ov_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = of(obj);
    if (!has_reset(self)) {
        return false;
    }
    common_hal_digitalio_digitalinout_set_value(&self->reset, false);
    common_hal_mcu_delay_us(4);
    common_hal_digitalio_digitalinout_set_value(&self->reset, true);
    return true;
}

// Tests the lock by taking it and giving it straight back, so a true result reserves nothing:
// begin_transaction can still fail afterwards.
bool common_hal_i2cdisplaybus_i2cdisplaybus_bus_free(ov_obj_t obj) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = of(obj);
    if (!common_hal_busio_i2c_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_i2c_unlock(self->bus);
    return true;
}

bool common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction(ov_obj_t obj) {
    return common_hal_busio_i2c_try_lock(of(obj)->bus);
}

void common_hal_i2cdisplaybus_i2cdisplaybus_send(ov_obj_t obj, display_byte_type_t byte_type,
                                                 display_chip_select_behavior_t, const uint8_t *data,
                                                 uint32_t data_length) {
    i2cdisplaybus_i2cdisplaybus_obj_t *self = of(obj);
    uint8_t buf[1 + chunk * 2];
    if (byte_type == DISPLAY_DATA) {
        // One transfer of the whole run, as the controller takes it.
        if (data_length + 1 <= sizeof(buf)) {
            buf[0] = 0x40;
            memcpy(buf + 1, data, data_length);
            common_hal_busio_i2c_write(self->bus, self->address, buf, data_length + 1);
            return;
        }
        uint8_t *all = (uint8_t *)port_malloc(data_length + 1, false);
        // Without memory for the whole run, it goes out in pieces, each with its own 0x40 in
        // front: 150 bytes become writes of 65, 65 and 23 bytes.
        if (all == nullptr) {
            for (uint32_t i = 0; i < data_length; i += chunk) {
                uint32_t n = data_length - i < chunk ? data_length - i : (uint32_t)chunk;
                buf[0] = 0x40;
                memcpy(buf + 1, data + i, n);
                common_hal_busio_i2c_write(self->bus, self->address, buf, n + 1);
            }
            return;
        }
        all[0] = 0x40;
        memcpy(all + 1, data, data_length);
        common_hal_busio_i2c_write(self->bus, self->address, all, data_length + 1);
        port_free(all);
        return;
    }
    // Each command byte takes two bytes on the wire, so 64 of them fill 128 bytes of the buffer.
    // For 100 commands the writes are 128 and 72 bytes long; for none there is no write.
    for (uint32_t i = 0; i < data_length; i += chunk) {
        uint32_t n = data_length - i < chunk ? data_length - i : (uint32_t)chunk;
        for (uint32_t k = 0; k < n; k++) {
            buf[2 * k] = 0x80;
            buf[2 * k + 1] = data[i + k];
        }
        common_hal_busio_i2c_write(self->bus, self->address, buf, 2 * n);
    }
}

void common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction(ov_obj_t obj) {
    common_hal_busio_i2c_unlock(of(obj)->bus);
}

// Moves a bus object that lives on the collected heap into this object, so the display no longer
// depends on that heap. The copy must be made before the original is marked deinitialised. A
// second call finds the bus already inline and does nothing.
void i2cdisplaybus_i2cdisplaybus_reset(i2cdisplaybus_i2cdisplaybus_obj_t *self) {
    if (self->bus != &self->inline_bus && gc_ptr_on_heap(self->bus)) {
        memcpy(&self->inline_bus, self->bus, sizeof(self->inline_bus));
        common_hal_busio_i2c_mark_deinit(self->bus);
        self->bus = &self->inline_bus;
    }
}

// Reports the bus to the collector, as this pointer may be what keeps a heap bus object alive.
void i2cdisplaybus_i2cdisplaybus_collect_ptrs(ov_obj_t obj) { gc_collect_ptr(of(obj)->bus); }

// The entries are matched by position, so their order must follow the fields of the protocol
// struct.
constinit const displayio_display_bus_protocol_t i2cdisplaybus_display_bus_protocol = {
    OV_QSTR_protocol_display_bus,
    common_hal_i2cdisplaybus_i2cdisplaybus_reset,
    common_hal_i2cdisplaybus_i2cdisplaybus_bus_free,
    common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction,
    common_hal_i2cdisplaybus_i2cdisplaybus_send,
    common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction,
    nullptr,
    i2cdisplaybus_i2cdisplaybus_collect_ptrs,
};
