// terminalio.Terminal: a write-only stream onto a tile grid used as a
// character-cell screen, with an optional status bar.
#include "shared-module/terminalio/Terminal.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

terminalio_terminal_obj_t *terminal_of(ov_obj_t o) { return (terminalio_terminal_obj_t *)OV_OBJ_TO_PTR(o); }

displayio_tilegrid_t *grid_arg(ov_obj_t o, qstr name) {
    ov_obj_t native = ov_obj_cast_to_native_base(o, &displayio_tilegrid_type);
    if (native == OV_OBJ_NULL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), name, (qstr)OV_QSTR_TileGrid,
                                (qstr)ov_obj_get_type(o)->name);
    }
    return (displayio_tilegrid_t *)OV_OBJ_TO_PTR(native);
}

ov_obj_t terminal_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum { ARG_scroll_area, ARG_font, ARG_status_bar };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_scroll_area, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_font, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_status_bar, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_obj = ov_const_none}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 3, allowed, args);
    displayio_tilegrid_t *scroll_area = grid_arg(args[ARG_scroll_area].u_obj, OV_QSTR_scroll_area);
    displayio_tilegrid_t *status_bar =
        args[ARG_status_bar].u_obj == ov_const_none ? nullptr : grid_arg(args[ARG_status_bar].u_obj, OV_QSTR_status_bar);
    ov_obj_t font = args[ARG_font].u_obj;
    if (!terminalio_terminal_font_supported(font)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported %q type"), (qstr)OV_QSTR_font);
    }
    ov_arg_validate_int_min((ov_int_t)scroll_area->width_in_tiles * scroll_area->height_in_tiles, 2,
                            OV_QSTR_scroll_area_area);
    ov_set_stream_iternext(ov_stream_unbuffered_iter);
    terminalio_terminal_obj_t *self = ov_obj_malloc(terminalio_terminal_obj_t, type);
    common_hal_terminalio_terminal_construct(self, scroll_area, font, status_bar);
    return OV_OBJ_FROM_PTR(self);
}

ov_uint_t terminal_stream_write(ov_obj_t self_in, const void *buf, ov_uint_t size, int *) {
    return common_hal_terminalio_terminal_write(terminal_of(self_in), (const uint8_t *)buf, size);
}

ov_uint_t terminal_stream_ioctl(ov_obj_t self_in, ov_uint_t request, uintptr_t arg, int *errcode) {
    constexpr uintptr_t poll_writable = 4;
    if (request == OV_STREAM_POLL) {
        return (arg & poll_writable) && common_hal_terminalio_terminal_ready_to_tx(terminal_of(self_in)) ? poll_writable
                                                                                                         : 0;
    }
    *errcode = OV_STREAM_EINVAL;
    return OV_STREAM_ERROR;
}

constexpr ov_stream_p_t terminal_stream_p = {OV_QSTR_protocol_stream, nullptr, terminal_stream_write,
                                             terminal_stream_ioctl, 0};

ov_obj_t terminal_get_cursor_x(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_terminalio_terminal_get_cursor_x(terminal_of(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(terminal_get_cursor_x_obj, terminal_get_cursor_x);
const ov_obj_property_t terminal_cursor_x_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&terminal_get_cursor_x_obj), ov_const_none, ov_const_none}};

ov_obj_t terminal_get_cursor_y(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_terminalio_terminal_get_cursor_y(terminal_of(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(terminal_get_cursor_y_obj, terminal_get_cursor_y);
const ov_obj_property_t terminal_cursor_y_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&terminal_get_cursor_y_obj), ov_const_none, ov_const_none}};

const ov_map_elem_t terminal_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_write), OV_ROM_PTR(&ov_stream_write_obj)},
    {OV_ROM_QSTR(OV_QSTR_cursor_x), OV_ROM_PTR(&terminal_cursor_x_obj)},
    {OV_ROM_QSTR(OV_QSTR_cursor_y), OV_ROM_PTR(&terminal_cursor_y_obj)},
};
OV_DEFINE_CONST_DICT(terminal_locals, terminal_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(terminalio_terminal_type, OV_QSTR_Terminal, OV_TYPE_FLAG_SPECIAL_ACCESSORS | OV_TYPE_FLAG_ITER_SLOT_STREAM,
                         make_new, terminal_make_new, protocol, &terminal_stream_p, locals_dict, &terminal_locals);
