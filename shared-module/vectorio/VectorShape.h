// The drawable companion of a vector shape: position, pixel shader, change
// tracking and the link to the transform of the group that holds it. Groups
// reach it through the drawing protocol.
#pragma once

#include "py/obj.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/draw_protocol.h"

// The shape's bounding rectangle in its own coordinates.
typedef void (*vectorio_get_area_fun)(ov_obj_t shape, displayio_area_t *out);
// 0 outside; otherwise the shape's stored colour index (the Python index + 1).
// Coordinates are wider than the shapes' 16 bits, so no sum of a position
// and a point wraps.
typedef uint32_t (*vectorio_get_pixel_fun)(ov_obj_t shape, int32_t x, int32_t y);

typedef struct {
    ov_obj_t shape;
    vectorio_get_area_fun get_area;
    vectorio_get_pixel_fun get_pixel;
} vectorio_ishape_t;

typedef struct {
    ov_obj_base_t base;
    vectorio_ishape_t ishape;
    ov_obj_t pixel_shader;
    int16_t x;
    int16_t y;
    const displayio_buffer_transform_t *absolute_transform;
    displayio_area_t ephemeral_dirty_area; // vacated since the last refresh; empty when x1 == x2
    displayio_area_t current_area;
    bool current_area_dirty;
    bool hidden;
    bool in_group;
} vectorio_vector_shape_t;

// A change notification from a shape to its companion.
typedef void (*vectorio_event_fun)(void *obj);
typedef struct {
    void *obj; // the companion, or null
    vectorio_event_fun event;
} vectorio_event_t;

extern const ov_obj_type_t vectorio_vector_shape_type;
extern const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl;

// Checks the shader and the shape, makes the companion and registers it as
// the shape's listener (TypeError "can only have one parent" when taken).
vectorio_vector_shape_t *vectorio_vector_shape_make_new(ov_obj_t shape, ov_obj_t pixel_shader, ov_int_t x, ov_int_t y);
void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, ov_obj_t shape,
                                                vectorio_get_area_fun get_area, vectorio_get_pixel_fun get_pixel,
                                                ov_obj_t pixel_shader, ov_int_t x, ov_int_t y);
bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y);
int16_t common_hal_vectorio_vector_shape_get_x(const vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, ov_int_t x);
int16_t common_hal_vectorio_vector_shape_get_y(const vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, ov_int_t y);
// Validates and stores the changed coordinates; marks dirty once when either changed.
void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t *self, ov_int_t x, ov_int_t y);
bool common_hal_vectorio_vector_shape_get_hidden(const vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden);
ov_obj_t common_hal_vectorio_vector_shape_get_pixel_shader(const vectorio_vector_shape_t *self);
void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, ov_obj_t pixel_shader);
void common_hal_vectorio_vector_shape_set_dirty(void *self);

bool vectorio_vector_shape_fill_area(void *self, const _displayio_colorspace_t *colorspace, const displayio_area_t *area,
                                     uint32_t *mask, uint32_t *buffer);
bool vectorio_vector_shape_get_dirty_area(void *self, displayio_area_t *out);
void vectorio_vector_shape_update_transform(void *self, const displayio_buffer_transform_t *transform);
void vectorio_vector_shape_finish_refresh(void *self);
displayio_area_t *vectorio_vector_shape_get_refresh_areas(void *self, displayio_area_t *tail);
bool vectorio_vector_shape_set_in_group(void *self, bool in_group);
