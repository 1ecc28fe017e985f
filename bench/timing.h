// Timing for the layer benchmarks: the best time per call over 40 rounds of
// enough calls to last about 5 ms each, as cpython_reference.py measures it.
// The minimum is the figure least disturbed by other work on the machine.
#pragma once

#include <time.h>

inline double bench_now_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

template <typename F>
double time_us(F f) {
    long reps = 1;
    for (;;) {
        double t0 = bench_now_us();
        for (long i = 0; i < reps; i++) {
            f();
        }
        if (bench_now_us() - t0 > 5000) {
            break;
        }
        reps *= 2;
    }
    double best = 1e30;
    for (int round = 0; round < 40; round++) {
        double t0 = bench_now_us();
        for (long i = 0; i < reps; i++) {
            f();
        }
        double t = (bench_now_us() - t0) / reps;
        best = t < best ? t : best;
    }
    return best;
}
