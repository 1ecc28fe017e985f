// The compiler: walks the parse tree once per pass and scope, classifying
// names in the first pass and driving the bytecode emitter in the others.
#include "py/compile.h"

#include <string.h>

#include "py/emit.h"
#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "py/scope.h"
#include "py/stackctrl.h"

namespace {

// ASSIGN_AUG_LOAD and ASSIGN_AUG_STORE are the two halves of an augmented assignment. The load
// half leaves a copy of the object (and index) on the value stack beneath the old value, and the
// store half uses that copy, so in a[i] += v both a and i are evaluated once.
enum { ASSIGN_STORE, ASSIGN_AUG_LOAD, ASSIGN_AUG_STORE };

// Machine stack kept free below the deepest compile step: deeper nesting
// is reported as a syntax error instead of running out of stack.
constexpr size_t compile_stack_margin = 2048;

// Operand limits of the bytecode format.
constexpr size_t call_max_args = 255;
// Applies to each side of the starred target separately: a, *b, c, d has 1 target before the star
// and 2 after it, and c_assign_tuple tests both numbers against this limit.
constexpr size_t unpack_max_side = 255;
// Compared in close_over_variables_etc with the number of cells pushed for the new function. It
// also keeps the slots of free variables low, since these are the leading slots of the inner
// scope.
constexpr size_t closure_max_cells = 255;
// check_scope_limits tests cell variables alone against this. A plain local may have a higher slot
// number, up to what frame_max_slots allows.
constexpr size_t cell_max_slot = 255;
// With bits 0 to 29 set the bitmap is at most 2^30 - 1. The position counts values already on the
// stack before the argument list, such as the body function and name of a class.
constexpr size_t star_bitmap_max_pos = 29; // the bitmap is a small integer
// The locals and the value stack share one frame, so it is their sum that is compared. The test is
// >=, which makes 65534 slots the largest accepted frame.
constexpr size_t frame_max_slots = 0xffff;

// The state of one compilation. It starts zeroed in ov_compile_to_raw_code, and compile_scope
// resets the pass, label and exception-level fields for every scope and pass. The parameter
// counters are saved and restored around nested parameter lists, the loop fields around nested
// loops, so code that returns early has to leave them as it found them unless an error is set.
typedef struct {
    // Makes compile_expr_stmt pass the value of a lone expression to __repl_print__, in the module
    // scope only; functions typed at the prompt discard such values as usual.
    bool is_repl;
    pass_kind_t pass;
    // Used in two places: while parameters are declared in the scope pass it separates positional
    // from keyword-only ones, and while defaults are compiled it decides whether a default goes to
    // the tuple or to the map.
    bool have_star;
    // OV_OBJ_NULL while the source is valid. Once it is set compile_node does nothing, so the walk
    // unwinds by ordinary returns, and the exception is raised at the very end, after the
    // compiler's memory has been released.
    ov_obj_t compile_error;
    // 0 means that no line is known yet. The innermost struct node on the way out of the error
    // fills it, and the outer ones leave it alone because it is no longer 0.
    size_t compile_error_line;
    // Restarts at 0 for every scope and pass. Labels must be drawn in the same order in each pass,
    // or a label position recorded in one pass would belong to a different jump in the next.
    ov_label_t next_label;
    uint16_t num_dict_params;
    uint16_t num_default_params;
    // OV_LABEL_NONE outside a loop. In a general for loop the value also carries
    // OV_EMIT_BREAK_FROM_FOR, so it is a jump target with a flag and not a bare label;
    // label_assign takes the local copy without the flag.
    ov_label_t break_label;
    ov_label_t continue_label;
    // The number of exception blocks open at the point being compiled. It must be back at 0 at the
    // end of a scope, which compile_scope asserts when there was no error.
    uint16_t cur_except_level;
    // The value of cur_except_level when the innermost loop began. The difference between the two
    // is the number of blocks a break or continue has to leave.
    uint16_t break_continue_except_level;
    uint16_t async_with_depth; // async with statements open around the code being compiled
    // Head of the list of scopes, parents before the scopes inside them. The list owns them:
    // free_scopes releases the whole chain.
    scope_t *scope_head;
    scope_t *scope_cur;
    emit_t *emit;
    // The string table, constant list and array of child code units. The first two are shared by
    // the scopes of the module; the array is replaced for each scope.
    ov_emit_common_t emit_common;
} compiler_t;

// Both macros expect a variable called comp in the calling function. They run in the scope pass
// too, when names are not settled yet, so the emitter gets the same sequence of calls in kind but
// not yet the final operands.
#define EMIT(fun) (ov_emit_bc_##fun(comp->emit))
#define EMIT_ARG(fun, ...) (ov_emit_bc_##fun(comp->emit, __VA_ARGS__))

void compile_node(compiler_t *comp, ov_parse_node_t pn);

// ---- errors ----

void compile_syntax_error(compiler_t *comp, ov_parse_node_t pn, ov_rom_error_text_t msg) {
    if (comp->compile_error != OV_OBJ_NULL) {
        return; // only the first error counts
    }
    // The exception is created here but not raised, because a jump out of the compiler at this
    // point would skip the clean-up in ov_compile_to_raw_code. Callers must return by themselves
    // after this call; it does not stop them.
    comp->compile_error = ov_obj_new_exception_msg(&ov_type_SyntaxError, msg);
    if (ov_parse_node_is_struct(pn)) {
        comp->compile_error_line = ov_parse_node_struct(pn)->source_line;
    }
}

// False (with a syntax error) when the machine stack is too deep to go on.
bool compile_depth_ok(compiler_t *comp, ov_parse_node_t pn) {
    // A limit of 0 turns the check off. The margin is added to the usage, not subtracted from the
    // limit, so a limit below 2048 cannot wrap around. With a limit of 16384 the compiler gives up
    // at a usage of 14336 bytes.
    size_t limit = OV_STATE_THREAD(stack_limit);
    if (limit != 0 && ov_stack_usage() + compile_stack_margin >= limit) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("too deeply nested"));
        return false;
    }
    return true;
}

// Nothing is reserved in the emitter here; a label only gets a position through label_assign. The
// highest count reached in the scope pass is later used to size the emitter's label table.
ov_label_t comp_next_label(compiler_t *comp) { return comp->next_label++; }

// Opens an exception block and notes the deepest nesting reached, which becomes the scope's
// exc_stack_size. Two nested try statements give 2, two in a row give 1.
void compile_increase_except_level(compiler_t *comp, ov_label_t label, int kind) {
    EMIT_ARG(setup_block, label, kind);
    comp->cur_except_level += 1;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

// Closes the innermost block with END_FINALLY, so the value stack must hold what that instruction
// expects, such as a None or an exception. Code that leaves a block in another way lowers
// cur_except_level by hand.
void compile_decrease_except_level(compiler_t *comp) {
    OV_ASSERT(comp->cur_except_level > 0);
    comp->cur_except_level -= 1;
    EMIT(end_finally);
}

// Creates a scope as a child of the current one and appends it to the list. Appending at the tail
// matters: the first pass walks this list while it grows, and a scope inserted at the front would
// never be visited.
scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, ov_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = scope_new(kind, pn, emit_options);
    scope->parent = comp->scope_cur;
    scope->next = nullptr;
    if (comp->scope_head == nullptr) {
        comp->scope_head = scope;
    } else {
        scope_t *s = comp->scope_head;
        while (s->next != nullptr) {
            s = s->next;
        }
        s->next = scope;
    }
    return scope;
}

typedef void (*apply_list_fun_t)(compiler_t *comp, ov_parse_node_t pn);

// Calls f on the items whether the parser kept a list node or collapsed it to the lone item, so
// callers need not tell def f(a) from def f(a, b). f reports errors through comp, and the loop
// itself does not stop for them.
void apply_to_single_or_list(compiler_t *comp, ov_parse_node_t pn, unsigned pn_list_kind, apply_list_fun_t f) {
    ov_parse_node_t *nodes;
    size_t n = ov_parse_node_extract_list(&pn, pn_list_kind, &nodes);
    for (size_t i = 0; i < n; i++) {
        f(comp, nodes[i]);
    }
}

// Compiles the children as a sequence and stops at the first error, so the line is taken from the
// child that failed and not from a later one.
void compile_generic_all_nodes(compiler_t *comp, ov_parse_node_struct_t *pns) {
    size_t n = ov_parse_node_struct_num_nodes(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        if (comp->compile_error != OV_OBJ_NULL) {
            // A leaf has no line: take it from the failing child.
            if (comp->compile_error_line == 0 && ov_parse_node_is_struct(pns->nodes[i])) {
                comp->compile_error_line = ov_parse_node_struct(pns->nodes[i])->source_line;
            }
            return;
        }
    }
}

// ---- names ----

enum { ID_OP_LOAD, ID_OP_STORE, ID_OP_DELETE };

// Does two different jobs. In the scope pass it only records how the name is used; later passes
// look up the settled kind and emit the instruction. Because the whole scope is classified first,
// a name read above its assignment in a function is still a local in both places.
void compile_id_op(compiler_t *comp, qstr qst, int op) {
    scope_t *scope = comp->scope_cur;
    if (comp->pass == OV_PASS_SCOPE) {
        id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT, nullptr);
        // Storing and deleting both bind. Only an implicit entry is changed, so a name already
        // declared global or nonlocal, or already a parameter, keeps its kind when it is assigned.
        if (op != ID_OP_LOAD && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            // An assignment binds the name here: a local of a function, a
            // name of a module or class namespace.
            id->kind = scope_is_function_like(scope->kind) ? ID_INFO_KIND_LOCAL : ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
        }
        return;
    }
    // A name without an entry is treated as an implicit global. Scopes are searched only for their
    // own names here, since closures were already resolved into FREE entries after the scope pass.
    id_info_t *id = scope_find(scope, qst);
    uint8_t kind = id != nullptr ? id->kind : (uint8_t)ID_INFO_KIND_GLOBAL_IMPLICIT;
    switch (kind) {
        case ID_INFO_KIND_LOCAL:
        case ID_INFO_KIND_CELL:
        case ID_INFO_KIND_FREE: {
            // A plain local is read straight from its slot. For a cell or free variable the slot
            // holds a cell, and the DEREF form goes through it to the value.
            int local_kind = kind == ID_INFO_KIND_LOCAL ? OV_EMIT_IDOP_LOCAL_FAST : OV_EMIT_IDOP_LOCAL_DEREF;
            if (op == ID_OP_LOAD) {
                EMIT_ARG(load_local, qst, id->local_num, local_kind);
            } else if (op == ID_OP_STORE) {
                EMIT_ARG(store_local, qst, id->local_num, local_kind);
            } else {
                EMIT_ARG(delete_local, qst, id->local_num, local_kind);
            }
            break;
        }
        default: {
            // Only a name declared global uses the GLOBAL_GLOBAL form. Names of a module or class
            // body use the NAME form, which is also how compile_scope stores __module__ and
            // __qualname__ into the class namespace.
            int global_kind =
                kind == ID_INFO_KIND_GLOBAL_EXPLICIT ? OV_EMIT_IDOP_GLOBAL_GLOBAL : OV_EMIT_IDOP_GLOBAL_NAME;
            if (op == ID_OP_LOAD) {
                EMIT_ARG(load_global, qst, global_kind);
            } else if (op == ID_OP_STORE) {
                EMIT_ARG(store_global, qst, global_kind);
            } else {
                EMIT_ARG(delete_global, qst, global_kind);
            }
            break;
        }
    }
}

void compile_load_id(compiler_t *comp, qstr qst) { compile_id_op(comp, qst, ID_OP_LOAD); }
void compile_store_id(compiler_t *comp, qstr qst) { compile_id_op(comp, qst, ID_OP_STORE); }
void compile_delete_id(compiler_t *comp, qstr qst) { compile_id_op(comp, qst, ID_OP_DELETE); }

qstr leaf_qstr(ov_parse_node_t pn) { return (qstr)ov_parse_node_leaf_arg(pn); }

// ---- tuples and conditions ----

void compile_generic_tuple(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // The items are pushed left to right and then collected, so they are all on the stack at once.
    // The same routine serves bare tuples, parenthesised ones and subscript lists such as x[a, b].
    size_t n = ov_parse_node_struct_num_nodes(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
    }
    EMIT_ARG(build, n, OV_EMIT_BUILD_TUPLE);
}

// Jumps to label when pn's truth equals jump_if.
void c_if_cond(compiler_t *comp, ov_parse_node_t pn, bool jump_if, ov_label_t label) {
    if (!compile_depth_ok(comp, pn)) {
        return;
    }
    // A constant condition leaves nothing on the stack and costs at most one unconditional jump.
    // This is how while True gets its closing jump without a test.
    if (ov_parse_node_is_const(pn)) {
        if (ov_parse_node_is_const_true(pn) == jump_if) {
            EMIT_ARG(jump, label);
        }
        return;
    }
    if (ov_parse_node_is_struct(pn)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
        unsigned kind = ov_parse_node_struct_kind(pns);
        size_t n = ov_parse_node_struct_num_nodes(pns);
        if (kind == RULE_or_test || kind == RULE_and_test) {
            // or with jump-if-true and and with jump-if-false jump on every
            // operand; the mixed cases skip past on the short-circuit value.
            bool same_sense = (kind == RULE_or_test) == jump_if;
            // For a or b with jump_if true, both operands jump to label when true. For a and b
            // with jump_if true, a jumps to label2 when false, b jumps to label when true, and
            // label2 lies just behind, so a false a falls out of the test without b being
            // evaluated.
            if (same_sense) {
                for (size_t i = 0; i < n; i++) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                ov_label_t label2 = comp_next_label(comp);
                for (size_t i = 0; i + 1 < n; i++) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, label2);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                EMIT_ARG(label_assign, label2);
            }
            return;
        }
        // The not is folded into the sense of the jump, so no NOT instruction is emitted; not not
        // x simply flips it twice.
        if (kind == RULE_not_test_2) {
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    EMIT_ARG(pop_jump_if, jump_if, label);
}

// ---- atom expressions (atom followed by trailers) ----

void compile_trailer_paren_helper(compiler_t *comp, ov_parse_node_t pn_arglist, bool is_method_call,
                                  size_t n_positional_extra);

// The first plain parameter of the current function (self for super()).
qstr first_param(scope_t *scope) {
    // Returns OV_QSTRnull only when the function has no parameter at all, which the caller turns
    // into a syntax error. It relies on parameters having been entered into id_info before the
    // body was compiled.
    qstr any = OV_QSTRnull;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        if (id->flags == ID_FLAG_IS_PARAM) {
            return id->qst;
        }
        if ((id->flags & ID_FLAG_IS_PARAM) && any == OV_QSTRnull) {
            any = id->qst;
        }
    }
    return any;
}

// Compiles the atom and the first n_trailers trailers.
void compile_atom_expr_prefix(compiler_t *comp, ov_parse_node_t pn_atom, ov_parse_node_t *trailers, size_t n_trailers) {
    size_t i = 0;
    // The special form needs the bare name super, called with no arguments, directly in a def.
    // With arguments, or inside a lambda or comprehension, super is compiled like any other name.
    if (ov_parse_node_is_id(pn_atom) && leaf_qstr(pn_atom) == OV_QSTR_super &&
        comp->scope_cur->kind == SCOPE_FUNCTION && n_trailers >= 1 &&
        ov_parse_node_is_struct_kind(trailers[0], RULE_trailer_paren) &&
        ov_parse_node_is_null(ov_parse_node_struct(trailers[0])->nodes[0])) {
        // super() takes the class from the __class__ cell and self from the
        // first parameter.
        qstr self = first_param(comp->scope_cur);
        if (self == OV_QSTRnull) {
            compile_syntax_error(comp, trailers[0], OV_COMPRESSED_ROM_TEXT("super() can't find self"));
            return;
        }
        // Loading __class__ here is what creates the closure: in the scope pass the name is
        // entered as unresolved, is then found in the enclosing class scope, and turns into a free
        // variable here and a cell there. compile_scope returns that cell from the class body.
        EMIT_ARG(load_global, OV_QSTR_super, OV_EMIT_IDOP_GLOBAL_GLOBAL);
        compile_load_id(comp, OV_QSTR___class__);
        compile_load_id(comp, self);
        // Needs three trailers: the empty call, .m and (args). super, __class__ and self are then
        // on the stack for LOAD_METHOD in its super form, and the trailing loop goes on at index
        // 3.
        if (n_trailers >= 3 && ov_parse_node_is_struct_kind(trailers[1], RULE_trailer_period) &&
            ov_parse_node_is_struct_kind(trailers[2], RULE_trailer_paren)) {
            // super().m(args): no bound method and no super object are made.
            EMIT_ARG(load_method, leaf_qstr(ov_parse_node_struct(trailers[1])->nodes[0]), true);
            compile_trailer_paren_helper(comp, ov_parse_node_struct(trailers[2])->nodes[0], true, 0);
            i = 3;
        } else {
            // Any other use, such as super().x or a stored super(), really calls super with the
            // class and self as its 2 arguments, and the remaining trailers work on the result.
            EMIT_ARG(call_function, 2, 0, 0);
            i = 1;
        }
    } else {
        compile_node(comp, pn_atom);
    }
    for (; i < n_trailers; i++) {
        // Looks one trailer ahead. a.b.c(x) loads b as an attribute, because a period follows it,
        // and only c as a method. The extra i++ below skips the argument list that was consumed
        // together with the name.
        if (i + 1 < n_trailers && ov_parse_node_is_struct_kind(trailers[i], RULE_trailer_period) &&
            ov_parse_node_is_struct_kind(trailers[i + 1], RULE_trailer_paren)) {
            // a.b(args) calls without making a bound method.
            EMIT_ARG(load_method, leaf_qstr(ov_parse_node_struct(trailers[i])->nodes[0]), false);
            compile_trailer_paren_helper(comp, ov_parse_node_struct(trailers[i + 1])->nodes[0], true, 0);
            i++;
        } else {
            compile_node(comp, trailers[i]);
        }
    }
}

// ---- assignment targets ----

void c_assign(compiler_t *comp, ov_parse_node_t pn, int kind);

// The last trailer decides what is assigned; everything before it is evaluated as an ordinary
// expression. A target ending in a call, like f() = 1, matches neither form and gets the error at
// the end.
void c_assign_atom_expr(compiler_t *comp, ov_parse_node_struct_t *pns, int kind) {
    ov_parse_node_t *trailers;
    size_t n = ov_parse_node_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    if (n == 0) {
        compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("can't assign to expression"));
        return;
    }
    ov_parse_node_t last = trailers[n - 1];
    if (ov_parse_node_is_struct_kind(last, RULE_trailer_bracket)) {
        if (kind == ASSIGN_AUG_STORE) {
            // The stack is (obj, index, result) after the operation. ROT_THREE turns it into
            // (result, obj, index), the order a plain store produces by evaluating the value
            // first. Nothing is compiled here, as the operands were kept by the load half.
            EMIT(rot_three);
            EMIT_ARG(subscr, OV_EMIT_SUBSCR_STORE);
            return;
        }
        compile_atom_expr_prefix(comp, pns->nodes[0], trailers, n - 1);
        compile_node(comp, ov_parse_node_struct(last)->nodes[0]);
        if (kind == ASSIGN_AUG_LOAD) {
            // Keeps one pair for the store half: (obj, index) becomes (obj, index, obj, index),
            // and the load replaces the upper pair by the old value.
            EMIT(dup_top_two);
            EMIT_ARG(subscr, OV_EMIT_SUBSCR_LOAD);
        } else {
            EMIT_ARG(subscr, OV_EMIT_SUBSCR_STORE);
        }
        return;
    }
    if (ov_parse_node_is_struct_kind(last, RULE_trailer_period)) {
        qstr attr = leaf_qstr(ov_parse_node_struct(last)->nodes[0]);
        if (kind == ASSIGN_AUG_STORE) {
            // The same idea with one operand: (obj, result) becomes (result, obj), which is how
            // STORE_ATTR finds them after an ordinary assignment.
            EMIT(rot_two);
            EMIT_ARG(attr, attr, OV_EMIT_ATTR_STORE);
            return;
        }
        compile_atom_expr_prefix(comp, pns->nodes[0], trailers, n - 1);
        if (kind == ASSIGN_AUG_LOAD) {
            EMIT(dup_top);
            EMIT_ARG(attr, attr, OV_EMIT_ATTR_LOAD);
        } else {
            EMIT_ARG(attr, attr, OV_EMIT_ATTR_STORE);
        }
        return;
    }
    compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("can't assign to expression"));
}

// Unpacks the value on the stack and assigns the parts to the targets from left to right. The
// first loop only looks for a starred target, because the unpacking instruction must be chosen
// before anything is stored. star_index equal to n means there is none.
void c_assign_tuple(compiler_t *comp, ov_parse_node_t pn_err, size_t n, ov_parse_node_t *nodes) {
    size_t star_index = n;
    for (size_t i = 0; i < n; i++) {
        if (ov_parse_node_is_struct_kind(nodes[i], RULE_star_expr)) {
            if (star_index != n) {
                compile_syntax_error(comp, nodes[i], OV_COMPRESSED_ROM_TEXT("multiple *x in assignment"));
                return;
            }
            star_index = i;
        }
    }
    if (star_index != n) {
        // For a, *b, c, d this is 4 - 1 - 1 = 2, with star_index 1. The starred target takes
        // whatever lies between the two sides.
        size_t after = n - star_index - 1;
        if (star_index > unpack_max_side || after > unpack_max_side) {
            compile_syntax_error(comp, pn_err,
                                 OV_COMPRESSED_ROM_TEXT("too many expressions in star-unpacking assignment"));
            return;
        }
        EMIT_ARG(unpack_ex, star_index, after);
    } else {
        EMIT_ARG(unpack_sequence, n);
    }
    for (size_t i = 0; i < n; i++) {
        // The star node is unwrapped here and its child assigned like a normal target. Passing the
        // node itself on would end in an error, as c_assign does not accept a star on its own.
        if (i == star_index) {
            c_assign(comp, ov_parse_node_struct(nodes[i])->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, nodes[i], ASSIGN_STORE);
        }
    }
}

bool is_comprehension(ov_parse_node_struct_t *pns) {
    // Counting children is not enough, since (a, b) also has two; the second child must be a
    // comp_for node.
    return ov_parse_node_struct_num_nodes(pns) == 2 && ov_parse_node_is_struct_kind(pns->nodes[1], RULE_comp_for);
}

// Assigns the value on top of the stack to a target, or runs one half of an augmented assignment.
// It recurses through nested targets like (a, (b, c)) = v, hence the depth check. A target that is
// not recognised falls through to the one error at the end.
void c_assign(compiler_t *comp, ov_parse_node_t pn, int kind) {
    if (!compile_depth_ok(comp, pn)) {
        return;
    }
    if (ov_parse_node_is_id(pn)) {
        if (kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, leaf_qstr(pn));
        } else {
            compile_store_id(comp, leaf_qstr(pn));
        }
        return;
    }
    if (ov_parse_node_is_struct(pn)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
        unsigned rule = ov_parse_node_struct_kind(pns);
        if (rule == RULE_atom_expr_normal) {
            c_assign_atom_expr(comp, pns, kind);
            return;
        }
        // Unpacking exists only for plain stores. With a, b += 1 this block is skipped and the
        // statement is rejected.
        if (kind == ASSIGN_STORE) {
            if (rule == RULE_testlist_star_expr || rule == RULE_exprlist) {
                c_assign_tuple(comp, pn, ov_parse_node_struct_num_nodes(pns), pns->nodes);
                return;
            }
            if (rule == RULE_atom_paren || rule == RULE_atom_bracket) {
                ov_parse_node_t child = pns->nodes[0];
                if (ov_parse_node_is_null(child)) {
                    c_assign_tuple(comp, pn, 0, nullptr); // () = x and [] = x unpack nothing
                    return;
                }
                if (ov_parse_node_is_struct_kind(child, RULE_testlist_comp)) {
                    ov_parse_node_struct_t *pns2 = ov_parse_node_struct(child);
                    // A comprehension in brackets is no target: it leaves these branches without
                    // returning and reaches the error below.
                    if (!is_comprehension(pns2)) {
                        c_assign_tuple(comp, pn, ov_parse_node_struct_num_nodes(pns2), pns2->nodes);
                        return;
                    }
                } else if (rule == RULE_atom_bracket) {
                    c_assign_tuple(comp, pn, 1, &pns->nodes[0]); // [x] = ... unpacks one
                    return;
                }
            }
        }
    }
    compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("can't assign to expression"));
}

// ---- functions, lambdas, classes ----

// Pushes the cells the new scope closes over and makes the function.
void close_over_variables_etc(compiler_t *comp, scope_t *this_scope, size_t n_pos_defaults, size_t n_kw_defaults,
                              ov_parse_node_t pn_err) {
    // Runs after the defaults are on the stack and pushes the cells on top of them. In the scope
    // pass the new scope is still empty, so no cell is found and a plain function is emitted;
    // later passes repeat the search with the names settled.
    this_scope->num_def_pos_args = (uint16_t)n_pos_defaults;
    if (n_kw_defaults > 0) {
        this_scope->scope_flags |= OV_SCOPE_FLAG_DEFKWARGS;
    }
    size_t nfree = 0;
    scope_t *cur = comp->scope_cur;
    // Names of the module scope live in the globals and need no cells, so a function defined there
    // is never made as a closure by this loop.
    if (cur->kind != SCOPE_MODULE) {
        // In the order of the enclosing scope, which is the order of the
        // new scope's leading free slots.
        for (size_t i = 0; i < cur->id_info_len; i++) {
            id_info_t *id = &cur->id_info[i];
            if (id->kind != ID_INFO_KIND_CELL && id->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < this_scope->id_info_len; j++) {
                id_info_t *id2 = &this_scope->id_info[j];
                // The entry is matched by name. LOCAL_FAST is used even though the variable is a
                // cell, because the inner function has to share the variable; the DEREF form would
                // hand over the value it has now and lose later assignments.
                if (id2->kind == ID_INFO_KIND_FREE && id2->qst == id->qst) {
                    // The cell itself, not its content.
                    EMIT_ARG(load_local, id->qst, id->local_num, OV_EMIT_IDOP_LOCAL_FAST);
                    nfree++;
                    break;
                }
            }
        }
    }
    if (nfree > closure_max_cells) {
        compile_syntax_error(comp, pn_err, OV_COMPRESSED_ROM_TEXT("too many closed-over variables"));
        return;
    }
    if (nfree > 0) {
        EMIT_ARG(make_closure, this_scope, nfree, n_pos_defaults, n_kw_defaults);
    } else {
        EMIT_ARG(make_function, this_scope, n_pos_defaults, n_kw_defaults);
    }
}

// Compiles one parameter's default, if it has one, in the enclosing scope. Names are not declared
// here; that happens in compile_scope_func_lambda_param when the function's own scope is compiled.
void compile_funcdef_lambdef_param(compiler_t *comp, ov_parse_node_t pn) {
    ov_parse_node_t pn_id = OV_PARSE_NODE_NULL;
    ov_parse_node_t pn_equal = OV_PARSE_NODE_NULL;
    if (ov_parse_node_is_id(pn)) {
        pn_id = pn;
    } else if (ov_parse_node_is_struct(pn)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
        unsigned kind = ov_parse_node_struct_kind(pns);
        if (kind == RULE_typedargslist_star || kind == RULE_varargslist_star) {
            comp->have_star = true;
            return;
        }
        if (kind == RULE_typedargslist_dbl_star || kind == RULE_varargslist_dbl_star) {
            return;
        }
        pn_id = pns->nodes[0];
        // In a def the default is the third child, in a lambda the second. The child that lies
        // between the name and the default of a def parameter is not compiled.
        pn_equal = kind == RULE_typedargslist_name ? pns->nodes[2] : pns->nodes[1];
    }
    if (ov_parse_node_is_null(pn_equal)) {
        // The order rule holds only before the star: def f(a=1, b) is refused, while def f(a=1, *,
        // b) is fine because b can only be passed by name.
        if (!comp->have_star && comp->num_default_params != 0) {
            compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("non-default argument follows default argument"));
        }
        return;
    }
    if (!comp->have_star) {
        // The value stays on the stack until the positional defaults are packed into a tuple,
        // either at the first keyword-only default or in compile_funcdef_lambdef.
        comp->num_default_params += 1;
        compile_node(comp, pn_equal);
        return;
    }
    comp->num_dict_params += 1;
    if (comp->num_dict_params == 1) {
        // The first keyword-only default: pack the positional defaults so
        // far and start the keyword defaults.
        if (comp->num_default_params > 0) {
            // For def f(a=1, b=2, *, c=3) the sequence is 1, 2, BUILD_TUPLE 2, BUILD_MAP 0, then
            // 3, "c", STORE_MAP. The tuple has to be closed first, as the map goes on the stack
            // above it.
            EMIT_ARG(build, comp->num_default_params, OV_EMIT_BUILD_TUPLE);
        } else {
            // Holds the place of the missing tuple, so that the function is made from the same two
            // slots whichever of them is in use.
            EMIT(load_null);
        }
        EMIT_ARG(build, 0, OV_EMIT_BUILD_MAP);
    }
    // STORE_MAP takes the value below the key, so the default is pushed before the name.
    compile_node(comp, pn_equal);
    EMIT_ARG(load_const_str, leaf_qstr(pn_id));
    EMIT(store_map);
}

// Emits the code that makes the function object and leaves it on the stack. The counters are
// restored before the error test, so an outer parameter list continues with its own numbers, as in
// def f(a=lambda x=1: x, b=2), where the outer count must still reach 2.
void compile_funcdef_lambdef(compiler_t *comp, scope_t *scope, ov_parse_node_t pn_params, unsigned pn_list_kind,
                             ov_parse_node_t pn_err) {
    // The parameter list may itself hold lambdas with defaults.
    uint16_t old_num_dict_params = comp->num_dict_params;
    uint16_t old_num_default_params = comp->num_default_params;
    bool old_have_star = comp->have_star;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    comp->have_star = false;
    apply_to_single_or_list(comp, pn_params, pn_list_kind, compile_funcdef_lambdef_param);
    size_t n_pos = comp->num_default_params;
    size_t n_kw = comp->num_dict_params;
    comp->num_dict_params = old_num_dict_params;
    comp->num_default_params = old_num_default_params;
    comp->have_star = old_have_star;
    if (comp->compile_error != OV_OBJ_NULL) {
        return;
    }
    // With positional defaults only, the tuple is built here and a null stands in for the map.
    // With keyword defaults both slots exist already, and without defaults neither is pushed.
    if (n_pos > 0 && n_kw == 0) {
        EMIT_ARG(build, n_pos, OV_EMIT_BUILD_TUPLE);
        EMIT(load_null);
    }
    close_over_variables_etc(comp, scope, n_pos, n_kw, pn_err);
}

// A spare child of the parse node holds the scope pointer: child 4 of a funcdef, 3 of a classdef,
// 2 of a lambda and 3 of a comp_for. The scope pass writes it and the later passes only read it,
// so a node must not be reached for the first time after that pass.
scope_t *node_scope(ov_parse_node_t pn) { return (scope_t *)pn; }

// Leaves the function on the stack and returns its name without storing it, so that
// compile_decorated can apply the decorators before the name is bound. The body is not compiled
// here but when the loops over the scope list reach the new scope.
qstr compile_funcdef_helper(compiler_t *comp, ov_parse_node_struct_t *pns, uint16_t emit_options) {
    if (comp->pass == OV_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_FUNCTION, (ov_parse_node_t)pns, emit_options);
        pns->nodes[4] = (ov_parse_node_t)s;
    }
    compile_funcdef_lambdef(comp, node_scope(pns->nodes[4]), pns->nodes[1], RULE_typedargslist,
                            (ov_parse_node_t)pns);
    return leaf_qstr(pns->nodes[0]);
}

// Builds the call __build_class__(body, name, bases...). The bases and keywords of the class go
// through the ordinary argument code, so class C(B) ends as a call with 3 positional arguments.
// The class object stays on the stack and its name is returned.
qstr compile_classdef_helper(compiler_t *comp, ov_parse_node_struct_t *pns, uint16_t emit_options) {
    if (comp->pass == OV_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_CLASS, (ov_parse_node_t)pns, emit_options);
        pns->nodes[3] = (ov_parse_node_t)s;
    }
    EMIT(load_build_class);
    close_over_variables_etc(comp, node_scope(pns->nodes[3]), 0, 0, (ov_parse_node_t)pns);
    qstr name = leaf_qstr(pns->nodes[0]);
    EMIT_ARG(load_const_str, name);
    ov_parse_node_t pn_args = pns->nodes[1];
    if (ov_parse_node_is_struct_kind(pn_args, RULE_classdef_2)) {
        pn_args = OV_PARSE_NODE_NULL; // class C(): no bases
    }
    // The body function and the name are the first two arguments.
    compile_trailer_paren_helper(comp, pn_args, false, 2);
    return name;
}

void compile_funcdef(compiler_t *comp, ov_parse_node_struct_t *pns) {
    qstr name = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

void compile_classdef(compiler_t *comp, ov_parse_node_struct_t *pns) {
    qstr name = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

// Can run only after compile_funcdef_helper, which creates the scope in the first pass. That is
// still in time: the body is compiled later, when the scope's turn comes, and finds the flags set.
void mark_async(ov_parse_node_struct_t *pns_funcdef) {
    scope_t *s = node_scope(pns_funcdef->nodes[4]);
    s->scope_flags |= OV_SCOPE_FLAG_GENERATOR | OV_SCOPE_FLAG_ASYNC;
}

// Like a def but with the scope in child 2 and no name to bind: the function object is the value
// of the expression.
void compile_lambdef(compiler_t *comp, ov_parse_node_struct_t *pns) {
    if (comp->pass == OV_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_LAMBDA, (ov_parse_node_t)pns, comp->scope_cur->emit_options);
        pns->nodes[2] = (ov_parse_node_t)s;
    }
    compile_funcdef_lambdef(comp, node_scope(pns->nodes[2]), pns->nodes[0], RULE_varargslist, (ov_parse_node_t)pns);
}

// Decorator expressions are evaluated from the top down and left on the stack, the function is
// pushed last, and the calls then run from the innermost out. For @a @b def f the stack is (a, b,
// f), giving b(f) and then a of that result.
void compile_decorated(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t *decorators;
    size_t n = ov_parse_node_extract_list(&pns->nodes[0], RULE_decorators, &decorators);
    uint16_t emit_options = comp->scope_cur->emit_options;
    size_t num_called = 0;
    for (size_t i = 0; i < n; i++) {
        ov_parse_node_struct_t *pns_dec = ov_parse_node_struct(decorators[i]);
        ov_parse_node_t *names;
        size_t n_names = ov_parse_node_extract_list(&pns_dec->nodes[0], RULE_dotted_name, &names);
        if (n_names == 2 && leaf_qstr(names[0]) == OV_QSTR_orvane) {
            // @orvane.X chooses the emitter and is not called.
            if (leaf_qstr(names[1]) != OV_QSTR_bytecode || !ov_parse_node_is_null(pns_dec->nodes[1])) {
                compile_syntax_error(comp, decorators[i], OV_COMPRESSED_ROM_TEXT("invalid orvane decorator"));
                return;
            }
            emit_options = OV_EMIT_OPT_BYTECODE;
            continue;
        }
        // Counts only the decorators that left a value on the stack. Those that select the emitter
        // are skipped above, and counting them would make the closing loop call too often.
        num_called++;
        compile_node(comp, names[0]);
        for (size_t j = 1; j < n_names; j++) {
            EMIT_ARG(attr, leaf_qstr(names[j]), OV_EMIT_ATTR_LOAD);
        }
        // @d(1) calls d first, and the result of that call is the decorator. For a bare @d this
        // child is null and d itself is used.
        if (!ov_parse_node_is_null(pns_dec->nodes[1])) {
            compile_trailer_paren_helper(comp, ov_parse_node_struct(pns_dec->nodes[1])->nodes[0], false, 0);
        }
    }
    ov_parse_node_struct_t *pns_body = ov_parse_node_struct(pns->nodes[1]);
    unsigned kind = ov_parse_node_struct_kind(pns_body);
    qstr name;
    if (kind == RULE_funcdef) {
        name = compile_funcdef_helper(comp, pns_body, emit_options);
    } else if (kind == RULE_classdef) {
        name = compile_classdef_helper(comp, pns_body, emit_options);
    } else {
        // async_funcdef: the funcdef is its only child.
        ov_parse_node_struct_t *pns_def = ov_parse_node_struct(pns_body->nodes[0]);
        name = compile_funcdef_helper(comp, pns_def, emit_options);
        mark_async(pns_def);
    }
    // One call with 1 argument per decorator: the function is on top and its decorator directly
    // beneath, and the result takes the place of both for the next round.
    for (size_t i = 0; i < num_called; i++) {
        EMIT_ARG(call_function, 1, 0, 0);
    }
    compile_store_id(comp, name);
}

// ---- simple statements ----

void c_del_stmt(compiler_t *comp, ov_parse_node_t pn) {
    // Deletion recurses through lists and brackets like assignment does, but there is no value on
    // the stack to unpack; every target is deleted by itself, left to right.
    if (!compile_depth_ok(comp, pn)) {
        return;
    }
    if (ov_parse_node_is_id(pn)) {
        compile_delete_id(comp, leaf_qstr(pn));
        return;
    }
    if (ov_parse_node_is_struct(pn)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
        unsigned rule = ov_parse_node_struct_kind(pns);
        if (rule == RULE_atom_expr_normal) {
            ov_parse_node_t *trailers;
            size_t n = ov_parse_node_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
            // With no trailers last is null and matches neither kind. Like del f(), which ends in
            // a call, such an expression falls through to the error at the end.
            ov_parse_node_t last = n > 0 ? trailers[n - 1] : OV_PARSE_NODE_NULL;
            if (ov_parse_node_is_struct_kind(last, RULE_trailer_bracket)) {
                compile_atom_expr_prefix(comp, pns->nodes[0], trailers, n - 1);
                compile_node(comp, ov_parse_node_struct(last)->nodes[0]);
                EMIT_ARG(subscr, OV_EMIT_SUBSCR_DELETE);
                return;
            }
            if (ov_parse_node_is_struct_kind(last, RULE_trailer_period)) {
                compile_atom_expr_prefix(comp, pns->nodes[0], trailers, n - 1);
                EMIT_ARG(attr, leaf_qstr(ov_parse_node_struct(last)->nodes[0]), OV_EMIT_ATTR_DELETE);
                return;
            }
        } else if (rule == RULE_exprlist) {
            size_t n = ov_parse_node_struct_num_nodes(pns);
            for (size_t i = 0; i < n; i++) {
                c_del_stmt(comp, pns->nodes[i]);
            }
            return;
        } else if ((rule == RULE_atom_paren || rule == RULE_atom_bracket) && !ov_parse_node_is_null(pns->nodes[0])) {
            ov_parse_node_t child = pns->nodes[0];
            if (ov_parse_node_is_struct_kind(child, RULE_testlist_comp)) {
                ov_parse_node_struct_t *pns2 = ov_parse_node_struct(child);
                // del (a, b) and del [a, b] delete their items one by one, while a comprehension
                // in brackets is refused. Empty brackets are excluded by the condition above and
                // are refused too.
                if (!is_comprehension(pns2)) {
                    size_t n = ov_parse_node_struct_num_nodes(pns2);
                    for (size_t i = 0; i < n; i++) {
                        c_del_stmt(comp, pns2->nodes[i]);
                    }
                    return;
                }
            } else if (rule == RULE_atom_bracket) {
                c_del_stmt(comp, child);
                return;
            }
        }
    }
    compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("can't delete expression"));
}

void compile_del_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) { c_del_stmt(comp, pns->nodes[0]); }

void compile_pass_stmt(compiler_t *, ov_parse_node_struct_t *) {}

void compile_break_cont_stmt(compiler_t *comp, ov_parse_node_struct_t *pns, bool is_break) {
    // Works for both statements, as they differ only in the label. Inside a function or class body
    // the labels start as OV_LABEL_NONE again, so a loop around the definition is not visible from
    // within it.
    ov_label_t label = is_break ? comp->break_label : comp->continue_label;
    if (label == OV_LABEL_NONE) {
        compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("'break'/'continue' outside loop"));
        return;
    }
    // The second operand is the number of exception blocks to leave on the way. For a break in a
    // try inside a while at the top of a function it is 1 - 0 = 1; for a loop that itself lies
    // inside the try it is 0.
    EMIT_ARG(unwind_jump, label, (size_t)(comp->cur_except_level - comp->break_continue_except_level));
}

void compile_break_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) { compile_break_cont_stmt(comp, pns, true); }
void compile_continue_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_break_cont_stmt(comp, pns, false);
}

void compile_return_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // Only a def allows return; module, class, lambda and comprehension scopes are refused by
    // their kind.
    if (comp->scope_cur->kind != SCOPE_FUNCTION) {
        compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("'return' outside function"));
        return;
    }
    if (ov_parse_node_is_null(pns->nodes[0])) {
        EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    EMIT(return_value);
}

void compile_yield_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    // A yield is an expression whose value is what the caller sends back in. As a statement it has
    // no use for that value, and leaving it would unbalance the stack.
    EMIT(pop_top);
}

void compile_raise_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t arg = pns->nodes[0];
    if (ov_parse_node_is_null(arg)) {
        // The operand is the number of values taken from the stack: 0 raises the current exception
        // again, 1 is raise X, and 2 is raise X from Y with X pushed first.
        EMIT_ARG(raise_varargs, 0);
    } else if (ov_parse_node_is_struct_kind(arg, RULE_raise_stmt_arg)) {
        ov_parse_node_struct_t *pns_arg = ov_parse_node_struct(arg);
        compile_node(comp, pns_arg->nodes[0]);
        compile_node(comp, pns_arg->nodes[1]);
        EMIT_ARG(raise_varargs, 2);
    } else {
        compile_node(comp, arg);
        EMIT_ARG(raise_varargs, 1);
    }
}

// The full dotted name "a.b.c" as one string; its first part in *q_base.
qstr dotted_name_qstr(compiler_t *comp, ov_parse_node_t pn, qstr *q_base) {
    if (ov_parse_node_is_id(pn)) {
        *q_base = leaf_qstr(pn);
        return *q_base;
    }
    ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
    size_t n = ov_parse_node_struct_num_nodes(pns);
    *q_base = leaf_qstr(pns->nodes[0]);
    // Starts with the number of dots: for a.bc.d it is 2, and the parts add 1 + 2 + 1, which makes
    // 6 characters.
    size_t len = n - 1;
    for (size_t i = 0; i < n; i++) {
        len += qstr_len(leaf_qstr(pns->nodes[i]));
    }
    // Must stay ahead of the copying loop, since the buffer holds qstr_max_len + 1 characters. The
    // first part is returned after the error so that the caller still has a valid name to go on
    // with until the error stops it.
    if (len > qstr_max_len) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("name too long"));
        return *q_base;
    }
    char buf[qstr_max_len + 1];
    size_t pos = 0;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            buf[pos++] = '.';
        }
        size_t part_len;
        const uint8_t *part = qstr_data(leaf_qstr(pns->nodes[i]), &part_len);
        memcpy(buf + pos, part, part_len);
        pos += part_len;
    }
    return qstr_from_strn(buf, pos);
}

void compile_dotted_as_name(compiler_t *comp, ov_parse_node_t pn) {
    // The level and the from-list are pushed in this order as the operands of IMPORT_NAME. Without
    // a from-list the import yields the outermost package, which is why import a.b.c binds a and
    // the "as" form has to walk down from it.
    EMIT_ARG(load_const_small_int, 0); // level
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE); // no from-list
    qstr q_base;
    if (ov_parse_node_is_struct_kind(pn, RULE_dotted_as_name)) {
        // import a.b.c as d binds d to the innermost module.
        ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
        EMIT_ARG(import, dotted_name_qstr(comp, pns->nodes[0], &q_base), OV_EMIT_IMPORT_NAME);
        // For import a.b.c as d the attributes b and c are loaded one after the other from a. An
        // undotted name is a leaf, and its module can be stored directly.
        if (ov_parse_node_is_struct(pns->nodes[0])) {
            ov_parse_node_struct_t *pns_name = ov_parse_node_struct(pns->nodes[0]);
            size_t n = ov_parse_node_struct_num_nodes(pns_name);
            for (size_t i = 1; i < n; i++) {
                EMIT_ARG(attr, leaf_qstr(pns_name->nodes[i]), OV_EMIT_ATTR_LOAD);
            }
        }
        compile_store_id(comp, leaf_qstr(pns->nodes[1]));
    } else {
        EMIT_ARG(import, dotted_name_qstr(comp, pn, &q_base), OV_EMIT_IMPORT_NAME);
        compile_store_id(comp, q_base);
    }
}

void compile_import_name(compiler_t *comp, ov_parse_node_struct_t *pns) {
    apply_to_single_or_list(comp, pns->nodes[0], RULE_dotted_as_names, compile_dotted_as_name);
}

// Counts the leading dots of a relative import. Three dots may arrive as one ellipsis token, so
// the tokens have to be weighed: an ellipsis followed by a period makes level 4.
size_t count_import_level(ov_parse_node_t pn) {
    if (ov_parse_node_is_token_kind(pn, OV_TOKEN_DEL_PERIOD)) {
        return 1;
    }
    if (ov_parse_node_is_token_kind(pn, OV_TOKEN_ELLIPSIS)) {
        return 3;
    }
    size_t level = 0;
    ov_parse_node_t *nodes;
    size_t n = ov_parse_node_extract_list(&pn, RULE_one_or_more_period_or_ellipsis, &nodes);
    for (size_t i = 0; i < n; i++) {
        level += ov_parse_node_is_token_kind(nodes[i], OV_TOKEN_ELLIPSIS) ? 3 : 1;
    }
    return level;
}

void compile_import_from(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t pn_source = pns->nodes[0];
    size_t level = 0;
    ov_parse_node_t pn_name = OV_PARSE_NODE_NULL;
    // Three shapes are told apart: dots alone (from . import x), dots with a name (from .a import
    // x), and a name alone, which has level 0.
    if (ov_parse_node_is_token(pn_source) || ov_parse_node_is_struct_kind(pn_source, RULE_one_or_more_period_or_ellipsis)) {
        level = count_import_level(pn_source);
    } else if (ov_parse_node_is_struct_kind(pn_source, RULE_import_from_2b)) {
        ov_parse_node_struct_t *pns_2b = ov_parse_node_struct(pn_source);
        level = count_import_level(pns_2b->nodes[0]);
        pn_name = pns_2b->nodes[1];
    } else {
        pn_name = pn_source;
    }
    qstr q_base;
    qstr module = ov_parse_node_is_null(pn_name) ? (qstr)OV_QSTR_ : dotted_name_qstr(comp, pn_name, &q_base);

    if (ov_parse_node_is_token_kind(pns->nodes[1], OV_TOKEN_OP_STAR)) {
        // The names are not known at compile time, so the star form is limited to the module
        // level, where lookups go by name. In a function the slots of the locals must be fixed
        // beforehand.
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("import * not at module level"));
            return;
        }
        EMIT_ARG(load_const_small_int, (ov_int_t)level);
        EMIT_ARG(load_const_str, OV_QSTR__star_);
        EMIT_ARG(build, 1, OV_EMIT_BUILD_TUPLE);
        EMIT_ARG(import, module, OV_EMIT_IMPORT_NAME);
        EMIT_ARG(import, OV_QSTRnull, OV_EMIT_IMPORT_STAR);
        return;
    }

    ov_parse_node_t *names;
    // The names are walked twice: first they are pushed as strings to form the from-list, and
    // after the import they are fetched one by one.
    size_t n = ov_parse_node_extract_list(&pns->nodes[1], RULE_import_as_names, &names);
    EMIT_ARG(load_const_small_int, (ov_int_t)level);
    for (size_t i = 0; i < n; i++) {
        EMIT_ARG(load_const_str, leaf_qstr(ov_parse_node_struct(names[i])->nodes[0]));
    }
    EMIT_ARG(build, n, OV_EMIT_BUILD_TUPLE);
    EMIT_ARG(import, module, OV_EMIT_IMPORT_NAME);
    for (size_t i = 0; i < n; i++) {
        ov_parse_node_struct_t *pns_name = ov_parse_node_struct(names[i]);
        qstr id = leaf_qstr(pns_name->nodes[0]);
        // IMPORT_FROM leaves the module on the stack beneath the value it fetches. The store takes
        // the value, so the module is there for the next name, and the pop after the loop removes
        // it.
        EMIT_ARG(import, id, OV_EMIT_IMPORT_FROM);
        compile_store_id(comp, ov_parse_node_is_null(pns_name->nodes[1]) ? id : leaf_qstr(pns_name->nodes[1]));
    }
    EMIT(pop_top);
}

void compile_declare_global(compiler_t *comp, ov_parse_node_t pn, qstr qst) {
    bool added;
    // A new entry starts as explicit, so the test below can only fail for a name already seen in
    // this scope as something else. Declaring the same name global twice is accepted.
    id_info_t *id = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_EXPLICIT, &added);
    if (!added && id->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("identifier redefined as global"));
        return;
    }
    id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    // The entry of the module scope, if there is one, is made explicit as well, so that the
    // module's own code reaches the variable by the same form of instruction.
    id_info_t *id_module = scope_find_global(comp->scope_cur, qst);
    if (id_module != nullptr) {
        id_module->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

void compile_declare_nonlocal(compiler_t *comp, ov_parse_node_t pn, qstr qst) {
    if (comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("can't declare nonlocal in outer code"));
        return;
    }
    bool added;
    id_info_t *id = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_IMPLICIT, &added);
    // A second nonlocal for the same name passes, because the first one has already turned the
    // entry into a free variable. Any other earlier use of the name in this scope is an error.
    if (!added && id->kind != ID_INFO_KIND_FREE) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("identifier redefined as nonlocal"));
        return;
    }
    // Set back to implicit so that the search through the enclosing scopes can decide it. If the
    // kind is still implicit afterwards, no enclosing function binds the name. The search works
    // here because the enclosing scope was fully classified before this one was visited.
    id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
    scope_check_to_close_over(comp->scope_cur, id);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("no binding for nonlocal found"));
    }
}

void compile_global_nonlocal_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // The declaration only changes the name table and emits nothing, so in later passes it would
    // have no work to do and would even find its own entries as conflicts.
    if (comp->pass != OV_PASS_SCOPE) {
        return;
    }
    bool is_global = ov_parse_node_struct_kind(pns) == RULE_global_stmt;
    ov_parse_node_t *names;
    size_t n = ov_parse_node_extract_list(&pns->nodes[0], RULE_name_list, &names);
    for (size_t i = 0; i < n; i++) {
        if (is_global) {
            compile_declare_global(comp, (ov_parse_node_t)pns, leaf_qstr(names[i]));
        } else {
            compile_declare_nonlocal(comp, (ov_parse_node_t)pns, leaf_qstr(names[i]));
        }
    }
}

void compile_assert_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // With optimisation on, the statement vanishes in all passes, so neither the condition nor the
    // message is compiled. The value must not change between the passes of one compilation, or
    // labels and code sizes would no longer agree.
    if (ov_lexer_get_optimise_value() != 0) {
        return;
    }
    ov_label_t l_ok = comp_next_label(comp);
    // Jumps over the raise when the condition holds, so the message is evaluated only on failure.
    // Without a message the exception class itself is raised, not an instance made here.
    c_if_cond(comp, pns->nodes[0], true, l_ok);
    EMIT_ARG(load_global, OV_QSTR_AssertionError, OV_EMIT_IDOP_GLOBAL_GLOBAL);
    if (!ov_parse_node_is_null(pns->nodes[1])) {
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(call_function, 1, 0, 0);
    }
    EMIT_ARG(raise_varargs, 1);
    EMIT_ARG(label_assign, l_ok);
}

// ---- compound statements ----

void compile_if_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // The label is drawn before the branches, although it is placed last. Branches with a constant
    // condition draw no label or return early, but they do so alike in each pass, which keeps the
    // numbering stable.
    ov_label_t l_end = comp_next_label(comp);
    ov_parse_node_t *elifs;
    size_t n_elif = ov_parse_node_extract_list(&pns->nodes[2], RULE_if_stmt_elif_list, &elifs);
    bool has_else = !ov_parse_node_is_null(pns->nodes[3]);

    // The if part, then each elif: a constant-false condition drops its
    // branch, a constant-true one drops all that follow.
    for (size_t i = 0; i <= n_elif; i++) {
        ov_parse_node_t cond;
        ov_parse_node_t body;
        if (i == 0) {
            cond = pns->nodes[0];
            body = pns->nodes[1];
        } else {
            ov_parse_node_struct_t *pns_elif = ov_parse_node_struct(elifs[i - 1]);
            cond = pns_elif->nodes[0];
            body = pns_elif->nodes[1];
        }
        // The dropped body is not compiled in the scope pass either, so a name bound nowhere else
        // is not entered as a local.
        if (ov_parse_node_is_const_false(cond)) {
            continue;
        }
        bool if_true = ov_parse_node_is_const_true(cond);
        ov_label_t l_fail = comp_next_label(comp);
        c_if_cond(comp, cond, false, l_fail);
        compile_node(comp, body);
        // Nothing after this branch can run, so the rest is left out. l_fail is never placed,
        // which is fine because a constant-true condition emits no jump to it.
        if (if_true) {
            EMIT_ARG(label_assign, l_end);
            return;
        }
        // The last branch of an if without else needs no jump, since l_fail and l_end fall on the
        // same spot.
        if (i < n_elif || has_else) {
            EMIT_ARG(jump, l_end);
        }
        EMIT_ARG(label_assign, l_fail);
    }
    compile_node(comp, pns->nodes[3]);
    EMIT_ARG(label_assign, l_end);
}

// Opens a loop: it saves the labels and level of the outer loop in local variables and installs
// new ones. As it declares variables it can be used once per function, and the matching END macro
// must stand in the same block. The saved level tells breaks how many exception blocks belong to
// this loop.
#define START_BREAK_CONTINUE_BLOCK                                                   \
    ov_label_t old_break_label = comp->break_label;                                  \
    ov_label_t old_continue_label = comp->continue_label;                            \
    uint16_t old_break_continue_except_level = comp->break_continue_except_level;    \
    ov_label_t break_label = comp_next_label(comp);                                  \
    ov_label_t continue_label = comp_next_label(comp);                               \
    comp->break_label = break_label;                                                 \
    comp->continue_label = continue_label;                                           \
    comp->break_continue_except_level = comp->cur_except_level;

// Restores the outer loop's state. The local break_label and continue_label stay usable
// afterwards, which the statements rely on to place break_label behind the else block.
#define END_BREAK_CONTINUE_BLOCK                                          \
    comp->break_label = old_break_label;                                  \
    comp->continue_label = old_continue_label;                            \
    comp->break_continue_except_level = old_break_continue_except_level;

void compile_while_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    START_BREAK_CONTINUE_BLOCK
    if (!ov_parse_node_is_const_false(pns->nodes[0])) {
        ov_label_t top_label = comp_next_label(comp);
        // The test sits at the bottom, so an iteration costs one jump, and the loop is entered by
        // jumping straight to the test. For a constant-true condition that entry jump is left out
        // and the closing test becomes a plain jump.
        if (!ov_parse_node_is_const_true(pns->nodes[0])) {
            EMIT_ARG(jump, continue_label);
        }
        EMIT_ARG(label_assign, top_label);
        compile_node(comp, pns->nodes[1]);
        EMIT_ARG(label_assign, continue_label);
        c_if_cond(comp, pns->nodes[0], true, top_label);
    }
    // break and continue in the else block belong to an outer loop.
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[2]);
    // Placed after the else block: break jumps here and skips it, while a condition that turns
    // false falls into it.
    EMIT_ARG(label_assign, break_label);
}

// A start or end that is no literal is checked once, as range() would, by
// a builtin that no identifier can name. (Not a constant: the object table
// of a compiled-module file holds plain values only.)
void compile_range_bound(compiler_t *comp, ov_parse_node_t pn) {
    EMIT_ARG(load_global, OV_QSTR__lt_range_bound_gt_, OV_EMIT_IDOP_GLOBAL_GLOBAL);
    compile_node(comp, pn);
    EMIT_ARG(call_function, 1, 0, 0);
}

// for x in range(start, end, step) without calling range: the counter (and
// the end when it is not a literal) live on the stack.
void compile_for_stmt_optimised_range(compiler_t *comp, ov_parse_node_t pn_var, ov_parse_node_t pn_start,
                                      ov_parse_node_t pn_end, ov_parse_node_t pn_step, ov_parse_node_t pn_body,
                                      ov_parse_node_t pn_else) {
    START_BREAK_CONTINUE_BLOCK
    ov_label_t top_label = comp_next_label(comp);
    ov_label_t entry_label = comp_next_label(comp);

    // A literal end is loaded afresh for every test. Any other end is evaluated once and kept
    // below the counter, which means it is evaluated before the start.
    bool end_on_stack = !ov_parse_node_is_small_int(pn_end);
    if (end_on_stack) {
        compile_range_bound(comp, pn_end);
    }
    if (ov_parse_node_is_small_int(pn_start)) {
        compile_node(comp, pn_start);
    } else {
        compile_range_bound(comp, pn_start);
    }
    // The first test comes before the first iteration, so for an empty range like range(3, 3) the
    // body does not run and the loop variable is not assigned.
    EMIT_ARG(jump, entry_label);
    EMIT_ARG(label_assign, top_label);
    // The loop variable gets a copy. Assigning to it in the body does not disturb the counter, and
    // after the loop it holds the last value used, not the one that failed the test.
    EMIT(dup_top);
    c_assign(comp, pn_var, ASSIGN_STORE);
    compile_node(comp, pn_body);
    // continue lands here, before the step is added, so the counter still advances.
    EMIT_ARG(label_assign, continue_label);
    compile_node(comp, pn_step);
    EMIT_ARG(binary_op, OV_BINARY_OP_INPLACE_ADD);
    EMIT_ARG(label_assign, entry_label);
    if (end_on_stack) {
        // Turns (end, i) into (end, i, end, i) and, with ROT_TWO, into (end, i, i, end), so that
        // the comparison reads i < end and leaves the lower pair for the next round.
        EMIT(dup_top_two);
        EMIT(rot_two);
    } else {
        EMIT(dup_top);
        compile_node(comp, pn_end);
    }
    // range(10, 0, -3) uses the > test: 10, 7, 4 and 1 pass, -2 does not. A step of 0 never gets
    // here, since compile_for_stmt leaves it to the general loop.
    bool step_positive = ov_parse_node_leaf_small_int(pn_step) >= 0;
    EMIT_ARG(binary_op, step_positive ? OV_BINARY_OP_LESS : OV_BINARY_OP_MORE);
    EMIT_ARG(pop_jump_if, true, top_label);
    END_BREAK_CONTINUE_BLOCK

    // The counter (and end) go before the else block, which may itself
    // break or continue an outer loop.
    ov_label_t end_label = 0;
    if (!ov_parse_node_is_null(pn_else)) {
        EMIT(pop_top);
        if (end_on_stack) {
            EMIT(pop_top);
        }
        compile_node(comp, pn_else);
        end_label = comp_next_label(comp);
        EMIT_ARG(jump, end_label);
        // The emitter counts the stack along the text of the code, and the else path has just
        // removed the loop's slots. A break arrives with them still in place, so the count is
        // raised by 1 or 2 again before break_label.
        EMIT_ARG(adjust_stack_size, 1 + (end_on_stack ? 1 : 0));
    }
    EMIT_ARG(label_assign, break_label);
    // Removes the counter for a break. Without an else block the normal end of the loop falls
    // through to here as well, so both ways share these pops.
    EMIT(pop_top);
    if (end_on_stack) {
        EMIT(pop_top);
    }
    if (!ov_parse_node_is_null(pn_else)) {
        EMIT_ARG(label_assign, end_label);
    }
}

bool is_plain_argument(ov_parse_node_t pn) {
    // An argument node covers k=v, a generator expression and :=, so a range call with one of
    // these is left to the general loop.
    return !ov_parse_node_is_struct_kind(pn, RULE_arglist_star) &&
           !ov_parse_node_is_struct_kind(pn, RULE_arglist_dbl_star) && !ov_parse_node_is_struct_kind(pn, RULE_argument);
}

void compile_for_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // The fast form is chosen by shape alone: a simple name as target, and an iterable that is
    // exactly the name range followed by one argument list. What range is bound to at run time
    // plays no part.
    if (ov_parse_node_is_id(pns->nodes[0]) && ov_parse_node_is_struct_kind(pns->nodes[1], RULE_atom_expr_normal)) {
        ov_parse_node_struct_t *pns_it = ov_parse_node_struct(pns->nodes[1]);
        if (ov_parse_node_is_id(pns_it->nodes[0]) && leaf_qstr(pns_it->nodes[0]) == OV_QSTR_range &&
            ov_parse_node_is_struct_kind(pns_it->nodes[1], RULE_trailer_paren)) {
            ov_parse_node_t pn_args = ov_parse_node_struct(pns_it->nodes[1])->nodes[0];
            ov_parse_node_t *args;
            size_t n = ov_parse_node_extract_list(&pn_args, RULE_arglist, &args);
            bool ok = n >= 1 && n <= 3;
            for (size_t i = 0; ok && i < n; i++) {
                ok = is_plain_argument(args[i]);
            }
            // The defaults for range(end). Being literals they let the start skip the bound check
            // and give the loop a known direction.
            ov_parse_node_t pn_start = ov_parse_node_make_small_int(0);
            ov_parse_node_t pn_step = ov_parse_node_make_small_int(1);
            ov_parse_node_t pn_end = OV_PARSE_NODE_NULL;
            if (ok) {
                if (n == 1) {
                    pn_end = args[0];
                } else {
                    pn_start = args[0];
                    pn_end = args[1];
                    if (n == 3) {
                        pn_step = args[2];
                        // The loop test depends on the sign of the step.
                        ok = ov_parse_node_is_small_int(pn_step) && ov_parse_node_leaf_small_int(pn_step) != 0;
                    }
                }
            }
            if (ok) {
                compile_for_stmt_optimised_range(comp, pns->nodes[0], pn_start, pn_end, pn_step, pns->nodes[2],
                                                 pns->nodes[3]);
                return;
            }
        }
    }

    // The general loop. The iterator occupies slots on the value stack for as long as the loop
    // runs. When it is exhausted FOR_ITER goes to pop_label and the else block follows; a break
    // carries the for flag, so the emitter knows the iterator has to be removed on that way out.
    START_BREAK_CONTINUE_BLOCK
    comp->break_label |= OV_EMIT_BREAK_FROM_FOR;
    ov_label_t pop_label = comp_next_label(comp);
    compile_node(comp, pns->nodes[1]);
    // The true argument asks for the iterator to be kept in place on the stack, as in
    // comprehensions, where it takes 4 slots.
    EMIT_ARG(get_iter, true);
    EMIT_ARG(label_assign, continue_label);
    EMIT_ARG(for_iter, pop_label);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(jump, continue_label);
    EMIT_ARG(label_assign, pop_label);
    EMIT(for_iter_end);
    END_BREAK_CONTINUE_BLOCK
    compile_node(comp, pns->nodes[3]);
    EMIT_ARG(label_assign, break_label);
}

// Lays out the body, then the handlers, then the else block. The body leaves its exception block
// before jumping to l_else, so an exception in the else block is not caught by these handlers. The
// level stays raised through the handlers, because a break inside one still has to leave this
// block.
void compile_try_except(compiler_t *comp, ov_parse_node_t pn_body, size_t n_except, ov_parse_node_t *pn_excepts,
                        ov_parse_node_t pn_else) {
    ov_label_t l_handler = comp_next_label(comp);
    ov_label_t l_else = comp_next_label(comp);

    compile_increase_except_level(comp, l_handler, OV_EMIT_SETUP_BLOCK_EXCEPT);
    compile_node(comp, pn_body);
    EMIT_ARG(pop_except_jump, l_else);

    // The exception is on the stack.
    EMIT_ARG(label_assign, l_handler);
    EMIT(start_except_handler);

    ov_label_t l_end = comp_next_label(comp);
    for (size_t i = 0; i < n_except; i++) {
        ov_parse_node_struct_t *pns_except = ov_parse_node_struct(pn_excepts[i]);
        qstr local = OV_QSTRnull;
        ov_label_t l_next = comp_next_label(comp);
        if (ov_parse_node_is_null(pns_except->nodes[0])) {
            // A bare except matches everything, so no jump to l_next is emitted for it and a later
            // handler could not be reached.
            if (i + 1 != n_except) {
                compile_syntax_error(comp, pn_excepts[i], OV_COMPRESSED_ROM_TEXT("default 'except' must be last"));
                compile_decrease_except_level(comp);
                return;
            }
        } else {
            ov_parse_node_t pn_exc = pns_except->nodes[0];
            if (ov_parse_node_is_struct_kind(pn_exc, RULE_try_stmt_as_name)) {
                ov_parse_node_struct_t *pns_as = ov_parse_node_struct(pn_exc);
                pn_exc = pns_as->nodes[0];
                local = leaf_qstr(pns_as->nodes[1]);
            }
            // The match uses up a copy. If it fails, the jump to l_next arrives with the exception
            // still on the stack for the next handler to test.
            EMIT(dup_top);
            compile_node(comp, pn_exc);
            EMIT_ARG(binary_op, OV_BINARY_OP_EXCEPTION_MATCH);
            EMIT_ARG(pop_jump_if, false, l_next);
        }

        if (local == OV_QSTRnull) {
            // Without a name the exception has no further use and is dropped before the handler's
            // body; with a name the store takes it instead.
            EMIT(pop_top);
            compile_node(comp, pns_except->nodes[1]);
        } else {
            // The name is unbound after the handler, also when it raises:
            // the body runs under a finally that clears and deletes it.
            compile_store_id(comp, local);
            ov_label_t l_finally = comp_next_label(comp);
            compile_increase_except_level(comp, l_finally, OV_EMIT_SETUP_BLOCK_FINALLY);
            compile_node(comp, pns_except->nodes[1]);
            // Reached only when the body ends normally: the None tells END_FINALLY that nothing is
            // pending. An exception or unwinding jump enters at l_finally with its own state in
            // that place.
            EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
            EMIT_ARG(label_assign, l_finally);
            // Room for a return value or unwind marker passing through.
            EMIT_ARG(adjust_stack_size, 1);
            // None is stored before the name is deleted so that the delete succeeds even if the
            // handler's body has already deleted the name itself.
            EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
            compile_store_id(comp, local);
            compile_delete_id(comp, local);
            EMIT_ARG(adjust_stack_size, -1);
            compile_decrease_except_level(comp);
        }
        // A handler that ran to its end leaves the block and skips both the other handlers and the
        // else block.
        EMIT_ARG(pop_except_jump, l_end);
        EMIT_ARG(label_assign, l_next);
        EMIT_ARG(adjust_stack_size, 1); // the exception is back for the next handler
    }

    // No handler matched: re-raise.
    compile_decrease_except_level(comp);
    EMIT(end_except_handler);

    EMIT_ARG(label_assign, l_else);
    compile_node(comp, pn_else);
    EMIT_ARG(label_assign, l_end);
}

// When there are except clauses the complete try, except and else construct is nested inside the
// finally block, so the finally body also runs for exceptions raised in a handler or in the else
// block.
void compile_try_finally(compiler_t *comp, ov_parse_node_t pn_body, size_t n_except, ov_parse_node_t *pn_excepts,
                         ov_parse_node_t pn_else, ov_parse_node_t pn_finally) {
    ov_label_t l_finally = comp_next_label(comp);
    compile_increase_except_level(comp, l_finally, OV_EMIT_SETUP_BLOCK_FINALLY);
    if (n_except == 0) {
        // Room for the state an unwind jump pushes on its way through.
        EMIT_ARG(adjust_stack_size, 3);
        compile_node(comp, pn_body);
        // Takes back the reservation. The call moves only the emitter's count and thereby the
        // maximum it records; no instruction is needed for it.
        EMIT_ARG(adjust_stack_size, -3);
    } else {
        compile_try_except(comp, pn_body, n_except, pn_excepts, pn_else);
    }
    // The normal way into the finally body. END_FINALLY, emitted when the level is lowered, looks
    // at this slot to decide whether to go on, raise again or continue a return or jump.
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(label_assign, l_finally);
    // A return value or jump marker takes one slot more than the None.
    EMIT_ARG(adjust_stack_size, 1);
    compile_node(comp, pn_finally);
    EMIT_ARG(adjust_stack_size, -1);
    compile_decrease_except_level(comp);
}

void compile_try_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // The second child has one of three forms: a finally alone, one or more except clauses alone,
    // or a node that groups the clauses with an optional else and an optional finally.
    ov_parse_node_t pn2 = pns->nodes[1];
    if (ov_parse_node_is_struct_kind(pn2, RULE_try_stmt_finally)) {
        compile_try_finally(comp, pns->nodes[0], 0, nullptr, OV_PARSE_NODE_NULL,
                            ov_parse_node_struct(pn2)->nodes[0]);
        return;
    }
    ov_parse_node_t pn_excepts = pn2;
    ov_parse_node_t pn_else = OV_PARSE_NODE_NULL;
    ov_parse_node_t pn_finally = OV_PARSE_NODE_NULL;
    if (ov_parse_node_is_struct_kind(pn2, RULE_try_stmt_except_and_more)) {
        ov_parse_node_struct_t *pns2 = ov_parse_node_struct(pn2);
        pn_excepts = pns2->nodes[0];
        pn_else = pns2->nodes[1];
        if (!ov_parse_node_is_null(pns2->nodes[2])) {
            pn_finally = ov_parse_node_struct(pns2->nodes[2])->nodes[0];
        }
    }
    ov_parse_node_t *excepts;
    size_t n = ov_parse_node_extract_list(&pn_excepts, RULE_try_stmt_except_list, &excepts);
    if (ov_parse_node_is_null(pn_finally)) {
        compile_try_except(comp, pns->nodes[0], n, excepts, pn_else);
    } else {
        compile_try_finally(comp, pns->nodes[0], n, excepts, pn_else, pn_finally);
    }
}

// Handles the first manager and recurses for the rest, so with a, b: body is compiled as with a:
// with b: body. The managers are left in reverse order. The recursion is one level per item, which
// is why the depth is checked here too.
void compile_with_stmt_helper(compiler_t *comp, size_t n, ov_parse_node_t *nodes, ov_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    if (!compile_depth_ok(comp, nodes[0])) {
        return;
    }
    ov_label_t l_end = comp_next_label(comp);
    if (ov_parse_node_is_struct_kind(nodes[0], RULE_with_item)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(nodes[0]);
        compile_node(comp, pns->nodes[0]);
        // The block is opened before the target is assigned, so an exception while assigning, as
        // in with a as (x, y), is already covered by the manager's exit. The assigned value is the
        // one the setup leaves on top.
        compile_increase_except_level(comp, l_end, OV_EMIT_SETUP_BLOCK_WITH);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        compile_increase_except_level(comp, l_end, OV_EMIT_SETUP_BLOCK_WITH);
        EMIT(pop_top);
    }
    compile_with_stmt_helper(comp, n - 1, nodes + 1, body);
    // Emitted with the block still open. It places the exit call for both ways in, the end of the
    // body and an exception, and the END_FINALLY that follows completes the unwinding.
    EMIT_ARG(with_cleanup, l_end);
    compile_decrease_except_level(comp);
}

void compile_with_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t *nodes;
    size_t n = ov_parse_node_extract_list(&pns->nodes[0], RULE_with_stmt_list, &nodes);
    compile_with_stmt_helper(comp, n, nodes, pns->nodes[1]);
}

// Calls obj.method() and awaits the result; the object is on the stack.
void compile_await_object_method(compiler_t *comp, qstr method) {
    // Takes the object and leaves the awaited result. The None pushed before the yield is the
    // first value sent to the iterator.
    EMIT_ARG(load_method, method, false);
    EMIT_ARG(call_method, 0, 0, 0);
    EMIT_ARG(get_iter, false);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(yield, OV_EMIT_YIELD_FROM);
}

void compile_async_for_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    START_BREAK_CONTINUE_BLOCK
    ov_label_t l_else = comp_next_label(comp);
    ov_label_t l_handler = comp_next_label(comp);
    ov_label_t l_body = comp_next_label(comp);
    ov_label_t l_reraise = comp_next_label(comp);

    // The asynchronous iterator stays on the stack as the lowest value of the loop, and every
    // round works on a copy of it.
    compile_node(comp, pns->nodes[1]);
    EMIT_ARG(load_method, OV_QSTR___aiter__, false);
    EMIT_ARG(call_method, 0, 0, 0);

    EMIT_ARG(label_assign, continue_label);
    // Each item: await it.__anext__(); StopAsyncIteration ends the loop.
    EMIT_ARG(setup_block, l_handler, OV_EMIT_SETUP_BLOCK_EXCEPT);
    comp->cur_except_level += 1;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
    // The method load uses up its object, so the iterator is duplicated first. Only fetching and
    // assigning the next item lie within the exception block.
    EMIT(dup_top);
    compile_await_object_method(comp, OV_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    // The block is left before the body starts. A StopAsyncIteration raised by the body itself
    // therefore passes on as an ordinary exception and does not end the loop.
    EMIT_ARG(pop_except_jump, l_body);

    EMIT_ARG(label_assign, l_handler);
    EMIT(start_except_handler);
    EMIT(dup_top);
    EMIT_ARG(load_global, OV_QSTR_StopAsyncIteration, OV_EMIT_IDOP_GLOBAL_GLOBAL);
    EMIT_ARG(binary_op, OV_BINARY_OP_EXCEPTION_MATCH);
    EMIT_ARG(pop_jump_if, false, l_reraise);
    // The exception was the end marker, so it is dropped and the loop is done. Other exceptions
    // take the jump to l_reraise with the exception still on the stack.
    EMIT(pop_top);
    EMIT_ARG(pop_except_jump, l_else);
    EMIT_ARG(label_assign, l_reraise);
    EMIT_ARG(adjust_stack_size, 1);
    // Lowered by hand only here, because the code up to this point belongs to the handler. The
    // body that follows is compiled at the level the loop started with, so break and continue in
    // it count their blocks correctly.
    comp->cur_except_level -= 1;
    EMIT(end_finally);
    EMIT(end_except_handler);

    EMIT_ARG(label_assign, l_body);
    compile_node(comp, pns->nodes[2]);
    EMIT_ARG(jump, continue_label);
    END_BREAK_CONTINUE_BLOCK

    EMIT_ARG(label_assign, l_else);
    compile_node(comp, pns->nodes[3]);
    EMIT_ARG(label_assign, break_label);
    EMIT(pop_top); // the asynchronous iterator
}

// One manager per call, the rest by recursion, as for the plain with statement. The awaits have to
// be written out as code, since no single instruction can suspend in the middle of a clean-up;
// that is why there are separate paths for leaving normally and for an exception.
void compile_async_with_stmt_helper(compiler_t *comp, size_t n, ov_parse_node_t *nodes, ov_parse_node_t body) {
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    if (!compile_depth_ok(comp, nodes[0])) {
        return;
    }
    ov_label_t l_body_done = comp_next_label(comp);
    ov_label_t l_finally = comp_next_label(comp);
    ov_label_t l_except = comp_next_label(comp);
    ov_label_t l_swallowed = comp_next_label(comp);
    ov_label_t l_reraise = comp_next_label(comp);
    ov_label_t l_reraise_now = comp_next_label(comp);
    ov_label_t l_end = comp_next_label(comp);

    // The context manager waits in a local of its own, which no source
    // name can reach: the handlers below find it there, and the value stack
    // holds nothing but what each handler is entered with.
    char name[16] = "(with";
    size_t len = 5;
    // Writes the depth in decimal without leading zeros: 0 gives "(with0)" and 12 gives
    // "(with12)". len > 5 means a digit has been written, so inner zeros, as in 105, are kept. At
    // most 5 digits are needed for a 16-bit depth, which makes 11 characters.
    for (unsigned d = comp->async_with_depth, div = 10000; div > 0; div /= 10) {
        if (d >= div || div == 1 || len > 5) {
            name[len++] = (char)('0' + (d / div) % 10);
        }
    }
    name[len++] = ')';
    // Nested statements differ in depth and so in name. Statements one after another share a name
    // and its slot, which is harmless because the first is finished by then.
    qstr q_manager = qstr_from_strn(name, len);
    if (ov_parse_node_is_struct_kind(nodes[0], RULE_with_item)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(nodes[0]);
        compile_node(comp, pns->nodes[0]);
        // One copy is used up by __aenter__, the other is stored in the hidden local for the exit
        // call.
        EMIT(dup_top);
        compile_await_object_method(comp, OV_QSTR___aenter__);
        c_assign(comp, pns->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, nodes[0]);
        EMIT(dup_top);
        compile_await_object_method(comp, OV_QSTR___aenter__);
        EMIT(pop_top);
    }
    compile_store_id(comp, q_manager);

    // A finally block for the ways out that do not raise (the end of the
    // body, a return, break or continue), and inside it an except block for
    // the exceptions of the body.
    compile_increase_except_level(comp, l_finally, OV_EMIT_SETUP_BLOCK_FINALLY);
    compile_increase_except_level(comp, l_except, OV_EMIT_SETUP_BLOCK_EXCEPT);
    EMIT_ARG(adjust_stack_size, 3); // room for an unwind jump's state
    comp->async_with_depth += 1;
    compile_async_with_stmt_helper(comp, n - 1, nodes + 1, body);
    comp->async_with_depth -= 1;
    EMIT_ARG(adjust_stack_size, -3);
    // Lowered before the jump because that jump leaves only the inner except block; the finally
    // block stays open. The jump goes to the very next instruction and is there just to close the
    // block.
    comp->cur_except_level -= 1;
    EMIT_ARG(pop_except_jump, l_body_done);
    EMIT_ARG(label_assign, l_body_done);
    // Marks a normal end and falls into the finally code, just as in compile_try_finally.
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);

    // Entered with None, or a return or jump passing through (one slot
    // more): await __aexit__(None, None, None), then END_FINALLY goes on.
    EMIT_ARG(label_assign, l_finally);
    EMIT_ARG(adjust_stack_size, 1);
    compile_load_id(comp, q_manager);
    EMIT_ARG(load_method, OV_QSTR___aexit__, false);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(call_method, 3, 0, 0);
    EMIT_ARG(get_iter, false);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(yield, OV_EMIT_YIELD_FROM);
    // The result of __aexit__ counts only when there is an exception to swallow, so on this path
    // it is discarded.
    EMIT(pop_top);
    EMIT_ARG(adjust_stack_size, -1);
    compile_decrease_except_level(comp);
    // Without this jump the normal path would run into the exception code below, which expects an
    // exception on the stack.
    EMIT_ARG(jump, l_end);

    // An exception from the body: await __aexit__(type(exc), exc, None).
    // This code lies after the finally handler, so an exception raised here
    // leaves both blocks. (exc) -> (exc, meth, self, type, exc, None)
    EMIT_ARG(label_assign, l_except);
    EMIT_ARG(adjust_stack_size, 1);
    // From (exc, exc) the method load gives (exc, exc, meth, self). Two ROT_THREE make it (exc,
    // meth, self, exc), and type() is then applied to a copy, so that the arguments end up as
    // type(exc), exc, None.
    EMIT(dup_top);
    compile_load_id(comp, q_manager);
    EMIT_ARG(load_method, OV_QSTR___aexit__, false);
    EMIT(rot_three);
    EMIT(rot_three);
    EMIT(dup_top);
    EMIT_ARG(load_global, OV_QSTR_type, OV_EMIT_IDOP_GLOBAL_GLOBAL);
    EMIT(rot_two);
    EMIT_ARG(call_function, 1, 0, 0);
    EMIT(rot_two);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(call_method, 3, 0, 0);
    EMIT_ARG(get_iter, false);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(yield, OV_EMIT_YIELD_FROM);
    EMIT_ARG(pop_jump_if, false, l_reraise);
    // A true result swallows the exception: leave both blocks.
    EMIT(pop_top);
    // This jump and the next one each go to the instruction right after them or to the end; their
    // purpose is to close one exception block apiece.
    EMIT_ARG(pop_except_jump, l_swallowed);
    EMIT_ARG(label_assign, l_swallowed);
    EMIT_ARG(pop_except_jump, l_end);
    // Else it goes on: leave the except block, and END_FINALLY leaves the
    // finally block and raises it.
    EMIT_ARG(label_assign, l_reraise);
    // The path that swallows the exception has popped it, but the jump to l_reraise came from
    // before that pop, so the emitter's count is corrected by one.
    EMIT_ARG(adjust_stack_size, 1);
    EMIT_ARG(pop_except_jump, l_reraise_now);
    EMIT_ARG(label_assign, l_reraise_now);
    // Emitted directly and not through compile_decrease_except_level, because cur_except_level was
    // already brought back to its starting value above.
    EMIT(end_finally);

    EMIT_ARG(label_assign, l_end);
    // Storing None releases the reference. Both the normal path and the swallowed exception come
    // through here.
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    compile_store_id(comp, q_manager); // the manager is not kept alive
}

void compile_async_with_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t *nodes;
    size_t n = ov_parse_node_extract_list(&pns->nodes[0], RULE_with_stmt_list, &nodes);
    compile_async_with_stmt_helper(comp, n, nodes, pns->nodes[1]);
}

void compile_async_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_struct_t *pns0 = ov_parse_node_struct(pns->nodes[0]);
    unsigned kind = ov_parse_node_struct_kind(pns0);
    if (kind == RULE_funcdef) {
        qstr name = compile_funcdef_helper(comp, pns0, comp->scope_cur->emit_options);
        // The order matters in the scope pass: the helper creates the scope that mark_async then
        // flags.
        mark_async(pns0);
        compile_store_id(comp, name);
        return;
    }
    // mark_async sets this flag on an async def before its body is compiled, so the check already
    // works in the scope pass.
    if (!(comp->scope_cur->scope_flags & OV_SCOPE_FLAG_GENERATOR)) {
        compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("async for/with outside async function"));
        return;
    }
    if (kind == RULE_for_stmt) {
        compile_async_for_stmt(comp, pns0);
    } else {
        compile_async_with_stmt(comp, pns0);
    }
}

void compile_expr_stmt(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t pn_lhs = pns->nodes[0];
    ov_parse_node_t pn_rhs = pns->nodes[1];
    if (ov_parse_node_is_null(pn_rhs)) {
        // The name is looked up as a normal global, so the printing function can be replaced. It
        // is pushed before the expression, since a call expects the function below its arguments.
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            // The prompt shows the value of a lone expression.
            EMIT_ARG(load_global, OV_QSTR___repl_print__, OV_EMIT_IDOP_GLOBAL_NAME);
            compile_node(comp, pn_lhs);
            EMIT_ARG(call_function, 1, 0, 0);
            EMIT(pop_top);
        } else if ((ov_parse_node_is_leaf(pn_lhs) && !ov_parse_node_is_id(pn_lhs)) ||
                   ov_parse_node_is_struct_kind(pn_lhs, RULE_const_object)) {
            // A constant statement does nothing.
        } else {
            compile_node(comp, pn_lhs);
            EMIT(pop_top);
        }
        return;
    }

    if (ov_parse_node_is_struct(pn_rhs)) {
        ov_parse_node_struct_t *pns1 = ov_parse_node_struct(pn_rhs);
        unsigned kind = ov_parse_node_struct_kind(pns1);
        if (kind == RULE_annassign) {
            if (ov_parse_node_is_null(pns1->nodes[1])) {
                // x: T binds nothing but makes x a local of a function.
                if (comp->pass == OV_PASS_SCOPE && ov_parse_node_is_id(pn_lhs) &&
                    scope_is_function_like(comp->scope_cur->kind)) {
                    id_info_t *id = scope_find_or_add_id(comp->scope_cur, leaf_qstr(pn_lhs),
                                                         ID_INFO_KIND_GLOBAL_IMPLICIT, nullptr);
                    // Only a name that is still undecided becomes a local. A parameter or a name
                    // declared global keeps its kind. In other scopes, and for targets that are
                    // not simple names, the bare annotation has no effect.
                    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                        id->kind = ID_INFO_KIND_LOCAL;
                    }
                }
            } else {
                // Only the value is compiled; the annotation itself, the first child, is not
                // evaluated.
                compile_node(comp, pns1->nodes[1]);
                c_assign(comp, pn_lhs, ASSIGN_STORE);
            }
            return;
        }
        if (kind == RULE_expr_stmt_augassign) {
            // x[i] += v runs as load with operands kept, value, operation, store. The right side
            // is evaluated after the old value has been read.
            c_assign(comp, pn_lhs, ASSIGN_AUG_LOAD);
            compile_node(comp, pns1->nodes[1]);
            unsigned tok = (unsigned)ov_parse_node_leaf_arg(pns1->nodes[0]);
            // Computes the operation from the token's distance to |=. This holds only while the
            // in-place operations and the assignment tokens are declared in the same order.
            EMIT_ARG(binary_op, (ov_binary_op_t)(OV_BINARY_OP_INPLACE_OR + (tok - OV_TOKEN_DEL_PIPE_EQUAL)));
            c_assign(comp, pn_lhs, ASSIGN_AUG_STORE);
            return;
        }
        if (kind == RULE_expr_stmt_assign_list) {
            // a = b = v: the last child is the value, the others targets.
            size_t n = ov_parse_node_struct_num_nodes(pns1);
            // For a = b = c = v the children are b, c and v, with a as pn_lhs. The value is
            // evaluated once and the targets are stored left to right.
            compile_node(comp, pns1->nodes[n - 1]);
            EMIT(dup_top);
            c_assign(comp, pn_lhs, ASSIGN_STORE);
            for (size_t i = 0; i + 1 < n; i++) {
                // The last target takes the original and not a copy, so three targets need two
                // duplicates and the stack ends up even.
                if (i + 2 < n) {
                    EMIT(dup_top);
                }
                c_assign(comp, pns1->nodes[i], ASSIGN_STORE);
            }
            return;
        }
    }

    // a, b = c, d swaps through the stack without building a tuple.
    if (ov_parse_node_is_struct_kind(pn_lhs, RULE_testlist_star_expr) &&
        ov_parse_node_is_struct_kind(pn_rhs, RULE_testlist_star_expr)) {
        ov_parse_node_struct_t *pns0 = ov_parse_node_struct(pn_lhs);
        ov_parse_node_struct_t *pns1 = ov_parse_node_struct(pn_rhs);
        // Limited to two plain items on either side; a starred item or another count takes the
        // general way through a tuple.
        if (ov_parse_node_struct_num_nodes(pns0) == 2 && ov_parse_node_struct_num_nodes(pns1) == 2 &&
            !ov_parse_node_is_struct_kind(pns0->nodes[0], RULE_star_expr) &&
            !ov_parse_node_is_struct_kind(pns0->nodes[1], RULE_star_expr) &&
            !ov_parse_node_is_struct_kind(pns1->nodes[0], RULE_star_expr) &&
            !ov_parse_node_is_struct_kind(pns1->nodes[1], RULE_star_expr)) {
            // Both values are computed before either store, so a, b = b, a works. The stack (c, d)
            // becomes (d, c); the first target takes c, the second d.
            compile_node(comp, pns1->nodes[0]);
            compile_node(comp, pns1->nodes[1]);
            EMIT(rot_two);
            c_assign(comp, pns0->nodes[0], ASSIGN_STORE);
            c_assign(comp, pns0->nodes[1], ASSIGN_STORE);
            return;
        }
    }
    compile_node(comp, pn_rhs);
    c_assign(comp, pn_lhs, ASSIGN_STORE);
}

// ---- expressions ----

void compile_test_if_expr(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_struct_t *pns_else = ov_parse_node_struct(pns->nodes[1]);
    ov_label_t l_fail = comp_next_label(comp);
    ov_label_t l_end = comp_next_label(comp);
    // The condition is compiled first although it stands in the middle of the text. In x if c else
    // y the x is child 0, and the second child holds c and y.
    c_if_cond(comp, pns_else->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(jump, l_end);
    EMIT_ARG(label_assign, l_fail);
    EMIT_ARG(adjust_stack_size, -1); // the value of the other branch is not on the stack
    compile_node(comp, pns_else->nodes[1]);
    EMIT_ARG(label_assign, l_end);
}

// Inside a comprehension the target binds in the nearest enclosing scope
// that is not a comprehension: as a global at module level (or where it is
// declared global), else as a free variable of that function.
void declare_comprehension_target(compiler_t *comp, ov_parse_node_t pn, qstr target) {
    scope_t *cur = comp->scope_cur;
    scope_t *s = cur->parent;
    // Comprehensions may be nested; the climb stops at the first scope of another kind. The module
    // scope ends it at the latest.
    while (scope_is_comprehension(s->kind)) {
        s = s->parent;
    }
    id_info_t *id = scope_find_or_add_id(cur, target, ID_INFO_KIND_GLOBAL_IMPLICIT, nullptr);
    // [x := 1 for x in y] is refused: the loop target has been assigned, and so entered as a
    // local, before the element is compiled.
    if (id->kind == ID_INFO_KIND_LOCAL || id->kind == ID_INFO_KIND_CELL) {
        // The comprehension's own variable.
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("can't assign to expression"));
        return;
    }
    id_info_t *id_outer = scope_find(s, target);
    if (s->kind == SCOPE_MODULE || (id_outer != nullptr && id_outer->kind == ID_INFO_KIND_GLOBAL_EXPLICIT)) {
        id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        return;
    }
    if (scope_is_function_like(s->kind)) {
        // Makes sure the enclosing function really has the variable. If the function only read the
        // name so far, its entry is still implicit and becomes a local now; a parameter, cell or
        // free variable is left as it is.
        id_outer = scope_find_or_add_id(s, target, ID_INFO_KIND_LOCAL, nullptr);
        if (id_outer->kind == ID_INFO_KIND_GLOBAL_IMPLICIT || id_outer->kind == ID_INFO_KIND_UNDECIDED) {
            id_outer->kind = ID_INFO_KIND_LOCAL;
        }
    }
    // The same search as for nonlocal: the entry is reset, and whatever the enclosing scopes offer
    // turns it into a free variable or leaves it implicit, which is an error here.
    id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
    scope_check_to_close_over(cur, id);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("no binding for nonlocal found"));
    }
}

void compile_namedexpr_helper(compiler_t *comp, ov_parse_node_t pn_name, ov_parse_node_t pn_expr) {
    if (!ov_parse_node_is_id(pn_name)) {
        compile_syntax_error(comp, pn_name, OV_COMPRESSED_ROM_TEXT("can't assign to expression"));
        return;
    }
    qstr target = leaf_qstr(pn_name);
    if (comp->pass == OV_PASS_SCOPE && scope_is_comprehension(comp->scope_cur->kind)) {
        // Before the value, so that the value sees the same binding.
        declare_comprehension_target(comp, pn_name, target);
    }
    compile_node(comp, pn_expr);
    // The store takes one copy and the other stays as the value of the expression.
    EMIT(dup_top);
    compile_store_id(comp, target);
}

void compile_namedexpr(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

void compile_or_and_test(compiler_t *comp, ov_parse_node_struct_t *pns) {
    bool cond = ov_parse_node_struct_kind(pns) == RULE_or_test;
    ov_label_t l_end = comp_next_label(comp);
    size_t n = ov_parse_node_struct_num_nodes(pns);
    for (size_t i = 0; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        if (i + 1 < n) {
            // The deciding operand stays on the stack as the result; otherwise it is popped and
            // the next one is evaluated. So 0 or 5 gives 5 and 0 and 5 gives 0, without conversion
            // to a truth value.
            EMIT_ARG(jump_if_or_pop, cond, l_end);
        }
    }
    EMIT_ARG(label_assign, l_end);
}

void compile_not_test_2(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(unary_op, OV_UNARY_OP_NOT);
}

void compile_comparison_op(compiler_t *comp, ov_parse_node_t pn_op) {
    ov_binary_op_t op;
    if (ov_parse_node_is_token(pn_op)) {
        unsigned tok = (unsigned)ov_parse_node_leaf_arg(pn_op);
        // The comparison tokens follow one another in the order of the operations, so the distance
        // from < gives the operation. The keyword in lies outside that run and is handled by
        // itself.
        op = tok == OV_TOKEN_KW_IN ? OV_BINARY_OP_IN : (ov_binary_op_t)(OV_BINARY_OP_LESS + (tok - OV_TOKEN_OP_LESS));
    } else if (ov_parse_node_is_struct_kind(pn_op, RULE_comp_op_not_in)) {
        op = OV_BINARY_OP_NOT_IN;
    } else {
        // comp_op_is: a null child is "is", a comp_op_is_not child "is not".
        op = ov_parse_node_is_null(ov_parse_node_struct(pn_op)->nodes[0]) ? OV_BINARY_OP_IS : OV_BINARY_OP_IS_NOT;
    }
    EMIT_ARG(binary_op, op);
}

void compile_comparison(compiler_t *comp, ov_parse_node_struct_t *pns) {
    size_t n = ov_parse_node_struct_num_nodes(pns);
    compile_node(comp, pns->nodes[0]);
    // Operands and operators alternate: a < b has 3 children and needs no short circuit, a < b < c
    // has 5.
    bool multi = n > 3;
    ov_label_t l_fail = multi ? comp_next_label(comp) : 0;
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        if (i + 2 < n) {
            // a < b < c: b is kept for the next comparison.
            EMIT(dup_top);
            EMIT(rot_three);
        }
        compile_comparison_op(comp, pns->nodes[i]);
        if (i + 2 < n) {
            // After DUP_TOP and ROT_THREE the stack (a, b) is (b, a, b), and the comparison leaves
            // (b, r). A false r jumps to l_fail with both slots; a true one is popped and b is the
            // left side of the next comparison.
            EMIT_ARG(jump_if_or_pop, false, l_fail);
        }
    }
    if (multi) {
        ov_label_t l_end = comp_next_label(comp);
        // Reached only if no earlier comparison failed. The last result stands alone on the stack,
        // so the clean-up at l_fail has to be skipped.
        EMIT_ARG(jump, l_end);
        EMIT_ARG(label_assign, l_fail);
        EMIT_ARG(adjust_stack_size, 1);
        // On the failing path the stack is (b, r); swapping and popping removes the kept operand
        // and leaves r, so both paths end with one value.
        EMIT(rot_two);
        EMIT(pop_top);
        EMIT_ARG(label_assign, l_end);
    }
}

void compile_star_expr(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // Legal stars never get here: assignment targets and call arguments look at the node
    // themselves and compile its child.
    compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("*x must be assignment target"));
}

void compile_binary_op_chain(compiler_t *comp, ov_parse_node_struct_t *pns) {
    unsigned kind = ov_parse_node_struct_kind(pns);
    ov_binary_op_t op = kind == RULE_expr       ? OV_BINARY_OP_OR
                        : kind == RULE_xor_expr ? OV_BINARY_OP_XOR
                                                : OV_BINARY_OP_AND;
    size_t n = ov_parse_node_struct_num_nodes(pns);
    // Folds from the left, so a | b | c is (a | b) | c and no more than two operands of the chain
    // are on the stack at a time.
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i < n; i++) {
        compile_node(comp, pns->nodes[i]);
        EMIT_ARG(binary_op, op);
    }
}

void compile_term(compiler_t *comp, ov_parse_node_struct_t *pns) {
    size_t n = ov_parse_node_struct_num_nodes(pns);
    compile_node(comp, pns->nodes[0]);
    // Children alternate between operands and operator tokens, so a - b + c has 5 and is computed
    // as (a - b) + c. The three rules for shifts, sums and products share this function because
    // their tokens and operations form one run in the same order.
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        unsigned tok = (unsigned)ov_parse_node_leaf_arg(pns->nodes[i]);
        EMIT_ARG(binary_op, (ov_binary_op_t)(OV_BINARY_OP_LSHIFT + (tok - OV_TOKEN_OP_DBL_LESS)));
    }
}

void compile_factor_2(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // The operand is the second child; the operator token comes first in the source but can only
    // act once the operand is on the stack.
    compile_node(comp, pns->nodes[1]);
    unsigned tok = (unsigned)ov_parse_node_leaf_arg(pns->nodes[0]);
    EMIT_ARG(unary_op, tok == OV_TOKEN_OP_PLUS    ? OV_UNARY_OP_POSITIVE
                       : tok == OV_TOKEN_OP_MINUS ? OV_UNARY_OP_NEGATIVE
                                                  : OV_UNARY_OP_INVERT);
}

void compile_power(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    compile_node(comp, pns->nodes[1]);
    EMIT_ARG(binary_op, OV_BINARY_OP_POWER);
}

void compile_comprehension(compiler_t *comp, ov_parse_node_struct_t *pns, scope_kind_t kind);

// Pushes the arguments and emits the call. The stack gets the positional values, then the keyword
// arguments as key and value pairs, then the star bitmap if there is one. The callable, and for a
// method its self slot, must be on the stack already, as must the n_positional_extra values.
void compile_trailer_paren_helper(compiler_t *comp, ov_parse_node_t pn_arglist, bool is_method_call,
                                  size_t n_positional_extra) {
    ov_parse_node_t *args;
    size_t n_args = ov_parse_node_extract_list(&pn_arglist, RULE_arglist, &args);
    size_t n_positional = n_positional_extra;
    size_t n_keyword = 0;
    unsigned star_flags = 0;
    ov_uint_t star_bitmap = 0;
    bool seen_dbl_star = false;

    for (size_t i = 0; i < n_args; i++) {
        ov_parse_node_t pn = args[i];
        bool positional = true;
        if (ov_parse_node_is_struct_kind(pn, RULE_arglist_star)) {
            if (seen_dbl_star) {
                compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("* arg after **"));
                return;
            }
            if (n_keyword > 0) {
                // Positional values must all precede the keyword pairs.
                compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("positional arg after keyword arg"));
                return;
            }
            // Plain arguments are not limited by this, only the position of a starred one, because
            // it needs its own bit. 30 plain arguments followed by *x put x at position 30 and are
            // refused.
            if (n_positional > star_bitmap_max_pos) {
                compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("too many args"));
                return;
            }
            star_flags |= OV_EMIT_STAR_FLAG_SINGLE;
            // Marks which positional values have to be expanded at run time. f(a, *b, c, *d) sets
            // bits 1 and 3, which is 2 + 8 = 10. In class C(*bases) the first base has position 2,
            // as the body and the name come before it.
            star_bitmap |= (ov_uint_t)1 << n_positional;
            compile_node(comp, ov_parse_node_struct(pn)->nodes[0]);
            n_positional++;
            continue;
        }
        if (ov_parse_node_is_struct_kind(pn, RULE_arglist_dbl_star)) {
            seen_dbl_star = true;
            star_flags |= OV_EMIT_STAR_FLAG_DOUBLE;
            // The null takes the place of the key and marks the pair as a mapping to be expanded.
            // The pair counts as one keyword argument however many entries it holds.
            EMIT(load_null);
            compile_node(comp, ov_parse_node_struct(pn)->nodes[0]);
            n_keyword++;
            continue;
        }
        if (ov_parse_node_is_struct_kind(pn, RULE_argument)) {
            ov_parse_node_struct_t *pns_arg = ov_parse_node_struct(pn);
            ov_parse_node_t pn2 = pns_arg->nodes[1];
            if (ov_parse_node_is_struct_kind(pn2, RULE_comp_for)) {
                // f(x for x in y): a generator expression argument.
                if (n_keyword > 0) {
                    // Clearing positional sends the argument to the error at the end of the loop,
                    // as nothing positional may follow a keyword.
                    positional = false;
                } else {
                    compile_comprehension(comp, pns_arg, SCOPE_GEN_EXPR);
                    n_positional++;
                    continue;
                }
            } else if (ov_parse_node_is_struct_kind(pn2, RULE_argument_3)) {
                if (n_keyword > 0) {
                    positional = false;
                } else {
                    compile_namedexpr_helper(comp, pns_arg->nodes[0], ov_parse_node_struct(pn2)->nodes[0]);
                    n_positional++;
                    continue;
                }
            } else {
                // k=v
                if (!ov_parse_node_is_id(pns_arg->nodes[0])) {
                    compile_syntax_error(comp, pns_arg->nodes[0],
                                         OV_COMPRESSED_ROM_TEXT("LHS of keyword arg must be an id"));
                    return;
                }
                // The name is pushed before its value, the other way round from STORE_MAP. The
                // value is an ordinary expression of the calling scope.
                EMIT_ARG(load_const_str, leaf_qstr(pns_arg->nodes[0]));
                compile_node(comp, pn2);
                n_keyword++;
                continue;
            }
        }
        if (positional && n_keyword == 0) {
            compile_node(comp, pn);
            n_positional++;
            continue;
        }
        compile_syntax_error(comp, pn,
                             seen_dbl_star ? OV_COMPRESSED_ROM_TEXT("positional arg after **")
                                           : OV_COMPRESSED_ROM_TEXT("positional arg after keyword arg"));
        return;
    }

    // Both counts include the starred entries as one each, because they describe what is on the
    // stack and not what the callee finally receives.
    if (n_positional > call_max_args || n_keyword > call_max_args) {
        compile_syntax_error(comp, n_args > 0 ? args[0] : pn_arglist, OV_COMPRESSED_ROM_TEXT("too many args"));
        return;
    }
    if (star_flags != 0) {
        // Pushed last, so it lies on top. With only ** arguments it is 0 but still present, since
        // the call looks for it whenever a star flag is set.
        EMIT_ARG(load_const_small_int, (ov_int_t)star_bitmap);
    }
    if (is_method_call) {
        EMIT_ARG(call_method, n_positional, n_keyword, star_flags);
    } else {
        EMIT_ARG(call_function, n_positional, n_keyword, star_flags);
    }
}

void compile_atom_expr_normal(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // OrderedDict({...}) is compiled as an ordinary call: the name may be
    // bound to anything at run time.
    ov_parse_node_t *trailers;
    size_t n = ov_parse_node_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    compile_atom_expr_prefix(comp, pns->nodes[0], trailers, n);
}

void compile_atom_expr_await(compiler_t *comp, ov_parse_node_struct_t *pns) {
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("'await' outside function"));
        return;
    }
    ov_parse_node_t *trailers;
    size_t n = ov_parse_node_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    compile_atom_expr_prefix(comp, pns->nodes[0], trailers, n);
    // Unlike iteration this asks the object for __await__ and delegates to what it returns. The
    // value left on the stack is the result of the await expression.
    EMIT_ARG(load_method, OV_QSTR___await__, false);
    EMIT_ARG(call_method, 0, 0, 0);
    EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    EMIT_ARG(yield, OV_EMIT_YIELD_FROM);
}

void compile_trailer_paren(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

void compile_trailer_bracket(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_node(comp, pns->nodes[0]);
    EMIT_ARG(subscr, OV_EMIT_SUBSCR_LOAD);
}

void compile_trailer_period(compiler_t *comp, ov_parse_node_struct_t *pns) {
    EMIT_ARG(attr, leaf_qstr(pns->nodes[0]), OV_EMIT_ATTR_LOAD);
}

// x[a:b:c] in its forms; missing parts are None.
void compile_subscript(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t pn = (ov_parse_node_t)pns;
    // A subscript_2 has a start expression and wraps a subscript_3; otherwise the node is the
    // subscript_3 itself and the start is None. From here on pn is the subscript_3, so the rest is
    // shared by both forms.
    if (ov_parse_node_struct_kind(pns) == RULE_subscript_2) {
        compile_node(comp, pns->nodes[0]); // start
        pn = pns->nodes[1];                // a subscript_3
    } else {
        EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
    }
    ov_parse_node_t pn_tail = ov_parse_node_struct(pn)->nodes[0];
    if (ov_parse_node_is_null(pn_tail)) {
        EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE); // [x:]
        EMIT_ARG(build, 2, OV_EMIT_BUILD_SLICE);
    } else if (ov_parse_node_is_struct_kind(pn_tail, RULE_subscript_3c)) {
        // [x::step]
        EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
        ov_parse_node_t pn_step = ov_parse_node_struct(pn_tail)->nodes[0];
        // x[a::] has an empty step and is built as a two-part slice, just like x[a:].
        if (ov_parse_node_is_null(pn_step)) {
            EMIT_ARG(build, 2, OV_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, pn_step);
            EMIT_ARG(build, 3, OV_EMIT_BUILD_SLICE);
        }
    } else if (ov_parse_node_is_struct_kind(pn_tail, RULE_subscript_3d)) {
        // [x:stop:step]
        ov_parse_node_struct_t *pns_3d = ov_parse_node_struct(pn_tail);
        compile_node(comp, pns_3d->nodes[0]);
        ov_parse_node_t pn_step = ov_parse_node_struct(pns_3d->nodes[1])->nodes[0];
        if (ov_parse_node_is_null(pn_step)) {
            EMIT_ARG(build, 2, OV_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, pn_step);
            EMIT_ARG(build, 3, OV_EMIT_BUILD_SLICE);
        }
    } else {
        compile_node(comp, pn_tail); // [x:stop]
        EMIT_ARG(build, 2, OV_EMIT_BUILD_SLICE);
    }
}

// A comprehension is compiled as a function with one parameter that is made and called on the
// spot. This part emits the making and the call; the loop itself is emitted when compile_scope
// reaches the new scope.
void compile_comprehension(compiler_t *comp, ov_parse_node_struct_t *pns, scope_kind_t kind) {
    ov_parse_node_struct_t *pns_comp_for = ov_parse_node_struct(pns->nodes[1]);
    if (comp->pass == OV_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, kind, (ov_parse_node_t)pns, comp->scope_cur->emit_options);
        pns_comp_for->nodes[3] = (ov_parse_node_t)s;
    }
    scope_t *this_scope = node_scope(pns_comp_for->nodes[3]);
    close_over_variables_etc(comp, this_scope, 0, 0, (ov_parse_node_t)pns);
    // The outermost iterable is evaluated in the enclosing scope.
    compile_node(comp, pns_comp_for->nodes[1]);
    if (kind == SCOPE_GEN_EXPR) {
        // A generator expression does not start running when it is called, so the iterator is
        // taken here: a value that cannot be iterated is reported where the expression stands. The
        // other kinds take the iterator inside their own scope.
        EMIT_ARG(get_iter, false);
    }
    EMIT_ARG(call_function, 1, 0, 0);
}

void compile_atom_paren(compiler_t *comp, ov_parse_node_struct_t *pns) {
    if (ov_parse_node_is_null(pns->nodes[0])) {
        EMIT_ARG(build, 0, OV_EMIT_BUILD_TUPLE);
        return;
    }
    // Brackets that remain as a node hold either a comprehension or a list of items; the one-item
    // tuple (a,) is a list too and takes the tuple branch.
    ov_parse_node_struct_t *pns2 = ov_parse_node_struct(pns->nodes[0]);
    if (is_comprehension(pns2)) {
        compile_comprehension(comp, pns2, SCOPE_GEN_EXPR);
    } else {
        compile_generic_tuple(comp, pns2);
    }
}

void compile_atom_bracket(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t pn = pns->nodes[0];
    if (ov_parse_node_is_null(pn)) {
        EMIT_ARG(build, 0, OV_EMIT_BUILD_LIST);
    } else if (ov_parse_node_is_struct_kind(pn, RULE_testlist_comp)) {
        // In [a, b] the items are all pushed before the list is built. A lone item has no list
        // node around it and is handled in the last branch.
        ov_parse_node_struct_t *pns2 = ov_parse_node_struct(pn);
        if (is_comprehension(pns2)) {
            compile_comprehension(comp, pns2, SCOPE_LIST_COMP);
        } else {
            size_t n = ov_parse_node_struct_num_nodes(pns2);
            for (size_t i = 0; i < n; i++) {
                compile_node(comp, pns2->nodes[i]);
            }
            EMIT_ARG(build, n, OV_EMIT_BUILD_LIST);
        }
    } else {
        compile_node(comp, pn);
        EMIT_ARG(build, 1, OV_EMIT_BUILD_LIST);
    }
}

void compile_atom_brace(compiler_t *comp, ov_parse_node_struct_t *pns) {
    ov_parse_node_t pn = pns->nodes[0];
    if (ov_parse_node_is_null(pn)) {
        EMIT_ARG(build, 0, OV_EMIT_BUILD_MAP);
        return;
    }
    if (ov_parse_node_is_struct_kind(pn, RULE_dictorsetmaker_item)) {
        ov_parse_node_struct_t *pns_item = ov_parse_node_struct(pn);
        EMIT_ARG(build, 1, OV_EMIT_BUILD_MAP);
        // The value goes on the stack before the key, the order STORE_MAP expects, so in {f():
        // g()} g runs first.
        compile_node(comp, pns_item->nodes[1]);
        compile_node(comp, pns_item->nodes[0]);
        EMIT(store_map);
        return;
    }
    if (!ov_parse_node_is_struct_kind(pn, RULE_dictorsetmaker)) {
        compile_node(comp, pn); // {x}
        EMIT_ARG(build, 1, OV_EMIT_BUILD_SET);
        return;
    }
    ov_parse_node_struct_t *pns_dsm = ov_parse_node_struct(pn);
    // The first item decides between dict and set, and every later item has to be of the same
    // sort.
    bool is_dict = ov_parse_node_is_struct_kind(pns_dsm->nodes[0], RULE_dictorsetmaker_item);
    if (ov_parse_node_is_struct_kind(pns_dsm->nodes[1], RULE_comp_for)) {
        compile_comprehension(comp, pns_dsm, is_dict ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
        return;
    }
    ov_parse_node_t *rest;
    size_t n_rest = 0;
    if (ov_parse_node_is_struct_kind(pns_dsm->nodes[1], RULE_dictorsetmaker_list)) {
        n_rest = ov_parse_node_extract_list(&ov_parse_node_struct(pns_dsm->nodes[1])->nodes[0],
                                            RULE_dictorsetmaker_list2, &rest);
    }
    // rest is only set when there is a list node; otherwise n_rest is 0 and the loop touches just
    // the first item.
    size_t n = 1 + n_rest;
    if (is_dict) {
        EMIT_ARG(build, n, OV_EMIT_BUILD_MAP);
    }
    for (size_t i = 0; i < n; i++) {
        ov_parse_node_t pn_item = i == 0 ? pns_dsm->nodes[0] : rest[i - 1];
        bool is_key_value = ov_parse_node_is_struct_kind(pn_item, RULE_dictorsetmaker_item);
        if (is_dict) {
            if (!is_key_value) {
                compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("expecting key:value for dict"));
                return;
            }
            // The value is computed before the key.
            ov_parse_node_struct_t *pns_item = ov_parse_node_struct(pn_item);
            compile_node(comp, pns_item->nodes[1]);
            compile_node(comp, pns_item->nodes[0]);
            // Dict items are stored one at a time, so a long dict literal needs little stack,
            // while the items of a set stay on the stack until BUILD_SET.
            EMIT(store_map);
        } else {
            if (is_key_value) {
                compile_syntax_error(comp, (ov_parse_node_t)pns,
                                     OV_COMPRESSED_ROM_TEXT("expecting just a value for set"));
                return;
            }
            compile_node(comp, pn_item);
        }
    }
    if (!is_dict) {
        EMIT_ARG(build, n, OV_EMIT_BUILD_SET);
    }
}

void compile_invalid(compiler_t *comp, ov_parse_node_struct_t *pns) {
    compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("invalid syntax"));
}

void compile_yield_expr(compiler_t *comp, ov_parse_node_struct_t *pns) {
    // A comprehension is refused as well: it has a scope kind of its own, although it is compiled
    // like a function.
    if (comp->scope_cur->kind != SCOPE_FUNCTION && comp->scope_cur->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, (ov_parse_node_t)pns, OV_COMPRESSED_ROM_TEXT("'yield' outside function"));
        return;
    }
    ov_parse_node_t arg = pns->nodes[0];
    if (ov_parse_node_is_null(arg)) {
        EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
        EMIT_ARG(yield, OV_EMIT_YIELD_VALUE);
    } else if (ov_parse_node_is_struct_kind(arg, RULE_yield_arg_from)) {
        // mark_async sets this flag before the body is compiled. In such a function await is the
        // way to delegate.
        if (comp->scope_cur->scope_flags & OV_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, (ov_parse_node_t)pns,
                                 OV_COMPRESSED_ROM_TEXT("'yield from' inside async function"));
            return;
        }
        compile_node(comp, ov_parse_node_struct(arg)->nodes[0]);
        EMIT_ARG(get_iter, false);
        // The first value sent to the inner iterator. What YIELD_FROM leaves on the stack is the
        // value of the whole expression.
        EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
        EMIT_ARG(yield, OV_EMIT_YIELD_FROM);
    } else {
        compile_node(comp, arg);
        EMIT_ARG(yield, OV_EMIT_YIELD_VALUE);
    }
}

void compile_generic_all(compiler_t *comp, ov_parse_node_struct_t *pns) { compile_generic_all_nodes(comp, pns); }
void compile_tuple(compiler_t *comp, ov_parse_node_struct_t *pns) { compile_generic_tuple(comp, pns); }

typedef void (*compile_function_t)(compiler_t *, ov_parse_node_struct_t *);

// One compile function per rule id below const_object, in rule order.
constexpr compile_function_t compile_function[] = {
    compile_generic_all,          // file_input
    compile_generic_all,          // file_input_2
    compile_decorated,            // decorated
    compile_funcdef,              // funcdef
    compile_generic_all,          // simple_stmt_2
    compile_expr_stmt,            // expr_stmt
    compile_tuple,                // testlist_star_expr
    compile_del_stmt,             // del_stmt
    compile_pass_stmt,            // pass_stmt
    compile_break_stmt,           // break_stmt
    compile_continue_stmt,        // continue_stmt
    compile_return_stmt,          // return_stmt
    compile_yield_stmt,           // yield_stmt
    compile_raise_stmt,           // raise_stmt
    compile_import_name,          // import_name
    compile_import_from,          // import_from
    compile_global_nonlocal_stmt, // global_stmt
    compile_global_nonlocal_stmt, // nonlocal_stmt
    compile_assert_stmt,          // assert_stmt
    compile_async_stmt,           // async_stmt
    compile_if_stmt,              // if_stmt
    compile_while_stmt,           // while_stmt
    compile_for_stmt,             // for_stmt
    compile_try_stmt,             // try_stmt
    compile_with_stmt,            // with_stmt
    compile_generic_all,          // suite_block_stmts
    compile_namedexpr,            // namedexpr_test
    compile_test_if_expr,         // test_if_expr
    compile_lambdef,              // lambdef
    compile_lambdef,              // lambdef_nocond
    compile_or_and_test,          // or_test
    compile_or_and_test,          // and_test
    compile_not_test_2,           // not_test_2
    compile_comparison,           // comparison
    compile_star_expr,            // star_expr
    compile_binary_op_chain,      // expr
    compile_binary_op_chain,      // xor_expr
    compile_binary_op_chain,      // and_expr
    compile_term,                 // shift_expr
    compile_term,                 // arith_expr
    compile_term,                 // term
    compile_factor_2,             // factor_2
    compile_power,                // power
    compile_atom_expr_await,      // atom_expr_await
    compile_atom_expr_normal,     // atom_expr_normal
    compile_atom_paren,           // atom_paren
    compile_atom_bracket,         // atom_bracket
    compile_atom_brace,           // atom_brace
    compile_trailer_paren,        // trailer_paren
    compile_trailer_bracket,      // trailer_bracket
    compile_trailer_period,       // trailer_period
    compile_tuple,                // subscriptlist
    compile_subscript,            // subscript_2
    compile_subscript,            // subscript_3
    compile_tuple,                // testlist
    compile_invalid,              // dictorsetmaker_item
    compile_classdef,             // classdef
    compile_yield_expr,           // yield_expr
};
// Catches an entry that is missing or too many when rules are added or removed. It cannot notice
// two entries in the wrong order, so the table has to be compared with the rule list by hand.
static_assert(sizeof(compile_function) / sizeof(compile_function[0]) == RULE_const_object,
              "one compile function per rule below const_object");

// The one place where expressions and statements are dispatched. Leaves are handled directly and
// struct nodes go through the table, indexed by their rule number. An expression leaves exactly
// one value on the stack, a statement none; callers build on that balance.
void compile_node(compiler_t *comp, ov_parse_node_t pn) {
    // Once an error is set, the rest of the tree is passed over quickly. Functions that emit
    // between calls may still do so, but the output is thrown away.
    if (comp->compile_error != OV_OBJ_NULL) {
        return;
    }
    // A missing optional part, such as an else block, is null and compiles to nothing, so callers
    // can pass it without a test.
    if (ov_parse_node_is_null(pn)) {
        return;
    }
    if (ov_parse_node_is_small_int(pn)) {
        EMIT_ARG(load_const_small_int, ov_parse_node_leaf_small_int(pn));
        return;
    }
    if (ov_parse_node_is_id(pn)) {
        compile_load_id(comp, leaf_qstr(pn));
        return;
    }
    if (ov_parse_node_is_string(pn)) {
        EMIT_ARG(load_const_str, leaf_qstr(pn));
        return;
    }
    if (ov_parse_node_is_token(pn)) {
        unsigned tok = (unsigned)ov_parse_node_leaf_arg(pn);
        // A newline token is an empty statement and is ignored. Other tokens that get this far are
        // no expressions and are refused.
        if (tok == OV_TOKEN_KW_NONE || tok == OV_TOKEN_KW_TRUE || tok == OV_TOKEN_KW_FALSE ||
            tok == OV_TOKEN_ELLIPSIS) {
            EMIT_ARG(load_const_tok, tok);
        } else if (tok != OV_TOKEN_NEWLINE) {
            compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("invalid syntax"));
        }
        return;
    }
    if (!compile_depth_ok(comp, pn)) {
        return;
    }
    ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
    // Set before the node's own code so that its instructions get the line. Leaves carry no line
    // and keep that of the struct node around them.
    EMIT_ARG(set_source_line, pns->source_line);
    unsigned kind = ov_parse_node_struct_kind(pns);
    if (kind == RULE_const_object) {
        // The child slot holds the object itself and not a parse node, so it must not be given to
        // compile_node.
        EMIT_ARG(load_const_obj, (ov_obj_t)pns->nodes[0]);
    } else if (kind < RULE_const_object) {
        compile_function[kind](comp, pns);
    } else {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("invalid syntax"));
    }
    // Calls return from the inside out, so the nearest enclosing struct node supplies the line and
    // its parents find it already set.
    if (comp->compile_error != OV_OBJ_NULL && comp->compile_error_line == 0) {
        comp->compile_error_line = pns->source_line;
    }
}

// ---- scopes ----

void compile_scope_func_lambda_param(compiler_t *comp, ov_parse_node_t pn, unsigned pn_name, unsigned pn_star,
                                     unsigned pn_dbl_star) {
    scope_t *scope = comp->scope_cur;
    // The flag is set on the scope when **kwargs is met, so whichever parameter comes next, even a
    // second **, runs into this test.
    if (scope->scope_flags & OV_SCOPE_FLAG_VARKEYWORDS) {
        // Nothing may follow **kwargs.
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("invalid syntax"));
        return;
    }
    qstr param_name = OV_QSTRnull;
    uint8_t param_flag = ID_FLAG_IS_PARAM;
    if (ov_parse_node_is_id(pn)) {
        param_name = leaf_qstr(pn);
    } else if (ov_parse_node_is_struct(pn)) {
        ov_parse_node_struct_t *pns = ov_parse_node_struct(pn);
        unsigned kind = ov_parse_node_struct_kind(pns);
        if (kind == pn_name) {
            param_name = leaf_qstr(pns->nodes[0]);
        } else if (kind == pn_star) {
            // Covers both a second * and a second *args. compile_scope clears have_star before the
            // list is walked.
            if (comp->have_star) {
                compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("invalid syntax"));
                return;
            }
            comp->have_star = true;
            ov_parse_node_t pn_arg = pns->nodes[0];
            if (ov_parse_node_is_null(pn_arg)) {
                return; // a bare * only starts the keyword-only part
            }
            // *args (a tfpdef node when annotated syntax is allowed)
            param_name = ov_parse_node_is_id(pn_arg) ? leaf_qstr(pn_arg)
                                                     : leaf_qstr(ov_parse_node_struct(pn_arg)->nodes[0]);
            param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_STAR_PARAM;
            scope->scope_flags |= OV_SCOPE_FLAG_VARARGS;
        } else if (kind == pn_dbl_star) {
            param_name = leaf_qstr(pns->nodes[0]);
            param_flag = ID_FLAG_IS_PARAM | ID_FLAG_IS_DBL_STAR_PARAM;
            scope->scope_flags |= OV_SCOPE_FLAG_VARKEYWORDS;
        } else {
            compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("invalid syntax"));
            return;
        }
    }
    if (param_name == OV_QSTRnull) {
        return;
    }
    // Starred parameters are in neither count, only in the flags. def f(a, b=1, *args, c) has 2
    // positional parameters and 1 keyword-only one.
    if (param_flag == ID_FLAG_IS_PARAM) {
        if (comp->have_star) {
            scope->num_kwonly_args += 1;
        } else {
            scope->num_pos_args += 1;
        }
    }
    bool added;
    id_info_t *id = scope_find_or_add_id(scope, param_name, ID_INFO_KIND_UNDECIDED, &added);
    // Parameters are the first names entered into the scope, so an existing entry can only be
    // another parameter of the same name.
    if (!added) {
        compile_syntax_error(comp, pn, OV_COMPRESSED_ROM_TEXT("argument name reused"));
        return;
    }
    id->kind = ID_INFO_KIND_LOCAL;
    id->flags = param_flag;
}

void compile_scope_func_param(compiler_t *comp, ov_parse_node_t pn) {
    compile_scope_func_lambda_param(comp, pn, RULE_typedargslist_name, RULE_typedargslist_star,
                                    RULE_typedargslist_dbl_star);
}

void compile_scope_lambda_param(compiler_t *comp, ov_parse_node_t pn) {
    compile_scope_func_lambda_param(comp, pn, RULE_varargslist_name, RULE_varargslist_star,
                                    RULE_varargslist_dbl_star);
}

// Emits one for clause and everything inside it; the iterator is on the stack when it is called. A
// nested for recurses with for_depth one higher, which moves the collection 4 slots further down:
// the offset is 5 at depth 0 and 9 at depth 1.
void compile_scope_comp_iter(compiler_t *comp, ov_parse_node_struct_t *pns_comp_for, ov_parse_node_t pn_inner_expr,
                             size_t for_depth) {
    if (!compile_depth_ok(comp, (ov_parse_node_t)pns_comp_for)) {
        return;
    }
    ov_label_t l_top = comp_next_label(comp);
    ov_label_t l_end = comp_next_label(comp);
    EMIT_ARG(label_assign, l_top);
    EMIT_ARG(for_iter, l_end);
    c_assign(comp, pns_comp_for->nodes[0], ASSIGN_STORE);
    ov_parse_node_t pn_iter = pns_comp_for->nodes[2];

    for (;;) {
        if (ov_parse_node_is_null(pn_iter)) {
            // The innermost element.
            scope_kind_t kind = comp->scope_cur->kind;
            if (kind == SCOPE_GEN_EXPR) {
                // Nothing is collected in a generator expression. The value sent in on resumption
                // is popped, which brings the stack back to the iterator alone.
                compile_node(comp, pn_inner_expr);
                EMIT_ARG(yield, OV_EMIT_YIELD_VALUE);
                EMIT(pop_top);
            } else {
                if (kind == SCOPE_DICT_COMP) {
                    // The value is computed before the key.
                    ov_parse_node_struct_t *pns_item = ov_parse_node_struct(pn_inner_expr);
                    compile_node(comp, pns_item->nodes[1]);
                    compile_node(comp, pns_item->nodes[0]);
                } else {
                    compile_node(comp, pn_inner_expr);
                }
                // The collection lies below the 4 iterator slots of each level.
                EMIT_ARG(store_comp, kind, 4 * for_depth + 5);
            }
            break;
        }
        ov_parse_node_struct_t *pns_iter = ov_parse_node_struct(pn_iter);
        if (ov_parse_node_struct_kind(pns_iter) == RULE_comp_if) {
            // A failing filter goes back to l_top for the next item of this for clause. Several
            // filters form a chain, each jumping there by itself.
            c_if_cond(comp, pns_iter->nodes[0], false, l_top);
            pn_iter = pns_iter->nodes[1];
            continue;
        }
        // A nested for.
        compile_node(comp, pns_iter->nodes[1]);
        EMIT_ARG(get_iter, true);
        compile_scope_comp_iter(comp, pns_iter, pn_inner_expr, for_depth + 1);
        // The recursive call has compiled the remaining clauses and the element, so only the
        // closing jump of this level is left.
        break;
    }
    EMIT_ARG(jump, l_top);
    EMIT_ARG(label_assign, l_end);
    EMIT(for_iter_end);
}

// Compiles one scope in one pass; false when the emit pass must run again.
bool compile_scope(compiler_t *comp, scope_t *scope, pass_kind_t pass) {
    // Everything that depends on the position in the code starts afresh here, so the passes over
    // one scope produce the same sequence of labels and child functions. The name table is kept,
    // as it is the result of the scope pass.
    comp->pass = pass;
    comp->scope_cur = scope;
    comp->next_label = 0;
    comp->break_label = OV_LABEL_NONE;
    comp->continue_label = OV_LABEL_NONE;
    comp->cur_except_level = 0;
    comp->break_continue_except_level = 0;
    comp->emit_common.pass = pass;
    // Counts the functions made in this scope. It restarts with every pass so that a child gets
    // the same index each time.
    comp->emit_common.ct_cur_child = 0;
    // Both sizes are maxima that the passes raise but do not lower, so they are cleared once,
    // before the first pass.
    if (pass == OV_PASS_SCOPE) {
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    }
    EMIT_ARG(start_pass, pass, scope);

    ov_parse_node_struct_t *pns = ov_parse_node_is_struct(scope->pn) ? ov_parse_node_struct(scope->pn) : nullptr;
    switch (scope->kind) {
        case SCOPE_MODULE:
            // The source of eval() is a single expression whose value is returned; other modules
            // return None when they reach their end.
            if (pns != nullptr && ov_parse_node_struct_kind(pns) == RULE_eval_input) {
                compile_node(comp, pns->nodes[0]);
                EMIT(return_value);
            } else {
                compile_node(comp, scope->pn);
                EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
                EMIT(return_value);
            }
            break;
        case SCOPE_FUNCTION:
            if (pass == OV_PASS_SCOPE) {
                // The parameters are declared before the body is compiled. They thereby get the
                // first entries of the name table, and assignments in the body find them already
                // local.
                comp->have_star = false;
                apply_to_single_or_list(comp, pns->nodes[1], RULE_typedargslist, compile_scope_func_param);
            }
            compile_node(comp, pns->nodes[3]);
            // Emitted after every body, whether or not it ends in a return of its own.
            EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
            EMIT(return_value);
            break;
        case SCOPE_LAMBDA:
            if (pass == OV_PASS_SCOPE) {
                comp->have_star = false;
                apply_to_single_or_list(comp, pns->nodes[0], RULE_varargslist, compile_scope_lambda_param);
            }
            compile_node(comp, pns->nodes[1]);
            if (scope->scope_flags & OV_SCOPE_FLAG_GENERATOR) {
                // A generator lambda returns None, not its last value.
                EMIT(pop_top);
                EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
            }
            EMIT(return_value);
            break;
        case SCOPE_CLASS: {
            if (pass == OV_PASS_SCOPE) {
                // Entered as a local although nothing in the class body stores to it. A method
                // that uses super() or __class__ finds it during closure resolution and turns it
                // into a cell.
                scope_find_or_add_id(scope, OV_QSTR___class__, ID_INFO_KIND_LOCAL, nullptr);
            }
            // Run at the top of the class body: __module__ takes the value of __name__, and
            // __qualname__ the simple name of the class. The body can overwrite both.
            EMIT_ARG(load_global, OV_QSTR___name__, OV_EMIT_IDOP_GLOBAL_NAME);
            EMIT_ARG(store_global, OV_QSTR___module__, OV_EMIT_IDOP_GLOBAL_NAME);
            EMIT_ARG(load_const_str, (qstr)scope->simple_name);
            EMIT_ARG(store_global, OV_QSTR___qualname__, OV_EMIT_IDOP_GLOBAL_NAME);
            compile_node(comp, pns->nodes[2]);
            id_info_t *id = scope_find(scope, OV_QSTR___class__);
            // Still a plain local means that no method closed over it, and None tells the caller
            // that there is no cell to fill.
            if (id == nullptr || id->kind == ID_INFO_KIND_LOCAL) {
                EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
            } else {
                // The __class__ cell itself, which the class machinery fills.
                EMIT_ARG(load_local, OV_QSTR___class__, id->local_num, OV_EMIT_IDOP_LOCAL_FAST);
            }
            EMIT(return_value);
            break;
        }
        default: {
            // A comprehension: its only argument is the iterator, under a
            // name no user code can spell.
            ov_parse_node_struct_t *pns_comp_for = ov_parse_node_struct(pns->nodes[1]);
            if (pass == OV_PASS_SCOPE) {
                // The iterator is the one argument of the call that compile_comprehension emits.
                // It counts as a positional parameter, so the function is called like any other.
                id_info_t *id = scope_find_or_add_id(scope, OV_QSTR_, ID_INFO_KIND_LOCAL, nullptr);
                id->kind = ID_INFO_KIND_LOCAL;
                id->flags = ID_FLAG_IS_PARAM;
                scope->num_pos_args = 1;
            }
            // The collection goes on the stack first, below the iterator, where the element code
            // finds it by its offset. A generator expression has none.
            if (scope->kind == SCOPE_LIST_COMP) {
                EMIT_ARG(build, 0, OV_EMIT_BUILD_LIST);
            } else if (scope->kind == SCOPE_DICT_COMP) {
                EMIT_ARG(build, 0, OV_EMIT_BUILD_MAP);
            } else if (scope->kind == SCOPE_SET_COMP) {
                EMIT_ARG(build, 0, OV_EMIT_BUILD_SET);
            }
            if (scope->kind == SCOPE_GEN_EXPR) {
                // A 4-slot iterator buffer around the iterator that exists.
                EMIT(load_null);
                compile_load_id(comp, OV_QSTR_);
                EMIT(load_null);
                EMIT(load_null);
            } else {
                compile_load_id(comp, OV_QSTR_);
                EMIT_ARG(get_iter, true);
            }
            compile_scope_comp_iter(comp, pns_comp_for, pns->nodes[0], 0);
            if (scope->kind == SCOPE_GEN_EXPR) {
                // After FOR_ITER_END the other kinds have their collection on top as the return
                // value; the generator needs a None instead.
                EMIT_ARG(load_const_tok, OV_TOKEN_KW_NONE);
            }
            EMIT(return_value);
            break;
        }
    }
    // Returning true ends the emit loop of the caller. The level is not checked in this case,
    // because an error may have left open blocks behind.
    if (comp->compile_error != OV_OBJ_NULL) {
        return true;
    }
    OV_ASSERT(comp->cur_except_level == 0);
    return ov_emit_bc_end_pass(comp->emit);
}

// The limits of the format that a large but valid scope can exceed.
void check_scope_limits(compiler_t *comp, scope_t *scope) {
    for (size_t i = 0; i < scope->id_info_len; i++) {
        id_info_t *id = &scope->id_info[i];
        // Free variables need no test here, as their number was limited when the closure was made.
        // The scope is made current so that the traceback names the right function.
        if (id->kind == ID_INFO_KIND_CELL && id->local_num > cell_max_slot) {
            comp->scope_cur = scope;
            compile_syntax_error(comp, scope->pn, OV_COMPRESSED_ROM_TEXT("too many local variables"));
            return;
        }
    }
}

void free_scopes(compiler_t *comp) {
    for (scope_t *s = comp->scope_head; s != nullptr;) {
        // Read before the scope is released, since the link lies in the scope itself.
        scope_t *next = s->next;
        scope_free(s);
        s = next;
    }
    comp->scope_head = nullptr;
}

} // namespace

// Runs the passes and fills cm. First all scopes are classified, then slots are assigned, and only
// then is code produced scope by scope: one pass for the stack size, one for the code size, and
// emit passes until the result is stable. The parse tree is cleared in any case, and on an error
// cm->rc and the tables stay untouched and the exception is raised last.
void ov_compile_to_raw_code(ov_parse_tree_t *parse_tree, qstr source_file, bool is_repl, ov_compiled_module_t *cm) {
    compiler_t comp_state;
    compiler_t *comp = &comp_state;
    memset(comp, 0, sizeof(*comp));
    comp->is_repl = is_repl;
    comp->break_label = OV_LABEL_NONE;
    comp->continue_label = OV_LABEL_NONE;
    ov_map_init(&comp->emit_common.qstr_map, 1);
    // The name of the source file must be entered before anything else, as the code relies on
    // finding it at index 0 of the string table.
    ov_emit_common_use_qstr(&comp->emit_common, source_file); // index 0
    comp->emit_common.const_obj_list = ov_obj_new_list(0, nullptr);

    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, OV_EMIT_OPT_NONE);
    comp->emit = ov_emit_bc_new(&comp->emit_common);

    // Pass 1: scopes appear as their def, lambda, class or comprehension is
    // met, and are appended to the list this loop walks.
    size_t max_num_labels = 0;
    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == OV_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, OV_PASS_SCOPE);
        for (size_t i = 0; i < s->id_info_len; i++) {
            id_info_t *id = &s->id_info[i];
            // Names still unresolved after a scope has been walked are looked for in the enclosing
            // scopes. As parents precede their children in the list, their bindings are complete
            // by then, including those that stand below the inner function in the source.
            if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, id);
            }
        }
        // The later passes draw their labels in the same way, so the highest number from this pass
        // is enough for the label table.
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }

    if (comp->compile_error == OV_OBJ_NULL) {
        for (scope_t *s = comp->scope_head; s != nullptr; s = s->next) {
            // Needs the final kind of every name, so it cannot be merged into the loop above: a
            // scope visited later may still turn a local of an earlier one into a cell.
            scope_compute_things(s);
        }
        for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == OV_OBJ_NULL; s = s->next) {
            check_scope_limits(comp, s);
        }
    }

    ov_emit_bc_set_max_num_labels(comp->emit, max_num_labels);

    for (scope_t *s = comp->scope_head; s != nullptr && comp->compile_error == OV_OBJ_NULL; s = s->next) {
        compile_scope(comp, s, OV_PASS_STACK_SIZE);
        if (comp->compile_error != OV_OBJ_NULL) {
            break;
        }
        // Read right after the stack-size pass, because the next call of compile_scope sets the
        // counter back to 0. It gives the size of the array that the children are entered in.
        size_t n_children = comp->emit_common.ct_cur_child;
        // Must follow the stack-size pass, which determines stack_size, and comes before any code
        // is written with operands that would be too large.
        if ((size_t)s->num_locals + s->stack_size >= frame_max_slots) {
            compile_syntax_error(comp, s->pn, OV_COMPRESSED_ROM_TEXT("expression too complex"));
            break;
        }
        comp->emit_common.children = n_children > 0 ? m_new0(ov_raw_code_t *, n_children) : nullptr;
        compile_scope(comp, s, OV_PASS_CODE_SIZE);
        // The emit pass reports false while its result has not settled, and is then repeated. An
        // error also makes it return true, so the loop ends.
        while (comp->compile_error == OV_OBJ_NULL && !compile_scope(comp, s, OV_PASS_EMIT)) {
        }
        // An overflow is noticed only in the finished code and is a RuntimeError, not a syntax
        // error. It goes through the same field and thus the same clean-up.
        if (comp->compile_error == OV_OBJ_NULL && ov_emit_bc_overflow(comp->emit)) {
            comp->compile_error =
                ov_obj_new_exception_msg(&ov_type_RuntimeError, OV_COMPRESSED_ROM_TEXT("bytecode overflow"));
        }
        // Detached from the shared state so that the next scope does not write into this one's
        // array.
        comp->emit_common.children = nullptr;
    }

    ov_obj_t error = comp->compile_error;
    if (error != OV_OBJ_NULL) {
        scope_t *s = comp->scope_cur;
        size_t line = comp->compile_error_line;
        // If no node supplied a line, the line where the scope begins is used, so the traceback
        // still points to the right function or class.
        if (line == 0 && s != nullptr && ov_parse_node_is_struct(s->pn)) {
            line = ov_parse_node_struct(s->pn)->source_line;
        }
        ov_obj_exception_add_traceback(error, source_file, line, s != nullptr ? (qstr)s->simple_name : (qstr)OV_QSTRnull);
    } else {
        // One block: the string table (16-bit entries, padded to a word),
        // then the object table.
        size_t n_qstr = comp->emit_common.qstr_map.used;
        size_t n_obj;
        ov_obj_t *objs;
        ov_obj_list_get(comp->emit_common.const_obj_list, &n_obj, &objs);
        // Rounded up to whole words, so the object table behind it is aligned. With 2-byte entries
        // and 4-byte words, 5 strings take 10 bytes and (10 + 3) / 4 = 3 words.
        size_t qstr_words = (n_qstr * sizeof(qstr_short_t) + sizeof(uintptr_t) - 1) / sizeof(uintptr_t);
        uintptr_t *block = m_new0(uintptr_t, qstr_words + n_obj);
        qstr_short_t *qstr_table = (qstr_short_t *)block;
        ov_map_t *map = &comp->emit_common.qstr_map;
        // The map goes from string to index; this loop turns it round into an array from index to
        // string. Its slots are in no useful order, but the stored indexes put the entries in
        // place.
        for (size_t i = 0; i < map->alloc; i++) {
            if (ov_map_slot_is_filled(map, i)) {
                size_t idx = (size_t)OV_OBJ_SMALL_INT_VALUE(map->table[i].value);
                qstr_table[idx] = (qstr_short_t)OV_OBJ_QSTR_VALUE(map->table[i].key);
            }
        }
        ov_obj_t *obj_table = (ov_obj_t *)(block + qstr_words);
        for (size_t i = 0; i < n_obj; i++) {
            obj_table[i] = objs[i];
        }
        cm->context->constants.qstr_table = qstr_table;
        cm->context->constants.obj_table = obj_table;
        // Has to be read while the scopes exist, that is before free_scopes runs below.
        cm->rc = module_scope->raw_code;
        cm->n_qstr = n_qstr;
        cm->n_obj = n_obj;
    }

    // Released on success and on failure alike. The error object was taken into a local variable
    // beforehand and can be raised afterwards; nothing below nlr_raise would run.
    ov_emit_bc_free(comp->emit);
    ov_map_deinit(&comp->emit_common.qstr_map);
    ov_parse_tree_clear(parse_tree);
    free_scopes(comp);

    if (error != OV_OBJ_NULL) {
        nlr_raise(error);
    }
}

ov_obj_t ov_compile(ov_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    ov_module_context_t *context = m_new0(ov_module_context_t, 1);
    // The function will run in the globals that are current at this moment. Callers that want
    // another namespace, such as exec() with a dict, must switch to it before they compile.
    context->module.globals = ov_globals_get();
    ov_compiled_module_t cm;
    cm.context = context;
    cm.rc = nullptr;
    ov_compile_to_raw_code(parse_tree, source_file, is_repl, &cm);
    // Reached only without an error, since otherwise the call above does not return, so cm.rc is
    // set. The module function itself has no defaults and closes over nothing.
    return ov_make_function_from_proto_fun(cm.rc, context, nullptr);
}
