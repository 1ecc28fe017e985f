// The os module: path operations on the mounted file systems, the build's
// identity and random bytes.
#include "shared-bindings/os/__init__.h"

#include <string.h>

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "supervisor/shared/settings.h"

namespace {

// Paths are str only; bytes are refused as for any str argument.
const char *path_arg(ov_obj_t path) {
    // The check comes before the conversion, so each function that takes a path refuses a wrong
    // type before its file operation starts. The type's own name goes into the message: an int
    // gives "can't convert 'int' object to str implicitly".
    if (!ov_obj_is_str(path)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert '%q' object to %q implicitly"),
                                (qstr)ov_obj_get_type(path)->name, OV_QSTR_str);
    }
    return ov_vfs_path_str(path);
}

// ---- uname(): a named tuple of the build's identity ----

constexpr qstr uname_fields[5] = {OV_QSTR_sysname, OV_QSTR_nodename, OV_QSTR_release, OV_QSTR_version,
                                  OV_QSTR_machine};

// Prints the form uname_result(sysname='...', nodename='...', ...), pairing item i with
// uname_fields[i]; the tuple must therefore be no longer than that array. The print kind is
// ignored and the items are printed as repr, so strings keep their quotes.
void uname_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    size_t len;
    ov_obj_t *items;
    ov_obj_tuple_get(o, &len, &items);
    ov_printf(print, "%q(", (qstr)OV_QSTR_uname_result);
    for (size_t i = 0; i < len; i++) {
        // The separator is part of the format: field 0 prints as "sysname=", field 1 as ",
        // nodename=".
        ov_printf(print, i ? ", %q=" : "%q=", uname_fields[i]);
        ov_obj_print_helper(print, items[i], PRINT_REPR);
    }
    ov_print_str(print, ")");
}

// Called for loads as well as stores; a null dest[0] marks a load. A found field is handed back in
// dest[0], and a name that is not a field is passed on through dest[1].
void uname_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    if (dest[0] != OV_OBJ_NULL) {
        return; // read-only
    }
    size_t len;
    ov_obj_t *items;
    ov_obj_tuple_get(self_in, &len, &items);
    for (size_t i = 0; i < len; i++) {
        // Qstrs are interned, so comparing the numbers is enough. The index found here also picks
        // the item, which ties the order of uname_fields to the order of values in os_uname.
        if (uname_fields[i] == attr) {
            dest[0] = items[i];
            return;
        }
    }
    dest[1] = OV_OBJ_SENTINEL; // continue in the tuple's methods
}

// Printing and attribute lookup are special to this type; indexing, iteration and the operators
// are the tuple's own functions. They can work on the object because os_uname allocates it with
// the layout of ov_obj_tuple_t.
OV_DEFINE_CONST_OBJ_TYPE(os_uname_info_type, OV_QSTR_uname_result, OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, print,
                         uname_print, unary_op, ov_obj_tuple_unary_op, binary_op, ov_obj_tuple_binary_op, attr,
                         uname_attr, subscr, ov_obj_tuple_subscr, iter, ov_obj_tuple_getiter, parent, &ov_type_tuple,
                         locals_dict, &ov_obj_tuple_locals_dict);

// The five facts of the build, from its identity strings.
ov_obj_t os_uname() {
    // Same order as uname_fields; a field added to one must be added to the other, and to the two
    // fives below. The combined entries rely on the compiler joining adjacent literals, so the
    // macros must expand to string literals.
    static const char *const values[5] = {
        OV_HW_MCU_NAME,
        OV_HW_MCU_NAME,
        OV_VERSION_STRING,
        OV_VERSION_STRING " on " OV_BUILD_DATE,
        OV_HW_BOARD_NAME " with " OV_HW_MCU_NAME,
    };
    ov_obj_tuple_t *t = ov_obj_malloc_var(ov_obj_tuple_t, items, ov_obj_t, 5, &os_uname_info_type);
    t->len = 5;
    for (size_t i = 0; i < 5; i++) {
        size_t len = strlen(values[i]);
        // strcspn counts the characters before the first dash: "X.Y.Z-rc" gives 5 and so "X.Y.Z".
        // With no dash it returns the full length and the version is kept whole.
        if (i == 2) {
            len = strcspn(values[i], "-"); // the release: the version without its pre-release part
        }
        t->items[i] = ov_obj_new_str(values[i], len);
    }
    return OV_OBJ_FROM_PTR(t);
}
OV_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);

// ---- paths ----

ov_obj_t os_chdir(ov_obj_t path) {
    common_hal_os_chdir(path_arg(path));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, os_chdir);

ov_obj_t os_getcwd() { return common_hal_os_getcwd(); }
OV_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, os_getcwd);

ov_obj_t os_listdir(size_t n_args, const ov_obj_t *args) {
    // With no argument the current directory is listed. Its string object comes from the
    // implementation layer, so it is unpacked directly without the type check of path_arg.
    if (n_args == 0) {
        return common_hal_os_listdir(ov_obj_str_get_str(common_hal_os_getcwd()));
    }
    return common_hal_os_listdir(path_arg(args[0]));
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, os_listdir);

ov_obj_t os_mkdir(ov_obj_t path) {
    common_hal_os_mkdir(path_arg(path));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, os_mkdir);

ov_obj_t os_remove(ov_obj_t path) {
    common_hal_os_remove(path_arg(path));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, os_remove);

ov_obj_t os_rename(ov_obj_t old_path, ov_obj_t new_path) {
    // Both paths are converted before the rename is called, so a wrong type in either one leaves
    // the file system untouched. C++ does not fix which argument is converted first, so with two
    // wrong ones either may be the one reported.
    common_hal_os_rename(path_arg(old_path), path_arg(new_path));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, os_rename);

ov_obj_t os_rmdir(ov_obj_t path) {
    common_hal_os_rmdir(path_arg(path));
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, os_rmdir);

ov_obj_t os_stat(ov_obj_t path) { return common_hal_os_stat(path_arg(path)); }
OV_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, os_stat);

ov_obj_t os_statvfs(ov_obj_t path) { return common_hal_os_statvfs(path_arg(path)); }
OV_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, os_statvfs);

ov_obj_t os_utime(ov_obj_t path, ov_obj_t times) {
    // The path is checked here; times is handed on as the object it came as, and its
    // interpretation belongs to the implementation layer.
    common_hal_os_utime(path_arg(path), times);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, os_utime);

ov_obj_t os_sync() {
    common_hal_os_sync();
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, os_sync);

ov_obj_t os_urandom(ov_obj_t size_in) {
    // A size of 0 is accepted. The random source is still asked in that case, so a board without
    // one raises even for an empty request.
    ov_int_t size = ov_arg_validate_int_min(ov_obj_get_int(size_in), 0, OV_QSTR_size);
    ov_obj_t result = ov_obj_new_bytes_of_zeros((size_t)size);
    size_t len;
    // The bytes object is filled in place before it is returned, which spares a second buffer; the
    // cast is needed because the accessor yields const data.
    const char *data = ov_obj_str_get_data(result, &len);
    // On false the zeroed object is dropped and an error raised, so a caller does not mistake
    // zeros for random bytes.
    if (!common_hal_os_urandom((uint8_t *)data, len)) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("No hardware random available"));
    }
    return result;
}
OV_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

// A value of /settings.toml as its text; the default for anything that goes
// wrong, malformed values included.
ov_obj_t os_getenv(size_t n_args, const ov_obj_t *args) {
    // A key of the wrong type raises, unlike a failed lookup, which falls back to the default.
    if (!ov_obj_is_str(args[0])) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q must be of type %q, not %q"), (qstr)OV_QSTR_key,
                                (qstr)OV_QSTR_str, (qstr)ov_obj_get_type(args[0])->name);
    }
    ov_obj_t default_value = n_args > 1 ? args[1] : ov_const_none;
    size_t key_len;
    const char *key = ov_obj_str_get_data(args[0], &key_len);
    // The lookup takes a NUL-terminated key and would stop at the first NUL: "ab\0c" has length 4
    // but strlen 2, and would otherwise return the value of "ab".
    if (strlen(key) != key_len) {
        return default_value; // no key of the file holds a NUL
    }
    vstr_t value;
    vstr_init(&value, 64);
    // The order matters: the buffer is examined as UTF-8 after the lookup has succeeded. The check
    // is needed because the result becomes a str, whose text must be valid UTF-8.
    if (settings_get_raw_vstr(key, &value) != SETTINGS_OK ||
        !utf8_check((const uint8_t *)value.buf, value.len)) {
        return default_value;
    }
    return ov_obj_new_str(value.buf, value.len);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_getenv_obj, 1, 2, os_getenv);

// remove and unlink are two names for one function object, so a change to os_remove affects both.
// sep is a plain string in the table, not a function.
const ov_map_elem_t os_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_os)},
    {OV_ROM_QSTR(OV_QSTR_uname), OV_ROM_PTR(&os_uname_obj)},
    {OV_ROM_QSTR(OV_QSTR_chdir), OV_ROM_PTR(&os_chdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_getcwd), OV_ROM_PTR(&os_getcwd_obj)},
    {OV_ROM_QSTR(OV_QSTR_getenv), OV_ROM_PTR(&os_getenv_obj)},
    {OV_ROM_QSTR(OV_QSTR_listdir), OV_ROM_PTR(&os_listdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_mkdir), OV_ROM_PTR(&os_mkdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_remove), OV_ROM_PTR(&os_remove_obj)},
    {OV_ROM_QSTR(OV_QSTR_rename), OV_ROM_PTR(&os_rename_obj)},
    {OV_ROM_QSTR(OV_QSTR_rmdir), OV_ROM_PTR(&os_rmdir_obj)},
    {OV_ROM_QSTR(OV_QSTR_stat), OV_ROM_PTR(&os_stat_obj)},
    {OV_ROM_QSTR(OV_QSTR_statvfs), OV_ROM_PTR(&os_statvfs_obj)},
    {OV_ROM_QSTR(OV_QSTR_unlink), OV_ROM_PTR(&os_remove_obj)},
    {OV_ROM_QSTR(OV_QSTR_utime), OV_ROM_PTR(&os_utime_obj)},
    {OV_ROM_QSTR(OV_QSTR_sync), OV_ROM_PTR(&os_sync_obj)},
    {OV_ROM_QSTR(OV_QSTR_urandom), OV_ROM_PTR(&os_urandom_obj)},
    {OV_ROM_QSTR(OV_QSTR_sep), OV_ROM_QSTR(OV_QSTR__slash_)},
};
OV_DEFINE_CONST_DICT(os_module_globals, os_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_os = {{&ov_type_module}, (ov_obj_dict_t *)&os_module_globals};
