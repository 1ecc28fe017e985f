// The bus device helpers: an I2C device at one address and an SPI device
// behind one chip select, reaching their bus only through its Python methods.
#include "shared-bindings/brevorn_bus_device/I2CDevice.h"

#include "py/objarray.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/brevorn_bus_device/SPIDevice.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/util.h"
#include "supervisor/background_callback.h"

namespace {

ov_obj_t call0(ov_obj_t obj, qstr name) {
    ov_obj_t dest[2];
    ov_load_method(obj, name, dest);
    return ov_call_method_n_kw(0, 0, dest);
}

// Calls try_lock() until it succeeds. Background work runs between tries;
// a pending exception (Ctrl-C) is raised here, so the caller never goes on
// without the lock.
void lock_bus(ov_obj_t bus) {
    ov_obj_t try_lock[2];
    ov_load_method(bus, OV_QSTR_try_lock, try_lock);
    while (!ov_obj_is_true(ov_call_method_n_kw(0, 0, try_lock))) {
        background_callback_run_all();
        ov_handle_pending(true);
    }
}

} // namespace

void common_hal_brevorn_bus_device_i2cdevice_construct(brevorn_bus_device_i2cdevice_obj_t *self, ov_obj_t i2c,
                                                       uint16_t device_address) {
    self->i2c = i2c;
    self->device_address = device_address;
    self->locked = false;
}

void common_hal_brevorn_bus_device_i2cdevice_lock(brevorn_bus_device_i2cdevice_obj_t *self) {
    lock_bus(self->i2c);
    self->locked = true;
}

// Only a lock this helper took is given back.
void common_hal_brevorn_bus_device_i2cdevice_unlock(brevorn_bus_device_i2cdevice_obj_t *self) {
    if (!self->locked) {
        return;
    }
    self->locked = false;
    call0(self->i2c, OV_QSTR_unlock);
}

void common_hal_brevorn_bus_device_i2cdevice_probe_for_device(brevorn_bus_device_i2cdevice_obj_t *self) {
    common_hal_brevorn_bus_device_i2cdevice_lock(self);
    ov_obj_t dest[3];
    ov_load_method(self->i2c, OV_QSTR_probe, dest);
    dest[2] = OV_OBJ_NEW_SMALL_INT(self->device_address);
    bool found;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        found = ov_obj_is_true(ov_call_method_n_kw(1, 0, dest));
        nlr_pop();
    } else {
        common_hal_brevorn_bus_device_i2cdevice_unlock(self);
        nlr_jump(nlr.ret_val);
    }
    common_hal_brevorn_bus_device_i2cdevice_unlock(self);
    if (!found) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("No I2C device at address: 0x%x"), self->device_address);
    }
}

void common_hal_brevorn_bus_device_spidevice_construct(brevorn_bus_device_spidevice_obj_t *self, ov_obj_t spi,
                                                       ov_obj_t cs, bool cs_active_value, uint32_t baudrate,
                                                       uint8_t polarity, uint8_t phase, uint32_t extra_clocks) {
    self->spi = spi;
    self->chip_select = cs;
    self->cs_active_value = cs_active_value;
    self->baudrate = baudrate;
    self->polarity = polarity;
    self->phase = phase;
    self->extra_clocks = extra_clocks;
}

// Whether the chip select is there to drive: a program may deinitialise its
// DigitalInOut while the device still holds it.
bool chip_select_live(const brevorn_bus_device_spidevice_obj_t *self) {
    return self->chip_select != ov_const_none &&
           !common_hal_digitalio_digitalinout_deinited(
               (digitalio_digitalinout_obj_t *)OV_OBJ_TO_PTR(self->chip_select));
}

ov_obj_t common_hal_brevorn_bus_device_spidevice_enter(brevorn_bus_device_spidevice_obj_t *self) {
    if (self->chip_select != ov_const_none && !chip_select_live(self)) {
        raise_deinited_error();
    }
    lock_bus(self->spi);
    ov_obj_t dest[2 + 8];
    ov_load_method(self->spi, OV_QSTR_configure, dest);
    dest[2] = OV_OBJ_NEW_QSTR(OV_QSTR_baudrate);
    dest[3] = ov_obj_new_int_from_uint(self->baudrate);
    dest[4] = OV_OBJ_NEW_QSTR(OV_QSTR_polarity);
    dest[5] = OV_OBJ_NEW_SMALL_INT(self->polarity);
    dest[6] = OV_OBJ_NEW_QSTR(OV_QSTR_phase);
    dest[7] = OV_OBJ_NEW_SMALL_INT(self->phase);
    dest[8] = OV_OBJ_NEW_QSTR(OV_QSTR_bits);
    dest[9] = OV_OBJ_NEW_SMALL_INT(8);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_call_method_n_kw(0, 4, dest);
        nlr_pop();
    } else {
        // The with block does not run: the lock taken above goes back.
        call0(self->spi, OV_QSTR_unlock);
        nlr_jump(nlr.ret_val);
    }
    if (chip_select_live(self)) {
        digitalinout_set_value(self->chip_select, self->cs_active_value);
    }
    return self->spi;
}

void common_hal_brevorn_bus_device_spidevice_exit(brevorn_bus_device_spidevice_obj_t *self) {
    if (chip_select_live(self)) {
        digitalinout_set_value(self->chip_select, !self->cs_active_value);
    }
    // Whole bytes of clock with the data line high, while the bus is still
    // locked; the lock goes back even when the bus fails.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (self->extra_clocks > 0) {
            uint8_t ones = 0xff;
            ov_obj_t byte = ov_obj_new_bytearray(1, &ones);
            ov_obj_t write[2];
            ov_load_method(self->spi, OV_QSTR_write, write);
            for (uint32_t i = 0; i < (self->extra_clocks + 7) / 8; i++) {
                ov_obj_t args[3] = {write[0], write[1], byte};
                ov_call_method_n_kw(1, 0, args);
            }
        }
        nlr_pop();
    } else {
        call0(self->spi, OV_QSTR_unlock);
        nlr_jump(nlr.ret_val);
    }
    call0(self->spi, OV_QSTR_unlock);
}
