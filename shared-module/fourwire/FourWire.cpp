// Four-wire display bus: chip select framing, the data/command line, per-byte
// chip-select pulses, and 9-bit words when there is no data/command line.
#include "shared-module/fourwire/FourWire.h"

#include <string.h>

#include "py/gc.h"
#include "supervisor/port.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/__init__.h"

namespace {

// Carries display commands and data over SPI in transactions: begin locks the bus, sets its clock
// mode and pulls chip select low, send may then run several times, and end raises chip select and
// unlocks. The display code reaches these functions through the protocol record at the end, which
// hands each of them the bus object as a plain ov_obj_t. Absent pins are held as None, and the own
// flags tell which pins this bus must release.
fourwire_fourwire_obj_t *of(ov_obj_t o) { return (fourwire_fourwire_obj_t *)OV_OBJ_TO_PTR(o); }

void pin_set(ov_obj_t pin, bool value) {
    if (pin != ov_const_none) {
        digitalinout_set_value(pin, value);
    }
}

void pulse_chip_select(fourwire_fourwire_obj_t *self) {
    if (self->chip_select != ov_const_none) {
        digitalinout_set_value(self->chip_select, true);
        common_hal_mcu_delay_us(1);
        digitalinout_set_value(self->chip_select, false);
    }
}

// A pin made for the bus: an output, high, push-pull, kept across resets.
ov_obj_t bus_pin(ov_obj_t pin, qstr name, bool port_allocation, bool *owns) {
    // The flag that own points to is filled in here and later decides whether release_pin may
    // deinitialise the pin.
    ov_obj_t dio = digitalinout_protocol_from_pin(pin, name, true, port_allocation, owns);
    if (dio != ov_const_none) {
        digitalinout_switch_to_output(dio, true, DRIVE_MODE_PUSH_PULL);
        common_hal_never_reset_pin(((digitalio_digitalinout_obj_t *)OV_OBJ_TO_PTR(dio))->pin);
    }
    return dio;
}

// Borrowed pins are only forgotten; owned ones are deinitialised, and their object is freed by
// hand when it lies outside the heap, where the collector does not reach. Setting None and false
// makes a second call harmless.
void release_pin(ov_obj_t *pin, bool *owns) {
    if (*pin != ov_const_none && *owns) {
        digitalinout_deinit(*pin);
        if (!gc_ptr_on_heap(OV_OBJ_TO_PTR(*pin))) {
            port_free(OV_OBJ_TO_PTR(*pin));
        }
    }
    *pin = ov_const_none;
    *owns = false;
}

} // namespace

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi, ov_obj_t command,
                                            ov_obj_t chip_select, ov_obj_t reset, uint32_t baudrate, uint8_t polarity,
                                            uint8_t phase) {
    self->bus = spi;
    common_hal_busio_spi_never_reset(spi);
    self->frequency = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    // All three fields hold None while the pins are made one after another, so none of them shows
    // leftover memory in between.
    self->command = self->chip_select = self->reset = ov_const_none;
    // Pins live in the port pool unless this bus itself is on a usable heap.
    bool port_allocation = !(gc_alloc_possible() && gc_ptr_on_heap(self));
    self->command = bus_pin(command, OV_QSTR_command, port_allocation, &self->own_command);
    self->reset = bus_pin(reset, OV_QSTR_reset, port_allocation, &self->own_reset);
    if (self->reset != ov_const_none) {
        common_hal_fourwire_fourwire_reset(OV_OBJ_FROM_PTR(self));
    }
    self->chip_select = bus_pin(chip_select, OV_QSTR_chip_select, port_allocation, &self->own_chip_select);
}

void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self) {
    // Only the SPI copy kept inside this object is shut down. An SPI object still referenced from
    // outside belongs to its creator and stays open.
    if (self->bus == &self->inline_bus) {
        common_hal_busio_spi_deinit(self->bus);
    }
    release_pin(&self->command, &self->own_command);
    release_pin(&self->chip_select, &self->own_chip_select);
    release_pin(&self->reset, &self->own_reset);
}

bool common_hal_fourwire_fourwire_reset(ov_obj_t obj) {
    fourwire_fourwire_obj_t *self = of(obj);
    if (self->reset == ov_const_none) {
        return false;
    }
    // Low for 1 ms, then 1 ms of rest after the line rises before the caller may talk to the
    // controller.
    digitalinout_set_value(self->reset, false);
    common_hal_mcu_delay_us(1000);
    digitalinout_set_value(self->reset, true);
    common_hal_mcu_delay_us(1000);
    return true;
}

bool common_hal_fourwire_fourwire_bus_free(ov_obj_t obj) {
    fourwire_fourwire_obj_t *self = of(obj);
    // The lock is taken and dropped at once, so the answer holds only for this moment;
    // begin_transaction must still be checked.
    if (!common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    common_hal_busio_spi_unlock(self->bus);
    return true;
}

bool common_hal_fourwire_fourwire_begin_transaction(ov_obj_t obj) {
    fourwire_fourwire_obj_t *self = of(obj);
    if (!common_hal_busio_spi_try_lock(self->bus)) {
        return false;
    }
    // Set on every transaction, because other users of the same SPI bus may have left a different
    // speed or mode.
    common_hal_busio_spi_configure(self->bus, self->frequency, self->polarity, self->phase, 8);
    pin_set(self->chip_select, false);
    return true;
}

void common_hal_fourwire_fourwire_send(ov_obj_t obj, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data,
                                       uint32_t data_length) {
    fourwire_fourwire_obj_t *self = of(obj);
    if (data_length == 0) {
        return;
    }
    if (self->command != ov_const_none) {
        // The line is high for data and low for commands.
        digitalinout_set_value(self->command, byte_type == DISPLAY_DATA);
        if (chip_select == CHIP_SELECT_TOGGLE_EVERY_BYTE) {
            for (uint32_t i = 0; i < data_length; i++) {
                common_hal_busio_spi_write(self->bus, &data[i], 1);
                pulse_chip_select(self);
            }
        } else {
            common_hal_busio_spi_write(self->bus, data, data_length);
        }
        return;
    }
    // Nine bits per byte, the data/command bit first, packed most significant
    // bit first into bytes.
    uint32_t bits = 0;
    // Fewer than 8 bits are left over between bytes, so bits never holds more than 7 + 9 = 16. A
    // single data byte 0xFF gives the nine bits 1 1111 1111: 0xFF goes out and one bit remains,
    // later padded to 0x80.
    int nbits = 0;
    uint8_t out[64];
    size_t n = 0;
    uint32_t dc = byte_type == DISPLAY_DATA ? 1 : 0;
    for (uint32_t i = 0; i < data_length; i++) {
        bits = (bits << 9) | (dc << 8) | data[i];
        nbits += 9;
        while (nbits >= 8) {
            out[n++] = (uint8_t)(bits >> (nbits - 8));
            nbits -= 8;
            if (n == sizeof(out)) {
                common_hal_busio_spi_write(self->bus, out, n);
                n = 0;
            }
        }
        bits &= (1u << nbits) - 1;
    }
    // The loop empties out when it reaches 64 bytes, so there is room for this last one. Eight
    // input bytes make 72 bits, exactly nine bytes, and need neither padding nor a pulse.
    if (nbits > 0) {
        out[n++] = (uint8_t)(bits << (8 - nbits));
    }
    if (n > 0) {
        common_hal_busio_spi_write(self->bus, out, n);
    }
    if (nbits > 0) {
        pulse_chip_select(self); // ends the padded word
    }
}

void common_hal_fourwire_fourwire_end_transaction(ov_obj_t obj) {
    fourwire_fourwire_obj_t *self = of(obj);
    // Chip select rises before the unlock, so the next user of the bus cannot clock bytes into
    // this display.
    pin_set(self->chip_select, true);
    common_hal_busio_spi_unlock(self->bus);
}

void fourwire_fourwire_reset(fourwire_fourwire_obj_t *self) {
    // The SPI object of a program dies with its heap: keep a copy.
    if (self->bus != &self->inline_bus && gc_ptr_on_heap(self->bus)) {
        // The copy is made before the original is marked, so it keeps the working state. From then
        // on bus points into this very object, which therefore must not be moved in memory.
        memcpy(&self->inline_bus, self->bus, sizeof(self->inline_bus));
        common_hal_busio_spi_mark_deinit(self->bus);
        self->bus = &self->inline_bus;
    }
}

void fourwire_fourwire_collect_ptrs(ov_obj_t obj) {
    fourwire_fourwire_obj_t *self = of(obj);
    gc_collect_ptr(self->bus);
    gc_collect_ptr(OV_OBJ_TO_PTR(self->command));
    gc_collect_ptr(OV_OBJ_TO_PTR(self->chip_select));
    gc_collect_ptr(OV_OBJ_TO_PTR(self->reset));
}

// Entries are matched to the record's fields by position, so their order must follow the protocol
// type.
constinit const displayio_display_bus_protocol_t fourwire_display_bus_protocol = {
    OV_QSTR_protocol_display_bus,
    common_hal_fourwire_fourwire_reset,
    common_hal_fourwire_fourwire_bus_free,
    common_hal_fourwire_fourwire_begin_transaction,
    common_hal_fourwire_fourwire_send,
    common_hal_fourwire_fourwire_end_transaction,
    nullptr,
    fourwire_fourwire_collect_ptrs,
};
