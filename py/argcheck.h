// Argument handling of native functions: the table-driven keyword-argument
// parser and the shared validators whose messages every module uses.
#pragma once

#include "py/map.h"
#include "py/obj.h"
#include "py/romtext.h"

// Declares how a native function describes its parameters, as an array of ov_arg_t, and receives
// them in an array of ov_arg_val_t. Beside the parser stand validators that take a value together
// with the name of its argument. An entry's flags put one kind in the low byte and modifier bits
// above it. The kinds are numbers, not bits: 0x001 | 0x002 is 0x003, OV_ARG_OBJ, so mask and
// compare them.
typedef enum {
    OV_ARG_BOOL = 0x001,
    OV_ARG_INT = 0x002,
    OV_ARG_OBJ = 0x003,
    OV_ARG_KIND_MASK = 0x0ff,
    OV_ARG_REQUIRED = 0x100,
    OV_ARG_KW_ONLY = 0x200,
} ov_arg_flag_t;

// The union carries no tag; only the kind in the matching ov_arg_t tells which member to read.
typedef union {
    bool u_bool;
    ov_int_t u_int;
    ov_obj_t u_obj;
    ov_obj_t u_rom_obj;
} ov_arg_val_t;

typedef struct {
    uint16_t qst;
    // One kind plus modifiers, such as OV_ARG_INT | OV_ARG_REQUIRED = 0x102.
    uint16_t flags;
    ov_arg_val_t defval;
} ov_arg_t;

void ov_arg_parse_all(size_t n_pos, const ov_obj_t *pos, ov_map_t *kws, size_t n_allowed, const ov_arg_t *allowed,
                      ov_arg_val_t *out_vals);
void ov_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ov_obj_t *args, size_t n_allowed,
                               const ov_arg_t *allowed, ov_arg_val_t *out_vals);

ov_int_t ov_arg_validate_int_min(ov_int_t i, ov_int_t min, qstr arg_name);
ov_int_t ov_arg_validate_int_range(ov_int_t i, ov_int_t min, ov_int_t max, qstr arg_name);
ov_int_t ov_arg_validate_index_range(ov_int_t index, ov_int_t min, ov_int_t max, qstr arg_name);
size_t ov_arg_validate_length_min(size_t length, size_t min, qstr arg_name);
size_t ov_arg_validate_length(size_t length, size_t n, qstr arg_name);
ov_obj_t ov_arg_validate_type(ov_obj_t obj, const ov_obj_type_t *type, qstr arg_name);
ov_obj_t ov_arg_validate_type_or_none(ov_obj_t obj, const ov_obj_type_t *type, qstr arg_name);
ov_obj_t ov_arg_validate_type_int(ov_obj_t obj, qstr arg_name);
ov_obj_t ov_arg_validate_type_float(ov_obj_t obj, qstr arg_name);
ov_float_t ov_arg_validate_obj_float_non_negative(ov_obj_t float_in, ov_float_t default_for_null, qstr arg_name);
OV_NORETURN void ov_arg_error_invalid(qstr arg_name);
OV_NORETURN void ov_arg_error_unimpl_kw();
