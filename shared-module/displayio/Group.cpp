// Groups: transform composition down the tree, membership, hiding, and the
// walks that collect refresh areas and paint them.
#include "shared-module/displayio/Group.h"

#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/TileGrid.h"
#include "shared-module/displayio/draw_protocol.h"

namespace {

// Accepts instances of subclasses too, and gives nullptr for other objects, so callers can try one
// kind after another.
displayio_tilegrid_t *as_tilegrid(ov_obj_t o) {
    ov_obj_t native = ov_obj_cast_to_native_base(o, &displayio_tilegrid_type);
    return native == OV_OBJ_NULL ? nullptr : (displayio_tilegrid_t *)OV_OBJ_TO_PTR(native);
}

displayio_group_t *as_group(ov_obj_t o) {
    ov_obj_t native = ov_obj_cast_to_native_base(o, &displayio_group_type);
    return native == OV_OBJ_NULL ? nullptr : (displayio_group_t *)OV_OBJ_TO_PTR(native);
}

// A drawable of the drawing protocol: its record and native self.
const vectorio_draw_protocol_t *as_drawable(ov_obj_t o, void **self) {
    // *self is written only when the object has the protocol; on a nullptr result the caller must
    // not read it.
    const vectorio_draw_protocol_t *p = (const vectorio_draw_protocol_t *)ov_proto_get(OV_QSTR_protocol_draw, o);
    if (p != nullptr) {
        *self = p->draw_get_protocol_self(o);
    }
    return p;
}

void check_writable(const displayio_group_t *self) {
    if (self->readonly) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Read-only"));
    }
}

size_t member_count(const displayio_group_t *self) { return self->members->len; }

// Nested groups are walked by recursion, from Python calls and from the
// background refresh alike. A walk goes no deeper than the machine stack
// allows: a tree nested deeper than that is updated and painted down to
// that depth instead of overflowing the stack.
constexpr size_t walk_stack_room = 2048;
// Checked before a walk goes through a group's members. Running short ends that branch quietly
// instead of raising, since a background refresh has no Python caller to catch an exception.
bool room_to_descend() { return ov_cstack_has_room(walk_stack_room); }

// Whether `target` is `group` or lies anywhere below it. Called from Python
// code only: a tree too deep to search raises RuntimeError.
bool contains(const displayio_group_t *group, const displayio_group_t *target) {
    ov_cstack_check();
    if (group == target) {
        return true;
    }
    for (size_t i = 0; i < member_count(group); i++) {
        const displayio_group_t *g = as_group(group->members->items[i]);
        // Only groups can hold other layers, so all other members are passed over.
        if (g != nullptr && contains(g, target)) {
            return true;
        }
    }
    return false;
}
// Does no bounds check: the index must be below the member count.
ov_obj_t member(const displayio_group_t *self, size_t i) { return self->members->items[i]; }

// The absolute scale below this group: the largest product of the scales of
// a chain of nested groups under it.
uint32_t scale_below(const displayio_group_t *self, int depth) {
    // The starting 1 is the answer for a group with no nested groups. With one child of scale 2
    // that holds a group of scale 3, and another child of scale 4, the products are 2 * 3 = 6 and
    // 4 * 1 = 4, so the result is 6.
    uint32_t best = 1;
    if (depth > 64) {
        // One past the maximum, so a chain too deep to measure counts as too large rather than as
        // 1.
        return DISPLAYIO_MAX_ABSOLUTE_SCALE + 1;
    }
    if (!room_to_descend()) {
        return DISPLAYIO_MAX_ABSOLUTE_SCALE + 1;
    }
    for (size_t i = 0; i < member_count(self); i++) {
        if (displayio_group_t *g = as_group(member(self, i))) {
            uint32_t s = g->scale * scale_below(g, depth + 1);
            if (s > best) {
                best = s;
            }
        }
    }
    return best;
}

// Tells the members that this group's effective visibility changed. Callers must first make sure
// that it did: a group is hidden when either its own flag or hidden_by_parent is set. Nested
// groups call back into this function, and the walk stops at one whose own flag already hides it.
void propagate_hidden(displayio_group_t *self, bool hidden) {
    if (!room_to_descend()) {
        return;
    }
    for (size_t i = 0; i < member_count(self); i++) {
        ov_obj_t layer = member(self, i);
        void *drawable;
        if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
            displayio_tilegrid_set_hidden_by_parent(grid, hidden);
        } else if (displayio_group_t *group = as_group(layer)) {
            displayio_group_set_hidden_by_parent(group, hidden);
        } else if (const vectorio_draw_protocol_t *p = as_drawable(layer, &drawable)) {
            // Drawables get no hidden flag from here, they are only marked for repainting.
            p->draw_protocol_impl->draw_set_dirty(drawable);
        }
    }
}

void update_child_transforms(displayio_group_t *self) {
    // Without a parent the absolute transform is not final, so the members wait:
    // displayio_group_update_transform sets in_group and then comes here when the group joins a
    // tree.
    if (!self->in_group || !room_to_descend()) {
        return;
    }
    for (size_t i = 0; i < member_count(self); i++) {
        ov_obj_t layer = member(self, i);
        void *drawable;
        if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
            displayio_tilegrid_update_transform(grid, &self->absolute_transform);
        } else if (displayio_group_t *group = as_group(layer)) {
            displayio_group_update_transform(group, &self->absolute_transform);
        } else if (const vectorio_draw_protocol_t *p = as_drawable(layer, &drawable)) {
            p->draw_protocol_impl->draw_update_transform(drawable, &self->absolute_transform);
        }
    }
}

// Checks a layer and ties it to this group, but doesn't put it into the member list; the caller
// does that next. For grids and groups the checks come before the first change, so a refused one
// keeps its state.
void add_layer(displayio_group_t *self, ov_obj_t layer) {
    check_writable(self);
    void *drawable;
    if (const vectorio_draw_protocol_t *p = as_drawable(layer, &drawable)) {
        // This call both marks the drawable and reports its earlier state: a true result means it
        // already belonged to a group.
        if (p->draw_protocol_impl->draw_set_in_group(drawable, true)) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Layer already in a group"));
        }
        p->draw_protocol_impl->draw_update_transform(drawable, &self->absolute_transform);
        return;
    }
    if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
        if (displayio_tilegrid_get_in_group(grid)) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Layer already in a group"));
        }
        displayio_tilegrid_set_in_group(grid, true);
        displayio_tilegrid_update_transform(grid, &self->absolute_transform);
        // A new layer must take over the effective state, which is the group's own flag or the one
        // from above.
        displayio_tilegrid_set_hidden_by_parent(grid, self->hidden || self->hidden_by_parent);
        return;
    }
    if (displayio_group_t *group = as_group(layer)) {
        if (group->in_group) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Layer already in a group"));
        }
        // A group holding itself, directly or below, would make every walk
        // of the tree endless.
        if (contains(group, self)) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Layer can't contain its own group"));
        }
        // Outside a tree the final scale isn't known yet. The check then happens when the outer
        // group is added, because scale_below also counts the groups nested in it.
        if (self->in_group) {
            displayio_group_check_scale(group, self->absolute_transform.scale, group->scale);
        }
        group->in_group = true;
        displayio_group_update_transform(group, &self->absolute_transform);
        displayio_group_set_hidden_by_parent(group, self->hidden || self->hidden_by_parent);
        return;
    }
    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Layer must be a Group or TileGrid subclass"));
}

// Detaches the member and remembers the screen area it leaves, but keeps it in the list. The
// caller must then pop or overwrite that entry, and must pass an index in range.
void remove_layer(displayio_group_t *self, size_t index) {
    check_writable(self);
    ov_obj_t layer = member(self, index);
    displayio_area_t layer_area;
    bool rendered = false;
    void *drawable;
    if (const vectorio_draw_protocol_t *p = as_drawable(layer, &drawable)) {
        // The area is asked for while the layer is still attached, before its transform is taken
        // away; the other two branches keep the same order.
        rendered = p->draw_protocol_impl->draw_get_dirty_area(drawable, &layer_area);
        p->draw_protocol_impl->draw_update_transform(drawable, nullptr);
        p->draw_protocol_impl->draw_set_in_group(drawable, false);
    } else if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
        rendered = displayio_tilegrid_get_previous_area(grid, &layer_area);
        displayio_tilegrid_set_in_group(grid, false);
        displayio_tilegrid_update_transform(grid, nullptr);
    } else if (displayio_group_t *group = as_group(layer)) {
        rendered = displayio_group_get_previous_area(group, &layer_area);
        displayio_group_update_transform(group, nullptr);
    }
    // A layer with no area on the screen leaves nothing to repaint.
    if (!rendered) {
        return;
    }
    // dirty_area has meaning only while item_removed is set. The first removal after a refresh
    // must therefore overwrite the old value, and later ones widen it.
    if (self->item_removed) {
        displayio_area_union(&self->dirty_area, &layer_area, &self->dirty_area);
    } else {
        displayio_area_copy(&layer_area, &self->dirty_area);
    }
    self->item_removed = true;
}

} // namespace

displayio_group_t *native_group(ov_obj_t group_obj) {
    ov_obj_t native = ov_obj_cast_to_native_base(group_obj, &displayio_group_type);
    if (native == OV_OBJ_NULL) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Must be a %q subclass."), (qstr)OV_QSTR_Group);
    }
    return (displayio_group_t *)OV_OBJ_TO_PTR(native);
}

// Keeps the given list itself, not a copy, so the caller must not go on changing it behind the
// group's back.
void displayio_group_construct(displayio_group_t *self, ov_obj_list_t *members, uint32_t scale, int16_t x, int16_t y) {
    self->members = members;
    self->x = x;
    self->y = y;
    // Cut to 16 bits without a check, so callers must pass a scale already in range. It must not
    // be 0 either, because later position and scale changes divide by it.
    self->scale = (uint16_t)scale;
    self->item_removed = false;
    self->in_group = false;
    self->hidden = false;
    self->hidden_by_parent = false;
    self->readonly = false;
    self->dirty_area = {0, 0, 0, 0, nullptr};
    self->absolute_transform = null_transform;
}

void common_hal_displayio_group_construct(displayio_group_t *self, uint32_t scale, int16_t x, int16_t y) {
    ov_obj_list_t *members = (ov_obj_list_t *)OV_OBJ_TO_PTR(ov_obj_new_list(0, nullptr));
    displayio_group_construct(self, members, scale, x, y);
}

void displayio_group_check_scale(const displayio_group_t *self, uint32_t parent_scale, uint32_t own_scale) {
    // The product is taken in 64 bits so that it can't wrap below the limit. With parent scale 4
    // and 6 below, an own scale of 5 gives 120 and passes, while 6 gives 144 and raises.
    uint64_t s = (uint64_t)parent_scale * own_scale * scale_below(self, 0);
    if (s > DISPLAYIO_MAX_ABSOLUTE_SCALE) {
        uint64_t others = (uint64_t)parent_scale * scale_below(self, 0);
        // The largest own scale that still fits, for the message: 127 / (4 * 6) = 5, so the range
        // reads 1-5. When the other scales alone exceed 127 the quotient would be 0, hence the
        // fixed 1.
        uint32_t limit = others > DISPLAYIO_MAX_ABSOLUTE_SCALE ? 1 : (uint32_t)(DISPLAYIO_MAX_ABSOLUTE_SCALE / others);
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_scale, 1, (int)limit);
    }
}

bool common_hal_displayio_group_get_hidden(const displayio_group_t *self) { return self->hidden; }

void common_hal_displayio_group_set_hidden(displayio_group_t *self, bool hidden) {
    check_writable(self);
    if (self->hidden == hidden) {
        return;
    }
    self->hidden = hidden;
    // With a hidden parent the members are hidden either way, so only the flag changes. It takes
    // effect when the parent is shown again.
    if (self->hidden_by_parent) {
        return;
    }
    propagate_hidden(self, hidden);
}

void displayio_group_set_hidden_by_parent(displayio_group_t *self, bool hidden) {
    if (self->hidden_by_parent == hidden) {
        return;
    }
    self->hidden_by_parent = hidden;
    // The mirror case of common_hal_displayio_group_set_hidden: a group hidden by its own flag has
    // already hidden its members, and they must stay hidden when the parent reappears.
    if (self->hidden) {
        return;
    }
    propagate_hidden(self, hidden);
}

uint32_t common_hal_displayio_group_get_scale(const displayio_group_t *self) { return self->scale; }

void common_hal_displayio_group_set_scale(displayio_group_t *self, uint32_t scale) {
    check_writable(self);
    if (self->scale == scale) {
        return;
    }
    if (self->in_group) {
        // The absolute scale already includes the old own scale, so dividing by that gives back
        // the parent's.
        displayio_group_check_scale(self, self->absolute_transform.scale / self->scale, scale);
    }
    displayio_buffer_transform_t *t = &self->absolute_transform;
    // The parent's transform isn't kept, so its step is recovered by division, which must happen
    // before self->scale changes. Going from scale 2 to 3 under a parent step of -1, dx is -2, the
    // quotient -1 and the new dx -3. The position stays as it is, since it doesn't depend on the
    // group's own scale.
    int32_t parent_dx = t->dx / (int32_t)self->scale;
    int32_t parent_dy = t->dy / (int32_t)self->scale;
    int32_t parent_scale = t->scale / self->scale;
    t->dx = (int8_t)(parent_dx * (int32_t)scale);
    t->dy = (int8_t)(parent_dy * (int32_t)scale);
    t->scale = (uint8_t)(parent_scale * (int32_t)scale);
    self->scale = (uint16_t)scale;
    update_child_transforms(self);
}

int16_t common_hal_displayio_group_get_x(const displayio_group_t *self) { return self->x; }
int16_t common_hal_displayio_group_get_y(const displayio_group_t *self) { return self->y; }

// A group's position is in its parent's units: one unit is the parent's
// step, the group's own step divided by its scale.
void common_hal_displayio_group_set_x(displayio_group_t *self, int16_t x) {
    check_writable(self);
    if (self->x == x) {
        return;
    }
    displayio_buffer_transform_t *t = &self->absolute_transform;
    // Old minus new, subtracted again below. From x 10 to 13 with dx 4 and scale 2, delta is -3
    // and the parent's step 2, so t->x grows by 6.
    int32_t delta = (int32_t)self->x - x;
    // In a transposed tree a group's x runs along the screen's y axis, as in
    // displayio_group_update_transform, so t->y and dy are used.
    if (t->transpose_xy) {
        // The cast wraps modulo 65536, so a position left of or above the origin is held as a
        // large value and comes back correctly when the group returns.
        t->y = (uint16_t)(t->y - delta * (t->dy / (int32_t)self->scale));
    } else {
        t->x = (uint16_t)(t->x - delta * (t->dx / (int32_t)self->scale));
    }
    self->x = x;
    update_child_transforms(self);
}

void common_hal_displayio_group_set_y(displayio_group_t *self, int16_t y) {
    check_writable(self);
    if (self->y == y) {
        return;
    }
    displayio_buffer_transform_t *t = &self->absolute_transform;
    // From y 5 to 1 with dy 6 and scale 3, delta is 4 and the parent's step 2, so t->y falls by 8.
    int32_t delta = (int32_t)self->y - y;
    if (t->transpose_xy) {
        t->x = (uint16_t)(t->x - delta * (t->dx / (int32_t)self->scale));
    } else {
        t->y = (uint16_t)(t->y - delta * (t->dy / (int32_t)self->scale));
    }
    self->y = y;
    update_child_transforms(self);
}

void common_hal_displayio_group_insert(displayio_group_t *self, size_t index, ov_obj_t layer) {
    // Runs first because it raises for a layer that can't be added, and the list is then still
    // unchanged.
    add_layer(self, layer);
    ov_obj_list_insert(OV_OBJ_FROM_PTR(self->members), OV_OBJ_NEW_SMALL_INT(index), layer);
}

void common_hal_displayio_group_append(displayio_group_t *self, ov_obj_t layer) {
    add_layer(self, layer);
    ov_obj_list_append(OV_OBJ_FROM_PTR(self->members), layer);
}

size_t common_hal_displayio_group_index(displayio_group_t *self, ov_obj_t layer) {
    for (size_t i = 0; i < member_count(self); i++) {
        // Compares the object itself, not its value, so only the very layer that was added is
        // found.
        if (member(self, i) == layer) {
            return i;
        }
    }
    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("object not in sequence"));
}

size_t common_hal_displayio_group_get_len(const displayio_group_t *self) { return member_count(self); }

ov_obj_t common_hal_displayio_group_pop(displayio_group_t *self, size_t index) {
    // Must come before the list pop, since it looks the layer up by its index. The index is not
    // checked here.
    remove_layer(self, index);
    return ov_obj_list_pop(OV_OBJ_FROM_PTR(self->members), index);
}

ov_obj_t common_hal_displayio_group_get(displayio_group_t *self, size_t index) { return member(self, index); }

void common_hal_displayio_group_set(displayio_group_t *self, size_t index, ov_obj_t layer) {
    // The new layer is accepted before the old one is let go, so a refused layer leaves the old
    // one in place. For the same reason, putting a grid or group back into the slot it already
    // holds raises ValueError.
    add_layer(self, layer);
    remove_layer(self, index);
    self->members->items[index] = layer;
}

// Derives the absolute transform from the parent's and passes it on down the tree. A null parent
// means removal: only in_group is cleared, while the old transform and the members' state stay
// until the group is added again.
void displayio_group_update_transform(displayio_group_t *self, const displayio_buffer_transform_t *parent) {
    self->in_group = parent != nullptr;
    if (parent == nullptr) {
        return;
    }
    displayio_buffer_transform_t *t = &self->absolute_transform;
    // Position uses the parent's step, while the members' step also includes the own scale. With
    // parent x 10 and dx 2, own x 5 and scale 3, the group lands at 5 * 2 + 10 = 20 and its
    // members step by 6.
    t->x = (uint16_t)((parent->transpose_xy ? self->y : self->x) * parent->dx + parent->x);
    t->y = (uint16_t)((parent->transpose_xy ? self->x : self->y) * parent->dy + parent->y);
    // The step fits in 8 signed bits only because displayio_group_check_scale keeps the absolute
    // scale at 127 or less.
    t->dx = (int8_t)(parent->dx * (int32_t)self->scale);
    t->dy = (int8_t)(parent->dy * (int32_t)self->scale);
    t->scale = (uint8_t)(parent->scale * (uint32_t)self->scale);
    t->mirror_x = parent->mirror_x;
    t->mirror_y = parent->mirror_y;
    t->transpose_xy = parent->transpose_xy;
    update_child_transforms(self);
}

void displayio_group_finish_refresh(displayio_group_t *self) {
    // Marks the vacated area as dealt with, so it must not run before the areas have been
    // collected and painted. It comes ahead of the stack check, so the flag is cleared even where
    // the walk ends.
    self->item_removed = false;
    if (!room_to_descend()) {
        return;
    }
    for (size_t i = member_count(self); i-- > 0;) {
        ov_obj_t layer = member(self, i);
        void *drawable;
        if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
            displayio_tilegrid_finish_refresh(grid);
        } else if (displayio_group_t *group = as_group(layer)) {
            displayio_group_finish_refresh(group);
        } else if (const vectorio_draw_protocol_t *p = as_drawable(layer, &drawable)) {
            p->draw_protocol_impl->draw_finish_refresh(drawable);
        }
    }
}

// Builds a linked list by putting each area in front of tail and returning the new head. The
// group's own node is its dirty_area field, so nothing is allocated, and the list must not be used
// once the group is gone. With nothing to repaint, tail comes back unchanged.
displayio_area_t *displayio_group_get_refresh_areas(displayio_group_t *self, displayio_area_t *tail) {
    if (self->item_removed) {
        self->dirty_area.next = tail;
        tail = &self->dirty_area;
    }
    if (!room_to_descend()) {
        return tail;
    }
    for (size_t i = member_count(self); i-- > 0;) {
        ov_obj_t layer = member(self, i);
        void *drawable;
        if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
            if (!displayio_tilegrid_get_rendered_hidden(grid)) {
                tail = displayio_tilegrid_get_refresh_areas(grid, tail);
            }
        } else if (displayio_group_t *group = as_group(layer)) {
            // Hidden groups are walked too, unlike when painting, so that layers just hidden can
            // still report the area they have to give up.
            tail = displayio_group_get_refresh_areas(group, tail);
        } else if (const vectorio_draw_protocol_t *p = as_drawable(layer, &drawable)) {
            tail = p->draw_protocol_impl->draw_get_refresh_areas(drawable, tail);
        }
    }
    return tail;
}

bool displayio_group_fill_area(displayio_group_t *self, const _displayio_colorspace_t *colorspace,
                               const displayio_area_t *area, uint32_t *mask, uint32_t *buffer) {
    // Testing the own flag is enough: a hidden group returns here, so the walk never reaches the
    // groups below it.
    if (self->hidden || !room_to_descend()) {
        return false;
    }
    // Goes from the top layer down, the reverse of drawing order. All layers share one mask and
    // buffer, so a lower layer can fill in what those above left open.
    for (size_t i = member_count(self); i-- > 0;) {
        ov_obj_t layer = member(self, i);
        void *drawable;
        bool covered = false;
        if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
            covered = displayio_tilegrid_fill_area(grid, colorspace, area, mask, buffer);
        } else if (displayio_group_t *group = as_group(layer)) {
            covered = displayio_group_fill_area(group, colorspace, area, mask, buffer);
        } else if (const vectorio_draw_protocol_t *p = as_drawable(layer, &drawable)) {
            covered = p->draw_protocol_impl->draw_fill_area(drawable, colorspace, area, mask, buffer);
        }
        // Once the area is fully covered, nothing further down can show, so the rest is skipped.
        if (covered) {
            return true;
        }
    }
    return false;
}

// Joins the areas the members last took up on the screen. *area is written only when the result is
// true, so the caller must not read it otherwise.
bool displayio_group_get_previous_area(displayio_group_t *self, displayio_area_t *area) {
    bool found = false;
    if (!room_to_descend()) {
        return false;
    }
    for (size_t i = 0; i < member_count(self); i++) {
        ov_obj_t layer = member(self, i);
        displayio_area_t layer_area;
        bool has = false;
        if (displayio_tilegrid_t *grid = as_tilegrid(layer)) {
            has = displayio_tilegrid_get_previous_area(grid, &layer_area);
        } else if (displayio_group_t *group = as_group(layer)) {
            has = displayio_group_get_previous_area(group, &layer_area);
        }
        if (!has) {
            continue;
        }
        // The first area found is copied, because *area holds nothing valid to join with before
        // that.
        if (found) {
            displayio_area_union(area, &layer_area, area);
        } else {
            displayio_area_copy(&layer_area, area);
            found = true;
        }
    }
    // Members removed since the last refresh are still on the screen, so the area they left
    // belongs to the result as well.
    if (self->item_removed) {
        if (found) {
            displayio_area_union(area, &self->dirty_area, area);
        } else {
            displayio_area_copy(&self->dirty_area, area);
            found = true;
        }
    }
    return found;
}
