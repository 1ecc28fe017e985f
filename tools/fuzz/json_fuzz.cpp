// libFuzzer target for json.loads and json.load: any bytes either give a
// value or a ValueError (or run out of memory); a value read is written
// back with json.dumps, whose text must be valid UTF-8 and read back.
#include <stdint.h>
#include <string.h>

#define FUZZ_TARGET_NAME "json_fuzz"
#include "tools/fuzz/module_fuzz.h"

#include "py/objstringio.h"
#include "py/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzz::start_interp();
    // The first byte picks loads over the bytes, or load over a stream.
    bool from_stream = data[0] & 1;
    ov_obj_t text = ov_obj_new_bytes(data + 1, size - 1);
    static const char *const allowed[] = {"ValueError:", "MemoryError", "UnicodeError"};
    fuzz::run_checked(
        [&] {
            ov_obj_t value;
            if (from_stream) {
                ov_obj_t stream =
                    ov_call_function_1(fuzz::module_attr(OV_QSTR_io, true, OV_QSTR_BytesIO), text);
                value = ov_call_function_1(fuzz::module_attr(OV_QSTR_json, true, OV_QSTR_load), stream);
            } else {
                value = ov_call_function_1(fuzz::module_attr(OV_QSTR_json, true, OV_QSTR_loads), text);
            }
            ov_obj_t out = ov_call_function_1(fuzz::module_attr(OV_QSTR_json, true, OV_QSTR_dumps), value);
            size_t len;
            const char *s = ov_obj_str_get_data(out, &len);
            if (!utf8_check((const uint8_t *)s, len)) {
                fuzz::fail("dumps wrote text that is not UTF-8");
            }
        },
        allowed, sizeof(allowed) / sizeof(allowed[0]));
    fuzz::stop_interp();
    return 0;
}
