// Helpers of the number-layer tests: an owning record, hexadecimal values in
// and out, and the record invariants every result must keep.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "py/mpz.h"

// Owns one mpz_t from mpz_init_zero to mpz_deinit. Copying is deleted because two copies of the
// record would both be released by their destructors.
struct Z {
    mpz_t z;
    Z() { mpz_init_zero(&z); }
    explicit Z(const char *hex) : Z() { set(hex); }
    ~Z() { mpz_deinit(&z); }
    Z(const Z &) = delete;
    Z &operator=(const Z &) = delete;
    // The sign is split off and passed as a flag: "-ff" becomes the digits "ff" with neg true.
    // ASSERT macros need a function returning void, so the constructor delegates to this one.
    void set(const char *hex) {
        bool neg = hex[0] == '-';
        const char *digits = hex + (neg ? 1 : 0);
        size_t consumed = 0;
        ASSERT_TRUE(mpz_set_from_str(&z, digits, strlen(digits), neg, 16, &consumed));
        ASSERT_EQ(consumed, strlen(digits)) << hex;
    }
};

inline std::string mpz_hex(const mpz_t *z) {
    std::string s(mpz_as_str_size(z, 16, nullptr, 0), '\0');
    size_t n = mpz_as_str_inpl(z, 16, nullptr, 'a', 0, s.data());
    // Only the length reported by the conversion is text; the rest of the buffer is cut off.
    s.resize(n);
    return s;
}

inline ::testing::AssertionResult mpz_valid(const mpz_t *z) {
    if (z->len > z->alloc) {
        return ::testing::AssertionFailure() << "len " << z->len << " above alloc " << z->alloc;
    }
    // A leading zero digit would give one value several lengths.
    if (z->len > 0 && z->dig[z->len - 1] == 0) {
        return ::testing::AssertionFailure() << "top digit is zero";
    }
    // Zero has one form: no digits and neg clear.
    if (z->len == 0 && z->neg) {
        return ::testing::AssertionFailure() << "negative zero";
    }
    return ::testing::AssertionSuccess();
}

// z is a valid record holding the value written in hexadecimal.
inline ::testing::AssertionResult mpz_is(const mpz_t *z, const char *hex) {
    ::testing::AssertionResult valid = mpz_valid(z);
    // A malformed record is reported before mpz_cmp has to rely on its fields.
    if (!valid) {
        return valid;
    }
    Z want(hex);
    if (mpz_cmp(z, &want.z) != 0) {
        return ::testing::AssertionFailure() << "got " << mpz_hex(z) << ", want " << hex;
    }
    return ::testing::AssertionSuccess();
}
