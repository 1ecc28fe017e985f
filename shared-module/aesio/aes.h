// The firmware's own compact AES (FIPS 197): key expansion and the block
// cipher for 128-, 192- and 256-bit keys, and the ECB, CBC and CTR modes
// over a context that keeps the chaining value or counter between calls.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t AES_BLOCKLEN = 16;

struct AES_ctx {
    uint8_t RoundKey[240]; // the expanded key, room for AES-256
    uint8_t Iv[16];        // CBC chaining value or CTR counter block
    uint8_t KeyLength;     // bytes: 16, 24 or 32
    uint8_t Nr;            // rounds: 10, 12 or 14
    uint8_t Nk;            // key words: 4, 6 or 8
};

// key_len must be 16, 24 or 32; iv may be null (zeros).
void AES_init_ctx_iv(AES_ctx *ctx, const uint8_t *key, size_t key_len, const uint8_t *iv);
void AES_ctx_set_iv(AES_ctx *ctx, const uint8_t *iv);

// One block in place.
void AES_ECB_encrypt(const AES_ctx *ctx, uint8_t *buf);
void AES_ECB_decrypt(const AES_ctx *ctx, uint8_t *buf);
// len a multiple of 16; the chaining value carries over to the next call.
void AES_CBC_encrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len);
void AES_CBC_decrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len);
// Any length; each call starts a fresh keystream block at the counter.
void AES_CTR_xcrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t len);
