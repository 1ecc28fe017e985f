// AES objects over the compact cipher: the mode picks how a buffer is
// transformed in place.
#include "shared-module/aesio/__init__.h"

// Sends each request to the cipher routine that fits the object's mode and works on the caller's
// buffer in place. Construct and rekey leave the mode untouched, so it has to be set before the
// first transform. CBC and CTR calls advance the state kept in ctx, which encrypt and decrypt
// share, so the order of calls matters.
void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv) {
    AES_init_ctx_iv(&self->ctx, key, key_len, iv);
}

void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, size_t key_len, const uint8_t *iv) {
    AES_init_ctx_iv(&self->ctx, key, key_len, iv);
}

void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, aesio_mode_t mode) { self->mode = mode; }

void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    switch (self->mode) {
        case AES_MODE_ECB:
            // ECB handles exactly one 16-byte block and ignores len.
            AES_ECB_encrypt(&self->ctx, buf);
            break;
        case AES_MODE_CBC:
            AES_CBC_encrypt_buffer(&self->ctx, buf, len);
            break;
        case AES_MODE_CTR:
            AES_CTR_xcrypt_buffer(&self->ctx, buf, len);
            break;
    }
}

void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    switch (self->mode) {
        case AES_MODE_ECB:
            AES_ECB_decrypt(&self->ctx, buf);
            break;
        case AES_MODE_CBC:
            AES_CBC_decrypt_buffer(&self->ctx, buf, len);
            break;
        case AES_MODE_CTR:
            // XOR with the same keystream undoes itself, so CTR uses one routine for both
            // directions.
            AES_CTR_xcrypt_buffer(&self->ctx, buf, len);
            break;
    }
}
