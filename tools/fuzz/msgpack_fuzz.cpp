// libFuzzer target for msgpack.unpack: any bytes either give values or the
// reader's errors (format, end of data, short read, text that is not UTF-8,
// nesting beyond the stack, memory, an unhashable map key); a value read is packed again.
#include <stdint.h>
#include <string.h>

#define FUZZ_TARGET_NAME "msgpack_fuzz"
#include "tools/fuzz/module_fuzz.h"

#include "py/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzz::start_interp();
    // The first byte picks lists or tuples for arrays.
    bool use_list = data[0] & 1;
    ov_obj_t bytes = ov_obj_new_bytes(data + 1, size - 1);
    static const char *const allowed[] = {
        "ValueError:", "EOFError", "MemoryError", "UnicodeError", "RuntimeError: maximum recursion depth exceeded",
        "TypeError: unsupported type for __hash__", // a list or dict read as a map key
    };
    fuzz::run_checked(
        [&] {
            ov_obj_t bytes_io = fuzz::module_attr(OV_QSTR_io, true, OV_QSTR_BytesIO);
            ov_obj_t stream = ov_call_function_1(bytes_io, bytes);
            ov_obj_t unpack = fuzz::module_attr(OV_QSTR_msgpack, false, OV_QSTR_unpack);
            ov_obj_t args[3] = {stream, OV_OBJ_NEW_QSTR(OV_QSTR_use_list), ov_obj_new_bool(use_list)};
            ov_obj_t value = ov_call_function_n_kw(unpack, 1, 1, args);
            // Big integers have no encoding of their own: that is the one
            // refusal allowed when writing back.
            nlr_buf_t nlr;
            if (nlr_push(&nlr) == 0) {
                ov_obj_t out = ov_call_function_0(bytes_io);
                ov_call_function_2(fuzz::module_attr(OV_QSTR_msgpack, false, OV_QSTR_pack), value, out);
                nlr_pop();
            } else {
                fuzz::text_buf_t text = {{0}, 0};
                static const char *const pack_allowed[] = {
                    "ValueError: no default packer", "MemoryError",
                    "RuntimeError: maximum recursion depth exceeded",
                };
                if (!fuzz::exception_matches((ov_obj_t)nlr.ret_val, &text, pack_allowed, 3)) {
                    fprintf(stderr, "%s\n", text.buf);
                    fuzz::fail("packing a value read failed");
                }
            }
        },
        allowed, sizeof(allowed) / sizeof(allowed[0]));
    fuzz::stop_interp();
    return 0;
}
