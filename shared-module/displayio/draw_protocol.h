// The drawing protocol through which drawables other than tile grids and
// groups (vector shapes) take part in a group's painting and change tracking.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/color.h"

typedef struct {
    // Paints the part of area the drawable covers; true when it covered all of it.
    bool (*draw_fill_area)(void *self, const _displayio_colorspace_t *colorspace, const displayio_area_t *area,
                           uint32_t *mask, uint32_t *buffer);
    // The area it drew last time; false when none.
    bool (*draw_get_dirty_area)(void *self, displayio_area_t *current_dirty_area);
    void (*draw_update_transform)(void *self, const displayio_buffer_transform_t *group_transform);
    void (*draw_finish_refresh)(void *self);
    displayio_area_t *(*draw_get_refresh_areas)(void *self, displayio_area_t *tail);
    void (*draw_set_dirty)(void *self);
    // Records membership; returns whether it was in a group already.
    bool (*draw_set_in_group)(void *self, bool in_group);
} vectorio_draw_protocol_impl_t;

typedef struct {
    uint16_t name; // OV_QSTR_protocol_draw
    void *(*draw_get_protocol_self)(ov_obj_t self);
    const vectorio_draw_protocol_impl_t *draw_protocol_impl;
} vectorio_draw_protocol_t;
