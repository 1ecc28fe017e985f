// The aesio module: the AES class in ECB, CBC and CTR modes, its mode
// constants, block size and key sizes. Every argument is checked here, so
// the cipher below sees only keys, IVs and lengths it can take.
#include <string.h>

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/aesio/__init__.h"

namespace {

// Calls from Python pass through the checking helpers, which raise on bad input, and then reach
// the common_hal_aesio_aes functions with plain pointers and lengths. Encryption and decryption
// work in place: prepare copies the source into the destination, and the cipher then runs over the
// destination alone. The mode kept in the object is shared state, as prepare reads it to pick the
// length rule and the mode property can change it between calls. The constant tables at the end
// publish the class and the module's values.
aesio_aes_obj_t *aes_of(ov_obj_t o) { return (aesio_aes_obj_t *)OV_OBJ_TO_PTR(o); }

// The result points into the caller's own buffer object, not at a copy, so it is good only while
// that buffer stays in place.
const uint8_t *get_key(ov_obj_t key_in, size_t *len) {
    ov_buffer_info_t info;
    ov_get_buffer(key_in, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    if (info.len != 16 && info.len != 24 && info.len != 32) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Key must be 16, 24, or 32 bytes long"));
    }
    *len = info.len;
    return (const uint8_t *)info.buf;
}

// None means no IV; anything else must be a 16-byte buffer.
const uint8_t *get_iv(ov_obj_t iv_in) {
    // Only None takes this way out; an empty buffer goes on to the length check like any other.
    if (iv_in == ov_const_none) {
        return nullptr;
    }
    ov_buffer_info_t info;
    ov_get_buffer(iv_in, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    ov_arg_validate_length(info.len, AES_BLOCKLEN, OV_QSTR_IV);
    return (const uint8_t *)info.buf;
}

// Takes the full integer so that the test comes before the cast: only the three known values ever
// become an aesio_mode_t. The constructor and the mode setter both rely on it.
aesio_mode_t get_mode(ov_int_t mode) {
    if (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CTR) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("Requested AES mode is unsupported"));
    }
    return (aesio_mode_t)mode;
}

ov_obj_t aes_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    (void)type;
    // These indexes must follow the order of the allowed table, because the parsed values land in
    // args by position.
    enum { ARG_key, ARG_mode, ARG_IV, ARG_counter, ARG_segment_size };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_key, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mode, OV_ARG_INT, {.u_int = AES_MODE_ECB}},
        {OV_QSTR_IV, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_counter, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_segment_size, OV_ARG_INT, {.u_int = 8}},
    };
    ov_arg_val_t args[5];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 5, allowed, args);
    size_t key_len;
    const uint8_t *key = get_key(args[ARG_key].u_obj, &key_len);
    aesio_mode_t mode = get_mode(args[ARG_mode].u_int);
    const uint8_t *iv = get_iv(args[ARG_IV].u_obj);
    // The key, mode and IV have been checked by now, so a bad one raises before an object is
    // allocated.
    aesio_aes_obj_t *self = ov_obj_malloc(aesio_aes_obj_t, &aesio_aes_type);
    self->counter = args[ARG_counter].u_obj;
    common_hal_aesio_aes_construct(self, key, key_len, iv);
    // The construct call is not given the mode, so it is set as a separate step before the object
    // is handed out.
    common_hal_aesio_aes_set_mode(self, mode);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t aes_rekey(size_t n_args, const ov_obj_t *args) {
    size_t key_len;
    const uint8_t *key = get_key(args[1], &key_len);
    // The count includes self, so 2 means that only a key was given, and the missing IV is treated
    // as None.
    const uint8_t *iv = get_iv(n_args > 2 ? args[2] : ov_const_none);
    common_hal_aesio_aes_rekey(aes_of(args[0]), key, key_len, iv);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(aes_rekey_obj, 2, 3, aes_rekey);

// Copies src into dest after the length checks; returns dest's buffer.
uint8_t *prepare(aesio_aes_obj_t *self, ov_obj_t src_in, ov_obj_t dest_in, size_t *len) {
    ov_buffer_info_t src, dest;
    ov_get_buffer(src_in, &src, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    ov_get_buffer(dest_in, &dest, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    // The cipher works in place on the destination, so the output is exactly as long as the input.
    if (src.len != dest.len) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Source and destination buffers must be the same length"));
    }
    // ECB takes exactly one block per call, so 0 or 32 bytes are refused here.
    if (self->mode == AES_MODE_ECB && src.len != AES_BLOCKLEN) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("ECB only operates on 16 bytes at a time"));
    }
    // CBC takes whole blocks: 32 bytes pass, 20 leave a remainder of 4 and raise, and an empty
    // buffer passes. CTR has no length rule here.
    if (self->mode == AES_MODE_CBC && src.len % AES_BLOCKLEN != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("CBC blocks must be multiples of 16 bytes"));
    }
    // Source and destination may overlap or be the same buffer, which memcpy does not allow. The
    // copy follows all the checks, so a refused call leaves the destination untouched.
    memmove(dest.buf, src.buf, src.len);
    *len = src.len;
    return (uint8_t *)dest.buf;
}

ov_obj_t aes_encrypt_into(ov_obj_t self_in, ov_obj_t src, ov_obj_t dest) {
    size_t len;
    uint8_t *buf = prepare(aes_of(self_in), src, dest, &len);
    common_hal_aesio_aes_encrypt(aes_of(self_in), buf, len);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(aes_encrypt_into_obj, aes_encrypt_into);

ov_obj_t aes_decrypt_into(ov_obj_t self_in, ov_obj_t src, ov_obj_t dest) {
    size_t len;
    uint8_t *buf = prepare(aes_of(self_in), src, dest, &len);
    common_hal_aesio_aes_decrypt(aes_of(self_in), buf, len);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_3(aes_decrypt_into_obj, aes_decrypt_into);

ov_obj_t aes_get_mode(ov_obj_t self_in) { return OV_OBJ_NEW_SMALL_INT(aes_of(self_in)->mode); }
OV_DEFINE_CONST_FUN_OBJ_1(aes_get_mode_obj, aes_get_mode);
ov_obj_t aes_set_mode(ov_obj_t self_in, ov_obj_t mode) {
    // get_mode raises before the setter runs, so an unsupported value leaves the old mode in
    // force.
    common_hal_aesio_aes_set_mode(aes_of(self_in), get_mode(ov_obj_get_int(mode)));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(aes_set_mode_obj, aes_set_mode);
// The slots are getter, setter and deleter; None in the last means there is no deleter.
const ov_obj_property_t aes_mode_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&aes_get_mode_obj), OV_ROM_PTR(&aes_set_mode_obj), ov_const_none}};

const ov_map_elem_t aes_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_AES)},
    {OV_ROM_QSTR(OV_QSTR_encrypt_into), OV_ROM_PTR(&aes_encrypt_into_obj)},
    {OV_ROM_QSTR(OV_QSTR_decrypt_into), OV_ROM_PTR(&aes_decrypt_into_obj)},
    {OV_ROM_QSTR(OV_QSTR_rekey), OV_ROM_PTR(&aes_rekey_obj)},
    {OV_ROM_QSTR(OV_QSTR_mode), OV_ROM_PTR(&aes_mode_obj)},
};
OV_DEFINE_CONST_DICT(aes_locals_dict, aes_locals_table);

// A read-only tuple with the tuple record's layout.
struct key_sizes_tuple_t {
    ov_obj_base_t base;
    size_t len;
    ov_obj_t items[3];
};
// The count 3 must match the number of items, since it is written by hand beside them.
const key_sizes_tuple_t aesio_key_sizes = {{&ov_type_tuple}, 3, {OV_ROM_INT(16), OV_ROM_INT(24), OV_ROM_INT(32)}};

// The MODE_ entries are the same constants that get_mode compares against, so scripts can pass
// them straight to the constructor or the mode property.
const ov_map_elem_t aesio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_aesio)},
    {OV_ROM_QSTR(OV_QSTR_AES), OV_ROM_PTR(&aesio_aes_type)},
    {OV_ROM_QSTR(OV_QSTR_MODE_ECB), OV_ROM_INT(AES_MODE_ECB)},
    {OV_ROM_QSTR(OV_QSTR_MODE_CBC), OV_ROM_INT(AES_MODE_CBC)},
    {OV_ROM_QSTR(OV_QSTR_MODE_CTR), OV_ROM_INT(AES_MODE_CTR)},
    {OV_ROM_QSTR(OV_QSTR_block_size), OV_ROM_INT(AES_BLOCKLEN)},
    {OV_ROM_QSTR(OV_QSTR_key_size), OV_ROM_PTR(&aesio_key_sizes)},
};
OV_DEFINE_CONST_DICT(aesio_module_globals, aesio_module_globals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(aesio_aes_type, OV_QSTR_AES, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, aes_make_new,
                         locals_dict, &aes_locals_dict);

// The globals table is constant, so the cast is there to fit the module record's non-const
// pointer.
const ov_obj_module_t ov_module_aesio = {{&ov_type_module}, (ov_obj_dict_t *)&aesio_module_globals};
