// Kernel log of the board simulator: printk output and the simulator's own
// event lines, on stderr or in the file given with --log, never on the console.
#include <zephyr/kernel.h>

#include <pthread.h>
#include <stdio.h>
#include <stdarg.h>

#include "sim/sim.h"

namespace {
FILE *log_file;
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;

FILE *out() { return log_file ? log_file : stderr; }
} // namespace

namespace sim {

void log_open(const char *path, bool append) {
    if (!path) {
        log_file = nullptr;
        return;
    }
    FILE *f = fopen(path, append ? "a" : "w");
    if (f) {
        setvbuf(f, nullptr, _IOLBF, 0);
        log_file = f;
    }
}

void log_line(const char *fmt, ...) {
    int64_t t = k_uptime_ticks();
    pthread_mutex_lock(&log_mutex);
    fprintf(out(), "[%6lld.%04lld] sim: ", (long long)(t / 10000), (long long)(t % 10000));
    va_list ap;
    va_start(ap, fmt);
    vfprintf(out(), fmt, ap);
    va_end(ap);
    fputc('\n', out());
    fflush(out());
    pthread_mutex_unlock(&log_mutex);
}

} // namespace sim

extern "C" {

void vprintk(const char *fmt, va_list ap) {
    pthread_mutex_lock(&log_mutex);
    vfprintf(out(), fmt, ap);
    fflush(out());
    pthread_mutex_unlock(&log_mutex);
}

void printk(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
}

} // extern "C"
