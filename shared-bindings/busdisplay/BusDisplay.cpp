// busdisplay.BusDisplay: argument checks, the display slot, and the
// properties of a bus display; plus the busdisplay module table.
#include "shared-module/busdisplay/BusDisplay.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/Group.h"
#include "shared-module/displayio/__init__.h"

namespace {

// Turns Python arguments into checked native values and passes them to the common_hal functions
// that do the display work. Construction runs in a fixed order: argument checks first, then the
// display slot, the bus, the backlight pin and the construct call, with the last two under an
// exception guard that releases the display on failure. Objects live in the slot rather than on
// the heap, and display_of converts a Python object back to that struct without checking its type.
// Accessors are thin pairs bound into property objects, which reach Python through the locals
// table.
busdisplay_busdisplay_obj_t *display_of(ov_obj_t o) { return (busdisplay_busdisplay_obj_t *)OV_OBJ_TO_PTR(o); }

// Checks that depend only on the arguments come before the slot is requested, so a bad size, depth
// or command raises while no display has been touched.
ov_obj_t busdisplay_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    enum {
        ARG_display_bus, ARG_init_sequence, ARG_width, ARG_height, ARG_colstart, ARG_rowstart, ARG_rotation,
        ARG_color_depth, ARG_grayscale, ARG_pixels_in_byte_share_row, ARG_bytes_per_cell, ARG_reverse_pixels_in_byte,
        ARG_reverse_bytes_in_word, ARG_set_column_command, ARG_set_row_command, ARG_write_ram_command,
        ARG_backlight_pin, ARG_brightness_command, ARG_brightness, ARG_single_byte_bounds, ARG_data_as_commands,
        ARG_auto_refresh, ARG_native_frames_per_second, ARG_backlight_on_high, ARG_SH1107_addressing,
        ARG_backlight_pwm_frequency, ARG_count
    };
    // Rows must stay in the order of the enum above, because the parsed values are read back as
    // args[ARG_...]. Brightness defaults to a null object, which lets the code below tell an
    // omitted argument from a number that was passed.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_display_bus, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_init_sequence, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_width, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_height, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_colstart, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_rowstart, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_rotation, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_color_depth, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 16}},
        {OV_QSTR_grayscale, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_pixels_in_byte_share_row, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = true}},
        {OV_QSTR_bytes_per_cell, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 1}},
        {OV_QSTR_reverse_pixels_in_byte, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_reverse_bytes_in_word, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = true}},
        {OV_QSTR_set_column_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0x2a}},
        {OV_QSTR_set_row_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0x2b}},
        {OV_QSTR_write_ram_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0x2c}},
        {OV_QSTR_backlight_pin, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_brightness_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {OV_QSTR_brightness, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_single_byte_bounds, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_data_as_commands, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_auto_refresh, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = true}},
        {OV_QSTR_native_frames_per_second, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 60}},
        {OV_QSTR_backlight_on_high, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = true}},
        {OV_QSTR_SH1107_addressing, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_backlight_pwm_frequency, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 50000}},
    };
    ov_arg_val_t args[ARG_count];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, ARG_count, allowed, args);

    ov_buffer_info_t init;
    ov_get_buffer(args[ARG_init_sequence].u_obj, &init, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    // Checked as a whole before any hardware is set up, so a malformed sequence is refused instead
    // of failing halfway through being sent.
    if (!busdisplay_init_sequence_valid((const uint8_t *)init.buf, (uint32_t)init.len)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_init_sequence);
    }
    ov_obj_t backlight_pin = args[ARG_backlight_pin].u_obj;
    // A null result stands for None, meaning no backlight pin; the guarded block below tests for
    // it.
    const mcu_pin_obj_t *backlight = validate_obj_is_free_pin_or_none(backlight_pin, OV_QSTR_backlight_pin);
    ov_float_t brightness = args[ARG_brightness].u_obj == OV_OBJ_NULL ? 1.0f : ov_obj_get_float(args[ARG_brightness].u_obj);
    ov_int_t rotation = args[ARG_rotation].u_int;
    // C++ remainder keeps the sign, so -90 and 450 both give 0 and pass, while 45 gives 45 and
    // raises. Values outside 0 to 359 are folded into range only at the construct call.
    if (rotation % 90 != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Display rotation must be in 90 degree increments"));
    }
    bool sh1107 = args[ARG_SH1107_addressing].u_bool;
    ov_int_t depth = args[ARG_color_depth].u_int;
    // Since color_depth defaults to 16, passing SH1107_addressing=True by itself raises here; the
    // caller has to give color_depth=1 as well.
    if (sh1107 && depth != 1) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be 1 when %q is True"), (qstr)OV_QSTR_color_depth,
                                 (qstr)OV_QSTR_SH1107_addressing);
    }
    // Sizes, depths and commands the pipeline can hold.
    ov_int_t width = ov_arg_validate_int_range(args[ARG_width].u_int, 1, 32767, OV_QSTR_width);
    // The upper bound keeps width and height unchanged by the uint16_t casts at the construct
    // call, and the lower bound rules out an empty display.
    ov_int_t height = ov_arg_validate_int_range(args[ARG_height].u_int, 1, 32767, OV_QSTR_height);
    // Depth is matched against a list, not a range, so 0, negative numbers and in-between values
    // such as 3 or 12 are refused.
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_color_depth);
    }
    // Zero is excluded along with negative rates, and the top of the range fits the uint16_t the
    // value is cast to.
    ov_int_t fps = ov_arg_validate_int_range(args[ARG_native_frames_per_second].u_int, 1, 1000,
                                             OV_QSTR_native_frames_per_second);
    ov_int_t bytes_per_cell = ov_arg_validate_int_range(args[ARG_bytes_per_cell].u_int, 1, 255, OV_QSTR_bytes_per_cell);
    // The command bytes are cast to uint8_t later; without this range 300 would silently become 44
    // and a different command would be sent.
    ov_int_t column_command = ov_arg_validate_int_range(args[ARG_set_column_command].u_int, 0, 255, OV_QSTR_set_column_command);
    ov_int_t row_command = ov_arg_validate_int_range(args[ARG_set_row_command].u_int, 0, 255, OV_QSTR_set_row_command);
    ov_int_t ram_command = ov_arg_validate_int_range(args[ARG_write_ram_command].u_int, 0, 255, OV_QSTR_write_ram_command);
    // NO_COMMAND is the inclusive upper bound because it is also the default, so leaving the
    // argument out must pass. That is why this command is carried as uint16_t while the others are
    // single bytes.
    ov_int_t brightness_command = ov_arg_validate_int_range(args[ARG_brightness_command].u_int, 0, NO_COMMAND,
                                                            OV_QSTR_brightness_command);
    primary_display_t *slot = allocate_display_or_raise();
    // Filled in on the stack and handed to construct by address; this copy is gone once make_new
    // returns.
    displayio_display_bus_t bus = {};
    if (!displayio_display_bus_setup(&bus, args[ARG_display_bus].u_obj)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Unsupported display bus type"));
    }
    // The Python object is this struct inside the slot, so its address identifies the display for
    // as long as the slot is in use.
    busdisplay_busdisplay_obj_t *self = &slot->display;
    self->base.type = &busdisplay_busdisplay_type;
    // Gives the field a defined value before the guarded block, so a failure ahead of the pin
    // setup does not leave release_busdisplay looking at whatever the slot held earlier.
    self->backlight_inout = ov_const_none;
    nlr_buf_t nlr;
    // nlr_push returns 0 when the guard is set and comes back a second time, nonzero, if anything
    // below raises. Leaving the block without reaching nlr_pop would keep a handler that points
    // into a dead stack frame, so do not add a return inside it.
    if (nlr_push(&nlr) == 0) {
        // The backlight's output lives in the port pool, as the display does.
        ov_obj_t backlight_inout = ov_const_none;
        if (backlight != nullptr) {
            bool owns;
            backlight_inout = digitalinout_protocol_from_pin(backlight_pin, OV_QSTR_backlight_pin, true, true, &owns);
            // The pin starts low whatever backlight_on_high says; for a backlight that is lit by a
            // high level this means dark until construct takes over.
            digitalinout_switch_to_output(backlight_inout, false, DRIVE_MODE_PUSH_PULL);
            common_hal_never_reset_pin(backlight);
            // Stored before construct runs, so that if construct raises, the release in the else
            // branch can find the output through self.
            self->backlight_inout = backlight_inout;
        }
        // Rotation is reduced to 0, 90, 180 or 270 here: -90 % 360 stays -90 and gains 360 to give
        // 270, while 450 gives 90. The narrowing casts of width, height, depth, rate and commands
        // rely on the range checks above.
        common_hal_busdisplay_busdisplay_construct(
            self, &bus, (uint16_t)width, (uint16_t)height, (int16_t)args[ARG_colstart].u_int,
            (int16_t)args[ARG_rowstart].u_int, (uint16_t)(rotation % 360 < 0 ? rotation % 360 + 360 : rotation % 360),
            (uint16_t)depth, args[ARG_grayscale].u_bool, args[ARG_pixels_in_byte_share_row].u_bool,
            (uint8_t)bytes_per_cell, args[ARG_reverse_pixels_in_byte].u_bool, args[ARG_reverse_bytes_in_word].u_bool,
            (uint8_t)column_command, (uint8_t)row_command, (uint8_t)ram_command, (const uint8_t *)init.buf,
            (uint32_t)init.len, backlight_inout, (uint16_t)brightness_command, brightness,
            args[ARG_single_byte_bounds].u_bool, args[ARG_data_as_commands].u_bool, args[ARG_auto_refresh].u_bool,
            (uint16_t)fps, args[ARG_backlight_on_high].u_bool, sh1107);
        // Needed on the success path only; a raise has already taken the handler off by the time
        // the else branch runs.
        nlr_pop();
    } else {
        // An interrupted init sequence leaves no half-made display behind.
        release_busdisplay(self);
        // Done after the release, which still receives the object under its display type. From
        // here on the slot no longer presents itself as a BusDisplay.
        self->base.type = &ov_type_NoneType;
        // Raises the same exception again, so the caller sees the original error, such as a
        // KeyboardInterrupt, and not a substitute. It does not return, which leaves the line below
        // to successful construction.
        nlr_jump(nlr.ret_val);
    }
    return OV_OBJ_FROM_PTR(self);
}

// Stays in the locals table so that a call to show(x) gets a message naming root_group; it raises
// whatever the argument is.
ov_obj_t busdisplay_show(ov_obj_t, ov_obj_t) {
    ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT(".show(x) removed. Use .root_group = x"));
}
OV_DEFINE_CONST_FUN_OBJ_2(busdisplay_show_obj, busdisplay_show);

// Both options are keyword only. Rates in frames per second become whole milliseconds per frame
// before the call, and the bool that comes back is passed on to Python.
ov_obj_t busdisplay_refresh(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_target_frames_per_second, ARG_minimum_frames_per_second };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_target_frames_per_second, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_minimum_frames_per_second, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, args);
    busdisplay_busdisplay_obj_t *self = display_of(pos_args[0]);
    // The largest uint32_t stands for no target rate and is what None leaves in place.
    uint32_t target = 0xffffffff;
    if (args[ARG_target_frames_per_second].u_obj != ov_const_none) {
        // The range rules out division by zero and keeps the interval at 1 ms or more: 60 gives
        // 16, 1000 gives 1, and 1 gives 1000.
        ov_int_t fps = ov_arg_validate_int_range(ov_obj_get_int(args[ARG_target_frames_per_second].u_obj), 1, 1000,
                                                 OV_QSTR_target_frames_per_second);
        target = (uint32_t)(1000 / fps);
    }
    uint32_t limit = 0xffffffff;
    ov_int_t minimum = args[ARG_minimum_frames_per_second].u_int;
    // Zero, the default, and negative values leave the limit at its maximum. Rates above 1000 are
    // clamped, not refused, because 1000 / 2000 would truncate to a limit of 0 ms.
    if (minimum > 0) {
        limit = (uint32_t)(1000 / (minimum > 1000 ? 1000 : minimum));
    }
    return ov_obj_new_bool(common_hal_busdisplay_busdisplay_refresh(self, target, limit));
}
OV_DEFINE_CONST_FUN_OBJ_KW(busdisplay_refresh_obj, 1, busdisplay_refresh);

// Fills the caller's buffer in place and returns that same object, so no new buffer is allocated
// for the result.
ov_obj_t busdisplay_fill_row(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    static const ov_arg_t allowed[] = {
        {OV_QSTR_y, OV_ARG_INT | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_buffer, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, args);
    busdisplay_busdisplay_obj_t *self = display_of(pos_args[0]);
    if (self->core.colorspace.depth != 16) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Display must have a 16 bit colorspace."));
    }
    // Checked against the current core height, so the last valid row is height - 1.
    ov_int_t y = ov_arg_validate_int_range(args[0].u_int, 0, self->core.height - 1, OV_QSTR_y);
    ov_obj_t buffer = args[1].u_obj;
    ov_buffer_info_t info;
    // Asking for write access makes read-only objects such as bytes raise here.
    ov_get_buffer(buffer, &info, OV_BUFFER_WRITE | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    size_t words = info.len / 4;
    // Two 16-bit pixels share a word, so an odd width rounds up. A width of 240 needs 120 words,
    // or 480 bytes; a width of 135 needs 68 words, or 272 bytes, although its pixels fill only
    // 270. Trailing bytes that do not make up a full word are not counted.
    if (words < (size_t)(self->core.width + 1) / 2) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Buffer too small"));
    }
    // The length is passed in 32-bit words, not bytes.
    common_hal_busdisplay_busdisplay_fill_row(self, (uint16_t)y, (uint32_t *)info.buf, words);
    return buffer;
}
OV_DEFINE_CONST_FUN_OBJ_KW(busdisplay_fill_row_obj, 1, busdisplay_fill_row);

ov_obj_t busdisplay_get_auto_refresh(ov_obj_t self) {
    return ov_obj_new_bool(common_hal_busdisplay_busdisplay_get_auto_refresh(display_of(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_auto_refresh_obj, busdisplay_get_auto_refresh);
// Goes by Python truthiness, so any object is accepted: 0, None and an empty list turn refreshing
// off.
ov_obj_t busdisplay_set_auto_refresh(ov_obj_t self, ov_obj_t v) {
    common_hal_busdisplay_busdisplay_set_auto_refresh(display_of(self), ov_obj_is_true(v));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_auto_refresh_obj, busdisplay_set_auto_refresh);
// The three entries are getter, setter and deleter. None in a position makes that operation
// unavailable, so this attribute can be read and set but not deleted.
const ov_obj_property_t busdisplay_auto_refresh_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&busdisplay_get_auto_refresh_obj), OV_ROM_PTR(&busdisplay_set_auto_refresh_obj), ov_const_none}};

ov_obj_t busdisplay_get_brightness(ov_obj_t self) {
    float b = common_hal_busdisplay_busdisplay_get_brightness(display_of(self));
    // A negative value is the lower layer's signal that the display has no brightness control; it
    // must not reach Python as a reading.
    if (b < 0) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Brightness not adjustable"));
    }
    return ov_obj_new_float(b);
}
OV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_brightness_obj, busdisplay_get_brightness);
ov_obj_t busdisplay_set_brightness(ov_obj_t self, ov_obj_t v) {
    ov_float_t b = ov_obj_get_float(v);
    // Written as a negated range so that NaN is refused too: both comparisons are false for it,
    // whereas testing b < 0 || b > 1 would let it through.
    if (!(b >= 0.0f && b <= 1.0f)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("%q must be %d-%d"), (qstr)OV_QSTR_brightness, 0, 1);
    }
    // A valid number can still fail when the display offers no control, hence a RuntimeError here
    // and a ValueError above.
    if (!common_hal_busdisplay_busdisplay_set_brightness(display_of(self), b)) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Brightness not adjustable"));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_brightness_obj, busdisplay_set_brightness);
const ov_obj_property_t busdisplay_brightness_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&busdisplay_get_brightness_obj), OV_ROM_PTR(&busdisplay_set_brightness_obj), ov_const_none}};

ov_obj_t busdisplay_get_width(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_width(display_of(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_width_obj, busdisplay_get_width);
// With None as the setter, the width is read-only from Python.
const ov_obj_property_t busdisplay_width_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&busdisplay_get_width_obj), ov_const_none, ov_const_none}};

ov_obj_t busdisplay_get_height(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_height(display_of(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_height_obj, busdisplay_get_height);
const ov_obj_property_t busdisplay_height_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&busdisplay_get_height_obj), ov_const_none, ov_const_none}};

ov_obj_t busdisplay_get_rotation(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_busdisplay_busdisplay_get_rotation(display_of(self)));
}
OV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_rotation_obj, busdisplay_get_rotation);
ov_obj_t busdisplay_set_rotation(ov_obj_t self, ov_obj_t v) {
    ov_int_t rotation = ov_obj_get_int(v);
    if (rotation % 90 != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Display rotation must be in 90 degree increments"));
    }
    rotation %= 360;
    // The remainder of a negative angle is zero or negative: -450 % 360 is -90, which becomes 270.
    // The lower layer therefore receives only 0, 90, 180 or 270, as it does from the constructor.
    if (rotation < 0) {
        rotation += 360;
    }
    common_hal_busdisplay_busdisplay_set_rotation(display_of(self), (int)rotation);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_rotation_obj, busdisplay_set_rotation);
const ov_obj_property_t busdisplay_rotation_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&busdisplay_get_rotation_obj), OV_ROM_PTR(&busdisplay_set_rotation_obj), ov_const_none}};

ov_obj_t busdisplay_get_bus(ov_obj_t self) { return common_hal_busdisplay_busdisplay_get_bus(display_of(self)); }
OV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_bus_obj, busdisplay_get_bus);
const ov_obj_property_t busdisplay_bus_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&busdisplay_get_bus_obj), ov_const_none, ov_const_none}};

ov_obj_t busdisplay_get_root_group(ov_obj_t self) {
    return common_hal_busdisplay_busdisplay_get_root_group(display_of(self));
}
OV_DEFINE_CONST_FUN_OBJ_1(busdisplay_get_root_group_obj, busdisplay_get_root_group);
// None is allowed and skips the type check; other values must be a Group or a subclass.
ov_obj_t busdisplay_set_root_group(ov_obj_t self, ov_obj_t group) {
    if (group != ov_const_none) {
        // Called only for the error it raises; the result is dropped and the original object is
        // passed on, so a subclass instance keeps its identity.
        native_group(group); // a Group or subclass, else "Must be a Group subclass."
    }
    // False means the group is already in use elsewhere, which becomes a ValueError.
    if (!common_hal_busdisplay_busdisplay_set_root_group(display_of(self), group)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Group already used"));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(busdisplay_set_root_group_obj, busdisplay_set_root_group);
const ov_obj_property_t busdisplay_root_group_obj = {
    {&ov_type_property},
    {OV_ROM_PTR(&busdisplay_get_root_group_obj), OV_ROM_PTR(&busdisplay_set_root_group_obj), ov_const_none}};

// Methods and properties are found by name through this table; a new one needs a row here as well
// as its function object.
const ov_map_elem_t busdisplay_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_show), OV_ROM_PTR(&busdisplay_show_obj)},
    {OV_ROM_QSTR(OV_QSTR_refresh), OV_ROM_PTR(&busdisplay_refresh_obj)},
    {OV_ROM_QSTR(OV_QSTR_fill_row), OV_ROM_PTR(&busdisplay_fill_row_obj)},
    {OV_ROM_QSTR(OV_QSTR_auto_refresh), OV_ROM_PTR(&busdisplay_auto_refresh_obj)},
    {OV_ROM_QSTR(OV_QSTR_brightness), OV_ROM_PTR(&busdisplay_brightness_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&busdisplay_width_obj)},
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&busdisplay_height_obj)},
    {OV_ROM_QSTR(OV_QSTR_rotation), OV_ROM_PTR(&busdisplay_rotation_obj)},
    {OV_ROM_QSTR(OV_QSTR_bus), OV_ROM_PTR(&busdisplay_bus_obj)},
    {OV_ROM_QSTR(OV_QSTR_root_group), OV_ROM_PTR(&busdisplay_root_group_obj)},
};
OV_DEFINE_CONST_DICT(busdisplay_locals, busdisplay_locals_table);

const ov_map_elem_t busdisplay_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_displayio)},
    {OV_ROM_QSTR(OV_QSTR_BusDisplay), OV_ROM_PTR(&busdisplay_busdisplay_type)},
};
OV_DEFINE_CONST_DICT(busdisplay_module_globals, busdisplay_module_globals_table);

} // namespace

// The special accessors flag goes with the property objects in the locals table, which must run
// their getters and setters instead of being handed out as plain values.
OV_DEFINE_CONST_OBJ_TYPE(busdisplay_busdisplay_type, OV_QSTR_BusDisplay, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         busdisplay_make_new, locals_dict, &busdisplay_locals);

// The table's __name__ is displayio; the import name is interned all the same.
static_assert(OV_QSTR_busdisplay != 0, "the module's import name");
// The cast drops const only to suit the field's type; the dictionary is still constant data and
// must not be written to.
const ov_obj_module_t ov_module_busdisplay = {{&ov_type_module}, (ov_obj_dict_t *)&busdisplay_module_globals};
