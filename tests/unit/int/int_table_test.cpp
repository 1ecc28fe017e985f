// Binary operators on int objects against tables whose answers come from
// Python's integers: every operand pair across the small/big boundary, with
// operands also forced into big objects, and the in-place forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "int_test_util.h"
#include "py/runtime.h"

namespace {

struct binop_case {
    ov_binary_op_t op;
    const char *a, *b, *result;
};

#include "int_cases.inc"

// The same value as a big-integer object, for values that fit 64 bits (null
// for larger ones, which are big already).
ov_obj_t forced_big(const char *text) {
    errno = 0;
    char *end;
    long long v = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return OV_OBJ_NULL;
    }
    return ov_obj_new_int_from_ll(v);
}

std::string run(ov_binary_op_t op, ov_obj_t a, ov_obj_t b, bool *normal) {
    return outcome([&] {
        ov_obj_t r = ov_binary_op(op, a, b);
        *normal = op == OV_BINARY_OP_DIVMOD || normal_form(r);
        return r;
    });
}

TEST_F(IntTest, BinaryOperatorsAgreeWithPythonAcrossRepresentations) {
    size_t failures = 0;
    for (const binop_case &c : binop_cases) {
        SCOPED_TRACE(std::string(c.a) + " op" + std::to_string(c.op) + " " + c.b);
        ov_obj_t a = make_int(c.a);
        ov_obj_t b = make_int(c.b);
        ov_obj_t big_a = forced_big(c.a);
        ov_obj_t big_b = forced_big(c.b);
        struct {
            const char *what;
            ov_binary_op_t op;
            ov_obj_t lhs, rhs;
        } variants[] = {
            {"as parsed", c.op, a, b},
            {"left forced big", c.op, big_a, b},
            {"right forced big", c.op, a, big_b},
            {"in place", c.op >= OV_BINARY_OP_OR && c.op <= OV_BINARY_OP_POWER
                             ? (ov_binary_op_t)(c.op - (OV_BINARY_OP_OR - OV_BINARY_OP_INPLACE_OR))
                             : c.op,
             a, b},
        };
        for (const auto &v : variants) {
            if (v.lhs == OV_OBJ_NULL || v.rhs == OV_OBJ_NULL) {
                continue;
            }
            bool normal = true;
            std::string got = run(v.op, v.lhs, v.rhs, &normal);
            EXPECT_EQ(got, c.result) << v.what;
            EXPECT_TRUE(normal) << v.what << ": a result that fits a small integer is an object";
            failures += got != c.result || !normal;
        }
        // Stop early on a systematic fault instead of printing thousands of failures.
        ASSERT_LT(failures, 20u);
    }
}

} // namespace
