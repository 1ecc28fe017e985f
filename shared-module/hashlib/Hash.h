// SHA-1 and SHA-256 digests over Mbed TLS's hash functions.
#pragma once

#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>

#include "py/obj.h"

enum hashlib_algorithm_t : uint8_t {
    HASHLIB_SHA1,
    HASHLIB_SHA256,
};

typedef struct {
    ov_obj_base_t base;
    hashlib_algorithm_t algorithm;
    union {
        mbedtls_sha1_context sha1;
        mbedtls_sha256_context sha256;
    } state;
} hashlib_hash_obj_t;

extern const ov_obj_type_t hashlib_hash_type;

void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, hashlib_algorithm_t algorithm);
void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len);
// Writes digest_size bytes into out from a copy of the running state.
void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out, size_t out_len);
size_t common_hal_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self);
