// Float timings: repr and %-style formatting of a spread of values, parsing
// them back, and the float and complex operators as the runtime calls them,
// with a heap of the board's size. Prints microseconds per operation, best
// of 40 rounds, averaged over the value set.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include <zephyr/linker/linker-defs.h>

#include "bench/interp.h"
#include "bench/timing.h"
#include "py/formatfloat.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objfloat.h"
#include "py/ovprint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"

namespace {

// 64 float words spread over the whole finite range, both signs.
constexpr size_t n_values = 64;
ov_obj_t values[n_values];

// The fixed seed gives the same values in each run. Words with all exponent bits set, the
// infinities and NaNs, are drawn again: 0x7f800000 has exponent 255 and is rejected, while
// 0x7f7fffff has 254 and is kept. Zeros and subnormals may pass.
void make_values() {
    uint32_t state = 12345;
    for (size_t i = 0; i < n_values; i++) {
        uint32_t bits;
        do {
            state = state * 1664525u + 1013904223u;
            bits = state;
        } while (((bits >> 23) & 0xff) == 0xff);
        float f;
        // Copies the bit pattern unchanged; a cast would convert the integer's value instead.
        memcpy(&f, &bits, sizeof(f));
        values[i] = ov_obj_new_float(f);
    }
}

// The average over the value set of one formatting call.
double format_us(char fmt, int prec) {
    char buf[33];
    // One timed call formats the whole set, so the division brings it back to one value: a pass of
    // 64 us is reported as 1 us.
    return time_us([&] {
               for (ov_obj_t v : values) {
                   ov_format_float(ov_obj_float_get(v), buf, sizeof(buf), fmt, prec, 0);
               }
           }) /
           n_values;
}

} // namespace

int main() {
    std::vector<uint8_t> pystack(4096);
    setup_interp(1024 * 1024, 200 * 1024, pystack);
    nlr_buf_t nlr;
    // nlr_push returns 0 when first called. An exception raised further down comes back here with
    // a nonzero result, and the program ends with the exception printed.
    if (nlr_push(&nlr) != 0) {
        fprintf(stderr, "benchmark raised an exception: ");
        ov_obj_print_exception(&ov_plat_print, (ov_obj_t)nlr.ret_val);
        return 1;
    }
    // Needs the running interpreter, as it creates float objects.
    make_values();
    printf("repr(x), shortest exact text: %.3f us\n", format_us('g', OV_FLOAT_PREC_REPR));
    printf("'%%g' %% x: %.3f us\n", format_us('g', -1));
    printf("'%%e' %% x: %.3f us\n", format_us('e', -1));
    printf("'%%.3f' %% x (|x| below 1e20): %.3f us\n", [] {
        char buf[33];
        std::vector<float> small;
        for (ov_obj_t v : values) {
            float f = ov_obj_float_get(v);
            // Fixed notation writes every integer digit. Below 1e20 that is at most 20 digits, and
            // with sign, point and three decimals 24 characters, which fit in buf. The largest
            // floats have 39 integer digits and would not fit.
            if (f < 1e20f && f > -1e20f) {
                small.push_back(f);
            }
        }
        // This pass covers just the kept values, so it is divided by their number and not by
        // n_values.
        return time_us([&] {
                   for (float f : small) {
                       ov_format_float(f, buf, sizeof(buf), 'f', 3, 0);
                   }
               }) /
               (double)small.size();
    }());

    static char texts[n_values][33];
    static size_t lens[n_values];
    // The texts and their lengths are prepared outside the timed call, so the next figure is for
    // parsing alone.
    for (size_t i = 0; i < n_values; i++) {
        lens[i] = (size_t)ov_format_float(ov_obj_float_get(values[i]), texts[i], sizeof(texts[i]), 'g',
                                          OV_FLOAT_PREC_REPR, 0);
    }
    printf("float(text) of the repr texts: %.3f us\n", time_us([&] {
               for (size_t i = 0; i < n_values; i++) {
                   ov_parse_num_decimal(texts[i], lens[i], false, false, nullptr);
               }
           }) / n_values);

    // Opposite signs make floor and truncation differ: 1.2345 / -0.75 is about -1.65, so x // y is
    // -2 and x % y is about -0.2655. The small int n covers operands of mixed type, as the
    // exponent and as the left side.
    ov_obj_t a = ov_obj_new_float(1.2345f), b = ov_obj_new_float(-0.75f), n = OV_OBJ_NEW_SMALL_INT(7);
    printf("x + y: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_ADD, a, b); }));
    printf("x * y: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_MULTIPLY, a, b); }));
    printf("x / y: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_TRUE_DIVIDE, a, b); }));
    printf("x // y: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_FLOOR_DIVIDE, a, b); }));
    printf("x %% y: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_MODULO, a, b); }));
    printf("x ** 7: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_POWER, a, n); }));
    printf("7 + x: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_ADD, n, a); }));
    printf("x < y: %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_LESS, a, b); }));
    printf("hash(x): %.3f us\n", time_us([&] { ov_unary_op(OV_UNARY_OP_HASH, a); }));
    // volatile forces both complex objects to be stored in this frame, where the collector's stack
    // scan finds them. The timed operators allocate, so a collection may run while z and w are
    // still needed.
    volatile ov_obj_t keep[2];
    keep[0] = ov_obj_new_complex(1.5f, -2.0f);
    keep[1] = ov_obj_new_complex(0.25f, 3.0f);
    ov_obj_t z = keep[0], w = keep[1];
    // Results are dropped at once, so the time per call also carries a share of any collections
    // its round sets off.
    printf("z * w (complex, one new object): %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_MULTIPLY, z, w); }));
    printf("z / w (complex, one new object): %.3f us\n",
           time_us([&] { ov_binary_op(OV_BINARY_OP_TRUE_DIVIDE, z, w); }));
    ov_obj_t half = ov_obj_new_float(0.5f);
    // A non-integer power of a complex number, here the square root of 1.5-2j, about 1.414-0.707j.
    printf("z ** 0.5 (complex): %.3f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_POWER, z, half); }));
    // The handler lives in this frame, so it must be taken off before main returns.
    nlr_pop();
    return 0;
}
