// The compiled-module loader: a .ovc file's string table, constant table and
// tree of code units read through a byte reader into a module context.
#include "py/persistentcode.h"

#include <string.h>

#include "py/emitglue.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"

namespace {

// The format this firmware reads.
constexpr uint8_t ovc_magic = 'T';
constexpr uint8_t ovc_version = 6;
constexpr uint8_t ovc_native_sub_version = 3;
constexpr uint8_t ovc_max_small_int_bits = 31;

enum : uint8_t {
    OBJ_KIND_NONE = 1,
    OBJ_KIND_FALSE = 2,
    OBJ_KIND_TRUE = 3,
    OBJ_KIND_ELLIPSIS = 4,
    OBJ_KIND_STR = 5,
    OBJ_KIND_BYTES = 6,
    OBJ_KIND_INT = 7,
    OBJ_KIND_FLOAT = 8,
    OBJ_KIND_COMPLEX = 9,
    OBJ_KIND_TUPLE = 10,
};

[[noreturn]] void raise_incompatible() {
    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("incompatible .ovc file"));
}

// A file that ends early is refused rather than read on.
uint8_t read_byte(ov_reader_t *reader) {
    ov_uint_t b = reader->readbyte(reader->data);
    if (b == OV_READER_EOF) {
        raise_incompatible();
    }
    return (uint8_t)b;
}

void read_bytes(ov_reader_t *reader, uint8_t *buf, size_t len) {
    for (size_t i = 0; i < len; i++) {
        buf[i] = read_byte(reader);
    }
}

size_t read_uint(ov_reader_t *reader) {
    size_t unum = 0;
    for (;;) {
        uint8_t b = read_byte(reader);
        unum = (unum << 7) | (b & 0x7f);
        if ((b & 0x80) == 0) {
            return unum;
        }
    }
}

qstr load_qstr(ov_reader_t *reader) {
    size_t v = read_uint(reader);
    if (v & 1) {
        // A string of the static pool, whose order the cross compiler shares.
        size_t q = v >> 1;
        if (q >= OV_QSTRnumber_of_static) {
            raise_incompatible();
        }
        return q;
    }
    size_t len = v >> 1;
    char *buf = (char *)m_malloc(len ? len : 1);
    read_bytes(reader, (uint8_t *)buf, len);
    read_byte(reader); // the terminating zero
    qstr q = qstr_from_strn(buf, len);
    m_free(buf);
    return q;
}

ov_obj_t load_obj(ov_reader_t *reader) {
    uint8_t kind = read_byte(reader);
    switch (kind) {
        case OBJ_KIND_NONE:
            return ov_const_none;
        case OBJ_KIND_FALSE:
            return ov_const_false;
        case OBJ_KIND_TRUE:
            return ov_const_true;
        case OBJ_KIND_ELLIPSIS:
            return OV_OBJ_FROM_PTR(&ov_const_ellipsis_obj);
        case OBJ_KIND_STR:
        case OBJ_KIND_BYTES:
        case OBJ_KIND_INT:
        case OBJ_KIND_FLOAT:
        case OBJ_KIND_COMPLEX:
        case OBJ_KIND_TUPLE:
            break;
        default:
            raise_incompatible();
    }
    size_t len = read_uint(reader);
    if (kind == OBJ_KIND_TUPLE) {
        ov_obj_t tuple = ov_obj_new_tuple(len, nullptr);
        ov_obj_tuple_t *t = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(tuple);
        for (size_t i = 0; i < len; i++) {
            t->items[i] = load_obj(reader);
        }
        return tuple;
    }
    if (kind == OBJ_KIND_BYTES && len == 0) {
        read_byte(reader);
        return ov_const_empty_bytes;
    }
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    read_bytes(reader, (uint8_t *)vstr.buf, len);
    switch (kind) {
        case OBJ_KIND_STR:
            read_byte(reader);
            return ov_obj_new_str_from_vstr(&vstr);
        case OBJ_KIND_BYTES:
            read_byte(reader);
            return ov_obj_new_bytes_from_vstr(&vstr);
        case OBJ_KIND_INT: {
            ov_obj_t o = ov_parse_num_integer(vstr.buf, vstr.len, 10, nullptr);
            vstr_clear(&vstr);
            return o;
        }
        default: {
            ov_obj_t o = ov_parse_num_decimal(vstr.buf, vstr.len, kind == OBJ_KIND_COMPLEX, false, nullptr);
            vstr_clear(&vstr);
            return o;
        }
    }
}

// The scope flags from the continuation bytes of a prelude signature: bit 6
// of the n-th continuation byte is flag bit n.
uint16_t signature_scope_flags(const uint8_t *code, size_t len) {
    uint16_t flags = 0;
    for (size_t i = 0, n = 0; i < len && (code[i] & 0x80) && i + 1 < len; i++, n++) {
        flags |= (uint16_t)(((code[i + 1] >> 6) & 1) << n);
    }
    return flags;
}

ov_raw_code_t *load_raw_code(ov_reader_t *reader) {
    size_t kind_len = read_uint(reader);
    if ((kind_len & 3) != 0) {
        raise_incompatible();
    }
    size_t len = kind_len >> 3;
    uint8_t *code = (uint8_t *)m_malloc(len ? len : 1);
    read_bytes(reader, code, len);
    ov_raw_code_t **children = nullptr;
    size_t n_children = 0;
    if (kind_len & 4) {
        n_children = read_uint(reader);
        children = m_new(ov_raw_code_t *, n_children ? n_children : 1);
        for (size_t i = 0; i < n_children; i++) {
            children[i] = load_raw_code(reader);
        }
    }
    ov_raw_code_t *rc = ov_emit_glue_new_raw_code();
    ov_emit_glue_assign_bytecode(rc, code, len, children, n_children, signature_scope_flags(code, len));
    return rc;
}

void close_reader(nlr_jump_callback_node_t *node) {
    auto *n = (nlr_jump_callback_node_call_function_1_t *)node;
    n->func(n->arg);
}

} // namespace

void ov_raw_code_load(ov_reader_t *reader, ov_compiled_module_t *cm) {
    // The reader is closed however loading ends.
    nlr_jump_callback_node_call_function_1_t ctx;
    ctx.func = reader->close;
    ctx.arg = reader->data;
    nlr_push_jump_callback(&ctx.callback, close_reader);

    uint8_t header[4];
    read_bytes(reader, header, 4);
    unsigned arch = (header[2] >> 2) & 0x2f;
    unsigned sub_version = header[2] & 3;
    if (header[0] == 'O') {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("Orvane .ovc file; use Tazmel ovc-cross"));
    }
    if (header[0] != ovc_magic || header[1] != ovc_version || (arch != 0 && sub_version != ovc_native_sub_version) ||
        header[3] > ovc_max_small_int_bits) {
        raise_incompatible();
    }
    if (arch != 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("native code in .ovc unsupported"));
    }
    if (header[2] & 0x40) {
        raise_incompatible();
    }

    size_t n_qstr = read_uint(reader);
    size_t n_obj = read_uint(reader);
    // One block: the 16-bit string table padded to a word, then the objects.
    size_t qstr_words = (2 * n_qstr + sizeof(ov_obj_t) - 1) / sizeof(ov_obj_t);
    ov_obj_t *block = m_new0(ov_obj_t, (qstr_words + n_obj) ? qstr_words + n_obj : 1);
    qstr_short_t *qstr_table = (qstr_short_t *)block;
    ov_obj_t *obj_table = block + qstr_words;
    cm->context->constants.qstr_table = qstr_table;
    cm->context->constants.obj_table = obj_table;
    for (size_t i = 0; i < n_qstr; i++) {
        qstr_table[i] = (qstr_short_t)load_qstr(reader);
    }
    for (size_t i = 0; i < n_obj; i++) {
        obj_table[i] = load_obj(reader);
    }
    cm->rc = load_raw_code(reader);
    nlr_pop_jump_callback(true);
}
