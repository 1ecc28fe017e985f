// MessagePack values written to and read from streams, one value per call.
#pragma once

#include "py/obj.h"

// An extension value: a type code and its data bytes.
typedef struct {
    ov_obj_base_t base;
    int32_t code;
    ov_obj_t data;
} mod_msgpack_extype_obj_t;

extern const ov_obj_type_t mod_msgpack_exttype_type;

ov_obj_t mod_msgpack_new_exttype(int32_t code, ov_obj_t data);

// default_handler and ext_hook may be null.
void common_hal_msgpack_pack(ov_obj_t obj, ov_obj_t stream, ov_obj_t default_handler);
ov_obj_t common_hal_msgpack_unpack(ov_obj_t stream, ov_obj_t ext_hook, bool use_list);
