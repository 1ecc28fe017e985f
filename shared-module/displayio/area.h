// Display rectangles (x2 and y2 exclusive) and the transforms that place a
// node of the drawing tree on the display.
#pragma once

#include <stdbool.h>
#include <stdint.h>

typedef struct displayio_area_t displayio_area_t;
struct displayio_area_t {
    int16_t x1;
    int16_t y1;
    int16_t x2; // exclusive
    int16_t y2; // exclusive
    displayio_area_t *next; // the next rectangle of a refresh chain, or null
};

// Maps a node's coordinates to display-buffer coordinates.
typedef struct {
    uint16_t x;
    uint16_t y;
    int8_t dx;
    int8_t dy;
    uint8_t scale;
    uint16_t width;
    uint16_t height;
    bool mirror_x;
    bool mirror_y;
    bool transpose_xy;
} displayio_buffer_transform_t;

extern const displayio_buffer_transform_t null_transform;

void displayio_area_copy(const displayio_area_t *src, displayio_area_t *dst);
void displayio_area_shift(displayio_area_t *area, int16_t dx, int16_t dy);
bool displayio_area_compute_overlap(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *overlap);
bool displayio_area_empty(const displayio_area_t *a);
void displayio_area_canon(displayio_area_t *a);
void displayio_area_union(const displayio_area_t *a, const displayio_area_t *b, displayio_area_t *u);
uint16_t displayio_area_width(const displayio_area_t *a);
uint16_t displayio_area_height(const displayio_area_t *a);
uint32_t displayio_area_size(const displayio_area_t *a);
bool displayio_area_equal(const displayio_area_t *a, const displayio_area_t *b);
void displayio_area_transform_within(bool mirror_x, bool mirror_y, bool transpose_xy, const displayio_area_t *source,
                                     const displayio_area_t *whole, displayio_area_t *transformed);
