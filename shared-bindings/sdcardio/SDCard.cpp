// sdcardio: SDCard(spi, cs, baudrate=8000000), a block device of 512-byte
// blocks on an SD card in its SPI mode; count, readblocks, writeblocks,
// sync, deinit, and the native functions a VfsFat binds to.
#include "shared-bindings/sdcardio/SDCard.h"

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/util.h"

namespace {

constexpr int errno_io = 5; // EIO

typedef sdcardio_sdcard_obj_t card_t;

// Plain cast without a state check, used where a released card must not raise: deinit, the
// finaliser and the native block functions.
card_t *card_of(ov_obj_t self_in) { return (card_t *)OV_OBJ_TO_PTR(self_in); }

// The script methods other than deinit take their card through here, so a released one raises
// before any transfer is tried.
card_t *checked(ov_obj_t self_in) {
    card_t *self = card_of(self_in);
    if (common_hal_sdcardio_sdcard_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// A negative result is an error number. A card's own error response (a
// positive R1) means the blocks were not transferred either.
void check_result(int r) {
    // Zero falls through both tests and means success. A result of -19 raises OSError with 19,
    // while a card response of 4 raises it with 5, since R1 bits are not error numbers.
    if (r < 0) {
        ov_raise_OSError(-r);
    }
    if (r > 0) {
        ov_raise_OSError(errno_io);
    }
}

ov_obj_t sdcard_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    enum { ARG_spi, ARG_cs, ARG_baudrate };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_spi, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_cs, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_baudrate, OV_ARG_INT, {.u_int = 8000000}},
    };
    ov_arg_val_t vals[3];
    ov_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    // spi is not flagged as required in the table, so leaving it out arrives here as None and is
    // refused by its type. cs gets no check here and is passed on as given.
    ov_obj_t spi = ov_arg_validate_type(vals[ARG_spi].u_obj, &busio_spi_type, OV_QSTR_spi);
    ov_int_t baudrate = ov_arg_validate_int_min(vals[ARG_baudrate].u_int, 1, OV_QSTR_baudrate);
    card_t *self = (card_t *)ov_obj_malloc_with_finaliser_helper(sizeof(card_t), type);
    // The fields get defined values before construct because construct can raise. The object
    // already has a finaliser by then, and its later deinit must find no bus or chip select that
    // was never set up.
    self->bus = nullptr;
    self->cs = ov_const_none;
    self->own_cs = false;
    self->in_cmd25 = false;
    common_hal_sdcardio_sdcard_construct(self, (busio_spi_obj_t *)OV_OBJ_TO_PTR(spi), vals[ARG_cs].u_obj,
                                         (uint32_t)baudrate);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t sdcard_count(ov_obj_t self_in) {
    // The unsigned conversion keeps a block count above the signed 32-bit range from turning
    // negative.
    return ov_obj_new_int_from_uint(common_hal_sdcardio_sdcard_get_blockcount(checked(self_in)));
}
OV_DEFINE_CONST_FUN_OBJ_1(sdcard_count_obj, sdcard_count);

ov_obj_t sdcard_deinit(ov_obj_t self_in) {
    // Uses card_of rather than checked(), since the finaliser calls this too, possibly after the
    // script has already released the card.
    common_hal_sdcardio_sdcard_deinit(card_of(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(sdcard_deinit_obj, sdcard_deinit);

ov_obj_t sdcard_readblocks(ov_obj_t self_in, ov_obj_t start_block, ov_obj_t buf) {
    // The block number first: its __index__ may deinitialise the card or
    // resize the buffer.
    uint32_t block = (uint32_t)ov_obj_get_int(start_block);
    card_t *self = checked(self_in);
    ov_buffer_info_t info;
    // Write access is requested because the card's data is stored into the buffer; a read-only
    // object such as bytes is refused.
    ov_get_buffer(buf, &info, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    // The buffer's length decides how much is read: 1024 bytes with block 10 cover blocks 10 and
    // 11.
    check_result(common_hal_sdcardio_sdcard_readblocks(self, block, &info));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(sdcard_readblocks_obj, sdcard_readblocks);

ov_obj_t sdcard_writeblocks(ov_obj_t self_in, ov_obj_t start_block, ov_obj_t buf) {
    // The block number first: its __index__ may deinitialise the card or
    // resize the buffer.
    uint32_t block = (uint32_t)ov_obj_get_int(start_block);
    card_t *self = checked(self_in);
    ov_buffer_info_t info;
    // Read access is enough for the source of a write, so bytes are accepted here as well as a
    // bytearray.
    ov_get_buffer(buf, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    check_result(common_hal_sdcardio_sdcard_writeblocks(self, block, &info));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(sdcard_writeblocks_obj, sdcard_writeblocks);

ov_obj_t sdcard_sync(ov_obj_t self_in) {
    // A sync that fails becomes an OSError by the same mapping as a failed read or write.
    check_result(common_hal_sdcardio_sdcard_sync(checked(self_in)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(sdcard_sync_obj, sdcard_sync);

// deinit and __del__ are one function. There is no __enter__ or __exit__, so a card is released by
// deinit or by the collector, not by a with statement.
const ov_map_elem_t sdcard_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_count), OV_ROM_PTR(&sdcard_count_obj)},
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&sdcard_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR___del__), OV_ROM_PTR(&sdcard_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR_readblocks), OV_ROM_PTR(&sdcard_readblocks_obj)},
    {OV_ROM_QSTR(OV_QSTR_sync), OV_ROM_PTR(&sdcard_sync_obj)},
    {OV_ROM_QSTR(OV_QSTR_writeblocks), OV_ROM_PTR(&sdcard_writeblocks_obj)},
};
OV_DEFINE_CONST_DICT(sdcard_locals_dict, sdcard_locals_table);

// ---- the native block device ----

ov_uint_t native_readblocks(ov_obj_t self, uint8_t *dest, uint32_t block_num, uint32_t num_blocks) {
    // The native path returns its result instead of raising. A negative error number is carried
    // through the unsigned return type, so -5 turns into a large value that converts back to -5; a
    // caller must compare with zero or cast it, not test for less than zero.
    return (ov_uint_t)sdcardio_sdcard_readblocks(card_of(self), dest, block_num, num_blocks);
}

ov_uint_t native_writeblocks(ov_obj_t self, const uint8_t *src, uint32_t block_num, uint32_t num_blocks) {
    // Takes a pointer and a block count in place of a buffer object, so the caller must supply
    // num_blocks * 512 readable bytes.
    return (ov_uint_t)sdcardio_sdcard_writeblocks(card_of(self), src, block_num, num_blocks);
}

bool native_ioctl(ov_obj_t self, size_t cmd, size_t arg, ov_uint_t *out_value) {
    // The answer goes to out_value, while the bool is passed back unchanged; unlike the two
    // transfers, no error number is folded into the return value.
    return sdcardio_sdcard_ioctl(card_of(self), cmd, arg, out_value);
}

// Initialised by position: the protocol's name first, then read, write and ioctl in the order of
// the struct.
constexpr ov_vfs_blockdev_proto_t sdcard_blockdev_proto = {OV_QSTR_protocol_blockdev, native_readblocks,
                                                           native_writeblocks, native_ioctl};

const ov_map_elem_t sdcardio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_sdcardio)},
    {OV_ROM_QSTR(OV_QSTR_SDCard), OV_ROM_PTR(&sdcardio_SDCard_type)},
};
OV_DEFINE_CONST_DICT(sdcardio_module_globals, sdcardio_module_globals_table);

} // namespace

// One card is reachable in two ways: scripts use the methods of the locals dict, which check the
// state and raise, and a file system uses the protocol slot, which does neither at this level.
OV_DEFINE_CONST_OBJ_TYPE(sdcardio_SDCard_type, OV_QSTR_SDCard, OV_TYPE_FLAG_NONE, make_new, sdcard_make_new, protocol,
                         &sdcard_blockdev_proto, locals_dict, &sdcard_locals_dict);

const ov_obj_module_t ov_module_sdcardio = {{&ov_type_module}, (ov_obj_dict_t *)&sdcardio_module_globals};
