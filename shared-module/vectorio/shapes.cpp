// Circle, rectangle and polygon geometry: bounding rectangles and inside
// tests, and the change notifications to their drawables.
#include "shared-module/vectorio/shapes.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// A shape without a companion has a null obj and changes silently. Otherwise the event is the
// companion's set_dirty, which reads the shape's rectangle again; callers must therefore store the
// new value before notifying.
void notify(const vectorio_event_t &e) {
    if (e.obj != nullptr) {
        e.event(e.obj);
    }
}

// Negates in 32 bits, where -32768 becomes 32768; that fits the unsigned result but not an
// int16_t.
uint16_t magnitude(int16_t v) { return (uint16_t)(v < 0 ? -(int32_t)v : v); }

} // namespace

// ---- circle ----

void common_hal_vectorio_circle_construct(vectorio_circle_t *self, uint16_t radius, uint16_t color_index) {
    self->radius = radius;
    // Stored one higher, so that 0 is left to mean "outside" in get_pixel. The getter takes the 1
    // off again, and the rectangle and polygon keep their index the same way.
    self->color_index = (uint16_t)(color_index + 1);
    // No listener yet: vectorio_vector_shape_make_new fills this slot and takes a null obj as the
    // sign that the shape is free.
    self->on_dirty = {nullptr, nullptr};
}

void common_hal_vectorio_circle_set_on_dirty(vectorio_circle_t *self, vectorio_event_t notification) {
    self->on_dirty = notification;
}

uint16_t common_hal_vectorio_circle_get_radius(const vectorio_circle_t *self) { return self->radius; }

void common_hal_vectorio_circle_set_radius(vectorio_circle_t *self, int16_t radius) {
    // A negative radius counts by its size, so -5 gives the same circle as 5.
    self->radius = magnitude(radius);
    notify(self->on_dirty);
}

uint16_t common_hal_vectorio_circle_get_color_index(const vectorio_circle_t *self) {
    return (uint16_t)(self->color_index - 1);
}

void common_hal_vectorio_circle_set_color_index(vectorio_circle_t *self, uint16_t color_index) {
    self->color_index = (uint16_t)(color_index + 1);
    notify(self->on_dirty);
}

uint32_t common_hal_vectorio_circle_get_pixel(ov_obj_t obj, int32_t x, int32_t y) {
    const vectorio_circle_t *self = (const vectorio_circle_t *)OV_OBJ_TO_PTR(obj);
    int32_t r = self->radius;
    int32_t ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    // The diamond and the bounding square first: most pixels are decided
    // without multiplying.
    if (ax + ay <= r) {
        // Within the diamond, x * x + y * y cannot exceed r * r. For radius 5, (2, 3) is accepted
        // here, while (3, 4) has the sum 7 and goes on to the exact test, where 25 <= 25 puts it
        // on the rim and inside.
        return self->color_index;
    }
    if (ax > r || ay > r) {
        return 0;
    }
    // The squares need 64 bits: a radius of 65535 squared is 4294836225, beyond a signed 32-bit
    // value.
    return (int64_t)ax * ax + (int64_t)ay * ay <= (int64_t)r * r ? self->color_index : 0;
}

void common_hal_vectorio_circle_get_area(ov_obj_t obj, displayio_area_t *out) {
    const vectorio_circle_t *self = (const vectorio_circle_t *)OV_OBJ_TO_PTR(obj);
    int32_t r = self->radius;
    // The upper edge is exclusive, so r + 1 is what takes in column r. The edges are 16-bit, and a
    // radius too large for them is cut to -32768 and 32767.
    int16_t lo = (int16_t)(-r - 1 < -32768 ? -32768 : -r - 1), hi = (int16_t)(r + 1 > 32767 ? 32767 : r + 1);
    *out = {lo, lo, hi, hi, nullptr};
}

// ---- rectangle ----

void common_hal_vectorio_rectangle_construct(vectorio_rectangle_t *self, uint16_t width, uint16_t height,
                                             uint16_t color_index) {
    self->width = width;
    self->height = height;
    self->color_index = (uint16_t)(color_index + 1);
    self->on_dirty = {nullptr, nullptr};
}

void common_hal_vectorio_rectangle_set_on_dirty(vectorio_rectangle_t *self, vectorio_event_t notification) {
    self->on_dirty = notification;
}

uint16_t common_hal_vectorio_rectangle_get_width(const vectorio_rectangle_t *self) { return self->width; }

void common_hal_vectorio_rectangle_set_width(vectorio_rectangle_t *self, int16_t width) {
    self->width = magnitude(width);
    notify(self->on_dirty);
}

uint16_t common_hal_vectorio_rectangle_get_height(const vectorio_rectangle_t *self) { return self->height; }

void common_hal_vectorio_rectangle_set_height(vectorio_rectangle_t *self, int16_t height) {
    self->height = magnitude(height);
    notify(self->on_dirty);
}

uint16_t common_hal_vectorio_rectangle_get_color_index(const vectorio_rectangle_t *self) {
    return (uint16_t)(self->color_index - 1);
}

void common_hal_vectorio_rectangle_set_color_index(vectorio_rectangle_t *self, uint16_t color_index) {
    self->color_index = (uint16_t)(color_index + 1);
    notify(self->on_dirty);
}

uint32_t common_hal_vectorio_rectangle_get_pixel(ov_obj_t obj, int32_t x, int32_t y) {
    const vectorio_rectangle_t *self = (const vectorio_rectangle_t *)OV_OBJ_TO_PTR(obj);
    // Half-open on both axes: a width of 4 holds columns 0 to 3, and a width or height of 0 holds
    // no pixel. The test agrees with the exclusive edges that get_area reports.
    return x >= 0 && y >= 0 && x < self->width && y < self->height ? self->color_index : 0;
}

void common_hal_vectorio_rectangle_get_area(ov_obj_t obj, displayio_area_t *out) {
    // The sizes are unsigned and may pass the largest 16-bit edge, as a width set from -32768
    // does. They are capped here, since a plain cast would turn 32768 into a negative edge.
    const vectorio_rectangle_t *self = (const vectorio_rectangle_t *)OV_OBJ_TO_PTR(obj);
    *out = {0, 0, (int16_t)(self->width > 32767 ? 32767 : self->width),
            (int16_t)(self->height > 32767 ? 32767 : self->height), nullptr};
}

// ---- polygon ----

namespace {

// Reads every point of the list into a new array; only when all are valid
// does the polygon take it, so a refused list leaves the old points.
void clobber_points_list(vectorio_polygon_t *self, ov_obj_t points) {
    if (!ov_obj_is_type(points, &ov_type_list)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_points,
                                (qstr)OV_QSTR_list, (qstr)ov_obj_get_type(points)->name);
    }
    size_t count;
    ov_obj_t *items;
    ov_obj_list_get(points, &count, &items);
    if (count < 3) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("Polygon needs at least 3 points"));
    }
    if (count > VECTORIO_POLYGON_MAX_POINTS) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q length must be %d-%d"), (qstr)OV_QSTR_points, 3,
                                 (int)VECTORIO_POLYGON_MAX_POINTS);
    }
    // Keeps the first length apart from count, which is overwritten each time the list is read
    // again below. The array size, the loop and the stored length must all use the same number.
    const size_t taken = count;
    int16_t *fresh = (int16_t *)m_malloc(taken * 2 * sizeof(int16_t));
    for (size_t i = 0; i < taken; i++) {
        // The list may change under a conversion that runs Python code; read
        // it afresh each time. The array has room for the points the list
        // had at first: a list grown meanwhile gives only those.
        ov_obj_list_get(points, &count, &items);
        // The list has shrunk since it was measured; without this test the next line would read
        // past its end.
        if (i >= count) {
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("Polygon needs at least 3 points"));
        }
        ov_obj_t point = items[i];
        if (!ov_obj_is_type(point, &ov_type_tuple)) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_point,
                                    (qstr)OV_QSTR_tuple, (qstr)ov_obj_get_type(point)->name);
        }
        size_t n;
        ov_obj_t *xy;
        ov_obj_tuple_get(point, &n, &xy);
        ov_arg_validate_length(n, 2, OV_QSTR_point);
        ov_arg_validate_type_int(xy[0], OV_QSTR_x);
        ov_arg_validate_type_int(xy[1], OV_QSTR_y);
        // Points lie flat in the array as x, y pairs: point i is at 2 * i and 2 * i + 1.
        fresh[2 * i] = (int16_t)ov_arg_validate_int_range(ov_obj_get_int(xy[0]), -32768, 32767, OV_QSTR_x);
        fresh[2 * i + 1] = (int16_t)ov_arg_validate_int_range(ov_obj_get_int(xy[1]), -32768, 32767, OV_QSTR_y);
    }
    self->points_list = fresh;
    // len counts numbers, not points: a triangle has len 6. Readers halve it to get the point
    // count.
    self->len = (uint16_t)(2 * taken);
}

} // namespace

void common_hal_vectorio_polygon_construct(vectorio_polygon_t *self, ov_obj_t points, uint16_t color_index) {
    // The polygon is made valid and empty before the points are read, since a refused list raises
    // out of the call below. get_pixel and get_area both handle the empty state.
    self->points_list = nullptr;
    self->len = 0;
    self->on_dirty = {nullptr, nullptr};
    clobber_points_list(self, points);
    self->color_index = (uint16_t)(color_index + 1);
}

void common_hal_vectorio_polygon_set_on_dirty(vectorio_polygon_t *self, vectorio_event_t notification) {
    self->on_dirty = notification;
}

ov_obj_t common_hal_vectorio_polygon_get_points(const vectorio_polygon_t *self) {
    size_t count = self->len / 2;
    // Builds a new list from the stored numbers, so changing the result does not move the polygon;
    // it has to be handed back through set_points.
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    for (size_t i = 0; i < count; i++) {
        ov_obj_t xy[2] = {OV_OBJ_NEW_SMALL_INT(self->points_list[2 * i]), OV_OBJ_NEW_SMALL_INT(self->points_list[2 * i + 1])};
        ov_obj_list_append(list, ov_obj_new_tuple(2, xy));
    }
    return list;
}

void common_hal_vectorio_polygon_set_points(vectorio_polygon_t *self, ov_obj_t points) {
    // A refused list raises here, so the drawable is notified only of points that were taken.
    clobber_points_list(self, points);
    notify(self->on_dirty);
}

uint16_t common_hal_vectorio_polygon_get_color_index(const vectorio_polygon_t *self) {
    return (uint16_t)(self->color_index - 1);
}

void common_hal_vectorio_polygon_set_color_index(vectorio_polygon_t *self, uint16_t color_index) {
    self->color_index = (uint16_t)(color_index + 1);
    notify(self->on_dirty);
}

// The winding number of the point about the closed outline; non-zero is
// inside, so the overlapping loops of a crossing outline are filled. The
// products of two 17-bit differences reach 2^34: they are formed in 64 bits.
uint32_t common_hal_vectorio_polygon_get_pixel(ov_obj_t obj, int32_t x, int32_t y) {
    const vectorio_polygon_t *self = (const vectorio_polygon_t *)OV_OBJ_TO_PTR(obj);
    size_t count = self->len / 2;
    if (count == 0) {
        return 0;
    }
    const int16_t *p = self->points_list;
    int32_t winding = 0;
    // Starts from the last point, which makes the first pass test the edge that closes the
    // outline.
    int64_t x1 = p[2 * (count - 1)], y1 = p[2 * (count - 1) + 1];
    for (size_t i = 0; i < count; i++) {
        int64_t x2 = p[2 * i], y2 = p[2 * i + 1];
        int64_t d = (y - y1) * (x2 - x1), e = (x - x1) * (y2 - y1);
        // An edge counts if it crosses the point's row strictly to the right: +1 with growing y,
        // -1 the other way. Its lower y belongs to it and its higher y does not, so a corner
        // shared by two edges is not counted twice and a horizontal edge never counts. In the
        // square (0,0), (4,0), (4,4), (0,4), the point (1,1) meets only the edge at x = 4, with e
        // = -12 < d = 0, and gets winding 1.
        if (y1 <= y) {
            if (y < y2 && e < d) {
                winding++;
            }
        } else if (y2 <= y && d < e) {
            winding--;
        }
        x1 = x2;
        y1 = y2;
    }
    return winding != 0 ? self->color_index : 0;
}

void common_hal_vectorio_polygon_get_area(ov_obj_t obj, displayio_area_t *out) {
    const vectorio_polygon_t *self = (const vectorio_polygon_t *)OV_OBJ_TO_PTR(obj);
    size_t count = self->len / 2;
    if (count == 0) {
        *out = {0, 0, 0, 0, nullptr};
        return;
    }
    // Starts from reversed extremes, so the first point replaces all four. The maxima serve as
    // exclusive edges without adding 1, because the strict tests in get_pixel leave the largest
    // column and row outside: the square from 0 to 4 fills 0 to 3.
    int16_t x1 = 32767, y1 = 32767, x2 = -32768, y2 = -32768;
    for (size_t i = 0; i < count; i++) {
        int16_t x = self->points_list[2 * i], y = self->points_list[2 * i + 1];
        x1 = x < x1 ? x : x1;
        x2 = x > x2 ? x : x2;
        y1 = y < y1 ? y : y1;
        y2 = y > y2 ? y : y2;
    }
    *out = {x1, y1, x2, y2, nullptr};
}
