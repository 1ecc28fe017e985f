// Decompression into one growing buffer that becomes the result's storage.
// The inflater's state comes from the collected heap (scanned: it points to
// its window); the output stays unscanned.
#include "shared-module/zlib/__init__.h"

#include <string.h>
#include <zlib.h>

#include "py/gc.h"
#include "py/objarray.h"
#include "py/runtime.h"

namespace {

voidpf zlib_alloc(voidpf opaque, uInt items, uInt size) {
    (void)opaque;
    if (size != 0 && items > SIZE_MAX / size) {
        return Z_NULL;
    }
    return m_malloc_maybe((size_t)items * size);
}

void zlib_free(voidpf opaque, voidpf ptr) {
    (void)opaque;
    m_free(ptr);
}

[[noreturn]] void raise_status(z_stream *z, int status) {
    inflateEnd(z);
    if (status == Z_MEM_ERROR) {
        m_malloc_fail(0);
    }
    ov_raise_type_arg(&ov_type_ValueError, OV_OBJ_NEW_SMALL_INT(status));
}

} // namespace

ov_obj_t common_hal_zlib_decompress(const uint8_t *data, size_t len, ov_int_t wbits) {
    z_stream z = {};
    z.zalloc = zlib_alloc;
    z.zfree = zlib_free;
    z.next_in = (Bytef *)data;
    z.avail_in = (uInt)len;
    // wbits picks the framing. A zlib header names its own window size; for
    // gzip and raw data the window is the one wbits gives (9 to 15 bits),
    // else the largest, which decodes every stream. A smaller window saves
    // heap: the largest is 32 KB.
    ov_int_t bits = wbits >= 16 ? wbits - 16 : wbits < 0 ? -wbits : 0;
    if (bits < 9 || bits > MAX_WBITS) {
        bits = MAX_WBITS;
    }
    int window_bits = wbits >= 16 ? 16 + (int)bits : wbits < 0 ? -(int)bits : 0;
    int status = inflateInit2(&z, window_bits);
    if (status != Z_OK) {
        raise_status(&z, status);
    }
    // The first bytes go to the stack: the inflater allocates its window
    // once it has produced output, so the output buffer made afterwards is
    // the newest block and can often grow in place.
    uint8_t first[64];
    z.next_out = first;
    z.avail_out = sizeof(first);
    status = inflate(&z, Z_NO_FLUSH);
    size_t used = sizeof(first) - z.avail_out;
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        raise_status(&z, status);
    }
    size_t alloc = (len + 15) & ~(size_t)15;
    if (alloc < sizeof(first)) {
        alloc = sizeof(first);
    }
    uint8_t *out = (uint8_t *)m_malloc_without_collect(alloc);
    memcpy(out, first, used);
    for (;;) {
        if (status == Z_STREAM_END) {
            break;
        }
        z.next_out = out + used;
        z.avail_out = (uInt)(alloc - used);
        status = inflate(&z, Z_NO_FLUSH);
        used = alloc - z.avail_out;
        if (status == Z_STREAM_END) {
            break;
        }
        if (status == Z_NEED_DICT) {
            raise_status(&z, status); // there is no way to give a dictionary
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            raise_status(&z, status);
        }
        if (z.avail_out != 0) {
            // Room is left and the stream has not ended: the input ran out.
            raise_status(&z, Z_BUF_ERROR);
        }
        // Full: grow geometrically (at least by a quarter), so large outputs
        // cost linear time, and to where the ratio of output to input so far
        // says the whole output ends, so the heap is not overshot by much.
        size_t consumed = len - z.avail_in;
        uint64_t estimate = consumed ? (uint64_t)used * len / consumed + used / 16 + 64 : 0;
        uint64_t grown = alloc + alloc / 4;
        if (estimate > grown) {
            grown = estimate;
        }
        if (grown > UINT32_MAX / 2) {
            raise_status(&z, Z_MEM_ERROR);
        }
        out = (uint8_t *)m_realloc(out, (size_t)grown);
        alloc = (size_t)grown;
    }
    inflateEnd(&z);
    if (used == 0) {
        m_free(out);
        out = nullptr;
    } else if (used < alloc) {
        out = (uint8_t *)m_realloc(out, used);
    }
    ov_obj_array_t *o = ov_obj_malloc(ov_obj_array_t, &ov_type_bytearray);
    o->typecode = OV_BYTEARRAY_TYPECODE;
    o->free = 0;
    o->len = used;
    o->items = out;
    return OV_OBJ_FROM_PTR(o);
}
