// Arbitrary-precision integer arithmetic: magnitude helpers (mpn_*) on raw
// digit arrays, Karatsuba products and split text conversion for large
// numbers, then the signed operations on mpz_t records (mpz_*).
#include "py/mpz.h"

#include <string.h>

#include "py/gc.h"
#include "py/ovconfig.h"

void (*mpz_poll)() = nullptr;
bool (*mpz_stack_has_room)(size_t bytes) = nullptr;

namespace {

// Background work, and a pending Ctrl-C, in long operations on huge values.
inline void poll_interp() {
    OV_PORT_BACKGROUND_RUN();
    if (mpz_poll != nullptr) {
        mpz_poll();
    }
}

} // namespace


namespace {

constexpr unsigned DIG_BITS = MPZ_DIG_SIZE;
constexpr mpz_dbl_dig_t DIG_MASK = 0xFFFF;

// Below this many digits in the shorter operand products are schoolbook.
// Measured on the host with bench/mpz: splitting is even at 32 digits, a few
// percent ahead at 48, 15% at 64 and 1.8 times as fast for 1,000 decimal
// digits (208). The benchmark overrides it to compare against schoolbook.
#ifndef MPZ_KARATSUBA_THRESHOLD
#define MPZ_KARATSUBA_THRESHOLD 32
#endif
constexpr size_t KARATSUBA_THRESHOLD = MPZ_KARATSUBA_THRESHOLD;
// The same on 32-bit limbs (the PC build). Measured with bench/vm's bigmul
// and bigstr: 20 to 40 limbs take the same time; 32 executes the fewest
// instructions.
#ifndef MPZ_LIMB_KARATSUBA_THRESHOLD
#define MPZ_LIMB_KARATSUBA_THRESHOLD 32
#endif
constexpr size_t LIMB_KARATSUBA_THRESHOLD = MPZ_LIMB_KARATSUBA_THRESHOLD;

// Text conversion handles k characters per pass over the digits: radix =
// base^k is the largest power of the base not above 2^16, so (chunk << 16) |
// digit and digit * radix + carry stay within 32 bits.
struct chunk_t {
    unsigned chars;
    mpz_dbl_dig_t radix;
};

struct chunk_table_t {
    chunk_t entry[37];
};

constexpr chunk_table_t make_chunk_table() {
    chunk_table_t t{};
    for (unsigned base = 2; base <= 36; ++base) {
        chunk_t c = {0, 1};
        while (c.radix * base <= 0x10000) {
            c.radix *= base;
            c.chars++;
        }
        t.entry[base] = c;
    }
    return t;
}

constexpr chunk_table_t chunk_table = make_chunk_table();
static_assert(chunk_table.entry[10].chars == 4 && chunk_table.entry[10].radix == 10000);
static_assert(chunk_table.entry[16].chars == 4 && chunk_table.entry[16].radix == 0x10000);
static_assert(chunk_table.entry[36].chars == 3 && chunk_table.entry[36].radix == 46656);

inline size_t min_size(size_t a, size_t b) { return a < b ? a : b; }

inline unsigned clz16(mpz_dig_t d) { return d ? (unsigned)__builtin_clz(d) - 16 : 16; }

// ---- Magnitudes: arrays of digits, least significant first ----

int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen > blen ? 1 : -1;
    }
    for (size_t i = alen; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] > b[i] ? 1 : -1;
        }
    }
    return 0;
}

size_t mpn_remove_trailing_zeros(const mpz_dig_t *dig, size_t len) {
    while (len > 0 && dig[len - 1] == 0) {
        len--;
    }
    return len;
}

// i = j + k with jlen >= klen; i may be j or k. Returns jlen or jlen + 1.
size_t mpn_add(mpz_dig_t *i, const mpz_dig_t *j, size_t jlen, const mpz_dig_t *k, size_t klen) {
    mpz_dbl_dig_t carry = 0;
    size_t n = 0;
    for (; n < klen; n++) {
        carry += (mpz_dbl_dig_t)j[n] + k[n];
        i[n] = (mpz_dig_t)carry;
        carry >>= DIG_BITS;
    }
    for (; n < jlen; n++) {
        carry += j[n];
        i[n] = (mpz_dig_t)carry;
        carry >>= DIG_BITS;
    }
    if (carry) {
        i[n++] = (mpz_dig_t)carry;
    }
    return n;
}

// i = j - k with j >= k in magnitude; i may be j or k. Returns the trimmed length.
size_t mpn_sub(mpz_dig_t *i, const mpz_dig_t *j, size_t jlen, const mpz_dig_t *k, size_t klen) {
    mpz_dbl_dig_signed_t borrow = 0;
    size_t n = 0;
    for (; n < klen; n++) {
        borrow += (mpz_dbl_dig_signed_t)j[n] - k[n];
        i[n] = (mpz_dig_t)borrow;
        borrow >>= DIG_BITS; // arithmetic: 0 or -1
    }
    for (; n < jlen; n++) {
        borrow += j[n];
        i[n] = (mpz_dig_t)borrow;
        borrow >>= DIG_BITS;
    }
    return mpn_remove_trailing_zeros(i, jlen);
}

// i = j << n; i has room for jlen + ceil(n / 16) digits and may be j (the
// digits move up, so the loop runs from the top). Returns the trimmed length.
size_t mpn_shl(mpz_dig_t *i, const mpz_dig_t *j, size_t jlen, size_t n) {
    size_t nd = n / DIG_BITS;
    unsigned nb = n % DIG_BITS;
    size_t len = jlen + nd;
    if (nb == 0) {
        memmove(i + nd, j, jlen * sizeof(mpz_dig_t));
    } else {
        i[len] = (mpz_dig_t)(j[jlen - 1] >> (DIG_BITS - nb));
        for (size_t x = jlen - 1; x > 0; x--) {
            i[x + nd] = (mpz_dig_t)((j[x] << nb) | (j[x - 1] >> (DIG_BITS - nb)));
        }
        i[nd] = (mpz_dig_t)(j[0] << nb);
        len++;
    }
    memset(i, 0, nd * sizeof(mpz_dig_t));
    return mpn_remove_trailing_zeros(i, len);
}

// i = j >> n on magnitudes; i may be j (the digits move down). Returns the
// trimmed length, 0 when every digit is shifted out.
size_t mpn_shr(mpz_dig_t *i, const mpz_dig_t *j, size_t jlen, size_t n) {
    size_t nd = n / DIG_BITS;
    unsigned nb = n % DIG_BITS;
    if (nd >= jlen) {
        return 0;
    }
    size_t len = jlen - nd;
    for (size_t x = 0; x < len; x++) {
        mpz_dbl_dig_t d = j[x + nd];
        if (x + 1 < len) {
            d |= (mpz_dbl_dig_t)j[x + nd + 1] << DIG_BITS;
        }
        i[x] = (mpz_dig_t)(d >> nb);
    }
    return mpn_remove_trailing_zeros(i, len);
}

// The helpers below and the Karatsuba product work on 16-bit digits, and on
// the PC build also on 32-bit limbs: wide<D> is the type of two of them.
template <typename D>
struct wide;
template <>
struct wide<uint16_t> {
    typedef uint32_t type;
    typedef int32_t signed_type;
};
template <>
struct wide<uint32_t> {
    typedef uint64_t type;
    typedef int64_t signed_type;
};

// r[0..xlen) = x + y with xlen >= ylen, neither trimmed; returns the carry out.
template <typename D>
D mpn_add_n(D *r, const D *x, size_t xlen, const D *y, size_t ylen) {
    typedef typename wide<D>::type W;
    W carry = 0;
    for (size_t n = 0; n < xlen; n++) {
        carry += (W)x[n] + (n < ylen ? y[n] : 0);
        r[n] = (D)carry;
        carry >>= 8 * sizeof(D);
    }
    return (D)carry;
}

// r[0..rlen) += x[0..xlen) with xlen <= rlen; returns the carry out of r.
template <typename D>
D mpn_add_into(D *r, size_t rlen, const D *x, size_t xlen) {
    typedef typename wide<D>::type W;
    W carry = 0;
    size_t n = 0;
    for (; n < xlen; n++) {
        carry += (W)r[n] + x[n];
        r[n] = (D)carry;
        carry >>= 8 * sizeof(D);
    }
    for (; carry && n < rlen; n++) {
        carry += r[n];
        r[n] = (D)carry;
        carry >>= 8 * sizeof(D);
    }
    return (D)carry;
}

// r[0..rlen) -= x[0..xlen) with xlen <= rlen; returns 1 when r went below zero.
template <typename D>
D mpn_sub_from(D *r, size_t rlen, const D *x, size_t xlen) {
    typedef typename wide<D>::signed_type S;
    S borrow = 0;
    size_t n = 0;
    for (; n < xlen; n++) {
        borrow += (S)r[n] - (S)x[n];
        r[n] = (D)borrow;
        borrow >>= 8 * sizeof(D);
    }
    for (; borrow && n < rlen; n++) {
        borrow += r[n];
        r[n] = (D)borrow;
        borrow >>= 8 * sizeof(D);
    }
    return borrow ? 1 : 0;
}

// ---- 32-bit limbs ----
//
// Where the processor multiplies 32 by 32 bits into 64 in one instruction
// (the PC build), schoolbook products and long divisions run on limbs of
// two digits each, in copies made for the purpose: a quarter of the steps.
// The numbers are the same, so is every result; the board keeps its 16-bit
// loops, and so does the debug build, which tests them on the host.
#ifndef MPZ_LIMB32
#if (defined(__i386__) || defined(__x86_64__)) && !OV_DEBUG
#define MPZ_LIMB32 1
#else
#define MPZ_LIMB32 0
#endif
#endif

#if MPZ_LIMB32
typedef uint32_t limb_t;
typedef uint64_t dbl_limb_t;

// Limbs of the digits d[0..n): (n + 1) / 2 of them.
inline size_t to_limbs(limb_t *out, const mpz_dig_t *d, size_t n) {
    size_t m = n / 2;
    for (size_t i = 0; i < m; i++) {
        out[i] = (limb_t)d[2 * i] | ((limb_t)d[2 * i + 1] << 16);
    }
    if (n & 1) {
        out[m++] = d[n - 1];
    }
    return m;
}

// The digits d[0..n) from limbs (which hold at least n digits).
inline void from_limbs(mpz_dig_t *d, const limb_t *l, size_t n) {
    for (size_t i = 0; i < n / 2; i++) {
        d[2 * i] = (mpz_dig_t)l[i];
        d[2 * i + 1] = (mpz_dig_t)(l[i] >> 16);
    }
    if (n & 1) {
        d[n - 1] = (mpz_dig_t)l[n / 2];
    }
}

// Scratch limbs for a kernel: on the machine stack when few (up to 2 KB, in
// a frame of its own entered only when the stack has room for it and more,
// so a product in the deepest frame of a recursion cannot run off its end),
// else a heap block; none when there is none, and `work` is not run. (No
// destructor: a Ctrl-C may leave the kernel by a non-local return, and the
// block is then garbage for the next collection.)
constexpr size_t limbs_on_stack = 512;

template <class F>
__attribute__((noinline)) void run_on_stack_limbs(F &work) {
    limb_t stack[limbs_on_stack];
    work(stack);
}

// The heap block comes only from free memory (no collection, no growth)
// unless `may_collect`, and is never an error.
template <class F>
bool with_limb_scratch(size_t n, bool may_collect, F &&work) {
    if (n <= limbs_on_stack &&
        (mpz_stack_has_room == nullptr || mpz_stack_has_room(limbs_on_stack * sizeof(limb_t) + 1024))) {
        run_on_stack_limbs(work);
        return true;
    }
    limb_t *heap = (limb_t *)(may_collect ? m_malloc_maybe_without_collect(n * sizeof(limb_t))
                                          : gc_alloc(n * sizeof(limb_t),
                                                     GC_ALLOC_FLAG_DO_NOT_COLLECT | GC_ALLOC_FLAG_NO_GROW));
    if (heap == nullptr) {
        return false;
    }
    work(heap);
    gc_free(heap);
    return true;
}

// r[0..n) += a[0..n) * b; returns the carry out (a limb: (2^32 - 1)^2 +
// 2 (2^32 - 1) = 2^64 - 1, so no step overflows).
inline limb_t limb_addmul_1(limb_t *r, const limb_t *a, size_t n, limb_t b) {
    limb_t carry = 0;
#if defined(__i386__)
    // Four registers stay for pointers, count and carry where the compiler's
    // 64-bit arithmetic spills the carry to the stack: 10 instructions a limb
    // in place of 16.
    if (n & 1) {
        dbl_limb_t t = (dbl_limb_t)a[0] * b + r[0];
        r[0] = (limb_t)t;
        carry = (limb_t)(t >> 32);
        a++;
        r++;
        n--;
    }
    if (n != 0) {
        a += n;
        r += n;
        ptrdiff_t i = -(ptrdiff_t)n;
        // Two limbs a round.
        __asm__(
            "1:\n\t"
            "movl (%[a],%[i],4), %%eax\n\t"
            "mull %[b]\n\t"
            "addl (%[r],%[i],4), %%eax\n\t"
            "adcl $0, %%edx\n\t"
            "addl %[c], %%eax\n\t"
            "adcl $0, %%edx\n\t"
            "movl %%eax, (%[r],%[i],4)\n\t"
            "movl %%edx, %[c]\n\t"
            "movl 4(%[a],%[i],4), %%eax\n\t"
            "mull %[b]\n\t"
            "addl 4(%[r],%[i],4), %%eax\n\t"
            "adcl $0, %%edx\n\t"
            "addl %[c], %%eax\n\t"
            "adcl $0, %%edx\n\t"
            "movl %%eax, 4(%[r],%[i],4)\n\t"
            "movl %%edx, %[c]\n\t"
            "addl $2, %[i]\n\t"
            "jnz 1b\n\t"
            : [i] "+r"(i), [c] "+r"(carry)
            : [a] "r"(a), [r] "r"(r), [b] "m"(b)
            : "eax", "edx", "cc", "memory");
    }
#else
    for (size_t x = 0; x < n; x++) {
        dbl_limb_t t = (dbl_limb_t)a[x] * b + r[x] + carry;
        r[x] = (limb_t)t;
        carry = (limb_t)(t >> 32);
    }
#endif
    return carry;
}

// r[0..n) -= a[0..n) * b; returns what is to be taken from the limb above
// (at most 2^32 - 1: b a[x] + carry < 2^64 - 2^32, so its high half plus
// one borrow fits).
inline limb_t limb_submul_1(limb_t *r, const limb_t *a, size_t n, limb_t b) {
    limb_t carry = 0;
#if defined(__i386__)
    if (n & 1) {
        dbl_limb_t p = (dbl_limb_t)a[0] * b;
        limb_t lo = (limb_t)p, t = r[0];
        r[0] = t - lo;
        carry = (limb_t)(p >> 32) + (t < lo);
        a++;
        r++;
        n--;
    }
    if (n != 0) {
        a += n;
        r += n;
        ptrdiff_t i = -(ptrdiff_t)n;
        // Two limbs a round.
        __asm__(
            "1:\n\t"
            "movl (%[a],%[i],4), %%eax\n\t"
            "mull %[b]\n\t"
            "addl %[c], %%eax\n\t"
            "adcl $0, %%edx\n\t"
            "subl %%eax, (%[r],%[i],4)\n\t"
            "adcl $0, %%edx\n\t"
            "movl %%edx, %[c]\n\t"
            "movl 4(%[a],%[i],4), %%eax\n\t"
            "mull %[b]\n\t"
            "addl %[c], %%eax\n\t"
            "adcl $0, %%edx\n\t"
            "subl %%eax, 4(%[r],%[i],4)\n\t"
            "adcl $0, %%edx\n\t"
            "movl %%edx, %[c]\n\t"
            "addl $2, %[i]\n\t"
            "jnz 1b\n\t"
            : [i] "+r"(i), [c] "+r"(carry)
            : [a] "r"(a), [r] "r"(r), [b] "m"(b)
            : "eax", "edx", "cc", "memory");
    }
#else
    for (size_t x = 0; x < n; x++) {
        dbl_limb_t p = (dbl_limb_t)a[x] * b + carry;
        limb_t lo = (limb_t)p;
        limb_t t = r[x];
        r[x] = t - lo;
        carry = (limb_t)(p >> 32) + (t < lo);
    }
#endif
    return carry;
}

// r[0..n) += y[0..n) (carry 1) or -= y[0..n) (borrow 1), returning the
// carry or borrow out: on the 32-bit PC one add or subtract with carry per
// limb, where the compiler's 64-bit sums cost several.
template <bool SUBTRACT>
inline limb_t limb_add_sub_in(limb_t *r, const limb_t *y, size_t n) {
    limb_t c = 0;
#if defined(__i386__)
    if (n != 0) {
        r += n;
        y += n;
        ptrdiff_t i = -(ptrdiff_t)n;
        // incl leaves the carry flag alone, so it runs through the loop.
        if (SUBTRACT) {
            __asm__("clc\n\t"
                    "1:\n\t"
                    "movl (%[y],%[i],4), %%eax\n\t"
                    "sbbl %%eax, (%[r],%[i],4)\n\t"
                    "incl %[i]\n\t"
                    "jnz 1b\n\t"
                    "adcl $0, %[c]\n\t"
                    : [i] "+r"(i), [c] "+r"(c)
                    : [y] "r"(y), [r] "r"(r)
                    : "eax", "cc", "memory");
        } else {
            __asm__("clc\n\t"
                    "1:\n\t"
                    "movl (%[y],%[i],4), %%eax\n\t"
                    "adcl %%eax, (%[r],%[i],4)\n\t"
                    "incl %[i]\n\t"
                    "jnz 1b\n\t"
                    "adcl $0, %[c]\n\t"
                    : [i] "+r"(i), [c] "+r"(c)
                    : [y] "r"(y), [r] "r"(r)
                    : "eax", "cc", "memory");
        }
    }
#else
    for (size_t x = 0; x < n; x++) {
        limb_t t = r[x];
        if (SUBTRACT) {
            limb_t d = t - y[x];
            limb_t b = d > t;
            r[x] = d - c;
            c = b | (r[x] > d);
        } else {
            limb_t sum = t + y[x];
            limb_t k = sum < t;
            r[x] = sum + c;
            c = k | (r[x] < sum);
        }
    }
#endif
    return c;
}

template <>
limb_t mpn_add_into<limb_t>(limb_t *r, size_t rlen, const limb_t *x, size_t xlen) {
    limb_t c = limb_add_sub_in<false>(r, x, xlen);
    for (size_t n = xlen; c && n < rlen; n++) {
        c = ++r[n] == 0;
    }
    return c;
}

template <>
limb_t mpn_sub_from<limb_t>(limb_t *r, size_t rlen, const limb_t *x, size_t xlen) {
    limb_t b = limb_add_sub_in<true>(r, x, xlen);
    for (size_t n = xlen; b && n < rlen; n++) {
        b = r[n]-- == 0;
    }
    return b;
}

template <>
limb_t mpn_add_n<limb_t>(limb_t *r, const limb_t *x, size_t xlen, const limb_t *y, size_t ylen) {
    if (r != x) {
        memcpy(r, x, xlen * sizeof(limb_t));
    }
    return mpn_add_into(r, xlen, y, ylen);
}

// r[0..an+bn) = a * b on limbs; r must not overlap a or b. With poll the
// background work runs after each row.
void limb_mul_basecase(limb_t *r, const limb_t *a, size_t an, const limb_t *b, size_t bn, bool poll) {
    memset(r, 0, (an + bn) * sizeof(limb_t));
    for (size_t y = 0; y < bn; y++) {
        if (b[y] != 0) {
            r[y + an] = limb_addmul_1(r + y, a, an, b[y]);
        }
        if (poll) {
            poll_interp();
        }
    }
}

// (n1 2^32 + n0) / d with n1 < d, so the quotient fits a limb; *r gets the
// remainder. One division instruction on the 32-bit PC, where the compiler
// calls its 64-bit routine.
inline limb_t limb_div_2by1(limb_t n1, limb_t n0, limb_t d, limb_t *r) {
#if defined(__i386__)
    limb_t q;
    __asm__("divl %[d]" : "=a"(q), "=d"(*r) : "a"(n0), "d"(n1), [d] "rm"(d) : "cc");
    return q;
#else
    dbl_limb_t num = ((dbl_limb_t)n1 << 32) | n0;
    *r = (limb_t)(num % d);
    return (limb_t)(num / d);
#endif
}

// Long division of u[0..ulen) (room for ulen + 1) by d[0..dlen), ulen >=
// dlen >= 1, d[dlen - 1] != 0, on limbs, as mpn_div: q[0..ulen - dlen]
// gets the quotient, u[0..dlen) the remainder. d is scaled in place.
void limb_div(limb_t *q, limb_t *u, size_t ulen, limb_t *d, size_t dlen) {
    unsigned s = (unsigned)__builtin_clz(d[dlen - 1]);
    u[ulen] = 0;
    if (s) {
        u[ulen] = u[ulen - 1] >> (32 - s);
        for (size_t x = ulen - 1; x > 0; x--) {
            u[x] = (u[x] << s) | (u[x - 1] >> (32 - s));
        }
        u[0] <<= s;
        for (size_t x = dlen - 1; x > 0; x--) {
            d[x] = (d[x] << s) | (d[x - 1] >> (32 - s));
        }
        d[0] <<= s;
    }
    dbl_limb_t vtop = d[dlen - 1], vnext = dlen > 1 ? d[dlen - 2] : 0;
    for (size_t j = ulen - dlen + 1; j-- > 0;) {
        if ((j & 15) == 0) {
            poll_interp();
        }
        // The estimate from the top two limbs: u[j + dlen] <= vtop, and when
        // they are equal the quotient would be 2^32 or more, so it starts at
        // 2^32 - 1 instead (Knuth's first correction, made at once).
        limb_t n1 = u[j + dlen], n0 = u[j + dlen - 1];
        dbl_limb_t qhat, rhat;
        if (n1 >= vtop) {
            qhat = 0xFFFFFFFFu;
            rhat = (dbl_limb_t)n0 + vtop;
        } else {
            limb_t r1;
            qhat = limb_div_2by1(n1, n0, (limb_t)vtop, &r1);
            rhat = r1;
        }
        if (dlen > 1) {
            while (rhat <= 0xFFFFFFFFu && qhat * vnext > ((rhat << 32) | u[j + dlen - 2])) {
                qhat--;
                rhat += vtop;
            }
        }
        // u[j .. j + dlen] -= qhat * d; the refined estimate is below 2^32.
        limb_t carry = limb_submul_1(u + j, d, dlen, (limb_t)qhat);
        limb_t top = u[j + dlen];
        bool negative = carry > top;
        u[j + dlen] = top - carry;
        if (negative) {
            // Too large by one: add the divisor back.
            qhat--;
            dbl_limb_t c = 0;
            for (size_t x = 0; x < dlen; x++) {
                c += (dbl_limb_t)u[x + j] + d[x];
                u[x + j] = (limb_t)c;
                c >>= 32;
            }
            u[j + dlen] += (limb_t)c;
        }
        q[j] = (limb_t)qhat;
    }
    if (s) {
        for (size_t x = 0; x + 1 < dlen; x++) {
            u[x] = (u[x] >> s) | (u[x + 1] << (32 - s));
        }
        u[dlen - 1] >>= s;
    }
}
#endif

// r[0..an+bn) = a * b by rows: each digit of the shorter b times all of a.
// r must not overlap a or b. With poll the background work runs after each row.
void mpn_mul_basecase(mpz_dig_t *r, const mpz_dig_t *a, size_t an, const mpz_dig_t *b, size_t bn, bool poll) {
#if MPZ_LIMB32
    if (!poll && an >= 4 && bn >= 4) {
        size_t al = (an + 1) / 2, bl = (bn + 1) / 2;
        if (with_limb_scratch(2 * (al + bl), false, [=](limb_t *t) {
                limb_t *la = t, *lb = t + al, *lr = lb + bl;
                to_limbs(la, a, an);
                to_limbs(lb, b, bn);
                limb_mul_basecase(lr, la, al, lb, bl, false);
                from_limbs(r, lr, an + bn);
            })) {
            return;
        }
    }
#endif
    memset(r, 0, (an + bn) * sizeof(mpz_dig_t));
    for (size_t y = 0; y < bn; y++) {
        mpz_dbl_dig_t bd = b[y];
        if (bd != 0) {
            mpz_dig_t *row = r + y;
            mpz_dbl_dig_t carry = 0;
            // (2^16 - 1)^2 + 2 (2^16 - 1) = 2^32 - 1: the sum never overflows.
            for (size_t x = 0; x < an; x++) {
                carry += (mpz_dbl_dig_t)a[x] * bd + row[x];
                row[x] = (mpz_dig_t)carry;
                carry >>= DIG_BITS;
            }
            row[an] = (mpz_dig_t)carry;
        }
        if (poll) {
            poll_interp();
        }
    }
}

// Below this many digits (limbs) in the shorter operand, products are schoolbook.
template <typename D>
constexpr size_t karatsuba_threshold() {
#if MPZ_LIMB32
    if (sizeof(D) == sizeof(limb_t)) {
        return LIMB_KARATSUBA_THRESHOLD;
    }
#endif
    return KARATSUBA_THRESHOLD;
}

inline void mul_basecase(mpz_dig_t *r, const mpz_dig_t *a, size_t an, const mpz_dig_t *b, size_t bn) {
    mpn_mul_basecase(r, a, an, b, bn, false);
}

#if MPZ_LIMB32
inline void mul_basecase(limb_t *r, const limb_t *a, size_t an, const limb_t *b, size_t bn) {
    limb_mul_basecase(r, a, an, b, bn, false);
}
#endif

// Scratch digits that mpn_mul needs for a product whose longer operand has n
// digits. Follows the deepest chain of the recursion below; every other branch
// needs no more (each takes at most half of the operand and its own share).
template <typename D>
size_t mpn_mul_scratch(size_t n) {
    size_t s = 0;
    while (n >= karatsuba_threshold<D>()) {
        size_t h = (n + 1) / 2;
        s += 4 * (h + 1);
        n = h + 1;
    }
    return s;
}

// r[0..an+bn) = a * b with an >= bn >= 1, operands possibly with leading zero
// digits. r must not overlap a, b or scratch (mpn_mul_scratch(an) digits).
template <typename D>
void mpn_mul(D *r, const D *a, size_t an, const D *b, size_t bn, D *scratch) {
    if (bn < karatsuba_threshold<D>()) {
        mul_basecase(r, a, an, b, bn);
        poll_interp();
        return;
    }
    size_t h = (an + 1) / 2;
    if (bn <= h) {
        // Lopsided: a in slices of bn digits, each slice times b.
        D *t = scratch;
        scratch += 2 * bn;
        memset(r, 0, (an + bn) * sizeof(D));
        for (size_t off = 0; off < an; off += bn) {
            size_t p = min_size(bn, an - off);
            mpn_mul(t, b, bn, a + off, p, scratch);
            D carry = mpn_add_into(r + off, an + bn - off, t, bn + p);
            OV_ASSERT(carry == 0);
            (void)carry;
        }
        return;
    }
    // a = a1 B^h + a0, b = b1 B^h + b0 with 1 <= len(b1) <= len(a1) <= h:
    // a b = z2 B^2h + ((a0 + a1)(b0 + b1) - z0 - z2) B^h + z0.
    size_t a1n = an - h;
    size_t b1n = bn - h;
    mpn_mul(r, a, h, b, h, scratch);
    mpn_mul(r + 2 * h, a + h, a1n, b + h, b1n, scratch);
    D *sa = scratch;
    D *sb = sa + (h + 1);
    D *mid = sb + (h + 1);
    sa[h] = mpn_add_n(sa, a, h, a + h, a1n);
    sb[h] = mpn_add_n(sb, b, h, b + h, b1n);
    mpn_mul(mid, sa, h + 1, sb, h + 1, mid + 2 * (h + 1));
    size_t mid_len = 2 * (h + 1);
    D borrow = mpn_sub_from(mid, mid_len, r, 2 * h);
    borrow |= mpn_sub_from(mid, mid_len, r + 2 * h, a1n + b1n);
    OV_ASSERT(borrow == 0);
    (void)borrow;
    // The middle term is below B^(an + bn - h); its digits above are zero.
    size_t room = an + bn - h;
    D carry = mpn_add_into(r + h, room, mid, min_size(mid_len, room));
    OV_ASSERT(carry == 0);
    (void)carry;
}

#if MPZ_LIMB32
// On a little-endian machine an even number of 16-bit digits at a word
// boundary already is an array of limbs in memory: such operands and results
// are used in place, and only the others are copied.
inline bool is_limbs(const mpz_dig_t *d, size_t n) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return (n & 1) == 0 && ((uintptr_t)d & (sizeof(limb_t) - 1)) == 0;
#else
    (void)d;
    (void)n;
    return false;
#endif
}

// r[0..an+bn) = a * b (an >= bn >= 4), the whole product (Karatsuba
// included) in 32-bit steps, running the background work after each row or
// each schoolbook part; false, with nothing written, when there is no
// memory for the limbs. The scratch (about what the 16-bit product takes) is
// asked for without raising: the caller then runs the 16-bit product.
bool mpn_mul_limbs(mpz_dig_t *r, const mpz_dig_t *a, size_t an, const mpz_dig_t *b, size_t bn) {
    size_t al = (an + 1) / 2, bl = (bn + 1) / 2;
    bool split = bl >= karatsuba_threshold<limb_t>();
    bool a_in_place = is_limbs(a, an), b_in_place = is_limbs(b, bn);
    bool r_in_place = a_in_place && b_in_place && is_limbs(r, an + bn);
    size_t need = (a_in_place ? 0 : al) + (b_in_place ? 0 : bl) + (r_in_place ? 0 : al + bl) +
                  (split ? mpn_mul_scratch<limb_t>(al) : 0);
    auto work = [=](limb_t *t) {
        const limb_t *la = (const limb_t *)a, *lb = (const limb_t *)b;
        limb_t *lr = (limb_t *)r;
        if (!a_in_place) {
            to_limbs(t, a, an);
            la = t;
            t += al;
        }
        if (!b_in_place) {
            to_limbs(t, b, bn);
            lb = t;
            t += bl;
        }
        if (!r_in_place) {
            lr = t;
            t += al + bl;
        }
        if (split) {
            mpn_mul(lr, la, al, lb, bl, t);
        } else {
            limb_mul_basecase(lr, la, al, lb, bl, true);
        }
        if (!r_in_place) {
            from_limbs(r, lr, an + bn);
        }
    };
    if (need == 0) {
        work(nullptr);
        return true;
    }
    return with_limb_scratch(need, true, work);
}
#endif

// Long division of u[0..ulen) by d[0..dlen), ulen >= dlen >= 1 and d[dlen - 1]
// != 0: q[0..ulen - dlen] receives the quotient, and u (room for ulen + 1
// digits) the remainder in u[0..dlen) with zeros above. Both are scaled so
// the divisor's top bit is set, u in place and the divisor digit by digit as
// it is used, so it needs no copy.
constexpr size_t MPN_DIV_SCALED_MIN = 8;

void mpn_div(mpz_dig_t *q, mpz_dig_t *u, size_t ulen, const mpz_dig_t *d, size_t dlen) {
    size_t qlen = ulen - dlen + 1;
#if MPZ_LIMB32
    if (dlen >= 4) {
        size_t ul = (ulen + 1) / 2, dl = (dlen + 1) / 2, ql = ul - dl + 1;
        if (with_limb_scratch(ul + 1 + dl + ql, false, [=](limb_t *t) {
                limb_t *lu = t, *ld = lu + ul + 1, *lq = ld + dl;
                to_limbs(lu, u, ulen);
                to_limbs(ld, d, dlen);
                limb_div(lq, lu, ul, ld, dl);
                // The quotient has at most qlen digits, the remainder dlen.
                memset(q, 0, qlen * sizeof(mpz_dig_t));
                from_limbs(q, lq, qlen < 2 * ql ? qlen : 2 * ql);
                memset(u, 0, (ulen + 1) * sizeof(mpz_dig_t));
                from_limbs(u, lu, dlen);
            })) {
            return;
        }
    }
#endif
    unsigned s = clz16(d[dlen - 1]);
    u[ulen] = 0;
    if (s) {
        u[ulen] = (mpz_dig_t)(u[ulen - 1] >> (DIG_BITS - s));
        for (size_t x = ulen - 1; x > 0; x--) {
            u[x] = (mpz_dig_t)((u[x] << s) | (u[x - 1] >> (DIG_BITS - s)));
        }
        u[0] = (mpz_dig_t)(u[0] << s);
    }
    // A long divisor is scaled once into a block of its own (when there is
    // memory for it); a short one digit by digit as it is used.
    mpz_dig_t *scaled = nullptr;
    if (s != 0 && dlen >= MPN_DIV_SCALED_MIN) {
        scaled = (mpz_dig_t *)m_malloc(dlen * sizeof(mpz_dig_t));
        if (scaled != nullptr) {
            for (size_t x = dlen - 1; x > 0; x--) {
                scaled[x] = (mpz_dig_t)((d[x] << s) | (d[x - 1] >> (DIG_BITS - s)));
            }
            scaled[0] = (mpz_dig_t)(d[0] << s);
        }
    }
    auto vn = [d, s, scaled](size_t x) -> mpz_dbl_dig_t {
        if (scaled != nullptr || s == 0) {
            return scaled != nullptr ? scaled[x] : d[x];
        }
        mpz_dbl_dig_t v = (mpz_dbl_dig_t)d[x] << s;
        if (x > 0) {
            v |= (mpz_dbl_dig_t)d[x - 1] >> (DIG_BITS - s);
        }
        return v & DIG_MASK;
    };
    mpz_dbl_dig_t vtop = vn(dlen - 1), vnext = dlen > 1 ? vn(dlen - 2) : 0;
    for (size_t j = qlen; j-- > 0;) {
        if ((j & 31) == 0) {
            poll_interp(); // long divisions, and the text of huge numbers
        }
        // Estimate from the top two digits, refined by the next one; the
        // estimate is then at most one too large. The window u[j..j+dlen] is
        // below B times the divisor, so the estimate is at most B + 1.
        mpz_dbl_dig_t num = ((mpz_dbl_dig_t)u[j + dlen] << DIG_BITS) | u[j + dlen - 1];
        mpz_dbl_dig_t qhat = num / vtop, rhat = num % vtop;
        if (dlen > 1) {
            while (qhat > DIG_MASK || qhat * vnext > ((rhat << DIG_BITS) | u[j + dlen - 2])) {
                qhat--;
                rhat += vtop;
                if (rhat > DIG_MASK) {
                    break;
                }
            }
        }
        // u[j .. j + dlen] -= qhat * divisor
        mpz_dbl_dig_signed_t borrow = 0;
        auto subtract = [&](auto digit_at) {
            for (size_t x = 0; x < dlen; x++) {
                mpz_dbl_dig_t p = qhat * digit_at(x);
                mpz_dbl_dig_signed_t t =
                    (mpz_dbl_dig_signed_t)u[x + j] - borrow - (mpz_dbl_dig_signed_t)(p & DIG_MASK);
                u[x + j] = (mpz_dig_t)t;
                borrow = (mpz_dbl_dig_signed_t)(p >> DIG_BITS) - (t >> DIG_BITS);
            }
        };
        const mpz_dig_t *plain = scaled != nullptr ? scaled : s == 0 ? d : nullptr;
        if (plain != nullptr) {
            subtract([plain](size_t x) -> mpz_dbl_dig_t { return plain[x]; });
        } else {
            subtract(vn);
        }
        mpz_dbl_dig_signed_t top = (mpz_dbl_dig_signed_t)u[j + dlen] - borrow;
        u[j + dlen] = (mpz_dig_t)top;
        while (top < 0) {
            // Too large: add the divisor back.
            qhat--;
            mpz_dbl_dig_t carry = 0;
            for (size_t x = 0; x < dlen; x++) {
                carry += (mpz_dbl_dig_t)u[x + j] + vn(x);
                u[x + j] = (mpz_dig_t)carry;
                carry >>= DIG_BITS;
            }
            top += (mpz_dbl_dig_signed_t)carry;
            u[j + dlen] = (mpz_dig_t)(u[j + dlen] + carry);
        }
        q[j] = (mpz_dig_t)qhat;
    }
    if (scaled != nullptr) {
        m_free(scaled);
    }
    mpn_shr(u, u, dlen, s); // the remainder back from the normalised scale
}

// Two's-complement combination of j and k (jlen >= klen) into i, which has
// room for jlen + 1 digits when any operand is negative and may be j or k.
enum class bitop_t { AND, OR, XOR };

// rneg is the sign of the result: for AND both operands negative, for OR
// either, for XOR exactly one.
size_t mpn_bitop(bitop_t op, mpz_dig_t *i, const mpz_dig_t *j, size_t jlen, bool jneg, const mpz_dig_t *k,
                 size_t klen, bool kneg, bool rneg) {
    // A negative value's two's complement is its digits inverted plus 1: each
    // carry starts at 1 and runs through the digits. A non-zero magnitude
    // leaves no carry, so beyond its top the operand reads as all ones.
    mpz_dbl_dig_t jmask = jneg ? DIG_MASK : 0, kmask = kneg ? DIG_MASK : 0, rmask = rneg ? DIG_MASK : 0;
    mpz_dbl_dig_t jc = jneg, kc = kneg, rc = rneg;
    for (size_t n = 0; n < jlen; n++) {
        jc += j[n] ^ jmask;
        kc += (n < klen ? k[n] : 0) ^ kmask;
        mpz_dbl_dig_t jd = jc & DIG_MASK, kd = kc & DIG_MASK, d;
        jc >>= DIG_BITS;
        kc >>= DIG_BITS;
        if (op == bitop_t::AND) {
            d = jd & kd;
        } else if (op == bitop_t::OR) {
            d = jd | kd;
        } else {
            d = jd ^ kd;
        }
        rc += d ^ rmask;
        i[n] = (mpz_dig_t)rc;
        rc >>= DIG_BITS;
    }
    size_t len = jlen;
    if (rneg) {
        // The result's infinite top is all ones, which converts back to zeros
        // plus whatever carry is left.
        i[len++] = (mpz_dig_t)rc;
    }
    return mpn_remove_trailing_zeros(i, len);
}

// ---- Records ----

inline void mpz_set_zero(mpz_t *z) {
    z->len = 0;
    z->neg = 0;
}


// Gives z the digit array `dig` of `alloc` digits whose first `len` are the
// magnitude, freeing z's own; a fixed z keeps its array and takes a copy.
bool mpz_adopt(mpz_t *z, mpz_dig_t *dig, size_t alloc, size_t len, bool neg) {
    if (z->fixed_dig) {
        if (len > z->alloc) {
            ov_fatal("mpz: fixed digit array too small");
        }
        memcpy(z->dig, dig, len * sizeof(mpz_dig_t));
        z->len = len;
        z->neg = neg && len;
        m_free(dig);
        return true;
    }
    if (z->dig) {
        m_free(z->dig);
    }
    z->dig = dig;
    z->alloc = alloc;
    z->len = len;
    z->neg = neg && len;
    return true;
}

bool mpz_set_from_mag64(mpz_t *z, uint64_t mag, bool neg) {
    if (mag == 0) {
        mpz_set_zero(z);
        return true;
    }
    // In 32-bit halves, which the 32-bit processors shift in one step.
    uint32_t lo = (uint32_t)mag, hi = (uint32_t)(mag >> 32);
    size_t n = hi != 0 ? ((hi >> 16) != 0 ? 4 : 3) : ((lo >> 16) != 0 ? 2 : 1);
    if (!mpz_need_dig(z, n)) {
        return false;
    }
    const mpz_dig_t d[4] = {(mpz_dig_t)lo, (mpz_dig_t)(lo >> 16), (mpz_dig_t)hi, (mpz_dig_t)(hi >> 16)};
    memcpy(z->dig, d, n * sizeof(mpz_dig_t));
    z->len = n;
    z->neg = neg;
    return true;
}

bool mpz_add_signed(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bool rhs_neg) {
    bool big_neg = lhs->neg, small_neg = rhs_neg;
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
        big_neg = rhs_neg;
        small_neg = rhs->neg;
    }
    if (lhs->len == 0) {
        mpz_set_zero(dest);
        return true;
    }
    if (!mpz_need_dig(dest, lhs->len + 1)) {
        return false;
    }
    if (big_neg == small_neg) {
        dest->len = mpn_add(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    } else {
        dest->len = mpn_sub(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    }
    dest->neg = big_neg && dest->len;
    return true;
}

bool mpz_bitwise(bitop_t op, mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len < rhs->len) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
    }
    bool lneg = lhs->neg, rneg = rhs->neg;
    // A non-negative operand of & bounds the result: only as many low digits
    // of the other one take part (two's complement carries run upwards only).
    size_t llen = op == bitop_t::AND && !rneg ? rhs->len : lhs->len;
    size_t need = llen + ((lneg || rneg) ? 1 : 0);
    if (need == 0) {
        mpz_set_zero(dest);
        return true;
    }
    if (!mpz_need_dig(dest, need)) {
        return false;
    }
    bool neg = op == bitop_t::AND ? (lneg && rneg) : op == bitop_t::OR ? (lneg || rneg) : (lneg != rneg);
    dest->len = mpn_bitop(op, dest->dig, lhs->dig, llen, lneg, rhs->dig, rhs->len, rneg, neg);
    dest->neg = neg && dest->len;
    return true;
}

// |z| += 1 in place; z has room for one more digit than it uses.
void mpz_mag_inc(mpz_t *z) {
    static constexpr mpz_dig_t one = 1;
    if (z->len == 0) {
        z->dig[0] = 1;
        z->len = 1;
    } else {
        z->len = mpn_add(z->dig, z->dig, z->len, &one, 1);
    }
}

// Rounds x (below 2^40) to 24 significant bits, ties to even: what single
// precision keeps of it.
uint64_t round_to_float_bits(uint64_t x) {
    unsigned bits = 64 - (unsigned)__builtin_clzll(x | 1);
    if (bits <= 24) {
        return x;
    }
    unsigned sh = bits - 24;
    uint64_t q = x >> sh, r = x & (((uint64_t)1 << sh) - 1), half = (uint64_t)1 << (sh - 1);
    if (r > half || (r == half && (q & 1))) {
        q++;
    }
    return q << sh;
}

float float_from_bits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t float_to_bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Divides t[0..len) in place by radix (at most 2^16); returns the remainder.
// A constant radix lets the compiler replace the division by a multiplication.
template <mpz_dbl_dig_t RADIX>
mpz_dbl_dig_t mpn_div_chunk_const(mpz_dig_t *t, size_t len) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = len; i-- > 0;) {
        mpz_dbl_dig_t cur = (rem << DIG_BITS) | t[i];
        t[i] = (mpz_dig_t)(cur / RADIX);
        rem = cur % RADIX;
    }
    return rem;
}

mpz_dbl_dig_t mpn_div_chunk(mpz_dig_t *t, size_t len, mpz_dbl_dig_t radix) {
    if (radix == 10000) {
        return mpn_div_chunk_const<10000>(t, len);
    }
    mpz_dbl_dig_t rem = 0;
    for (size_t i = len; i-- > 0;) {
        mpz_dbl_dig_t cur = (rem << DIG_BITS) | t[i];
        t[i] = (mpz_dig_t)(cur / radix);
        rem = cur % radix;
    }
    return rem;
}

inline char digit_char(unsigned d, char base_char) { return (char)(d < 10 ? '0' + d : base_char + (d - 10)); }

inline size_t trimmed(const mpz_dig_t *d, size_t len) { return mpn_remove_trailing_zeros(d, len); }

#if MPZ_LIMB32
inline size_t trimmed(const limb_t *d, size_t len) {
    while (len > 0 && d[len - 1] == 0) {
        len--;
    }
    return len;
}
#endif

// Characters and radix of one pass of the basecase below, and the long
// division of the split, for each width of digit.
inline chunk_t text_chunk(const mpz_dig_t *, unsigned base) { return chunk_table.entry[base]; }

inline mpz_dbl_dig_t div_chunk(mpz_dig_t *t, size_t len, mpz_dbl_dig_t radix) { return mpn_div_chunk(t, len, radix); }

// u[0..ulen) / d[0..dlen) as mpn_div; the 16-bit division scales the divisor
// digit by digit and needs no copy of it.
inline void div_long(mpz_dig_t *q, mpz_dig_t *u, size_t ulen, const mpz_dig_t *d, size_t dlen, mpz_dig_t *) {
    mpn_div(q, u, ulen, d, dlen);
}

inline size_t div_long_work(const mpz_dig_t *, size_t) { return 0; }

#if MPZ_LIMB32
struct limb_chunk_table_t {
    struct {
        unsigned chars;
        limb_t radix;
    } entry[37];
};

// radix = base^chars, the largest power of the base below 2^32.
constexpr limb_chunk_table_t make_limb_chunk_table() {
    limb_chunk_table_t t{};
    for (unsigned base = 2; base <= 36; ++base) {
        unsigned chars = 0;
        dbl_limb_t radix = 1;
        while (radix * base <= 0xFFFFFFFFu) {
            radix *= base;
            chars++;
        }
        t.entry[base] = {chars, (limb_t)radix};
    }
    return t;
}

constexpr limb_chunk_table_t limb_chunk_table = make_limb_chunk_table();
static_assert(limb_chunk_table.entry[10].chars == 9 && limb_chunk_table.entry[10].radix == 1000000000);

struct limb_chunk_t {
    unsigned chars;
    limb_t radix;
};

inline limb_chunk_t text_chunk(const limb_t *, unsigned base) {
    return {limb_chunk_table.entry[base].chars, limb_chunk_table.entry[base].radix};
}

// Divides t[0..len) in place by radix (below 2^32); returns the remainder.
inline limb_t div_chunk(limb_t *t, size_t len, limb_t radix) {
    limb_t rem = 0;
    for (size_t i = len; i-- > 0;) {
        t[i] = limb_div_2by1(rem, t[i], radix, &rem); // rem < radix
    }
    return rem;
}

// The limb division scales its divisor in place: a copy in `work`.
inline void div_long(limb_t *q, limb_t *u, size_t ulen, const limb_t *d, size_t dlen, limb_t *work) {
    memcpy(work, d, dlen * sizeof(limb_t));
    limb_div(q, u, ulen, work, dlen);
}

inline size_t div_long_work(const limb_t *, size_t dlen) { return dlen; }
#endif

// Writes the digits of t[0..len) least significant first, at least `pad` of
// them (zero-filled), dividing t in place by one chunk radix per pass; returns
// the count. Quadratic, with a short loop: the way for small numbers.
template <typename D>
size_t mpn_to_digits_basecase(D *t, size_t len, unsigned base, char base_char, size_t pad, char *out) {
    const auto chunk = text_chunk(t, base);
    size_t n = 0;
    len = trimmed(t, len);
    while (len > 0) {
        poll_interp();
        auto r = div_chunk(t, len, chunk.radix);
        len = trimmed(t, len);
        // All characters of the chunk, except for the most significant one.
        for (unsigned c = 0; c < chunk.chars && (len > 0 || r != 0); c++) {
            out[n++] = digit_char((unsigned)(r % base), base_char);
            r /= base;
        }
    }
    while (n < pad) {
        out[n++] = '0';
    }
    return n;
}

// From this many digits on, text conversion splits the number in halves by a
// power of the base, recursively, so most of the work is long division with
// its multiply-and-subtract loop rather than a chain of dependent divisions.
// Measured with bench/mpz: even at 20 to 30 digits, 2.7 times as fast at
// 1,000 (a 5,000-digit decimal number). Limbs hold two digits.
template <typename D>
constexpr size_t dc_to_str_threshold() {
    return 30 * sizeof(mpz_dig_t) / sizeof(D);
}
constexpr size_t DC_MAX_POWERS = 30; // radix^(2^i) with 2^i digits at most: beyond any heap

template <typename D>
struct dc_power_t {
    D *dig;
    size_t len;
    size_t chars; // the power is base^chars
};

template <typename D>
struct dc_ctx_t {
    dc_power_t<D> pow[DC_MAX_POWERS];
    size_t npow;
    unsigned base;
    char base_char;
};

// The power that splits a number of len digits: the largest no longer than
// half of it.
template <typename D>
const dc_power_t<D> &dc_pick(const dc_ctx_t<D> &c, size_t len) {
    size_t i = 0;
    while (i + 1 < c.npow && 2 * c.pow[i + 1].len <= len + 1) {
        i++;
    }
    return c.pow[i];
}

// Work digits dc_digits needs for a number of len digits.
template <typename D>
size_t dc_work(const dc_ctx_t<D> &c, size_t len) {
    if (len < dc_to_str_threshold<D>()) {
        return 0;
    }
    const dc_power_t<D> &p = dc_pick(c, len);
    size_t qlen = len - p.len + 1, lo = dc_work(c, p.len), hi = dc_work(c, qlen);
    size_t below = lo > hi ? lo : hi, divisor = div_long_work(p.dig, p.len);
    return qlen + len + 1 + (below > divisor ? below : divisor);
}

// Writes the digits of n[0..len) (destroyed) least significant first, at least
// `pad` of them: the low half from the remainder of a division by a power,
// padded to that power's width, then the high half from the quotient. The
// split follows len, not the value (leading zero digits are kept), so the work
// is exactly what dc_work(len) reserved.
template <typename D>
size_t dc_digits(const dc_ctx_t<D> &c, D *n, size_t len, size_t pad, char *out, D *work) {
    if (len < dc_to_str_threshold<D>()) {
        return mpn_to_digits_basecase(n, len, c.base, c.base_char, pad, out);
    }
    const dc_power_t<D> &p = dc_pick(c, len);
    size_t qlen = len - p.len + 1;
    D *q = work, *u = work + qlen, *rest = u + len + 1;
    memcpy(u, n, len * sizeof(D));
    div_long(q, u, len, p.dig, p.len, rest);
    size_t lo = dc_digits(c, u, p.len, p.chars, out, rest);
    OV_ASSERT(lo == p.chars);
    return lo + dc_digits(c, q, qlen, pad > p.chars ? pad - p.chars : 0, out + p.chars, rest);
}

inline void load_digits(mpz_dig_t *out, const mpz_dig_t *dig, size_t len) {
    memcpy(out, dig, len * sizeof(mpz_dig_t));
}

#if MPZ_LIMB32
inline void load_digits(limb_t *out, const mpz_dig_t *dig, size_t len) { to_limbs(out, dig, len); }
#endif

// The digits of dig[0..len) (len >= the split threshold) least significant
// first, worked out in units of D (len16 / (sizeof(D) / 2) of them): powers
// radix^(2^i) by repeated squaring while they can still split the number
// (power i gets 2^i units at offset 2^i - 1 of one block, followed by the
// scratch of the squaring), then a copy of the number to divide and the work
// of the recursion in a second block.
template <typename D>
size_t dc_to_digits(const mpz_dig_t *dig, size_t len16, unsigned base, char base_char, char *out) {
    size_t len = (len16 * sizeof(mpz_dig_t) + sizeof(D) - 1) / sizeof(D);
    const auto chunk = text_chunk((D *)nullptr, base);
    dc_ctx_t<D> c;
    c.base = base;
    c.base_char = base_char;
    c.npow = 1;
    while (c.npow < DC_MAX_POWERS && ((size_t)2 << c.npow) <= len + 1) {
        c.npow++;
    }
    size_t pow_digits = ((size_t)1 << c.npow) - 1;
    size_t scratch = c.npow > 1 ? mpn_mul_scratch<D>((size_t)1 << (c.npow - 2)) : 0;
    D *powers = (D *)m_malloc((pow_digits + scratch) * sizeof(D));
    if (powers == nullptr) {
        return 0;
    }
    c.pow[0] = {powers, 1, chunk.chars};
    powers[0] = (D)chunk.radix;
    for (size_t i = 1; i < c.npow; i++) {
        const dc_power_t<D> &prev = c.pow[i - 1];
        D *sq = powers + ((size_t)1 << i) - 1;
        mpn_mul(sq, prev.dig, prev.len, prev.dig, prev.len, powers + pow_digits);
        c.pow[i] = {sq, trimmed(sq, 2 * prev.len), 2 * prev.chars};
    }
    size_t n = 0;
    D *work = (D *)m_malloc((len + dc_work(c, len)) * sizeof(D));
    if (work != nullptr) {
        load_digits(work, dig, len16);
        n = dc_digits(c, work, len, 0, out, work + len);
        m_free(work);
    }
    m_free(powers);
    return n;
}

// Writes the digits of the non-zero magnitude dig[0..len) into out, least
// significant first, and returns their count (0 when out of memory).
size_t mpn_to_digits(const mpz_dig_t *dig, size_t len, unsigned base, char base_char, char *out) {
    size_t n = 0;
    if ((base & (base - 1)) == 0) {
        // A power of two: read the bits straight off the digits.
        unsigned width = (unsigned)__builtin_ctz(base);
        size_t total = len * DIG_BITS - clz16(dig[len - 1]);
        for (size_t bit = 0; bit < total; bit += width) {
            size_t x = bit / DIG_BITS;
            mpz_dbl_dig_t w = dig[x];
            if (x + 1 < len) {
                w |= (mpz_dbl_dig_t)dig[x + 1] << DIG_BITS;
            }
            out[n++] = digit_char((w >> (bit % DIG_BITS)) & (base - 1), base_char);
        }
        return n;
    }
    constexpr size_t small = dc_to_str_threshold<mpz_dig_t>();
    if (len < small) {
        mpz_dig_t t[small];
        memcpy(t, dig, len * sizeof(mpz_dig_t));
        return mpn_to_digits_basecase(t, len, base, base_char, 0, out);
    }
#if MPZ_LIMB32
    // On the PC build the whole conversion runs on limbs.
    return dc_to_digits<limb_t>(dig, len, base, base_char, out);
#else
    return dc_to_digits<mpz_dig_t>(dig, len, base, base_char, out);
#endif
}

} // namespace

// ---- Initialisation and copies ----

bool mpz_need_dig(mpz_t *z, size_t n) {
    if (n < 2) {
        n = 2;
    }
    if (z->dig != nullptr && z->alloc >= n) {
        return true;
    }
    if (z->fixed_dig) {
        ov_fatal("mpz: fixed digit array too small");
    }
    if (n > MPZ_MAX_ALLOC) {
        return false;
    }
    mpz_dig_t *dig = (mpz_dig_t *)(z->dig ? m_realloc(z->dig, n * sizeof(mpz_dig_t))
                                          : m_malloc(n * sizeof(mpz_dig_t)));
    if (dig == nullptr) {
        return false;
    }
    z->dig = dig;
    z->alloc = n;
    return true;
}

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

bool mpz_init_from_int(mpz_t *z, intptr_t val) {
    mpz_init_zero(z);
    return mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, intptr_t val) {
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = alloc;
    z->len = 0;
    z->dig = dig;
    if (!mpz_set_from_int(z, val)) {
        ov_fatal("mpz: fixed digit array too small");
    }
}

void mpz_deinit(mpz_t *z) {
    if (!z->fixed_dig) {
        if (z->dig) {
            m_free(z->dig);
        }
        z->dig = nullptr;
        z->alloc = 0;
    }
    mpz_set_zero(z);
}

mpz_t *mpz_clone(const mpz_t *src) {
    mpz_t *z = (mpz_t *)m_malloc(sizeof(mpz_t));
    if (z == nullptr) {
        return nullptr;
    }
    mpz_init_zero(z);
    if (!mpz_set(z, src)) {
        m_free(z);
        return nullptr;
    }
    return z;
}

void mpz_free(mpz_t *z) {
    if (z) {
        mpz_deinit(z);
        m_free(z);
    }
}

bool mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return true;
    }
    if (src->len == 0) {
        mpz_set_zero(dest);
        return true;
    }
    if (!mpz_need_dig(dest, src->len)) {
        return false;
    }
    memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    dest->len = src->len;
    dest->neg = src->neg;
    return true;
}

bool mpz_set_from_int(mpz_t *z, intptr_t val) {
    // Negated in unsigned arithmetic, so the most negative value has a magnitude too.
    uintptr_t mag = val < 0 ? (uintptr_t)0 - (uintptr_t)val : (uintptr_t)val;
    return mpz_set_from_mag64(z, mag, val < 0);
}

bool mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    if (is_signed && val < 0) {
        return mpz_set_from_mag64(z, (uint64_t)0 - (uint64_t)val, true);
    }
    return mpz_set_from_mag64(z, (uint64_t)val, false);
}

bool mpz_set_from_float(mpz_t *z, float f) {
    uint32_t bits = float_to_bits(f);
    bool neg = bits >> 31;
    unsigned e = (bits >> 23) & 0xFF;
    uint32_t m = (bits & 0x7FFFFF) | 0x800000; // with the hidden bit: f = m 2^(e - 150)
    if (e < 127 || e == 255) {
        mpz_set_zero(z);
        return true;
    }
    if (e < 150) {
        return mpz_set_from_mag64(z, m >> (150 - e), neg);
    }
    size_t shift = e - 150;
    if (!mpz_need_dig(z, 2 + (shift + DIG_BITS - 1) / DIG_BITS)) {
        return false;
    }
    z->dig[0] = (mpz_dig_t)m;
    z->dig[1] = (mpz_dig_t)(m >> DIG_BITS);
    z->len = mpn_shl(z->dig, z->dig, 2, shift);
    z->neg = neg;
    return true;
}

bool mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base, size_t *consumed) {
    *consumed = 0;
    if (base < 2 || base > 36) {
        ov_fatal("mpz: base out of range");
    }
    // Each character adds at most log2(36) < 8 bits: half a digit.
    if (!mpz_need_dig(z, len / 2 + 1)) {
        return false;
    }
    const chunk_t chunk = chunk_table.entry[base];
    mpz_dig_t *dig = z->dig;
    size_t n = 0;
    mpz_dbl_dig_t value = 0, radix = 1;
    size_t i = 0;
    for (;; i++) {
        unsigned d = 36;
        if (i < len) {
            unsigned char c = (unsigned char)str[i];
            if (c == '_') {
                continue;
            }
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'z') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'Z') {
                d = c - 'A' + 10;
            }
        }
        bool end = d >= base;
        if (!end) {
            value = value * base + d;
            radix *= base;
        }
        if (radix > 1 && (end || radix == chunk.radix)) {
            poll_interp(); // huge numbers from text
            // magnitude = magnitude * radix + value, in one pass from the bottom.
            mpz_dbl_dig_t carry = value;
            for (size_t x = 0; x < n; x++) {
                carry += (mpz_dbl_dig_t)dig[x] * radix;
                dig[x] = (mpz_dig_t)carry;
                carry >>= DIG_BITS;
            }
            if (carry) {
                dig[n++] = (mpz_dig_t)carry;
            }
            value = 0;
            radix = 1;
        }
        if (end) {
            break;
        }
    }
    z->len = n;
    z->neg = neg && n;
    *consumed = i;
    return true;
}

bool mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf) {
    if (len == 0) {
        mpz_set_zero(z);
        return true;
    }
    if (!mpz_need_dig(z, (len + 1) / 2)) {
        return false;
    }
    for (size_t n = 0; n < len; n++) {
        uint8_t b = big_endian ? buf[len - 1 - n] : buf[n];
        if (n % 2 == 0) {
            z->dig[n / 2] = b;
        } else {
            z->dig[n / 2] |= (mpz_dig_t)(b << 8);
        }
    }
    z->len = mpn_remove_trailing_zeros(z->dig, (len + 1) / 2);
    z->neg = 0;
    return true;
}

// ---- Comparison and sign ----

int mpz_cmp(const mpz_t *z1, const mpz_t *z2) {
    if (z1->neg != z2->neg) {
        return z1->neg ? -1 : 1;
    }
    int c = mpn_cmp(z1->dig, z1->len, z2->dig, z2->len);
    return z1->neg ? -c : c;
}

size_t mpz_bit_length(const mpz_t *z) {
    if (z->len == 0) {
        return 0;
    }
    return z->len * DIG_BITS - clz16(z->dig[z->len - 1]);
}

bool mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    if (!mpz_set(dest, z)) {
        return false;
    }
    dest->neg = 0;
    return true;
}

bool mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    bool neg = !z->neg;
    if (!mpz_set(dest, z)) {
        return false;
    }
    dest->neg = neg && dest->len;
    return true;
}

bool mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    static constexpr mpz_dig_t one = 1;
    bool neg = z->neg;
    if (!mpz_need_dig(dest, z->len + 1)) {
        return false;
    }
    if (neg) {
        dest->len = mpn_sub(dest->dig, z->dig, z->len, &one, 1);
    } else if (z->len == 0) {
        dest->dig[0] = 1;
        dest->len = 1;
    } else {
        dest->len = mpn_add(dest->dig, z->dig, z->len, &one, 1);
    }
    dest->neg = !neg;
    return true;
}

// ---- Shifts ----

bool mpz_shl_inpl(mpz_t *dest, const mpz_t *z, size_t n) {
    if (z->len == 0 || n == 0) {
        return mpz_set(dest, z);
    }
    size_t extra = n / DIG_BITS + 1;
    if (extra > MPZ_MAX_ALLOC - z->len) {
        return false;
    }
    bool neg = z->neg;
    if (!mpz_need_dig(dest, z->len + extra)) {
        return false;
    }
    dest->len = mpn_shl(dest->dig, z->dig, z->len, n);
    dest->neg = neg;
    return true;
}

bool mpz_shr_inpl(mpz_t *dest, const mpz_t *z, size_t n) {
    if (z->len == 0 || n == 0) {
        return mpz_set(dest, z);
    }
    bool neg = z->neg;
    size_t nd = n / DIG_BITS;
    // Rounding toward minus infinity: a negative value that loses 1 bits
    // grows in magnitude by one. Checked before z may be overwritten.
    bool lost = false;
    if (neg) {
        for (size_t x = 0; x < nd && x < z->len && !lost; x++) {
            lost = z->dig[x] != 0;
        }
        if (!lost && nd < z->len) {
            lost = (z->dig[nd] & ((1u << (n % DIG_BITS)) - 1)) != 0;
        }
        if (nd >= z->len) {
            lost = true;
        }
    }
    if (!mpz_need_dig(dest, z->len + 1)) {
        return false;
    }
    dest->len = mpn_shr(dest->dig, z->dig, z->len, n);
    if (lost) {
        mpz_mag_inc(dest);
    }
    dest->neg = neg && dest->len;
    return true;
}

// ---- Arithmetic ----

bool mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    return mpz_add_signed(dest, lhs, rhs, rhs->neg);
}

bool mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    return mpz_add_signed(dest, lhs, rhs, !rhs->neg);
}

bool mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    return mpz_bitwise(bitop_t::AND, dest, lhs, rhs);
}

bool mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    return mpz_bitwise(bitop_t::OR, dest, lhs, rhs);
}

bool mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    return mpz_bitwise(bitop_t::XOR, dest, lhs, rhs);
}

bool mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        mpz_set_zero(dest);
        return true;
    }
    const mpz_t *a = lhs, *b = rhs;
    if (a->len < b->len) {
        a = rhs;
        b = lhs;
    }
    size_t an = a->len, bn = b->len, n = an + bn;
    bool neg = lhs->neg != rhs->neg;
    if (n > MPZ_MAX_ALLOC) {
        return false;
    }
    // A destination that is also an operand gets a fresh array.
    bool fresh = dest == lhs || dest == rhs;
    mpz_dig_t *out;
    if (fresh) {
        out = (mpz_dig_t *)m_malloc(n * sizeof(mpz_dig_t));
        if (out == nullptr) {
            return false;
        }
    } else {
        if (!mpz_need_dig(dest, n)) {
            return false;
        }
        out = dest->dig;
    }
#if MPZ_LIMB32
    bool done = bn >= 4 && mpn_mul_limbs(out, a->dig, an, b->dig, bn);
#else
    constexpr bool done = false;
#endif
    if (done) {
        // on limbs
    } else if (bn < KARATSUBA_THRESHOLD) {
        mpn_mul_basecase(out, a->dig, an, b->dig, bn, true);
    } else {
        size_t s = mpn_mul_scratch<mpz_dig_t>(an);
        mpz_dig_t *scratch = (mpz_dig_t *)m_malloc(s * sizeof(mpz_dig_t));
        if (scratch == nullptr) {
            if (fresh) {
                m_free(out);
            }
            return false;
        }
        mpn_mul(out, a->dig, an, b->dig, bn, scratch);
        m_free(scratch);
    }
    size_t len = mpn_remove_trailing_zeros(out, n);
    if (fresh) {
        return mpz_adopt(dest, out, n, len, neg);
    }
    dest->len = len;
    dest->neg = neg;
    return true;
}

bool mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (rhs->len == 0) {
        return mpz_set_from_int(dest, 1);
    }
    if (lhs->len == 0 || rhs->neg) {
        mpz_set_zero(dest);
        return true;
    }
    // Square and multiply from the exponent's lowest bit; rhs is only read,
    // and read before dest is written (dest may be rhs).
    mpz_t base, acc;
    mpz_init_zero(&base);
    mpz_init_zero(&acc);
    bool ok = mpz_set(&base, lhs) && mpz_set_from_int(&acc, 1);
    size_t bits = mpz_bit_length(rhs);
    for (size_t bit = 0; ok && bit < bits; bit++) {
        if ((rhs->dig[bit / DIG_BITS] >> (bit % DIG_BITS)) & 1) {
            ok = mpz_mul_inpl(&acc, &acc, &base);
        }
        if (ok && bit + 1 < bits) {
            ok = mpz_mul_inpl(&base, &base, &base);
        }
    }
    mpz_deinit(&base);
    if (ok) {
        ok = mpz_adopt(dest, acc.dig, acc.alloc, acc.len, acc.neg);
    } else {
        mpz_deinit(&acc);
    }
    return ok;
}

bool mpz_divmod_inpl(mpz_t *quo, mpz_t *rem, const mpz_t *lhs, const mpz_t *rhs) {
    if (quo == rem) {
        ov_fatal("mpz: quotient and remainder in one record");
    }
    if (rhs->len == 0) {
        return false;
    }
    bool lneg = lhs->neg, rneg = rhs->neg;
    // The divisor is read to the end; copy it when a result would overwrite it.
    mpz_t dcopy;
    mpz_init_zero(&dcopy);
    if (rhs == quo || rhs == rem) {
        if (!mpz_set(&dcopy, rhs)) {
            return false;
        }
        rhs = &dcopy;
    }
    size_t llen = lhs->len, dlen = rhs->len;
    const mpz_dig_t *d = rhs->dig;
    bool ok;
    int c = mpn_cmp(lhs->dig, llen, d, dlen);
    if (c < 0) {
        // Quotient 0, remainder lhs. rem first: quo may be lhs.
        ok = mpz_need_dig(rem, dlen + 1) && mpz_set(rem, lhs) && mpz_need_dig(quo, 1);
        if (ok) {
            mpz_set_zero(quo);
        }
    } else if (c == 0) {
        ok = mpz_need_dig(rem, dlen + 1) && mpz_set_from_int(quo, 1);
        if (ok) {
            mpz_set_zero(rem);
        }
    } else {
        size_t qlen = llen - dlen + 1;
        ok = mpz_need_dig(rem, llen + 1);
        if (ok && rem != lhs) {
            // rem's digits are now working space: keep the record valid.
            mpz_set_zero(rem);
            memcpy(rem->dig, lhs->dig, llen * sizeof(mpz_dig_t));
        }
        ok = ok && mpz_need_dig(quo, qlen + 1);
        if (ok) {
            mpn_div(quo->dig, rem->dig, llen, d, dlen);
            rem->len = mpn_remove_trailing_zeros(rem->dig, dlen);
            rem->neg = 0;
            quo->len = mpn_remove_trailing_zeros(quo->dig, qlen);
            quo->neg = 0;
        }
    }
    if (ok) {
        // Signs: rem follows lhs; with differing signs the quotient is negative
        // and a non-zero remainder moves it one further down (floor) and the
        // remainder over to the divisor's side.
        rem->neg = lneg && rem->len;
        if (lneg != rneg) {
            if (rem->len) {
                mpz_mag_inc(quo);
                rem->len = mpn_sub(rem->dig, rhs->dig, rhs->len, rem->dig, rem->len);
                rem->neg = rneg && rem->len;
            }
            quo->neg = quo->len != 0;
        }
    }
    mpz_deinit(&dcopy);
    return ok;
}

// ---- Conversions out ----

intptr_t mpz_hash(const mpz_t *z) {
    mpz_dbl_dig_t h = 0;
    if (z->len > 0) {
        h = z->dig[0];
    }
    if (z->len > 1) {
        h |= (mpz_dbl_dig_t)z->dig[1] << DIG_BITS;
    }
    if (z->neg) {
        h = 0 - h;
    }
    return (intptr_t)h;
}

bool mpz_as_int_checked(const mpz_t *z, intptr_t *value) {
    if (z->len > 2 || (z->len == 2 && z->dig[1] > 0x7FFF)) {
        return false;
    }
    *value = mpz_hash(z);
    return true;
}

bool mpz_as_uint_checked(const mpz_t *z, uintptr_t *value) {
    if (z->neg || z->len > 2) {
        return false;
    }
    *value = (uintptr_t)mpz_hash(z);
    return true;
}

float mpz_as_float(const mpz_t *z) {
    // v = v * 65536 + digit rounded to single precision after each digit, done
    // exactly in integers so the result does not depend on how the machine
    // evaluates floats. Once v reaches 2^24 a digit is below half its unit in
    // the last place, so later digits only scale it by 2^16.
    uint64_t v = 0;
    size_t i = z->len;
    while (i > 0) {
        i--;
        v = round_to_float_bits((v << DIG_BITS) | z->dig[i]);
        if (v >= ((uint64_t)1 << 24)) {
            break;
        }
    }
    if (v == 0) {
        return 0.0f;
    }
    uint32_t bits = float_to_bits((float)v); // exact: at most 24 significant bits
    uint32_t sign = z->neg ? 0x80000000u : 0;
    uint32_t e = (bits >> 23) & 0xFF;
    if (i > (255 - e) / DIG_BITS || e + i * DIG_BITS >= 255) {
        return float_from_bits(sign | 0x7F800000u);
    }
    bits += (uint32_t)(i * DIG_BITS) << 23;
    return float_from_bits(sign | bits);
}

bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, uint8_t *buf) {
    bool neg = z->neg;
    memset(buf, neg ? 0xFF : 0x00, len);
    // Bytes from the least significant, in two's complement when negative.
    mpz_dbl_dig_t carry = neg, mask = neg ? 0xFF : 0;
    size_t nbytes = min_size(len, z->len * 2);
    for (size_t n = 0; n < nbytes; n++) {
        carry += ((z->dig[n / 2] >> (8 * (n % 2))) & 0xFF) ^ mask;
        buf[big_endian ? len - 1 - n : n] = (uint8_t)carry;
        carry >>= 8;
    }
    if (z->len == 0) {
        return true;
    }
    uint64_t bits = mpz_bit_length(z), room = (uint64_t)len * 8;
    if (!as_signed) {
        return !neg && bits <= room;
    }
    if (bits < room) {
        return true;
    }
    // -2^(8 len - 1) also fits: a single top bit and nothing below it.
    if (!neg || bits != room) {
        return false;
    }
    for (size_t x = 0; x + 1 < z->len; x++) {
        if (z->dig[x] != 0) {
            return false;
        }
    }
    mpz_dig_t top = z->dig[z->len - 1];
    return (top & (top - 1)) == 0;
}

size_t mpz_as_str_size(const mpz_t *z, unsigned base, const char *prefix, char comma) {
    if (base < 2 || base > 36) {
        ov_fatal("mpz: base out of range");
    }
    unsigned log2_floor = 31 - (unsigned)__builtin_clz(base);
    size_t digits = mpz_bit_length(z) / log2_floor + 1;
    size_t seps = comma ? digits / (base == 10 ? 3 : 4) : 0;
    return digits + seps + (prefix ? strlen(prefix) : 0) + 2; // '-' and NUL
}

size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma, char *str) {
    if (base < 2 || base > 36) {
        ov_fatal("mpz: base out of range");
    }
    size_t plen = prefix ? strlen(prefix) : 0;
    if (z->len == 0) {
        if (plen) {
            memcpy(str, prefix, plen);
        }
        str[plen] = '0';
        str[plen + 1] = '\0';
        return plen + 1;
    }
    // The digits go into str least significant first, are reversed there, and
    // then spread out from the end to make room for the sign, the prefix and
    // the separators. Each digit only moves up, past digits already placed.
    size_t nd = mpn_to_digits(z->dig, z->len, base, base_char, str);
    if (nd == 0) {
        return 0;
    }
    for (size_t a = 0, b = nd - 1; a < b; a++, b--) {
        char t = str[a];
        str[a] = str[b];
        str[b] = t;
    }
    size_t group = base == 10 ? 3 : 4;
    size_t seps = comma ? (nd - 1) / group : 0;
    size_t head = (z->neg ? 1 : 0) + plen;
    size_t total = head + nd + seps;
    str[total] = '\0';
    size_t w = total;
    for (size_t r = nd, placed = 0; r-- > 0; placed++) {
        if (comma && placed > 0 && placed % group == 0) {
            str[--w] = comma;
        }
        str[--w] = str[r];
    }
    if (z->neg) {
        str[0] = '-';
    }
    if (plen) {
        memcpy(str + (z->neg ? 1 : 0), prefix, plen);
    }
    return total;
}
