// Rectangle arithmetic of the display stack; nothing here allocates.
#include "shared-module/displayio/area.h"

// Handles rectangles as half-open ranges in signed 16-bit coordinates, so a width is simply x2 -
// x1 and touching rectangles do not overlap. The functions work on the caller's structures and
// keep no state; the constant here is the identity transform. Emptiness, union and size expect
// ordered corners, which displayio_area_canon provides. The chain pointer next is neither read nor
// written by any of them.
constinit const displayio_buffer_transform_t null_transform = {0, 0, 1, 1, 1, 0, 0, false, false, false};

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst) {
    dst->x1 = src->x1;
    dst->y1 = src->y1;
    dst->x2 = src->x2;
    dst->y2 = src->y2;
}

void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy) {
    area->x1 = (int16_t)(area->x1 + dx);
    area->y1 = (int16_t)(area->y1 + dy);
    area->x2 = (int16_t)(area->x2 + dx);
    area->y2 = (int16_t)(area->y2 + dy);
}

// The result is meaningful only when true is returned. When the x ranges miss each other, y1 and
// y2 are never written.
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *overlap) {
    overlap->x1 = a->x1 > b->x1 ? a->x1 : b->x1;
    overlap->x2 = a->x2 < b->x2 ? a->x2 : b->x2;
    if (overlap->x1 >= overlap->x2) {
        return false;
    }
    overlap->y1 = a->y1 > b->y1 ? a->y1 : b->y1;
    overlap->y2 = a->y2 < b->y2 ? a->y2 : b->y2;
    return overlap->y1 < overlap->y2;
}

// Compares for equality only, so a rectangle with swapped corners does not count as empty.
bool displayio_area_empty(const displayio_area_t *a) { return a->x1 == a->x2 || a->y1 == a->y2; }

void displayio_area_canon(displayio_area_t *a) {
    if (a->x1 > a->x2) {
        int16_t t = a->x1;
        a->x1 = a->x2;
        a->x2 = t;
    }
    if (a->y1 > a->y2) {
        int16_t t = a->y1;
        a->y1 = a->y2;
        a->y2 = t;
    }
}

void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u) {
    // An empty rectangle must not take part in the minimum and maximum, or its position would
    // stretch the result: an empty one at 0,0 would pull the union to the origin.
    if (displayio_area_empty(a)) {
        displayio_area_copy(b, u);
        return;
    }
    if (displayio_area_empty(b)) {
        displayio_area_copy(a, u);
        return;
    }
    u->x1 = a->x1 < b->x1 ? a->x1 : b->x1;
    u->y1 = a->y1 < b->y1 ? a->y1 : b->y1;
    u->x2 = a->x2 > b->x2 ? a->x2 : b->x2;
    u->y2 = a->y2 > b->y2 ? a->y2 : b->y2;
}

uint16_t displayio_area_width(const displayio_area_t *a) { return (uint16_t)(a->x2 - a->x1); }
uint16_t displayio_area_height(const displayio_area_t *a) { return (uint16_t)(a->y2 - a->y1); }
uint32_t displayio_area_size(const displayio_area_t *a) {
    return (uint32_t)displayio_area_width(a) * displayio_area_height(a);
}

bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b) {
    return a->x1 == b->x1 && a->y1 == b->y1 && a->x2 == b->x2 && a->y2 == b->y2;
}

// Mirrors within whole first, then transposes. With whole spanning x 0 to 100, a source of 10 to
// 30 mirrors to 70 to 90. transformed must be a different object from source when mirroring,
// because source is read again after the first write.
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *source,
                                     const displayio_area_t *whole, displayio_area_t *transformed) {
    if (mirror_x) {
        transformed->x1 = (int16_t)(whole->x1 + (whole->x2 - source->x2));
        transformed->x2 = (int16_t)(whole->x2 - (source->x1 - whole->x1));
    } else {
        transformed->x1 = source->x1;
        transformed->x2 = source->x2;
    }
    if (mirror_y) {
        transformed->y1 = (int16_t)(whole->y1 + (whole->y2 - source->y2));
        transformed->y2 = (int16_t)(whole->y2 - (source->y1 - whole->y1));
    } else {
        transformed->y1 = source->y1;
        transformed->y2 = source->y2;
    }
    if (transpose_xy) {
        // The y range is saved because it is overwritten before the new x range is derived from
        // it. The offsets rebase each range from one axis origin of whole to the other.
        int16_t y1 = transformed->y1;
        int16_t y2 = transformed->y2;
        transformed->y1 = (int16_t)(transformed->x1 + whole->y1 - whole->x1);
        transformed->y2 = (int16_t)(transformed->x2 + whole->y1 - whole->x1);
        transformed->x2 = (int16_t)(y2 + whole->x1 - whole->y1);
        transformed->x1 = (int16_t)(y1 + whole->x1 - whole->y1);
    }
}
