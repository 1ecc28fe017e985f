// Python values: one machine word per value.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/ovconfig.h"

typedef void *ov_obj_t;

#define OV_OBJ_NULL ((ov_obj_t)0)
#define OV_OBJ_STOP_ITERATION ((ov_obj_t)0)
#define OV_OBJ_SENTINEL ((ov_obj_t)4)

struct ov_obj_type_t;

// Every object record begins with its type.
typedef struct {
    const struct ov_obj_type_t *type;
} ov_obj_base_t;
