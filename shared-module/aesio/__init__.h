// AES objects: a cipher context and a mode.
#pragma once

#include "py/obj.h"
#include "shared-module/aesio/aes.h"

enum aesio_mode_t : uint8_t {
    AES_MODE_ECB = 1,
    AES_MODE_CBC = 2,
    AES_MODE_CTR = 6,
};

typedef struct {
    ov_obj_base_t base;
    AES_ctx ctx;
    aesio_mode_t mode;
    ov_obj_t counter; // kept as given
} aesio_aes_obj_t;

extern const ov_obj_type_t aesio_aes_type;

// key_len is 16, 24 or 32; iv null or 16 bytes.
void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv);
void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv);
void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, aesio_mode_t mode);
// buf holds len bytes, already checked against the mode.
void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
