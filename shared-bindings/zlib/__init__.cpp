// The zlib module: decompress(data, wbits=0).
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/zlib/__init__.h"

namespace {

// Lets Python call the decompressor with positional or keyword arguments. The argument table fills
// args in the order of the enum, the data object is turned into a pointer and length, and both go
// down with wbits, whose value is not checked here. The result object goes straight back to the
// caller.
ov_obj_t zlib_decompress(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    enum { ARG_data, ARG_wbits };
    static const ov_arg_t allowed[] = {
        {OV_QSTR_data, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_wbits, OV_ARG_INT, {.u_int = 0}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args, pos_args, kw_args, 2, allowed, args);
    ov_buffer_info_t info;
    // An object without a readable buffer raises here, so info needs no check afterwards.
    ov_get_buffer(args[ARG_data].u_obj, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    return common_hal_zlib_decompress((const uint8_t *)info.buf, info.len, args[ARG_wbits].u_int);
}
OV_DEFINE_CONST_FUN_OBJ_KW(zlib_decompress_obj, 0, zlib_decompress);

const ov_map_elem_t zlib_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_zlib)},
    {OV_ROM_QSTR(OV_QSTR_decompress), OV_ROM_PTR(&zlib_decompress_obj)},
};
OV_DEFINE_CONST_DICT(zlib_module_globals, zlib_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_zlib = {{&ov_type_module}, (ov_obj_dict_t *)&zlib_module_globals};
