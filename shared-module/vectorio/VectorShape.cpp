// The vector shapes' drawable: where a shape lands on the display under its
// group's transform, which rectangles a change repaints, and painting a
// rectangle pixel by pixel through the shape's inside test and its shader.
#include "shared-module/vectorio/VectorShape.h"

#include "py/argcheck.h"
#include "py/runtime.h"
#include "shared-module/displayio/ColorConverter.h"
#include "shared-module/displayio/Palette.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/vectorio/shapes.h"

namespace {

// Saturates instead of wrapping: a shape pushed past the 16-bit range keeps a rectangle cut at the
// edge rather than one that reappears on the opposite side.
int16_t to16(int32_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The display rectangle the shape covers under its transform. Each shape
// pixel stays one display pixel; a group's scale moves only the origin.
void display_area(const vectorio_vector_shape_t *self, displayio_area_t *out) {
    // Works in 32 bits up to the final to16, because position times scale plus the group's origin
    // can leave the 16-bit range. The rectangle is half-open: x2 and y2 are the first column and
    // row outside it.
    const displayio_buffer_transform_t *t = self->absolute_transform;
    displayio_area_t a;
    self->ishape.get_area(self->ishape.shape, &a);
    int32_t x1 = a.x1, y1 = a.y1, x2 = a.x2, y2 = a.y2;
    int32_t ox, oy;
    if (!t->transpose_xy) {
        ox = (int16_t)t->x + (int32_t)self->x * t->dx;
        oy = (int16_t)t->y + (int32_t)self->y * t->dy;
        // Mirrors the edges about the origin. With the 1 taken off ox, columns 0 to 10 become ox -
        // 10 to ox in terms of the unmirrored ox, so shape column 0 lands on ox - 1.
        // screen_to_shape undoes exactly this with its -sx - 1; change both together.
        if (t->dx < 1) {
            x1 = 1 - x1;
            x2 = 1 - x2;
            ox -= 1;
        }
        if (t->dy < 1) {
            y1 = 1 - y1;
            y2 = 1 - y2;
            oy -= 1;
        }
    } else {
        // With the axes exchanged, the shape's y position and y edges decide the display columns
        // and its x the rows. The mirroring therefore tests dx for y and dy for x, before the
        // edges trade places.
        ox = (int16_t)t->x + (int32_t)self->y * t->dx;
        oy = (int16_t)t->y + (int32_t)self->x * t->dy;
        if (t->dx < 1) {
            y1 = 1 - y1;
            y2 = 1 - y2;
            ox -= 1;
        }
        if (t->dy < 1) {
            x1 = 1 - x1;
            x2 = 1 - x2;
            oy -= 1;
        }
        // Exchanges the edges only after mirroring: a shape 10 wide and 4 high covers 4 columns
        // and 10 rows.
        int32_t s = x1;
        x1 = y1;
        y1 = s;
        s = x2;
        x2 = y2;
        y2 = s;
    }
    // Mirroring leaves the edges in reverse order, 0 and 10 having become 1 and -9. They are
    // sorted so that x1 <= x2 and y1 <= y2 hold for the overlap and size arithmetic.
    if (x1 > x2) {
        int32_t s = x1;
        x1 = x2;
        x2 = s;
    }
    if (y1 > y2) {
        int32_t s = y1;
        y1 = y2;
        y2 = s;
    }
    *out = {to16(x1 + ox), to16(y1 + oy), to16(x2 + ox), to16(y2 + oy), nullptr};
}

// A display pixel in shape coordinates.
void screen_to_shape(const vectorio_vector_shape_t *self, int32_t x, int32_t y, int32_t *sx, int32_t *sy) {
    // The inverse of display_area for a single pixel. It takes the unclamped 32-bit origin off
    // again, so a point far from the shape gives a large coordinate instead of wrapping into the
    // shape.
    const displayio_buffer_transform_t *t = self->absolute_transform;
    if (!t->transpose_xy) {
        *sx = x - (int16_t)t->x - (int32_t)self->x * t->dx;
        *sy = y - (int16_t)t->y - (int32_t)self->y * t->dy;
        if (t->dx <= 0) {
            *sx = -*sx - 1;
        }
        if (t->dy <= 0) {
            *sy = -*sy - 1;
        }
    } else {
        *sx = y - (int16_t)t->y - (int32_t)self->x * t->dy;
        *sy = x - (int16_t)t->x - (int32_t)self->y * t->dx;
        if (t->dx <= 0) {
            *sy = -*sy - 1;
        }
        if (t->dy <= 0) {
            *sx = -*sx - 1;
        }
    }
}

// Both ways of setting a shader go through this test when the shape is made or changed by its
// setter. fill_area relies on it: whatever is not a Palette is cast to a ColorConverter there
// without another check.
bool is_shader(ov_obj_t shader) {
    return ov_obj_is_type(shader, &displayio_palette_type) || ov_obj_is_type(shader, &displayio_colorconverter_type);
}

bool shader_needs_refresh(ov_obj_t shader) {
    if (ov_obj_is_type(shader, &displayio_palette_type)) {
        return displayio_palette_needs_refresh((displayio_palette_t *)OV_OBJ_TO_PTR(shader));
    }
    if (ov_obj_is_type(shader, &displayio_colorconverter_type)) {
        return displayio_colorconverter_needs_refresh((displayio_colorconverter_t *)OV_OBJ_TO_PTR(shader));
    }
    return false;
}

int16_t checked_coordinate(ov_int_t v, qstr name) { return (int16_t)ov_arg_validate_int_range(v, -32768, 32767, name); }

} // namespace

vectorio_vector_shape_t *vectorio_vector_shape_make_new(ov_obj_t shape, ov_obj_t pixel_shader, ov_int_t x, ov_int_t y) {
    if (!is_shader(pixel_shader)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_pixel_shader);
    }
    vectorio_get_area_fun get_area;
    vectorio_get_pixel_fun get_pixel;
    vectorio_event_t *on_dirty;
    // Picks the geometry functions and the listener slot by the shape's type. A new kind of shape
    // needs all three here, since the rest of the drawable reaches the shape through these
    // pointers alone.
    if (ov_obj_is_type(shape, &vectorio_polygon_type)) {
        get_area = common_hal_vectorio_polygon_get_area;
        get_pixel = common_hal_vectorio_polygon_get_pixel;
        on_dirty = &((vectorio_polygon_t *)OV_OBJ_TO_PTR(shape))->on_dirty;
    } else if (ov_obj_is_type(shape, &vectorio_rectangle_type)) {
        get_area = common_hal_vectorio_rectangle_get_area;
        get_pixel = common_hal_vectorio_rectangle_get_pixel;
        on_dirty = &((vectorio_rectangle_t *)OV_OBJ_TO_PTR(shape))->on_dirty;
    } else if (ov_obj_is_type(shape, &vectorio_circle_type)) {
        get_area = common_hal_vectorio_circle_get_area;
        get_pixel = common_hal_vectorio_circle_get_pixel;
        on_dirty = &((vectorio_circle_t *)OV_OBJ_TO_PTR(shape))->on_dirty;
    } else {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_shape);
    }
    vectorio_vector_shape_t *self = ov_obj_malloc(vectorio_vector_shape_t, &vectorio_vector_shape_type);
    common_hal_vectorio_vector_shape_construct(self, shape, get_area, get_pixel, pixel_shader, x, y);
    // The listener is registered last, so coordinates refused by the constructor leave the shape
    // without a parent and free for another attempt. A slot in use is refused, because it holds
    // one companion and replacing it would cut the first one off from change notifications.
    if (on_dirty->obj != nullptr) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("can only have one parent"));
    }
    on_dirty->obj = self;
    on_dirty->event = common_hal_vectorio_vector_shape_set_dirty;
    return self;
}

void common_hal_vectorio_vector_shape_construct(vectorio_vector_shape_t *self, ov_obj_t shape,
                                                vectorio_get_area_fun get_area, vectorio_get_pixel_fun get_pixel,
                                                ov_obj_t pixel_shader, ov_int_t x, ov_int_t y) {
    self->x = checked_coordinate(x, OV_QSTR_x);
    self->y = checked_coordinate(y, OV_QSTR_y);
    self->pixel_shader = pixel_shader;
    self->ishape = {shape, get_area, get_pixel};
    self->absolute_transform = &null_transform;
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->current_area_dirty = true;
    self->hidden = false;
    self->in_group = false;
    // Comes last because it reads the shape, position and transform set above. The stored
    // rectangle is what set_dirty later compares against to find out whether the shape has moved.
    display_area(self, &self->current_area);
}

bool common_hal_vectorio_vector_shape_contains(vectorio_vector_shape_t *self, int16_t x, int16_t y) {
    int32_t sx, sy;
    // The point is given in display coordinates and goes through the same inverse transform as
    // painting, so the answer matches the drawn pixels. The hidden flag plays no part in it.
    screen_to_shape(self, x, y, &sx, &sy);
    return self->ishape.get_pixel(self->ishape.shape, sx, sy) != 0;
}

int16_t common_hal_vectorio_vector_shape_get_x(const vectorio_vector_shape_t *self) { return self->x; }

void common_hal_vectorio_vector_shape_set_x(vectorio_vector_shape_t *self, ov_int_t x) {
    // The comparison uses the full-width argument before it is narrowed, so an out-of-range value
    // cannot equal the stored one and still reaches the range check.
    if (x == self->x) {
        return;
    }
    self->x = checked_coordinate(x, OV_QSTR_x);
    common_hal_vectorio_vector_shape_set_dirty(self);
}

int16_t common_hal_vectorio_vector_shape_get_y(const vectorio_vector_shape_t *self) { return self->y; }

void common_hal_vectorio_vector_shape_set_y(vectorio_vector_shape_t *self, ov_int_t y) {
    if (y == self->y) {
        return;
    }
    self->y = checked_coordinate(y, OV_QSTR_y);
    common_hal_vectorio_vector_shape_set_dirty(self);
}

void common_hal_vectorio_vector_shape_set_location(vectorio_vector_shape_t *self, ov_int_t x, ov_int_t y) {
    bool changed = false;
    if (x != self->x) {
        self->x = checked_coordinate(x, OV_QSTR_x);
        changed = true;
    }
    if (y != self->y) {
        self->y = checked_coordinate(y, OV_QSTR_y);
        changed = true;
    }
    if (changed) {
        common_hal_vectorio_vector_shape_set_dirty(self);
    }
}

bool common_hal_vectorio_vector_shape_get_hidden(const vectorio_vector_shape_t *self) { return self->hidden; }

void common_hal_vectorio_vector_shape_set_hidden(vectorio_vector_shape_t *self, bool hidden) {
    self->hidden = hidden;
    // The rectangle stays the same when hiding, so this marks the current area for repainting.
    // fill_area then paints nothing there and leaves those pixels to the layers below.
    common_hal_vectorio_vector_shape_set_dirty(self);
}

ov_obj_t common_hal_vectorio_vector_shape_get_pixel_shader(const vectorio_vector_shape_t *self) {
    return self->pixel_shader;
}

void common_hal_vectorio_vector_shape_set_pixel_shader(vectorio_vector_shape_t *self, ov_obj_t pixel_shader) {
    if (!is_shader(pixel_shader)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_pixel_shader);
    }
    self->pixel_shader = pixel_shader;
    common_hal_vectorio_vector_shape_set_dirty(self);
}

void common_hal_vectorio_vector_shape_set_dirty(void *self_in) {
    vectorio_vector_shape_t *self = (vectorio_vector_shape_t *)self_in;
    displayio_area_t now;
    display_area(self, &now);
    // A moved or resized shape must have its old place repainted too. Several moves before one
    // refresh add up: going from columns 0..10 to 20..30 and then to 40..50 leaves 0..30 as
    // vacated and 40..50 as current. Without the union, the stop in between would replace the
    // first place.
    if (!displayio_area_equal(&now, &self->current_area)) {
        displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, &self->ephemeral_dirty_area);
        self->current_area = now;
    }
    self->current_area_dirty = true;
}

bool vectorio_vector_shape_fill_area(void *self_in, const _displayio_colorspace_t *colorspace,
                                     const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    vectorio_vector_shape_t *self = (vectorio_vector_shape_t *)self_in;
    displayio_area_t overlap;
    // False tells the caller that the area is not fully covered, so lower layers still have to be
    // painted.
    if (self->hidden || !displayio_area_compute_overlap(area, &self->current_area, &overlap)) {
        return false;
    }
    // Starts true only if the area lies wholly inside the shape's rectangle; a pixel outside the
    // shape or a colour that is not opaque then clears it. Pixels already claimed in the mask do
    // not, since they need no paint from below.
    bool full_coverage = displayio_area_equal(&overlap, area);
    const uint32_t area_width = displayio_area_width(area);
    displayio_palette_t *palette = ov_obj_is_type(self->pixel_shader, &displayio_palette_type)
                                       ? (displayio_palette_t *)OV_OBJ_TO_PTR(self->pixel_shader)
                                       : nullptr;
    displayio_colorconverter_t *converter = palette == nullptr
                                                ? (displayio_colorconverter_t *)OV_OBJ_TO_PTR(self->pixel_shader)
                                                : nullptr;
    const ov_obj_t shape = self->ishape.shape;
    const vectorio_get_pixel_fun get_pixel = self->ishape.get_pixel;
    for (int32_t y = overlap.y1; y < overlap.y2; y++) {
        for (int32_t x = overlap.x1; x < overlap.x2; x++) {
            // Pixels are numbered row by row from the area's own corner, not the display's. In an
            // area 32 wide that starts at (100, 50), pixel (105, 51) has index 37, which is bit 5
            // of mask word 1.
            uint32_t index = (uint32_t)(y - area->y1) * area_width + (uint32_t)(x - area->x1);
            if (mask[index / 32] & (1u << (index % 32))) {
                continue;
            }
            int32_t sx, sy;
            screen_to_shape(self, x, y, &sx, &sy);
            uint32_t v = get_pixel(shape, sx, sy);
            // Outside the shape the mask bit stays clear, which lets a lower layer paint this
            // pixel.
            if (v == 0) {
                full_coverage = false;
                continue;
            }
            displayio_input_pixel_t input;
            // Takes off the 1 that the shapes add to their stored colour index, so index 0 reaches
            // the shader as 0. The coordinates passed along are those of the display, not of the
            // shape.
            input.pixel = v - 1;
            input.x = (uint16_t)x;
            input.y = (uint16_t)y;
            input.tile = 0;
            input.tile_x = (uint16_t)x;
            input.tile_y = (uint16_t)y;
            displayio_output_pixel_t output = {0, true};
            if (palette != nullptr) {
                displayio_palette_get_color(palette, colorspace, &input, &output);
            } else {
                displayio_colorconverter_convert(converter, colorspace, &input, &output);
            }
            // A transparent colour still claims the pixel: only the coverage
            // report tells the layers below.
            full_coverage &= output.opaque;
            mask[index / 32] |= 1u << (index % 32);
            displayio_store_pixel(colorspace, area, index, output.pixel, buffer);
        }
    }
    return full_coverage;
}

bool vectorio_vector_shape_get_dirty_area(void *self_in, displayio_area_t *out) {
    vectorio_vector_shape_t *self = (vectorio_vector_shape_t *)self_in;
    // Reports one rectangle around both the vacated and the current place, whether or not
    // current_area_dirty is set.
    displayio_area_union(&self->ephemeral_dirty_area, &self->current_area, out);
    return true;
}

void vectorio_vector_shape_update_transform(void *self_in, const displayio_buffer_transform_t *transform) {
    vectorio_vector_shape_t *self = (vectorio_vector_shape_t *)self_in;
    // Keeps the pointer, not a copy, so the transform must stay valid as long as the shape holds
    // it. Null is replaced by null_transform, which lets the geometry code dereference it
    // unchecked. set_dirty then finds the old place in current_area, even if the same transform
    // object was changed in place.
    self->absolute_transform = transform == nullptr ? &null_transform : transform;
    common_hal_vectorio_vector_shape_set_dirty(self);
}

void vectorio_vector_shape_finish_refresh(void *self_in) {
    vectorio_vector_shape_t *self = (vectorio_vector_shape_t *)self_in;
    // A change in the shader alone also gets past this test, because get_refresh_areas sets
    // current_area_dirty when the shader needs a refresh. Without that, the shader's own finish
    // call below would be skipped.
    if (displayio_area_empty(&self->ephemeral_dirty_area) && !self->current_area_dirty) {
        return;
    }
    self->ephemeral_dirty_area = {0, 0, 0, 0, nullptr};
    self->current_area_dirty = false;
    self->current_area.next = nullptr;
    if (ov_obj_is_type(self->pixel_shader, &displayio_palette_type)) {
        displayio_palette_finish_refresh((displayio_palette_t *)OV_OBJ_TO_PTR(self->pixel_shader));
    } else if (ov_obj_is_type(self->pixel_shader, &displayio_colorconverter_type)) {
        displayio_colorconverter_finish_refresh((displayio_colorconverter_t *)OV_OBJ_TO_PTR(self->pixel_shader));
    }
}

// Puts this shape's areas in front of tail and returns the new head. The list links the rectangles
// stored in the shape itself, so it allocates nothing and stays valid only until finish_refresh
// resets them.
displayio_area_t *vectorio_vector_shape_get_refresh_areas(void *self_in, displayio_area_t *tail) {
    vectorio_vector_shape_t *self = (vectorio_vector_shape_t *)self_in;
    displayio_area_t *e = &self->ephemeral_dirty_area, *n = &self->current_area;
    bool repaint = self->current_area_dirty || shader_needs_refresh(self->pixel_shader);
    bool vacated = !displayio_area_empty(e);
    if (!repaint) {
        if (vacated) {
            e->next = tail;
            return e;
        }
        return tail;
    }
    self->current_area_dirty = true;
    if (!vacated) {
        n->next = tail;
        return n;
    }
    displayio_area_t overlap, u;
    uint32_t overlap_size = displayio_area_compute_overlap(e, n, &overlap) ? displayio_area_size(&overlap) : 0;
    displayio_area_union(e, n, &u);
    uint32_t size_e = displayio_area_size(e), size_n = displayio_area_size(n);
    // Pixels of the union that neither rectangle holds.
    uint32_t waste = displayio_area_size(&u) + overlap_size - size_e - size_n;
    // Two rectangles are kept apart when merging would repaint more unneeded pixels than the
    // smaller one holds. Two 10x10 squares 5 columns apart give 150 + 50 - 100 - 100 = 0 and are
    // merged; 40 columns apart they give 500 - 200 = 300, more than 100, and stay separate.
    if (waste > (size_n < size_e ? size_n : size_e)) {
        n->next = tail;
        e->next = n;
        return e;
    }
    // The merged rectangle goes into the shape's own field because u ends with this call, while
    // the list is used after it.
    displayio_area_copy(&u, e);
    e->next = tail;
    return e;
}

bool vectorio_vector_shape_set_in_group(void *self_in, bool in_group) {
    vectorio_vector_shape_t *self = (vectorio_vector_shape_t *)self_in;
    // Returns the previous state, from which a caller can tell that the shape already belonged to
    // a group.
    bool was = self->in_group;
    self->in_group = in_group;
    return was;
}

// The entries are matched to the struct's fields by position, so their order must follow its
// declaration.
constinit const vectorio_draw_protocol_impl_t vectorio_vector_shape_draw_protocol_impl = {
    vectorio_vector_shape_fill_area,          vectorio_vector_shape_get_dirty_area,
    vectorio_vector_shape_update_transform,   vectorio_vector_shape_finish_refresh,
    vectorio_vector_shape_get_refresh_areas,  common_hal_vectorio_vector_shape_set_dirty,
    vectorio_vector_shape_set_in_group,
};

OV_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(vectorio_vector_shape_type, OV_QSTR_VectorShape, OV_TYPE_FLAG_NONE);
