// Host stand-ins for the heap, the background-work hook and the stop on
// internal errors, so the number layer is tested without the rest of the
// firmware. Internal errors print their message and abort, as death tests expect.
#include "test_heap.h"

#include <stdio.h>
#include <stdlib.h>

#include "py/gc.h"

namespace {
long fail_countdown = -1;
long live = 0;
long poll_count = 0;

bool should_fail() {
    if (fail_countdown < 0) {
        return false;
    }
    return fail_countdown-- == 0;
}
} // namespace

void test_heap::fail_after(long n) { fail_countdown = n; }
long test_heap::live_blocks() { return live; }
long test_heap::polls() { return poll_count; }

void *m_malloc(size_t num_bytes) {
    if (num_bytes == 0 || should_fail()) {
        return nullptr;
    }
    void *p = malloc(num_bytes);
    if (p) {
        live++;
    }
    return p;
}

void *m_realloc(void *ptr, size_t num_bytes) {
    if (ptr == nullptr) {
        return m_malloc(num_bytes);
    }
    if (should_fail()) {
        return nullptr;
    }
    return realloc(ptr, num_bytes);
}

void m_free(void *ptr) {
    if (ptr) {
        live--;
        free(ptr);
    }
}

// The queue always looks busy, so that every poll of the layer is counted.
struct background_callback {
    int unused;
};
static background_callback busy_queue;
background_callback *volatile background_callback_head = &busy_queue;
void background_callback_run_all() { poll_count++; }

void ov_fatal(const char *msg) {
    fprintf(stderr, "fatal: %s\n", msg);
    abort();
}

void ov_assert_fail(const char *expr, const char *file, int line) {
    fprintf(stderr, "assertion failed: %s at %s:%d\n", expr, file, line);
    abort();
}
