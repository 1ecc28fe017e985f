// The hashlib module: new(name, data=None) and the Hash class with
// digest_size, update and digest.
#include <string.h>

#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/hashlib/Hash.h"

namespace {

// Offers SHA-1 and SHA-256 to scripts over the shared-module hash code. Every way in ends at
// hashlib_new, which picks the algorithm by name, constructs the object and feeds it the optional
// first data. Later updates go to the same object, and digest copies the result out through a
// local buffer.
hashlib_hash_obj_t *hash_of(ov_obj_t o) { return (hashlib_hash_obj_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t hash_update(ov_obj_t self, ov_obj_t data) {
    ov_buffer_info_t info;
    // With the raising flag, an object that has no readable buffer ends in an exception here, so
    // info is filled in before it is used.
    ov_get_buffer(data, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    common_hal_hashlib_hash_update(hash_of(self), (const uint8_t *)info.buf, info.len);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(hash_update_obj, hash_update);

ov_obj_t hash_digest(ov_obj_t self) {
    // Sized for the longest digest on offer: SHA-256 fills all 32 bytes, SHA-1 only 20. A longer
    // algorithm added to hashlib_new would need a larger buffer here.
    uint8_t out[32];
    size_t size = common_hal_hashlib_hash_get_digest_size(hash_of(self));
    // The call is told the full capacity, while the bytes object below takes just the digest's own
    // size.
    common_hal_hashlib_hash_digest(hash_of(self), out, sizeof(out));
    return ov_obj_new_bytes(out, size);
}
OV_DEFINE_CONST_FUN_OBJ_1(hash_digest_obj, hash_digest);

ov_obj_t hash_get_digest_size(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_hashlib_hash_get_digest_size(hash_of(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(hash_get_digest_size_obj, hash_get_digest_size);
// The None entries leave out setter and deleter, so the size can only be read.
const ov_obj_property_t hash_digest_size_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&hash_get_digest_size_obj), ov_const_none, ov_const_none}};

const ov_map_elem_t hash_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_digest_size), OV_ROM_PTR(&hash_digest_size_obj)},
    {OV_ROM_QSTR(OV_QSTR_update), OV_ROM_PTR(&hash_update_obj)},
    {OV_ROM_QSTR(OV_QSTR_digest), OV_ROM_PTR(&hash_digest_obj)},
};
OV_DEFINE_CONST_DICT(hash_locals_dict, hash_locals_table);

ov_obj_t hashlib_new(size_t n_args, const ov_obj_t *args) {
    size_t len;
    const char *name = ov_obj_str_get_data(args[0], &len);
    hashlib_algorithm_t algorithm;
    // The length is compared first, so memcmp never reads past a shorter name. The match is exact
    // and case-sensitive: "SHA1" and "sha-256" are both refused.
    if (len == 4 && memcmp(name, "sha1", 4) == 0) {
        algorithm = HASHLIB_SHA1;
    } else if (len == 6 && memcmp(name, "sha256", 6) == 0) {
        algorithm = HASHLIB_SHA256;
    } else {
        // Does not return, so algorithm is set whenever the code below runs, and no object is
        // allocated for an unknown name.
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Unsupported hash algorithm"));
    }
    hashlib_hash_obj_t *self = ov_obj_malloc(hashlib_hash_obj_t, &hashlib_hash_type);
    common_hal_hashlib_hash_construct(self, algorithm);
    ov_obj_t obj = OV_OBJ_FROM_PTR(self);
    // None counts the same as no data. The named constructors rely on this, as they always pass
    // two arguments.
    if (n_args > 1 && args[1] != ov_const_none) {
        hash_update(obj, args[1]);
    }
    return obj;
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hashlib_new_obj, 1, 2, hashlib_new);

// sha1(data=None) and sha256(data=None), as new() with the name.
ov_obj_t hashlib_named(qstr name, size_t n_args, const ov_obj_t *args) {
    // Called with no data, sha1() becomes new("sha1", None).
    ov_obj_t new_args[2] = {OV_OBJ_NEW_QSTR(name), n_args > 0 ? args[0] : ov_const_none};
    return hashlib_new(2, new_args);
}
ov_obj_t hashlib_sha1(size_t n_args, const ov_obj_t *args) { return hashlib_named(OV_QSTR_sha1, n_args, args); }
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hashlib_sha1_obj, 0, 1, hashlib_sha1);
ov_obj_t hashlib_sha256(size_t n_args, const ov_obj_t *args) { return hashlib_named(OV_QSTR_sha256, n_args, args); }
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(hashlib_sha256_obj, 0, 1, hashlib_sha256);

const ov_map_elem_t hashlib_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_hashlib)},
    {OV_ROM_QSTR(OV_QSTR_new), OV_ROM_PTR(&hashlib_new_obj)},
    {OV_ROM_QSTR(OV_QSTR_sha1), OV_ROM_PTR(&hashlib_sha1_obj)},
    {OV_ROM_QSTR(OV_QSTR_sha256), OV_ROM_PTR(&hashlib_sha256_obj)},
};
OV_DEFINE_CONST_DICT(hashlib_module_globals, hashlib_module_globals_table);

} // namespace

// No make_new is given, so scripts get a Hash from new, sha1 or sha256 and not by calling the
// type. The accessors flag lets digest_size work as a property.
OV_DEFINE_CONST_OBJ_TYPE(hashlib_hash_type, OV_QSTR_Hash, OV_TYPE_FLAG_SPECIAL_ACCESSORS, locals_dict,
                         &hash_locals_dict);

const ov_obj_module_t ov_module_hashlib = {{&ov_type_module}, (ov_obj_dict_t *)&hashlib_module_globals};
