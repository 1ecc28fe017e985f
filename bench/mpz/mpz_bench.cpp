// Timings of the number layer on the host: products of 1,000-digit decimal
// numbers and sizes around the Karatsuba crossover, text of a 5,000-digit
// number both ways. Prints microseconds per operation, best of several runs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "bench/timing.h"
#include "py/mpz.h"
#include "supervisor/background_callback.h"

// The heap over the host's malloc, an idle background queue, and the stop on
// internal errors.
void *m_malloc(size_t n) { return malloc(n); }
void *m_realloc(void *p, size_t n) { return realloc(p, n); }
void m_free(void *p) { free(p); }
// No collector runs here, so this is the same as m_malloc.
void *m_malloc_maybe_without_collect(size_t n) { return malloc(n); }
void *gc_alloc(size_t n, unsigned int) { return malloc(n); }
void gc_free(void *p) { free(p); }
// Starts out null, an empty queue, so background_callback_run_all has nothing to do.
background_callback_t *volatile background_callback_head;
void background_callback_run_all() {}
void ov_fatal(const char *msg) {
    fprintf(stderr, "fatal: %s\n", msg);
    abort();
}
void ov_assert_fail(const char *expr, const char *file, int line) {
    fprintf(stderr, "assertion failed: %s at %s:%d\n", expr, file, line);
    abort();
}

namespace {

// The fixed seed gives the same operands in every run, which keeps timings comparable.
unsigned long long rng_state = 0x9E3779B97F4A7C15ull;
unsigned next_rand() {
    rng_state = rng_state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top 31 of 64 bits, because the low bits of such a generator repeat after short
    // periods.
    return (unsigned)(rng_state >> 33);
}

// A random number of `n` decimal digits.
void random_decimal(mpz_t *z, size_t n) {
    char *text = (char *)malloc(n);
    // The first digit is 1 to 9, so the number has exactly n digits. The checks for 5000 in main
    // depend on this.
    text[0] = (char)('1' + next_rand() % 9);
    for (size_t i = 1; i < n; i++) {
        text[i] = (char)('0' + next_rand() % 10);
    }
    size_t consumed;
    if (!mpz_set_from_str(z, text, n, false, 10, &consumed)) {
        abort();
    }
    free(text);
}

// Builds the number from the top down: each round shifts z up by 16 bits and fills the gap with a
// random digit. The leading 1 stays above them, so zeros among the random digits cannot shorten
// the number.
void random_digits(mpz_t *z, size_t n) {
    if (!mpz_set_from_int(z, 1)) {
        abort();
    }
    for (size_t i = 0; i < n; i++) {
        mpz_t d;
        mpz_init_zero(&d);
        // The mask keeps d within the 16 bits just cleared by the shift, so the addition never
        // carries into higher digits.
        if (!mpz_set_from_int(&d, (intptr_t)(next_rand() & 0xFFFF)) || !mpz_shl_inpl(z, z, 16) ||
            !mpz_add_inpl(z, z, &d)) {
            abort();
        }
        mpz_deinit(&d);
    }
}

} // namespace

int main() {
    mpz_t a, b, r;
    mpz_init_zero(&a);
    mpz_init_zero(&b);
    mpz_init_zero(&r);

    random_decimal(&a, 1000);
    random_decimal(&b, 1000);
    printf("mul 1000 x 1000 decimal digits (%u x %u digits of 16 bits): %.2f us\n", (unsigned)a.len,
           (unsigned)b.len, time_us([&] {
               if (!mpz_mul_inpl(&r, &a, &b)) {
                   abort();
               }
           }));
    // A decimal digit takes about 3.32 bits, so 5000 of them need about 1,038 digits of 16 bits,
    // close to the last size here.
    static const size_t sizes[] = {16, 24, 32, 48, 64, 128, 1040};
    for (size_t n : sizes) {
        random_digits(&a, n);
        random_digits(&b, n);
        printf("mul %zu x %zu digits: %.2f us\n", n, n, time_us([&] {
                   if (!mpz_mul_inpl(&r, &a, &b)) {
                       abort();
                   }
               }));
    }

    random_decimal(&a, 5000);
    // The buffer is sized for base 10 but also serves the hex timing: 5000 decimal digits make
    // about 4,153 hex digits, which is shorter.
    size_t size = mpz_as_str_size(&a, 10, nullptr, 0);
    char *text = (char *)malloc(size);
    printf("str of 5000 decimal digits: %.2f us\n", time_us([&] {
               if (mpz_as_str_inpl(&a, 10, nullptr, 'a', 0, text) != 5000) {
                   abort();
               }
           }));
    printf("hex of 5000 decimal digits: %.2f us\n", time_us([&] {
               if (mpz_as_str_inpl(&a, 16, nullptr, 'a', 0, text) == 0) {
                   abort();
               }
           }));
    // The hex timing has overwritten text, so the decimal digits are written again before they are
    // parsed below.
    if (mpz_as_str_inpl(&a, 10, nullptr, 'a', 0, text) != 5000) {
        abort();
    }
    printf("int() of 5000 decimal digits: %.2f us\n", time_us([&] {
               size_t consumed;
               // Parses into b so that a keeps its 5000 digits as the dividend for the division
               // below.
               if (!mpz_set_from_str(&b, text, 5000, false, 10, &consumed)) {
                   abort();
               }
           }));
    // Replaces the parsed number with the divisor, which cannot be zero because its first digit is
    // at least 1.
    random_decimal(&b, 2500);
    mpz_t q;
    mpz_init_zero(&q);
    printf("divmod 5000 by 2500 decimal digits: %.2f us\n", time_us([&] {
               if (!mpz_divmod_inpl(&q, &r, &a, &b)) {
                   abort();
               }
           }));
    free(text);
    mpz_deinit(&q);
    mpz_deinit(&a);
    mpz_deinit(&b);
    mpz_deinit(&r);
    return 0;
}
