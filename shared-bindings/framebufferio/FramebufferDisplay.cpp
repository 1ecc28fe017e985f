// framebufferio.FramebufferDisplay: a display in the slot over any object
// offering the framebuffer protocol; refresh with frame pacing, rotation,
// brightness and the root group.
#include "shared-module/framebufferio/FramebufferDisplay.h"

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/displayio/__init__.h"

namespace {

// Puts a display in a display slot on top of an object with the framebuffer protocol, and gives
// scripts its methods and properties. The functions here check and convert arguments, then call
// common_hal functions that hold the real behaviour, reaching the object through the unchecked
// cast in this helper. Construction claims a slot only after its checks and frees it if the
// construct call raises. Where a common_hal call reports refusal by false or a negative number,
// the wrapper turns it into an exception. Getter and setter pairs become property objects, listed
// with the methods in one table.
framebufferio_framebufferdisplay_obj_t *of(ov_obj_t o) { return (framebufferio_framebufferdisplay_obj_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t fbd_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_framebuffer, ARG_rotation, ARG_auto_refresh };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_framebuffer, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_rotation, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_auto_refresh, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = true}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed, args);
    ov_int_t rotation = args[ARG_rotation].u_int;
    // Any multiple of 90 passes, including negative ones and those beyond 360; 45 raises. The
    // reduction to one turn comes later, at the construct call.
    if (rotation % 90 != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Display rotation must be in 90 degree increments"));
    }
    ov_obj_t framebuffer = args[ARG_framebuffer].u_obj;
    // Called for its exception alone: an object without the framebuffer protocol is refused before
    // a slot is claimed.
    ov_proto_get_or_throw(OV_QSTR_protocol_framebuffer, framebuffer);
    primary_display_t *slot = allocate_display_or_raise();
    framebufferio_framebufferdisplay_obj_t *self = &slot->framebuffer_display;
    // From here the slot counts as used, so a failure must set the type back to NoneType.
    self->base.type = &framebufferio_framebufferdisplay_type;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // In C++ the remainder keeps the sign of the dividend, so negative results get 360 added.
        // -90 becomes 270, -450 leaves -90 and also becomes 270, and 450 becomes 90. The value
        // passed on is 0, 90, 180 or 270, which fits uint16_t.
        common_hal_framebufferio_framebufferdisplay_construct(
            self, framebuffer, (uint16_t)(rotation % 360 < 0 ? rotation % 360 + 360 : rotation % 360),
            args[ARG_auto_refresh].u_bool);
        nlr_pop();
    } else {
        // A refused buffer leaves the slot free.
        common_hal_framebufferio_framebufferdisplay_set_auto_refresh(self, false);
        // Auto refresh is switched off before this release, so that the display is not left
        // refreshing with a released core. The type is cleared last, because that is what frees
        // the slot.
        displayio_display_core_release(&self->core);
        self->base.type = &ov_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    return OV_OBJ_FROM_PTR(self);
}

// Always raises, so there is no return value; the entry exists to point scripts to root_group.
ov_obj_t fbd_show(ov_obj_t, ov_obj_t) {
    ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT(".show(x) removed. Use .root_group = x"));
}
OV_DEFINE_CONST_FUN_OBJ_2(fbd_show_obj, fbd_show);

ov_obj_t fbd_refresh(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_target_frames_per_second, ARG_minimum_frames_per_second };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_target_frames_per_second, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_minimum_frames_per_second, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, args);
    // Passed on in place of a frame time when the script gives no target.
    uint32_t target = 0xffffffff;
    if (args[ARG_target_frames_per_second].u_obj != ov_const_none) {
        // The minimum of 1 also keeps the division below from dividing by zero.
        ov_int_t fps = ov_arg_validate_int_min(ov_obj_get_int(args[ARG_target_frames_per_second].u_obj), 1,
                                               OV_QSTR_target_frames_per_second);
        // Converts a rate to whole milliseconds per frame, rounding down: 60 gives 16, and
        // anything above 1000 gives 0.
        target = (uint32_t)(1000 / fps);
    }
    ov_int_t min_fps = args[ARG_minimum_frames_per_second].u_int;
    // Zero or a negative rate means no limit and skips the division. Otherwise 30 gives 33 ms and
    // 1 gives 1000 ms.
    uint32_t limit = min_fps > 0 ? (uint32_t)(1000 / min_fps) : 0xffffffff;
    return ov_obj_new_bool(common_hal_framebufferio_framebufferdisplay_refresh(of(pos_args[0]), target, limit));
}
OV_DEFINE_CONST_FUN_OBJ_KW(fbd_refresh_obj, 1, fbd_refresh);

ov_obj_t fbd_fill_row(ov_obj_t self, ov_obj_t y_obj, ov_obj_t buffer) {
    // This is an exact type test, so other writable buffers such as an array or a memoryview are
    // refused.
    if (!ov_obj_is_type(buffer, &ov_type_bytearray)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Buffer is not a bytearray."));
    }
    framebufferio_framebufferdisplay_obj_t *d = of(self);
    // The size check below counts two bytes per pixel, which holds only at this depth.
    if (d->core.colorspace.depth != 16) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Display must have a 16 bit colorspace."));
    }
    // The row before the buffer: its __index__ may resize the buffer.
    ov_int_t y = ov_arg_validate_int_range(ov_obj_get_int(y_obj), 0,
                                           common_hal_framebufferio_framebufferdisplay_get_height(d) - 1, OV_QSTR_y);
    ov_buffer_info_t info;
    ov_get_buffer(buffer, &info, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    uint16_t width = common_hal_framebufferio_framebufferdisplay_get_width(d);
    // The row is written as 32-bit words, so an odd width is rounded up to a whole word. Width 5
    // needs (5 + 1) / 2 * 4 = 12 bytes, though its pixels take 10; width 4 needs 5 / 2 * 4 = 8.
    if (info.len < (size_t)(width + 1) / 2 * 4) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Buffer too small"));
    }
    common_hal_framebufferio_framebufferdisplay_fill_row(d, (uint16_t)y, (uint32_t *)info.buf);
    // The row is written in place, and the caller gets its own bytearray back, not a copy.
    return buffer;
}
OV_DEFINE_CONST_FUN_OBJ_3(fbd_fill_row_obj, fbd_fill_row);

ov_obj_t get_auto_refresh(ov_obj_t self) { return ov_obj_new_bool(common_hal_framebufferio_framebufferdisplay_get_auto_refresh(of(self))); }
// Takes the truth value of any object, so 0, None and an empty list all switch refreshing off.
ov_obj_t set_auto_refresh(ov_obj_t self, ov_obj_t v) {
    common_hal_framebufferio_framebufferdisplay_set_auto_refresh(of(self), ov_obj_is_true(v));
    return ov_const_none;
}
ov_obj_t get_brightness(ov_obj_t self) {
    float b = common_hal_framebufferio_framebufferdisplay_get_brightness(of(self));
    // A negative brightness is the signal that the display has no control for it.
    if (b < 0) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Brightness not adjustable"));
    }
    return ov_obj_new_float(b);
}
ov_obj_t set_brightness(ov_obj_t self, ov_obj_t v) {
    float b = (float)ov_obj_get_float(v);
    // The test is written as a negated range so that NaN fails too: each comparison with NaN is
    // false, whereas b < 0 || b > 1 would let it through.
    if (!(b >= 0.0f && b <= 1.0f)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_brightness, 0, 1);
    }
    // A value in range can still be refused; the getter raises the same message for a display that
    // can't be adjusted.
    if (!common_hal_framebufferio_framebufferdisplay_set_brightness(of(self), b)) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Brightness not adjustable"));
    }
    return ov_const_none;
}
ov_obj_t get_width(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_framebufferio_framebufferdisplay_get_width(of(self))); }
ov_obj_t get_height(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_framebufferio_framebufferdisplay_get_height(of(self))); }
ov_obj_t get_rotation(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_framebufferio_framebufferdisplay_get_rotation(of(self)));
}
ov_obj_t set_rotation(ov_obj_t self, ov_obj_t v) {
    common_hal_framebufferio_framebufferdisplay_set_rotation(of(self), (int)ov_obj_get_int(v));
    return ov_const_none;
}
ov_obj_t get_framebuffer(ov_obj_t self) { return common_hal_framebufferio_framebufferdisplay_get_framebuffer(of(self)); }
ov_obj_t get_root_group(ov_obj_t self) { return common_hal_framebufferio_framebufferdisplay_get_root_group(of(self)); }
ov_obj_t set_root_group(ov_obj_t self, ov_obj_t group) {
    // The refusal comes back as false, so it must be tested here or the script would believe the
    // group was set.
    if (!common_hal_framebufferio_framebufferdisplay_set_root_group(of(self), group)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Group already used"));
    }
    return ov_const_none;
}
// The number in the macro is the argument count with self included: 1 for getters, 2 for setters.
OV_DEFINE_CONST_FUN_OBJ_1(get_auto_refresh_obj, get_auto_refresh);
OV_DEFINE_CONST_FUN_OBJ_2(set_auto_refresh_obj, set_auto_refresh);
OV_DEFINE_CONST_FUN_OBJ_1(get_brightness_obj, get_brightness);
OV_DEFINE_CONST_FUN_OBJ_2(set_brightness_obj, set_brightness);
OV_DEFINE_CONST_FUN_OBJ_1(get_width_obj, get_width);
OV_DEFINE_CONST_FUN_OBJ_1(get_height_obj, get_height);
OV_DEFINE_CONST_FUN_OBJ_1(get_rotation_obj, get_rotation);
OV_DEFINE_CONST_FUN_OBJ_2(set_rotation_obj, set_rotation);
OV_DEFINE_CONST_FUN_OBJ_1(get_framebuffer_obj, get_framebuffer);
OV_DEFINE_CONST_FUN_OBJ_1(get_root_group_obj, get_root_group);
OV_DEFINE_CONST_FUN_OBJ_2(set_root_group_obj, set_root_group);
// The order is getter, setter, deleter. None of the properties here can be deleted.
const ov_obj_property_t auto_refresh_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_auto_refresh_obj), OV_ROM_PTR(&set_auto_refresh_obj), ov_const_none}};
const ov_obj_property_t brightness_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_brightness_obj), OV_ROM_PTR(&set_brightness_obj), ov_const_none}};
// With no setter, width can't be assigned; height and framebuffer follow the same pattern.
const ov_obj_property_t width_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_width_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t height_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_height_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t rotation_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_rotation_obj), OV_ROM_PTR(&set_rotation_obj), ov_const_none}};
const ov_obj_property_t framebuffer_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_framebuffer_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t root_group_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_root_group_obj), OV_ROM_PTR(&set_root_group_obj), ov_const_none}};

// Properties and methods share this table; a property must be listed as its property object, since
// listing the getter would expose a method to call instead.
const ov_map_elem_t fbd_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_show), OV_ROM_PTR(&fbd_show_obj)},
    {OV_ROM_QSTR(OV_QSTR_refresh), OV_ROM_PTR(&fbd_refresh_obj)},
    {OV_ROM_QSTR(OV_QSTR_fill_row), OV_ROM_PTR(&fbd_fill_row_obj)},
    {OV_ROM_QSTR(OV_QSTR_auto_refresh), OV_ROM_PTR(&auto_refresh_obj)},
    {OV_ROM_QSTR(OV_QSTR_brightness), OV_ROM_PTR(&brightness_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&width_obj)},
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&height_obj)},
    {OV_ROM_QSTR(OV_QSTR_rotation), OV_ROM_PTR(&rotation_obj)},
    {OV_ROM_QSTR(OV_QSTR_framebuffer), OV_ROM_PTR(&framebuffer_obj)},
    {OV_ROM_QSTR(OV_QSTR_root_group), OV_ROM_PTR(&root_group_obj)},
};
OV_DEFINE_CONST_DICT(fbd_locals, fbd_locals_table);

} // namespace

// Placed outside the unnamed namespace to match the external declaration that fbd_make_new already
// uses to set a slot's type.
OV_DEFINE_CONST_OBJ_TYPE(framebufferio_framebufferdisplay_type, OV_QSTR_FramebufferDisplay, OV_TYPE_FLAG_SPECIAL_ACCESSORS,
                         make_new, fbd_make_new, locals_dict, &fbd_locals);

namespace {

// The module's public names; the type is referred to by address, so this table can stay constant
// data.
const ov_map_elem_t framebufferio_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_framebufferio)},
    {OV_ROM_QSTR(OV_QSTR_FramebufferDisplay), OV_ROM_PTR(&framebufferio_framebufferdisplay_type)},
};
OV_DEFINE_CONST_DICT(framebufferio_module_globals, framebufferio_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_framebufferio = {{&ov_type_module}, (ov_obj_dict_t *)&framebufferio_module_globals};
