// The number layer's record handling: layout, caller-owned digits, heap use
// and leaks, out-of-memory reporting, background work during products,
// misuse, and products around the multiplication crossover checked by division.
#include <gtest/gtest.h>
#include <limits.h>

#include <initializer_list>
#include <random>
#include <string>

#include "mpz_test_util.h"
#include "test_heap.h"

namespace {

// Compares the number of live heap blocks before and after each test body. Records local to the
// body are destroyed before TearDown runs, so whatever is still counted then was leaked.
struct mpzRecord : ::testing::Test {
    long live_at_start = 0;
    void SetUp() override {
        // -1 switches simulated heap failure off.
        test_heap::fail_after(-1);
        live_at_start = test_heap::live_blocks();
    }
    void TearDown() override {
        // A failed ASSERT can leave a test while heap failure is still armed; without this the
        // next test would inherit it.
        test_heap::fail_after(-1);
        EXPECT_EQ(test_heap::live_blocks(), live_at_start) << "heap blocks leaked";
    }
};

// Gives a number of exactly the requested count of 16-bit digits, four characters each. The first
// character is 1 to f, so the top digit is at least 0x1000 and is never zero. With a fixed seed
// the sequence is the same on every run. The count must be at least 1.
std::string random_hex(std::mt19937 &rng, size_t digits) {
    static const char hex[] = "0123456789abcdef";
    std::string s;
    s += hex[1 + rng() % 15];
    for (size_t i = 1; i < digits * 4; i++) {
        s += hex[rng() % 16];
    }
    return s;
}

TEST_F(mpzRecord, RecordLayoutIsTheBoardsThreeWords) {
    // Three 4-byte words with the digit pointer as the last one: this holds only where pointers
    // are 32 bits wide.
    static_assert(sizeof(mpz_t) == 12);
    static_assert(sizeof(mpz_dig_t) == 2 && sizeof(mpz_dbl_dig_t) == 4 && sizeof(mpz_dbl_dig_signed_t) == 4);
    static_assert((mpz_dbl_dig_signed_t)-1 < 0);
    // The record is zeroed first, so the word read back below shows only the field that was just
    // set.
    mpz_t z = {};
    uint32_t word;
    z.neg = 1;
    memcpy(&word, &z, 4);
    EXPECT_EQ(word, 1u);
    z.neg = 0;
    z.fixed_dig = 1;
    memcpy(&word, &z, 4);
    EXPECT_EQ(word, 2u);
    z.fixed_dig = 0;
    // The sign is bit 0 and the fixed flag bit 1, which leaves 30 bits for alloc. The largest
    // value fills them all, and with both flags clear the word is 0xFFFFFFFC.
    z.alloc = MPZ_MAX_ALLOC;
    memcpy(&word, &z, 4);
    EXPECT_EQ(word, 0xFFFFFFFCu);
    EXPECT_EQ(offsetof(mpz_t, len), 4u);
    EXPECT_EQ(offsetof(mpz_t, dig), 8u);
}

TEST_F(mpzRecord, MachineIntegersInAndOut) {
    // With is_signed false the same 64 bits are read as unsigned, so -1 stands for 2^64 - 1.
    const struct {
        long long v;
        bool is_signed;
        const char *hex;
    } cases[] = {
        {0, true, "0"},
        {INT_MIN, true, "-80000000"},
        {INT_MAX, true, "7fffffff"},
        {LLONG_MIN, true, "-8000000000000000"},
        {LLONG_MAX, true, "7fffffffffffffff"},
        {-1, false, "ffffffffffffffff"},
        {-1, true, "-1"},
        {0x10000, false, "10000"},
    };
    for (const auto &c : cases) {
        Z z;
        ASSERT_TRUE(mpz_set_from_ll(&z.z, c.v, c.is_signed));
        EXPECT_TRUE(mpz_is(&z.z, c.hex));
        // Only values that a machine int can hold go on to the second half. The last condition
        // drops the unsigned -1, which passes the range test as a long long but stands for a far
        // larger number.
        if (c.v >= INT_MIN && c.v <= INT_MAX && (c.is_signed || c.v >= 0)) {
            Z w;
            ASSERT_TRUE(mpz_set_from_int(&w.z, (intptr_t)c.v));
            EXPECT_TRUE(mpz_is(&w.z, c.hex));
            intptr_t back = 0;
            // The most negative machine int has a magnitude of 2^31: no fit.
            EXPECT_EQ(mpz_as_int_checked(&w.z, &back), c.v != INT_MIN);
            if (c.v != INT_MIN) {
                EXPECT_EQ(back, c.v);
            }
            // For a value in machine int range the hash is the value itself, INT_MIN included.
            EXPECT_EQ(mpz_hash(&w.z), (intptr_t)c.v);
        }
    }
    mpz_t z;
    // The record is deliberately uninitialised here: the init function has to set every field
    // itself.
    ASSERT_TRUE(mpz_init_from_int(&z, -42));
    EXPECT_TRUE(mpz_is(&z, "-2a"));
    mpz_deinit(&z);
    // After deinit the record is empty rather than dangling.
    EXPECT_EQ(z.len, 0u);
    EXPECT_EQ(z.dig, nullptr);
}

TEST_F(mpzRecord, FixedDigitsHoldAnyMachineIntWithoutTheHeap) {
    long before = test_heap::live_blocks();
    for (intptr_t v : {(intptr_t)0, (intptr_t)-1, (intptr_t)INT_MIN, (intptr_t)INT_MAX, (intptr_t)0x10000}) {
        // Two 16-bit digits hold any magnitude below 2^32. The largest one needed is that of
        // INT_MIN, 2^31, stored as 0x0000 and 0x8000.
        mpz_dig_t digits[2];
        mpz_t z;
        mpz_init_fixed_from_int(&z, digits, 2, v);
        EXPECT_TRUE(mpz_valid(&z));
        EXPECT_EQ(z.fixed_dig, 1u);
        EXPECT_EQ(z.dig, digits);
        EXPECT_EQ(mpz_hash(&z), v);
        // Deinit must not free digits that belong to the caller, so the pointer is still in place
        // afterwards.
        mpz_deinit(&z);
        EXPECT_EQ(z.dig, digits);
    }
    EXPECT_EQ(test_heap::live_blocks(), before);
}

TEST_F(mpzRecord, FixedOperandMixesWithHeapOperand) {
    mpz_dig_t digits[2];
    mpz_t small;
    mpz_init_fixed_from_int(&small, digits, 2, -3);
    Z big("10000000000"), r;
    ASSERT_TRUE(mpz_mul_inpl(&r.z, &big.z, &small));
    EXPECT_TRUE(mpz_is(&r.z, "-30000000000"));
    Z q, m;
    // 2^40 divided by -3 is about -366503875925.33, which floors to -366503875926, or
    // -0x5555555556. Multiplied back that is 2^40 + 2, so the remainder is -2.
    ASSERT_TRUE(mpz_divmod_inpl(&q.z, &m.z, &big.z, &small));
    EXPECT_TRUE(mpz_is(&q.z, "-5555555556"));
    EXPECT_TRUE(mpz_is(&m.z, "-2"));
    // A result that fits stays in the caller's digits.
    ASSERT_TRUE(mpz_add_inpl(&small, &small, &small));
    EXPECT_TRUE(mpz_is(&small, "-6"));
    EXPECT_EQ(small.dig, digits);
}

// Callers size fixed arrays for what they hold; anything else is an internal
// error that stops the firmware rather than writing past the array.
TEST(mpzDeathTest, FixedDestinationTooSmallStops) {
    mpz_dig_t digits[2];
    mpz_t small;
    mpz_init_fixed_from_int(&small, digits, 2, 1);
    // Fifteen hexadecimal digits need four 16-bit digits, twice what small has.
    Z big("123456789abcdef");
    // EXPECT_DEATH runs its statement in a child process, so small is unchanged for the checks
    // that follow.
    EXPECT_DEATH((void)mpz_set(&small, &big.z), "fixed digit array too small");
    EXPECT_DEATH((void)mpz_mul_inpl(&small, &small, &big.z), "fixed digit array too small");
    mpz_dig_t one[1];
    // The value 5 would fit in one digit, but the init insists on room for any machine int,
    // whatever the value.
    EXPECT_DEATH(mpz_init_fixed_from_int(&small, one, 1, 5), "fixed digit array too small");
}

TEST_F(mpzRecord, CloneIsAnIndependentHeapRecord) {
    mpz_dig_t digits[2];
    mpz_t fixed;
    // 70000 is 0x11170, so the value takes two digits.
    mpz_init_fixed_from_int(&fixed, digits, 2, -70000);
    mpz_t *c = mpz_clone(&fixed);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(mpz_is(c, "-11170"));
    EXPECT_EQ(c->fixed_dig, 0u);
    EXPECT_NE(c->dig, digits);
    // Changing the clone must not show in the original, which is compared next.
    ASSERT_TRUE(mpz_neg_inpl(c, c));
    EXPECT_TRUE(mpz_is(&fixed, "-11170"));
    // The clone's record is on the heap as well as its digits, so it takes mpz_free rather than
    // mpz_deinit.
    mpz_free(c);
}

// Each case reaches zero by a route on which a minus sign could stick: opposite operands, a
// negative factor, negation, a negative flag on parsed zeros, truncation of -0.5, and an exact
// division of a negative number.
TEST_F(mpzRecord, ZeroResultsNeverNegative) {
    Z a("-5"), b("5"), r;
    ASSERT_TRUE(mpz_add_inpl(&r.z, &a.z, &b.z));
    EXPECT_TRUE(mpz_is(&r.z, "0"));
    // r is zero at this point and serves as both operand and destination.
    ASSERT_TRUE(mpz_mul_inpl(&r.z, &a.z, &r.z));
    EXPECT_TRUE(mpz_is(&r.z, "0"));
    Z z;
    ASSERT_TRUE(mpz_neg_inpl(&r.z, &z.z));
    EXPECT_TRUE(mpz_is(&r.z, "0"));
    size_t consumed;
    ASSERT_TRUE(mpz_set_from_str(&r.z, "000", 3, true, 10, &consumed));
    EXPECT_TRUE(mpz_is(&r.z, "0"));
    ASSERT_TRUE(mpz_set_from_float(&r.z, -0.5f));
    EXPECT_TRUE(mpz_is(&r.z, "0"));
    Z m("-1"), q, rem;
    ASSERT_TRUE(mpz_divmod_inpl(&q.z, &rem.z, &a.z, &m.z));
    EXPECT_TRUE(mpz_is(&rem.z, "0"));
    EXPECT_TRUE(mpz_is(&q.z, "5"));
}

TEST_F(mpzRecord, ZeroDivisorIsReported) {
    // The destinations start with known values, so the test can show that the zero divisor is
    // noticed before either is written.
    Z a("12345678901234567890"), zero, q("7"), r("8");
    EXPECT_FALSE(mpz_divmod_inpl(&q.z, &r.z, &a.z, &zero.z));
    EXPECT_TRUE(mpz_is(&q.z, "7"));
    EXPECT_TRUE(mpz_is(&r.z, "8"));
}

TEST(mpzDeathTest, MisuseStops) {
    Z a("ff"), r;
    size_t consumed;
    // Valid bases run from 2 to 36; 37 and 1 are the nearest values outside. The text writer and
    // the size calculation have the same limits.
    EXPECT_DEATH((void)mpz_set_from_str(&r.z, "11", 2, false, 37, &consumed), "base out of range");
    EXPECT_DEATH((void)mpz_set_from_str(&r.z, "11", 2, false, 1, &consumed), "base out of range");
    char buf[64];
    EXPECT_DEATH((void)mpz_as_str_inpl(&a.z, 1, nullptr, 'a', 0, buf), "base out of range");
    EXPECT_DEATH((void)mpz_as_str_size(&a.z, 37, nullptr, 0), "base out of range");
    // One record cannot hold two results, so passing it as both destinations is fatal rather than
    // reported by a false return.
    EXPECT_DEATH((void)mpz_divmod_inpl(&r.z, &r.z, &a.z, &a.z), "quotient and remainder");
}

// Runs `op` with the heap failing at its first, second, ... request until it
// succeeds; `reset` restores the inputs before each try. A failure must be
// reported, leave the destinations valid and free every temporary (only the
// destinations' own digit arrays may remain); success must give the value the
// operation gives with memory to spare.
template <typename Reset, typename Op>
void check_out_of_memory(const char *what, Reset reset, Op op, std::initializer_list<const mpz_t *> dests) {
    SCOPED_TRACE(what);
    // Counts the digit arrays the destinations own at this moment. They may legitimately gain or
    // lose one during a call, so they are kept out of the leak count. With 12 blocks live and 2
    // owned, the rest is 10; if a failed call drops one array, 11 live with 1 owned still matches.
    auto owned = [&] {
        long n = 0;
        for (const mpz_t *d : dests) {
            n += d->dig != nullptr && !d->fixed_dig;
        }
        return n;
    };
    // This first run has memory to spare and yields the reference result.
    reset();
    ASSERT_TRUE(op());
    std::string want;
    for (const mpz_t *d : dests) {
        // The space keeps neighbouring values apart, so "1" and "23" cannot pass for "12" and "3".
        want += mpz_hex(d) + " ";
    }
    // k is the number of requests granted before the heap fails, so each round gets one request
    // further into the operation.
    for (long k = 0;; k++) {
        // Stops an operation that reports failure for ever. It also means an operation tested here
        // must get by with fewer than 100 requests.
        ASSERT_LT(k, 100) << "never succeeded";
        // Resetting allocates too, so it has to come before both the count and the arming of the
        // failure.
        reset();
        long live = test_heap::live_blocks() - owned();
        test_heap::fail_after(k);
        bool ok = op();
        // Disarmed at once, so that the checks below run with a working heap.
        test_heap::fail_after(-1);
        std::string got;
        for (const mpz_t *d : dests) {
            EXPECT_TRUE(mpz_valid(d)) << "after failing request " << k;
            got += mpz_hex(d) + " ";
        }
        EXPECT_EQ(test_heap::live_blocks(), live + owned()) << "after failing request " << k;
        if (ok) {
            EXPECT_EQ(got, want);
            // Success in round 0 would mean that no failure was ever provoked and the test had
            // proved nothing.
            EXPECT_GT(k, 0) << "the operation needed no memory";
            return;
        }
    }
}

TEST_F(mpzRecord, OutOfMemoryIsReportedAndLeavesNoGarbage) {
    std::mt19937 rng(7);
    // Lengths are in 16-bit digits: two long operands, and one of five digits for the schoolbook
    // case.
    std::string ha = random_hex(rng, 80), hb = random_hex(rng, 50), hs = random_hex(rng, 5);
    // Digit 7 of a is zero and d2 starts with 8 digits: a result left with a
    // stale length over reused digits would show as a zero top digit.
    ha.replace(ha.size() - 32, 4, "0000");
    Z a, b, s, d, d2;
    // Runs before every attempt. All the operands are set again, because the in-place cases
    // overwrite them.
    auto inputs = [&] {
        a.set(ha.c_str());
        b.set(("-" + hb).c_str());
        s.set(hs.c_str());
        // Small results to start from, so every operation has to grow them.
        mpz_deinit(&d.z);
        d.set("-5");
        mpz_deinit(&d2.z);
        d2.set("fedcba9876543210fedcba9876543210");
    };
    check_out_of_memory("mul, Karatsuba", inputs, [&] { return mpz_mul_inpl(&d.z, &a.z, &b.z); }, {&d.z});
    check_out_of_memory("mul, schoolbook", inputs, [&] { return mpz_mul_inpl(&d.z, &a.z, &s.z); }, {&d.z});
    check_out_of_memory("mul in place", inputs, [&] { return mpz_mul_inpl(&a.z, &a.z, &b.z); }, {&a.z});
    check_out_of_memory("square in place", inputs, [&] { return mpz_mul_inpl(&b.z, &b.z, &b.z); }, {&b.z});
    check_out_of_memory("divmod", inputs, [&] { return mpz_divmod_inpl(&d.z, &d2.z, &a.z, &b.z); },
                        {&d.z, &d2.z});
    check_out_of_memory("divmod over the divisor", inputs, [&] { return mpz_divmod_inpl(&d.z, &b.z, &a.z, &b.z); },
                        {&d.z, &b.z});
    // Hexadecimal, so the exponent is 11. It stays outside inputs because no case writes to it.
    Z e("b");
    check_out_of_memory("pow", inputs, [&] { return mpz_pow_inpl(&d.z, &b.z, &e.z); }, {&d.z});
    check_out_of_memory("add", inputs, [&] { return mpz_add_inpl(&d.z, &a.z, &b.z); }, {&d.z});
    check_out_of_memory("sub", inputs, [&] { return mpz_sub_inpl(&d.z, &b.z, &a.z); }, {&d.z});
    check_out_of_memory("and", inputs, [&] { return mpz_and_inpl(&d.z, &b.z, &a.z); }, {&d.z});
    check_out_of_memory("or", inputs, [&] { return mpz_or_inpl(&d.z, &b.z, &a.z); }, {&d.z});
    check_out_of_memory("xor", inputs, [&] { return mpz_xor_inpl(&d.z, &b.z, &a.z); }, {&d.z});
    check_out_of_memory("not", inputs, [&] { return mpz_not_inpl(&d.z, &a.z); }, {&d.z});
    check_out_of_memory("shl", inputs, [&] { return mpz_shl_inpl(&d.z, &b.z, 1000); }, {&d.z});
    check_out_of_memory("shr", inputs, [&] { return mpz_shr_inpl(&d.z, &b.z, 100); }, {&d.z});
    check_out_of_memory("set", inputs, [&] { return mpz_set(&d.z, &b.z); }, {&d.z});
    const std::string decimal(300, '7');
    check_out_of_memory("from text", inputs,
                        [&] {
                            size_t n;
                            return mpz_set_from_str(&d.z, decimal.c_str(), decimal.size(), false, 10, &n);
                        },
                        {&d.z});
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    check_out_of_memory("from bytes", inputs, [&] { return mpz_set_from_bytes(&d.z, true, 9, bytes); }, {&d.z});
    // The magnitude lies between 2^127 and 2^128, so it needs 128 bits, or eight digits.
    check_out_of_memory("from float", inputs, [&] { return mpz_set_from_float(&d.z, -3.0e38f); }, {&d.z});
    check_out_of_memory("from long long", inputs, [&] { return mpz_set_from_ll(&d.z, LLONG_MIN, true); }, {&d.z});
    check_out_of_memory("clone", inputs,
                        [&] {
                            mpz_t *c = mpz_clone(&b.z);
                            // Either the clone or the copy can run out of memory, and both count
                            // as failure. The copy is made before c is freed, and mpz_free is also
                            // reached with a null c.
                            bool ok = c != nullptr && mpz_set(&d.z, c);
                            mpz_free(c);
                            return ok;
                        },
                        {&d.z});

    // Text out needs temporaries in bases that are not powers of two: a
    // failure gives length 0 and frees what was taken.
    inputs();
    // The buffer is sized and allocated before any failure is armed.
    std::string buf(mpz_as_str_size(&b.z, 10, nullptr, ','), '\0');
    for (long k = 0;; k++) {
        ASSERT_LT(k, 100);
        // No owned arrays to subtract here: writing text leaves the number itself alone.
        long live = test_heap::live_blocks();
        test_heap::fail_after(k);
        size_t n = mpz_as_str_inpl(&b.z, 10, nullptr, 'a', ',', buf.data());
        test_heap::fail_after(-1);
        EXPECT_EQ(test_heap::live_blocks(), live);
        // Even zero takes one character, so length 0 can only mean failure.
        if (n > 0) {
            EXPECT_GT(k, 0);
            break;
        }
    }
    // With the very first request set to fail, base 16 must still work, so it may not use the heap
    // at all. The decimal buffer is long enough: 50 digits are 200 hexadecimal characters plus
    // sign, prefix and terminator, against about 240 decimal digits with commas.
    test_heap::fail_after(0);
    EXPECT_GT(mpz_as_str_inpl(&b.z, 16, "0x", 'a', 0, buf.data()), 0u);
    test_heap::fail_after(-1);
}

TEST_F(mpzRecord, LongProductsRunTheBackgroundWork) {
    std::mt19937 rng(11);
    Z a(random_hex(rng, 200).c_str()), s(random_hex(rng, 7).c_str()), b(random_hex(rng, 150).c_str()), r;
    long before = test_heap::polls();
    ASSERT_TRUE(mpz_mul_inpl(&r.z, &a.z, &s.z));
    // s has seven digits, far fewer than a, so the background hook must run exactly seven times.
    EXPECT_EQ(test_heap::polls() - before, 7) << "once per digit of the shorter operand";
    before = test_heap::polls();
    ASSERT_TRUE(mpz_mul_inpl(&r.z, &a.z, &b.z));
    // With both operands long only a lower bound is checked, not an exact count.
    EXPECT_GT(test_heap::polls() - before, 7);
}

// Products on both sides of the schoolbook/Karatsuba crossover, balanced and
// lopsided, checked by dividing back and against the distributive law.
TEST_F(mpzRecord, ProductsAcrossTheCrossoverDivideBack) {
    std::mt19937 rng(3);
    // The sizes, in 16-bit digits, cluster around 32 and 64, with very short and very long ones
    // added. Every size meets every other in both orders, which gives the lopsided pairs.
    const size_t sizes[] = {1, 2, 17, 31, 32, 33, 40, 63, 64, 65, 96, 130, 257};
    for (size_t an : sizes) {
        for (size_t bn : sizes) {
            SCOPED_TRACE(std::to_string(an) + " x " + std::to_string(bn));
            Z a(random_hex(rng, an).c_str()), b(random_hex(rng, bn).c_str()), p, p2, q, r, t;
            ASSERT_TRUE(mpz_mul_inpl(&p.z, &a.z, &b.z));
            ASSERT_TRUE(mpz_mul_inpl(&p2.z, &b.z, &a.z));
            EXPECT_EQ(mpz_cmp(&p.z, &p2.z), 0);
            // b is never zero, since random_hex starts with a non-zero character.
            ASSERT_TRUE(mpz_divmod_inpl(&q.z, &r.z, &p.z, &b.z));
            EXPECT_EQ(mpz_cmp(&q.z, &a.z), 0);
            EXPECT_TRUE(mpz_is(&r.z, "0"));
            // (a + 1) b == a b + b
            Z one("1");
            ASSERT_TRUE(mpz_add_inpl(&t.z, &a.z, &one.z));
            ASSERT_TRUE(mpz_mul_inpl(&t.z, &t.z, &b.z));
            // p becomes the right-hand side of the law, so this has to come after the division
            // that needed the plain product.
            ASSERT_TRUE(mpz_add_inpl(&p.z, &p.z, &b.z));
            EXPECT_EQ(mpz_cmp(&t.z, &p.z), 0);
        }
    }
}

// Every base from 2 to 36 reads back what it writes.
TEST_F(mpzRecord, TextRoundTripsInEveryBase) {
    std::mt19937 rng(5);
    for (unsigned base = 2; base <= 36; base++) {
        // The short lengths give texts of a few characters, the longest one a number of 640 bits.
        for (size_t digits : {1, 2, 3, 9, 40}) {
            Z v(random_hex(rng, digits).c_str()), back;
            ASSERT_TRUE(mpz_neg_inpl(&v.z, &v.z));
            size_t size = mpz_as_str_size(&v.z, base, nullptr, 0);
            std::string buf(size, '\0');
            size_t n = mpz_as_str_inpl(&v.z, base, nullptr, 'A', 0, buf.data());
            // At least the minus sign and one digit.
            ASSERT_GT(n, 1u);
            ASSERT_LT(n, size);
            size_t consumed = 0;
            // The parser takes the sign as an argument, so the text is passed from behind the
            // minus, one character shorter, with neg set to true. The writer was asked for 'A', so
            // the parser has to accept capital letters as digits.
            ASSERT_TRUE(mpz_set_from_str(&back.z, buf.data() + 1, n - 1, true, base, &consumed));
            EXPECT_EQ(consumed, n - 1);
            EXPECT_EQ(mpz_cmp(&v.z, &back.z), 0) << "base " << base << ": " << buf;
        }
    }
}

} // namespace
