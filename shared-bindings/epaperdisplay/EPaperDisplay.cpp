// epaperdisplay.EPaperDisplay: construction checks (sequences that fit their
// lengths, a free busy pin, the display slot), refresh on request, and the
// properties of a display in the slot.
#include "shared-module/epaperdisplay/EPaperDisplay.h"

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-module/displayio/__init__.h"

namespace {

// A command sequence argument: a readable buffer whose entries fit it.
ov_buffer_info_t sequence_arg(ov_obj_t obj, qstr name, bool two_byte) {
    ov_buffer_info_t info;
    // The raise flag makes an object without a readable buffer fail at once, so the check below
    // works on a filled description.
    ov_get_buffer(obj, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    // two_byte selects the width of the length field in each entry and must be the same setting
    // later used to send the sequence. With one length byte, a command without data takes 2 bytes;
    // with two length bytes it takes 3.
    if (!epaperdisplay_sequence_valid((const uint8_t *)info.buf, (uint32_t)info.len, two_byte)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), name);
    }
    // The description is returned by value, but its pointer still leads into the caller's object.
    // It stays good only while that object is alive and not resized.
    return info;
}

// A null object means that the argument was left out, which lets a default apply without being
// confused with a number that was passed. Converting the object may run its Python code.
float seconds_arg(ov_obj_t obj, float absent) { return obj == OV_OBJ_NULL ? absent : (float)ov_obj_get_float(obj); }

// NO_COMMAND is itself inside the accepted range, because it is the default of the optional
// commands and has to pass this check unchanged.
uint16_t command_arg(ov_int_t v, qstr name) { return (uint16_t)ov_arg_validate_int_range(v, 0, NO_COMMAND, name); }

// Converts the arguments into one settings struct, then takes a display slot, and finally claims
// the busy pin and constructs the display under an exception handler. The order matters: buffer
// pointers are taken after conversions that can run Python code, and the slot is not written until
// its bus has been accepted.
ov_obj_t epaperdisplay_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    // The parser stores results by position, so this order must match the allowed table entry for
    // entry. ARG_count comes last and gives the size of the args array, so a new argument goes
    // before it.
    enum {
        ARG_display_bus, ARG_start_sequence, ARG_stop_sequence, ARG_width, ARG_height, ARG_ram_width, ARG_ram_height,
        ARG_colstart, ARG_rowstart, ARG_rotation, ARG_set_column_window_command, ARG_set_row_window_command,
        ARG_set_current_column_command, ARG_set_current_row_command, ARG_write_black_ram_command,
        ARG_black_bits_inverted, ARG_write_color_ram_command, ARG_color_bits_inverted, ARG_highlight_color,
        ARG_highlight_color2, ARG_refresh_display_command, ARG_refresh_time, ARG_busy_pin, ARG_busy_state,
        ARG_seconds_per_frame, ARG_always_toggle_chip_select, ARG_grayscale, ARG_advanced_color_epaper,
        ARG_spectra6, ARG_two_byte_sequence_length, ARG_start_up_time, ARG_address_little_endian, ARG_count
    };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_display_bus, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_start_sequence, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_stop_sequence, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_width, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_height, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_ram_width, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_ram_height, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_colstart, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_rowstart, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_rotation, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_set_column_window_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {OV_QSTR_set_row_window_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {OV_QSTR_set_current_column_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {OV_QSTR_set_current_row_command, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = NO_COMMAND}},
        {OV_QSTR_write_black_ram_command, OV_ARG_INT | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_int = 0}},
        {OV_QSTR_black_bits_inverted, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_write_color_ram_command, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_color_bits_inverted, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_highlight_color, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_highlight_color2, OV_ARG_INT | OV_ARG_KW_ONLY, {.u_int = 0}},
        {OV_QSTR_refresh_display_command, OV_ARG_OBJ | OV_ARG_KW_ONLY | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_refresh_time, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_busy_pin, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_busy_state, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = true}},
        {OV_QSTR_seconds_per_frame, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_always_toggle_chip_select, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_grayscale, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_advanced_color_epaper, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_spectra6, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_two_byte_sequence_length, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
        {OV_QSTR_start_up_time, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_address_little_endian, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
    };
    ov_arg_val_t args[ARG_count];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, ARG_count, allowed, args);
    bool two_byte = args[ARG_two_byte_sequence_length].u_bool;
    ov_obj_t busy_pin = args[ARG_busy_pin].u_obj;
    // Checked early but not claimed: the pin is taken much later, inside the protected part, so an
    // error in between has no pin to give back.
    validate_obj_is_free_pin_or_none(busy_pin, OV_QSTR_busy_pin);
    ov_int_t rotation = args[ARG_rotation].u_int;
    // Works for negative angles too, since -90 leaves no remainder while 45 does.
    if (rotation % 90 != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Display rotation must be in 90 degree increments"));
    }
    // Zeroed first, so a field added to the struct but not set below starts as zero instead of
    // stack contents.
    epaperdisplay_construct_args_t a = {};
    a.width = (uint16_t)ov_arg_validate_int_range(args[ARG_width].u_int, 1, 32767, OV_QSTR_width);
    a.height = (uint16_t)ov_arg_validate_int_range(args[ARG_height].u_int, 1, 32767, OV_QSTR_height);
    // The controller's memory may be larger than the panel, so its limit is the full unsigned
    // 16-bit range, while the visible size stops at 32767.
    a.ram_width = (uint16_t)ov_arg_validate_int_range(args[ARG_ram_width].u_int, 1, 65535, OV_QSTR_ram_width);
    a.ram_height = (uint16_t)ov_arg_validate_int_range(args[ARG_ram_height].u_int, 1, 65535, OV_QSTR_ram_height);
    a.colstart = (int16_t)args[ARG_colstart].u_int;
    a.rowstart = (int16_t)args[ARG_rowstart].u_int;
    // The remainder keeps the sign of the dividend, so negative angles are lifted by one turn: -90
    // becomes 270. Positive ones simply wrap, and 450 becomes 90.
    a.rotation = (uint16_t)(rotation % 360 < 0 ? rotation % 360 + 360 : rotation % 360);
    a.set_column_window_command = command_arg(args[ARG_set_column_window_command].u_int, OV_QSTR_set_column_window_command);
    a.set_row_window_command = command_arg(args[ARG_set_row_window_command].u_int, OV_QSTR_set_row_window_command);
    a.set_current_column_command =
        command_arg(args[ARG_set_current_column_command].u_int, OV_QSTR_set_current_column_command);
    a.set_current_row_command = command_arg(args[ARG_set_current_row_command].u_int, OV_QSTR_set_current_row_command);
    a.write_black_ram_command = command_arg(args[ARG_write_black_ram_command].u_int, OV_QSTR_write_black_ram_command);
    a.black_bits_inverted = args[ARG_black_bits_inverted].u_bool;
    ov_obj_t color_cmd = args[ARG_write_color_ram_command].u_obj;
    // This command can be None, unlike the others, so it is parsed as an object. None is mapped to
    // NO_COMMAND before the integer conversion, which would raise on it.
    a.write_color_ram_command =
        color_cmd == ov_const_none ? NO_COMMAND : command_arg(ov_obj_get_int(color_cmd), OV_QSTR_write_color_ram_command);
    a.color_bits_inverted = args[ARG_color_bits_inverted].u_bool;
    a.highlight_color = (uint32_t)ov_arg_validate_int_range(args[ARG_highlight_color].u_int, 0, 0xffffff, OV_QSTR_highlight_color);
    a.highlight_color2 =
        (uint32_t)ov_arg_validate_int_range(args[ARG_highlight_color2].u_int, 0, 0xffffff, OV_QSTR_highlight_color2);
    // Seconds, with 40 used when the argument is absent. The defaults are applied here because the
    // allowed table holds a null object for each of the time arguments.
    a.refresh_time = seconds_arg(args[ARG_refresh_time].u_obj, 40.0f);
    a.busy_state = args[ARG_busy_state].u_bool;
    a.seconds_per_frame = seconds_arg(args[ARG_seconds_per_frame].u_obj, 180.0f);
    a.always_toggle_chip_select = args[ARG_always_toggle_chip_select].u_bool;
    a.grayscale = args[ARG_grayscale].u_bool;
    a.acep = args[ARG_advanced_color_epaper].u_bool;
    a.spectra6 = args[ARG_spectra6].u_bool;
    a.two_byte_sequence_length = two_byte;
    a.start_up_time = seconds_arg(args[ARG_start_up_time].u_obj, 0.0f);
    a.address_little_endian = args[ARG_address_little_endian].u_bool;
    // The sequences after every argument that may run Python code to convert
    // (a command's __index__, a time's __float__), which could resize them.
    ov_buffer_info_t start = sequence_arg(args[ARG_start_sequence].u_obj, OV_QSTR_start_sequence, two_byte);
    // Both sequences are checked with the same length width that is stored in the settings, so
    // what was validated is what will be parsed.
    ov_buffer_info_t stop = sequence_arg(args[ARG_stop_sequence].u_obj, OV_QSTR_stop_sequence, two_byte);
    // Pointer and length are taken from the same buffer description and have to stay paired; the
    // bytes are not copied here.
    a.start_sequence = (const uint8_t *)start.buf;
    a.start_sequence_len = (uint32_t)start.len;
    a.stop_sequence = (const uint8_t *)stop.buf;
    a.stop_sequence_len = (uint32_t)stop.len;

    // Asked for only after the conversions above, so any Python code they run has finished before
    // a slot is chosen. This raises if none can be had.
    primary_display_t *slot = allocate_display_or_raise();
    // An integer refresh command is a sequence of one entry with no data.
    uint8_t one_entry[3];
    ov_obj_t refresh = args[ARG_refresh_display_command].u_obj;
    // Integers and buffers both end up as a pointer and a length, so the construct call needs only
    // one form.
    if (ov_obj_is_int(refresh)) {
        one_entry[0] = (uint8_t)command_arg(ov_obj_get_int(refresh), OV_QSTR_refresh_display_command);
        one_entry[1] = 0;
        one_entry[2] = 0;
        a.refresh_sequence = one_entry;
        // An integer command 0x12 becomes the bytes 0x12, 0 with one length byte, or 0x12, 0, 0
        // with two. one_entry lives in this stack frame, so the pointer is good only until this
        // function returns.
        a.refresh_sequence_len = two_byte ? 3 : 2;
    } else {
        ov_buffer_info_t info;
        // Called without the raise flag, so an object that has no buffer and a malformed sequence
        // both give the same ValueError naming the argument.
        if (!ov_get_buffer(refresh, &info, OV_BUFFER_READ) ||
            !epaperdisplay_sequence_valid((const uint8_t *)info.buf, (uint32_t)info.len, two_byte)) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_refresh_display_command);
        }
        a.refresh_sequence = (const uint8_t *)info.buf;
        a.refresh_sequence_len = (uint32_t)info.len;
    }
    // Set up in a local first, so an unsupported bus raises before any field of the slot has been
    // changed.
    displayio_display_bus_t bus = {};
    if (!displayio_display_bus_setup(&bus, args[ARG_display_bus].u_obj)) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Unsupported display bus type"));
    }
    epaperdisplay_epaperdisplay_obj_t *self = &slot->epaper_display;
    // From here the slot identifies itself as an e-paper display, and each failure further on has
    // to undo that.
    self->base.type = &epaperdisplay_epaperdisplay_type;
    // Given a defined value before anything in the protected part can raise, because the handler
    // passes the whole object to release_epaperdisplay.
    self->busy = ov_const_none;
    nlr_buf_t nlr;
    // Claiming the pin and constructing the display can both raise. Without this handler an
    // exception would leave a half-built display in the slot.
    if (nlr_push(&nlr) == 0) {
        if (busy_pin != ov_const_none) {
            bool owns;
            a.busy = digitalinout_protocol_from_pin(busy_pin, OV_QSTR_busy_pin, true, true, &owns);
            common_hal_never_reset_pin((const mcu_pin_obj_t *)OV_OBJ_TO_PTR(busy_pin));
            // Recorded in the object before construction starts, so the pin object is already
            // reachable from self if the construct call raises.
            self->busy = a.busy;
        } else {
            a.busy = ov_const_none;
        }
        common_hal_epaperdisplay_epaperdisplay_construct(self, &bus, &a);
        // The handler must be removed before the function returns, otherwise the runtime would
        // keep a pointer to a dead stack frame.
        nlr_pop();
    } else {
        // Release comes first, while the object still has its display type; the type is changed to
        // NoneType afterwards, so the slot no longer presents itself as a display. The original
        // exception is then raised again, and no pop is needed because the jump has already
        // removed the handler.
        release_epaperdisplay(self);
        self->base.type = &ov_type_NoneType;
        nlr_jump(nlr.ret_val);
    }
    // The result points into the display slot, not to a newly allocated object, so its storage
    // belongs to the slot.
    return OV_OBJ_FROM_PTR(self);
}

// A bare cast with no search for a native base, so it relies on the runtime passing an object of
// this type.
epaperdisplay_epaperdisplay_obj_t *as_epaper(ov_obj_t o) { return (epaperdisplay_epaperdisplay_obj_t *)OV_OBJ_TO_PTR(o); }

// Kept as a method so that a call gets a message naming the replacement property. It raises
// whatever the argument is.
ov_obj_t epaperdisplay_show(ov_obj_t, ov_obj_t) {
    ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT(".show(x) removed. Use .root_group = x"));
}
OV_DEFINE_CONST_FUN_OBJ_2(epaperdisplay_show_obj, epaperdisplay_show);

// Replaces the start sequence and the time between frames together. Leaving out seconds_per_frame
// applies 180 seconds; it does not keep the current value.
ov_obj_t epaperdisplay_update_refresh_mode(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_start_sequence, ARG_seconds_per_frame };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_start_sequence, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_seconds_per_frame, OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    epaperdisplay_epaperdisplay_obj_t *self = as_epaper(pos_args[0]);
    ov_arg_val_t args[2];
    // The first positional argument is self, so parsing starts one further along with the count
    // reduced by one.
    ov_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, allowed, args);
    float seconds_per_frame = seconds_arg(args[ARG_seconds_per_frame].u_obj, 180.0f);
    // Taken after the time has been converted, since a __float__ method could resize the buffer.
    // The length width is the one fixed at construction, so the new sequence must use the same
    // entry format.
    ov_buffer_info_t start = sequence_arg(args[ARG_start_sequence].u_obj, OV_QSTR_start_sequence,
                                          self->two_byte_sequence_length);
    common_hal_epaperdisplay_epaperdisplay_update_refresh_mode(self, (const uint8_t *)start.buf, (uint32_t)start.len,
                                                               seconds_per_frame);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(epaperdisplay_update_refresh_mode_obj, 1, epaperdisplay_update_refresh_mode);

ov_obj_t epaperdisplay_refresh(ov_obj_t self) {
    // A false result means the refresh was not carried out, and it is turned into an exception so
    // that a script cannot miss it. The time_to_refresh property tells how long to wait.
    if (!common_hal_epaperdisplay_epaperdisplay_refresh(as_epaper(self))) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Refresh too soon"));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(epaperdisplay_refresh_obj, epaperdisplay_refresh);

ov_obj_t get_width(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(common_hal_epaperdisplay_epaperdisplay_get_width(as_epaper(self))); }
ov_obj_t get_height(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_epaperdisplay_epaperdisplay_get_height(as_epaper(self)));
}
ov_obj_t get_rotation(ov_obj_t self) {
    return OV_OBJ_NEW_SMALL_INT(common_hal_epaperdisplay_epaperdisplay_get_rotation(as_epaper(self)));
}
ov_obj_t set_rotation(ov_obj_t self, ov_obj_t value) {
    common_hal_epaperdisplay_epaperdisplay_set_rotation(as_epaper(self), (int)ov_obj_get_int(value));
    return ov_const_none;
}
ov_obj_t get_bus(ov_obj_t self) { return common_hal_epaperdisplay_epaperdisplay_get_bus(as_epaper(self)); }
ov_obj_t get_busy(ov_obj_t self) { return ov_obj_new_bool(common_hal_epaperdisplay_epaperdisplay_get_busy(as_epaper(self))); }
ov_obj_t get_time_to_refresh(ov_obj_t self) {
    uint32_t ms = common_hal_epaperdisplay_epaperdisplay_get_time_to_refresh(as_epaper(self));
    // Converts milliseconds to seconds and adds a tenth of a second unless the wait is over, so a
    // script that sleeps for the returned time wakes after the limit and not just before it. 900
    // ms gives 1.0, 1 ms gives 0.101, and 0 stays 0.0.
    return ov_obj_new_float(ms == 0 ? 0.0f : (float)(ms + 100) / 1000.0f);
}
ov_obj_t get_root_group(ov_obj_t self) { return common_hal_epaperdisplay_epaperdisplay_get_root_group(as_epaper(self)); }
ov_obj_t set_root_group(ov_obj_t self, ov_obj_t group) {
    // A group shown elsewhere is silently not shown.
    common_hal_epaperdisplay_epaperdisplay_set_root_group(as_epaper(self), group);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(get_width_obj, get_width);
OV_DEFINE_CONST_FUN_OBJ_1(get_height_obj, get_height);
OV_DEFINE_CONST_FUN_OBJ_1(get_rotation_obj, get_rotation);
OV_DEFINE_CONST_FUN_OBJ_2(set_rotation_obj, set_rotation);
OV_DEFINE_CONST_FUN_OBJ_1(get_bus_obj, get_bus);
OV_DEFINE_CONST_FUN_OBJ_1(get_busy_obj, get_busy);
OV_DEFINE_CONST_FUN_OBJ_1(get_time_to_refresh_obj, get_time_to_refresh);
OV_DEFINE_CONST_FUN_OBJ_1(get_root_group_obj, get_root_group);
OV_DEFINE_CONST_FUN_OBJ_2(set_root_group_obj, set_root_group);
// The three places in a property are getter, setter and deleter. None in the second makes it
// read-only, and none of the properties here can be deleted.
const ov_obj_property_t width_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_width_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t height_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_height_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t rotation_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_rotation_obj), OV_ROM_PTR(&set_rotation_obj), ov_const_none}};
const ov_obj_property_t bus_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_bus_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t busy_obj = {{&ov_type_property}, {OV_ROM_PTR(&get_busy_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t time_to_refresh_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_time_to_refresh_obj), ov_const_none, ov_const_none}};
const ov_obj_property_t root_group_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&get_root_group_obj), OV_ROM_PTR(&set_root_group_obj), ov_const_none}};

// Attribute names are tied to functions only here, so a new property needs its function object,
// its property object and an entry in this table.
const ov_map_elem_t epaperdisplay_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_show), OV_ROM_PTR(&epaperdisplay_show_obj)},
    {OV_ROM_QSTR(OV_QSTR_update_refresh_mode), OV_ROM_PTR(&epaperdisplay_update_refresh_mode_obj)},
    {OV_ROM_QSTR(OV_QSTR_refresh), OV_ROM_PTR(&epaperdisplay_refresh_obj)},
    {OV_ROM_QSTR(OV_QSTR_width), OV_ROM_PTR(&width_obj)},
    {OV_ROM_QSTR(OV_QSTR_height), OV_ROM_PTR(&height_obj)},
    {OV_ROM_QSTR(OV_QSTR_rotation), OV_ROM_PTR(&rotation_obj)},
    {OV_ROM_QSTR(OV_QSTR_bus), OV_ROM_PTR(&bus_obj)},
    {OV_ROM_QSTR(OV_QSTR_busy), OV_ROM_PTR(&busy_obj)},
    {OV_ROM_QSTR(OV_QSTR_time_to_refresh), OV_ROM_PTR(&time_to_refresh_obj)},
    {OV_ROM_QSTR(OV_QSTR_root_group), OV_ROM_PTR(&root_group_obj)},
};
OV_DEFINE_CONST_DICT(epaperdisplay_locals, epaperdisplay_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(epaperdisplay_epaperdisplay_type, OV_QSTR_EPaperDisplay, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         epaperdisplay_make_new, locals_dict, &epaperdisplay_locals);

namespace {

// The module is found by its own name (OV_QSTR_epaperdisplay in the module
// table) but calls itself displayio.
const ov_map_elem_t epaperdisplay_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_displayio)},
    {OV_ROM_QSTR(OV_QSTR_EPaperDisplay), OV_ROM_PTR(&epaperdisplay_epaperdisplay_type)},
};
OV_DEFINE_CONST_DICT(epaperdisplay_module_globals, epaperdisplay_module_globals_table);

} // namespace

// The cast removes const to suit the module struct's field; the dictionary itself is constant
// data.
const ov_obj_module_t ov_module_epaperdisplay = {{&ov_type_module}, (ov_obj_dict_t *)&epaperdisplay_module_globals};
