// collections.deque: a bounded ring of values that drops the item at the
// other end when full, or refuses to grow when asked to.
#pragma once

#include "py/obj.h"

typedef struct {
    ov_obj_base_t base;
    size_t alloc; // maxlen + 1: one slot stays free, so i_get == i_put means empty
    size_t i_get;
    size_t i_put;
    ov_obj_t *items;
    size_t flags;
} ov_obj_deque_t;

// flags bit 0: appending to a full deque raises IndexError instead.
#define OV_DEQUE_FLAG_CHECK_OVERFLOW (1)

extern const ov_obj_type_t ov_type_deque;
