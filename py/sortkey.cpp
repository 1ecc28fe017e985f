// Whether a sort may compute each item's key once: the values a key function
// can reach, and the instructions it may execute, checked before the sort.
#include "py/sortkey.h"

#if OV_SORT_FAST_PATHS

#include "py/bcoperand.h"
#include "py/builtin.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovstate.h"

namespace {

// Containers nest at most this deep, and the check visits at most a few
// objects per item, so it costs no more than a pass over the items.
constexpr unsigned max_depth = 4;
constexpr size_t objects_per_item = 8;

// Numbers, strings, bytes, the constants (None, booleans, ...) and tuples
// and lists of them, exactly of those types: values whose every operator is
// built in and runs no Python code. (A list stays plain as long as nothing
// can change it, and a pure key cannot.)
bool is_plain(ov_obj_t o, unsigned depth, size_t *budget) {
    if (ov_obj_is_small_int(o) || ov_obj_is_qstr(o) || ov_obj_is_immediate_obj(o) || ov_obj_is_float(o)) {
        return true;
    }
    if (!ov_obj_is_obj(o) || *budget == 0) {
        return false;
    }
    --*budget;
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if (type == &ov_type_int || type == &ov_type_str || type == &ov_type_bytes || type == &ov_type_float ||
        type == &ov_type_complex) {
        return true;
    }
    size_t len;
    ov_obj_t *items;
    if (type == &ov_type_tuple) {
        ov_obj_tuple_get(o, &len, &items);
    } else if (type == &ov_type_list) {
        ov_obj_list_get(o, &len, &items);
    } else {
        return false;
    }
    if (depth == 0) {
        return false;
    }
    for (size_t i = 0; i < len; i++) {
        if (!is_plain(items[i], depth - 1, budget)) {
            return false;
        }
    }
    return true;
}

// Built-in functions that, given plain values, compute plain values and run
// no Python code.
constexpr qstr pure_builtins[] = {
    OV_QSTR_abs, OV_QSTR_bool, OV_QSTR_chr,   OV_QSTR_divmod, OV_QSTR_float, OV_QSTR_hash,  OV_QSTR_int,
    OV_QSTR_len, OV_QSTR_list, OV_QSTR_max,   OV_QSTR_min,    OV_QSTR_ord,   OV_QSTR_repr,  OV_QSTR_round,
    OV_QSTR_str, OV_QSTR_sum,  OV_QSTR_tuple, OV_QSTR_sorted,
};

bool is_pure_builtin(ov_obj_t f) {
    for (qstr q : pure_builtins) {
        ov_map_elem_t *e = ov_map_lookup_rom(&ov_module_builtins_globals.map, q);
        if (e != nullptr && e->value == f) {
            return true;
        }
    }
    return false;
}

// The methods of str and bytes (not the byte array's append and extend):
// pure on a plain receiver.
bool is_text_method(ov_obj_t f) {
    for (size_t i = ov_obj_bytes_method_first; i < ov_obj_text_method_count; i++) {
        if (ov_obj_text_locals_table[i].value == f) {
            return true;
        }
    }
    return false;
}

// What a global name means to code of this module right now: nothing runs
// during the sort that could rebind it.
ov_obj_t resolve_global(const ov_obj_fun_bc_t *fun, qstr name) {
    ov_map_elem_t *e = ov_map_find_qstr(&fun->context->module.globals->map, name);
    if (e == nullptr && OV_STATE_VM(ov_module_builtins_override_dict) != nullptr) {
        e = ov_map_lookup(&OV_STATE_VM(ov_module_builtins_override_dict)->map, OV_OBJ_NEW_QSTR(name),
                          OV_MAP_LOOKUP);
    }
    if (e == nullptr) {
        e = ov_map_lookup_rom(&ov_module_builtins_globals.map, name);
    }
    return e != nullptr ? e->value : OV_OBJ_NULL;
}

inline bool in_range(uint8_t op, uint8_t first, unsigned count) { return op >= first && op < first + count; }

// The code of a function called with n_closed cells and then the item: only
// loads of plain values (constants, cells, globals), stores to its own
// locals, operators that make new values (no in-place forms, which change a
// list), subscripts, calls of the pure built-ins without keywords, tuples,
// lists and slices, stack shuffles, forward branches and the return.
// Anything else (attributes and methods, other calls, stores elsewhere,
// loops, exception handling) is refused.
bool code_is_pure(const ov_obj_fun_bc_t *fun, size_t n_closed, size_t *budget) {
    const ov_raw_code_t *rc = fun->rc;
    if (rc->kind != OV_CODE_BYTECODE || rc->is_generator || rc->is_async || !rc->simple_args ||
        rc->n_pos_args != n_closed + 1 || rc->n_exc_stack != 0) {
        return false;
    }
    const ov_module_constants_t &k = fun->context->constants;
    for (size_t at = rc->code_offset; at < rc->fun_data_len;) {
        ov_bc_insn_t in = ov_bc_decode_insn(rc->fun_data, at);
        uint8_t op = in.op;
        at = in.next;
        if (in_range(op, OV_BC_LOAD_CONST_SMALL_INT_MULTI, OV_BC_LOAD_CONST_SMALL_INT_MULTI_COUNT) ||
            in_range(op, OV_BC_UNARY_OP_MULTI, OV_BC_UNARY_OP_MULTI_COUNT)) {
            continue;
        }
        if (in_range(op, OV_BC_LOAD_FAST_MULTI, OV_BC_FAST_MULTI_COUNT) ||
            in_range(op, OV_BC_STORE_FAST_MULTI, OV_BC_FAST_MULTI_COUNT)) {
            if (in.arg < n_closed) {
                return false; // the cells themselves
            }
            continue;
        }
        if (in_range(op, OV_BC_BINARY_OP_MULTI, OV_BC_BINARY_OP_MULTI_COUNT)) {
            unsigned bop = op - OV_BC_BINARY_OP_MULTI;
            if (bop <= OV_BINARY_OP_IS || (bop >= OV_BINARY_OP_OR && bop <= OV_BINARY_OP_POWER)) {
                continue;
            }
            return false;
        }
        switch (op) {
            case OV_BC_LOAD_CONST_STRING:
            case OV_BC_LOAD_CONST_SMALL_INT:
            case OV_BC_LOAD_CONST_FALSE:
            case OV_BC_LOAD_CONST_NONE:
            case OV_BC_LOAD_CONST_TRUE:
            case OV_BC_LOAD_SUBSCR:
            case OV_BC_BUILD_TUPLE:
            case OV_BC_BUILD_LIST:
            case OV_BC_BUILD_SLICE:
            case OV_BC_DUP_TOP:
            case OV_BC_DUP_TOP_TWO:
            case OV_BC_POP_TOP:
            case OV_BC_ROT_TWO:
            case OV_BC_ROT_THREE:
            case OV_BC_RETURN_VALUE:
                break;
            case OV_BC_LOAD_CONST_OBJ:
                if (!is_plain(k.obj_table[in.arg], max_depth, budget)) {
                    return false;
                }
                break;
            case OV_BC_LOAD_FAST_N:
            case OV_BC_STORE_FAST_N:
                if (in.arg < n_closed) {
                    return false;
                }
                break;
            case OV_BC_LOAD_DEREF:
                if (in.arg >= n_closed) {
                    return false;
                }
                break;
            case OV_BC_LOAD_GLOBAL: {
                // A plain value, or one of the only callables the code can
                // reach (plain values are not callable).
                ov_obj_t g = resolve_global(fun, k.qstr_table[in.arg]);
                if (g == OV_OBJ_NULL || !(is_plain(g, max_depth, budget) || is_pure_builtin(g))) {
                    return false;
                }
                break;
            }
            case OV_BC_CALL_FUNCTION:
                if ((in.arg >> 8) != 0) {
                    return false; // keyword arguments (key=, default=, ...)
                }
                break;
            case OV_BC_JUMP:
            case OV_BC_POP_JUMP_IF_TRUE:
            case OV_BC_POP_JUMP_IF_FALSE:
            case OV_BC_JUMP_IF_TRUE_OR_POP:
            case OV_BC_JUMP_IF_FALSE_OR_POP:
                if (in.target <= in.at) {
                    return false; // a loop
                }
                break;
            default:
                return false;
        }
    }
    return true;
}

} // namespace

bool ov_sort_key_is_pure(ov_obj_t key_fn, const ov_obj_t *items, size_t n) {
    if (!ov_obj_is_obj(key_fn)) {
        return false;
    }
    size_t budget = objects_per_item * n + 64;
    const ov_obj_type_t *type = ov_obj_get_type(key_fn);
    bool code_ok;
    if (type == &ov_type_fun_bc) {
        code_ok = code_is_pure((const ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(key_fn), 0, &budget);
    } else if (type == &ov_type_closure) {
        const ov_obj_closure_t *c = (const ov_obj_closure_t *)OV_OBJ_TO_PTR(key_fn);
        code_ok = ov_obj_is_type(c->fun, &ov_type_fun_bc) &&
                  code_is_pure((const ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(c->fun), c->n_closed, &budget);
        for (size_t i = 0; code_ok && i < c->n_closed; i++) {
            code_ok = ov_obj_is_type(c->closed[i], &ov_type_cell) && ov_obj_cell_get(c->closed[i]) != OV_OBJ_NULL &&
                      is_plain(ov_obj_cell_get(c->closed[i]), max_depth, &budget);
        }
    } else if (type == &ov_type_checked_fun) {
        // A method taken from its type (str.lower): its type check runs
        // first, and raises for any item of another type.
        const ov_obj_checked_fun_t *c = (const ov_obj_checked_fun_t *)OV_OBJ_TO_PTR(key_fn);
        code_ok = (c->type == &ov_type_str || c->type == &ov_type_bytes) && is_text_method(c->fun);
    } else {
        code_ok = is_pure_builtin(key_fn);
    }
    if (!code_ok) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if (!is_plain(items[i], max_depth, &budget)) {
            return false;
        }
    }
    return true;
}

#endif
