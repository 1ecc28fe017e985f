// Group: an ordered list of drawable children with a position and an
// integer scale; the nodes of a display's drawing tree.
#pragma once

#include "py/obj.h"
#include "py/objlist.h"
#include "shared-module/displayio/area.h"
#include "shared-module/displayio/color.h"

typedef struct {
    ov_obj_base_t base;
    ov_obj_list_t *members; // drawing order: the first is at the bottom
    displayio_buffer_transform_t absolute_transform;
    displayio_area_t dirty_area; // vacated by removed children, while item_removed
    int16_t x;
    int16_t y;
    uint16_t scale;
    bool item_removed : 1;
    bool in_group : 1;
    bool hidden : 1;
    bool hidden_by_parent : 1;
    bool readonly : 1;
} displayio_group_t;

extern const ov_obj_type_t displayio_group_type;

// The largest absolute scale a transform holds (its steps are 8-bit signed).
constexpr uint32_t DISPLAYIO_MAX_ABSOLUTE_SCALE = 127;

void displayio_group_construct(displayio_group_t *self, ov_obj_list_t *members, uint32_t scale, int16_t x, int16_t y);
void common_hal_displayio_group_construct(displayio_group_t *self, uint32_t scale, int16_t x, int16_t y);
bool common_hal_displayio_group_get_hidden(const displayio_group_t *self);
void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden);
uint32_t common_hal_displayio_group_get_scale(const displayio_group_t *self);
void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale);
int16_t common_hal_displayio_group_get_x(const displayio_group_t *self);
void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x);
int16_t common_hal_displayio_group_get_y(const displayio_group_t *self);
void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y);
void common_hal_displayio_group_append(displayio_group_t *self, ov_obj_t layer);
void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, ov_obj_t layer);
size_t common_hal_displayio_group_index(displayio_group_t *self, ov_obj_t layer);
size_t common_hal_displayio_group_get_len(const displayio_group_t *self);
ov_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index);
ov_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index);
void common_hal_displayio_group_set(displayio_group_t *self, size_t index, ov_obj_t layer);

// The native group of a Group or of an instance of a subclass; ValueError
// for anything else.
displayio_group_t *native_group(ov_obj_t group_obj);
void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden);
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area);
bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer);
void displayio_group_update_transform(displayio_group_t *group, const displayio_buffer_transform_t *parent_transform);
void displayio_group_finish_refresh(displayio_group_t *self);
displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail);
// ValueError unless a tree of this group under a transform of absolute
// scale parent_scale stays within the transform's range.
void displayio_group_check_scale(const displayio_group_t *self, uint32_t parent_scale, uint32_t own_scale);
