// The msgpack module: pack(obj, stream, *, default=None),
// unpack(stream, *, ext_hook=None, use_list=True) and the ExtType class.
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-module/msgpack/__init__.h"

namespace {

// Handlers must be functions or bound methods (a closure is a function too).
ov_obj_t check_function(ov_obj_t handler, ov_rom_error_text_t error) {
    if (handler == ov_const_none) {
        return OV_OBJ_NULL;
    }
    qstr name = (qstr)ov_obj_get_type(handler)->name;
    if (name != OV_QSTR_function && name != OV_QSTR_bound_method && name != OV_QSTR_closure) {
        ov_raise_ValueError(error);
    }
    return handler;
}

ov_obj_t msgpack_pack(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_obj, ARG_stream, ARG_default };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_obj, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_stream, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_default, OV_ARG_KW_ONLY | OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    ov_obj_t handler =
        check_function(args[ARG_default].u_obj, OV_COMPRESSED_ROM_TEXT("default is not a function"));
    common_hal_msgpack_pack(args[ARG_obj].u_obj, args[ARG_stream].u_obj, handler);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(msgpack_pack_obj, 0, msgpack_pack);

ov_obj_t msgpack_unpack(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_stream, ARG_ext_hook, ARG_use_list };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_stream, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_ext_hook, OV_ARG_KW_ONLY | OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
        {OV_QSTR_use_list, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = true}},
    };
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, allowed, args);
    ov_obj_t hook = check_function(args[ARG_ext_hook].u_obj, OV_COMPRESSED_ROM_TEXT("ext_hook is not a function"));
    return common_hal_msgpack_unpack(args[ARG_stream].u_obj, hook, args[ARG_use_list].u_bool);
}
OV_DEFINE_CONST_FUN_OBJ_KW(msgpack_unpack_obj, 0, msgpack_unpack);

// ---- ExtType ----

mod_msgpack_extype_obj_t *ext_of(ov_obj_t o) { return (mod_msgpack_extype_obj_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t exttype_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *all_args) {
    (void)type;
    enum { ARG_code, ARG_data };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_code, OV_ARG_REQUIRED | OV_ARG_INT, {.u_int = 0}},
        {OV_QSTR_data, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all_kw_array(n_args, n_kw, all_args, 2, allowed, args);
    ov_int_t code = ov_arg_validate_int_range(args[ARG_code].u_int, 0, 127, OV_QSTR_code);
    return mod_msgpack_new_exttype((int32_t)code, args[ARG_data].u_obj);
}

ov_obj_t exttype_get_code(ov_obj_t self) { return OV_OBJ_NEW_SMALL_INT(ext_of(self)->code); }
OV_DEFINE_CONST_FUN_OBJ_1(exttype_get_code_obj, exttype_get_code);
ov_obj_t exttype_set_code(ov_obj_t self, ov_obj_t code_in) {
    ov_int_t code = ov_obj_get_int(code_in);
    if (code < 0 || code > 127) {
        ov_raise_AttributeError(OV_COMPRESSED_ROM_TEXT("code outside range 0~127"));
    }
    ext_of(self)->code = (int32_t)code;
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(exttype_set_code_obj, exttype_set_code);
const ov_obj_property_t exttype_code_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&exttype_get_code_obj), OV_ROM_PTR(&exttype_set_code_obj), ov_const_none}};

ov_obj_t exttype_get_data(ov_obj_t self) { return ext_of(self)->data; }
OV_DEFINE_CONST_FUN_OBJ_1(exttype_get_data_obj, exttype_get_data);
ov_obj_t exttype_set_data(ov_obj_t self, ov_obj_t data) {
    ext_of(self)->data = data;
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_2(exttype_set_data_obj, exttype_set_data);
const ov_obj_property_t exttype_data_obj = {
    {&ov_type_property}, {OV_ROM_PTR(&exttype_get_data_obj), OV_ROM_PTR(&exttype_set_data_obj), ov_const_none}};

const ov_map_elem_t exttype_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_code), OV_ROM_PTR(&exttype_code_obj)},
    {OV_ROM_QSTR(OV_QSTR_data), OV_ROM_PTR(&exttype_data_obj)},
};
OV_DEFINE_CONST_DICT(exttype_locals_dict, exttype_locals_table);

const ov_map_elem_t msgpack_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_msgpack)},
    {OV_ROM_QSTR(OV_QSTR_ExtType), OV_ROM_PTR(&mod_msgpack_exttype_type)},
    {OV_ROM_QSTR(OV_QSTR_pack), OV_ROM_PTR(&msgpack_pack_obj)},
    {OV_ROM_QSTR(OV_QSTR_unpack), OV_ROM_PTR(&msgpack_unpack_obj)},
};
OV_DEFINE_CONST_DICT(msgpack_module_globals, msgpack_module_globals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(mod_msgpack_exttype_type, OV_QSTR_ExtType, OV_TYPE_FLAG_SPECIAL_ACCESSORS, make_new,
                         exttype_make_new, locals_dict, &exttype_locals_dict);

const ov_obj_module_t ov_module_msgpack = {{&ov_type_module}, (ov_obj_dict_t *)&msgpack_module_globals};
