// The supervisor module: what a program may ask of the supervisor and leave
// behind for the next run (a reload, the next program, the traceback of the
// last run), with the runtime and status-bar objects.
#include "shared-bindings/supervisor/__init__.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "shared-bindings/os/__init__.h"
#include "shared-module/displayio/__init__.h"
#include "shared-module/supervisor/__init__.h"
#include "supervisor/serial.h"
#include "supervisor/shared/display.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/run_reason.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"

// The run loop's copy of the last run's traceback text (port pool), or null.
extern char *prev_traceback_string;

// The module's types (defined at file level, as type records must be).
extern const ov_obj_type_t supervisor_run_reason_type;
extern const ov_obj_type_t supervisor_runtime_type;
extern const ov_obj_type_t supervisor_status_bar_type;

namespace {

// ---- RunReason ----

typedef struct {
    // Must stay first: generic object code reads the type through a pointer to the start of the
    // object.
    ov_obj_base_t base;
    qstr name;
    supervisor_run_reason_t value;
} run_reason_obj_t;


// Prints the qualified name, for example supervisor.RunReason.STARTUP, whichever print kind is
// asked for.
void run_reason_print(const ov_print_t *print, ov_obj_t self_in, ov_print_kind_t) {
    const run_reason_obj_t *self = (const run_reason_obj_t *)OV_OBJ_TO_PTR(self_in);
    ov_printf(print, "%q.%q.%q", (qstr)OV_QSTR_supervisor, (qstr)OV_QSTR_RunReason, self->name);
}

// The four reasons are constant objects outside the heap. The class attributes and
// run_reason_member hand out these same addresses, so a program can compare reasons by identity.
// They refer to the type before its definition, which is why it is declared further up.
const run_reason_obj_t run_reason_startup = {{&supervisor_run_reason_type}, OV_QSTR_STARTUP, RUN_REASON_STARTUP};
const run_reason_obj_t run_reason_auto_reload = {{&supervisor_run_reason_type}, OV_QSTR_AUTO_RELOAD, RUN_REASON_AUTO_RELOAD};
const run_reason_obj_t run_reason_supervisor_reload = {
    {&supervisor_run_reason_type}, OV_QSTR_SUPERVISOR_RELOAD, RUN_REASON_SUPERVISOR_RELOAD};
const run_reason_obj_t run_reason_repl_reload = {{&supervisor_run_reason_type}, OV_QSTR_REPL_RELOAD, RUN_REASON_REPL_RELOAD};

const ov_map_elem_t run_reason_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_STARTUP), OV_ROM_PTR(&run_reason_startup)},
    {OV_ROM_QSTR(OV_QSTR_AUTO_RELOAD), OV_ROM_PTR(&run_reason_auto_reload)},
    {OV_ROM_QSTR(OV_QSTR_SUPERVISOR_RELOAD), OV_ROM_PTR(&run_reason_supervisor_reload)},
    {OV_ROM_QSTR(OV_QSTR_REPL_RELOAD), OV_ROM_PTR(&run_reason_repl_reload)},
};
OV_DEFINE_CONST_DICT(run_reason_locals, run_reason_locals_table);

// Maps the supervisor's enum value to its constant object. The default branch serves
// RUN_REASON_STARTUP and also any value without a case, so a reason added to the enum reads as
// STARTUP until it gets a case, an object and a table entry.
ov_obj_t run_reason_member(supervisor_run_reason_t reason) {
    switch (reason) {
        case RUN_REASON_AUTO_RELOAD:
            return OV_OBJ_FROM_PTR(&run_reason_auto_reload);
        case RUN_REASON_SUPERVISOR_RELOAD:
            return OV_OBJ_FROM_PTR(&run_reason_supervisor_reload);
        case RUN_REASON_REPL_RELOAD:
            return OV_OBJ_FROM_PTR(&run_reason_repl_reload);
        default:
            return OV_OBJ_FROM_PTR(&run_reason_startup);
    }
}

} // namespace

// Defined outside the unnamed namespace to match the extern declaration above; inside it, this
// would be a different object. There is no constructor slot, so a program can use the four reasons
// but not make new ones.
OV_DEFINE_CONST_OBJ_TYPE(supervisor_run_reason_type, OV_QSTR_RunReason, OV_TYPE_FLAG_NONE, print, run_reason_print,
                         locals_dict, &run_reason_locals);

namespace {

// ---- supervisor.runtime ----

typedef struct {
    ov_obj_base_t base;
} runtime_obj_t;

// The only instance, and it holds no data: runtime_attr ignores its object argument and asks the
// supervisor on every access.
const runtime_obj_t runtime_obj = {{&supervisor_runtime_type}};

// Declared noreturn so that the case which calls it in runtime_attr cannot fall through into the
// next one.
[[noreturn]] void raise_read_only(qstr attr) {
    ov_raise_AttributeError_varg(OV_COMPRESSED_ROM_TEXT("can't set attribute '%q'"), attr);
}

void runtime_attr(ov_obj_t, qstr attr, ov_obj_t *dest) {
    if (dest[0] == OV_OBJ_NULL) {
        switch (attr) {
            case OV_QSTR_usb_connected:
            case OV_QSTR_ble_workflow:
                dest[0] = ov_const_false; // no USB link detection, no radio on this board
                break;
            case OV_QSTR_serial_connected:
                dest[0] = ov_obj_new_bool(serial_connected());
                break;
            case OV_QSTR_serial_bytes_available:
                dest[0] = ov_obj_new_int_from_uint(serial_bytes_available());
                break;
            case OV_QSTR_run_reason:
                dest[0] = run_reason_member(supervisor_get_run_reason());
                break;
            case OV_QSTR_safe_mode_reason:
                ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("safe_mode_reason"));
            case OV_QSTR_autoreload:
                dest[0] = ov_obj_new_bool(autoreload_is_enabled());
                break;
            case OV_QSTR_rgb_status_brightness:
                dest[0] = OV_OBJ_NEW_SMALL_INT(255);
                break;
            case OV_QSTR_display:
                dest[0] = common_hal_displayio_get_primary_display();
                break;
            default:
                break;
        }
        return;
    }
    ov_obj_t value = dest[1];
    if (value == OV_OBJ_NULL) {
        return; // nothing can be deleted
    }
    switch (attr) {
        case OV_QSTR_autoreload:
            if (ov_obj_is_true(value)) {
                autoreload_enable();
            } else {
                autoreload_disable();
            }
            break;
        case OV_QSTR_rgb_status_brightness:
            set_status_brightness(
                (uint8_t)ov_arg_validate_int_range(ov_obj_get_int(value), 0, 255, OV_QSTR_brightness));
            break;
        case OV_QSTR_ble_workflow:
            ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("ble_workflow"));
        case OV_QSTR_display:
            common_hal_displayio_set_primary_display(value);
            break;
        case OV_QSTR_usb_connected:
        case OV_QSTR_serial_connected:
        case OV_QSTR_serial_bytes_available:
        case OV_QSTR_run_reason:
        case OV_QSTR_safe_mode_reason:
            raise_read_only(attr);
        default:
            return;
    }
    dest[0] = OV_OBJ_NULL;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(supervisor_runtime_type, OV_QSTR_Runtime, OV_TYPE_FLAG_NONE, attr, runtime_attr);

namespace {

// ---- supervisor.status_bar ----

typedef struct {
    ov_obj_base_t base;
} status_bar_obj_t;

const status_bar_obj_t status_bar_obj = {{&supervisor_status_bar_type}};

// Follows the same dest protocol as runtime_attr for two switches. Other names return at once with
// dest untouched, so below that test an attribute that is not console must be display, and the
// two-way choices rely on it.
void status_bar_attr(ov_obj_t, qstr attr, ov_obj_t *dest) {
    if (attr != OV_QSTR_console && attr != OV_QSTR_display) {
        return;
    }
    if (dest[0] == OV_OBJ_NULL) {
        dest[0] = ov_obj_new_bool(attr == OV_QSTR_console ? supervisor_status_bar_get_console()
                                                          : supervisor_status_bar_get_display());
        return;
    }
    // A null value here means a delete, which is refused by leaving dest as it is.
    if (dest[1] == OV_OBJ_NULL) {
        return;
    }
    bool on = ov_obj_is_true(dest[1]);
    if (attr == OV_QSTR_console) {
        supervisor_status_bar_set_console(on);
    } else {
        supervisor_status_bar_set_display(on);
    }
    // Signals a completed store; without it the caller would raise although the setting had
    // changed.
    dest[0] = OV_OBJ_NULL;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(supervisor_status_bar_type, OV_QSTR_StatusBar, OV_TYPE_FLAG_NONE, attr, status_bar_attr);

namespace {

// ---- module functions ----

ov_obj_t supervisor_reload() {
    // This reason is the one that run_reason_member turns into RunReason.SUPERVISOR_RELOAD, which
    // keeps a requested reload distinct from an automatic one.
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// A str or None; None counts as absent (null).
const char *optional_path(ov_obj_t arg, qstr arg_name) {
    if (arg == ov_const_none) {
        return nullptr;
    }
    if (!ov_obj_is_str(arg)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q or %q, not %q"), arg_name,
                                (qstr)OV_QSTR_str, (qstr)OV_QSTR_None, (qstr)ov_obj_get_type(arg)->name);
    }
    return ov_vfs_path_str(arg);
}

// Whether an os.stat of the path succeeds.
bool path_exists(const char *path) {
    nlr_buf_t nlr;
    // nlr_push returns 0 when the handler is installed, and control comes back here with a nonzero
    // value if the stat raises. Every exception counts as "does not exist", not just a missing
    // entry.
    if (nlr_push(&nlr) == 0) {
        common_hal_os_stat(path);
        // Needed on the normal path only: a raise has already removed the handler. Returning
        // without it would leave a handler pointing into a dead stack frame.
        nlr_pop();
        return true;
    }
    return false;
}

// Checks everything before storing anything: argument types, then the file, then the working
// directory. A call that fails one of these checks therefore leaves the earlier choice of next
// program as it was.
ov_obj_t supervisor_set_next_code_file(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    // These index args and must keep the order of allowed; the size 7 is repeated in the array and
    // in the parse call.
    enum {
        ARG_filename,
        ARG_working_directory,
        ARG_reload_on_success,
        ARG_reload_on_error,
        ARG_sticky_on_success,
        ARG_sticky_on_error,
        ARG_sticky_on_reload,
    };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_filename, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_working_directory, OV_ARG_KW_ONLY | OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_reload_on_success, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_reload_on_error, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_sticky_on_success, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_sticky_on_error, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_sticky_on_reload, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
    };
    ov_arg_val_t args[7];
    ov_arg_parse_all(n_args, pos_args, kw_args, 7, allowed, args);

    const char *filename = optional_path(args[ARG_filename].u_obj, OV_QSTR_filename);
    const char *working_directory = optional_path(args[ARG_working_directory].u_obj, OV_QSTR_working_directory);
    // Each flag sets its own option in one byte, so the flags combine freely: asking for reload
    // and sticky on error sets those two and leaves the other three clear.
    uint8_t options = 0;
    if (args[ARG_reload_on_success].u_bool) {
        options |= SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS;
    }
    if (args[ARG_reload_on_error].u_bool) {
        options |= SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR;
    }
    if (args[ARG_sticky_on_success].u_bool) {
        options |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
    }
    if (args[ARG_sticky_on_error].u_bool) {
        options |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
    }
    if (args[ARG_sticky_on_reload].u_bool) {
        options |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
    }
    // The file is looked up from the current directory, not from working_directory, which is
    // checked separately and only when given.
    if (!path_exists(filename ? filename : "")) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("File not found"));
    }
    if (working_directory != nullptr && !path_exists(working_directory)) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_working_directory);
    }
    size_t failed_size = 0;
    // On failure the store reports through failed_size how many bytes it could not get, and the
    // MemoryError message quotes that number. The cast matches the %u format.
    if (!supervisor_store_next_code(filename, working_directory, options, &failed_size)) {
        ov_raise_msg_varg(&ov_type_MemoryError, OV_COMPRESSED_ROM_TEXT("memory allocation failed, allocating %u bytes"),
                          (unsigned)failed_size);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 1, supervisor_set_next_code_file);

ov_obj_t supervisor_ticks_ms() {
    // A 29-bit millisecond counter (a small integer on every board) that
    // wraps for the first time 65536 ms after start-up.
    constexpr uint64_t period = (uint64_t)1 << 29;
    uint64_t ms = supervisor_ticks_ms64();
    // Adding period first keeps the unsigned subtraction from going below zero early on. At ms 0
    // the result is 536870912 - 65536 = 536805376; at 65535 it is 536870911, the largest value; at
    // 65536 it is 0. Programs therefore meet the wrap about a minute after start-up, and must
    // compare ticks modulo 2^29.
    return OV_OBJ_NEW_SMALL_INT((ov_int_t)((ms + period - 65536) % period));
}
OV_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

ov_obj_t supervisor_get_previous_traceback() {
    // No stored text and an empty text both read as None, so a program needs only one test.
    if (prev_traceback_string == nullptr || prev_traceback_string[0] == '\0') {
        return ov_const_none;
    }
    // The str shares the stored bytes, which live until the end of this run.
    ov_obj_str_t *o = ov_obj_malloc(ov_obj_str_t, &ov_type_str);
    o->len = strlen(prev_traceback_string);
    o->data = (const uint8_t *)prev_traceback_string;
    // The str is assembled by hand, so its hash has to be computed over exactly these bytes; a
    // wrong one would break dict lookups and comparisons with equal strings.
    o->hash = qstr_compute_hash(o->data, o->len);
    return OV_OBJ_FROM_PTR(o);
}
OV_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, supervisor_get_previous_traceback);

// Has three outcomes: the setting's value, the default for a setting that is not there, or
// ValueError for a setting that could not be turned into a value.
ov_obj_t supervisor_get_setting(size_t n_args, const ov_obj_t *args) {
    if (!ov_obj_is_str(args[0])) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_key,
                                (qstr)OV_QSTR_str, (qstr)ov_obj_get_type(args[0])->name);
    }
    const char *key = ov_obj_str_get_str(args[0]);
    ov_obj_t value = OV_OBJ_NULL;
    settings_err_t result = settings_get_obj(key, &value);
    if (result == SETTINGS_OK) {
        return value;
    }
    // A settings file that cannot be opened is treated like a missing key, so programs run without
    // one. The default is the second argument, returned unconverted, or None when only the key was
    // given.
    if (result == SETTINGS_ERR_OPEN || result == SETTINGS_ERR_NOT_FOUND) {
        return n_args > 1 ? args[1] : ov_const_none;
    }
    // The remaining error codes end here; the default does not hide them.
    ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("Invalid %q"), (qstr)OV_QSTR_value);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(supervisor_get_setting_obj, 1, 2, supervisor_get_setting);

ov_obj_t supervisor_reset_terminal(ov_obj_t x_pixels, ov_obj_t y_pixels) {
    ov_int_t w = ov_arg_validate_int_range(ov_obj_get_int(x_pixels), 0, 0xffff, OV_QSTR_x_pixels);
    ov_int_t h = ov_arg_validate_int_range(ov_obj_get_int(y_pixels), 0, 0xffff, OV_QSTR_y_pixels);
    supervisor_stop_terminal();
    supervisor_start_terminal((uint16_t)w, (uint16_t)h);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

ov_obj_t supervisor_set_usb_identification(size_t, const ov_obj_t *, ov_map_t *) {
    // Raises before the arguments are parsed, so the outcome is the same whatever is passed.
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("set_usb_identification"));
}
OV_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

const ov_map_elem_t supervisor_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_supervisor)},
    {OV_ROM_QSTR(OV_QSTR_runtime), OV_ROM_PTR(&runtime_obj)},
    {OV_ROM_QSTR(OV_QSTR_reload), OV_ROM_PTR(&supervisor_reload_obj)},
    {OV_ROM_QSTR(OV_QSTR_RunReason), OV_ROM_PTR(&supervisor_run_reason_type)},
    {OV_ROM_QSTR(OV_QSTR_SafeModeReason), ov_const_none},
    {OV_ROM_QSTR(OV_QSTR_set_next_code_file), OV_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {OV_ROM_QSTR(OV_QSTR_ticks_ms), OV_ROM_PTR(&supervisor_ticks_ms_obj)},
    {OV_ROM_QSTR(OV_QSTR_get_previous_traceback), OV_ROM_PTR(&supervisor_get_previous_traceback_obj)},
    {OV_ROM_QSTR(OV_QSTR_get_setting), OV_ROM_PTR(&supervisor_get_setting_obj)},
    {OV_ROM_QSTR(OV_QSTR_reset_terminal), OV_ROM_PTR(&supervisor_reset_terminal_obj)},
    {OV_ROM_QSTR(OV_QSTR_set_usb_identification), OV_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {OV_ROM_QSTR(OV_QSTR_status_bar), OV_ROM_PTR(&status_bar_obj)},
};
OV_DEFINE_CONST_DICT(supervisor_module_globals, supervisor_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_supervisor = {{&ov_type_module}, (ov_obj_dict_t *)&supervisor_module_globals};
