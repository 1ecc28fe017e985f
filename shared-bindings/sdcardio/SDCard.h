// sdcardio.SDCard: the type and the implementation layer's operations.
#pragma once

#include "py/obj.h"
#include "shared-module/sdcardio/SDCard.h"

extern const ov_obj_type_t sdcardio_SDCard_type;

// Initialises the card; OSError with the failure's message.
void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *spi, ov_obj_t cs,
                                          uint32_t baudrate);
void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self);
bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self);
// The capacity in blocks; the deinitialised ValueError on a released card.
uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self);
// The buffer's length must be a multiple of 512 (ValueError otherwise);
// then the native read or write: 0, a card response or a negative errno.
int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, ov_buffer_info_t *bufinfo);
int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block,
                                           ov_buffer_info_t *bufinfo);
int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self);
