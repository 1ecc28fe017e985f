// Shared by the library modules' fuzz targets: a module function by name,
// called on the input inside a fresh interpreter, with the exceptions that
// malformed input may give listed by their printed text.
#pragma once

#include "tools/fuzz/fuzz_interp.h"

#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace fuzz {

inline ov_obj_t module_attr(qstr module, bool extensible, qstr attr) {
    return ov_load_attr(ov_module_get_builtin(module, extensible), attr);
}

// Runs body() and checks that it returns or raises one of the allowed
// exceptions.
template <typename F>
void run_checked(F body, const char *const *allowed, size_t n_allowed) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        body();
        nlr_pop();
    } else {
        text_buf_t text = {{0}, 0};
        if (!exception_matches((ov_obj_t)nlr.ret_val, &text, allowed, n_allowed)) {
            fprintf(stderr, "%s\n", text.buf);
            fail("unexpected exception");
        }
    }
}

} // namespace fuzz
