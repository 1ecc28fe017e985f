// In-memory streams: io.StringIO (text) and io.BytesIO (binary) over a byte
// buffer, sharing the bytes of a str or bytes they start from until written.
#pragma once

#include "py/obj.h"
#include "py/vstr.h"

typedef struct {
    ov_obj_base_t base;
    vstr_t *vstr;     // the content; null once closed
    size_t pos;       // the position in bytes, possibly beyond the end
    ov_obj_t ref_obj; // whose bytes vstr shares (a fixed buffer over them) until the first write; else null
} ov_obj_stringio_t;

extern const ov_obj_type_t ov_type_stringio;
extern const ov_obj_type_t ov_type_bytesio;
