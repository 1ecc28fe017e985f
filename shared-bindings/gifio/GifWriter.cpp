// gifio.GifWriter(file, width, height, colorspace, loop=True, dither=False):
// add_frame, deinit and the context manager.
#include "shared-module/gifio/GifWriter.h"

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/displayio/__init__.h"
#include "shared-bindings/util.h"
#include "shared-module/displayio/color.h"

namespace {

// Turns Python calls into requests for the shared-module GIF encoder, which does the writing. The
// constructor checks sizes and colorspace, opens a file when given a name, and hands everything to
// the shared constructor. Adding a frame reduces a bitmap or a plain buffer to one descriptor of
// pointer, length and row size, so the encoder sees a single form. That path goes through
// checked(), which raises once the writer is deinited, while deinit passes the object on without
// the check.
gifio_gifwriter_t *checked(ov_obj_t self_in) {
    gifio_gifwriter_t *self = (gifio_gifwriter_t *)OV_OBJ_TO_PTR(self_in);
    if (shared_module_gifio_gifwriter_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

ov_obj_t gifwriter_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_file, ARG_width, ARG_height, ARG_colorspace, ARG_loop, ARG_dither };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_file, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_width, OV_ARG_INT | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_height, OV_ARG_INT | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_colorspace, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_loop, OV_ARG_BOOL, {.u_bool = true}},
        {OV_QSTR_dither, OV_ARG_BOOL, {.u_bool = false}},
    };
    ov_arg_val_t args[6];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 6, allowed, args);
    // The file's sizes are 16-bit fields.
    int width = (int)ov_arg_validate_int_range(args[ARG_width].u_int, 1, 65535, OV_QSTR_width);
    int height = (int)ov_arg_validate_int_range(args[ARG_height].u_int, 1, 65535, OV_QSTR_height);
    // Converted before the file is touched: opening with "wb" empties an existing file, so a bad
    // size or colorspace must raise first.
    uint8_t colorspace = displayio_colorspace_from_obj(args[ARG_colorspace].u_obj, OV_QSTR_colorspace);
    ov_obj_t file = args[ARG_file].u_obj;
    bool own_file = false;
    // A string is a path to open here, and own_file records that. A file object from the caller is
    // passed on with own_file false, so the encoder can tell the two apart.
    if (ov_obj_is_str(file)) {
        ov_obj_t open_args[2] = {file, OV_OBJ_NEW_QSTR(OV_QSTR_wb)};
        file = ov_vfs_open(2, open_args, nullptr);
        own_file = true;
    }
    gifio_gifwriter_t *self = ov_obj_malloc(gifio_gifwriter_t, type);
    // Gives the field a definite value before the shared constructor runs.
    self->file = ov_const_none;
    shared_module_gifio_gifwriter_construct(self, file, width, height, colorspace, args[ARG_loop].u_bool,
                                            args[ARG_dither].u_bool, own_file);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t gifwriter_add_frame(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_delay };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_delay, OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[2];
    // Self is skipped by hand. The minimum of one positional argument in the function object below
    // keeps n_args - 1 from wrapping.
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, args);
    gifio_gifwriter_t *self = checked(pos_args[0]);
    ov_float_t delay = ov_arg_validate_obj_float_non_negative(args[ARG_delay].u_obj, (ov_float_t)0.1, OV_QSTR_delay);
    // The delay is passed on as 16-bit hundredths of a second: 655 gives 65500, which fits, while
    // 656 would give 65600 and wrap.
    if (delay > 655) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be <= %d"), (qstr)OV_QSTR_delay, 655);
    }
    ov_obj_t src = args[ARG_bitmap].u_obj;
    // Starts zeroed, so row_bytes stays 0 for a plain buffer and only a bitmap sets it.
    gifio_frame_t frame = {};
    if (ov_obj_is_type(src, &displayio_bitmap_type)) {
        // A bitmap's rows are padded to whole words: read them through the stride.
        displayio_bitmap_t *bitmap = (displayio_bitmap_t *)OV_OBJ_TO_PTR(src);
        if (common_hal_displayio_bitmap_deinited(bitmap)) {
            raise_deinited_error();
        }
        // L8 needs 8 bits per value; every other colorspace is taken as 16.
        unsigned want = self->colorspace == DISPLAYIO_COLORSPACE_L8 ? 8 : 16;
        if (bitmap->bits_per_value != want) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_bits_per_value);
        }
        // A wider bitmap is accepted, since row_bytes carries the real distance between rows. The
        // height is not compared here; the encoder gets the total length instead.
        if (bitmap->width < self->width) {
            ov_raise_msg_varg(&ov_type_IndexError, OV_COMPRESSED_ROM_TEXT("%q out of range"), (qstr)OV_QSTR_index);
        }
        frame.buf = (const uint8_t *)bitmap->data;
        // The stride counts 32-bit words. With a stride of 3 and a height of 8, row_bytes is 12
        // and len is 96. The pixels are not copied: the frame points into the bitmap's own
        // storage.
        frame.len = (size_t)bitmap->stride * 4 * bitmap->height;
        frame.row_bytes = (size_t)bitmap->stride * 4;
    } else {
        ov_buffer_info_t info;
        ov_get_buffer(src, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        frame.buf = (const uint8_t *)info.buf;
        frame.len = info.len;
    }
    // The fraction of a hundredth is cut off, not rounded: 0.256 becomes 25, and anything under
    // 0.01 becomes 0.
    shared_module_gifio_gifwriter_add_frame(self, &frame, (uint16_t)(int)(delay * 100));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(gifwriter_add_frame_obj, 1, gifwriter_add_frame);

ov_obj_t gifwriter_deinit(ov_obj_t self_in) {
    shared_module_gifio_gifwriter_deinit((gifio_gifwriter_t *)OV_OBJ_TO_PTR(self_in));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(gifwriter_deinit_obj, gifwriter_deinit);

// Entering a with block returns the writer unchanged, without the deinit check that add_frame
// makes.
const ov_map_elem_t gifwriter_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___enter__), OV_ROM_PTR(&ov_identity_obj)},
    {OV_ROM_QSTR(OV_QSTR___exit__), OV_ROM_PTR(&default___exit___obj)},
    {OV_ROM_QSTR(OV_QSTR_add_frame), OV_ROM_PTR(&gifwriter_add_frame_obj)},
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&gifwriter_deinit_obj)},
};
OV_DEFINE_CONST_DICT(gifwriter_locals, gifwriter_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(gifio_gifwriter_type, OV_QSTR_GifWriter, OV_TYPE_FLAG_NONE, make_new, gifwriter_make_new,
                         locals_dict, &gifwriter_locals);
