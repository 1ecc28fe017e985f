// Integer, float and complex parsing with the literal rules of the language:
// base prefixes, underscores, single-precision decimal conversion.
#include "py/parsenum.h"

#include <math.h>
#include <string.h>

#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// Errors found in a literal are syntax errors at the token that holds it.
OV_NORETURN void raise_exc(ov_obj_t exc, ov_lexer_t *lex) {
    // With a lexer present, the finished exception is relabelled in place, so the message built by
    // the caller is kept while its class becomes SyntaxError.
    if (lex != nullptr) {
        ((ov_obj_base_t *)OV_OBJ_TO_PTR(exc))->type = &ov_type_SyntaxError;
        ov_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, 0);
    }
    nlr_raise(exc);
}

// The cast keeps a char above 0x7f from turning negative where char is signed.
bool is_space(char c) { return unichar_isspace((uint8_t)c); }

const char *skip_space(const char *str, const char *top) {
    while (str < top && is_space(*str)) {
        str++;
    }
    return str;
}

// Setting bit 0x20 folds only the input to lower case, so word must be given in lower case. This
// is a prefix test: "info" matches "inf", and the caller has to reject what is left over.
bool match_nocase(const char *str, const char *top, const char *word) {
    size_t n = strlen(word);
    if ((size_t)(top - str) < n) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if ((str[i] | 0x20) != word[i]) {
            return false;
        }
    }
    return true;
}

// Mantissa digits stop accumulating above this, so that mantissa * 10 + 9
// still fits 32 bits.
constexpr uint32_t mantissa_max = 429496727;
// The last step gives at most 107374180 * 10 + 9 = 1073741809, which is below 2^30, so the
// exponent can still be negated and adjusted as an int32_t.
constexpr uint32_t exponent_max = 107374180;

enum { PART_INT, PART_FRAC, PART_EXP };

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Also used with base 1, where '0' is the only digit accepted.
bool digit_of(char c, int base) {
    unsigned d;
    if (c >= '0' && c <= '9') {
        d = (unsigned)(c - '0');
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
        d = (unsigned)((c | 0x20) - 'a' + 10);
    } else {
        return false;
    }
    return d < (unsigned)base;
}

// The decimal reader: digits, an optional fraction and exponent, with
// underscores skipped. Fails on a dangling exponent marker and when no
// mantissa digit was seen. Digits beyond the mantissa's reach are truncated.
bool parse_float_internal(const char **str_in, const char *top, ov_float_t *result) {
    const char *str = *str_in;
    uint32_t mantissa = 0;
    int32_t exp_adj = 0;
    uint32_t pending_int_zeros = 0;
    uint32_t pending_frac_zeros = 0;
    int part = PART_INT;
    uint32_t exp_val = 0;
    bool exp_neg = false;
    bool had_digit = false;
    for (; str < top; str++) {
        char c = *str;
        // The subtraction is unsigned, so characters below '0' wrap to huge values and the single
        // test d <= 9 covers both ends.
        uint32_t d = (uint32_t)(uint8_t)c - '0';
        if (d <= 9) {
            if (part == PART_EXP) {
                // Further exponent digits are dropped once the limit is passed; the value is by
                // then far outside the float range.
                if (exp_val <= exponent_max) {
                    exp_val = exp_val * 10 + d;
                }
                continue;
            }
            had_digit = true;
            // Zeros are held back until a nonzero digit follows, so "1500" stays mantissa 15 with
            // two pending zeros instead of using up mantissa range. Once the mantissa is full,
            // every further digit is counted the same way, whatever its value.
            if (d == 0 || mantissa > mantissa_max) {
                if (part == PART_INT) {
                    pending_int_zeros++;
                } else {
                    pending_frac_zeros++;
                }
                continue;
            }
            // Integer zeros must be settled before fraction zeros, in reading order. For "120.05"
            // the 5 finds mantissa 12 with one zero of each kind: 120, then 1200 with exp_adj -1,
            // then 12005 with exp_adj -2.
            for (; pending_int_zeros > 0; pending_int_zeros--) {
                if (mantissa <= mantissa_max) {
                    mantissa *= 10;
                } else {
                    exp_adj += 1;
                }
            }
            // Fraction zeros that no longer fit are dropped without touching exp_adj, because a
            // truncated fraction digit does not scale the value.
            for (; pending_frac_zeros > 0; pending_frac_zeros--) {
                if (mantissa <= mantissa_max) {
                    mantissa *= 10;
                    exp_adj -= 1;
                }
            }
            if (mantissa <= mantissa_max) {
                mantissa = mantissa * 10 + d;
                if (part == PART_FRAC) {
                    exp_adj -= 1;
                }
            } else if (part == PART_INT) {
                exp_adj += 1;
            }
        } else if (part == PART_INT && c == '.') {
            part = PART_FRAC;
        } else if (part != PART_EXP && (c | 0x20) == 'e') {
            part = PART_EXP;
            if (str + 1 < top && (str[1] == '+' || str[1] == '-')) {
                exp_neg = str[1] == '-';
                str++;
            }
            if (str + 1 >= top) {
                return false; // "1e" and "1e+" have no exponent
            }
        } else if (c == '_') {
            // Only between two digits.
            if (str == *str_in || !is_digit(str[-1]) || str + 1 >= top || !is_digit(str[1])) {
                return false;
            }
        } else {
            break;
        }
    }
    // Catches an exponent marker followed by something other than a digit, as in "1ex", where the
    // loop stops right after the e.
    if (!had_digit || (part == PART_EXP && !is_digit(str[-1]))) {
        return false;
    }
    *str_in = str;

    // Integer zeros still pending become powers of ten, while trailing fraction zeros, as in
    // "2.50", change nothing and are ignored.
    int32_t dec_exp = (int32_t)pending_int_zeros + exp_adj + (exp_neg ? -(int32_t)exp_val : (int32_t)exp_val);
    ov_float_t f = (ov_float_t)mantissa;
    // Zero has to leave here: its exponent field is 0, and adding dec_exp to that field would turn
    // "0e5" into a nonzero number.
    if (mantissa == 0 || dec_exp == 0) {
        *result = f;
        return true;
    }
    // f * 10^e = (f * 2^e) * 5^e: the power of two goes into the exponent field.
    uint32_t bits;
    memcpy(&bits, &f, sizeof(bits));
    int32_t field = (int32_t)((bits >> 23) & 0xff) + dec_exp;
    // Scaling by two alone already leaves the normal range, and the factor 5^dec_exp pushes
    // further the same way, so the result is infinity or zero.
    if (field < 1 || field > 254) {
        *result = dec_exp > 0 ? (ov_float_t)INFINITY : (ov_float_t)0;
        return true;
    }
    bits = (bits & ~(0xffu << 23)) | ((uint32_t)field << 23);
    memcpy(&f, &bits, sizeof(f));
    // Dividing by an exact power rounds once, whereas a negative power of five is itself inexact.
    // For "1.5", 15 becomes 7.5 through the exponent field, then 7.5 / 5 = 1.5.
    if (dec_exp >= -10 && dec_exp <= -1) {
        // 5^1 .. 5^10 are exact in single precision.
        f /= powf(5.0f, (ov_float_t)-dec_exp);
    } else {
        f *= powf(5.0f, (ov_float_t)dec_exp);
    }
    *result = f;
    return true;
}

} // namespace

// A prefix is skipped only if it agrees with the base. In base 16, "0b1" keeps its b as a digit
// and reads as 177. With base 0 and a plain leading zero the base becomes 1, so "00" passes and
// "012" stops at the 1.
size_t ov_parse_num_base(const char *str, size_t len, int *base) {
    const char *p = str;
    if (len >= 2 && p[0] == '0') {
        char c = (char)(p[1] | 0x20);
        int selected = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 0;
        if (selected != 0) {
            if (*base == 0 || *base == selected) {
                *base = selected;
                return 2;
            }
        } else if (*base == 0) {
            // A leading zero without a prefix: only zeros are allowed.
            *base = 1;
        }
        return 0;
    }
    if (*base == 0) {
        *base = 10;
    }
    return 0;
}

// Reads digits into a machine word and hands over to big integers only on overflow. The digit loop
// merely stops at a bad character; the check after it raises the error, since str has then not
// reached top.
ov_obj_t ov_parse_num_integer(const char *str_in, size_t len, int base, ov_lexer_t *lex) {
    const char *str = str_in;
    const char *top = str + len;
    if (base != 0 && (base < 2 || base > 36)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), OV_QSTR_base, 2, 36);
    }
    str = skip_space(str, top);
    bool neg = false;
    if (str < top) {
        if (*str == '+') {
            str++;
        } else if (*str == '-') {
            str++;
            neg = true;
        }
    }
    const char *digits_start = str;
    str += ov_parse_num_base(str, (size_t)(top - str), &base);
    const char *digits = str;
    ov_int_t value = 0;
    bool had_digit = false;
    ov_obj_t result = OV_OBJ_NULL;
    const bool prefixed = str != digits_start;
    for (; str < top; str++) {
        char c = *str;
        if (c == '_') {
            // Only between two digits, or between a base prefix and a digit.
            bool after = str > digits ? digit_of(str[-1], base) : prefixed;
            if (!after || str + 1 >= top || !digit_of(str[1], base)) {
                break;
            }
            continue;
        }
        unsigned dig;
        if (c >= '0' && c <= '9') {
            dig = (unsigned)(c - '0');
        } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
            dig = (unsigned)((c | 0x20) - 'a' + 10);
        } else {
            break;
        }
        if (dig >= (unsigned)base) {
            break;
        }
        had_digit = true;
        // Small integers stay below 2^30; beyond that the big-integer reader
        // starts again from the first digit.
        if (value > (((ov_int_t)1 << 30) - 1 - (ov_int_t)dig) / base) {
            const char *p = digits;
            result = ov_obj_new_int_from_str_len(&p, (size_t)(top - digits), neg, (unsigned)base);
            // -2^30, read with its sign (as the loader reads constants), is
            // the smallest small integer, the form every operation gives it.
            intptr_t fits;
            if (mpz_as_int_checked(&((ov_obj_int_t *)OV_OBJ_TO_PTR(result))->mpz, &fits) && ov_small_int_fits(fits)) {
                result = OV_OBJ_NEW_SMALL_INT(fits);
            }
            str = p;
            break;
        }
        value = value * base + dig;
    }
    if (result == OV_OBJ_NULL) {
        result = OV_OBJ_NEW_SMALL_INT(neg ? -value : value);
    }
    str = skip_space(str, top);
    if (!had_digit || str != top) {
        // Base 1 can only come from the leading-zero rule, as callers may not pass it, so the
        // message reports the 0 that was asked for.
        ov_obj_t exc = ov_obj_new_exception_msg_varg(&ov_type_ValueError,
                                                     OV_COMPRESSED_ROM_TEXT("invalid syntax for integer with base %d"),
                                                     base == 1 ? 0 : base);
        raise_exc(exc, lex);
    }
    return result;
}

// Each pass reads one signed term. With force_complex, "1+2j" stores 1 as real in the first pass
// and returns from the second with 2 as the imaginary part; a second term without j fails.
ov_obj_t ov_parse_num_decimal(const char *str_in, size_t len, bool allow_imag, bool force_complex, ov_lexer_t *lex) {
    const char *str = str_in;
    const char *top = str + len;
    ov_float_t real = 0;
    bool have_real = false;
    for (;;) {
        str = skip_space(str, top);
        bool neg = false;
        if (str < top && (*str == '+' || *str == '-')) {
            neg = *str == '-';
            str++;
        }
        const char *start = str;
        ov_float_t value;
        bool imag = false;
        if (match_nocase(str, top, "inf")) {
            value = (ov_float_t)INFINITY;
            str += match_nocase(str, top, "infinity") ? 8 : 3;
        } else if (match_nocase(str, top, "nan")) {
            uint32_t bits = 0x7fc00000;
            memcpy(&value, &bits, sizeof(value));
            str += 3;
        } else if (str < top && allow_imag && (*str | 0x20) == 'j') {
            // str is not moved here, so that the shared suffix test below consumes the j and sets
            // imag.
            value = 1; // a lone j
        } else if (!parse_float_internal(&str, top, &value)) {
            goto fail;
        }
        if (allow_imag && str < top && (*str | 0x20) == 'j') {
            str++;
            imag = true;
        }
        // The sign is applied to the float rather than the digits, so "-0.0" keeps its negative
        // zero.
        if (neg) {
            value = -value;
        }
        if (str == start) {
            goto fail;
        }
        str = skip_space(str, top);
        if (str < top) {
            // Text may remain only after a first, real term, so "2j+1" is refused.
            if (force_complex && !have_real && !imag) {
                real = value;
                have_real = true;
                continue;
            }
            goto fail;
        }
        if (have_real && !imag) {
            goto fail;
        }
        if (imag) {
            return ov_obj_new_complex(real, value);
        }
        if (force_complex) {
            return ov_obj_new_complex(value, 0);
        }
        return ov_obj_new_float(value);
    }
fail:
    raise_exc(ov_obj_new_exception_msg(&ov_type_ValueError, OV_COMPRESSED_ROM_TEXT("invalid syntax for number")),
              lex);
}
