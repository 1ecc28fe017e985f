// A fresh interpreter for each test: port pool, Python stack, first heap
// area and interpreter state, as the run loop sets them up for a run.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/ovprint.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "supervisor/port.h"
#include "support/port_fixture.h"

struct Interp : ::testing::Test {
    size_t heap_size = 16 * 1024;
    void *heap = nullptr;
    alignas(8) uint8_t pystack[2048];

    void SetUp() override { start(heap_size); }
    void TearDown() override { stop(); }

    void start(size_t bytes) {
        port_fixture_init(256 * 1024);
        // The collector scans the whole of this thread's stack up to its top.
        pthread_attr_t attr;
        void *stack_addr;
        size_t stack_size;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstack(&attr, &stack_addr, &stack_size);
        pthread_attr_destroy(&attr);
        ov_stack_set_top((uint8_t *)stack_addr + stack_size);
        ov_stack_set_limit(200 * 1024);
        ov_pystack_init(pystack, pystack + sizeof(pystack));
        heap = port_malloc(bytes, false);
        ASSERT_NE(heap, nullptr);
        gc_init(heap, (uint8_t *)heap + bytes);
        ov_init();
    }

    void stop() {
        ov_deinit();
        qstr_reset();
        gc_deinit();
        port_free(heap);
        heap = nullptr;
    }
};

// Text of an object or exception printed through a sink.
inline void append_to_string(void *data, const char *str, size_t len) { ((std::string *)data)->append(str, len); }

inline std::string print_to_string(ov_obj_t o, ov_print_kind_t kind = PRINT_REPR) {
    std::string out;
    ov_print_t print = {&out, append_to_string};
    ov_obj_print_helper(&print, o, kind);
    return out;
}

inline std::string exception_text(ov_obj_t exc) {
    std::string out;
    ov_print_t print = {&out, append_to_string};
    ov_obj_print_helper(&print, exc, PRINT_EXC);
    return out;
}

// Runs f under a catch point; returns the exception it raised, or null.
template <typename F>
ov_obj_t catch_raise(F f) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        f();
        nlr_pop();
        return OV_OBJ_NULL;
    }
    return (ov_obj_t)nlr.ret_val;
}
