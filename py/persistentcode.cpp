// The compiled-module loader: a .ovc file's string table, constant table and
// tree of code units read through a byte reader into a module context. A
// file is not trusted: every code unit is checked against the tables before
// it can run (operands within their tables, jumps onto instructions, the
// prelude within the code), and anything malformed raises ValueError.
#include "py/persistentcode.h"

#include <string.h>

#include "py/bcoperand.h"
#include "py/bcverify.h"
#include "py/emitglue.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/unicode.h"

namespace {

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

// At most 5 bytes: a longer form cannot hold a 32-bit value.
size_t read_uint(ov_reader_t *reader) {
    size_t unum = 0;
    for (int n = 0; n < 5; n++) {
        uint8_t b = read_byte(reader);
        if (unum >> 25) {
            raise_incompatible(); // would not fit the word
        }
        unum = (unum << 7) | (b & 0x7f);
        if ((b & 0x80) == 0) {
            return unum;
        }
    }
    raise_incompatible();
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
    if (len > qstr_max_len) {
        raise_incompatible(); // no interned string is that long
    }
    char *buf = (char *)m_malloc(len ? len : 1);
    read_bytes(reader, (uint8_t *)buf, len);
    read_byte(reader); // the terminating zero
    if (!utf8_check((const uint8_t *)buf, len)) {
        raise_incompatible();
    }
    qstr q = qstr_from_strn(buf, len);
    m_free(buf);
    return q;
}

ov_obj_t load_obj(ov_reader_t *reader) {
    ov_cstack_check(); // tuples nest
    uint8_t kind = read_byte(reader);
    switch (kind) {
        case OV_OVC_OBJ_NONE:
            return ov_const_none;
        case OV_OVC_OBJ_FALSE:
            return ov_const_false;
        case OV_OVC_OBJ_TRUE:
            return ov_const_true;
        case OV_OVC_OBJ_ELLIPSIS:
            return OV_OBJ_FROM_PTR(&ov_const_ellipsis_obj);
        case OV_OVC_OBJ_STR:
        case OV_OVC_OBJ_BYTES:
        case OV_OVC_OBJ_INT:
        case OV_OVC_OBJ_FLOAT:
        case OV_OVC_OBJ_COMPLEX:
        case OV_OVC_OBJ_TUPLE:
            break;
        default:
            raise_incompatible();
    }
    size_t len = read_uint(reader);
    if (kind == OV_OVC_OBJ_TUPLE) {
        ov_obj_t tuple = ov_obj_new_tuple(len, nullptr);
        ov_obj_tuple_t *t = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(tuple);
        for (size_t i = 0; i < len; i++) {
            t->items[i] = load_obj(reader);
        }
        return tuple;
    }
    if (kind == OV_OVC_OBJ_BYTES && len == 0) {
        read_byte(reader);
        return ov_const_empty_bytes;
    }
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    read_bytes(reader, (uint8_t *)vstr.buf, len);
    switch (kind) {
        case OV_OVC_OBJ_STR:
            read_byte(reader);
            if (!utf8_check((const uint8_t *)vstr.buf, vstr.len)) {
                raise_incompatible();
            }
            return ov_obj_new_str_from_vstr(&vstr);
        case OV_OVC_OBJ_BYTES:
            read_byte(reader);
            return ov_obj_new_bytes_from_vstr(&vstr);
        case OV_OVC_OBJ_INT: {
            ov_obj_t o = ov_parse_num_integer(vstr.buf, vstr.len, 10, nullptr);
            vstr_clear(&vstr);
            return o;
        }
        default: {
            ov_obj_t o = ov_parse_num_decimal(vstr.buf, vstr.len, kind == OV_OVC_OBJ_COMPLEX, false, nullptr);
            vstr_clear(&vstr);
            return o;
        }
    }
}

// ---- checking a code unit before it can run ----

// What the module's tables hold, for the operands that index them.
struct tables_t {
    size_t n_qstr;
    size_t n_obj;
};

// Opcodes whose unsigned operand is a local slot.
constexpr bool is_slot_op(uint8_t op) {
    return op == OV_BC_LOAD_FAST_N || op == OV_BC_STORE_FAST_N || op == OV_BC_DELETE_FAST ||
           op == OV_BC_LOAD_DEREF || op == OV_BC_STORE_DEREF || op == OV_BC_DELETE_DEREF;
}

// Instructions after which execution never falls through to the next byte.
constexpr bool ends_flow(uint8_t op) {
    return op == OV_BC_RETURN_VALUE || op == OV_BC_RAISE_LAST || op == OV_BC_RAISE_OBJ || op == OV_BC_RAISE_FROM ||
           op == OV_BC_JUMP;
}

// Bounded reads over the code data; any overrun refuses the file.
struct cursor_t {
    const uint8_t *p;
    const uint8_t *end;

    uint8_t byte() {
        if (p >= end) {
            raise_incompatible();
        }
        return *p++;
    }
    // A variable-length unsigned value: at most 5 bytes.
    size_t uint() {
        size_t v = 0;
        for (int n = 0; n < 5; n++) {
            uint8_t b = byte();
            if (v >> 25) {
                raise_incompatible();
            }
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80)) {
                return v;
            }
        }
        raise_incompatible();
    }
    // A variable-length value of any sign: at most 5 bytes.
    void skip_uint() {
        for (int n = 0; n < 5; n++) {
            if (!(byte() & 0x80)) {
                return;
            }
        }
        raise_incompatible();
    }
    // A packed prelude header (signature or size) of at most max_bytes:
    // longer ones would shift their fields out of a word.
    void skip_packed(int max_bytes) {
        for (int n = 0; n < max_bytes; n++) {
            if (!(byte() & 0x80)) {
                return;
            }
        }
        raise_incompatible();
    }
};

void check_index(size_t index, size_t count) {
    if (index >= count) {
        raise_incompatible();
    }
}

// The prelude: signature, sizes, source info with the names it indexes, the
// line table and the cell slots. Returns the offset of the first instruction.
size_t check_prelude(const uint8_t *code, size_t len, const tables_t &tables, size_t *n_state) {
    cursor_t c = {code, code + len};
    c.skip_packed(8); // signature: 16 bits of state size need 7 bytes
    c.skip_packed(5); // sizes: 6 bits of source info per byte
    const uint8_t *ip = code;
    ov_bc_signature_t sig;
    ov_bc_decode_signature(&ip, &sig);
    size_t n_info, n_cell;
    ov_bc_decode_size(&ip, &n_info, &n_cell);
    if (ip != c.p || n_info > (size_t)(c.end - c.p) || n_cell > (size_t)(c.end - c.p) - n_info) {
        raise_incompatible();
    }
    // The arguments, and *args and **kwargs, live in state slots.
    size_t n_args = sig.n_pos_args + sig.n_kwonly_args + ((sig.scope_flags & OV_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                    ((sig.scope_flags & OV_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    if (n_args > sig.n_state || sig.n_def_pos_args > sig.n_pos_args) {
        raise_incompatible();
    }
    cursor_t info = {c.p, c.p + n_info};
    check_index(info.uint(), tables.n_qstr); // scope name
    for (size_t i = 0; i < sig.n_pos_args + sig.n_kwonly_args; i++) {
        check_index(info.uint(), tables.n_qstr); // argument names
    }
    // The line table: one or two bytes per entry, ending exactly at its end.
    while (info.p < info.end) {
        if (info.byte() & 0x80) {
            info.byte();
        }
    }
    const uint8_t *cells = c.p + n_info;
    for (size_t i = 0; i < n_cell; i++) {
        check_index(cells[i], sig.n_state);
    }
    *n_state = sig.n_state;
    return n_info + n_cell + (size_t)(c.p - code);
}

// Every instruction: a known opcode whose operands lie within the code and
// within their tables; every jump lands on an instruction; the last one does
// not fall off the end.
void check_bytecode(const uint8_t *code, size_t len, ov_raw_code_t *const *children, size_t n_children,
                    const tables_t &tables) {
    size_t n_state;
    size_t start = check_prelude(code, len, tables, &n_state);
    if (start >= len) {
        raise_incompatible(); // no instruction at all
    }
    // Instruction starts, one bit per byte, then the jump targets against them.
    size_t n_bytes = len - start;
    uint8_t *starts = (uint8_t *)m_malloc0((n_bytes + 7) / 8);
    cursor_t c = {code + start, code + len};
    uint8_t last_op = 0;
    while (c.p < c.end) {
        size_t at = (size_t)(c.p - (code + start));
        starts[at / 8] |= (uint8_t)(1 << (at % 8));
        uint8_t op = c.byte();
        last_op = op;
        switch (ov_bc_operand_table.v[op]) {
            case OV_BC_OPERAND_NONE:
                break;
            case OV_BC_OPERAND_FAST_MULTI:
                check_index(op & 0x0f, n_state);
                break;
            case OV_BC_OPERAND_QSTR:
                check_index(c.uint(), tables.n_qstr);
                break;
            case OV_BC_OPERAND_OBJ:
                check_index(c.uint(), tables.n_obj);
                break;
            case OV_BC_OPERAND_CHILD:
                check_index(c.uint(), n_children);
                break;
            case OV_BC_OPERAND_CHILD_B:
                check_index(c.uint(), n_children);
                c.byte(); // cells closed over
                break;
            case OV_BC_OPERAND_UINT: {
                size_t v = c.uint();
                if (is_slot_op(op)) {
                    check_index(v, n_state);
                }
                break;
            }
            case OV_BC_OPERAND_SINT:
                c.skip_uint(); // the same byte form, the sign in its first byte
                break;
            case OV_BC_OPERAND_JUMP_S:
            case OV_BC_OPERAND_JUMP_S_B:
            case OV_BC_OPERAND_JUMP_U:
                if (c.byte() & 0x80) {
                    c.byte();
                }
                if (ov_bc_operand_table.v[op] == OV_BC_OPERAND_JUMP_S_B) {
                    c.byte(); // blocks to leave
                }
                break;
            default:
                raise_incompatible(); // no such opcode
        }
    }
    if (!ends_flow(last_op)) {
        raise_incompatible();
    }
    // Second pass, over operands now known to lie within the code: the jump
    // targets, as the virtual machine computes them.
    for (size_t at = start; at < len;) {
        ov_bc_insn_t in = ov_bc_decode_insn(code, at);
        if (ov_bc_operand_is_jump(in.operand)) {
            // A jump before the first instruction wraps around to a large offset.
            size_t target = in.target - start;
            if (in.target < start || target >= n_bytes || !(starts[target / 8] & (1 << (target % 8)))) {
                raise_incompatible();
            }
        }
        at = in.next;
    }
    m_free(starts);
    // Then how the code uses its stacks, along every path.
    ov_bc_verify_stacks(code, len, children, n_children);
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

ov_raw_code_t *load_raw_code(ov_reader_t *reader, const tables_t &tables) {
    ov_cstack_check(); // code units nest
    size_t kind_len = read_uint(reader);
    if ((kind_len & ov_ovc_kind_mask) != ov_ovc_kind_bytecode) {
        raise_incompatible();
    }
    size_t len = kind_len >> ov_ovc_len_shift;
    uint8_t *code = (uint8_t *)m_malloc(len ? len : 1);
    read_bytes(reader, code, len);
    ov_raw_code_t **children = nullptr;
    size_t n_children = 0;
    if (kind_len & ov_ovc_has_children) {
        n_children = read_uint(reader);
        children = m_new(ov_raw_code_t *, n_children ? n_children : 1);
        for (size_t i = 0; i < n_children; i++) {
            children[i] = load_raw_code(reader, tables);
        }
    }
    if (n_children > UINT16_MAX) {
        raise_incompatible();
    }
    check_bytecode(code, len, children, n_children, tables);
    ov_raw_code_t *rc = ov_emit_glue_new_raw_code();
    ov_emit_glue_assign_bytecode(rc, code, len, children, n_children, signature_scope_flags(code, len));
    return rc;
}

void close_reader(nlr_jump_callback_node_t *node) {
    auto *n = (nlr_jump_callback_node_call_function_1_t *)node;
    n->func(n->arg);
}

} // namespace

void ov_raw_code_check(const ov_raw_code_t *rc, size_t n_qstr, size_t n_obj) {
    ov_cstack_check();
    check_bytecode(rc->fun_data, rc->fun_data_len, rc->children, rc->n_children, tables_t{n_qstr, n_obj});
    for (size_t i = 0; i < rc->n_children; i++) {
        ov_raw_code_check(rc->children[i], n_qstr, n_obj);
    }
}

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
    if (header[0] != ov_ovc_magic || header[1] != ov_ovc_version ||
        (arch != 0 && sub_version != ov_ovc_native_sub_version) || header[3] > ov_ovc_max_small_int_bits) {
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
    cm->rc = load_raw_code(reader, tables_t{n_qstr, n_obj});
    cm->n_qstr = n_qstr;
    cm->n_obj = n_obj;
    nlr_pop_jump_callback(true);
}
