// The pseudo-random generator behind the random module (yasmarang): 32 bits
// of state plus three small words, in static storage, so a sequence goes on
// across program runs until the board restarts.
#pragma once

#include <stdint.h>

void shared_modules_random_seed(uint32_t seed);
// One output word; the first draw without a seed seeds from the port's
// random source or, lacking one, the millisecond clock.
uint32_t shared_modules_random_getrandbits32();
// A value in [0, n) with every value equally likely (n >= 1).
uint32_t shared_modules_random_below(uint32_t n);
// A float in [0, 1) from 23 random mantissa bits.
float shared_modules_random_float();
