// The emitter interface the compiler drives: one call per instruction (or
// short fixed sequence), over several passes that count, size and write.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/bc.h"
#include "py/map.h"
#include "py/scope.h"

typedef enum {
    OV_PASS_SCOPE = 1,      // scopes and identifiers only; nothing written
    OV_PASS_STACK_SIZE = 2, // stack depth and label offsets; jumps count 3 bytes
    OV_PASS_CODE_SIZE = 3,  // sizes with jump lengths chosen; the buffer is allocated at the end
    OV_PASS_EMIT = 4,       // bytes written; repeated until the size stops shrinking
} pass_kind_t;

// Labels are numbered afresh in every scope and pass. The top bit of a
// break label marks a loop whose iterator occupies 4 stack slots.
typedef uint32_t ov_label_t;
#define OV_EMIT_BREAK_FROM_FOR (0x80000000u)
#define OV_LABEL_NONE (0xffffffffu)

enum { OV_EMIT_OPT_NONE = 0, OV_EMIT_OPT_BYTECODE = 1 };

enum { OV_EMIT_STAR_FLAG_SINGLE = 0x01, OV_EMIT_STAR_FLAG_DOUBLE = 0x02 };

enum { OV_EMIT_IMPORT_NAME = 0, OV_EMIT_IMPORT_FROM = 1, OV_EMIT_IMPORT_STAR = 2 };

enum { OV_EMIT_IDOP_LOCAL_FAST = 0, OV_EMIT_IDOP_LOCAL_DEREF = 1 };
enum { OV_EMIT_IDOP_GLOBAL_NAME = 0, OV_EMIT_IDOP_GLOBAL_GLOBAL = 1 };

enum { OV_EMIT_SUBSCR_LOAD = 0, OV_EMIT_SUBSCR_STORE = 1, OV_EMIT_SUBSCR_DELETE = 2 };
enum { OV_EMIT_ATTR_LOAD = 0, OV_EMIT_ATTR_STORE = 1, OV_EMIT_ATTR_DELETE = 2 };

enum { OV_EMIT_SETUP_BLOCK_WITH = 0, OV_EMIT_SETUP_BLOCK_EXCEPT = 1, OV_EMIT_SETUP_BLOCK_FINALLY = 2 };

enum {
    OV_EMIT_BUILD_TUPLE = 0,
    OV_EMIT_BUILD_LIST = 1,
    OV_EMIT_BUILD_MAP = 2,
    OV_EMIT_BUILD_SET = 3,
    OV_EMIT_BUILD_SLICE = 4,
};

enum { OV_EMIT_YIELD_VALUE = 0, OV_EMIT_YIELD_FROM = 1 };

// State shared by all scopes of one module: the string and object tables
// and the children of the scope being emitted.
typedef struct {
    pass_kind_t pass;
    uint16_t ct_cur_child;
    ov_raw_code_t **children;
    ov_map_t qstr_map;         // qstr -> index in the module's string table
    ov_obj_t const_obj_list;   // a list of the module's constant objects
} ov_emit_common_t;

// Index of a string in the module's table (entry 0 is the source file).
size_t ov_emit_common_use_qstr(ov_emit_common_t *emit_common, qstr qst);
// Index of a constant in the module's table; strictly equal constants share one.
size_t ov_emit_common_use_const_obj(ov_emit_common_t *emit_common, ov_obj_t obj);

typedef struct _emit_t emit_t;

emit_t *ov_emit_bc_new(ov_emit_common_t *emit_common);
void ov_emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels);
void ov_emit_bc_free(emit_t *emit);

void ov_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope);
// False when another emit pass is needed.
bool ov_emit_bc_end_pass(emit_t *emit);
// True when a jump of the last emit pass did not fit its 2-byte form.
bool ov_emit_bc_overflow(emit_t *emit);
void ov_emit_bc_adjust_stack_size(emit_t *emit, ov_int_t delta);
void ov_emit_bc_set_source_line(emit_t *emit, size_t line);

void ov_emit_bc_label_assign(emit_t *emit, ov_label_t l);
void ov_emit_bc_import(emit_t *emit, qstr qst, int kind);
void ov_emit_bc_load_const_tok(emit_t *emit, unsigned tok);
void ov_emit_bc_load_const_small_int(emit_t *emit, ov_int_t arg);
void ov_emit_bc_load_const_str(emit_t *emit, qstr qst);
void ov_emit_bc_load_const_obj(emit_t *emit, ov_obj_t obj);
void ov_emit_bc_load_null(emit_t *emit);
void ov_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ov_emit_bc_load_global(emit_t *emit, qstr qst, int kind);
void ov_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super);
void ov_emit_bc_load_build_class(emit_t *emit);
void ov_emit_bc_subscr(emit_t *emit, int kind);
void ov_emit_bc_attr(emit_t *emit, qstr qst, int kind);
void ov_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ov_emit_bc_store_global(emit_t *emit, qstr qst, int kind);
void ov_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void ov_emit_bc_delete_global(emit_t *emit, qstr qst, int kind);
void ov_emit_bc_dup_top(emit_t *emit);
void ov_emit_bc_dup_top_two(emit_t *emit);
void ov_emit_bc_pop_top(emit_t *emit);
void ov_emit_bc_rot_two(emit_t *emit);
void ov_emit_bc_rot_three(emit_t *emit);
void ov_emit_bc_jump(emit_t *emit, ov_label_t label);
void ov_emit_bc_pop_jump_if(emit_t *emit, bool cond, ov_label_t label);
void ov_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, ov_label_t label);
void ov_emit_bc_unwind_jump(emit_t *emit, ov_label_t label, size_t except_depth);
void ov_emit_bc_setup_block(emit_t *emit, ov_label_t label, int kind);
void ov_emit_bc_with_cleanup(emit_t *emit, ov_label_t label);
void ov_emit_bc_end_finally(emit_t *emit);
void ov_emit_bc_get_iter(emit_t *emit, bool use_stack);
void ov_emit_bc_for_iter(emit_t *emit, ov_label_t label);
void ov_emit_bc_for_iter_end(emit_t *emit);
void ov_emit_bc_pop_except_jump(emit_t *emit, ov_label_t label);
void ov_emit_bc_unary_op(emit_t *emit, ov_unary_op_t op);
void ov_emit_bc_binary_op(emit_t *emit, ov_binary_op_t op);
void ov_emit_bc_build(emit_t *emit, size_t n_args, int kind);
void ov_emit_bc_store_map(emit_t *emit);
void ov_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index);
void ov_emit_bc_unpack_sequence(emit_t *emit, size_t n_args);
void ov_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right);
void ov_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
void ov_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults);
void ov_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
void ov_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags);
void ov_emit_bc_return_value(emit_t *emit);
void ov_emit_bc_raise_varargs(emit_t *emit, size_t n_args);
void ov_emit_bc_yield(emit_t *emit, int kind);
void ov_emit_bc_start_except_handler(emit_t *emit);
void ov_emit_bc_end_except_handler(emit_t *emit);
