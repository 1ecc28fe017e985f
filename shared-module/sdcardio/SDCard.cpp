// The SD card driver: command frames with CRC7, R1 and data tokens, card
// initialisation (version 1 and 2, standard and high capacity, both CSD
// layouts), block reads and writes with a multi-block write kept open
// between calls, and the native block-device functions.
#include "shared-module/sdcardio/SDCard.h"

#include "shared-bindings/sdcardio/SDCard.h"

#include <string.h>

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/util.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

bool vm_is_running();

namespace {

constexpr int sd_EIO = 5;
constexpr int sd_ETIMEDOUT = 116;

constexpr uint32_t block_size = 512;
constexpr uint32_t init_baudrate = 250000;
constexpr uint32_t lock_timeout_ms = 250;
constexpr uint32_t ready_timeout_ms = 300;
constexpr uint32_t response_timeout_ms = 500;
constexpr uint32_t init_timeout_ms = 500;

constexpr uint8_t token_data = 0xFE;   // starts a block read from the card
constexpr uint8_t token_cmd25 = 0xFC;  // starts a block of a multi-block write
constexpr uint8_t token_stop = 0xFD;   // ends a multi-block write
constexpr uint8_t r1_idle = 0x01;
constexpr uint8_t r1_idle_illegal = 0x05;
constexpr uint8_t ocr_ccs = 0x40; // card capacity status, in the OCR's first byte

// Bytes clocked out while reading: the card sees MOSI held high.
constexpr uint8_t ones[block_size] = {
#define FF8 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
#define FF64 FF8, FF8, FF8, FF8, FF8, FF8, FF8, FF8
    FF64, FF64, FF64, FF64, FF64, FF64, FF64, FF64,
#undef FF64
#undef FF8
};
static_assert(sizeof(ones) == block_size && ones[block_size - 1] == 0xFF, "a block of filler bytes");

// CRC7 of the SD command frame: x^7 + x^3 + 1, most significant bit first.
constexpr uint8_t crc7(const uint8_t *data, size_t n) {
    uint8_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t d = data[i];
        for (int b = 0; b < 8; b++) {
            crc = (uint8_t)(crc << 1);
            if ((d ^ crc) & 0x80) {
                crc ^= 0x09;
            }
            d = (uint8_t)(d << 1);
        }
    }
    return crc & 0x7F;
}
constexpr uint8_t cmd0_frame[5] = {0x40, 0, 0, 0, 0};
constexpr uint8_t cmd8_frame[5] = {0x48, 0, 0, 0x01, 0xAA};
static_assert((crc7(cmd0_frame, 5) << 1 | 1) == 0x95 && (crc7(cmd8_frame, 5) << 1 | 1) == 0x87,
              "the CRC7 of the two commands every card checks");

bool read_into(sdcardio_sdcard_obj_t *self, uint8_t *buf, size_t len) {
    return common_hal_busio_spi_transfer(self->bus, ones, buf, len);
}

bool write_out(sdcardio_sdcard_obj_t *self, const uint8_t *buf, size_t len) {
    return common_hal_busio_spi_write(self->bus, buf, len);
}

// ---- bus access ----

bool lock_and_configure_bus(sdcardio_sdcard_obj_t *self) {
    if (sdcardio_sdcard_deinited(self)) {
        return false;
    }
    if (!common_hal_busio_spi_wait_for_lock(self->bus, lock_timeout_ms)) {
        return false;
    }
    // A card made by a program is not touched while no program runs.
    if (!vm_is_running() && !self->persistent_mount) {
        common_hal_busio_spi_unlock(self->bus);
        return false;
    }
    common_hal_busio_spi_configure(self->bus, self->baudrate, 0, 0, 8);
    digitalinout_set_value(self->cs, false);
    return true;
}

// The card releases MISO one clock after it is deselected.
void extraclock_and_unlock_bus(sdcardio_sdcard_obj_t *self) {
    digitalinout_set_value(self->cs, true);
    write_out(self, ones, 1);
    common_hal_busio_spi_unlock(self->bus);
}

void clock_card(sdcardio_sdcard_obj_t *self, size_t bytes) {
    digitalinout_set_value(self->cs, true);
    write_out(self, ones, bytes);
}

// The first byte for which ((byte & mask) == response) differs from
// not_match, or -1 when none comes within timeout_ms.
int wait_for_masked_response(sdcardio_sdcard_obj_t *self, uint8_t mask, uint8_t response, bool not_match,
                             uint32_t timeout_ms) {
    uint64_t deadline = supervisor_ticks_ms64() + timeout_ms;
    for (;;) {
        if (supervisor_ticks_ms64() >= deadline) {
            return -1;
        }
        uint8_t b;
        if (!read_into(self, &b, 1)) {
            return -1;
        }
        bool match = (b & mask) == response;
        if (match != not_match) {
            return b;
        }
    }
}

bool wait_for_ready(sdcardio_sdcard_obj_t *self) {
    return wait_for_masked_response(self, 0xFF, 0xFF, false, ready_timeout_ms) >= 0;
}

bool wait_for_response(sdcardio_sdcard_obj_t *self, uint8_t response) {
    return wait_for_masked_response(self, 0xFF, response, false, response_timeout_ms) >= 0;
}

// ---- commands ----

// Ends the open multi-block write: the stop token, then the card's busy period.
int exit_cmd25(sdcardio_sdcard_obj_t *self) {
    self->in_cmd25 = false;
    static const uint8_t stop[2] = {token_stop, 0xFF};
    if (!write_out(self, stop, sizeof(stop)) || !wait_for_response(self, 0x00)) {
        return -sd_EIO;
    }
    return 0;
}

// Sends a command: the R1 byte, or a negative error number. With a response
// buffer, response_len bytes follow the R1 (after a data token and with the
// data's CRC for a data block).
int cmd(sdcardio_sdcard_obj_t *self, uint8_t index, uint32_t arg, uint8_t *response_buf, size_t response_len,
        bool data_block, bool wait) {
    if (self->in_cmd25 && exit_cmd25(self) != 0) {
        return -sd_EIO;
    }
    uint8_t frame[6] = {(uint8_t)(0x40 | index), (uint8_t)(arg >> 24), (uint8_t)(arg >> 16), (uint8_t)(arg >> 8),
                        (uint8_t)arg, 0};
    frame[5] = (uint8_t)(crc7(frame, 5) << 1 | 1);
    if (wait && !wait_for_ready(self)) {
        return -sd_ETIMEDOUT;
    }
    if (!write_out(self, frame, sizeof(frame))) {
        return -sd_EIO;
    }
    int r1 = wait_for_masked_response(self, 0x80, 0x00, false, response_timeout_ms);
    if (r1 < 0) {
        return -sd_EIO;
    }
    if (!response_buf) {
        return r1;
    }
    if (data_block && !wait_for_response(self, token_data)) {
        return -sd_EIO;
    }
    if (!read_into(self, response_buf, response_len)) {
        return -sd_EIO;
    }
    if (data_block) {
        uint8_t crc[2];
        if (!read_into(self, crc, sizeof(crc))) {
            return -sd_EIO;
        }
    }
    return r1;
}

// ---- initialisation ----

ov_rom_error_text_t init_card_v1(sdcardio_sdcard_obj_t *self) {
    uint64_t deadline = supervisor_ticks_ms64() + init_timeout_ms;
    for (;;) {
        if (supervisor_ticks_ms64() >= deadline) {
            return OV_COMPRESSED_ROM_TEXT("timeout waiting for v1 card");
        }
        // SD_SEND_OP_COND is an application command on every card: a card of
        // the first version refuses a plain command 41 as illegal.
        cmd(self, 55, 0, nullptr, 0, false, true);
        if (cmd(self, 41, 0, nullptr, 0, false, true) == 0) {
            return nullptr;
        }
    }
}

ov_rom_error_text_t init_card_v2(sdcardio_sdcard_obj_t *self) {
    uint8_t ocr[4];
    uint64_t deadline = supervisor_ticks_ms64() + init_timeout_ms;
    for (;;) {
        if (supervisor_ticks_ms64() >= deadline) {
            return OV_COMPRESSED_ROM_TEXT("timeout waiting for v2 card");
        }
        ov_hal_delay_ms(50);
        cmd(self, 58, 0, ocr, sizeof(ocr), false, true);
        cmd(self, 55, 0, nullptr, 0, false, true);
        // Argument: the host supports high-capacity cards.
        if (cmd(self, 41, 0x40000000, nullptr, 0, false, true) == 0) {
            break;
        }
    }
    if (cmd(self, 58, 0, ocr, sizeof(ocr), false, true) == 0 && (ocr[0] & ocr_ccs)) {
        self->cdv = 1; // high capacity: addressed in blocks
    }
    return nullptr;
}

// Capacity in blocks from the CSD register; 0 for an unknown layout.
uint32_t csd_sectors(const uint8_t *csd) {
    switch (csd[0] >> 6) {
        case 0: {
            uint32_t read_bl_len = csd[5] & 0x0F;
            uint32_t c_size_mult = (uint32_t)((csd[9] & 0x03) << 1) | (csd[10] >> 7);
            uint32_t c_size = (uint32_t)((csd[6] & 0x03) << 10) | (uint32_t)(csd[7] << 2) | (csd[8] >> 6);
            return (((1u << read_bl_len) >> 9) << (c_size_mult + 2)) * (c_size + 1);
        }
        case 1: {
            // C_SIZE has 22 bits: cards above 32 GiB need all of them.
            uint64_t c_size = (uint64_t)(csd[7] & 0x3F) << 16 | (uint64_t)csd[8] << 8 | csd[9];
            uint64_t sectors = (c_size + 1) << 10;
            return sectors > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)sectors;
        }
        default:
            return 0;
    }
}

ov_rom_error_text_t init_card(sdcardio_sdcard_obj_t *self) {
    // 80 clocks with the card deselected bring it up, then it is selected.
    clock_card(self, 10);
    digitalinout_set_value(self->cs, false);
    bool idle = false;
    for (int attempt = 0; attempt < 5 && !idle; attempt++) {
        wait_for_ready(self);
        idle = cmd(self, 0, 0, nullptr, 0, false, false) == r1_idle;
    }
    if (!idle) {
        return OV_COMPRESSED_ROM_TEXT("no SD card");
    }
    uint8_t buf[16];
    int r = cmd(self, 8, 0x1AA, buf, 4, false, true);
    ov_rom_error_text_t err;
    if (r == r1_idle) {
        err = init_card_v2(self);
    } else if (r == r1_idle_illegal) {
        err = init_card_v1(self);
    } else {
        err = OV_COMPRESSED_ROM_TEXT("couldn't determine SD card version");
    }
    if (err) {
        return err;
    }
    if (cmd(self, 9, 0, buf, 16, true, true) != 0) {
        return OV_COMPRESSED_ROM_TEXT("no response from SD card");
    }
    if (buf[0] > 0x7F) {
        return OV_COMPRESSED_ROM_TEXT("SD card CSD format not supported");
    }
    self->sectors = csd_sectors(buf);
    if (cmd(self, 16, block_size, nullptr, 0, false, true) != 0) {
        return OV_COMPRESSED_ROM_TEXT("can't set 512 block size");
    }
    return nullptr;
}

void release_cs(sdcardio_sdcard_obj_t *self) {
    if (self->own_cs && self->cs != ov_const_none) {
        digitalinout_deinit(self->cs);
        // An object on the heap goes with the heap; one from the pool is freed now.
        if (!gc_ptr_on_heap(OV_OBJ_TO_PTR(self->cs))) {
            port_free(OV_OBJ_TO_PTR(self->cs));
        }
    }
    self->cs = ov_const_none;
    self->own_cs = false;
}

// ---- writing ----

// One block of a multi-block write: the token, the data, a dummy CRC, then
// the card's data response and its busy period.
int write_block(sdcardio_sdcard_obj_t *self, const uint8_t *data) {
    if (!wait_for_ready(self)) {
        return -sd_ETIMEDOUT;
    }
    static const uint8_t token[1] = {token_cmd25};
    static const uint8_t crc[2] = {0xFF, 0xFF};
    if (!write_out(self, token, 1) || !write_out(self, data, block_size) || !write_out(self, crc, 2)) {
        return -sd_EIO;
    }
    int response = wait_for_masked_response(self, 0x11, 0x01, false, response_timeout_ms);
    // No data response at all: the card did not take the block.
    if (response < 0 || (response & 0x1F) != 0x05) {
        return -sd_EIO;
    }
    if (wait_for_masked_response(self, 0xFF, 0x00, true, response_timeout_ms) < 0) {
        return -sd_EIO;
    }
    return 0;
}

} // namespace

ov_rom_error_text_t sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, ov_obj_t cs,
                                              uint32_t baudrate, bool persistent_mount) {
    self->bus = bus;
    self->persistent_mount = persistent_mount;
    self->cs = ov_const_none;
    self->own_cs = false;
    self->in_cmd25 = false;
    self->next_block = 0;
    bool port_allocation = !gc_alloc_possible() || !gc_ptr_on_heap(self);
    self->cs = digitalinout_protocol_from_pin(cs, OV_QSTR_cs, false, port_allocation, &self->own_cs);
    digitalinout_switch_to_output(self->cs, true, DRIVE_MODE_PUSH_PULL);
    self->cdv = block_size;
    self->sectors = 0;
    self->baudrate = init_baudrate;
    if (!lock_and_configure_bus(self)) {
        release_cs(self);
        self->bus = nullptr;
        ov_raise_OSError(11); // EAGAIN
    }
    ov_rom_error_text_t err = init_card(self);
    extraclock_and_unlock_bus(self);
    if (err) {
        release_cs(self);
        self->bus = nullptr;
        return err;
    }
    self->baudrate = baudrate;
    return nullptr;
}

bool sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self) {
    return self->bus == nullptr || common_hal_busio_spi_deinited(self->bus);
}

void sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self) {
    if (sdcardio_sdcard_deinited(self)) {
        return;
    }
    sdcardio_sdcard_sync(self);
    self->bus = nullptr;
    release_cs(self);
}

int sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self) {
    if (!self->in_cmd25) {
        return 0;
    }
    if (!lock_and_configure_bus(self)) {
        return -sd_ETIMEDOUT;
    }
    int r = exit_cmd25(self);
    extraclock_and_unlock_bus(self);
    return r;
}

int sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks) {
    if (nblocks == 0) {
        return 0;
    }
    if (!lock_and_configure_bus(self)) {
        return -sd_ETIMEDOUT;
    }
    uint32_t arg = start_block * self->cdv;
    int r;
    if (nblocks == 1) {
        r = cmd(self, 17, arg, buf, block_size, true, true);
    } else {
        r = cmd(self, 18, arg, nullptr, 0, false, true);
        // A card that refused the command sends no data and needs no stop.
        if (r == 0) {
            bool complete = true;
            for (uint32_t i = 0; i < nblocks; i++) {
                uint8_t crc[2];
                if (!wait_for_response(self, token_data) || !read_into(self, buf + i * block_size, block_size) ||
                    !read_into(self, crc, sizeof(crc))) {
                    complete = false;
                    break;
                }
            }
            // The stop command's R1 follows a stuff byte, which may have bit 7 clear.
            r = cmd(self, 12, 0, nullptr, 0, false, false);
            while (r != 0) {
                uint8_t b;
                if (!read_into(self, &b, 1) || (b & 0x80)) {
                    break;
                }
                r = b;
            }
            // A read that stopped early left part of the buffer unread.
            if (!complete) {
                r = -sd_EIO;
            }
        }
    }
    extraclock_and_unlock_bus(self);
    return r;
}

int sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, const uint8_t *buf, uint32_t start_block,
                                uint32_t nblocks) {
    if (nblocks == 0) {
        return 0;
    }
    if (!lock_and_configure_bus(self)) {
        return -sd_ETIMEDOUT;
    }
    if (!self->in_cmd25 || start_block != self->next_block) {
        int r = cmd(self, 25, start_block * self->cdv, nullptr, 0, false, true);
        if (r != 0) {
            // A card that refused the command is not waiting for data.
            extraclock_and_unlock_bus(self);
            return r < 0 ? r : -sd_EIO;
        }
        self->in_cmd25 = true;
    }
    for (uint32_t i = 0; i < nblocks; i++) {
        self->next_block = start_block + i;
        int r = write_block(self, buf + i * block_size);
        if (r < 0) {
            self->in_cmd25 = false;
            extraclock_and_unlock_bus(self);
            return r;
        }
    }
    self->next_block = start_block + nblocks;
    extraclock_and_unlock_bus(self);
    return 0;
}

bool sdcardio_sdcard_ioctl(sdcardio_sdcard_obj_t *self, size_t op, size_t, ov_uint_t *out_value) {
    *out_value = 0;
    switch (op) {
        case 2: // deinit
        case 3: // sync
            return sdcardio_sdcard_sync(self) == 0;
        case 4: // block count
            if (sdcardio_sdcard_deinited(self)) {
                raise_deinited_error();
            }
            *out_value = self->sectors;
            return true;
        case 5: // block size
            *out_value = block_size;
            return true;
        default:
            return false;
    }
}

// ---- the implementation layer of the Python type ----

void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *spi, ov_obj_t cs,
                                          uint32_t baudrate) {
    ov_rom_error_text_t err = sdcardio_sdcard_construct(self, spi, cs, baudrate, false);
    if (err) {
        ov_raise_OSError_msg(err);
    }
}

void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self) { sdcardio_sdcard_deinit(self); }

bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self) { return sdcardio_sdcard_deinited(self); }

uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self) {
    if (sdcardio_sdcard_deinited(self)) {
        raise_deinited_error();
    }
    return self->sectors;
}

namespace {

uint32_t blocks_of(const ov_buffer_info_t *bufinfo) {
    if (bufinfo->len % block_size != 0) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Buffer must be a multiple of %d bytes"), (int)block_size);
    }
    return (uint32_t)(bufinfo->len / block_size);
}

} // namespace

int common_hal_sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block, ov_buffer_info_t *bufinfo) {
    uint32_t n = blocks_of(bufinfo);
    return sdcardio_sdcard_readblocks(self, (uint8_t *)bufinfo->buf, start_block, n);
}

int common_hal_sdcardio_sdcard_writeblocks(sdcardio_sdcard_obj_t *self, uint32_t start_block,
                                           ov_buffer_info_t *bufinfo) {
    uint32_t n = blocks_of(bufinfo);
    return sdcardio_sdcard_writeblocks(self, (const uint8_t *)bufinfo->buf, start_block, n);
}

int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self) { return sdcardio_sdcard_sync(self); }
