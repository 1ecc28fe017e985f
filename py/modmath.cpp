// The math module: single-precision wrappers over the C library's float
// functions, with the domain checks Python programs expect.
#include <math.h>
#include <string.h>

#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

[[noreturn]] void math_domain_error() { ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("math domain error")); }

uint32_t float_bits(ov_float_t f) {
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    return b;
}

ov_float_t bits_float(uint32_t b) {
    ov_float_t f;
    memcpy(&f, &b, sizeof(f));
    return f;
}

ov_float_t arg(ov_obj_t o) { return ov_obj_get_float(o); }
ov_obj_t result(ov_float_t f) { return ov_obj_new_float(f); }

// One-argument functions that are the library function alone.
#define MATH_FUN_1(name, fn)                                  \
    ov_obj_t math_##name(ov_obj_t x) { return result(fn(arg(x))); } \
    OV_DEFINE_CONST_FUN_OBJ_1(math_##name##_obj, math_##name);

MATH_FUN_1(exp, expf)
MATH_FUN_1(cos, cosf)
MATH_FUN_1(sin, sinf)
MATH_FUN_1(tan, tanf)
MATH_FUN_1(acos, acosf)
MATH_FUN_1(asin, asinf)
MATH_FUN_1(atan, atanf)

ov_obj_t math_sqrt(ov_obj_t x_in) {
    ov_float_t x = arg(x_in);
    if (x < 0) {
        math_domain_error();
    }
    return result(sqrtf(x));
}
OV_DEFINE_CONST_FUN_OBJ_1(math_sqrt_obj, math_sqrt);

ov_obj_t math_pow(ov_obj_t x, ov_obj_t y) { return result(powf(arg(x), arg(y))); }
OV_DEFINE_CONST_FUN_OBJ_2(math_pow_obj, math_pow);

ov_obj_t math_atan2(ov_obj_t y, ov_obj_t x) { return result(atan2f(arg(y), arg(x))); }
OV_DEFINE_CONST_FUN_OBJ_2(math_atan2_obj, math_atan2);

ov_obj_t math_fmod(ov_obj_t x, ov_obj_t y) { return result(fmodf(arg(x), arg(y))); }
OV_DEFINE_CONST_FUN_OBJ_2(math_fmod_obj, math_fmod);

ov_obj_t math_log(size_t n_args, const ov_obj_t *args) {
    ov_float_t x = arg(args[0]);
    if (x <= 0) {
        math_domain_error();
    }
    ov_float_t l = logf(x);
    if (n_args == 1) {
        return result(l);
    }
    ov_float_t base = arg(args[1]);
    if (base <= 0 || base == 1) {
        math_domain_error();
    }
    return result(l / logf(base));
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(math_log_obj, 1, 2, math_log);

// ceil, floor and trunc give integers: NaN and the infinities raise the
// integer conversion's errors.
ov_obj_t math_ceil(ov_obj_t x) { return ov_obj_new_int_from_float(ceilf(arg(x))); }
OV_DEFINE_CONST_FUN_OBJ_1(math_ceil_obj, math_ceil);
ov_obj_t math_floor(ov_obj_t x) { return ov_obj_new_int_from_float(floorf(arg(x))); }
OV_DEFINE_CONST_FUN_OBJ_1(math_floor_obj, math_floor);
ov_obj_t math_trunc(ov_obj_t x) { return ov_obj_new_int_from_float(truncf(arg(x))); }
OV_DEFINE_CONST_FUN_OBJ_1(math_trunc_obj, math_trunc);

// Sign operations work on the bits, so -0.0 and NaNs keep or give theirs.
ov_obj_t math_copysign(ov_obj_t x, ov_obj_t y) {
    uint32_t bits = (float_bits(arg(x)) & 0x7fffffffu) | (float_bits(arg(y)) & 0x80000000u);
    return result(bits_float(bits));
}
OV_DEFINE_CONST_FUN_OBJ_2(math_copysign_obj, math_copysign);

ov_obj_t math_fabs(ov_obj_t x) { return result(bits_float(float_bits(arg(x)) & 0x7fffffffu)); }
OV_DEFINE_CONST_FUN_OBJ_1(math_fabs_obj, math_fabs);

ov_obj_t math_frexp(ov_obj_t x) {
    int e = 0;
    ov_float_t m = frexpf(arg(x), &e);
    ov_obj_t items[2] = {result(m), OV_OBJ_NEW_SMALL_INT(e)};
    return ov_obj_new_tuple(2, items);
}
OV_DEFINE_CONST_FUN_OBJ_1(math_frexp_obj, math_frexp);

// The exponent is taken as a float and truncated; one beyond any float's
// range gives the same result as the range's edge, so it is clamped there
// instead of overflowing the conversion.
ov_obj_t math_ldexp(ov_obj_t x, ov_obj_t n_in) {
    ov_float_t n = arg(n_in);
    if (isnan(n) || isinf(n)) {
        ov_obj_new_int_from_float(n); // raises the integer conversion's error
    }
    constexpr ov_float_t edge = 1000.0f; // 2^1000 overflows and 2^-1000 underflows any float
    int e = n > edge ? (int)edge : n < -edge ? -(int)edge : (int)n;
    return result(scalbnf(arg(x), e));
}
OV_DEFINE_CONST_FUN_OBJ_2(math_ldexp_obj, math_ldexp);

ov_obj_t math_modf(ov_obj_t x) {
    ov_float_t i;
    ov_float_t f = modff(arg(x), &i);
    ov_obj_t items[2] = {result(f), result(i)};
    return ov_obj_new_tuple(2, items);
}
OV_DEFINE_CONST_FUN_OBJ_1(math_modf_obj, math_modf);

ov_obj_t math_isfinite(ov_obj_t x) {
    ov_float_t f = arg(x);
    return ov_obj_new_bool(!isnan(f) && fabsf(f) <= 3.4028235e38f);
}
OV_DEFINE_CONST_FUN_OBJ_1(math_isfinite_obj, math_isfinite);
ov_obj_t math_isinf(ov_obj_t x) { return ov_obj_new_bool(isinf(arg(x))); }
OV_DEFINE_CONST_FUN_OBJ_1(math_isinf_obj, math_isinf);
ov_obj_t math_isnan(ov_obj_t x) { return ov_obj_new_bool(isnan(arg(x))); }
OV_DEFINE_CONST_FUN_OBJ_1(math_isnan_obj, math_isnan);

ov_obj_t math_radians(ov_obj_t x) { return result(arg(x) * 0.01745329238474369f); }
OV_DEFINE_CONST_FUN_OBJ_1(math_radians_obj, math_radians);
ov_obj_t math_degrees(ov_obj_t x) { return result(arg(x) * 57.2957763671875f); }
OV_DEFINE_CONST_FUN_OBJ_1(math_degrees_obj, math_degrees);

// e and pi as packed float words.
#define MATH_FLOAT_WORD(w) ((ov_obj_t)(uintptr_t)(w))

const ov_map_elem_t math_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_math)},
    {OV_ROM_QSTR(OV_QSTR_e), MATH_FLOAT_WORD(0xC0ADF856u)},
    {OV_ROM_QSTR(OV_QSTR_pi), MATH_FLOAT_WORD(0xC0C90FDAu)},
    {OV_ROM_QSTR(OV_QSTR_sqrt), OV_ROM_PTR(&math_sqrt_obj)},
    {OV_ROM_QSTR(OV_QSTR_pow), OV_ROM_PTR(&math_pow_obj)},
    {OV_ROM_QSTR(OV_QSTR_exp), OV_ROM_PTR(&math_exp_obj)},
    {OV_ROM_QSTR(OV_QSTR_log), OV_ROM_PTR(&math_log_obj)},
    {OV_ROM_QSTR(OV_QSTR_cos), OV_ROM_PTR(&math_cos_obj)},
    {OV_ROM_QSTR(OV_QSTR_sin), OV_ROM_PTR(&math_sin_obj)},
    {OV_ROM_QSTR(OV_QSTR_tan), OV_ROM_PTR(&math_tan_obj)},
    {OV_ROM_QSTR(OV_QSTR_acos), OV_ROM_PTR(&math_acos_obj)},
    {OV_ROM_QSTR(OV_QSTR_asin), OV_ROM_PTR(&math_asin_obj)},
    {OV_ROM_QSTR(OV_QSTR_atan), OV_ROM_PTR(&math_atan_obj)},
    {OV_ROM_QSTR(OV_QSTR_atan2), OV_ROM_PTR(&math_atan2_obj)},
    {OV_ROM_QSTR(OV_QSTR_ceil), OV_ROM_PTR(&math_ceil_obj)},
    {OV_ROM_QSTR(OV_QSTR_copysign), OV_ROM_PTR(&math_copysign_obj)},
    {OV_ROM_QSTR(OV_QSTR_fabs), OV_ROM_PTR(&math_fabs_obj)},
    {OV_ROM_QSTR(OV_QSTR_floor), OV_ROM_PTR(&math_floor_obj)},
    {OV_ROM_QSTR(OV_QSTR_fmod), OV_ROM_PTR(&math_fmod_obj)},
    {OV_ROM_QSTR(OV_QSTR_frexp), OV_ROM_PTR(&math_frexp_obj)},
    {OV_ROM_QSTR(OV_QSTR_ldexp), OV_ROM_PTR(&math_ldexp_obj)},
    {OV_ROM_QSTR(OV_QSTR_modf), OV_ROM_PTR(&math_modf_obj)},
    {OV_ROM_QSTR(OV_QSTR_isfinite), OV_ROM_PTR(&math_isfinite_obj)},
    {OV_ROM_QSTR(OV_QSTR_isinf), OV_ROM_PTR(&math_isinf_obj)},
    {OV_ROM_QSTR(OV_QSTR_isnan), OV_ROM_PTR(&math_isnan_obj)},
    {OV_ROM_QSTR(OV_QSTR_trunc), OV_ROM_PTR(&math_trunc_obj)},
    {OV_ROM_QSTR(OV_QSTR_radians), OV_ROM_PTR(&math_radians_obj)},
    {OV_ROM_QSTR(OV_QSTR_degrees), OV_ROM_PTR(&math_degrees_obj)},
};
OV_DEFINE_CONST_DICT(math_module_globals, math_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_math = {{&ov_type_module}, (ov_obj_dict_t *)&math_module_globals};
