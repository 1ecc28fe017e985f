// gifio.OnDiskGif(filename, *, use_palette=False): the canvas bitmap, its
// palette, next_frame, the file's timing figures, deinit and the context
// manager.
#include "shared-module/gifio/OnDiskGif.h"

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/util.h"

namespace {

// Gives scripts access to a GIF file that the shared module decodes frame by frame into a bitmap.
// The constructor resolves its argument to a FAT file opened in byte mode and passes it on. After
// that the getters read fields of the object, and next_frame asks the shared module to advance.
// Getters, next_frame and entry to a with block all pass through checked(), so they raise after
// deinit, while deinit itself skips that check.
gifio_ondiskgif_t *checked(ov_obj_t self_in) {
    gifio_ondiskgif_t *self = (gifio_ondiskgif_t *)OV_OBJ_TO_PTR(self_in);
    if (common_hal_gifio_ondiskgif_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

ov_obj_t ondiskgif_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_filename, ARG_use_palette };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_filename, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_use_palette, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed, args);
    ov_obj_t file = args[ARG_filename].u_obj;
    if (ov_obj_is_str(file)) {
        // Byte mode matters here: the type test below applies to files opened from a name as well
        // as to file objects passed in.
        ov_obj_t open_args[2] = {file, OV_OBJ_NEW_QSTR(OV_QSTR_rb)};
        file = ov_vfs_open(2, open_args, nullptr);
    }
    // Runs before the object is allocated and before the shared constructor, which therefore
    // receives nothing but this one file type. A name that opens as some other file type is
    // refused too.
    if (!ov_obj_is_type(file, &ov_type_vfs_fat_fileio)) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("file must be a file opened in byte mode"));
    }
    gifio_ondiskgif_t *self = ov_obj_malloc(gifio_ondiskgif_t, type);
    common_hal_gifio_ondiskgif_construct(self, file, args[ARG_use_palette].u_bool);
    return OV_OBJ_FROM_PTR(self);
}

// Times are held as whole milliseconds. The cast before the division keeps the fraction: 1500
// gives 1.5 and 50 gives 0.05, where integer division would give 1 and 0.
ov_obj_t seconds(int32_t ms) { return ov_obj_new_float((ov_float_t)ms / (ov_float_t)1000); }

// Expands to a getter, its function object and a property object. The expression is pasted in
// after the deinit check, where self is in scope, so it can use the object's fields without
// testing them again. The two None entries stand where a setter and a deleter would go, which
// makes the property read-only.
#define ONDISKGIF_PROPERTY(name, expr)                                                                       \
    ov_obj_t ondiskgif_get_##name(ov_obj_t self_in) {                                                        \
        gifio_ondiskgif_t *self = checked(self_in);                                                          \
        return expr;                                                                                         \
    }                                                                                                        \
    OV_DEFINE_CONST_FUN_OBJ_1(ondiskgif_get_##name##_obj, ondiskgif_get_##name);                             \
    const ov_obj_property_t ondiskgif_##name##_obj = {                                                       \
        {&ov_type_property}, {OV_ROM_PTR(&ondiskgif_get_##name##_obj), ov_const_none, ov_const_none}};

// Width and height are read from the canvas bitmap, not from separate fields, so they need the
// bitmap to exist; the check in the getter comes first for that reason. A null palette pointer is
// turned into None.
ONDISKGIF_PROPERTY(width, OV_OBJ_NEW_SMALL_INT(self->bitmap->width))
ONDISKGIF_PROPERTY(height, OV_OBJ_NEW_SMALL_INT(self->bitmap->height))
ONDISKGIF_PROPERTY(bitmap, OV_OBJ_FROM_PTR(self->bitmap))
ONDISKGIF_PROPERTY(palette, self->palette ? OV_OBJ_FROM_PTR(self->palette) : ov_const_none)
ONDISKGIF_PROPERTY(duration, seconds(self->duration))
ONDISKGIF_PROPERTY(frame_count, OV_OBJ_NEW_SMALL_INT(self->frame_count))
ONDISKGIF_PROPERTY(min_delay, seconds(self->min_delay))
ONDISKGIF_PROPERTY(max_delay, seconds(self->max_delay))

ov_obj_t ondiskgif_next_frame(ov_obj_t self_in) {
    gifio_ondiskgif_t *self = checked(self_in);
    // The shared call returns milliseconds, so 100 comes back to the script as 0.1. The second
    // argument is fixed at true and cannot be chosen from Python.
    return seconds((int32_t)common_hal_gifio_ondiskgif_next_frame(self, true));
}
OV_DEFINE_CONST_FUN_OBJ_1(ondiskgif_next_frame_obj, ondiskgif_next_frame);

ov_obj_t ondiskgif_deinit(ov_obj_t self_in) {
    // No deinit check, so a second call reaches the shared module instead of raising.
    common_hal_gifio_ondiskgif_deinit((gifio_ondiskgif_t *)OV_OBJ_TO_PTR(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(ondiskgif_deinit_obj, ondiskgif_deinit);

ov_obj_t ondiskgif_enter(ov_obj_t self_in) {
    // Called only for its exception: a deinited object fails on entry to the with block, not at
    // its first use inside.
    checked(self_in);
    return self_in;
}
OV_DEFINE_CONST_FUN_OBJ_1(ondiskgif_enter_obj, ondiskgif_enter);

const ov_map_elem_t ondiskgif_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ondiskgif_enter_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&default___exit___obj)},
    {OV_ROM_QSTR(OV_QSTR_bitmap), OV_ROM_PTR(&ondiskgif_bitmap_obj)},
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&ondiskgif_deinit_obj)},
    {OV_ROM_QSTR(OV_QSTR_duration), OV_ROM_PTR(&ondiskgif_duration_obj)},
    {OV_ROM_QSTR(OV_QSTR_frame_count), OV_ROM_PTR(&ondiskgif_frame_count_obj)},
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&ondiskgif_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_max_delay), OV_ROM_PTR(&ondiskgif_max_delay_obj)},
    {OV_ROM_QSTR(OV_QSTR_min_delay), OV_ROM_PTR(&ondiskgif_min_delay_obj)},
    {OV_ROM_QSTR(OV_QSTR_next_frame), OV_ROM_PTR(&ondiskgif_next_frame_obj)},
    {OV_ROM_QSTR(OV_QSTR_palette), OV_ROM_PTR(&ondiskgif_palette_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&ondiskgif_width_obj)},
};
OV_DEFINE_CONST_DICT(ondiskgif_locals, ondiskgif_locals_table);

} // namespace

// The special-accessors flag is needed because the table holds property objects: attribute lookup
// must run their getters, not return the property itself.
OV_DEFINE_CONST_OBJ_TYPE(gifio_ondiskgif_type, OV_QSTR_OnDiskGif, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         ondiskgif_make_new, locals_dict, &ondiskgif_locals);
