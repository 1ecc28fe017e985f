// The fuzz targets' interpreter: one port pool for the whole run, and a fresh
// interpreter per input with the board's stack budget counted from the call.
// A target defines FUZZ_TARGET_NAME (the prefix of its failure reports)
// before it includes this header.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zephyr/linker/linker-defs.h>

#include "py/gc.h"
#include "py/obj.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"

namespace fuzz {

constexpr size_t pool_bytes = 1024 * 1024;
constexpr size_t heap_bytes = 192 * 1024;
inline uint8_t pystack[4096] __attribute__((aligned(8)));
inline void *heap;

[[noreturn]] inline void fail(const char *what) {
    fprintf(stderr, FUZZ_TARGET_NAME ": %s\n", what);
    abort();
}

// The collector scans the whole machine stack, up to its very top.
inline void *thread_stack_top() {
    pthread_attr_t attr;
    void *addr;
    size_t size;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    return (uint8_t *)addr + size;
}

inline void start_interp() {
    static bool port_ready;
    if (!port_ready) {
        port_ready = true;
        uint8_t *ram = (uint8_t *)malloc(pool_bytes + 8);
        z_free_ram_start = (uint8_t *)(((uintptr_t)ram + 7) & ~(uintptr_t)7);
        z_free_ram_end = z_free_ram_start + pool_bytes;
        port_init();
        port_heap_init();
        heap = port_malloc(heap_bytes, false);
    }
    // The board's stack budget, counted from this call: deep nesting must
    // end in a SyntaxError or the recursion error well within it.
    volatile int here = 0;
    ov_stack_set_top(thread_stack_top());
    size_t used_so_far = (size_t)((uint8_t *)thread_stack_top() - (uint8_t *)&here);
    ov_stack_set_limit(used_so_far + 20 * 1024);
    ov_pystack_init(pystack, pystack + sizeof(pystack));
    gc_init(heap, (uint8_t *)heap + heap_bytes);
    ov_init();
}

inline void stop_interp() {
    ov_deinit();
    qstr_reset();
    gc_deinit();
}

// The start of an exception's printed text, and whether it begins with one
// of the allowed prefixes.
struct text_buf_t {
    char buf[200];
    size_t len;
};

inline void append_text(void *data, const char *s, size_t n) {
    text_buf_t *t = (text_buf_t *)data;
    for (size_t i = 0; i < n && t->len + 1 < sizeof(t->buf); i++) {
        t->buf[t->len++] = s[i];
    }
    t->buf[t->len] = 0;
}

inline bool exception_matches(ov_obj_t exc, text_buf_t *text, const char *const *prefixes, size_t n) {
    ov_print_t print = {text, append_text};
    ov_obj_print_helper(&print, exc, PRINT_EXC);
    for (size_t i = 0; i < n; i++) {
        if (strncmp(text->buf, prefixes[i], strlen(prefixes[i])) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace fuzz
