// The int type: construction and conversions of small and big integers, the
// big-integer operators, digit text in both directions, and int's methods.
#include "py/objint.h"

#include <math.h>
#include <string.h>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// ---- operands and results ----

// The number layer reports a failed allocation by returning false; in the
// firmware m_malloc raises MemoryError before that, so this is the rare case
// of a size beyond what a digit count can record.
[[noreturn]] void raise_no_memory() {
    ov_raise_msg(&ov_type_MemoryError, OV_COMPRESSED_ROM_TEXT("memory allocation failed"));
}

inline void check(bool ok) {
    if (!ok) {
        raise_no_memory();
    }
}

inline const mpz_t *big_mpz(ov_obj_t o) { return &((const ov_obj_int_t *)OV_OBJ_TO_PTR(o))->mpz; }

// The machine value of a small integer or a bool; false for a big integer.
inline bool small_value_maybe(ov_obj_t o, ov_int_t *value) {
    if (ov_obj_is_small_int(o)) {
        *value = OV_OBJ_SMALL_INT_VALUE(o);
        return true;
    }
    if (ov_obj_is_bool(o)) {
        *value = o == ov_const_true;
        return true;
    }
    return false;
}

// A read-only view of an int operand. A small value lives in two digits of
// the view itself; a big one is a copy of the object's record. The copy keeps
// the digit block reachable from this frame: the collector honours only
// pointers to the start of a block, so &obj->mpz would not keep an operand
// alive that nothing else refers to (such as the left operand the runtime
// just promoted after an overflow).
struct int_view_t {
    mpz_dig_t fixed[2];
    mpz_t z;
};

void int_view_init(int_view_t *view, ov_obj_t o) {
    ov_int_t v;
    if (small_value_maybe(o, &v)) {
        mpz_init_fixed_from_int(&view->z, view->fixed, 2, v);
    } else {
        view->z = *big_mpz(o);
    }
}

// A new big-integer object that takes over the digits of the stack record z.
// z stays in the caller's frame until the object holds them, so the digits
// are reachable while the object is allocated.
ov_obj_t int_wrap(const mpz_t *z) {
    ov_obj_int_t *o = ov_obj_malloc(ov_obj_int_t, &ov_type_int);
    o->mpz = *z;
    return OV_OBJ_FROM_PTR(o);
}

// The normal form of a result: a small integer when it fits, else an object.
ov_obj_t int_normal(mpz_t *z) {
    intptr_t v;
    if (mpz_as_int_checked(z, &v) && ov_small_int_fits(v)) {
        mpz_deinit(z);
        return OV_OBJ_NEW_SMALL_INT(v);
    }
    return int_wrap(z);
}

inline char digit_char(unsigned d, char base_char) { return (char)(d < 10 ? '0' + d : base_char + (d - 10)); }

// 0-9 and 10-35 for letters of either case; 36 for anything else.
inline unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return (unsigned)(c - '0');
    }
    unsigned l = (unsigned)(c | 0x20);
    if (l >= 'a' && l <= 'z') {
        return l - 'a' + 10;
    }
    return 36;
}

// ---- integer text ----

[[noreturn]] void raise_invalid_syntax(int base) {
    ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("invalid syntax for integer with base %d"), base == 1 ? 0 : base);
}

// An int from text: white space, an optional sign, an optional base prefix,
// digits, white space. Base 0 takes the base from the prefix (none: 10). An
// underscore may stand only between two digits or right after a prefix, so
// "_", "1_", "1__0" and "_1" are rejected; "0_0", "0x_1f" are accepted.
ov_obj_t parse_int_text(const char *str, size_t len, int base) {
    if (base != 0) {
        ov_arg_validate_int_range(base, 2, 36, OV_QSTR_base);
    }
    const char *p = str;
    const char *top = str + len;
    while (p < top && unichar_isspace((unsigned char)*p)) {
        p++;
    }
    bool neg = false;
    if (p < top && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        p++;
    }
    bool prefixed = false;
    if (top - p >= 2 && p[0] == '0') {
        char c = (char)(p[1] | 0x20);
        int selected = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 0;
        if (selected != 0 && (base == 0 || base == selected)) {
            base = selected;
            p += 2;
            prefixed = true;
        } else if (selected == 0 && base == 0) {
            // A leading zero without a prefix: only zeros may follow ("0123" is
            // not an integer, "00" is).
            base = 1;
        }
    }
    if (base == 0) {
        base = 10;
    }

    const char *digits = p;
    uint64_t value = 0;
    bool big = false;
    bool after_digit = false;
    while (p < top) {
        if (*p == '_') {
            bool may_follow = after_digit || (prefixed && p == digits);
            if (!may_follow || p + 1 >= top || digit_value(p[1]) >= (unsigned)base) {
                break;
            }
            after_digit = false;
            p++;
            continue;
        }
        unsigned d = digit_value(*p);
        if (d >= (unsigned)base) {
            break;
        }
        if (!big) {
            // value < 2^30 and base <= 36: no overflow in 64 bits.
            value = value * (unsigned)base + d;
            big = value > (uint64_t)OV_SMALL_INT_MAX;
        }
        after_digit = true;
        p++;
    }
    const char *digits_end = p;
    while (p < top && unichar_isspace((unsigned char)*p)) {
        p++;
    }
    if (digits_end == digits || p != top) {
        raise_invalid_syntax(base);
    }
    if (!big) {
        ov_int_t v = (ov_int_t)value;
        return OV_OBJ_NEW_SMALL_INT(neg ? -v : v);
    }
    // Too large for a small integer: the big-integer reader takes the same
    // digits, which are all valid, so it consumes all of them.
    const char *s = digits;
    ov_obj_t o = ov_obj_new_int_from_str_len(&s, (size_t)(digits_end - digits), neg, (unsigned)base);
    OV_ASSERT(s == digits_end);
    intptr_t v;
    if (mpz_as_int_checked(big_mpz(o), &v) && ov_small_int_fits(v)) {
        return OV_OBJ_NEW_SMALL_INT(v); // -2^30 itself
    }
    return o;
}

// The bytes of a str, bytes or buffer object; false for anything else.
bool text_data_maybe(ov_obj_t o, const char **data, size_t *len) {
    if (ov_obj_is_str(o) || ov_obj_is_type(o, &ov_type_bytes)) {
        *data = ov_obj_str_get_data(o, len);
        return true;
    }
    ov_buffer_info_t info;
    if (ov_get_buffer(o, &info, OV_BUFFER_READ)) {
        *data = (const char *)info.buf;
        *len = info.len;
        return true;
    }
    return false;
}

// ---- big-integer operators ----

constexpr ov_binary_op_t unreversed(ov_binary_op_t op) {
    return (ov_binary_op_t)(op - (OV_BINARY_OP_REVERSE_OR - OV_BINARY_OP_OR));
}

inline bool is_reversed(ov_binary_op_t op) {
    return op >= OV_BINARY_OP_REVERSE_OR && op <= OV_BINARY_OP_REVERSE_POWER;
}

// Values that int * value repeats: strings and bytes (the types that share
// the string operators, and interned strings), tuples and lists.
bool is_repeatable(ov_obj_t o) {
    if (ov_obj_is_qstr(o)) {
        return true;
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (type == &ov_type_tuple || type == &ov_type_list) {
        return true;
    }
    return OV_OBJ_TYPE_HAS_SLOT(type, binary_op) &&
           OV_OBJ_TYPE_GET_SLOT(type, binary_op) == OV_OBJ_TYPE_GET_SLOT(&ov_type_str, binary_op);
}

bool is_comparison(ov_binary_op_t op) {
    return op == OV_BINARY_OP_LESS || op == OV_BINARY_OP_MORE || op == OV_BINARY_OP_EQUAL ||
           op == OV_BINARY_OP_LESS_EQUAL || op == OV_BINARY_OP_MORE_EQUAL || op == OV_BINARY_OP_NOT_EQUAL;
}

ov_obj_t compare(ov_binary_op_t op, int cmp) {
    switch (op) {
        case OV_BINARY_OP_LESS:
            return ov_obj_new_bool(cmp < 0);
        case OV_BINARY_OP_MORE:
            return ov_obj_new_bool(cmp > 0);
        case OV_BINARY_OP_EQUAL:
            return ov_obj_new_bool(cmp == 0);
        case OV_BINARY_OP_LESS_EQUAL:
            return ov_obj_new_bool(cmp <= 0);
        case OV_BINARY_OP_MORE_EQUAL:
            return ov_obj_new_bool(cmp >= 0);
        default: // NOT_EQUAL
            return ov_obj_new_bool(cmp != 0);
    }
}

// The shift count of << and >>: a machine word (OverflowError beyond), not negative.
size_t shift_count(ov_obj_t rhs_in) {
    ov_int_t n = ov_obj_int_get_checked(rhs_in);
    if (n < 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("negative shift count"));
    }
    return (size_t)n;
}

// Both operands are ints, at least one of them normally big.
// The value of an int (small or big) when it lies within 64 bits, whose
// arithmetic needs no digit arrays.
bool int_as_int64(ov_obj_t o, int64_t *value) {
    ov_int_t v;
    if (small_value_maybe(o, &v)) {
        *value = v;
        return true;
    }
    const mpz_t *z = big_mpz(o);
    constexpr size_t max_len = 64 / MPZ_DIG_SIZE;
    if (z->len > max_len || (z->len == max_len && (z->dig[max_len - 1] >> (MPZ_DIG_SIZE - 1)) != 0)) {
        return false; // 2^63 or more
    }
    // In two 32-bit halves of two digits each (missing digits are zero).
    static_assert(MPZ_DIG_SIZE == 16, "two digits a half");
    mpz_dig_t d[max_len] = {};
    memcpy(d, z->dig, z->len * sizeof(mpz_dig_t));
    uint32_t lo = d[0] | ((uint32_t)d[1] << 16);
    uint32_t hi = d[2] | ((uint32_t)d[3] << 16);
    uint64_t mag = ((uint64_t)hi << 32) | lo;
    *value = z->neg ? -(int64_t)mag : (int64_t)mag;
    return true;
}

ov_obj_t int_from_int64(int64_t v) {
    if (v >= OV_SMALL_INT_MIN && v <= OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)v);
    }
    return ov_obj_new_int_from_ll(v);
}

// Operators over two ints within 64 bits whose result fits too; null when
// they do not (the digit arithmetic below takes them).
ov_obj_t int64_binary_op(ov_binary_op_t op, int64_t a, int64_t b) {
    if (is_comparison(op)) {
        return compare(op, a < b ? -1 : a > b ? 1 : 0);
    }
    int64_t r;
    switch (op) {
        case OV_BINARY_OP_ADD:
            return __builtin_add_overflow(a, b, &r) ? OV_OBJ_NULL : int_from_int64(r);
        case OV_BINARY_OP_SUBTRACT:
            return __builtin_sub_overflow(a, b, &r) ? OV_OBJ_NULL : int_from_int64(r);
        case OV_BINARY_OP_MULTIPLY:
            return __builtin_mul_overflow(a, b, &r) ? OV_OBJ_NULL : int_from_int64(r);
        case OV_BINARY_OP_AND:
            return int_from_int64(a & b);
        case OV_BINARY_OP_OR:
            return int_from_int64(a | b);
        case OV_BINARY_OP_XOR:
            return int_from_int64(a ^ b);
        case OV_BINARY_OP_FLOOR_DIVIDE:
        case OV_BINARY_OP_MODULO: {
            if (b == 0) {
                ov_raise_ZeroDivisionError();
            }
            if (a == INT64_MIN && b == -1) {
                return OV_OBJ_NULL; // the quotient does not fit
            }
            // Python rounds the quotient down; the remainder takes the divisor's sign.
            int64_t q = a / b;
            int64_t m = a % b;
            if (m != 0 && ((m < 0) != (b < 0))) {
                q -= 1;
                m += b;
            }
            return int_from_int64(op == OV_BINARY_OP_FLOOR_DIVIDE ? q : m);
        }
        default:
            return OV_OBJ_NULL;
    }
}

// a / b where a conversion to float overflows (one side beyond the float
// range): the quotient is made in integers, scaled to 26 or 27 significant
// bits, with a sticky bit for what the division dropped, and rounded to a
// float once. Only a quotient itself out of range is an error.
ov_obj_t int_true_divide_exact(const mpz_t *a, const mpz_t *b) {
    ptrdiff_t shift = 26 + (ptrdiff_t)mpz_bit_length(b) - (ptrdiff_t)mpz_bit_length(a);
    mpz_t num, den, quo, rem;
    mpz_init_zero(&num);
    mpz_init_zero(&den);
    mpz_init_zero(&quo);
    mpz_init_zero(&rem);
    check(mpz_abs_inpl(&num, a));
    check(mpz_abs_inpl(&den, b));
    if (shift > 0) {
        check(mpz_shl_inpl(&num, &num, (size_t)shift));
    } else if (shift < 0) {
        check(mpz_shl_inpl(&den, &den, (size_t)-shift));
    }
    check(mpz_divmod_inpl(&quo, &rem, &num, &den));
    intptr_t q = 0;
    bool fits = mpz_as_int_checked(&quo, &q);
    OV_ASSERT(fits && q < ((intptr_t)1 << 28));
    (void)fits;
    uint32_t bits = ((uint32_t)q << 1) | (mpz_is_zero(&rem) ? 0u : 1u);
    mpz_deinit(&num);
    mpz_deinit(&den);
    mpz_deinit(&quo);
    mpz_deinit(&rem);
    float f = ldexpf((float)bits, (int)-(shift + 1));
    if (isinf(f)) {
        ov_raise_msg(&ov_type_OverflowError, OV_COMPRESSED_ROM_TEXT("integer division result too large for a float"));
    }
    return ov_obj_new_float(mpz_is_neg(a) != mpz_is_neg(b) ? -f : f);
}

ov_obj_t int_int_binary_op(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in) {
    int64_t a, b;
    if (int_as_int64(lhs_in, &a) && int_as_int64(rhs_in, &b)) {
        ov_obj_t res = int64_binary_op(op, a, b);
        if (res != OV_OBJ_NULL) {
            return res;
        }
    }
    int_view_t l, r;
    int_view_init(&l, lhs_in);
    int_view_init(&r, rhs_in);
    const mpz_t *zl = &l.z;
    const mpz_t *zr = &r.z;

    if (is_comparison(op)) {
        return compare(op, mpz_cmp(zl, zr));
    }
    switch (op) {
        case OV_BINARY_OP_TRUE_DIVIDE:
            if (mpz_is_zero(zr)) {
                ov_raise_ZeroDivisionError();
            }
            {
                float fl = mpz_as_float(zl);
                float fr = mpz_as_float(zr);
                if (isinf(fl) || isinf(fr)) {
                    return int_true_divide_exact(zl, zr);
                }
                return ov_obj_new_float(fl / fr);
            }
        case OV_BINARY_OP_FLOOR_DIVIDE:
        case OV_BINARY_OP_MODULO:
        case OV_BINARY_OP_DIVMOD: {
            if (mpz_is_zero(zr)) {
                ov_raise_ZeroDivisionError();
            }
            mpz_t quo, rem;
            mpz_init_zero(&quo);
            mpz_init_zero(&rem);
            check(mpz_divmod_inpl(&quo, &rem, zl, zr));
            if (op == OV_BINARY_OP_FLOOR_DIVIDE) {
                mpz_deinit(&rem);
                return int_normal(&quo);
            }
            if (op == OV_BINARY_OP_MODULO) {
                mpz_deinit(&quo);
                return int_normal(&rem);
            }
            // divmod keeps both as objects, whatever their size.
            ov_obj_t items[2];
            items[0] = int_wrap(&quo);
            items[1] = int_wrap(&rem);
            return ov_obj_new_tuple(2, items);
        }
        case OV_BINARY_OP_POWER:
            if (mpz_is_neg(zr)) {
                return ov_obj_float_binary_op(op, mpz_as_float(zl), rhs_in);
            }
            break;
        case OV_BINARY_OP_OR:
        case OV_BINARY_OP_XOR:
        case OV_BINARY_OP_AND:
        case OV_BINARY_OP_LSHIFT:
        case OV_BINARY_OP_RSHIFT:
        case OV_BINARY_OP_ADD:
        case OV_BINARY_OP_SUBTRACT:
        case OV_BINARY_OP_MULTIPLY:
            break;
        default:
            return OV_OBJ_NULL; // matrix multiplication, membership, ...
    }

    mpz_t res;
    mpz_init_zero(&res);
    bool ok;
    switch (op) {
        case OV_BINARY_OP_OR:
            ok = mpz_or_inpl(&res, zl, zr);
            break;
        case OV_BINARY_OP_XOR:
            ok = mpz_xor_inpl(&res, zl, zr);
            break;
        case OV_BINARY_OP_AND:
            ok = mpz_and_inpl(&res, zl, zr);
            break;
        case OV_BINARY_OP_LSHIFT:
            ok = mpz_shl_inpl(&res, zl, shift_count(rhs_in));
            break;
        case OV_BINARY_OP_RSHIFT:
            ok = mpz_shr_inpl(&res, zl, shift_count(rhs_in));
            break;
        case OV_BINARY_OP_ADD:
            ok = mpz_add_inpl(&res, zl, zr);
            break;
        case OV_BINARY_OP_SUBTRACT:
            ok = mpz_sub_inpl(&res, zl, zr);
            break;
        case OV_BINARY_OP_MULTIPLY:
            ok = mpz_mul_inpl(&res, zl, zr);
            break;
        default: // POWER
            ok = mpz_pow_inpl(&res, zl, zr);
            break;
    }
    check(ok);
    return int_normal(&res);
}

// ---- methods ----

ov_obj_t int_bit_length(ov_obj_t self_in) {
    ov_int_t v;
    if (small_value_maybe(self_in, &v)) {
        ov_uint_t mag = v < 0 ? 0 - (ov_uint_t)v : (ov_uint_t)v;
        return OV_OBJ_NEW_SMALL_INT(mag ? 32 - __builtin_clz(mag) : 0);
    }
    return ov_obj_int_bit_length_impl(self_in);
}

// True for "little", false for "big"; anything else is refused.
bool is_little_endian_checked(ov_obj_t byteorder) {
    if (ov_obj_equal(byteorder, OV_OBJ_NEW_QSTR(OV_QSTR_little))) {
        return true;
    }
    if (!ov_obj_equal(byteorder, OV_OBJ_NEW_QSTR(OV_QSTR_big))) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_byteorder);
    }
    return false;
}

enum { ARG_bytes_or_length, ARG_byteorder, ARG_signed };

const ov_arg_t from_bytes_args[] = {
    {OV_QSTR_bytes, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    {OV_QSTR_byteorder, OV_ARG_OBJ, {.u_rom_obj = OV_ROM_QSTR(OV_QSTR_big)}},
    {OV_QSTR_signed, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
};

// int.from_bytes(bytes, byteorder="big", *, signed=False); args[0] is the class.
ov_obj_t int_from_bytes(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args) {
    ov_arg_val_t vals[3];
    ov_arg_parse_all(n_args - 1, args + 1, kw_args, 3, from_bytes_args, vals);
    if (vals[ARG_signed].u_bool) {
        ov_raise_NotImplementedError_varg(OV_COMPRESSED_ROM_TEXT("%q=%q"), (qstr)OV_QSTR_signed, (qstr)OV_QSTR_True);
    }
    ov_obj_t bytes = vals[ARG_bytes_or_length].u_obj;
    const uint8_t *data;
    size_t len;
    if (ov_obj_is_type(bytes, &ov_type_bytes)) {
        data = (const uint8_t *)ov_obj_str_get_data(bytes, &len);
    } else {
        ov_buffer_info_t info;
        ov_get_buffer(bytes, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        data = (const uint8_t *)info.buf;
        len = info.len;
    }
    bool big_endian = !is_little_endian_checked(vals[ARG_byteorder].u_obj);
    // Most significant byte first; a value that outgrows 22 bits before the
    // next byte would leave the small range, so the big reader takes over.
    ov_uint_t value = 0;
    for (size_t k = 0; k < len; k++) {
        if (value > 0x3FFFFF) {
            return ov_obj_int_from_bytes_impl(big_endian, len, data);
        }
        value = (value << 8) | data[big_endian ? k : len - 1 - k];
    }
    return ov_obj_new_int_from_uint(value);
}

// Whether the small value v fits `len` bytes.
bool small_fits_bytes(ov_int_t v, size_t len, bool as_signed) {
    if (v == 0) {
        return true;
    }
    if (len == 0) {
        return false;
    }
    if (as_signed) {
        if (len >= 4) {
            return true;
        }
        ov_int_t half = (ov_int_t)1 << (8 * len - 1);
        return v >= -half && v < half;
    }
    if (v < 0) {
        return false;
    }
    return len >= 4 || v < ((ov_int_t)1 << (8 * len));
}

const ov_arg_t to_bytes_args[] = {
    {OV_QSTR_length, OV_ARG_INT, {.u_int = 1}},
    {OV_QSTR_byteorder, OV_ARG_OBJ, {.u_rom_obj = OV_ROM_QSTR(OV_QSTR_big)}},
    {OV_QSTR_signed, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
};

// int.to_bytes(length=1, byteorder="big", *, signed=False); args[0] is self.
ov_obj_t int_to_bytes(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args) {
    ov_arg_val_t vals[3];
    ov_arg_parse_all(n_args - 1, args + 1, kw_args, 3, to_bytes_args, vals);
    ov_obj_t self_in = args[0];
    ov_int_t length = vals[ARG_bytes_or_length].u_int;
    if (length < 0) {
        ov_raise_type(&ov_type_ValueError);
    }
    size_t len = (size_t)length;
    // Unlike from_bytes, any byte order other than "little" means big-endian.
    bool big_endian = !ov_obj_equal(vals[ARG_byteorder].u_obj, OV_OBJ_NEW_QSTR(OV_QSTR_little));
    bool as_signed = vals[ARG_signed].u_bool;
    uint8_t stack_buf[16];
    uint8_t *buf = len <= sizeof(stack_buf) ? stack_buf : m_new(uint8_t, len);
    memset(buf, 0, len);
    ov_int_t v;
    bool fits;
    if (small_value_maybe(self_in, &v)) {
        fits = small_fits_bytes(v, len, as_signed);
        if (fits) {
            if (v < 0) {
                memset(buf, 0xFF, len);
            }
            for (size_t i = 0; i < len && i < 4; i++) {
                buf[big_endian ? len - 1 - i : i] = (uint8_t)((ov_uint_t)v >> (8 * i));
            }
        }
    } else {
        fits = ov_obj_int_to_bytes_impl(self_in, big_endian, as_signed, len, buf);
    }
    if (!fits) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("value must fit in %d byte(s)"), (int)len);
    }
    ov_obj_t result = ov_obj_new_bytes(buf, len);
    if (buf != stack_buf) {
        m_free(buf);
    }
    return result;
}

OV_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);
OV_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 1, int_from_bytes);
OV_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);
const ov_obj_static_class_method_t int_from_bytes_obj = {{&ov_type_classmethod}, OV_ROM_PTR(&int_from_bytes_fun_obj)};

const ov_map_elem_t int_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_bit_length), OV_ROM_PTR(&int_bit_length_obj)},
    {OV_ROM_QSTR(OV_QSTR_from_bytes), OV_ROM_PTR(&int_from_bytes_obj)},
    {OV_ROM_QSTR(OV_QSTR_to_bytes), OV_ROM_PTR(&int_to_bytes_obj)},
};
OV_DEFINE_CONST_DICT(int_locals_dict, int_locals_dict_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_int, OV_QSTR_int, OV_TYPE_FLAG_JSON_PRINTABLE, make_new, ov_obj_int_make_new, print,
                         ov_obj_int_print, unary_op, ov_obj_int_unary_op, binary_op, ov_obj_int_binary_op, locals_dict,
                         &int_locals_dict);

// ---- construction ----

ov_obj_t ov_obj_new_int(ov_int_t value) {
    if (ov_small_int_fits(value)) {
        return OV_OBJ_NEW_SMALL_INT(value);
    }
    return ov_obj_new_int_from_ll(value);
}

ov_obj_t ov_obj_new_int_from_uint(ov_uint_t value) {
    if (value <= (ov_uint_t)OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT(value);
    }
    return ov_obj_new_int_from_ull(value);
}

ov_obj_t ov_obj_new_int_from_ll(long long value) {
    mpz_t z;
    mpz_init_zero(&z);
    check(mpz_set_from_ll(&z, value, true));
    return int_wrap(&z);
}

ov_obj_t ov_obj_new_int_from_ull(unsigned long long value) {
    mpz_t z;
    mpz_init_zero(&z);
    check(mpz_set_from_ll(&z, (long long)value, false));
    return int_wrap(&z);
}

ov_obj_t ov_obj_new_int_from_float(ov_float_t value) {
    if (isnan(value)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %s to int"), "NaN");
    }
    if (isinf(value)) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("can't convert %s to int"), "inf");
    }
    if (fabsf(value) < 1073741824.0f || value == -1073741824.0f) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)value); // the cast truncates toward zero
    }
    mpz_t z;
    mpz_init_zero(&z);
    check(mpz_set_from_float(&z, value));
    return int_wrap(&z);
}

ov_obj_t ov_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base) {
    mpz_t z;
    mpz_init_zero(&z);
    size_t consumed;
    check(mpz_set_from_str(&z, *str, len, neg, base, &consumed));
    *str += consumed;
    return int_wrap(&z);
}

ov_obj_int_t *ov_obj_int_new_mpz() {
    ov_obj_int_t *o = ov_obj_malloc(ov_obj_int_t, &ov_type_int);
    mpz_init_zero(&o->mpz);
    return o;
}

// ---- machine-word and float views ----

ov_int_t ov_obj_int_get_checked(ov_obj_t self_in) {
    ov_int_t v;
    if (small_value_maybe(self_in, &v)) {
        return v;
    }
    intptr_t value;
    if (!mpz_as_int_checked(big_mpz(self_in), &value)) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("overflow converting long int to machine word"));
    }
    return value;
}

ov_int_t ov_obj_int_get_truncated(ov_obj_t self_in) {
    ov_int_t v;
    if (small_value_maybe(self_in, &v)) {
        return v;
    }
    return mpz_hash(big_mpz(self_in));
}

int ov_obj_int_sign(ov_obj_t self_in) {
    ov_int_t v;
    if (small_value_maybe(self_in, &v)) {
        return v < 0 ? -1 : v > 0 ? 1 : 0;
    }
    const mpz_t *z = big_mpz(self_in);
    return mpz_is_zero(z) ? 0 : mpz_is_neg(z) ? -1 : 1;
}

ov_float_t ov_obj_int_as_float_impl(ov_obj_t self_in) {
    ov_int_t v;
    if (small_value_maybe(self_in, &v)) {
        return (ov_float_t)v;
    }
    return mpz_as_float(big_mpz(self_in));
}

// ---- digit text ----

size_t ov_int_format_size(size_t num_bits, int base, const char *prefix, char comma) {
    // floor(log2(b)) for b = 1 to 16: digits of a num_bits number, rounded
    // down; the three spare bytes take the sign, the NUL and the rounding.
    static constexpr uint8_t log_base2_floor[16] = {0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4};
    if (base < 2 || base > 16) {
        ov_fatal("int: format base out of range");
    }
    size_t digits = num_bits / log_base2_floor[base - 1];
    size_t separators = comma ? (digits + 1) / (base == 10 ? 3 : 4) : 0;
    return digits + separators + (prefix ? strlen(prefix) : 0) + 3;
}

char *ov_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ov_obj_t self_in, int base,
                           const char *prefix, char base_char, char comma) {
    ov_int_t v;
    bool is_small = small_value_maybe(self_in, &v);
    size_t needed = ov_int_format_size(is_small ? 32 : big_mpz(self_in)->len * MPZ_DIG_SIZE, base, prefix, comma);
    if (needed > *buf_size) {
        *buf = m_new(char, needed);
        *buf_size = needed;
    }
    char *b = *buf;
    if (!is_small) {
        mpz_t view = *big_mpz(self_in); // keeps the digits reachable meanwhile
        size_t n = mpz_as_str_inpl(&view, (unsigned)base, prefix, base_char, comma, b);
        if (n == 0) {
            raise_no_memory();
        }
        *fmt_size = n;
        return b;
    }
    // Built backwards from the end of the buffer.
    char *end = b + *buf_size - 1;
    char *p = end;
    *p = '\0';
    ov_uint_t mag = v < 0 ? 0 - (ov_uint_t)v : (ov_uint_t)v;
    unsigned group = base == 10 ? 3 : 4;
    unsigned written = 0;
    do {
        if (comma && written > 0 && written % group == 0) {
            *--p = comma;
        }
        *--p = digit_char((unsigned)(mag % (ov_uint_t)base), base_char);
        mag /= (ov_uint_t)base;
        written++;
    } while (mag != 0);
    if (prefix) {
        size_t plen = strlen(prefix);
        p -= plen;
        memcpy(p, prefix, plen);
    }
    if (v < 0) {
        *--p = '-';
    }
    *fmt_size = (size_t)(end - p);
    return p;
}

void ov_obj_int_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t kind) {
    (void)kind;
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t len;
    const char *text = ov_obj_int_formatted(&buf, &buf_size, &len, self_in, 10, nullptr, 'a', 0);
    print->print_strn(print->data, text, len);
    if (buf != stack_buf) {
        m_free(buf);
    }
}

// ---- the int() constructor ----

ov_obj_t ov_obj_int_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    (void)type;
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 2, false));
    if (n_args == 0) {
        return OV_OBJ_NEW_SMALL_INT(0);
    }
    if (n_args == 1) {
        ov_obj_t x = args[0];
        // Ints, bools and classes with __int__ answer for themselves.
        ov_obj_t i = ov_unary_op(OV_UNARY_OP_INT_MAYBE, x);
        if (i != OV_OBJ_NULL) {
            return i;
        }
        const char *data;
        size_t len;
        if (text_data_maybe(x, &data, &len)) {
            return parse_int_text(data, len, 10);
        }
        if (ov_obj_is_float(x)) {
            return ov_obj_new_int_from_float(ov_obj_float_get(x));
        }
        ov_raise_TypeError_int_conversion(x);
    }
    size_t len;
    const char *data = ov_obj_str_get_data(args[0], &len);
    return parse_int_text(data, len, (int)ov_obj_get_int(args[1]));
}

// ---- operator slots ----

ov_obj_t ov_obj_int_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    ov_int_t v;
    if (small_value_maybe(self_in, &v)) {
        // The runtime answers these itself; other callers may still ask.
        switch (op) {
            case OV_UNARY_OP_BOOL:
                return ov_obj_new_bool(v != 0);
            case OV_UNARY_OP_HASH:
            case OV_UNARY_OP_POSITIVE:
            case OV_UNARY_OP_INT_MAYBE:
                return OV_OBJ_NEW_SMALL_INT(v);
            case OV_UNARY_OP_INVERT:
                return OV_OBJ_NEW_SMALL_INT(~v);
            case OV_UNARY_OP_ABS:
                return v >= 0 ? OV_OBJ_NEW_SMALL_INT(v) : ov_obj_new_int(-v);
            case OV_UNARY_OP_NEGATIVE:
                return ov_obj_new_int(-v);
            default:
                return OV_OBJ_NULL;
        }
    }
    mpz_t z = *big_mpz(self_in); // a view: keeps the digits reachable
    mpz_t res;
    mpz_init_zero(&res);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(!mpz_is_zero(&z));
        case OV_UNARY_OP_HASH:
            // The low 31 bits of the value, sign-extended.
            return OV_OBJ_NEW_SMALL_INT(mpz_hash(&z));
        case OV_UNARY_OP_POSITIVE:
        case OV_UNARY_OP_INT_MAYBE:
            return self_in;
        case OV_UNARY_OP_ABS:
            if (!mpz_is_neg(&z)) {
                return self_in;
            }
            check(mpz_abs_inpl(&res, &z));
            break;
        case OV_UNARY_OP_NEGATIVE:
            check(mpz_neg_inpl(&res, &z));
            break;
        case OV_UNARY_OP_INVERT:
            check(mpz_not_inpl(&res, &z));
            break;
        default:
            return OV_OBJ_NULL;
    }
    // -(2**30) is the smallest small integer: every result takes its normal
    // form, so code that accepts only small integers (packers, indices)
    // sees the same value as the literal.
    return int_normal(&res);
}

ov_obj_t ov_obj_int_binary_op(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in) {
    if (is_reversed(op)) {
        // The runtime asks a reflected operator only after the other
        // operand's type gave up (a bool, say): it is the plain operator with
        // the operands swapped. Matrix multiplication stays unsupported both
        // ways, or the two would hand it to each other for ever.
        if (ov_obj_is_int(rhs_in)) {
            if (op == OV_BINARY_OP_REVERSE_MAT_MULTIPLY) {
                return OV_OBJ_NULL;
            }
            return ov_binary_op(unreversed(op), rhs_in, lhs_in);
        }
        return ov_obj_int_binary_op_extra_cases(op, lhs_in, rhs_in);
    }
    if (op >= OV_BINARY_OP_INPLACE_OR && op <= OV_BINARY_OP_INPLACE_POWER) {
        op = (ov_binary_op_t)(op + (OV_BINARY_OP_OR - OV_BINARY_OP_INPLACE_OR));
    }
    if (ov_obj_is_int(rhs_in)) {
        return int_int_binary_op(op, lhs_in, rhs_in);
    }
    if (ov_obj_is_float(rhs_in)) {
        return ov_obj_float_binary_op(op, ov_obj_int_as_float_impl(lhs_in), rhs_in);
    }
    if (ov_obj_is_type(rhs_in, &ov_type_complex)) {
        return ov_obj_complex_binary_op(op, ov_obj_int_as_float_impl(lhs_in), 0, rhs_in);
    }
    return ov_obj_int_binary_op_extra_cases(op, lhs_in, rhs_in);
}

ov_obj_t ov_obj_int_binary_op_extra_cases(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in) {
    if (ov_obj_is_bool(rhs_in)) {
        // A bool takes part as 0 or 1, in every arithmetic operator and comparison.
        if (op == OV_BINARY_OP_IN || op == OV_BINARY_OP_IS || op == OV_BINARY_OP_EXCEPTION_MATCH ||
            op == OV_BINARY_OP_CONTAINS || op == OV_BINARY_OP_MAT_MULTIPLY || op == OV_BINARY_OP_INPLACE_MAT_MULTIPLY ||
            op == OV_BINARY_OP_REVERSE_MAT_MULTIPLY || op > OV_BINARY_OP_REVERSE_POWER) {
            return OV_OBJ_NULL;
        }
        ov_obj_t value = OV_OBJ_NEW_SMALL_INT(rhs_in == ov_const_true);
        if (is_reversed(op)) {
            return ov_binary_op(unreversed(op), value, lhs_in);
        }
        return ov_binary_op(op, lhs_in, value);
    }
    if ((op == OV_BINARY_OP_MULTIPLY || op == OV_BINARY_OP_INPLACE_MULTIPLY) && is_repeatable(rhs_in)) {
        return ov_binary_op(OV_BINARY_OP_MULTIPLY, rhs_in, lhs_in);
    }
    return OV_OBJ_NULL;
}

// ---- the big-integer halves of the methods ----

ov_obj_t ov_obj_int_from_bytes_impl(bool big_endian, size_t len, const uint8_t *buf) {
    mpz_t z;
    mpz_init_zero(&z);
    check(mpz_set_from_bytes(&z, big_endian, len, buf));
    return int_normal(&z);
}

bool ov_obj_int_to_bytes_impl(ov_obj_t self_in, bool big_endian, bool as_signed, size_t len, uint8_t *buf) {
    int_view_t view;
    int_view_init(&view, self_in);
    return mpz_as_bytes(&view.z, big_endian, as_signed, len, buf);
}

ov_obj_t ov_obj_int_bit_length_impl(ov_obj_t self_in) {
    int_view_t view;
    int_view_init(&view, self_in);
    return ov_obj_new_int_from_uint(mpz_bit_length(&view.z));
}
