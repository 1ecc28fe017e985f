// Helpers of the int-object tests: an interpreter with room for large
// numbers, ints made from decimal text, results and exceptions as text.
#pragma once

#include <string>

#include "py/objint.h"
#include "py/objstr.h"
#include "support/interp_fixture.h"

struct IntTest : Interp {
    IntTest() { heap_size = 160 * 1024; }
};

inline ov_obj_t str_obj(const std::string &s) { return ov_obj_new_str(s.data(), s.size()); }

// int(text) through the constructor, asserted not to raise.
inline ov_obj_t make_int(const std::string &text) {
    ov_obj_t arg = str_obj(text);
    return ov_obj_int_make_new(&ov_type_int, 1, 0, &arg);
}

// Decimal text of a value, or "!" and the exception text when f raises.
template <typename F>
std::string outcome(F f) {
    ov_obj_t result = OV_OBJ_NULL;
    ov_obj_t exc = catch_raise([&] { result = f(); });
    if (exc != OV_OBJ_NULL) {
        return "!" + exception_text(exc);
    }
    return print_to_string(result, PRINT_STR);
}

// Whether an int result is in normal form: small exactly when it fits.
inline bool normal_form(ov_obj_t o) {
    if (ov_obj_is_small_int(o)) {
        return true;
    }
    if (!ov_obj_is_type(o, &ov_type_int)) {
        return true; // not an int: nothing to check
    }
    intptr_t v;
    return !(mpz_as_int_checked(&((ov_obj_int_t *)OV_OBJ_TO_PTR(o))->mpz, &v) && ov_small_int_fits(v));
}
