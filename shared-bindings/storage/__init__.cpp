// The storage module: mounting and unmounting FAT volumes, who may write
// them (Python or the USB host), and erasing the internal drive.
#include "shared-bindings/storage/__init__.h"

#include "extmod/vfs_fat.h"
#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

const char *path_arg(ov_obj_t path) {
    if (!ov_obj_is_str(path)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert '%q' object to %q implicitly"),
                                (qstr)ov_obj_get_type(path)->name, OV_QSTR_str);
    }
    return ov_vfs_path_str(path);
}

ov_obj_t storage_mount(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args) {
    // The enumerators index both tables below, so their order must follow the order of allowed.
    enum { ARG_filesystem, ARG_mount_path, ARG_readonly };
    // The null defaults of the required arguments are not used, because parsing raises when one is
    // missing. readonly has to be named in the call.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_filesystem, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_mount_path, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_readonly, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
    };
    ov_arg_val_t vals[3];
    ov_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    // Only a VfsFat object passes; another type raises before the path is looked at or anything is
    // mounted.
    ov_obj_t vfs = ov_arg_validate_type(vals[ARG_filesystem].u_obj, &ov_fat_vfs_type, OV_QSTR_filesystem);
    common_hal_storage_mount(vfs, path_arg(vals[ARG_mount_path].u_obj), vals[ARG_readonly].u_bool);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 0, storage_mount);

ov_obj_t storage_umount(ov_obj_t mount) {
    if (ov_obj_is_str(mount)) {
        common_hal_storage_umount_path(ov_vfs_path_str(mount));
    } else {
        common_hal_storage_umount_object(mount);
    }
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

ov_obj_t storage_remount(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args) {
    enum { ARG_mount_path, ARG_readonly, ARG_disable_concurrent_write_protection };
    // Unlike in mount, readonly may be positional: remount("/", True). The switch for concurrent
    // write protection must be named, and leaving it out keeps the protection on.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_mount_path, OV_ARG_OBJ | OV_ARG_REQUIRED, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_readonly, OV_ARG_BOOL, {.u_bool = false}},
        {OV_QSTR_disable_concurrent_write_protection, OV_ARG_BOOL | OV_ARG_KW_ONLY, {.u_bool = false}},
    };
    ov_arg_val_t vals[3];
    ov_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    common_hal_storage_remount(path_arg(vals[ARG_mount_path].u_obj), vals[ARG_readonly].u_bool,
                               vals[ARG_disable_concurrent_write_protection].u_bool);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 0, storage_remount);

// The path is type-checked, and the result of the lookup goes back unchanged.
ov_obj_t storage_getmount(ov_obj_t mount_path) { return common_hal_storage_getmount(path_arg(mount_path)); }
OV_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

ov_obj_t storage_erase_filesystem(size_t n_args, const ov_obj_t *args, ov_map_t *kw_args) {
    // extended is taken as an object rather than a bool, so None can be its default. Truth testing
    // below makes None the same as False.
    static const ov_arg_t allowed[] = {
        {OV_QSTR_extended, OV_ARG_OBJ | OV_ARG_KW_ONLY, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t vals[1];
    ov_arg_parse_all(n_args, args, kw_args, 1, allowed, vals);
    // This call is declared as not returning, which is why no return value follows; code placed
    // after it would not run.
    common_hal_storage_erase_filesystem(ov_obj_is_true(vals[0].u_obj));
}
OV_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

// The USB configuration of this port cannot change from Python.
ov_obj_t storage_usb_drive_switch() {
    ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Cannot change USB devices now"));
}
// Three names share one function that raises RuntimeError, so a program finds the attributes but
// gets a clear refusal when it calls them.
OV_DEFINE_CONST_FUN_OBJ_0(storage_disable_usb_drive_obj, storage_usb_drive_switch);
OV_DEFINE_CONST_FUN_OBJ_0(storage_enable_usb_drive_obj, storage_usb_drive_switch);
OV_DEFINE_CONST_FUN_OBJ_0(storage_unsafe_disable_usb_drive_obj, storage_usb_drive_switch);

// VfsFat is exported as the type itself, so a program can build the object that mount requires
// from this same module.
const ov_map_elem_t storage_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_storage)},
    {OV_ROM_QSTR(OV_QSTR_mount), OV_ROM_PTR(&storage_mount_obj)},
    {OV_ROM_QSTR(OV_QSTR_umount), OV_ROM_PTR(&storage_umount_obj)},
    {OV_ROM_QSTR(OV_QSTR_remount), OV_ROM_PTR(&storage_remount_obj)},
    {OV_ROM_QSTR(OV_QSTR_getmount), OV_ROM_PTR(&storage_getmount_obj)},
    {OV_ROM_QSTR(OV_QSTR_erase_filesystem), OV_ROM_PTR(&storage_erase_filesystem_obj)},
    {OV_ROM_QSTR(OV_QSTR_disable_usb_drive), OV_ROM_PTR(&storage_disable_usb_drive_obj)},
    {OV_ROM_QSTR(OV_QSTR_enable_usb_drive), OV_ROM_PTR(&storage_enable_usb_drive_obj)},
    {OV_ROM_QSTR(OV_QSTR_unsafe_disable_usb_drive), OV_ROM_PTR(&storage_unsafe_disable_usb_drive_obj)},
    {OV_ROM_QSTR(OV_QSTR_VfsFat), OV_ROM_PTR(&ov_fat_vfs_type)},
};
OV_DEFINE_CONST_DICT(storage_module_globals, storage_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_storage = {{&ov_type_module}, (ov_obj_dict_t *)&storage_module_globals};
