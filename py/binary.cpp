// Binary value codecs: sizes and alignments of the typecodes, element reads
// and writes in native layout, packed values in either byte order, and the
// IEEE half-precision conversion.
#include "py/binary.h"

#include <string.h>

#include "py/objint.h"
#include "py/runtime.h"

namespace {

bool is_signed_code(char code) {
    return code == 'b' || code == 'h' || code == 'i' || code == 'l' || code == 'q';
}

// An int from a 64-bit value: small when it fits.
ov_obj_t int_from_64(long long v, bool is_signed) {
    if (is_signed) {
        if (v >= OV_SMALL_INT_MIN && v <= OV_SMALL_INT_MAX) {
            return OV_OBJ_NEW_SMALL_INT((ov_int_t)v);
        }
        return ov_obj_new_int_from_ll(v);
    }
    unsigned long long u = (unsigned long long)v;
    if (u <= (unsigned long long)OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)u);
    }
    return ov_obj_new_int_from_ull(u);
}

ov_obj_t float_from_bits(uint32_t bits) {
    ov_float_t f;
    memcpy(&f, &bits, sizeof(f));
    return ov_obj_new_float(f);
}

uint32_t float_bits(ov_float_t f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

ov_obj_t float_from_double_bits(uint64_t bits) {
    double d;
    memcpy(&d, &bits, sizeof(d));
    return ov_obj_new_float((ov_float_t)d);
}

uint64_t double_bits(ov_float_t f) {
    double d = f;
    uint64_t bits;
    memcpy(&bits, &d, sizeof(bits));
    return bits;
}

[[noreturn]] void raise_does_not_fit(size_t size) {
    ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("value must fit in %d byte(s)"), (int)size);
}

// The range of an element of size bytes: -2^(8 size - 1) <= v < 2^(8 size - 1)
// signed, 0 <= v < 2^(8 size) unsigned; a machine word always fits 4 bytes
// or more except when negative and unsigned.
void check_fits(ov_int_t v, size_t size, bool is_signed) {
    if (is_signed) {
        if (size >= sizeof(ov_int_t)) {
            return;
        }
        ov_int_t edge = (ov_int_t)1 << (8 * size - 1);
        if (-edge <= v && v < edge) {
            return;
        }
    } else if (v >= 0) {
        if (size >= sizeof(ov_int_t) || (ov_uint_t)v < ((ov_uint_t)1 << (8 * size))) {
            return;
        }
    }
    raise_does_not_fit(size);
}

// Writes an integer value of an integer typecode. Big integers are checked
// before anything is stored, so a value that does not fit leaves the
// destination untouched.
void store_int(size_t size, bool is_signed, bool big_endian, uint8_t *dest, ov_obj_t val_in) {
    if (ov_obj_is_type(val_in, &ov_type_int)) {
        uint8_t buf[8];
        if (!ov_obj_int_to_bytes_impl(val_in, big_endian, is_signed, size, buf)) {
            raise_does_not_fit(size);
        }
        memcpy(dest, buf, size);
        return;
    }
    ov_int_t v = ov_obj_get_int(val_in);
    check_fits(v, size, is_signed);
    if (size == 8) {
        memset(dest, v < 0 ? 0xff : 0x00, 8);
        ov_binary_set_int(4, big_endian, dest + (big_endian ? 4 : 0), (ov_uint_t)v);
    } else {
        ov_binary_set_int(size, big_endian, dest, (ov_uint_t)v);
    }
}

// binary16: sign, 5 exponent bits (bias 15), 10 mantissa bits.
uint32_t half_to_float_bits(uint16_t half) {
    uint32_t sign = half >> 15;
    uint32_t b = (half >> 10) & 0x1f;
    uint32_t m = half & 0x3ff;
    uint32_t e;
    if (b == 31) {
        e = 255; // infinity or NaN, mantissa kept
    } else if (b == 0) {
        if (m == 0) {
            e = 0;
        } else {
            // A subnormal half is a normal float: move the leading 1 out of
            // the field.
            e = 112;
            while (!(m & 0x200)) {
                m <<= 1;
                e--;
            }
            m = (m << 1) & 0x3ff;
        }
    } else {
        e = b + 112;
    }
    return sign << 31 | e << 23 | m << 13;
}

uint16_t float_bits_to_half(uint32_t bits) {
    uint32_t sign = bits >> 31;
    uint32_t e = (bits >> 23) & 0xff;
    // Rounded half up at bit 12. A mantissa that rounds to 0x400 carries into
    // the exponent: it is added to the exponent field, never or-ed into it.
    uint32_t m = ((bits >> 13) & 0x3ff) + ((bits >> 12) & 1);
    uint32_t exp;
    if (e == 255) {
        exp = 31; // infinity or NaN, mantissa kept
        m = (bits >> 13) & 0x3ff;
    } else if (e < 113) {
        // Below 2^-14 the half is subnormal, in units of 2^-24: the whole
        // 24-bit significand is shifted and rounded half up once (rounding
        // at bit 12 first would round twice). Below 2^-25 that gives 0; a
        // carry to 0x400 is the smallest normal half.
        exp = 0;
        uint32_t full = (bits & 0x7fffff) | 0x800000;
        uint32_t shift = 126 - e;
        m = shift > 25 ? 0 : (full + (1u << (shift - 1))) >> shift;
    } else if (e < 143) {
        exp = e - 112; // 2^-14 up to 65504
    } else {
        exp = 31; // beyond the half range: infinity
        m = 0;
    }
    return (uint16_t)(sign << 15 | ((exp << 10) + m));
}

} // namespace

size_t ov_binary_get_size(char struct_type, char val_type, size_t *palign) {
    size_t size = 0;
    switch (val_type) {
        case OV_BYTEARRAY_TYPECODE:
            if (struct_type == '@') {
                size = 1;
            }
            break;
        case 'b':
        case 'B':
        case 'x':
            size = 1;
            break;
        case 'h':
        case 'H':
        case 'e':
            size = 2;
            break;
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'f':
            size = 4;
            break;
        case 'q':
        case 'Q':
        case 'd':
            size = 8;
            break;
        default:
            break;
    }
    if (size == 0 || (struct_type != '@' && struct_type != '<' && struct_type != '>')) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("bad typecode"));
    }
    if (palign) {
        *palign = struct_type == '@' ? size : 1;
    }
    return size;
}

ov_obj_t ov_binary_get_val_array(char typecode, const void *p, size_t index) {
    size_t size = ov_binary_get_size('@', typecode, nullptr);
    const uint8_t *src = (const uint8_t *)p + index * size;
    switch (typecode) {
        case 'f':
            return float_from_bits((uint32_t)ov_binary_get_int(4, false, false, src));
        case 'd':
            return float_from_double_bits((uint64_t)ov_binary_get_int(8, false, false, src));
        default: {
            bool is_signed = is_signed_code(typecode);
            return int_from_64(ov_binary_get_int(size, is_signed, false, src), is_signed);
        }
    }
}

void ov_binary_set_val_array(char typecode, void *p, size_t index, ov_obj_t val_in) {
    size_t size = ov_binary_get_size('@', typecode, nullptr);
    uint8_t *dest = (uint8_t *)p + index * size;
    switch (typecode) {
        case 'f':
            ov_binary_set_int(4, false, dest, float_bits(ov_obj_get_float(val_in)));
            break;
        case 'd': {
            uint64_t bits = double_bits(ov_obj_get_float(val_in));
            memcpy(dest, &bits, 8);
            break;
        }
        default:
            store_int(size, is_signed_code(typecode), false, dest, val_in);
            break;
    }
}

void ov_binary_set_val_array_from_int(char typecode, void *p, size_t index, ov_int_t val) {
    size_t size = ov_binary_get_size('@', typecode, nullptr);
    uint8_t *dest = (uint8_t *)p + index * size;
    switch (typecode) {
        case 'f':
            ov_binary_set_int(4, false, dest, float_bits((ov_float_t)val));
            break;
        case 'd': {
            uint64_t bits = double_bits((ov_float_t)val);
            memcpy(dest, &bits, 8);
            break;
        }
        default:
            if (size == 8) {
                int64_t wide = val;
                memcpy(dest, &wide, 8);
            } else {
                ov_binary_set_int(size, false, dest, (ov_uint_t)val);
            }
            break;
    }
}

ov_obj_t ov_binary_get_val(char struct_type, char val_type, const uint8_t *p_base, const uint8_t **ptr) {
    size_t align;
    size_t size = ov_binary_get_size(struct_type, val_type, &align);
    if (struct_type == '@') {
        size_t offset = (size_t)(*ptr - p_base);
        *ptr += (align - offset % align) % align;
    }
    const uint8_t *p = *ptr;
    *ptr += size;
    bool big_endian = struct_type == '>';
    switch (val_type) {
        case 'e':
            return float_from_bits(half_to_float_bits((uint16_t)ov_binary_get_int(2, false, big_endian, p)));
        case 'f':
            return float_from_bits((uint32_t)ov_binary_get_int(4, false, big_endian, p));
        case 'd':
            return float_from_double_bits((uint64_t)ov_binary_get_int(8, false, big_endian, p));
        default: {
            bool is_signed = is_signed_code(val_type);
            return int_from_64(ov_binary_get_int(size, is_signed, big_endian, p), is_signed);
        }
    }
}

void ov_binary_set_val(char struct_type, char val_type, ov_obj_t val_in, uint8_t *p_base, uint8_t **ptr) {
    size_t align;
    size_t size = ov_binary_get_size(struct_type, val_type, &align);
    if (struct_type == '@') {
        size_t offset = (size_t)(*ptr - p_base);
        *ptr += (align - offset % align) % align;
    }
    uint8_t *p = *ptr;
    *ptr += size;
    bool big_endian = struct_type == '>';
    switch (val_type) {
        case 'e':
            ov_binary_set_int(2, big_endian, p, float_bits_to_half(float_bits(ov_obj_get_float(val_in))));
            break;
        case 'f':
            ov_binary_set_int(4, big_endian, p, float_bits(ov_obj_get_float(val_in)));
            break;
        case 'd': {
            // Two 32-bit halves, the more significant first when big-endian.
            uint64_t bits = double_bits(ov_obj_get_float(val_in));
            ov_uint_t hi = (ov_uint_t)(bits >> 32);
            ov_uint_t lo = (ov_uint_t)bits;
            ov_binary_set_int(4, big_endian, p, big_endian ? hi : lo);
            ov_binary_set_int(4, big_endian, p + 4, big_endian ? lo : hi);
            break;
        }
        default:
            store_int(size, is_signed_code(val_type), big_endian, p, val_in);
            break;
    }
}

long long ov_binary_get_int(size_t size, bool is_signed, bool big_endian, const uint8_t *src) {
    // Walk from the most significant byte.
    int delta = 1;
    if (!big_endian) {
        delta = -1;
        src += size - 1;
    }
    unsigned long long val = 0;
    if (is_signed && size > 0 && (*src & 0x80)) {
        val = ~0ull;
    }
    for (size_t i = 0; i < size; i++) {
        val = (val << 8) | *src;
        src += delta;
    }
    return (long long)val;
}

void ov_binary_set_int(size_t size, bool big_endian, uint8_t *dest, ov_uint_t val) {
    for (size_t i = 0; i < size; i++) {
        uint8_t b = i < sizeof(val) ? (uint8_t)(val >> (8 * i)) : 0;
        dest[big_endian ? size - 1 - i : i] = b;
    }
}
