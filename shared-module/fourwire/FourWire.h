// FourWire: a display bus over SPI with a data/command line, chip select and
// reset; without a command line the bytes go as 9-bit words.
#pragma once

#include "py/obj.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-module/displayio/display_core.h"

typedef struct {
    ov_obj_base_t base;
    busio_spi_obj_t *bus;
    busio_spi_obj_t inline_bus; // the SPI object, when the one given lived on the heap
    ov_obj_t command;           // DigitalInOut objects or None
    ov_obj_t chip_select;
    ov_obj_t reset;
    uint32_t frequency;
    uint8_t polarity;
    uint8_t phase;
    bool own_command;
    bool own_chip_select;
    bool own_reset;
} fourwire_fourwire_obj_t;

extern const ov_obj_type_t fourwire_fourwire_type;

void common_hal_fourwire_fourwire_construct(fourwire_fourwire_obj_t *self, busio_spi_obj_t *spi, ov_obj_t command,
                                            ov_obj_t chip_select, ov_obj_t reset, uint32_t baudrate, uint8_t polarity,
                                            uint8_t phase);
void common_hal_fourwire_fourwire_deinit(fourwire_fourwire_obj_t *self);
bool common_hal_fourwire_fourwire_reset(ov_obj_t self);
bool common_hal_fourwire_fourwire_bus_free(ov_obj_t self);
bool common_hal_fourwire_fourwire_begin_transaction(ov_obj_t self);
void common_hal_fourwire_fourwire_send(ov_obj_t self, display_byte_type_t byte_type,
                                       display_chip_select_behavior_t chip_select, const uint8_t *data,
                                       uint32_t data_length);
void common_hal_fourwire_fourwire_end_transaction(ov_obj_t self);
void fourwire_fourwire_reset(fourwire_fourwire_obj_t *self);
void fourwire_fourwire_collect_ptrs(ov_obj_t self);

// The operations a bus display uses, as the type's protocol record.
extern const displayio_display_bus_protocol_t fourwire_display_bus_protocol;
