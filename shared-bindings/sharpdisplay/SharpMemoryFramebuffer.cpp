// sharpdisplay.SharpMemoryFramebuffer: the frame buffer of a memory display
// in the display-bus slot, the framebuffer protocol it offers, and read-only
// access to its bytes.
#include "shared-module/sharpdisplay/SharpMemoryFramebuffer.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/framebufferio/FramebufferDisplay.h"

namespace {

// Plain cast without a type check. The record may be one already marked None, so functions that
// scripts can reach after deinit compare base.type themselves.
sharpdisplay_framebuffer_obj_t *of(ov_obj_t o) { return (sharpdisplay_framebuffer_obj_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t sharp_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    // Indexes into args, in the same order as the rows of allowed; both must change together.
    enum { ARG_spi_bus, ARG_chip_select, ARG_width, ARG_height, ARG_baudrate, ARG_jdi_display };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_spi_bus, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_chip_select, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_width, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_height, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_baudrate, OV_ARG_INT, {.u_int = 2000000}},
        {OV_QSTR_jdi_display, OV_ARG_BOOL, {.u_bool = false}},
    };
    ov_arg_val_t args[6];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 6, allowed, args);
    ov_obj_t cs_pin = args[ARG_chip_select].u_obj;
    // This and the following checks come before a slot is taken, so a refused argument needs no
    // clean-up.
    const mcu_pin_obj_t *pin = validate_obj_is_free_pin(cs_pin, OV_QSTR_chip_select);
    ov_obj_t spi = ov_arg_validate_type(args[ARG_spi_bus].u_obj, &busio_spi_type, OV_QSTR_spi_bus);
    // Line addresses are one byte: at most 255 lines.
    ov_int_t width = ov_arg_validate_int_range(args[ARG_width].u_int, 1, 32767, OV_QSTR_width);
    ov_int_t height = ov_arg_validate_int_range(args[ARG_height].u_int, 1, 255, OV_QSTR_height);
    ov_int_t baudrate = ov_arg_validate_int_min(args[ARG_baudrate].u_int, 1, OV_QSTR_baudrate);
    // The object lives inside a display-bus slot and not on the heap, so the collector does not
    // free it; the slot has to be given back explicitly on each failure from here on.
    primary_display_bus_t *slot = allocate_display_bus_or_raise();
    sharpdisplay_framebuffer_obj_t *self = &slot->sharpdisplay;
    self->base.type = &sharpdisplay_framebuffer_type;
    // Set before the guarded section: if making the chip select raises, the deinit in the handler
    // reads this field and must find a defined value.
    self->chip_select = ov_const_none;
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is installed and comes back with a non-zero value when
    // something below raises, which leads to the else branch.
    if (nlr_push(&nlr) == 0) {
        bool owns;
        ov_obj_t cs = digitalinout_protocol_from_pin(cs_pin, OV_QSTR_chip_select, false, true, &owns);
        // Exempts the chip-select pin from the general pin reset, since the display in its slot
        // still needs it.
        common_hal_never_reset_pin(pin);
        common_hal_sharpdisplay_framebuffer_construct(self, (busio_spi_obj_t *)OV_OBJ_TO_PTR(spi), cs, (uint32_t)baudrate,
                                                      (uint16_t)width, (uint16_t)height, args[ARG_jdi_display].u_bool);
        // Needed on the normal path to remove the handler before nlr goes out of scope; an
        // exception that reaches the else branch has already removed it.
        nlr_pop();
    } else {
        // The order matters: deinit needs the record's fields, marking the slot None comes after
        // it, and the original exception is then raised again for the caller.
        common_hal_sharpdisplay_framebuffer_deinit(self);
        self->base.type = &ov_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    return OV_OBJ_FROM_PTR(self);
}

// The cleared record is marked None, as a released bus is: the object stays
// safe to name (it then behaves as None) and its slot is free again.
ov_obj_t sharp_deinit(ov_obj_t self) {
    // The comparison makes a second deinit() do nothing. It also protects the slot's record once
    // its type has changed.
    if (of(self)->base.type == &sharpdisplay_framebuffer_type) {
        common_hal_sharpdisplay_framebuffer_deinit(of(self));
        of(self)->base.type = &ov_type_NoneType;
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(sharp_deinit_obj, sharp_deinit);

int sharp_get_buffer(ov_obj_t self, ov_buffer_info_t *bufinfo, ov_uint_t flags) {
    // A result of 1 refuses the request. Writable access is turned down because scripts may read
    // the frame but not change it, and a released display has no buffer to offer.
    if ((flags & OV_BUFFER_WRITE) || of(self)->base.type != &sharpdisplay_framebuffer_type) {
        return 1;
    }
    common_hal_sharpdisplay_framebuffer_get_bufinfo(of(self), bufinfo);
    return 0;
}

// The framebuffer protocol.
void fb_get_bufinfo(ov_obj_t self, ov_buffer_info_t *bufinfo) { common_hal_sharpdisplay_framebuffer_get_bufinfo(of(self), bufinfo); }
void fb_swapbuffers(ov_obj_t self, uint8_t *dirty) { sharpdisplay_framebuffer_swapbuffers(of(self), dirty); }
void fb_deinit(ov_obj_t self) { common_hal_sharpdisplay_framebuffer_deinit(of(self)); }
int fb_get_width(ov_obj_t self) { return of(self)->width; }
int fb_get_height(ov_obj_t self) { return of(self)->height; }
// Bits per pixel: 4 for the JDI kind, 1 otherwise. fb_get_grayscale follows the same flag, so
// 1-bit displays report grey and 4-bit ones colour; the two must stay consistent.
int fb_get_color_depth(ov_obj_t self) { return of(self)->jdi_display ? 4 : 1; }
int fb_get_first_pixel_offset(ov_obj_t) { return 2; }
bool fb_get_grayscale(ov_obj_t self) { return !of(self)->jdi_display; }
// Fills two adjacent entries of the protocol table whose answer is a constant yes.
bool fb_true(ov_obj_t) { return true; }
// Asked of the implementation layer and not worked out from the width here, so the layout of a row
// is defined in one place.
int fb_get_row_stride(ov_obj_t self) { return common_hal_sharpdisplay_framebuffer_get_row_stride(of(self)); }

// Filled by position, so each function must stay in the place the struct gives it; nullptr marks
// an operation this display does not offer.
const framebuffer_p_t sharp_framebuffer_protocol = {
    OV_QSTR_protocol_framebuffer,
    fb_get_bufinfo,
    fb_swapbuffers,
    fb_deinit,
    fb_get_width,
    fb_get_height,
    nullptr,
    fb_get_color_depth,
    fb_get_first_pixel_offset,
    fb_get_grayscale,
    nullptr,
    fb_true,
    fb_true,
    nullptr,
    fb_get_row_stride,
    nullptr,
    nullptr,
};

// There is no __del__ entry, in keeping with a record that lives in a slot and is not collected.
const ov_map_elem_t sharp_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_deinit), OV_ROM_PTR(&sharp_deinit_obj)},
};
OV_DEFINE_CONST_DICT(sharp_locals, sharp_locals_table);

} // namespace

// The buffer slot gives scripts the read-only bytes, and the protocol slot gives a framebuffer
// display its drawing functions. Both end in the same implementation call for the buffer, but the
// script route checks the type first.
OV_DEFINE_CONST_OBJ_TYPE(sharpdisplay_framebuffer_type, OV_QSTR_SharpMemoryFramebuffer, OV_TYPE_FLAG_NONE, make_new,
                         sharp_make_new, buffer, sharp_get_buffer, protocol, &sharp_framebuffer_protocol, locals_dict,
                         &sharp_locals);

namespace {

const ov_map_elem_t sharpdisplay_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_sharpdisplay)},
    {OV_ROM_QSTR(OV_QSTR_SharpMemoryFramebuffer), OV_ROM_PTR(&sharpdisplay_framebuffer_type)},
};
OV_DEFINE_CONST_DICT(sharpdisplay_module_globals, sharpdisplay_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_sharpdisplay = {{&ov_type_module}, (ov_obj_dict_t *)&sharpdisplay_module_globals};
