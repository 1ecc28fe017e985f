// The zlib module: decompress(data, wbits=0).
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-module/zlib/__init__.h"

namespace {

ov_obj_t zlib_decompress(size_t n_args, const ov_obj_t *args) {
    ov_buffer_info_t info;
    ov_get_buffer(args[0], &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    ov_int_t wbits = n_args > 1 ? ov_obj_get_int(args[1]) : 0;
    return common_hal_zlib_decompress((const uint8_t *)info.buf, info.len, wbits);
}
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zlib_decompress_obj, 1, 2, zlib_decompress);

const ov_map_elem_t zlib_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_zlib)},
    {OV_ROM_QSTR(OV_QSTR_decompress), OV_ROM_PTR(&zlib_decompress_obj)},
};
OV_DEFINE_CONST_DICT(zlib_module_globals, zlib_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_zlib = {{&ov_type_module}, (ov_obj_dict_t *)&zlib_module_globals};
