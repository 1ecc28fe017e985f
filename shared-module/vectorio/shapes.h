// The vector shapes seen by programs: a circle, an axis-aligned rectangle and
// a polygon, each holding only its geometry and colour index; position,
// shader and change tracking live in the companion drawable.
#pragma once

#include "py/obj.h"
#include "shared-module/vectorio/VectorShape.h"

typedef struct {
    ov_obj_base_t base;
    uint16_t radius;
    uint16_t color_index; // the Python colour index + 1: 0 draws nothing
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t *draw_protocol_instance;
} vectorio_circle_t;

typedef struct {
    ov_obj_base_t base;
    uint16_t width;
    uint16_t height;
    uint16_t color_index;
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t *draw_protocol_instance;
} vectorio_rectangle_t;

typedef struct {
    ov_obj_base_t base;
    int16_t *points_list; // x0, y0, x1, y1, ...
    uint16_t len;         // 16-bit values in points_list: twice the point count
    uint16_t color_index;
    vectorio_event_t on_dirty;
    vectorio_vector_shape_t *draw_protocol_instance;
} vectorio_polygon_t;

// The most points a polygon holds: twice the count must fit its 16-bit length.
constexpr size_t VECTORIO_POLYGON_MAX_POINTS = 32767;

extern const ov_obj_type_t vectorio_circle_type;
extern const ov_obj_type_t vectorio_rectangle_type;
extern const ov_obj_type_t vectorio_polygon_type;

void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index);
void common_hal_vectorio_circle_set_on_dirty(vectorio_circle_t *self, vectorio_event_t notification);
uint16_t common_hal_vectorio_circle_get_radius(const vectorio_circle_t *self);
void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, int16_t radius);
uint16_t common_hal_vectorio_circle_get_color_index(const vectorio_circle_t *self);
void common_hal_vectorio_circle_set_color_index(vectorio_circle_t *self, uint16_t color_index);
uint32_t common_hal_vectorio_circle_get_pixel(ov_obj_t self, int32_t x, int32_t y);
void common_hal_vectorio_circle_get_area(ov_obj_t self, displayio_area_t *out);

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t *self, uint16_t width, uint16_t height,
                                             uint16_t color_index);
void common_hal_vectorio_rectangle_set_on_dirty(vectorio_rectangle_t *self, vectorio_event_t notification);
uint16_t common_hal_vectorio_rectangle_get_width(const vectorio_rectangle_t *self);
void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, int16_t width);
uint16_t common_hal_vectorio_rectangle_get_height(const vectorio_rectangle_t *self);
void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, int16_t height);
uint16_t common_hal_vectorio_rectangle_get_color_index(const vectorio_rectangle_t *self);
void common_hal_vectorio_rectangle_set_color_index(vectorio_rectangle_t *self, uint16_t color_index);
uint32_t common_hal_vectorio_rectangle_get_pixel(ov_obj_t self, int32_t x, int32_t y);
void common_hal_vectorio_rectangle_get_area(ov_obj_t self, displayio_area_t *out);

// points: a list of (x, y) tuples, validated before anything changes.
void common_hal_vectorio_polygon_construct(vectorio_polygon_t *self, ov_obj_t points, uint16_t color_index);
void common_hal_vectorio_polygon_set_on_dirty(vectorio_polygon_t *self, vectorio_event_t notification);
ov_obj_t common_hal_vectorio_polygon_get_points(const vectorio_polygon_t *self);
void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, ov_obj_t points);
uint16_t common_hal_vectorio_polygon_get_color_index(const vectorio_polygon_t *self);
void common_hal_vectorio_polygon_set_color_index(vectorio_polygon_t *self, uint16_t color_index);
uint32_t common_hal_vectorio_polygon_get_pixel(ov_obj_t self, int32_t x, int32_t y);
void common_hal_vectorio_polygon_get_area(ov_obj_t self, displayio_area_t *out);
