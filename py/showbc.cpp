// The debug dump of compiled code, driven by the opcode list so that every
// opcode and operand kind is decoded from one description.
#include "py/showbc.h"

#include "py/bcoperand.h"

#include "py/gc.h"
#include "py/ovprint.h"

namespace {

// Turns compiled bytecode into a readable listing. An opcode table built at compile time gives
// each listed opcode byte a name and operand kind. The dump decodes the prelude, prints its facts,
// then walks the code twice: number_labels first collects the jump targets, then print_instr
// writes each instruction. Two passes are needed because a forward jump prints its label before
// the walk reaches the target. Indices in the code are resolved through the module's constant
// tables, which a parent and its children share.
struct opcode_info_t {
    const char *name;
    uint8_t operand;
};

// Expands the opcode list into a chain of comparisons, so an opcode added to the list needs no
// change here. A byte that matches no entry gets a null name, which print_instr uses to recognise
// unknown opcodes.
constexpr opcode_info_t opcode_info_for(uint8_t op) {
#define OV_SHOWBC_ENTRY(name, value, kind, stack) \
    if (op == value) {                            \
        return {#name, kind};                     \
    }
    OV_BC_OPCODES(OV_SHOWBC_ENTRY)
#undef OV_SHOWBC_ENTRY
    return {nullptr, OV_BC_OPERAND_NONE};
}

// The array is wrapped in a struct because a function cannot return a bare array.
struct opcode_table_t {
    opcode_info_t v[256];
};

constexpr opcode_table_t build_opcode_table() {
    opcode_table_t t{};
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would not end. With all 256 entries present, any uint8_t opcode can index the table without
    // a bounds check.
    for (unsigned i = 0; i < 256; i++) {
        t.v[i] = opcode_info_for((uint8_t)i);
    }
    return t;
}

constexpr opcode_table_t opcode_table = build_opcode_table();

// Indexed by the distance of the opcode from OV_BC_UNARY_OP_MULTI, so distance 2 prints INVERT.
// The order must follow the operator numbering.
constexpr const char *const unary_op_names[] = {"POSITIVE", "NEGATIVE", "INVERT", "NOT"};
constexpr const char *const binary_op_names[] = {
    "LESS",          "MORE",          "EQUAL",           "LESS_EQUAL",     "MORE_EQUAL",
    "NOT_EQUAL",     "IN",            "IS",              "EXCEPTION_MATCH", "INPLACE_OR",
    "INPLACE_XOR",   "INPLACE_AND",   "INPLACE_LSHIFT",  "INPLACE_RSHIFT", "INPLACE_ADD",
    "INPLACE_SUBTRACT", "INPLACE_MULTIPLY", "INPLACE_MAT_MULTIPLY", "INPLACE_FLOOR_DIVIDE",
    "INPLACE_TRUE_DIVIDE", "INPLACE_MODULO", "INPLACE_POWER", "OR", "XOR", "AND", "LSHIFT", "RSHIFT", "ADD",
    "SUBTRACT",      "MULTIPLY",      "MAT_MULTIPLY",    "FLOOR_DIVIDE",   "TRUE_DIVIDE",
    "MODULO",        "POWER",
};
// These checks catch an operator added without a name, but not two names in the wrong order.
static_assert(sizeof(unary_op_names) / sizeof(unary_op_names[0]) == OV_BC_UNARY_OP_MULTI_COUNT, "unary names");
static_assert(sizeof(binary_op_names) / sizeof(binary_op_names[0]) == OV_BC_BINARY_OP_MULTI_COUNT, "binary names");

qstr table_qstr(const ov_module_constants_t *consts, size_t idx) { return consts->qstr_table[idx]; }

// Finds a child's name by decoding the child's own prelude, whose source info begins with the
// name's index in the qstr table. An index out of range or an empty child slot gives OV_QSTRnull,
// and the caller then prints the index instead.
qstr child_name(const ov_raw_code_t *rc, size_t idx, const ov_module_constants_t *consts) {
    if (rc->children == nullptr || idx >= rc->n_children || rc->children[idx] == nullptr) {
        return OV_QSTRnull;
    }
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(rc->children[idx]->fun_data, &prelude);
    const uint8_t *p = prelude.source_info;
    return table_qstr(consts, ov_decode_uint(&p));
}

// Label numbers of the jump targets, by offset, numbered in offset order;
// 0 where no jump lands.
uint32_t *number_labels(const uint8_t *code, const uint8_t *code_end) {
    size_t len = (size_t)(code_end - code);
    // One entry more than there are code bytes, because a jump may land just past the last
    // instruction. The zero fill means "no label", and the caller frees the array.
    uint32_t *labels = m_new0(uint32_t, len + 1);
    for (const uint8_t *ip = code; ip < code_end;) {
        ov_bc_insn_t in = ov_bc_decode_insn(code, (size_t)(ip - code));
        if (ov_bc_operand_is_jump(in.operand) && in.target <= len) {
            // Only a mark for now; the number comes in the second pass, when all targets are
            // known.
            labels[in.target] = 1;
        }
        ip = code + in.next;
    }
    uint32_t n = 0;
    for (size_t i = 0; i <= len; i++) {
        if (labels[i]) {
            // Numbering by offset makes labels rise down the listing. If a jump to 20 is met
            // before a jump to 3, offset 3 still becomes L1 and offset 20 L2.
            labels[i] = ++n;
        }
    }
    return labels;
}

void print_target(const ov_print_t *print, const uint32_t *labels, size_t target, unsigned options) {
    if (options & OV_SHOWBC_OFFSETS) {
        ov_printf(print, " ->%u", (unsigned)target);
    } else {
        ov_printf(print, " L%u", (unsigned)labels[target]);
    }
}

// Prints one instruction without its line end. The multi-opcode ranges are handled first because
// their operand is part of the opcode byte itself; the rest go through the table, and the operand
// kind selects the format.
void print_instr(const ov_print_t *print, const ov_raw_code_t *rc, const ov_module_constants_t *consts,
                 const uint32_t *labels, const ov_bc_insn_t &in, unsigned options) {
    uint8_t op = in.op;
    if (op >= OV_BC_LOAD_CONST_SMALL_INT_MULTI &&
        op < OV_BC_LOAD_CONST_SMALL_INT_MULTI + OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT) {
        // The range is shifted so that it covers negative values: its first byte stands for minus
        // the EXCESS, and the byte EXCESS places later stands for 0.
        ov_printf(print, "LOAD_CONST_SMALL_INT %d",
                  (int)op - OV_BC_LOAD_CONST_SMALL_INT_MULTI - OV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS);
        return;
    }
    if (op >= OV_BC_LOAD_FAST_MULTI && op < OV_BC_LOAD_FAST_MULTI + OV_BC_FAST_MULTI_COUNT) {
        ov_printf(print, "LOAD_FAST %u", (unsigned)(op - OV_BC_LOAD_FAST_MULTI));
        return;
    }
    if (op >= OV_BC_STORE_FAST_MULTI && op < OV_BC_STORE_FAST_MULTI + OV_BC_FAST_MULTI_COUNT) {
        ov_printf(print, "STORE_FAST %u", (unsigned)(op - OV_BC_STORE_FAST_MULTI));
        return;
    }
    if (op >= OV_BC_UNARY_OP_MULTI && op < OV_BC_UNARY_OP_MULTI + OV_BC_UNARY_OP_MULTI_COUNT) {
        ov_printf(print, "UNARY_OP %s", unary_op_names[op - OV_BC_UNARY_OP_MULTI]);
        return;
    }
    if (op >= OV_BC_BINARY_OP_MULTI && op < OV_BC_BINARY_OP_MULTI + OV_BC_BINARY_OP_MULTI_COUNT) {
        ov_printf(print, "BINARY_OP %s", binary_op_names[op - OV_BC_BINARY_OP_MULTI]);
        return;
    }
    const opcode_info_t &info = opcode_table.v[op];
    if (info.name == nullptr) {
        ov_printf(print, "? 0x%02x", (unsigned)op);
        return;
    }
    ov_print_str(print, info.name);
    switch (info.operand) {
        case OV_BC_OPERAND_QSTR:
            // A string constant is printed as its repr, so quotes and escapes show; other qstr
            // operands are names and are printed bare.
            if (op == OV_BC_LOAD_CONST_STRING) {
                ov_print_str(print, " ");
                ov_obj_print_helper(print, OV_OBJ_NEW_QSTR(table_qstr(consts, in.arg)), PRINT_REPR);
            } else {
                ov_printf(print, " %q", table_qstr(consts, in.arg));
            }
            break;
        case OV_BC_OPERAND_UINT:
            // Calls pack two counts into one operand: the low byte is printed first and the bits
            // above it as the keyword count. An operand of 0x0203 prints "3 kw=2", and 0x0003 just
            // "3". The range test relies on the call opcodes being numbered contiguously.
            if (op >= OV_BC_CALL_FUNCTION && op <= OV_BC_CALL_METHOD_VAR_KW) {
                ov_printf(print, " %u", (unsigned)(in.arg & 0xff));
                if (in.arg >> 8) {
                    ov_printf(print, " kw=%u", (unsigned)(in.arg >> 8));
                }
            } else if (op == OV_BC_UNPACK_EX) {
                // Two counts again, low byte first: 0x0102 prints "2 1".
                ov_printf(print, " %u %u", (unsigned)(in.arg & 0xff), (unsigned)(in.arg >> 8));
            } else if (op == OV_BC_STORE_COMP) {
                // The low two bits choose the kind and the rest is the number before it, so 9
                // prints "2 dict". The "?" entry fills the fourth place, which keeps every two-bit
                // value inside the array.
                static const char *const kinds[] = {"list", "dict", "set", "?"};
                ov_printf(print, " %u %s", (unsigned)(in.arg >> 2), kinds[in.arg & 3]);
            } else {
                ov_printf(print, " %u", (unsigned)in.arg);
            }
            break;
        case OV_BC_OPERAND_SINT:
            ov_printf(print, " %d", (int)in.sarg);
            break;
        case OV_BC_OPERAND_OBJ:
            ov_print_str(print, " ");
            ov_obj_print_helper(print, consts->obj_table[in.arg], PRINT_REPR);
            break;
        case OV_BC_OPERAND_CHILD:
        case OV_BC_OPERAND_CHILD_B: {
            qstr name = child_name(rc, in.arg, consts);
            if (name != OV_QSTRnull) {
                ov_printf(print, " %q", name);
            } else {
                ov_printf(print, " #%u", (unsigned)in.arg);
            }
            if (info.operand == OV_BC_OPERAND_CHILD_B) {
                ov_printf(print, " %u", (unsigned)in.byte);
            }
            break;
        }
        // Signed and unsigned jumps print alike, since the decoder has already turned the operand
        // into a target offset.
        case OV_BC_OPERAND_JUMP_S:
        case OV_BC_OPERAND_JUMP_U:
            print_target(print, labels, in.target, options);
            break;
        case OV_BC_OPERAND_JUMP_S_B:
            print_target(print, labels, in.target, options);
            // The byte holds a number in its low seven bits and a separate flag, shown as "for".
            ov_printf(print, " %u", (unsigned)(in.byte & 0x7f));
            if (in.byte & OV_BC_UNWIND_JUMP_FOR_ITER) {
                ov_print_str(print, " for");
            }
            break;
        default:
            break;
    }
}

} // namespace

// Returns null for a byte that is not in the opcode list, so callers must test the result before
// printing it. The names are constants and are not to be freed.
const char *ov_showbc_opcode_name(uint8_t op) {
    if (op >= OV_BC_LOAD_CONST_SMALL_INT_MULTI &&
        op < OV_BC_LOAD_CONST_SMALL_INT_MULTI + OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT) {
        return "LOAD_CONST_SMALL_INT_MULTI";
    }
    if (op >= OV_BC_LOAD_FAST_MULTI && op < OV_BC_LOAD_FAST_MULTI + OV_BC_FAST_MULTI_COUNT) {
        return "LOAD_FAST_MULTI";
    }
    if (op >= OV_BC_STORE_FAST_MULTI && op < OV_BC_STORE_FAST_MULTI + OV_BC_FAST_MULTI_COUNT) {
        return "STORE_FAST_MULTI";
    }
    if (op >= OV_BC_UNARY_OP_MULTI && op < OV_BC_UNARY_OP_MULTI + OV_BC_UNARY_OP_MULTI_COUNT) {
        return "UNARY_OP_MULTI";
    }
    if (op >= OV_BC_BINARY_OP_MULTI && op < OV_BC_BINARY_OP_MULTI + OV_BC_BINARY_OP_MULTI_COUNT) {
        return "BINARY_OP_MULTI";
    }
    return opcode_table.v[op].name;
}

void ov_showbc_print(const ov_print_t *print, const ov_raw_code_t *rc, const ov_module_constants_t *consts,
                     unsigned options) {
    ov_bc_prelude_t prelude;
    ov_bc_prelude_decode(rc->fun_data, &prelude);
    const ov_bc_signature_t &sig = prelude.sig;

    // One cursor reads the source info: the name first, then the parameter names in order. Each
    // decode moves p on, so these reads cannot be reordered or skipped.
    const uint8_t *p = prelude.source_info;
    qstr name = table_qstr(consts, ov_decode_uint(&p));
    ov_printf(print, "code %q state=%u exc=%u flags=0x%02x pos=%u kwonly=%u defaults=%u\n", name,
              (unsigned)sig.n_state, (unsigned)sig.n_exc_stack, (unsigned)sig.scope_flags, (unsigned)sig.n_pos_args,
              (unsigned)sig.n_kwonly_args, (unsigned)sig.n_def_pos_args);
    size_t n_params = sig.n_pos_args + sig.n_kwonly_args;
    if (n_params > 0) {
        ov_print_str(print, "  params:");
        for (size_t i = 0; i < n_params; i++) {
            ov_printf(print, " %q", table_qstr(consts, ov_decode_uint(&p)));
        }
        ov_print_str(print, "\n");
    }
    if (prelude.n_cell > 0) {
        ov_print_str(print, "  cells:");
        for (size_t i = 0; i < prelude.n_cell; i++) {
            ov_printf(print, " %u", (unsigned)prelude.cell_info[i]);
        }
        ov_print_str(print, "\n");
    }

    const uint8_t *code = prelude.bytecode;
    // The length counts from fun_data, prelude included, so the end is not measured from the first
    // instruction.
    const uint8_t *code_end = rc->fun_data + rc->fun_data_len;
    uint32_t *labels = number_labels(code, code_end);
    for (const uint8_t *ip = code; ip < code_end;) {
        size_t offset = (size_t)(ip - code);
        ov_bc_insn_t in = ov_bc_decode_insn(code, offset);
        if (options & OV_SHOWBC_OFFSETS) {
            size_t line = ov_bc_get_source_line(prelude.line_info, prelude.line_info_top, offset);
            ov_printf(print, "  %04u %4u ", (unsigned)offset, (unsigned)line);
        } else {
            uint32_t label = labels[offset];
            if (label != 0) {
                ov_printf(print, "L%u:\n", (unsigned)label);
            }
            ov_print_str(print, "  ");
        }
        print_instr(print, rc, consts, labels, in, options);
        ov_print_str(print, "\n");
        ip = code + in.next;
    }
    // The loop stops before the end offset, so a label for a jump to the very end has to be
    // printed here.
    if (labels[code_end - code] != 0 && !(options & OV_SHOWBC_OFFSETS)) {
        ov_printf(print, "L%u:\n", (unsigned)labels[code_end - code]);
    }
    // Freed before the children are dumped, so nested dumps do not hold their parents' label
    // arrays.
    m_free(labels);

    if (options & OV_SHOWBC_CHILDREN) {
        for (size_t i = 0; i < rc->n_children; i++) {
            // Slots may be empty. The children use the same constant tables and options, so the
            // recursion covers the whole tree below rc.
            if (rc->children[i] != nullptr) {
                ov_showbc_print(print, rc->children[i], consts, options);
            }
        }
    }
}
