// libFuzzer target for zlib.decompress in its three framings, checked
// against the inflater called directly: where it decodes the input, the
// module must return the same bytes; where it fails, the module must raise
// ValueError (or run out of memory on an output beyond the heap).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <zlib.h>

#define FUZZ_TARGET_NAME "zlib_fuzz"
#include "tools/fuzz/module_fuzz.h"

#include "py/objarray.h"

namespace {

// The reference: the whole input inflated with the library alone, into at
// most limit bytes. Returns false on any error, truncation or dictionary.
bool reference_inflate(const uint8_t *in, size_t len, int window_bits, uint8_t *out, size_t limit,
                       size_t *out_len, bool *too_big) {
    z_stream z = {};
    if (inflateInit2(&z, window_bits) != Z_OK) {
        return false;
    }
    z.next_in = (Bytef *)in;
    z.avail_in = (uInt)len;
    z.next_out = out;
    z.avail_out = (uInt)limit;
    int status = inflate(&z, Z_FINISH);
    *out_len = limit - z.avail_out;
    *too_big = status == Z_BUF_ERROR && z.avail_out == 0;
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const int wbits_choice[4] = {0, 15, 31, -15};
    int wbits = wbits_choice[data[0] & 3];
    int window_bits = wbits == 31 ? 31 : wbits < 0 ? -15 : 15;
    constexpr size_t limit = 64 * 1024; // well inside the fuzzing heap
    static uint8_t expected[limit];
    size_t expected_len = 0;
    bool too_big = false;
    bool ok = reference_inflate(data + 1, size - 1, window_bits, expected, limit, &expected_len, &too_big);
    if (too_big) {
        return 0; // an output larger than the heap proves nothing here
    }

    fuzz::start_interp();
    ov_obj_t bytes = ov_obj_new_bytes(data + 1, size - 1);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t decompress = fuzz::module_attr(OV_QSTR_zlib, false, OV_QSTR_decompress);
        ov_obj_t got = ov_call_function_2(decompress, bytes, OV_OBJ_NEW_SMALL_INT(wbits));
        nlr_pop();
        if (!ov_obj_is_type(got, &ov_type_bytearray)) {
            fuzz::fail("the result is not a bytearray");
        }
        ov_buffer_info_t info;
        ov_get_buffer(got, &info, OV_BUFFER_READ);
        if (!ok) {
            fuzz::fail("decompressed what the inflater refuses");
        }
        if (info.len != expected_len || (expected_len > 0 && memcmp(info.buf, expected, expected_len) != 0)) {
            fuzz::fail("output differs from the inflater's");
        }
    } else {
        fuzz::text_buf_t text = {{0}, 0};
        static const char *const refused[] = {"ValueError: -", "ValueError: 2"};
        static const char *const memory[] = {"MemoryError"};
        if (fuzz::exception_matches((ov_obj_t)nlr.ret_val, &text, memory, 1)) {
            // Only an output near the heap's size may run out of memory.
            if (ok && expected_len < limit / 2) {
                fuzz::fail("MemoryError on a small output");
            }
        } else if (!fuzz::exception_matches((ov_obj_t)nlr.ret_val, &text, refused, 2)) {
            fprintf(stderr, "%s\n", text.buf);
            fuzz::fail("unexpected exception");
        } else if (ok) {
            fuzz::fail("refused what the inflater decodes");
        }
    }
    fuzz::stop_interp();
    return 0;
}
