// jpegio.JpegDecoder(): open(data_source) and decode(bitmap, scale=0, x=0,
// y=0, x1=0, y1=0, x2=None, y2=None, *, skip_source_index=None,
// skip_dest_index=None).
#include "shared-module/jpegio/JpegDecoder.h"

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "shared-bindings/util.h"

namespace {

// Connects scripts to the shared-module JPEG decoder in two steps. Opening sorts the source into a
// path, a byte stream or a buffer and gives it to the decoder, which keeps it for the next step
// and supplies the return value. Decoding then checks the target bitmap, position, clip rectangle
// and skip values before handing them over. The order matters: a source is opened first, and a
// refused read-only bitmap closes it again.
jpegio_jpegdecoder_obj_t *decoder_of(ov_obj_t o) { return (jpegio_jpegdecoder_obj_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t jpegdecoder_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *) {
    // Accepts no arguments at all, positional or keyword; the source comes later through open.
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 0, false));
    jpegio_jpegdecoder_obj_t *self = ov_obj_malloc(jpegio_jpegdecoder_obj_t, type);
    common_hal_jpegio_jpegdecoder_construct(self);
    return OV_OBJ_FROM_PTR(self);
}

ov_obj_t jpegdecoder_open(ov_obj_t self_in, ov_obj_t source) {
    jpegio_jpegdecoder_obj_t *self = decoder_of(self_in);
    // Tested first, so that a string names a file and is never taken as the JPEG bytes themselves.
    if (ov_obj_is_str(source)) {
        ov_obj_t open_args[2] = {source, OV_OBJ_NEW_QSTR(OV_QSTR_rb)};
        ov_obj_t file = ov_vfs_open(2, open_args, nullptr);
        // The last argument tells the decoder whether the file was opened here (true) or belongs
        // to the caller (false).
        return common_hal_jpegio_jpegdecoder_set_source_file(self, file, true);
    }
    const ov_stream_p_t *proto = ov_get_stream(source);
    // A stream must be readable and binary. A text stream falls through to the buffer test and, if
    // it has no buffer either, to the TypeError. An object that is both stream and buffer is read
    // as a stream.
    if (proto && proto->read && !(proto->is_text & 1)) {
        return common_hal_jpegio_jpegdecoder_set_source_file(self, source, false);
    }
    ov_buffer_info_t info;
    // Asked without the raising flag, so failure leads to the fuller message below. This is only a
    // probe: the object itself is passed on, not the pointer in info.
    if (ov_get_buffer(source, &info, OV_BUFFER_READ)) {
        return common_hal_jpegio_jpegdecoder_set_source_buffer(self, source);
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, %q, or %q, not %q"), (qstr)OV_QSTR_data_source,
                            (qstr)OV_QSTR_str, (qstr)OV_QSTR_BytesIO, (qstr)OV_QSTR_ReadableBuffer,
                            (qstr)ov_obj_get_type(source)->name);
}
OV_DEFINE_CONST_FUN_OBJ_2(jpegdecoder_open_obj, jpegdecoder_open);

// x1 an integer within 0..limit; x2 the limit when None, else an integer within x1..limit.
void coord_range(ov_obj_t lo_obj, ov_obj_t hi_obj, int32_t limit, qstr lo_name, qstr hi_name, int16_t *lo, int16_t *hi) {
    // These arguments are parsed as plain objects because the upper one may be None, so the
    // integer check has to be made here.
    ov_arg_validate_type_int(lo_obj, lo_name);
    ov_int_t l = ov_arg_validate_int_range(ov_obj_get_int(lo_obj), 0, limit, lo_name);
    ov_int_t h = limit;
    // With a limit of 320 and a lower value of 100, None gives 320, 100 is accepted as an empty
    // span, and 99 raises.
    if (hi_obj != ov_const_none) {
        ov_arg_validate_type_int(hi_obj, hi_name);
        h = ov_arg_validate_int_range(ov_obj_get_int(hi_obj), l, limit, hi_name);
    }
    *lo = (int16_t)l;
    *hi = (int16_t)h;
}

ov_obj_t jpegdecoder_decode(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_bitmap, ARG_scale, ARG_x, ARG_y, ARG_x1, ARG_y1, ARG_x2, ARG_y2, ARG_skip_source_index,
           ARG_skip_dest_index };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_bitmap, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_scale, OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_x, OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_y, OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_x1, OV_ARG_OBJ, {.u_rom_obj = OV_OBJ_NEW_SMALL_INT(0)}},
        {OV_QSTR_y1, OV_ARG_OBJ, {.u_rom_obj = OV_OBJ_NEW_SMALL_INT(0)}},
        {OV_QSTR_x2, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_y2, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_skip_source_index, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_skip_dest_index, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[10];
    // Drops self before parsing; the function object's minimum of one argument keeps the count
    // from wrapping.
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 10, allowed, args);
    jpegio_jpegdecoder_obj_t *self = decoder_of(pos_args[0]);
    ov_obj_t bitmap_obj = ov_arg_validate_type(args[ARG_bitmap].u_obj, &displayio_bitmap_type, OV_QSTR_bitmap);
    displayio_bitmap_t *bitmap = (displayio_bitmap_t *)OV_OBJ_TO_PTR(bitmap_obj);
    // Comes before the bitmap's width and height are used as limits below.
    if (common_hal_displayio_bitmap_deinited(bitmap)) {
        raise_deinited_error();
    }
    int scale = (int)ov_arg_validate_int_range(args[ARG_scale].u_int, 0, 3, OV_QSTR_scale);
    // The upper bound is inclusive, so x may equal the width, one past the last column.
    int x = (int)ov_arg_validate_int_range(args[ARG_x].u_int, 0, bitmap->width, OV_QSTR_x);
    int y = (int)ov_arg_validate_int_range(args[ARG_y].u_int, 0, bitmap->height, OV_QSTR_y);
    bitmaptools_rect_t lim;
    // The clip rectangle is checked against the target bitmap's size, not the picture's, and
    // leaving out all four values gives the bitmap's full extent.
    coord_range(args[ARG_x1].u_obj, args[ARG_x2].u_obj, bitmap->width, OV_QSTR_x1, OV_QSTR_x2, &lim.x1, &lim.x2);
    coord_range(args[ARG_y1].u_obj, args[ARG_y2].u_obj, bitmap->height, OV_QSTR_y1, OV_QSTR_y2, &lim.y1, &lim.y2);
    uint32_t skip_source = 0, skip_dest = 0;
    // Whether an index was given is kept in its own flag, because 0 is a usable index and cannot
    // also stand for None.
    bool skip_source_none = args[ARG_skip_source_index].u_obj == ov_const_none;
    bool skip_dest_none = args[ARG_skip_dest_index].u_obj == ov_const_none;
    if (!skip_source_none) {
        skip_source = (uint32_t)ov_obj_get_int(ov_arg_validate_type_int(args[ARG_skip_source_index].u_obj,
                                                                        OV_QSTR_skip_source_index));
    }
    if (!skip_dest_none) {
        skip_dest = (uint32_t)ov_obj_get_int(ov_arg_validate_type_int(args[ARG_skip_dest_index].u_obj,
                                                                      OV_QSTR_skip_dest_index));
    }
    // Checked here, not inside the decoder: its frames are never left by a raise.
    if (bitmap->read_only && self->data_obj != ov_const_none) {
        // Has to precede the raise, which does not return. The source is dropped, so the script
        // must call open again before another decode. When no source is set, this branch is
        // skipped and the call goes on to the decoder.
        common_hal_jpegio_jpegdecoder_close(self);
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Read-only"));
    }
    common_hal_jpegio_jpegdecoder_decode_into(self, bitmap, (uint8_t)scale, (int16_t)x, (int16_t)y, &lim, skip_source,
                                              skip_source_none, skip_dest, skip_dest_none);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(jpegdecoder_decode_obj, 1, jpegdecoder_decode);

const ov_map_elem_t jpegdecoder_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_decode), OV_ROM_PTR(&jpegdecoder_decode_obj)},
    {OV_ROM_QSTR(OV_QSTR_open), OV_ROM_PTR(&jpegdecoder_open_obj)},
};
OV_DEFINE_CONST_DICT(jpegdecoder_locals, jpegdecoder_locals_table);

} // namespace

// No accessors flag is needed, as the table holds methods and no properties.
OV_DEFINE_CONST_OBJ_TYPE(jpegio_jpegdecoder_type, OV_QSTR_JpegDecoder, OV_TYPE_FLAG_NONE, make_new, jpegdecoder_make_new,
                         locals_dict, &jpegdecoder_locals);
