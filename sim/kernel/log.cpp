// Kernel log of the board simulator: printk output and the simulator's own
// event lines, in a file, on stderr or nowhere; never on the console.
#include <zephyr/kernel.h>

#include <pthread.h>
#include <stdio.h>
#include <stdarg.h>
#include <string.h>

#include "sim/sim.h"

namespace {
FILE *log_file;
bool log_discarded;
sim::LogTap tap;
// Keeps messages from different threads whole. It is held while the tap runs, so a tap that logs
// would block on itself.
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;

FILE *out() { return log_file ? log_file : stderr; }
} // namespace

namespace sim {

bool log_open(const char *path, bool append) {
    log_discarded = false;
    if (!path) {
        log_file = nullptr;
        return true;
    }
    FILE *f = fopen(path, append ? "a" : "w");
    if (!f) {
        return false;
    }
    setvbuf(f, nullptr, _IOLBF, 0);
    log_file = f;
    return true;
}

// Silences only the file and stderr; an installed tap still receives the text.
void log_discard() {
    log_file = nullptr;
    log_discarded = true;
}

void log_tap(LogTap t) { tap = t; }

void log_line(const char *fmt, ...) {
    if (log_discarded && !tap) {
        return;
    }
    // Read before taking log_mutex, as it may start the kernel. Lines from two threads can
    // therefore appear slightly out of time order.
    int64_t t = k_uptime_ticks();
    pthread_mutex_lock(&log_mutex);
    if (tap) {
        char line[512];
        int n = snprintf(line, sizeof(line), "[%6lld.%04lld] sim: ", (long long)(t / 10000), (long long)(t % 10000));
        va_list ap;
        va_start(ap, fmt);
        // The extra byte held back leaves room for the newline, which overwrites the terminating
        // zero; the tap must go by the length. Longer messages are cut for the tap but not for the
        // file.
        vsnprintf(line + n, sizeof(line) - (size_t)n - 1, fmt, ap);
        va_end(ap);
        size_t len = strlen(line);
        line[len++] = '\n';
        tap(line, len);
    }
    if (!log_discarded) {
        fprintf(out(), "[%6lld.%04lld] sim: ", (long long)(t / 10000), (long long)(t % 10000));
        va_list ap;
        va_start(ap, fmt);
        vfprintf(out(), fmt, ap);
        va_end(ap);
        fputc('\n', out());
        fflush(out());
    }
    pthread_mutex_unlock(&log_mutex);
}

} // namespace sim

extern "C" {

void vprintk(const char *fmt, va_list ap) {
    if (log_discarded && !tap) {
        return;
    }
    pthread_mutex_lock(&log_mutex);
    if (tap) {
        char text[512];
        va_list copy;
        // Formatting uses up an argument list, and `ap` is needed again for the file.
        va_copy(copy, ap);
        int n = vsnprintf(text, sizeof(text), fmt, copy);
        va_end(copy);
        if (n > 0) {
            // vsnprintf returns the uncut length: a 600-character message gives the tap 511.
            tap(text, (size_t)n < sizeof(text) ? (size_t)n : sizeof(text) - 1);
        }
    }
    if (!log_discarded) {
        vfprintf(out(), fmt, ap);
        // Pushes out text that has no newline yet, which line buffering would hold back.
        fflush(out());
    }
    pthread_mutex_unlock(&log_mutex);
}

void printk(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
}

} // extern "C"
