// nvm: ByteArray, bytes kept in flash across restarts and power loss,
// indexed and sliced like a bytearray of fixed length.
#include "shared-bindings/nvm/ByteArray.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/gc.h"
#include "py/objarray.h"
#include "py/objmodule.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

const nvm_bytearray_obj_t *self_of(ov_obj_t o) { return (const nvm_bytearray_obj_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t nvm_bytearray_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    uint32_t len = common_hal_nvm_bytearray_get_length(self_of(self_in));
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(len);
        default:
            return OV_OBJ_NULL;
    }
}

[[noreturn]] void write_failed() { ov_raise_RuntimeError(OV_COMPRESSED_ROM_TEXT("Unable to write to nvm.")); }

ov_obj_t nvm_bytearray_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    if (value == OV_OBJ_NULL) {
        return OV_OBJ_NULL; // deleting items is not supported
    }
    const nvm_bytearray_obj_t *self = self_of(self_in);
    uint32_t len = common_hal_nvm_bytearray_get_length(self);
    if (ov_obj_is_type(index, &ov_type_slice)) {
        ov_bound_slice_t slice;
        if (!ov_seq_get_fast_slice_indexes(len, index, &slice)) {
            ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("only slices with step=1 (aka None) are supported"));
        }
        uint32_t n = (uint32_t)(slice.stop - slice.start);
        if (value == OV_OBJ_SENTINEL) {
            uint8_t *items = (uint8_t *)m_malloc(n);
            common_hal_nvm_bytearray_get_bytes(self, (uint32_t)slice.start, n, items);
            return ov_obj_new_bytearray_by_ref(n, items);
        }
        const ov_obj_type_t *t = ov_obj_get_type(value);
        if (t != &ov_type_array && t != &ov_type_bytearray && t != &ov_type_memoryview && t != &ov_type_bytes) {
            ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("array/bytes required on right side"));
        }
        ov_buffer_info_t info;
        ov_get_buffer(value, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        if (info.len != n) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Slice and value different lengths."));
        }
        if (ov_binary_get_size('@', (char)info.typecode, nullptr) != 1) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Array values should be single bytes."));
        }
        if (!common_hal_nvm_bytearray_set_bytes(self, (uint32_t)slice.start, (const uint8_t *)info.buf, n)) {
            write_failed();
        }
        return ov_const_none;
    }
    size_t i = ov_get_index(ov_obj_get_type(self_in), len, index, false);
    if (value == OV_OBJ_SENTINEL) {
        uint8_t b = 0;
        common_hal_nvm_bytearray_get_bytes(self, (uint32_t)i, 1, &b);
        return OV_OBJ_NEW_SMALL_INT(b);
    }
    uint8_t b = (uint8_t)ov_arg_validate_int_range(ov_obj_get_int(value), 0, 255, OV_QSTR_bytes);
    if (!common_hal_nvm_bytearray_set_bytes(self, (uint32_t)i, &b, 1)) {
        write_failed();
    }
    return ov_const_none;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(nvm_bytearray_type, OV_QSTR_ByteArray, OV_TYPE_FLAG_NONE, unary_op, nvm_bytearray_unary_op,
                         subscr, nvm_bytearray_subscr);

namespace {
const ov_map_elem_t nvm_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_nvm)},
    {OV_ROM_QSTR(OV_QSTR_ByteArray), OV_ROM_PTR(&nvm_bytearray_type)},
};
OV_DEFINE_CONST_DICT(nvm_module_globals, nvm_module_globals_table);
} // namespace

const ov_obj_module_t ov_module_nvm = {{&ov_type_module}, (ov_obj_dict_t *)&nvm_module_globals};
