// Strings and bytes: interned words or heap records carrying their hash.
#pragma once

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    size_t hash;
    size_t len;
    const uint8_t *data;
} ov_obj_str_t;

ov_obj_t ov_obj_new_str(const char *data, size_t len);
ov_obj_t ov_obj_new_str_copy(const ov_obj_type_t *type, const uint8_t *data, size_t len);
ov_obj_t ov_obj_new_str_via_qstr(const char *data, size_t len);
ov_obj_t ov_obj_new_bytes(const uint8_t *data, size_t len);
const char *ov_obj_str_get_data(ov_obj_t self_in, size_t *len);
const char *ov_obj_str_get_str(ov_obj_t self_in);
qstr ov_obj_str_get_qstr(ov_obj_t self_in);
// The interned number of a str, or TypeError for anything else.
qstr ov_obj_str_intern_checked(ov_obj_t obj);
bool ov_obj_str_equal(ov_obj_t s1, ov_obj_t s2);
// Stored hash of a heap string, computed from its bytes when still unknown.
size_t ov_obj_str_get_hash(ov_obj_t self_in);
void ov_str_print_quoted(const ov_print_t *print, const uint8_t *str_data, size_t str_len, bool is_bytes);
