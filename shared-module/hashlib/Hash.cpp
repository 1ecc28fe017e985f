// Running digests: the state lives in the object; a digest finishes a copy
// of it, so hashing can go on afterwards.
#include "shared-module/hashlib/Hash.h"

#include <string.h>

// Hashes data piece by piece with one of two algorithms, chosen at construction and tested again
// in each call to pick the live member of the state union. Construction must come first, then
// updates and digests in any order.
void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, hashlib_algorithm_t algorithm) {
    self->algorithm = algorithm;
    if (algorithm == HASHLIB_SHA1) {
        mbedtls_sha1_init(&self->state.sha1);
        mbedtls_sha1_starts_ret(&self->state.sha1);
    } else {
        mbedtls_sha256_init(&self->state.sha256);
        // The 0 selects SHA-256; a 1 would start SHA-224.
        mbedtls_sha256_starts_ret(&self->state.sha256, 0);
    }
}

void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len) {
    if (self->algorithm == HASHLIB_SHA1) {
        mbedtls_sha1_update_ret(&self->state.sha1, data, len);
    } else {
        mbedtls_sha256_update_ret(&self->state.sha256, data, len);
    }
}

size_t common_hal_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self) {
    return self->algorithm == HASHLIB_SHA1 ? 20 : 32;
}

void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out, size_t out_len) {
    // A buffer shorter than the digest is left untouched, with no error reported: 31 bytes for
    // SHA-256 gets nothing.
    if (out_len < common_hal_hashlib_hash_get_digest_size(self)) {
        return;
    }
    if (self->algorithm == HASHLIB_SHA1) {
        mbedtls_sha1_context copy;
        mbedtls_sha1_init(&copy);
        // Finishing pads and alters a context, so it is done to a clone.
        mbedtls_sha1_clone(&copy, &self->state.sha1);
        mbedtls_sha1_finish_ret(&copy, out);
        mbedtls_sha1_free(&copy);
    } else {
        mbedtls_sha256_context copy;
        mbedtls_sha256_init(&copy);
        mbedtls_sha256_clone(&copy, &self->state.sha256);
        mbedtls_sha256_finish_ret(&copy, out);
        mbedtls_sha256_free(&copy);
    }
}
