// Helpers of the float and complex tests: values made from text the way a
// program makes them, results and exceptions as text, packed-word checks.
#pragma once

#include <cstring>
#include <string>

#include "py/formatfloat.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "support/interp_fixture.h"

// The word of a float object: two floats are the same value exactly when
// their words are equal.
inline uint32_t word_of(ov_obj_t o) { return (uint32_t)(uintptr_t)o; }
inline uint32_t float_word(float f) { return word_of(ov_obj_new_float(f)); }

// The value a float object really holds: f with the two dropped mantissa
// bits refilled.
inline float packed(float f) { return ov_obj_float_get(ov_obj_new_float(f)); }

inline float float_of_bits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

inline ov_obj_t str_obj(const std::string &s) { return ov_obj_new_str(s.data(), s.size()); }

// repr() of a value, or "!" and the exception text when f raises.
template <typename F>
std::string outcome(F f) {
    ov_obj_t result = OV_OBJ_NULL;
    ov_obj_t exc = catch_raise([&] { result = f(); });
    if (exc != OV_OBJ_NULL) {
        return "!" + exception_text(exc);
    }
    return print_to_string(result, PRINT_REPR);
}

// Calls a type object as a program does.
inline ov_obj_t call_type(const ov_obj_type_t *type, std::initializer_list<ov_obj_t> args, size_t n_kw = 0) {
    ov_obj_t a[6] = {};
    size_t n = 0;
    for (ov_obj_t o : args) {
        a[n++] = o;
    }
    return ov_call_function_n_kw(OV_OBJ_FROM_PTR(type), n - 2 * n_kw, n_kw, a);
}

// The formatter into a buffer of the given size, as text.
inline std::string format(float f, char fmt, int prec, char sign = 0, size_t buf_size = 33) {
    char buf[64];
    int len = ov_format_float(f, buf, buf_size, fmt, prec, sign);
    EXPECT_EQ((size_t)len, strlen(buf));
    EXPECT_LT((size_t)len, buf_size);
    return std::string(buf, (size_t)len);
}

// The float word a text reads back as, through the interpreter's reader.
inline uint32_t read_word(const std::string &text) {
    return word_of(ov_parse_num_decimal(text.data(), text.size(), false, false, nullptr));
}
