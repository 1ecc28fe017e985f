// The bytecode emitter: writes the prelude and the instructions of one code
// unit over several passes, settling the length of every jump.
#include <string.h>

#include "py/emit.h"
#include "py/emitglue.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Bytes of the widest single write made through the scratch area (a varint).
constexpr size_t emit_scratch_size = 8;

// Working state of one code unit. Offsets, stack depth and jump count start from zero in every
// pass, while the label offsets, jump_info, the sizes and the buffer carry over, because each pass
// judges jump lengths by what the previous one measured. The passes must therefore run in the
// order of pass_kind_t with the same sequence of emit calls each time.
struct _emit_t {
    pass_kind_t pass;
    bool suppress; // unreachable code: nothing is written until the next label
    bool overflow; // a jump did not fit its 2-byte form
    // Current depth of the value stack. The highest depth reached is kept in scope->stack_size,
    // which outlives the pass.
    ov_int_t stack_size;

    ov_emit_common_t *emit_common;
    scope_t *scope;

    // Bytecode offset and line at the latest line-table entry; the next entry stores only the
    // differences from these.
    size_t last_source_line_offset;
    size_t last_source_line;

    size_t max_num_labels;
    // Offset of each label. Until a label is placed in the current pass, its entry still holds the
    // offset from the previous pass, which is what forward jumps read.
    size_t *label_offsets;

    // Every jump of the scope in order: its offset and length in the
    // previous pass, (offset << 2) | (3-byte form ? 1 : 0). A forward jump's
    // distance is judged from these, so a jump never lengthens again.
    size_t jump_count;
    // Capacity of jump_info, which grows only in the stack-size pass; later passes reuse the slots
    // in the same order.
    size_t jump_alloc;
    uint32_t *jump_info;

    // Sizes from the previous pass; the buffer is allocated at the end of
    // the code-size pass and written in the emit pass.
    size_t code_info_offset;
    size_t code_info_size;
    size_t bytecode_offset;
    size_t bytecode_size;
    // One block with the prelude first and the bytecode at code_info_size. The emitter owns it
    // until ov_emit_bc_end_pass hands it to the raw code.
    uint8_t *code_base;
    size_t code_base_alloc;

    // Start of the part of the prelude counted by n_info: the unit's name, the parameter names and
    // the line table. The cell slots follow it and are counted by n_cell.
    size_t source_info_start;
    size_t n_info;
    size_t n_cell;

    // Absorbs the writes of passes that only count.
    uint8_t scratch[emit_scratch_size];
};

namespace {

// ---- shared tables ----

// Strictly equal constants share one object-table entry: the same word, or
// the same type and equal value (tuples element by element). Floats are
// words, so 0.0 and -0.0 stay apart; complex numbers are never merged.
bool strict_equal(ov_obj_t a, ov_obj_t b) {
    // Besides being quick, this lets an object passed again in a later pass find its earlier
    // entry, even when its type is never compared by value.
    if (a == b) {
        return true;
    }
    // If either side is not a heap object, the word is the whole value, so different words mean
    // different constants.
    if (!ov_obj_is_obj(a) || !ov_obj_is_obj(b)) {
        return false;
    }
    // Types are compared first because language equality is too loose here: 1 == True holds, yet
    // merging the two would change what a program prints. The recursion applies the same test
    // inside tuples, so (1,) and (True,) also stay apart.
    const ov_obj_type_t *type = ov_obj_get_type(a);
    if (type != ov_obj_get_type(b)) {
        return false;
    }
    if (type == &ov_type_tuple) {
        size_t len_a, len_b;
        ov_obj_t *items_a, *items_b;
        ov_obj_tuple_get(a, &len_a, &items_a);
        ov_obj_tuple_get(b, &len_b, &items_b);
        if (len_a != len_b) {
            return false;
        }
        for (size_t i = 0; i < len_a; i++) {
            if (!strict_equal(items_a[i], items_b[i])) {
                return false;
            }
        }
        return true;
    }
    if (type == &ov_type_int || type == &ov_type_str || type == &ov_type_bytes) {
        return ov_obj_equal(a, b);
    }
    return false;
}

} // namespace

// Returns a stable index: a new string gets the number of entries before it, and a later lookup
// finds the stored number. The lookup has already counted the new entry in used, hence the minus
// one; the first string added gets 0.
size_t ov_emit_common_use_qstr(ov_emit_common_t *emit_common, qstr qst) {
    ov_map_elem_t *elem = ov_map_lookup(&emit_common->qstr_map, OV_OBJ_NEW_QSTR(qst), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value == OV_OBJ_NULL) {
        elem->value = OV_OBJ_NEW_SMALL_INT(emit_common->qstr_map.used - 1);
    }
    return (size_t)OV_OBJ_SMALL_INT_VALUE(elem->value);
}

// Searches the list from the front and appends on a miss, so the old length is the new index.
// Entries are never moved or removed here, which keeps an index, and so the length of its varint,
// the same from pass to pass.
size_t ov_emit_common_use_const_obj(ov_emit_common_t *emit_common, ov_obj_t obj) {
    size_t len;
    ov_obj_t *items;
    ov_obj_list_get(emit_common->const_obj_list, &len, &items);
    for (size_t i = 0; i < len; i++) {
        if (strict_equal(items[i], obj)) {
            return i;
        }
    }
    ov_obj_list_append(emit_common->const_obj_list, obj);
    return len;
}

namespace {

// ---- writing ----

uint8_t *write_code_info(emit_t *emit, size_t n) {
    // Reserves n bytes of the prelude and returns where to write them. The offset advances in
    // every pass, but until the emit pass the bytes land in the scratch area, so counting and
    // writing share the same code and n must not exceed the scratch size.
    size_t offset = emit->code_info_offset;
    emit->code_info_offset += n;
    if (emit->pass < OV_PASS_EMIT) {
        return emit->scratch;
    }
    if (emit->code_info_offset > emit->code_info_size) {
        ov_fatal("prelude grew in the emit pass");
    }
    return emit->code_base + offset;
}

void write_code_info_byte(emit_t *emit, uint8_t b) { *write_code_info(emit, 1) = b; }

// With a null buffer ov_encode_uint only returns the length, so the bytes can be reserved before
// they are written. The other variable-length writers use the same two steps.
void write_code_info_uint(emit_t *emit, size_t v) {
    size_t n = ov_encode_uint(nullptr, v);
    ov_encode_uint(write_code_info(emit, n), v);
}

void write_code_info_qstr(emit_t *emit, qstr qst) {
    write_code_info_uint(emit, ov_emit_common_use_qstr(emit->emit_common, qst));
}

// Counterpart of write_code_info for instructions. The bytecode is placed after the prelude size
// known from the previous pass; should the prelude turn out shorter in this pass,
// ov_emit_bc_end_pass asks for another one, which closes the gap.
uint8_t *write_bytecode(emit_t *emit, size_t n) {
    size_t offset = emit->bytecode_offset;
    emit->bytecode_offset += n;
    if (emit->pass < OV_PASS_EMIT) {
        return emit->scratch;
    }
    if (emit->code_info_size + emit->bytecode_offset > emit->code_base_alloc) {
        ov_fatal("bytecode grew in the emit pass");
    }
    return emit->code_base + emit->code_info_size + offset;
}

// Appends an operand byte that has no stack effect of its own. It does not test for the scope
// pass, so callers go through begin_instr first.
void write_bytecode_raw_byte(emit_t *emit, uint8_t b) {
    if (!emit->suppress) {
        *write_bytecode(emit, 1) = b;
    }
}

// Every instruction first accounts its stack effect, which also counts in
// unreachable code, so that depths agree at the next label.
bool begin_instr(emit_t *emit, ov_int_t stack_adj) {
    if (emit->pass == OV_PASS_SCOPE) {
        return false;
    }
    ov_emit_bc_adjust_stack_size(emit, stack_adj);
    return !emit->suppress;
}

void write_byte(emit_t *emit, ov_int_t stack_adj, uint8_t b) {
    if (begin_instr(emit, stack_adj)) {
        *write_bytecode(emit, 1) = b;
    }
}

void write_byte_uint(emit_t *emit, ov_int_t stack_adj, uint8_t b, size_t v) {
    if (begin_instr(emit, stack_adj)) {
        size_t n = ov_encode_uint(nullptr, v);
        uint8_t *p = write_bytecode(emit, 1 + n);
        p[0] = b;
        ov_encode_uint(p + 1, v);
    }
}

void write_byte_sint(emit_t *emit, ov_int_t stack_adj, uint8_t b, ov_int_t v) {
    if (begin_instr(emit, stack_adj)) {
        size_t n = ov_encode_sint(nullptr, v);
        uint8_t *p = write_bytecode(emit, 1 + n);
        p[0] = b;
        ov_encode_sint(p + 1, v);
    }
}

// The string is entered in the table before begin_instr is asked, so the scope pass and
// unreachable code add their names too. Indices are thus handed out at the first sight of a name,
// before any size is measured.
void write_byte_qstr(emit_t *emit, ov_int_t stack_adj, uint8_t b, qstr qst) {
    size_t idx = ov_emit_common_use_qstr(emit->emit_common, qst);
    write_byte_uint(emit, stack_adj, b, idx);
}

void write_byte_obj(emit_t *emit, ov_int_t stack_adj, uint8_t b, ov_obj_t obj) {
    size_t idx = ov_emit_common_use_const_obj(emit->emit_common, obj);
    write_byte_uint(emit, stack_adj, b, idx);
}

// MAKE_* instructions take the scope's children in order of appearance.
void write_byte_child(emit_t *emit, ov_int_t stack_adj, uint8_t b, ov_raw_code_t *rc) {
    // The child counter moves in every pass but this one, even in unreachable code, so a child
    // keeps its index. Nothing in the emitter resets the counter: it has to be zero when a pass
    // starts, and the children array must be large enough before the emit pass stores into it.
    if (emit->pass == OV_PASS_SCOPE) {
        return;
    }
    ov_emit_common_t *common = emit->emit_common;
    size_t idx = common->ct_cur_child++;
    if (emit->pass == OV_PASS_EMIT) {
        common->children[idx] = rc;
    }
    write_byte_uint(emit, stack_adj, b, idx);
}

// Writes a jump in the shortest form known to reach its label. A clear top bit in the first
// operand byte means a 2-byte instruction with 7 bits of distance; a set one means 3 bytes with 15
// bits, low 7 first. Distances count from the end of the operand. Signed jumps add 0x40 or 0x4000,
// so from offset 10 to 30 the distance is 18 and the byte 0x52.
void write_byte_label(emit_t *emit, ov_int_t stack_adj, uint8_t b, ov_label_t label) {
    if (!begin_instr(emit, stack_adj)) {
        return;
    }
    // The mark on a break label is not part of its number and would fail the range check.
    label &= ~OV_EMIT_BREAK_FROM_FOR;
    if (label >= emit->max_num_labels) {
        ov_fatal("label out of range");
    }
    // Opcodes up to this one may jump both ways; those above it only forward, which doubles their
    // reach: 127 instead of 63 bytes in the short form.
    bool is_signed = b <= OV_BC_POP_JUMP_IF_FALSE;
    size_t instr_offset = emit->bytecode_offset;
    // Jumps are identified by their order alone. Those in unreachable code have already returned
    // above and take no number, so reachability must come out the same in every pass.
    size_t j = emit->jump_count++;
    if (emit->pass < OV_PASS_CODE_SIZE) {
        // Sizes are not settled yet: every jump counts 3 bytes.
        if (j >= emit->jump_alloc) {
            // Grows the table from 0 to 16, 48, 112 entries and so on.
            size_t alloc = emit->jump_alloc * 2 + 16;
            emit->jump_info = m_renew(uint32_t, emit->jump_info, emit->jump_alloc, alloc);
            emit->jump_alloc = alloc;
        }
        emit->jump_info[j] = (uint32_t)(instr_offset << 2) | 1;
        uint8_t *p = write_bytecode(emit, 3);
        p[0] = b;
        p[1] = 0x80;
        p[2] = 0;
        return;
    }
    if (j >= emit->jump_alloc) {
        ov_fatal("more jumps than in the first pass");
    }
    size_t label_offset = emit->label_offsets[label];
    // Distance from the end of a 2-byte instruction; the long form takes off one more below.
    ov_int_t d = (ov_int_t)label_offset - (ov_int_t)instr_offset - 2;
    bool short_form;
    // This also tells the directions apart for labels not yet placed in this pass: offsets only
    // shrink, so the old offset of a label further on cannot lie at or before this instruction.
    if (label_offset <= instr_offset) {
        // Backward: the label is already placed in this pass.
        short_form = is_signed && d >= -64;
    } else {
        // Forward: everything between the jump and its target is at most as
        // long as in the previous pass, where this jump had prev_len bytes;
        // a 2-byte instruction now leaves a distance of at most the bound.
        size_t prev = emit->jump_info[j];
        size_t prev_offset = prev >> 2;
        size_t prev_len = (prev & 1) ? 3 : 2;
        // Both offsets come from the previous pass, so they fit together even though the code
        // before the jump may have moved since. With a signed 3-byte jump at 100 and its label at
        // 166 the bound is 63 and the short form is taken; at 167 it is 64 and the jump stays
        // long.
        ov_int_t bound = (ov_int_t)label_offset - (ov_int_t)prev_offset - (ov_int_t)prev_len;
        short_form = bound <= (is_signed ? 63 : 127);
    }
    // Replaces the record only after the old one was used, ready for the next pass.
    emit->jump_info[j] = (uint32_t)(instr_offset << 2) | (short_form ? 0 : 1);
    if (short_form) {
        // Exact once the passes agree; until then the value may be off.
        uint8_t *p = write_bytecode(emit, 2);
        p[0] = b;
        p[1] = (uint8_t)((is_signed ? d + 0x40 : d) & 0x7f);
        return;
    }
    // The long instruction ends one byte later. From 10 to 300 a signed jump has d = 287, v =
    // 16671, and the operand bytes are 0x9f and 0x82.
    d -= 1;
    if (!is_signed && d < 0) {
        ov_fatal("backward unsigned jump");
    }
    ov_int_t v = is_signed ? d + 0x4000 : d;
    if (v < 0 || v > 0x7fff) {
        // Before the emit pass distances are provisional, so being out of range proves nothing
        // yet. Writing zero still takes the same 3 bytes, which keeps the sizes right.
        if (emit->pass == OV_PASS_EMIT) {
            emit->overflow = true;
        }
        v = 0;
    }
    uint8_t *p = write_bytecode(emit, 3);
    p[0] = b;
    p[1] = (uint8_t)(0x80 | (v & 0x7f));
    p[2] = (uint8_t)(v >> 7);
}

} // namespace

// The zeroed block matters: null pointers tell ov_emit_bc_free what was never allocated.
emit_t *ov_emit_bc_new(ov_emit_common_t *emit_common) {
    emit_t *emit = m_new0(emit_t, 1);
    emit->emit_common = emit_common;
    return emit;
}

// Call once per emitter, before the stack-size pass; the scope pass ignores labels and needs no
// array.
void ov_emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = m_new0(size_t, max_num_labels > 0 ? max_num_labels : 1);
}

// The code buffer is still here only if it was never handed over, for instance after a jump
// overflow.
void ov_emit_bc_free(emit_t *emit) {
    if (emit->code_base != nullptr) {
        m_del(uint8_t, emit->code_base, emit->code_base_alloc);
    }
    if (emit->label_offsets != nullptr) {
        m_del(size_t, emit->label_offsets, emit->max_num_labels);
    }
    if (emit->jump_info != nullptr) {
        m_del(uint32_t, emit->jump_info, emit->jump_alloc);
    }
    m_del(emit_t, emit, 1);
}

// Resets the counters and writes the fixed head of the prelude: the signature, the two section
// sizes, then the names. The line table follows as instructions are emitted, and
// ov_emit_bc_end_pass adds the cell slots.
void ov_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope) {
    emit->pass = pass;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->overflow = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    // Lines start at 1, so code on the first line needs no table entry.
    emit->last_source_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    emit->jump_count = 0;
    if (pass == OV_PASS_SCOPE) {
        return;
    }

    ov_bc_signature_t sig;
    // The locals and the value stack share one state array. scope->stack_size is complete only
    // after the stack-size pass, so the signature written in that pass is provisional. A unit that
    // needs no slots still gets one.
    sig.n_state = scope->num_locals + scope->stack_size;
    if (sig.n_state == 0) {
        sig.n_state = 1;
    }
    sig.n_exc_stack = scope->exc_stack_size;
    sig.scope_flags = scope->scope_flags & 0x1f;
    sig.n_pos_args = scope->num_pos_args;
    sig.n_kwonly_args = scope->num_kwonly_args;
    sig.n_def_pos_args = scope->num_def_pos_args;
    size_t n = ov_bc_encode_signature(nullptr, &sig);
    ov_bc_encode_signature(write_code_info(emit, n), &sig);

    // n_info and n_cell are measured at the end of a pass, so the first counting pass has no
    // values to encode. Later passes write those of the pass before, which are exact once two
    // passes agree.
    if (pass >= OV_PASS_CODE_SIZE) {
        n = ov_bc_encode_size(nullptr, emit->n_info, emit->n_cell);
        ov_bc_encode_size(write_code_info(emit, n), emit->n_info, emit->n_cell);
    }

    emit->source_info_start = emit->code_info_offset;
    write_code_info_qstr(emit, scope->simple_name);
    // Parameter names by slot; leading slots of closed-over variables have
    // no parameter and are named "*".
    for (size_t i = 0; i < (size_t)scope->num_pos_args + scope->num_kwonly_args; i++) {
        qstr qst = OV_QSTR__star_;
        for (size_t j = 0; j < scope->id_info_len; j++) {
            id_info_t *id = &scope->id_info[j];
            if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == i) {
                qst = id->qst;
                break;
            }
        }
        write_code_info_qstr(emit, qst);
    }
}

// Closes the prelude, then either allocates the buffer, asks for another emit pass, or delivers
// the finished code. The driver repeats the emit pass while this returns false, and must then
// query ov_emit_bc_overflow.
bool ov_emit_bc_end_pass(emit_t *emit) {
    if (emit->pass == OV_PASS_SCOPE) {
        return true;
    }
    // Every value pushed must have been accounted as popped, also on unreachable stretches; a
    // difference means that some stack_adj disagrees with its instruction.
    if (emit->stack_size != 0) {
        ov_fatal("stack not balanced at the end of a scope");
    }
    emit->n_info = emit->code_info_offset - emit->source_info_start;

    size_t cell_start = emit->code_info_offset;
    for (size_t i = 0; i < emit->scope->id_info_len; i++) {
        id_info_t *id = &emit->scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            // Each cell slot takes one byte in the prelude.
            if (id->local_num > 255) {
                ov_fatal("cell slot above 255");
            }
            write_code_info_byte(emit, (uint8_t)id->local_num);
        }
    }
    emit->n_cell = emit->code_info_offset - cell_start;

    if (emit->pass == OV_PASS_CODE_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        // The largest size that will be needed, since later passes can only shrink the code.
        emit->code_base_alloc = emit->code_info_size + emit->bytecode_size;
        emit->code_base = m_new0(uint8_t, emit->code_base_alloc);
    } else if (emit->pass == OV_PASS_EMIT) {
        if (emit->code_info_offset != emit->code_info_size || emit->bytecode_offset != emit->bytecode_size) {
            if (emit->code_info_offset > emit->code_info_size || emit->bytecode_offset > emit->bytecode_size) {
                ov_fatal("code grew in the emit pass");
            }
            // Jumps shrank: settle again with the new sizes.
            emit->code_info_size = emit->code_info_offset;
            emit->bytecode_size = emit->bytecode_offset;
            return false;
        }
        // The code is not handed over in this case. True only says that repeating the pass would
        // not help; the buffer stays with the emitter and is released by ov_emit_bc_free.
        if (emit->overflow) {
            return true;
        }
        size_t len = emit->code_info_size + emit->bytecode_size;
        // The block shrinks in place to exactly the code's length.
        if (len < emit->code_base_alloc && len > 0) {
            (void)m_realloc_maybe(emit->code_base, len, false);
        }
        ov_emit_common_t *common = emit->emit_common;
        // The raw code takes over the buffer, so the pointer is cleared below to keep
        // ov_emit_bc_free from releasing it.
        ov_emit_glue_assign_bytecode(emit->scope->raw_code, emit->code_base, len, common->children,
                                     common->ct_cur_child, emit->scope->scope_flags);
        emit->code_base = nullptr;
        emit->code_base_alloc = 0;
    }
    return true;
}

bool ov_emit_bc_overflow(emit_t *emit) { return emit->overflow; }

// Tracks the depth and raises the scope's maximum. It is also called without an instruction, where
// control arrives with a different depth than the preceding code left. The maximum is held in 16
// bits and capped there.
void ov_emit_bc_adjust_stack_size(emit_t *emit, ov_int_t delta) {
    if (emit->pass == OV_PASS_SCOPE) {
        return;
    }
    emit->stack_size += delta;
    if (emit->stack_size < 0) {
        ov_fatal("negative stack depth");
    }
    if (emit->stack_size > emit->scope->stack_size) {
        emit->scope->stack_size = (uint16_t)(emit->stack_size > 0xffff ? 0xffff : emit->stack_size);
    }
}

// Appends to the line table how many bytecode bytes belong to the lines before source_line and how
// many lines to step. Call it before emitting the line's first instruction. A one-byte entry holds
// up to 31 bytes and 3 lines; a two-byte entry, marked by the top bit, up to 15 bytes and 2047
// lines.
void ov_emit_bc_set_source_line(emit_t *emit, size_t source_line) {
    if (emit->pass == OV_PASS_SCOPE || ov_lexer_get_optimise_value() >= 3) {
        return;
    }
    if (source_line <= emit->last_source_line) {
        return; // the table only moves forward
    }
    size_t b = emit->bytecode_offset - emit->last_source_line_offset;
    size_t l = source_line - emit->last_source_line;
    while (b > 0 || l > 0) {
        // Few lines are cheapest in one-byte entries, and more than 15 bytes do not fit the long
        // form. For 20 bytes and 10 lines this writes 0x74 (20 bytes, 3 lines), then the long form
        // takes the remaining 7 lines as 0x80 0x07.
        if (l <= 6 || b > 15) {
            size_t b0 = b < 31 ? b : 31;
            // Lines are added only with the last chunk of bytes, so that earlier chunks stay on
            // the old line: 40 bytes and 2 lines become 0x1f and 0x49.
            size_t l0 = b <= 31 ? (l < 3 ? l : 3) : 0;
            write_code_info_byte(emit, (uint8_t)((l0 << 5) | b0));
            b -= b0;
            l -= l0;
        } else {
            size_t l0 = l < 2047 ? l : 2047;
            uint8_t *p = write_code_info(emit, 2);
            // Bits 8 to 10 of the line count go into bits 4 to 6 beside the byte count. For 5
            // bytes and 300 lines the entry is 0x95 0x2c.
            p[0] = (uint8_t)(0x80 | ((l0 >> 4) & 0x70) | b);
            p[1] = (uint8_t)(l0 & 0xff);
            b = 0;
            l -= l0;
        }
    }
    emit->last_source_line_offset = emit->bytecode_offset;
    emit->last_source_line = source_line;
}

// Code after a label can be reached again, so writing resumes. Pass the bare label number, without
// the break mark.
void ov_emit_bc_label_assign(emit_t *emit, ov_label_t l) {
    if (emit->pass == OV_PASS_SCOPE) {
        return;
    }
    emit->suppress = false;
    if (l >= emit->max_num_labels) {
        ov_fatal("label out of range");
    }
    // Jump lengths were chosen on the rule that code never grows between passes; a label further
    // on than before would break every distance judged from it.
    if (emit->pass > OV_PASS_STACK_SIZE && emit->bytecode_offset > emit->label_offsets[l]) {
        ov_fatal("label moved forward between passes");
    }
    emit->label_offsets[l] = emit->bytecode_offset;
}

// Importing a name replaces two values by the module. Importing from it leaves the module in place
// and pushes the attribute, so several names can be taken in turn; the star form consumes the
// module.
void ov_emit_bc_import(emit_t *emit, qstr qst, int kind) {
    if (kind == OV_EMIT_IMPORT_NAME) {
        write_byte_qstr(emit, -1, OV_BC_IMPORT_NAME, qst);
    } else if (kind == OV_EMIT_IMPORT_FROM) {
        write_byte_qstr(emit, 1, OV_BC_IMPORT_FROM, qst);
    } else {
        write_byte(emit, -1, OV_BC_IMPORT_STAR);
    }
}

void ov_emit_bc_load_const_tok(emit_t *emit, unsigned tok) {
    switch (tok) {
        case OV_TOKEN_KW_FALSE:
            write_byte(emit, 1, OV_BC_LOAD_CONST_FALSE);
            break;
        case OV_TOKEN_KW_NONE:
            write_byte(emit, 1, OV_BC_LOAD_CONST_NONE);
            break;
        case OV_TOKEN_KW_TRUE:
            write_byte(emit, 1, OV_BC_LOAD_CONST_TRUE);
            break;
        default:
            write_byte_obj(emit, 1, OV_BC_LOAD_CONST_OBJ, ov_const_ellipsis);
            break;
    }
}

void ov_emit_bc_load_const_small_int(emit_t *emit, ov_int_t arg) {
    // Small values, some of them negative, are folded into the opcode and take one byte. The
    // excess shifts the range so that its lowest value lands on the first opcode.
    if (arg >= -OV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS &&
        arg < OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT - OV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS) {
        write_byte(emit, 1,
                   (uint8_t)(OV_BC_LOAD_CONST_SMALL_INT_MULTI + OV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS + arg));
    } else {
        write_byte_sint(emit, 1, OV_BC_LOAD_CONST_SMALL_INT, arg);
    }
}

void ov_emit_bc_load_const_str(emit_t *emit, qstr qst) { write_byte_qstr(emit, 1, OV_BC_LOAD_CONST_STRING, qst); }

void ov_emit_bc_load_const_obj(emit_t *emit, ov_obj_t obj) {
    // Values with an instruction of their own are sorted out first, so they take no entry in the
    // object table.
    if (ov_obj_is_small_int(obj)) {
        ov_emit_bc_load_const_small_int(emit, OV_OBJ_SMALL_INT_VALUE(obj));
    } else if (ov_obj_is_qstr(obj)) {
        ov_emit_bc_load_const_str(emit, OV_OBJ_QSTR_VALUE(obj));
    } else if (obj == ov_const_none) {
        ov_emit_bc_load_const_tok(emit, OV_TOKEN_KW_NONE);
    } else if (obj == ov_const_true) {
        ov_emit_bc_load_const_tok(emit, OV_TOKEN_KW_TRUE);
    } else if (obj == ov_const_false) {
        ov_emit_bc_load_const_tok(emit, OV_TOKEN_KW_FALSE);
    } else {
        write_byte_obj(emit, 1, OV_BC_LOAD_CONST_OBJ, obj);
    }
}

void ov_emit_bc_load_null(emit_t *emit) { write_byte(emit, 1, OV_BC_LOAD_NULL); }

void ov_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    if (kind == OV_EMIT_IDOP_LOCAL_FAST) {
        if (local_num < OV_BC_FAST_MULTI_COUNT) {
            write_byte(emit, 1, (uint8_t)(OV_BC_LOAD_FAST_MULTI + local_num));
        } else {
            write_byte_uint(emit, 1, OV_BC_LOAD_FAST_N, local_num);
        }
    } else {
        write_byte_uint(emit, 1, OV_BC_LOAD_DEREF, local_num);
    }
}

void ov_emit_bc_load_global(emit_t *emit, qstr qst, int kind) {
    write_byte_qstr(emit, 1, kind == OV_EMIT_IDOP_GLOBAL_NAME ? OV_BC_LOAD_NAME : OV_BC_LOAD_GLOBAL, qst);
}

void ov_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super) {
    // A method load leaves two slots for ov_emit_bc_call_method. The plain form makes them from
    // one object, the super form from three values, hence +1 and -1.
    write_byte_qstr(emit, is_super ? -1 : 1, is_super ? OV_BC_LOAD_SUPER_METHOD : OV_BC_LOAD_METHOD, qst);
}

void ov_emit_bc_load_build_class(emit_t *emit) { write_byte(emit, 1, OV_BC_LOAD_BUILD_CLASS); }

void ov_emit_bc_subscr(emit_t *emit, int kind) {
    if (kind == OV_EMIT_SUBSCR_LOAD) {
        write_byte(emit, -1, OV_BC_LOAD_SUBSCR);
    } else {
        if (kind == OV_EMIT_SUBSCR_DELETE) {
            // Deleting is storing the null value.
            ov_emit_bc_load_null(emit);
            // The store expects value, object, index from the bottom up. The null was pushed last,
            // so it is rotated below the other two. The depth briefly rises by one, and the whole
            // deletion takes off two.
            ov_emit_bc_rot_three(emit);
        }
        write_byte(emit, -3, OV_BC_STORE_SUBSCR);
    }
}

void ov_emit_bc_attr(emit_t *emit, qstr qst, int kind) {
    if (kind == OV_EMIT_ATTR_LOAD) {
        write_byte_qstr(emit, 0, OV_BC_LOAD_ATTR, qst);
    } else {
        if (kind == OV_EMIT_ATTR_DELETE) {
            ov_emit_bc_load_null(emit);
            // Brings the null under the object, the order STORE_ATTR expects.
            ov_emit_bc_rot_two(emit);
        }
        write_byte_qstr(emit, -2, OV_BC_STORE_ATTR, qst);
    }
}

void ov_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    if (kind == OV_EMIT_IDOP_LOCAL_FAST) {
        if (local_num < OV_BC_FAST_MULTI_COUNT) {
            write_byte(emit, -1, (uint8_t)(OV_BC_STORE_FAST_MULTI + local_num));
        } else {
            write_byte_uint(emit, -1, OV_BC_STORE_FAST_N, local_num);
        }
    } else {
        write_byte_uint(emit, -1, OV_BC_STORE_DEREF, local_num);
    }
}

void ov_emit_bc_store_global(emit_t *emit, qstr qst, int kind) {
    write_byte_qstr(emit, -1, kind == OV_EMIT_IDOP_GLOBAL_NAME ? OV_BC_STORE_NAME : OV_BC_STORE_GLOBAL, qst);
}

void ov_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    write_byte_uint(emit, 0, kind == OV_EMIT_IDOP_LOCAL_FAST ? OV_BC_DELETE_FAST : OV_BC_DELETE_DEREF, local_num);
}

void ov_emit_bc_delete_global(emit_t *emit, qstr qst, int kind) {
    write_byte_qstr(emit, 0, kind == OV_EMIT_IDOP_GLOBAL_NAME ? OV_BC_DELETE_NAME : OV_BC_DELETE_GLOBAL, qst);
}

void ov_emit_bc_dup_top(emit_t *emit) { write_byte(emit, 1, OV_BC_DUP_TOP); }
void ov_emit_bc_dup_top_two(emit_t *emit) { write_byte(emit, 2, OV_BC_DUP_TOP_TWO); }
void ov_emit_bc_pop_top(emit_t *emit) { write_byte(emit, -1, OV_BC_POP_TOP); }
void ov_emit_bc_rot_two(emit_t *emit) { write_byte(emit, 0, OV_BC_ROT_TWO); }
void ov_emit_bc_rot_three(emit_t *emit) { write_byte(emit, 0, OV_BC_ROT_THREE); }

void ov_emit_bc_jump(emit_t *emit, ov_label_t label) {
    write_byte_label(emit, 0, OV_BC_JUMP, label);
    // Nothing falls through an unconditional jump. This is set after the write, or the jump itself
    // would be dropped.
    emit->suppress = true;
}

void ov_emit_bc_pop_jump_if(emit_t *emit, bool cond, ov_label_t label) {
    write_byte_label(emit, -1, cond ? OV_BC_POP_JUMP_IF_TRUE : OV_BC_POP_JUMP_IF_FALSE, label);
}

void ov_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, ov_label_t label) {
    // The -1 describes falling through, where the value is popped. A taken jump keeps it, so the
    // code up to the label has to push one value for the depths to agree there.
    write_byte_label(emit, -1, cond ? OV_BC_JUMP_IF_TRUE_OR_POP : OV_BC_JUMP_IF_FALSE_OR_POP, label);
}

// Leaves a loop or block for label. With no handlers to unwind a plain jump is enough; otherwise
// an operand byte after the jump carries the handler count in its low 7 bits and the iterator flag
// above them. The jump distance is counted from before that byte.
void ov_emit_bc_unwind_jump(emit_t *emit, ov_label_t label, size_t except_depth) {
    bool from_for = (label & OV_EMIT_BREAK_FROM_FOR) != 0;
    if (except_depth == 0) {
        if (from_for) {
            // The iterator's 4 slots go; the code after the jump still has
            // them, so the depth is not changed.
            for (int i = 0; i < 4; i++) {
                if (begin_instr(emit, 0)) {
                    write_bytecode_raw_byte(emit, OV_BC_POP_TOP);
                }
            }
        }
        ov_emit_bc_jump(emit, label & ~OV_EMIT_BREAK_FROM_FOR);
        return;
    }
    write_byte_label(emit, 0, OV_BC_UNWIND_JUMP, label);
    if (begin_instr(emit, 0)) {
        write_bytecode_raw_byte(emit, (uint8_t)((except_depth & 0x7f) | (from_for ? OV_BC_UNWIND_JUMP_FOR_ITER : 0)));
    }
    emit->suppress = true;
}

void ov_emit_bc_setup_block(emit_t *emit, ov_label_t label, int kind) {
    if (kind == OV_EMIT_SETUP_BLOCK_WITH) {
        // The context manager becomes the __exit__ pair, and __enter__'s result is pushed.
        write_byte_label(emit, 2, OV_BC_SETUP_WITH, label);
    } else if (kind == OV_EMIT_SETUP_BLOCK_EXCEPT) {
        write_byte_label(emit, 0, OV_BC_SETUP_EXCEPT, label);
    } else {
        write_byte_label(emit, 0, OV_BC_SETUP_FINALLY, label);
    }
}

void ov_emit_bc_with_cleanup(emit_t *emit, ov_label_t label) {
    // None is loaded ahead of the label, so only a body that ends normally executes it. From a
    // lone manager the depth goes 1, 3 after setup, 2 once the entered value is consumed, 3 with
    // None, 5 at the peak and 1 at the end, which ov_emit_bc_end_finally brings to 0.
    ov_emit_bc_load_const_tok(emit, OV_TOKEN_KW_NONE);
    ov_emit_bc_label_assign(emit, label);
    // +2 is the room to call __exit__ with three arguments; then the +2 of
    // SETUP_WITH and this +2 are released.
    write_byte(emit, 2, OV_BC_WITH_CLEANUP);
    ov_emit_bc_adjust_stack_size(emit, -4);
}

void ov_emit_bc_end_finally(emit_t *emit) { write_byte(emit, -1, OV_BC_END_FINALLY); }

void ov_emit_bc_get_iter(emit_t *emit, bool use_stack) {
    if (use_stack) {
        write_byte(emit, 3, OV_BC_GET_ITER_STACK); // the iterable becomes a 4-slot iterator buffer
    } else {
        write_byte(emit, 0, OV_BC_GET_ITER);
    }
}

// The +1 is the next item, present only when the loop goes on.
void ov_emit_bc_for_iter(emit_t *emit, ov_label_t label) { write_byte_label(emit, 1, OV_BC_FOR_ITER, label); }

// Writes no instruction: it only accounts the iterator's 4 slots as gone once the loop is
// exhausted.
void ov_emit_bc_for_iter_end(emit_t *emit) { ov_emit_bc_adjust_stack_size(emit, -4); }

void ov_emit_bc_pop_except_jump(emit_t *emit, ov_label_t label) {
    write_byte_label(emit, 0, OV_BC_POP_EXCEPT_JUMP, label);
    emit->suppress = true;
}

void ov_emit_bc_unary_op(emit_t *emit, ov_unary_op_t op) {
    if (op >= OV_UNARY_OP_NUM_BYTECODE) {
        ov_fatal("unary operation without an opcode");
    }
    write_byte(emit, 0, (uint8_t)(OV_BC_UNARY_OP_MULTI + op));
}

// The negated tests have no opcode of their own and are written as the plain test followed by a
// logical not, two bytes in all.
void ov_emit_bc_binary_op(emit_t *emit, ov_binary_op_t op) {
    bool invert = false;
    if (op == OV_BINARY_OP_NOT_IN) {
        invert = true;
        op = OV_BINARY_OP_IN;
    } else if (op == OV_BINARY_OP_IS_NOT) {
        invert = true;
        op = OV_BINARY_OP_IS;
    }
    if (op >= OV_BINARY_OP_NUM_BYTECODE) {
        ov_fatal("binary operation without an opcode");
    }
    write_byte(emit, -1, (uint8_t)(OV_BC_BINARY_OP_MULTI + op));
    if (invert) {
        ov_emit_bc_unary_op(emit, OV_UNARY_OP_NOT);
    }
}

void ov_emit_bc_build(emit_t *emit, size_t n_args, int kind) {
    ov_int_t n = (ov_int_t)n_args;
    switch (kind) {
        case OV_EMIT_BUILD_TUPLE:
            write_byte_uint(emit, 1 - n, OV_BC_BUILD_TUPLE, n_args);
            break;
        case OV_EMIT_BUILD_LIST:
            write_byte_uint(emit, 1 - n, OV_BC_BUILD_LIST, n_args);
            break;
        case OV_EMIT_BUILD_MAP:
            // Unlike the other kinds this pops nothing, whatever n_args is. Entries are added
            // afterwards by ov_emit_bc_store_map, which takes off a key and a value each time.
            write_byte_uint(emit, 1, OV_BC_BUILD_MAP, n_args);
            break;
        case OV_EMIT_BUILD_SET:
            write_byte_uint(emit, 1 - n, OV_BC_BUILD_SET, n_args);
            break;
        default:
            write_byte_uint(emit, 1 - n, OV_BC_BUILD_SLICE, n_args);
            break;
    }
}

void ov_emit_bc_store_map(emit_t *emit) { write_byte(emit, -2, OV_BC_STORE_MAP); }

void ov_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index) {
    size_t t;
    ov_int_t n;
    if (kind == SCOPE_LIST_COMP) {
        n = 1;
        t = OV_BC_STORE_COMP_LIST;
    } else if (kind == SCOPE_DICT_COMP) {
        // Key and value are both on the stack above the dictionary.
        n = 2;
        t = OV_BC_STORE_COMP_DICT;
        collection_stack_index += 1;
    } else {
        n = 1;
        t = OV_BC_STORE_COMP_SET;
    }
    // The low two bits of the operand tell the collection type and the rest how deep the
    // collection lies. A list at index 5 gives 20 plus its type; the collection stays on the stack
    // and only the new element is popped.
    write_byte_uint(emit, -n, OV_BC_STORE_COMP, (collection_stack_index << 2) | t);
}

void ov_emit_bc_unpack_sequence(emit_t *emit, size_t n_args) {
    // The sequence makes way for its items, so an empty target list gives -1.
    write_byte_uint(emit, (ov_int_t)n_args - 1, OV_BC_UNPACK_SEQUENCE, n_args);
}

void ov_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right) {
    // The sequence is replaced by the left items, one list for the starred target and the right
    // items. For one on each side the depth grows by 2 and the operand is 0x101.
    write_byte_uint(emit, (ov_int_t)(n_left + n_right), OV_BC_UNPACK_EX, n_left | (n_right << 8));
}

void ov_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        write_byte_child(emit, 1, OV_BC_MAKE_FUNCTION, scope->raw_code);
    } else {
        // The defaults tuple and keyword map (or null) make way for the function.
        write_byte_child(emit, -1, OV_BC_MAKE_FUNCTION_DEFARGS, scope->raw_code);
    }
}

void ov_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults) {
    // The count is written as a single byte after the child index.
    if (n_closed_over > 255) {
        ov_fatal("more than 255 closed-over cells");
    }
    ov_int_t n = (ov_int_t)n_closed_over;
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        write_byte_child(emit, 1 - n, OV_BC_MAKE_CLOSURE, scope->raw_code);
    } else {
        // With 2 cells and defaults, four values (tuple, map and both cells) become one function,
        // a change of -3.
        write_byte_child(emit, -1 - n, OV_BC_MAKE_CLOSURE_DEFARGS, scope->raw_code);
    }
    if (begin_instr(emit, 0)) {
        write_bytecode_raw_byte(emit, (uint8_t)n_closed_over);
    }
}

namespace {

// Shared by both call forms. The counts are packed into one operand, 8 bits each, so 1 positional
// and 2 keyword arguments give 513; this is why neither may exceed 255.
void emit_call(emit_t *emit, ov_int_t stack_adj, uint8_t op, size_t n_positional, size_t n_keyword,
               unsigned star_flags) {
    if (n_positional > 255 || n_keyword > 255) {
        ov_fatal("call operand out of range");
    }
    if (star_flags) {
        // The star bitmap lies on top of the arguments.
        stack_adj -= 1;
        // Relies on each star variant's opcode directly following its plain one.
        op += 1;
    }
    write_byte_uint(emit, stack_adj, op, n_positional | (n_keyword << 8));
}

} // namespace

void ov_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    // A keyword argument takes two slots, name and value. With 2 positional and 1 keyword the call
    // pops the callee and 4 slots and pushes the result, a change of -4.
    emit_call(emit, -(ov_int_t)(n_positional + 2 * n_keyword), OV_BC_CALL_FUNCTION, n_positional, n_keyword,
              star_flags);
}

void ov_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    // One more slot than a function call, since the method load left two.
    emit_call(emit, -(ov_int_t)(n_positional + 2 * n_keyword + 1), OV_BC_CALL_METHOD, n_positional, n_keyword,
              star_flags);
}

void ov_emit_bc_return_value(emit_t *emit) {
    write_byte(emit, -1, OV_BC_RETURN_VALUE);
    emit->suppress = true;
}

void ov_emit_bc_raise_varargs(emit_t *emit, size_t n_args) {
    if (n_args == 0) {
        write_byte(emit, 0, OV_BC_RAISE_LAST);
    } else if (n_args == 1) {
        write_byte(emit, -1, OV_BC_RAISE_OBJ);
    } else {
        write_byte(emit, -2, OV_BC_RAISE_FROM);
    }
    emit->suppress = true;
}

void ov_emit_bc_yield(emit_t *emit, int kind) {
    // Set in every pass and in unreachable code too, because a yield anywhere makes the function a
    // generator. The scope pass has thus set it before the first signature is written.
    emit->scope->scope_flags |= OV_SCOPE_FLAG_GENERATOR;
    if (kind == OV_EMIT_YIELD_VALUE) {
        // The yielded value is replaced by the one sent in, so the depth stays. Delegation ends
        // with two values reduced to one result.
        write_byte(emit, 0, OV_BC_YIELD_VALUE);
    } else {
        write_byte(emit, -1, OV_BC_YIELD_FROM);
    }
}

void ov_emit_bc_start_except_handler(emit_t *emit) {
    // The exception and the unwinding state.
    ov_emit_bc_adjust_stack_size(emit, 4);
}

// Gives back three of the four slots reserved at the start of the handler; the last one matches
// the value that ov_emit_bc_end_finally pops.
void ov_emit_bc_end_except_handler(emit_t *emit) { ov_emit_bc_adjust_stack_size(emit, -3); }
