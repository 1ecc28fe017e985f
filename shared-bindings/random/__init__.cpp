// random: a small, fast pseudo-random generator with the usual helpers.
// Not for secrets.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/random/__init__.h"

namespace {

ov_obj_t random_seed(ov_obj_t seed) {
    // The seed is cut to its low 32 bits rather than refused when large: 1 and 2**32 + 1 start the
    // same sequence.
    shared_modules_random_seed((uint32_t)ov_obj_get_int_truncated(seed));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(random_seed_obj, random_seed);

ov_obj_t random_getrandbits(ov_obj_t k_in) {
    ov_int_t k = ov_obj_get_int(k_in);
    // One draw of the generator yields 32 bits, which sets the upper limit for k.
    if (k < 0 || k > 32) {
        ov_raise_type(&ov_type_ValueError);
    }
    // Answered without a draw, so asking for zero bits does not advance the generator.
    if (k == 0) {
        return OV_OBJ_NEW_SMALL_INT(0);
    }
    // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case. For k = 5 the
    // mask is 32 - 1 = 31, which keeps the low five bits.
    uint32_t mask = k == 32 ? 0xFFFFFFFFu : (1u << k) - 1;
    return ov_obj_new_int_from_uint(shared_modules_random_getrandbits32() & mask);
}
OV_DEFINE_CONST_FUN_OBJ_1(random_getrandbits_obj, random_getrandbits);

ov_obj_t new_int(int64_t v) {
    // Values outside the small int range need an integer object of their own.
    if (v >= OV_SMALL_INT_MIN && v <= OV_SMALL_INT_MAX) {
        return OV_OBJ_NEW_SMALL_INT((ov_int_t)v);
    }
    return ov_obj_new_int_from_ll(v);
}

// start + step * a uniform draw below n; n >= 1.
ov_obj_t draw(int64_t start, int64_t step, int64_t n) {
    // The arithmetic is done in 64 bits. With start 10, step 5 and n 3 the draw is 0, 1 or 2 and
    // the result 10, 15 or 20.
    return new_int(start + step * (int64_t)shared_modules_random_below((uint32_t)n));
}

ov_obj_t random_randrange(size_t n_args, const ov_obj_t *args) {
    // 64-bit variables keep stop - start from overflowing when ov_int_t is 32 bits wide and the
    // ends lie far apart.
    int64_t start = 0, stop, step = 1;
    if (n_args == 1) {
        stop = ov_obj_get_int(args[0]);
    } else {
        start = ov_obj_get_int(args[0]);
        stop = ov_obj_get_int(args[1]);
    }
    // Without a step the count is simply the distance, stop excluded: 3 and 7 give n = 4, so 3 to
    // 6.
    if (n_args < 3) {
        if (start >= stop) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("stop not reachable from start"));
        }
        return draw(start, 1, stop - start);
    }
    step = ov_obj_get_int(args[2]);
    if (step == 0) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q step cannot be zero"), OV_QSTR_randrange);
    }
    // The number of reachable values, rounded up. From 0 to 10 by 3: (10 + 2) / 3 = 4, giving 0,
    // 3, 6, 9. From 10 to 0 by -3: (-10 - 3 + 1) / -3 = 4, giving 10, 7, 4, 1.
    int64_t n = step > 0 ? (stop - start + step - 1) / step : (stop - start + step + 1) / step;
    // Reached when the range is empty or the step leads away from stop: 0 to 10 by -1 gives n =
    // -10.
    if (n <= 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("invalid step"));
    }
    return draw(start, step, n);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(random_randrange_obj, 1, 3, random_randrange);

ov_obj_t random_randint(ov_obj_t a_in, ov_obj_t b_in) {
    int64_t a = ov_obj_get_int(a_in), b = ov_obj_get_int(b_in);
    if (b < a) {
        ov_raise_type(&ov_type_ValueError);
    }
    // The + 1 makes b itself a possible result: 1 and 6 give n = 6. Equal bounds give n = 1 and
    // return a.
    return draw(a, 1, b - a + 1);
}
OV_DEFINE_CONST_FUN_OBJ_2(random_randint_obj, random_randint);

ov_obj_t random_choice(ov_obj_t seq) {
    ov_int_t len = ov_obj_get_int(ov_obj_len(seq));
    if (len == 0) {
        ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("empty sequence"));
    }
    // The sentinel in the value position asks for a load rather than a store. Going through the
    // generic length and subscript calls lets other types than list and tuple be used.
    return ov_obj_subscr(seq, draw(0, 1, len), OV_OBJ_SENTINEL);
}
OV_DEFINE_CONST_FUN_OBJ_1(random_choice_obj, random_choice);

ov_obj_t random_random() { return ov_obj_new_float(shared_modules_random_float()); }
OV_DEFINE_CONST_FUN_OBJ_0(random_random_obj, random_random);

ov_obj_t random_uniform(ov_obj_t a_in, ov_obj_t b_in) {
    ov_float_t a = ov_obj_get_float(a_in), b = ov_obj_get_float(b_in);
    // The distance is signed, so b may lie below a; the result then runs downwards from a.
    return ov_obj_new_float(a + (b - a) * shared_modules_random_float());
}
OV_DEFINE_CONST_FUN_OBJ_2(random_uniform_obj, random_uniform);

const ov_map_elem_t random_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_random)},
    {OV_ROM_QSTR(OV_QSTR_seed), OV_ROM_PTR(&random_seed_obj)},
    {OV_ROM_QSTR(OV_QSTR_getrandbits), OV_ROM_PTR(&random_getrandbits_obj)},
    {OV_ROM_QSTR(OV_QSTR_randrange), OV_ROM_PTR(&random_randrange_obj)},
    {OV_ROM_QSTR(OV_QSTR_randint), OV_ROM_PTR(&random_randint_obj)},
    {OV_ROM_QSTR(OV_QSTR_choice), OV_ROM_PTR(&random_choice_obj)},
    {OV_ROM_QSTR(OV_QSTR_random), OV_ROM_PTR(&random_random_obj)},
    {OV_ROM_QSTR(OV_QSTR_uniform), OV_ROM_PTR(&random_uniform_obj)},
};
OV_DEFINE_CONST_DICT(random_module_globals, random_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_random = {{&ov_type_module}, (ov_obj_dict_t *)&random_module_globals};
