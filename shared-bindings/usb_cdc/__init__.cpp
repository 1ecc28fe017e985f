// The usb_cdc module: boot.py chooses the USB serial channels (console and
// data), which take effect when USB comes up after it; programs reach them
// as usb_cdc.console and usb_cdc.data.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "supervisor/usb.h"

namespace {

ov_obj_t usb_cdc_enable_fn(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_console, ARG_data };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_console, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = true}},
        {OV_QSTR_data, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args, pos_args, kw_args, 2, allowed, args);
    if (!usb_cdc_enable(args[ARG_console].u_bool, args[ARG_data].u_bool)) {
        ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Cannot change USB devices now"));
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable_fn);

ov_obj_t usb_cdc_disable_fn() {
    usb_cdc_enable(false, false);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable_fn);

ov_obj_t serial_or_none(busio_uart_obj_t *serial) { return serial ? OV_OBJ_FROM_PTR(serial) : ov_const_none; }

// console and data are looked up when asked for: they exist once USB is up,
// and only while their channel is enabled.
ov_obj_t usb_cdc_getattr(ov_obj_t attr) {
    qstr name = OV_OBJ_QSTR_VALUE(attr);
    if (name == OV_QSTR_console) {
        return serial_or_none(usb_cdc_serial_get_console());
    }
    if (name == OV_QSTR_data) {
        return serial_or_none(usb_cdc_serial_get_data());
    }
    ov_raise_AttributeError_varg(OV_COMPRESSED_ROM_TEXT("'%s' object has no attribute '%q'"), "module", name);
}
OV_DEFINE_CONST_FUN_OBJ_1(usb_cdc_getattr_obj, usb_cdc_getattr);

const ov_map_elem_t usb_cdc_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_usb_cdc)},
    {OV_ROM_QSTR(OV_QSTR___getattr__), OV_ROM_PTR(&usb_cdc_getattr_obj)},
    {OV_ROM_QSTR(OV_QSTR_enable), OV_ROM_PTR(&usb_cdc_enable_obj)},
    {OV_ROM_QSTR(OV_QSTR_disable), OV_ROM_PTR(&usb_cdc_disable_obj)},
    {OV_ROM_QSTR(OV_QSTR_Serial), OV_ROM_PTR(&usb_cdc_serial_type)},
};
OV_DEFINE_CONST_DICT(usb_cdc_module_globals, usb_cdc_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_usb_cdc = {{&ov_type_module}, (ov_obj_dict_t *)&usb_cdc_module_globals};
