// The yasmarang generator and the draws built on it.
#include "shared-module/random/__init__.h"

#include <string.h>

#include "shared-bindings/os/__init__.h"
#include "supervisor/shared/tick.h"

namespace {

constexpr uint32_t unseeded_pad = 0xEDA4BABA;

uint32_t yasmarang_pad = unseeded_pad;
uint32_t yasmarang_n = 69;
uint32_t yasmarang_d = 233;
uint8_t yasmarang_dat = 0;
// Kept apart from the pad: a seed equal to the pad's first value is still a seed.
bool seeded;

// For both rotations k must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined.
uint32_t rotl(uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }
uint32_t rotr(uint32_t v, int k) { return (v >> k) | (v << (32 - k)); }

uint32_t yasmarang() {
    if (!seeded) {
        uint32_t seed;
        if (!common_hal_os_urandom((uint8_t *)&seed, sizeof(seed))) {
            seed = (uint32_t)supervisor_ticks_ms64();
        }
        // The other three words still hold their initial values here, so this equals an explicit
        // seed call.
        yasmarang_pad = seed;
        seeded = true;
    }
    // Unsigned arithmetic wraps modulo 2^32. Each later step reads words just updated, so
    // reordering changes the sequence.
    uint32_t t = yasmarang_pad + yasmarang_dat + yasmarang_d * yasmarang_n;
    yasmarang_pad = rotl(t, 3);
    yasmarang_n = yasmarang_pad | 2;
    yasmarang_d ^= rotr(yasmarang_pad, 1);
    yasmarang_dat = (uint8_t)(yasmarang_dat ^ (yasmarang_d >> 8) ^ yasmarang_pad ^ 1);
    return yasmarang_pad ^ (yasmarang_pad >> 18) ^ (yasmarang_d << 5) ^ ((uint32_t)yasmarang_dat << 1);
}

} // namespace

void shared_modules_random_seed(uint32_t seed) {
    // All four words are reset, so equal seeds repeat the same sequence.
    yasmarang_pad = seed;
    yasmarang_n = 69;
    yasmarang_d = 233;
    yasmarang_dat = 0;
    seeded = true;
}

uint32_t shared_modules_random_getrandbits32() { return yasmarang(); }

uint32_t shared_modules_random_below(uint32_t n) {
    // Grows to the smallest all-ones mask covering n: 5 gives 7, 8 gives 15.
    uint32_t mask = 1;
    while ((n & mask) < n) {
        mask = (mask << 1) | 1;
    }
    uint32_t r;
    // Redrawing instead of reducing modulo n avoids bias; for 5, results 5 to 7 are discarded.
    do {
        r = yasmarang() & mask;
    } while (r >= n);
    return r;
}

float shared_modules_random_float() {
    // Exponent bits of 1.0 with a random mantissa give a float in [1, 2).
    uint32_t bits = 0x3F800000u | (yasmarang() & 0x7FFFFFu);
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}
