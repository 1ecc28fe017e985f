// Object-level int timings: the operators and conversions as the runtime
// calls them, with results allocated on (and collected from) a heap of the
// board's size. Prints microseconds per operation, best of 40 rounds.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include <zephyr/linker/linker-defs.h>

#include "bench/interp.h"
#include "bench/timing.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"

namespace {

unsigned long long rng_state = 0x9E3779B97F4A7C15ull;
unsigned next_rand() {
    rng_state = rng_state * 6364136223846793005ull + 1442695040888963407ull;
    return (unsigned)(rng_state >> 33);
}

std::string random_decimal(size_t n) {
    std::string s(1, (char)('1' + next_rand() % 9));
    for (size_t i = 1; i < n; i++) {
        s += (char)('0' + next_rand() % 10);
    }
    return s;
}

ov_obj_t int_of_text(ov_obj_t s) { return ov_obj_int_make_new(&ov_type_int, 1, 0, &s); }

// A sink that only counts, so printing costs what the conversion costs.
size_t printed;
void count_strn(void *, const char *, size_t len) { printed += len; }
const ov_print_t counting_print = {nullptr, count_strn};

} // namespace

int main() {
    std::vector<uint8_t> pystack(4096);
    // The heap the board gives a program: about 200 KB of its 264 KB.
    setup_interp(1024 * 1024, 200 * 1024, pystack);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) != 0) {
        fprintf(stderr, "benchmark raised an exception: ");
        ov_obj_print_exception(&ov_plat_print, (ov_obj_t)nlr.ret_val);
        return 1;
    }
    // Operands live in this frame, where the collector finds them.
    std::string da = random_decimal(1000), db = random_decimal(1000);
    std::string dx = random_decimal(5000), dy = random_decimal(2500);
    volatile ov_obj_t keep[5];
    keep[0] = int_of_text(ov_obj_new_str(da.data(), da.size()));
    keep[1] = int_of_text(ov_obj_new_str(db.data(), db.size()));
    keep[2] = int_of_text(ov_obj_new_str(dx.data(), dx.size()));
    keep[3] = int_of_text(ov_obj_new_str(dy.data(), dy.size()));
    keep[4] = ov_obj_new_str(dx.data(), dx.size());
    ov_obj_t a = keep[0], b = keep[1], x = keep[2], y = keep[3], s = keep[4];

    printf("a * b, 1000 x 1000 decimal digits: %.2f us\n",
           time_us([&] { ov_binary_op(OV_BINARY_OP_MULTIPLY, a, b); }));
    printed = 0;
    ov_obj_print_helper(&counting_print, x, PRINT_STR);
    if (printed != 5000) {
        fprintf(stderr, "str printed %zu characters\n", printed);
        return 1;
    }
    printf("str(x), 5000 decimal digits: %.2f us\n",
           time_us([&] { ov_obj_print_helper(&counting_print, x, PRINT_STR); }));
    printf("hex(x), 5000 decimal digits: %.2f us\n", time_us([&] {
               char stack_buf[16];
               char *buf = stack_buf;
               size_t size = sizeof(stack_buf), len;
               ov_obj_int_formatted(&buf, &size, &len, x, 16, "0x", 'a', 0);
               m_free(buf);
           }));
    printf("int(s), 5000 decimal digits: %.2f us\n", time_us([&] { int_of_text(s); }));
    printf("divmod(x, y), 5000 by 2500 decimal digits: %.2f us\n",
           time_us([&] { ov_binary_op(OV_BINARY_OP_DIVMOD, x, y); }));
    printf("x + y, 5000 and 2500 decimal digits: %.2f us\n", time_us([&] { ov_binary_op(OV_BINARY_OP_ADD, x, y); }));
    printf("x + 1, 5000 decimal digits and a small int: %.2f us\n",
           time_us([&] { ov_binary_op(OV_BINARY_OP_ADD, x, OV_OBJ_NEW_SMALL_INT(1)); }));
    nlr_pop();
    return 0;
}
