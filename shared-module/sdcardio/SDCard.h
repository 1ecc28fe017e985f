// sdcardio.SDCard: an SD card driven in its SPI mode on one of the board's
// SPI buses, as a block device of 512-byte blocks; the native functions the
// FAT binding calls without going through Python.
#pragma once

#include <stdint.h>

#include "py/obj.h"
#include "py/romtext.h"
#include "shared-bindings/busio/SPI.h"

typedef struct {
    ov_obj_base_t base;
    busio_spi_obj_t *bus; // null once deinitialised
    ov_obj_t cs;          // the chip-select output, high while the card is not selected
    uint32_t cdv;         // block-address multiplier: 512 for byte-addressed cards, 1 for block-addressed ones
    uint32_t baudrate;    // 250 kHz while initialising, then the requested clock
    uint32_t sectors;     // capacity in 512-byte blocks
    uint32_t next_block;  // the block that continues the open multi-block write
    bool in_cmd25;        // a multi-block write is open
    bool persistent_mount;
    bool own_cs;
} sdcardio_sdcard_obj_t;

// Sets up the chip select and initialises the card; null on success, else
// the message of the failure (the chip select is then released).
ov_rom_error_text_t sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ov_obj_t cs,
                                              uint32_t baudrate, bool persistent_mount);
// 0 on success; a card response or a negative error number on failure.
int sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks);
// 0 on success or a negative error number.
int sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, const uint8_t *buf, uint32_t start_block,
                                uint32_t nblocks);
// Ends an open multi-block write: 0, or a negative error number.
int sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self);
// The block-device control operations (numbers of the block-device protocol).
bool sdcardio_sdcard_ioctl(sdcardio_sdcard_obj_t *self, size_t op, size_t arg, ov_uint_t *out_value);
bool sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self);
void sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self);
