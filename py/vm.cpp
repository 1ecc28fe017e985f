// The bytecode virtual machine: runs one frame until it returns, yields or
// lets an exception escape. One loop fetches an opcode and jumps through a
// 256-entry table of handler labels; operands are decoded inline.
#include <string.h>

#include "py/bc.h"
#include "py/builtin.h"
#include "py/gc.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objlist.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/vm.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objrange.h"

namespace {

// What iterators of ov_type_polymorph_iter begin with: their step function.
struct ov_obj_polymorph_iter_head_t {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
};

// The innermost entry from `exc_sp` down that carries an exception being handled.
ov_obj_t get_active_exception(ov_exc_stack_t *exc_sp, ov_exc_stack_t *exc_stack) {
    // An entry's prev_exc is set when the exception handler enters its block and is null from the
    // SETUP opcodes, so blocks that are merely open are skipped. With no blocks exc_sp is one
    // below exc_stack, the loop does not run and the result is null.
    for (ov_exc_stack_t *e = exc_sp; e >= exc_stack; --e) {
        if (e->prev_exc != OV_OBJ_NULL) {
            return e->prev_exc;
        }
    }
    return OV_OBJ_NULL;
}

// Makes `active` the __context__ of `exc` when it is another exception.
void set_context(ov_obj_t exc, ov_obj_t active) {
    // Raising the exception that is already being handled must not make it its own context, which
    // would turn the chain into a loop. The instance test guards the native access below.
    if (active != OV_OBJ_NULL && active != exc && ov_obj_is_exception_instance(exc)) {
        ov_obj_exception_get_native(exc)->context = active;
    }
}

} // namespace

// What the dispatch loop and its catch point share: the loop keeps no
// state of its own in registers across a non-local return, so everything
// the exception handler needs lives here or in the frame.
//
// Calls of bytecode functions from the loop do not recurse: the callee's
// frame goes on the Python stack and the loop runs it, and its return
// resumes the caller. Such a frame keeps its caller in the place where a
// frame of a recursive call keeps the globals to restore (the caller's
// globals are always its module's), and is released and its caller resumed
// when it returns or an exception leaves it; the frame the loop was entered
// with returns to the C caller as before.
struct vm_shared_t {
    ov_code_state_t *code_state; // the frame running now
    ov_code_state_t *entry;      // the frame ov_execute_bytecode was called with
    uint8_t *entry_pystack;      // the Python stack's top when it was called
    ov_exc_stack_t *exc_sp;      // the innermost active entry of the running frame
    ov_obj_t inject_exc;         // an exception to throw in at the next YIELD_FROM
    ov_obj_t raised;             // set by the loop when it raises by itself
    ov_obj_t call_buf[5];        // the arguments of a closure or bound method being called
    unsigned gen_frames;         // generator frames that the loop resumed and that run now
};

namespace {

// A generator resumed by a loop over it runs in the loop as well: its frame
// (in the generator object) keeps its caller the same way, with bit 0 set,
// and its yield or return resumes the caller at its FOR_ITER.
constexpr uintptr_t GEN_FRAME_BIT = 1;

// The caller of a frame that the loop called.
inline ov_code_state_t *frame_caller(const ov_code_state_t *cs) {
    return (ov_code_state_t *)((uintptr_t)(void *)cs->old_globals & ~GEN_FRAME_BIT);
}

// The frame is a generator's that the loop resumed.
inline bool is_gen_frame(const ov_code_state_t *cs) { return ((uintptr_t)(void *)cs->old_globals & GEN_FRAME_BIT) != 0; }

inline ov_obj_gen_instance_t *gen_of_frame(ov_code_state_t *cs) {
    return (ov_obj_gen_instance_t *)(void *)((uint8_t *)cs - offsetof(ov_obj_gen_instance_t, code_state));
}

inline ov_exc_stack_t *frame_exc_stack(ov_code_state_t *cs) { return (ov_exc_stack_t *)(cs->state + cs->n_state); }

// Leaves a frame the loop called: its caller runs again, with its own
// globals, and the frame's Python stack is released.
inline ov_code_state_t *frame_pop(vm_shared_t *sh) {
    ov_code_state_t *cs = sh->code_state;
    ov_code_state_t *caller = frame_caller(cs);
    ov_globals_set(caller->fun_bc->context->module.globals);
    ov_pystack_free(cs);
    sh->code_state = caller;
    sh->exc_sp = frame_exc_stack(caller) + caller->exc_sp_idx - 1;
    return caller;
}

// Leaves a generator frame that the loop resumed (it has yielded, returned
// or let an exception go): the generator is idle again and its caller runs.
inline ov_code_state_t *gen_frame_leave(vm_shared_t *sh) {
    ov_code_state_t *cs = sh->code_state;
    ov_code_state_t *caller = frame_caller(cs);
    cs->old_globals = nullptr;
    gen_of_frame(cs)->pend_exc = ov_const_none;
    ov_globals_set(caller->fun_bc->context->module.globals);
    sh->gen_frames--;
    sh->code_state = caller;
    sh->exc_sp = frame_exc_stack(caller) + caller->exc_sp_idx - 1;
    return caller;
}

// The top of the Python stack while the frame runs: a frame the loop
// called ends it; a generator frame leaves it as its caller had it.
inline uint8_t *frame_pystack_top(const vm_shared_t *sh, const ov_code_state_t *cs) {
    while (cs != sh->entry && is_gen_frame(cs)) {
        cs = frame_caller(cs);
    }
    return cs == sh->entry ? sh->entry_pystack : (uint8_t *)cs + ov_code_state_frame_bytes(cs->fun_bc->rc);
}

} // namespace

namespace {

// ---- the lookup cache ----
//
// Attribute loads and stores and method loads remember, by the address of
// their instruction, where they found the name for objects of a type:
//  - a member of an instance of a user class, at a slot of its members
//    table (members come first for such instances, so a slot that still
//    holds the name is the answer);
//  - a function of the instance's own class, at a slot of the class's
//    namespace, when the class has no special accessors (the instance's
//    members must still lack the name, and the slot must still hold it and
//    a bytecode function);
//  - a native function of a type in the firmware image without an attribute
//    handler (such a type's methods never change).
// Each use checks the instruction, the type and the name again, so an
// entry left from code or classes that no longer exist is only a miss.
// `aux` is (slot << 2) | kind for the first two, or the native function
// itself (an aligned pointer: kind 0).
enum : uintptr_t { CACHE_NATIVE_METHOD = 0, CACHE_MEMBER = 1, CACHE_CLASS_FUN = 2 };
struct lookup_cache_entry_t {
    const uint8_t *ip;
    const ov_obj_type_t *type;
    ov_obj_t name;
    uintptr_t aux;
};
static_assert((OV_VM_LOOKUP_CACHE_ENTRIES & (OV_VM_LOOKUP_CACHE_ENTRIES - 1)) == 0, "a power of two");
constinit lookup_cache_entry_t lookup_cache[OV_VM_LOOKUP_CACHE_ENTRIES] = {};

// Two entries (a pair) may hold an instruction: the one its address hashes
// to, and its neighbour in the pair.
inline lookup_cache_entry_t *cache_pair(const uint8_t *ip) {
    uint32_t h = (uint32_t)(uintptr_t)ip * 2654435761u;
    return &lookup_cache[(h >> (32 - __builtin_ctz(OV_VM_LOOKUP_CACHE_ENTRIES))) & ~(size_t)1];
}

// The entry for ip, or none.
inline const lookup_cache_entry_t *cache_find(const uint8_t *ip) {
    const lookup_cache_entry_t *e = cache_pair(ip);
    return e[0].ip == ip ? &e[0] : e[1].ip == ip ? &e[1] : nullptr;
}

// The entry to fill for ip: its own, else the pair's first after the
// first moved to the second (the most recent stays first).
lookup_cache_entry_t *cache_slot(const uint8_t *ip) {
    lookup_cache_entry_t *e = cache_pair(ip);
    if (e[0].ip == ip) {
        return &e[0];
    }
    if (e[1].ip == ip) {
        return &e[1];
    }
    e[1] = e[0];
    return &e[0];
}

// The members of an instance of a user class, whose attribute handler looks
// in them first for `attr`; none otherwise.
inline ov_map_t *user_members(ov_obj_t obj, const ov_obj_type_t *type, qstr attr) {
    if (!OV_OBJ_TYPE_HAS_SLOT(type, attr) || OV_OBJ_TYPE_GET_SLOT(type, attr) != ov_obj_instance_attr ||
        attr == OV_QSTR___class__ || attr == OV_QSTR___next__) {
        return nullptr;
    }
    return &((ov_obj_instance_t *)OV_OBJ_TO_PTR(obj))->members;
}

// The element at `slot` of the map when it still holds `name`.
inline ov_map_elem_t *slot_holding(ov_map_t *map, uintptr_t slot, ov_obj_t name) {
    return slot < map->alloc && map->table[slot].key == name ? &map->table[slot] : nullptr;
}

// After a lookup by the general path: what the entry for ip should say.
void cache_fill(const uint8_t *ip, ov_obj_t obj, qstr attr, bool method) {
    if (!ov_obj_is_obj(obj)) {
        return;
    }
    const ov_obj_type_t *type = ov_obj_get_type(obj);
    ov_obj_t name = OV_OBJ_NEW_QSTR(attr);
    if (ov_map_t *members = user_members(obj, type, attr)) {
        if (ov_map_elem_t *elem = ov_map_find_qstr(members, attr)) {
            *cache_slot(ip) = {ip, type, name, ((uintptr_t)(elem - members->table) << 2) | CACHE_MEMBER};
            return;
        }
        if (!method || (type->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) || !OV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            return;
        }
        ov_map_t *locals = (ov_map_t *)&OV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        if (locals->is_ordered) {
            return;
        }
        ov_map_elem_t *elem = ov_map_find_qstr(locals, attr);
        if (elem && ov_obj_is_type(elem->value, &ov_type_fun_bc)) {
            *cache_slot(ip) = {ip, type, name, ((uintptr_t)(elem - locals->table) << 2) | CACHE_CLASS_FUN};
        }
        return;
    }
    if (!method || OV_OBJ_TYPE_HAS_SLOT(type, attr) || (type->flags & OV_TYPE_FLAG_USER_CLASS) ||
        !OV_OBJ_TYPE_HAS_SLOT(type, locals_dict) || gc_ptr_on_heap(type) || attr == OV_QSTR___class__ ||
        attr == OV_QSTR___next__) {
        return;
    }
    ov_obj_t member = ov_obj_type_lookup_native(type, attr);
    if (member != OV_OBJ_NULL && ((uintptr_t)member & 3) == 0 &&
        (ov_obj_get_type(member)->flags & OV_TYPE_FLAG_NATIVE_FUNCTION)) {
        *cache_slot(ip) = {ip, type, name, (uintptr_t)member};
    }
}

// The cached answer of a method load at ip for obj: dest gets the method
// pair and the result is true, or false for a miss.
inline bool cache_load_method(const uint8_t *ip, ov_obj_t obj, qstr attr, ov_obj_t *dest) {
    if (!ov_obj_is_obj(obj)) {
        return false;
    }
    const lookup_cache_entry_t *e = cache_find(ip);
    const ov_obj_type_t *type = ((const ov_obj_base_t *)OV_OBJ_TO_PTR(obj))->type;
    ov_obj_t name = OV_OBJ_NEW_QSTR(attr);
    if (!e || e->type != type || e->name != name) {
        return false;
    }
    uintptr_t kind = e->aux & 3;
    if (kind == CACHE_NATIVE_METHOD) {
        dest[0] = (ov_obj_t)e->aux;
        dest[1] = obj;
        return true;
    }
    ov_map_t *members = &((ov_obj_instance_t *)OV_OBJ_TO_PTR(obj))->members;
    if (kind == CACHE_MEMBER) {
        if (ov_map_elem_t *elem = slot_holding(members, e->aux >> 2, name)) {
            dest[0] = elem->value;
            dest[1] = OV_OBJ_NULL;
            return true;
        }
        return false;
    }
    if ((type->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) || ov_map_find_qstr(members, attr)) {
        return false;
    }
    ov_map_elem_t *elem = slot_holding((ov_map_t *)&OV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map, e->aux >> 2, name);
    if (!elem || !ov_obj_is_type(elem->value, &ov_type_fun_bc)) {
        return false;
    }
    dest[0] = elem->value;
    dest[1] = obj;
    return true;
}

// The cached member of an attribute load or store at ip: the element of
// obj's members, or none for a miss.
inline ov_map_elem_t *cache_member(const uint8_t *ip, ov_obj_t obj, qstr attr) {
    if (!ov_obj_is_obj(obj)) {
        return nullptr;
    }
    const lookup_cache_entry_t *e = cache_find(ip);
    const ov_obj_type_t *type = ((const ov_obj_base_t *)OV_OBJ_TO_PTR(obj))->type;
    ov_obj_t name = OV_OBJ_NEW_QSTR(attr);
    if (!e || e->type != type || e->name != name || (e->aux & 3) != CACHE_MEMBER) {
        return nullptr;
    }
    return slot_holding(&((ov_obj_instance_t *)OV_OBJ_TO_PTR(obj))->members, e->aux >> 2, name);
}

} // namespace

// Words of arguments (with the cells of a closure or the self of a bound
// method) that a call from the loop copies on the machine stack.
#define OV_VM_CALL_BUF_WORDS (sizeof(((vm_shared_t *)nullptr)->call_buf) / sizeof(ov_obj_t))

// The loop's results besides the frame's return kinds.
constexpr int VM_LOOP_RAISE = 3; // sh->raised is to be handled in this frame

namespace {

// Runs the frame's bytecode from code_state->ip. It never pushes a catch
// point, so its locals stay in registers; an exception from anything it
// calls goes to the catch point of ov_execute_bytecode, which finds the
// instruction in code_state->ip.
__attribute__((noinline)) int vm_loop(vm_shared_t *sh) {
    static const void *const entry_table[256] = {
#include "genhdr/vm_entry_table.h"
    };

    ov_code_state_t *code_state;
    const ov_obj_fun_bc_t *fun_bc;
    const qstr_short_t *qstr_table;
    const ov_obj_t *obj_table;
    ov_obj_t *fastn;
    ov_exc_stack_t *exc_stack;
    const uint8_t *ip;
    ov_obj_t *sp;
    // Objects the handlers hold across a call share this one variable: the
    // loop's machine frame lives on while the frames it calls run and
    // return, and the collector sees any copy left in it (without
    // optimisation each variable has its own slot).
    ov_obj_t tmp_obj;
    // The call in progress (call_object).
    ov_obj_t call_fun;
    size_t call_n_args, call_n_kw;
    const ov_obj_t *call_args;
#define exc_sp (sh->exc_sp)
// The running frame's registers, after a call or a return changed it.
#define LOAD_FRAME()                                                   \
    do {                                                               \
        code_state = sh->code_state;                                   \
        fun_bc = code_state->fun_bc;                                   \
        qstr_table = fun_bc->context->constants.qstr_table;            \
        obj_table = fun_bc->context->constants.obj_table;              \
        fastn = &code_state->state[code_state->n_state - 1];           \
        exc_stack = frame_exc_stack(code_state);                       \
        ip = code_state->ip;                                           \
        sp = code_state->sp;                                           \
    } while (0)

#define DECODE_UINT size_t unum = ov_decode_uint(&ip)
#define DECODE_QSTR qstr qst = qstr_table[ov_decode_uint(&ip)]
#define DECODE_OBJ ov_obj_t obj = obj_table[ov_decode_uint(&ip)]
#define DECODE_SLABEL ov_int_t slab = ov_decode_jump_signed(&ip)
#define DECODE_ULABEL size_t ulab = ov_decode_jump_unsigned(&ip)
#define PUSH(val) (*++sp = (val))
#define POP() (*sp--)
#define TOP() (*sp)
#define SET_TOP(val) (*sp = (val))
#define DISPATCH()                   \
    do {                             \
        code_state->ip = ip;         \
        goto *entry_table[*ip++];    \
    } while (0)
#define PENDING_CHECK_THEN_DISPATCH()                                                                     \
    do {                                                                                                  \
        OV_PORT_BACKGROUND_RUN();                                                                         \
        if (OV_UNLIKELY(OV_STATE_THREAD(ov_pending_exception) != OV_OBJ_NULL)) {                          \
            code_state->ip = ip;                                                                          \
            ov_handle_pending_internal(OV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);                       \
        }                                                                                                 \
        DISPATCH();                                                                                       \
    } while (0)
#define RAISE(exc)              \
    do {                        \
        sh->raised = (exc);     \
        return VM_LOOP_RAISE;   \
    } while (0)

    {
        LOAD_FRAME();
        DISPATCH();

    entry_LOAD_CONST_FALSE:
        PUSH(ov_const_false);
        DISPATCH();
    entry_LOAD_CONST_NONE:
        PUSH(ov_const_none);
        DISPATCH();
    entry_LOAD_CONST_TRUE:
        PUSH(ov_const_true);
        DISPATCH();
    entry_LOAD_NULL:
        PUSH(OV_OBJ_NULL);
        DISPATCH();

    entry_LOAD_CONST_SMALL_INT: {
        ov_int_t v = ov_decode_sint(&ip);
        PUSH(OV_OBJ_NEW_SMALL_INT(v));
        DISPATCH();
    }
    entry_LOAD_CONST_SMALL_INT_MULTI:
        PUSH(OV_OBJ_NEW_SMALL_INT((ov_int_t)ip[-1] - OV_BC_LOAD_CONST_SMALL_INT_MULTI -
                                  OV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS));
        DISPATCH();
    entry_LOAD_CONST_STRING: {
        DECODE_QSTR;
        PUSH(OV_OBJ_NEW_QSTR(qst));
        DISPATCH();
    }
    entry_LOAD_CONST_OBJ: {
        DECODE_OBJ;
        PUSH(obj);
        DISPATCH();
    }

    entry_LOAD_FAST_MULTI: {
        ov_obj_t v = fastn[-(ov_int_t)(ip[-1] - OV_BC_LOAD_FAST_MULTI)];
        if (OV_UNLIKELY(v == OV_OBJ_NULL)) {
            goto local_name_error;
        }
        PUSH(v);
        DISPATCH();
    }
    entry_LOAD_FAST_N: {
        DECODE_UINT;
        ov_obj_t v = fastn[-(ov_int_t)unum];
        if (OV_UNLIKELY(v == OV_OBJ_NULL)) {
            goto local_name_error;
        }
        PUSH(v);
        DISPATCH();
    }
    entry_LOAD_DEREF: {
        DECODE_UINT;
        ov_obj_t v = ov_obj_cell_get(fastn[-(ov_int_t)unum]);
        if (OV_UNLIKELY(v == OV_OBJ_NULL)) {
            goto local_name_error;
        }
        PUSH(v);
        DISPATCH();
    }
    entry_STORE_FAST_MULTI:
        fastn[-(ov_int_t)(ip[-1] - OV_BC_STORE_FAST_MULTI)] = POP();
        DISPATCH();
    entry_STORE_FAST_N: {
        DECODE_UINT;
        fastn[-(ov_int_t)unum] = POP();
        DISPATCH();
    }
    entry_STORE_DEREF: {
        DECODE_UINT;
        ov_obj_cell_set(fastn[-(ov_int_t)unum], POP());
        DISPATCH();
    }
    entry_DELETE_FAST: {
        DECODE_UINT;
        if (fastn[-(ov_int_t)unum] == OV_OBJ_NULL) {
            goto local_name_error;
        }
        fastn[-(ov_int_t)unum] = OV_OBJ_NULL;
        DISPATCH();
    }
    entry_DELETE_DEREF: {
        DECODE_UINT;
        ov_obj_t cell = fastn[-(ov_int_t)unum];
        if (ov_obj_cell_get(cell) == OV_OBJ_NULL) {
            goto local_name_error;
        }
        ov_obj_cell_set(cell, OV_OBJ_NULL);
        DISPATCH();
    }

    entry_LOAD_NAME: {
        DECODE_QSTR;
        PUSH(ov_load_name(qst));
        DISPATCH();
    }
    entry_LOAD_GLOBAL: {
        DECODE_QSTR;
        PUSH(ov_load_global(qst));
        DISPATCH();
    }
    entry_LOAD_ATTR: {
        DECODE_QSTR;
        if (ov_map_elem_t *elem = cache_member(code_state->ip, TOP(), qst)) {
            SET_TOP(elem->value);
            DISPATCH();
        }
        tmp_obj = TOP();
        SET_TOP(ov_load_attr(tmp_obj, qst));
        cache_fill(code_state->ip, tmp_obj, qst, false);
        DISPATCH();
    }
    entry_LOAD_METHOD: {
        DECODE_QSTR;
        if (!cache_load_method(code_state->ip, *sp, qst, sp)) {
            tmp_obj = *sp;
            ov_load_method(tmp_obj, qst, sp);
            cache_fill(code_state->ip, tmp_obj, qst, true);
        }
        sp += 1;
        DISPATCH();
    }
    entry_LOAD_SUPER_METHOD: {
        DECODE_QSTR;
        sp -= 1;
        ov_load_super_method(qst, sp - 1);
        DISPATCH();
    }
    entry_LOAD_BUILD_CLASS:
        PUSH(ov_load_build_class());
        DISPATCH();
    entry_STORE_NAME: {
        DECODE_QSTR;
        ov_store_name(qst, POP());
        DISPATCH();
    }
    entry_STORE_GLOBAL: {
        DECODE_QSTR;
        ov_store_global(qst, POP());
        DISPATCH();
    }
    entry_STORE_ATTR: {
        DECODE_QSTR;
        // A new value for a member that exists already, in a class without
        // accessors of its own.
        if (ov_map_elem_t *elem = cache_member(code_state->ip, sp[0], qst)) {
            if (!(((ov_obj_base_t *)OV_OBJ_TO_PTR(sp[0]))->type->flags & OV_TYPE_FLAG_SPECIAL_ACCESSORS) &&
                sp[-1] != OV_OBJ_NULL) {
                elem->value = sp[-1];
                sp -= 2;
                DISPATCH();
            }
        }
        ov_store_attr(sp[0], qst, sp[-1]);
        cache_fill(code_state->ip, sp[0], qst, false);
        sp -= 2;
        DISPATCH();
    }
    entry_DELETE_NAME: {
        DECODE_QSTR;
        ov_delete_name(qst);
        DISPATCH();
    }
    entry_DELETE_GLOBAL: {
        DECODE_QSTR;
        ov_delete_global(qst);
        DISPATCH();
    }
    entry_LOAD_SUBSCR: {
        ov_obj_t index = POP();
        SET_TOP(ov_obj_subscr(TOP(), index, OV_OBJ_SENTINEL));
        DISPATCH();
    }
    entry_STORE_SUBSCR:
        ov_obj_subscr(sp[-1], sp[0], sp[-2]);
        sp -= 3;
        DISPATCH();

    entry_DUP_TOP: {
        ov_obj_t top = TOP();
        PUSH(top);
        DISPATCH();
    }
    entry_DUP_TOP_TWO:
        sp += 2;
        sp[0] = sp[-2];
        sp[-1] = sp[-3];
        DISPATCH();
    entry_POP_TOP:
        sp -= 1;
        DISPATCH();
    entry_ROT_TWO: {
        ov_obj_t top = sp[0];
        sp[0] = sp[-1];
        sp[-1] = top;
        DISPATCH();
    }
    entry_ROT_THREE: {
        ov_obj_t top = sp[0];
        sp[0] = sp[-1];
        sp[-1] = sp[-2];
        sp[-2] = top;
        DISPATCH();
    }

    entry_UNARY_OP_MULTI: {
        ov_unary_op_t op = (ov_unary_op_t)(ip[-1] - OV_BC_UNARY_OP_MULTI);
        // `not` of anything whose truth needs no call (the result of a
        // comparison, None, a small integer) inline.
        ov_obj_t arg = TOP();
        if (op == OV_UNARY_OP_NOT && (arg == ov_const_true || arg == ov_const_false || arg == ov_const_none ||
                                      ov_obj_is_small_int(arg))) {
            SET_TOP(ov_obj_new_bool(arg == ov_const_false || arg == ov_const_none || arg == OV_OBJ_NEW_SMALL_INT(0)));
            DISPATCH();
        }
        // -, + and ~ of a small integer, but for the one whose negation
        // does not fit.
        if (ov_obj_is_small_int(arg) && op != OV_UNARY_OP_NOT && arg != OV_OBJ_NEW_SMALL_INT(OV_SMALL_INT_MIN)) {
            ov_int_t v = OV_OBJ_SMALL_INT_VALUE(arg);
            SET_TOP(OV_OBJ_NEW_SMALL_INT(op == OV_UNARY_OP_NEGATIVE ? -v : op == OV_UNARY_OP_INVERT ? ~v : v));
            DISPATCH();
        }
        SET_TOP(ov_unary_op(op, arg));
        DISPATCH();
    }
    entry_BINARY_OP_MULTI: {
        ov_obj_t rhs = POP();
        ov_obj_t lhs = TOP();
        ov_binary_op_t op = (ov_binary_op_t)(ip[-1] - OV_BC_BINARY_OP_MULTI);
        // The commonest cases inline: small integers, and floats with small
        // integers, where nothing can raise.
        ov_obj_t result;
        if (ov_obj_is_small_int(lhs) && ov_obj_is_small_int(rhs)) {
            if (ov_small_int_binary_op_fast(op, OV_OBJ_SMALL_INT_VALUE(lhs), OV_OBJ_SMALL_INT_VALUE(rhs), &result)) {
                SET_TOP(result);
                DISPATCH();
            }
        } else if (op == OV_BINARY_OP_IS) {
            SET_TOP(ov_obj_new_bool(lhs == rhs));
            DISPATCH();
        } else if ((ov_obj_is_float(lhs) || ov_obj_is_small_int(lhs)) &&
                   (ov_obj_is_float(rhs) || ov_obj_is_small_int(rhs))) {
            ov_float_t a = ov_obj_is_float(lhs) ? ov_obj_float_get(lhs) : (ov_float_t)OV_OBJ_SMALL_INT_VALUE(lhs);
            ov_float_t b = ov_obj_is_float(rhs) ? ov_obj_float_get(rhs) : (ov_float_t)OV_OBJ_SMALL_INT_VALUE(rhs);
            if (ov_float_binary_op_fast(op, a, b, &result)) {
                SET_TOP(result);
                DISPATCH();
            }
        }
        SET_TOP(ov_binary_op(op, lhs, rhs));
        DISPATCH();
    }

    entry_BUILD_TUPLE: {
        DECODE_UINT;
        // The n items end at the top; the result replaces them (or is
        // pushed when there are none).
        sp = sp - (ov_int_t)unum + 1;
        SET_TOP(ov_obj_new_tuple(unum, sp));
        DISPATCH();
    }
    entry_BUILD_LIST: {
        DECODE_UINT;
        // The n items end at the top; the result replaces them (or is
        // pushed when there are none).
        sp = sp - (ov_int_t)unum + 1;
        SET_TOP(ov_obj_new_list(unum, sp));
        DISPATCH();
    }
    entry_BUILD_MAP: {
        DECODE_UINT;
        PUSH(ov_obj_new_dict(unum));
        DISPATCH();
    }
    entry_STORE_MAP:
        sp -= 2;
        ov_obj_dict_store(sp[0], sp[2], sp[1]);
        DISPATCH();
    entry_BUILD_SET: {
        DECODE_UINT;
        // The n items end at the top; the result replaces them (or is
        // pushed when there are none).
        sp = sp - (ov_int_t)unum + 1;
        SET_TOP(ov_obj_new_set(unum, sp));
        DISPATCH();
    }
    entry_BUILD_SLICE: {
        DECODE_UINT;
        ov_obj_t step = ov_const_none;
        if (unum == 3) {
            step = POP();
        }
        ov_obj_t stop = POP();
        ov_obj_t start = TOP();
        // A slice only used for one subscription of a type that accepts
        // temporaries is built on the machine stack.
        if ((*ip == OV_BC_LOAD_SUBSCR || *ip == OV_BC_STORE_SUBSCR) &&
            (ov_obj_get_type(sp[-1])->flags & OV_TYPE_FLAG_STACK_SLICE_OK)) {
            ov_obj_slice_t slice = {{&ov_type_slice}, start, stop, step};
            ov_obj_t slice_obj = OV_OBJ_FROM_PTR(&slice);
            if (*ip++ == OV_BC_LOAD_SUBSCR) {
                sp -= 1;
                SET_TOP(ov_obj_subscr(TOP(), slice_obj, OV_OBJ_SENTINEL));
            } else {
                ov_obj_subscr(sp[-1], slice_obj, sp[-2]);
                sp -= 3;
            }
            DISPATCH();
        }
        SET_TOP(ov_obj_new_slice(start, stop, step));
        DISPATCH();
    }
    entry_STORE_COMP: {
        DECODE_UINT;
        ov_obj_t collection = sp[-(ov_int_t)(unum >> 2)];
        switch (unum & 3) {
            case OV_BC_STORE_COMP_LIST:
                ov_obj_list_append(collection, TOP());
                sp -= 1;
                break;
            case OV_BC_STORE_COMP_DICT:
                ov_obj_dict_store(collection, sp[0], sp[-1]);
                sp -= 2;
                break;
            default:
                ov_obj_set_store(collection, TOP());
                sp -= 1;
                break;
        }
        DISPATCH();
    }
    entry_UNPACK_SEQUENCE: {
        DECODE_UINT;
        ov_unpack_sequence(sp[0], unum, sp);
        sp = sp + (ov_int_t)unum - 1; // the items replace the sequence (none: it goes)
        DISPATCH();
    }
    entry_UNPACK_EX: {
        DECODE_UINT;
        ov_unpack_ex(sp[0], unum, sp);
        sp += (unum & 0xff) + ((unum >> 8) & 0xff);
        DISPATCH();
    }

    entry_MAKE_FUNCTION: {
        DECODE_UINT;
        PUSH(ov_make_function_from_proto_fun(fun_bc->rc->children[unum], fun_bc->context, nullptr));
        DISPATCH();
    }
    entry_MAKE_FUNCTION_DEFARGS: {
        DECODE_UINT;
        ov_obj_t def_dict = POP();
        ov_obj_t defs[2] = {TOP(), def_dict};
        SET_TOP(ov_make_function_from_proto_fun(fun_bc->rc->children[unum], fun_bc->context, defs));
        DISPATCH();
    }
    entry_MAKE_CLOSURE: {
        DECODE_UINT;
        size_t n_closed_over = *ip++;
        sp = sp - (ov_int_t)n_closed_over + 1; // the cells end at the top; the closure replaces them
        SET_TOP(ov_make_closure_from_proto_fun(fun_bc->rc->children[unum], fun_bc->context, n_closed_over, sp));
        DISPATCH();
    }
    entry_MAKE_CLOSURE_DEFARGS: {
        DECODE_UINT;
        size_t n_closed_over = *ip++;
        sp = sp - (ov_int_t)n_closed_over - 1; // then the two defaults below them
        SET_TOP(ov_make_closure_from_proto_fun(fun_bc->rc->children[unum], fun_bc->context, 0x100 | n_closed_over,
                                               sp));
        DISPATCH();
    }

    entry_CALL_FUNCTION: {
        DECODE_UINT;
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe);
        call_fun = *sp;
        call_n_args = unum & 0xff;
        call_n_kw = (unum >> 8) & 0xff;
        call_args = sp + 1;
        if (ov_obj_is_obj(call_fun)) {
            goto call_object;
        }
        SET_TOP(ov_call_function_n_kw(call_fun, call_n_args, call_n_kw, call_args));
        DISPATCH();
    }
    entry_CALL_FUNCTION_VAR_KW: {
        DECODE_UINT;
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe) + 1;
        SET_TOP(ov_call_method_n_kw_var(false, unum, sp));
        DISPATCH();
    }
    entry_CALL_METHOD: {
        DECODE_UINT;
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe) + 1;
        call_fun = sp[0];
        {
            bool has_self = sp[1] != OV_OBJ_NULL;
            call_n_args = (unum & 0xff) + has_self;
            call_args = sp + 2 - has_self;
        }
        call_n_kw = (unum >> 8) & 0xff;
        if (ov_obj_is_obj(call_fun)) {
            goto call_object;
        }
        SET_TOP(ov_call_function_n_kw(call_fun, call_n_args, call_n_kw, call_args));
        PENDING_CHECK_THEN_DISPATCH();
    }
    entry_CALL_METHOD_VAR_KW: {
        DECODE_UINT;
        sp -= (unum & 0xff) + ((unum >> 7) & 0x1fe) + 2;
        SET_TOP(ov_call_method_n_kw_var(true, unum, sp));
        DISPATCH();
    }

    entry_JUMP: {
        DECODE_SLABEL;
        ip += slab;
        PENDING_CHECK_THEN_DISPATCH();
    }
    entry_POP_JUMP_IF_TRUE: {
        DECODE_SLABEL;
        if (ov_obj_is_true(POP())) {
            ip += slab;
        }
        PENDING_CHECK_THEN_DISPATCH();
    }
    entry_POP_JUMP_IF_FALSE: {
        DECODE_SLABEL;
        if (!ov_obj_is_true(POP())) {
            ip += slab;
        }
        PENDING_CHECK_THEN_DISPATCH();
    }
    entry_JUMP_IF_TRUE_OR_POP: {
        DECODE_ULABEL;
        if (ov_obj_is_true(TOP())) {
            ip += ulab;
        } else {
            sp--;
        }
        PENDING_CHECK_THEN_DISPATCH();
    }
    entry_JUMP_IF_FALSE_OR_POP: {
        DECODE_ULABEL;
        if (ov_obj_is_true(TOP())) {
            sp--;
        } else {
            ip += ulab;
        }
        PENDING_CHECK_THEN_DISPATCH();
    }

    entry_SETUP_WITH: {
        DECODE_ULABEL;
        ov_obj_t obj = TOP();
        ov_load_method(obj, OV_QSTR___exit__, sp);
        ov_load_method(obj, OV_QSTR___enter__, sp + 2);
        ov_obj_t ret = ov_call_method_n_kw(0, 0, sp + 2);
        sp += 1;
        exc_sp = exc_sp + 1;
        exc_sp->handler = ip + ulab;
        exc_sp->val_sp = (ov_obj_t *)((uintptr_t)sp | OV_EXC_STACK_FINALLY_BIT);
        exc_sp->prev_exc = OV_OBJ_NULL;
        PUSH(ret);
        DISPATCH();
    }
    entry_WITH_CLEANUP: {
        // The stack holds the __exit__ pair below the marker (and its data).
        if (TOP() == ov_const_none) {
            sp -= 1;
            ov_obj_t *exit_pair = sp - 1;
            ov_obj_t call[5] = {exit_pair[0], exit_pair[1], ov_const_none, ov_const_none, ov_const_none};
            ov_call_method_n_kw(3, 0, call);
            sp -= 1;
            SET_TOP(ov_const_none);
        } else if (ov_obj_is_small_int(TOP())) {
            // An unwind jump or a return passes through: keep its marker and data.
            ov_obj_t data = sp[-1];
            ov_obj_t marker = sp[0];
            ov_obj_t *exit_pair = sp - 3;
            ov_obj_t call[5] = {exit_pair[0], exit_pair[1], ov_const_none, ov_const_none, ov_const_none};
            ov_call_method_n_kw(3, 0, call);
            exit_pair[0] = data;
            exit_pair[1] = marker;
            sp -= 2;
        } else {
            ov_obj_t exc = TOP();
            ov_obj_t *exit_pair = sp - 2;
            ov_obj_t call[5] = {exit_pair[0], exit_pair[1], OV_OBJ_FROM_PTR(ov_obj_get_type(exc)), exc,
                                ov_const_none};
            ov_obj_t ret = ov_call_method_n_kw(3, 0, call);
            sp -= 2;
            SET_TOP(ov_obj_is_true(ret) ? ov_const_none : exc);
        }
        DISPATCH();
    }
    entry_UNWIND_JUMP: {
        DECODE_SLABEL;
        // The destination and the block count travel as raw words.
        PUSH((ov_obj_t)(ip + slab));
        PUSH((ov_obj_t)(uintptr_t)*ip);
        goto unwind_jump;
    }
    entry_SETUP_EXCEPT:
    entry_SETUP_FINALLY: {
        bool finally = ip[-1] == OV_BC_SETUP_FINALLY;
        DECODE_ULABEL;
        exc_sp = exc_sp + 1;
        exc_sp->handler = ip + ulab;
        exc_sp->val_sp = (ov_obj_t *)((uintptr_t)sp | (finally ? OV_EXC_STACK_FINALLY_BIT : 0));
        exc_sp->prev_exc = OV_OBJ_NULL;
        DISPATCH();
    }
    entry_END_FINALLY: {
        if (exc_sp < exc_stack) {
            ov_fatal("exception stack underflow");
        }
        exc_sp = exc_sp - 1;
        ov_obj_t top = TOP();
        if (top == ov_const_none) {
            sp--;
        } else if (ov_obj_is_small_int(top)) {
            ov_int_t cause = OV_OBJ_SMALL_INT_VALUE(POP());
            if (cause < 0) {
                goto unwind_return; // the return value lies below
            }
            PUSH((ov_obj_t)cause);
            goto unwind_jump;
        } else {
            RAISE(top);
        }
        DISPATCH();
    }
    entry_POP_EXCEPT_JUMP: {
        DECODE_ULABEL;
        exc_sp = exc_sp - 1;
        ip += ulab;
        PENDING_CHECK_THEN_DISPATCH();
    }

    entry_GET_ITER:
        SET_TOP(ov_getiter(TOP(), nullptr));
        DISPATCH();
    entry_GET_ITER_STACK: {
        // The iterable becomes a 4-slot iterator area on the value stack.
        ov_obj_iter_buf_t *iter_buf = (ov_obj_iter_buf_t *)sp;
        sp += 3;
        tmp_obj = ov_getiter(sp[-3], iter_buf);
        if (tmp_obj != OV_OBJ_FROM_PTR(iter_buf)) {
            sp[-3] = OV_OBJ_NULL;
            sp[-2] = tmp_obj;
        }
        DISPATCH();
    }
    entry_FOR_ITER: {
        DECODE_ULABEL;
        code_state->sp = sp;
        ov_obj_t iter = sp[-3] == OV_OBJ_NULL ? sp[-2] : OV_OBJ_FROM_PTR(&sp[-3]);
        ov_obj_t value;
        // Ranges of small integers step inline; iterators that carry their
        // step function (lists, tuples, strings, dicts, ...) are called
        // without the general lookup.
        const ov_obj_type_t *iter_type = ov_obj_is_obj(iter) ? ((const ov_obj_base_t *)OV_OBJ_TO_PTR(iter))->type : nullptr;
        if (iter_type == &ov_type_range_it) {
            ov_obj_range_it_t *r = (ov_obj_range_it_t *)OV_OBJ_TO_PTR(iter);
            ov_int_t cur = r->cur;
            OV_STATE_THREAD(stop_iteration_arg) = OV_OBJ_NULL;
            if (r->step > 0 ? cur < r->stop : cur > r->stop) {
                value = OV_LIKELY(ov_small_int_fits(cur)) ? OV_OBJ_NEW_SMALL_INT(cur) : ov_obj_new_int(cur);
                // A step past the end of the machine range ends the iteration.
                if (__builtin_add_overflow(cur, r->step, &r->cur)) {
                    r->cur = r->stop;
                }
            } else {
                value = OV_OBJ_STOP_ITERATION;
            }
        } else if (iter_type == &ov_type_polymorph_iter) {
            OV_STATE_THREAD(stop_iteration_arg) = OV_OBJ_NULL;
            value = ((const ov_obj_polymorph_iter_head_t *)OV_OBJ_TO_PTR(iter))->iternext(iter);
        } else if (iter_type == &ov_type_gen_instance && sh->gen_frames == 0 &&
                   ((ov_obj_gen_instance_t *)OV_OBJ_TO_PTR(iter))->pend_exc == ov_const_none &&
                   ((ov_obj_gen_instance_t *)OV_OBJ_TO_PTR(iter))->code_state.ip != nullptr &&
                   ov_globals_get() == fun_bc->context->module.globals) {
            // An idle generator, not finished, with nothing to throw in: it
            // runs here until it yields to this loop or ends it. (One such
            // frame at a time: generators that loop over generators resume
            // them through the machine stack, whose limit still stops a
            // runaway recursion of them.)
            ov_obj_gen_instance_t *gen = (ov_obj_gen_instance_t *)OV_OBJ_TO_PTR(iter);
            ov_code_state_t *gen_cs = &gen->code_state;
            // A started generator has the value of its last yield on its stack: the loop sends None.
            if (gen_cs->sp >= &gen_cs->state[0]) {
                *gen_cs->sp = ov_const_none;
            }
            gen->pend_exc = OV_OBJ_NULL; // running
            OV_STATE_THREAD(stop_iteration_arg) = OV_OBJ_NULL;
            code_state->exc_sp_idx = (uint16_t)(exc_sp + 1 - exc_stack);
            gen_cs->old_globals = (ov_obj_dict_t *)(void *)((uintptr_t)code_state | GEN_FRAME_BIT);
            ov_globals_set(gen_cs->fun_bc->context->module.globals);
            sh->gen_frames++;
            sh->code_state = gen_cs;
            exc_sp = frame_exc_stack(gen_cs) + gen_cs->exc_sp_idx - 1;
            LOAD_FRAME();
            DISPATCH();
        } else {
            value = ov_iternext_allow_raise(iter);
        }
        if (value == OV_OBJ_STOP_ITERATION) {
            tmp_obj = OV_OBJ_NULL; // the iterator is done with
            sp -= 4;
            ip += ulab;
        } else {
            PUSH(value);
        }
        DISPATCH();
    }

    entry_RETURN_VALUE:
    unwind_return:
        while (exc_sp >= exc_stack) {
            if (OV_EXC_STACK_IS_FINALLY(exc_sp)) {
                if (exc_sp->handler >= ip) {
                    // The finally handler has not started: it runs first,
                    // with the return value and the return marker above its stack.
                    ov_obj_t *finally_sp = OV_EXC_STACK_VAL_SP(exc_sp);
                    finally_sp[1] = sp[0];
                    sp = &finally_sp[1];
                    PUSH(OV_OBJ_NEW_SMALL_INT(-1));
                    ip = exc_sp->handler;
                    goto dispatch_loop;
                }
                // The handler is running: cancel its pending state.
                ov_obj_t value = POP();
                if (ov_obj_is_small_int(TOP())) {
                    sp -= 2;
                } else {
                    sp -= 1;
                }
                PUSH(value);
            }
            exc_sp = exc_sp - 1;
        }
        if (code_state != sh->entry) {
            if (is_gen_frame(code_state)) {
                goto gen_frame_return;
            }
            goto return_to_caller;
        }
        code_state->sp = sp;
        return OV_VM_RETURN_NORMAL;

    entry_RAISE_LAST: {
        ov_obj_t active = get_active_exception(exc_sp, exc_stack);
        if (active == OV_OBJ_NULL) {
            active = ov_obj_new_exception_msg(&ov_type_RuntimeError,
                                              OV_COMPRESSED_ROM_TEXT("no active exception to reraise"));
        }
        RAISE(active);
    }
    entry_RAISE_OBJ: {
        ov_obj_t exc = ov_make_raise_obj(TOP());
        set_context(exc, get_active_exception(exc_sp, exc_stack));
        RAISE(exc);
    }
    entry_RAISE_FROM: {
        ov_obj_t cause = POP();
        ov_obj_t exc = ov_make_raise_obj(TOP());
        set_context(exc, get_active_exception(exc_sp, exc_stack));
        ov_store_attr(exc, OV_QSTR___cause__, cause);
        RAISE(exc);
    }

    entry_YIELD_VALUE:
        if (code_state != sh->entry) {
            if (is_gen_frame(code_state)) {
                goto gen_frame_yield;
            }
            ov_fatal("a plain function yielded");
        }
        code_state->ip = ip;
        code_state->sp = sp;
        code_state->exc_sp_idx = (uint16_t)(exc_sp + 1 - exc_stack);
        return OV_VM_RETURN_YIELD;

    entry_YIELD_FROM: {
        if (code_state != sh->entry && !is_gen_frame(code_state)) {
            ov_fatal("a plain function yielded");
        }
        ov_obj_t send_value = POP();
        code_state->sp = sp;
        ov_obj_t ret_value;
        ov_vm_return_kind_t ret_kind;
        // (What is thrown in is for the frame the loop was entered with.)
        ov_obj_t thrown = code_state == sh->entry ? sh->inject_exc : OV_OBJ_NULL;
        if (thrown != OV_OBJ_NULL) {
            sh->inject_exc = OV_OBJ_NULL;
            ret_kind = ov_resume(TOP(), OV_OBJ_NULL, thrown, &ret_value);
        } else {
            ret_kind = ov_resume(TOP(), send_value, OV_OBJ_NULL, &ret_value);
        }
        if (ret_kind == OV_VM_RETURN_YIELD) {
            // The next resumption repeats this instruction.
            ip--;
            PUSH(ret_value);
            goto entry_YIELD_VALUE;
        }
        if (ret_kind == OV_VM_RETURN_NORMAL) {
            SET_TOP(ret_value);
            if (thrown != OV_OBJ_NULL &&
                ov_obj_exception_match(ov_make_raise_obj(thrown), OV_OBJ_FROM_PTR(&ov_type_GeneratorExit))) {
                RAISE(ov_make_raise_obj(thrown));
            }
            DISPATCH();
        }
        RAISE(ret_value);
    }

    entry_IMPORT_NAME: {
        DECODE_QSTR;
        ov_obj_t fromlist = POP();
        SET_TOP(ov_import_name(qst, fromlist, TOP()));
        DISPATCH();
    }
    entry_IMPORT_FROM: {
        DECODE_QSTR;
        ov_obj_t obj = ov_import_from(TOP(), qst);
        PUSH(obj);
        DISPATCH();
    }
    entry_IMPORT_STAR:
        ov_import_all(POP());
        DISPATCH();

    entry_default: {
        // An unassigned opcode: leave at once, bypassing every handler here.
        ov_obj_t exc = ov_obj_new_exception_msg(&ov_type_NotImplementedError, OV_COMPRESSED_ROM_TEXT("opcode"));
        if (code_state != sh->entry) {
            // The caller's call (or loop, for a generator) raises it.
            if (is_gen_frame(code_state)) {
                code_state->ip = nullptr;
                gen_frame_leave(sh);
            } else {
                frame_pop(sh);
            }
            RAISE(exc);
        }
        code_state->state[0] = exc;
        return OV_VM_RETURN_EXCEPTION;
    }

    local_name_error: {
        ov_obj_t exc = ov_obj_new_exception_msg(&ov_type_NameError,
                                                OV_COMPRESSED_ROM_TEXT("local variable referenced before assignment"));
        RAISE(exc);
    }

    unwind_jump: {
        ov_uint_t unum = (ov_uint_t)POP(); // blocks still to leave in bits 0..6, the for-loop flag in bit 7
        const uint8_t *dest = (const uint8_t *)POP();
        while ((unum & 0x7f) > 0) {
            unum -= 1;
            if (exc_sp < exc_stack) {
                ov_fatal("exception stack underflow");
            }
            if (OV_EXC_STACK_IS_FINALLY(exc_sp)) {
                if (exc_sp->handler >= ip) {
                    // The try part is running: its finally handler runs
                    // first, and END_FINALLY resumes this unwind.
                    PUSH((ov_obj_t)dest);
                    PUSH(OV_OBJ_NEW_SMALL_INT(unum));
                    ip = exc_sp->handler;
                    goto dispatch_loop;
                }
                // The finally handler itself is running: drop what it keeps
                // pending (a marker with its data, or one item).
                if (ov_obj_is_small_int(TOP())) {
                    sp -= 2;
                } else {
                    sp -= 1;
                }
            }
            exc_sp = exc_sp - 1;
        }
        ip = dest;
        if (unum & OV_BC_UNWIND_JUMP_FOR_ITER) {
            sp -= 4; // the iterator slots of the enclosing for loop
        }
        PENDING_CHECK_THEN_DISPATCH();
    }

    call_object: {
        // A call from CALL_FUNCTION or CALL_METHOD: sp is where the result
        // goes. Bytecode functions, and closures and bound methods of them
        // with a few words of arguments, run in this loop.
        const ov_obj_type_t *type = ((const ov_obj_base_t *)OV_OBJ_TO_PTR(call_fun))->type;
        ov_obj_t *buf = sh->call_buf;
        if (type == &ov_type_closure) {
            const ov_obj_closure_t *c = (const ov_obj_closure_t *)OV_OBJ_TO_PTR(call_fun);
            size_t n_total = c->n_closed + call_n_args + 2 * call_n_kw;
            if (n_total > OV_VM_CALL_BUF_WORDS || !ov_obj_is_type(c->fun, &ov_type_fun_bc)) {
                goto call_other;
            }
            // (Word loops: a call of memcpy here costs the loop a register.)
            for (size_t i = 0; i < c->n_closed; i++) {
                buf[i] = c->closed[i];
            }
            for (size_t i = 0; i < call_n_args + 2 * call_n_kw; i++) {
                buf[c->n_closed + i] = call_args[i];
            }
            call_fun = c->fun;
            call_n_args += c->n_closed;
            call_args = buf;
        } else if (type == &ov_type_bound_meth) {
            const ov_obj_bound_meth_t *m = (const ov_obj_bound_meth_t *)OV_OBJ_TO_PTR(call_fun);
            size_t n_total = 1 + call_n_args + 2 * call_n_kw;
            if (n_total > OV_VM_CALL_BUF_WORDS || !ov_obj_is_type(m->meth, &ov_type_fun_bc)) {
                goto call_other;
            }
            buf[0] = m->self;
            for (size_t i = 0; i < call_n_args + 2 * call_n_kw; i++) {
                buf[1 + i] = call_args[i];
            }
            call_fun = m->meth;
            call_n_args += 1;
            call_args = buf;
        } else if (type != &ov_type_fun_bc) {
            goto call_other;
        }
        {
            const ov_obj_fun_bc_t *callee_fun = (const ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(call_fun);
            if (OV_UNLIKELY(ov_globals_get() != fun_bc->context->module.globals)) {
                // This frame runs with other globals than its module's (code
                // given to exec): the call recurses, and restores them.
                goto call_other;
            }
            code_state->sp = sp;
            code_state->exc_sp_idx = (uint16_t)(exc_sp + 1 - exc_stack);
            ov_code_state_t *callee = ov_fun_bc_new_frame(callee_fun, call_n_args, call_n_kw, call_args);
            callee->old_globals = (ov_obj_dict_t *)(void *)code_state;
            ov_globals_set(callee_fun->context->module.globals);
            sh->code_state = callee;
            exc_sp = frame_exc_stack(callee) - 1;
            LOAD_FRAME();
            DISPATCH();
        }
    call_other:
        SET_TOP(ov_call_function_n_kw(call_fun, call_n_args, call_n_kw, call_args));
        if (*code_state->ip == OV_BC_CALL_METHOD) {
            PENDING_CHECK_THEN_DISPATCH();
        }
        DISPATCH();
    }

    gen_frame_yield: {
        // The generator's frame waits after its yield; the value goes to the
        // loop in its caller, whose FOR_ITER is done.
        code_state->ip = ip;
        code_state->sp = sp;
        code_state->exc_sp_idx = (uint16_t)(exc_sp + 1 - exc_stack);
        ov_obj_t value = *sp;
        *sp = ov_const_none;
        gen_frame_leave(sh);
        LOAD_FRAME();
        ip++;
        (void)ov_decode_jump_unsigned(&ip); // past the FOR_ITER's label
        PUSH(value);
        DISPATCH();
    }

    gen_frame_return: {
        // The generator is finished: its caller's loop ends (the return
        // value is the StopIteration argument, as when a native loop asks).
        code_state->sp = sp;
        OV_STATE_THREAD(stop_iteration_arg) = *sp;
        code_state->ip = nullptr;
        gen_frame_leave(sh);
        LOAD_FRAME();
        ip++;
        DECODE_ULABEL;
        tmp_obj = OV_OBJ_NULL;
        sp -= 4;
        ip += ulab;
        DISPATCH();
    }

    return_to_caller: {
        // The frame's return value goes where its caller's call left the
        // function, and the caller continues after the call instruction.
        ov_obj_t result = *sp;
        frame_pop(sh);
        LOAD_FRAME();
        SET_TOP(result);
        OV_PORT_BACKGROUND_RUN();
        bool is_method = *ip == OV_BC_CALL_METHOD;
        ip = ov_decode_uint_skip(ip + 1);
        if (is_method) {
            PENDING_CHECK_THEN_DISPATCH();
        }
        DISPATCH();
    }

    dispatch_loop:
        DISPATCH();
    }
#undef exc_sp
}

} // namespace

ov_vm_return_kind_t ov_execute_bytecode(ov_code_state_t *code_state, ov_obj_t inject_exc) {
    vm_shared_t sh;
    sh.code_state = code_state;
    sh.entry = code_state;
    sh.entry_pystack = OV_STATE_THREAD(pystack_cur);
    sh.exc_sp = frame_exc_stack(code_state) + code_state->exc_sp_idx - 1;
    sh.inject_exc = inject_exc;
    sh.raised = OV_OBJ_NULL;
    sh.gen_frames = 0;

    nlr_buf_t nlr;
    for (;;) {
        ov_obj_t exc;
        // nlr_push and nlr_pop, inline: every call of a Python function from
        // native code passes here.
        nlr.prev = OV_STATE_THREAD(nlr_top);
        nlr.pystack = OV_STATE_THREAD(pystack_cur);
        OV_STATE_THREAD(nlr_top) = &nlr;
        if (__builtin_setjmp(nlr.regs) == 0) {
            if (sh.inject_exc != OV_OBJ_NULL && *code_state->ip != OV_BC_YIELD_FROM) {
                ov_obj_t thrown = sh.inject_exc;
                sh.inject_exc = OV_OBJ_NULL;
                exc = ov_make_raise_obj(thrown);
                OV_STATE_THREAD(nlr_top) = nlr.prev;
            } else {
                int kind = vm_loop(&sh);
                OV_STATE_THREAD(nlr_top) = nlr.prev;
                if (kind == OV_VM_RETURN_NORMAL) {
                    OV_PORT_BACKGROUND_RUN();
                    return OV_VM_RETURN_NORMAL;
                }
                if (kind != VM_LOOP_RAISE) {
                    return (ov_vm_return_kind_t)kind;
                }
                exc = sh.raised;
            }
        } else {
            exc = OV_OBJ_FROM_PTR(nlr.ret_val);
        }

        // Each frame the exception leaves gets its traceback entry, until
        // one has a handler for it or the entry frame lets it go.
        for (;;) {
            ov_code_state_t *cs = sh.code_state;
            // The frame's Python stack stays in use while it is looked at.
            OV_STATE_THREAD(pystack_cur) = frame_pystack_top(&sh, cs);
            ov_exc_stack_t *const exc_stack = frame_exc_stack(cs);
            // The exception arrived while the frame's ip was the instruction that raised.
            const uint8_t *ip = cs->ip;
            uint8_t op = *ip;
            if ((op == OV_BC_FOR_ITER || op == OV_BC_YIELD_FROM) &&
                ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_StopIteration))) {
                if (op == OV_BC_FOR_ITER) {
                    // The iterator's __next__ ended the loop.
                    const uint8_t *p = ip + 1;
                    size_t ulab = ov_decode_jump_unsigned(&p);
                    cs->ip = p + ulab;
                    cs->sp -= 4;
                } else {
                    // The sub-iterator finished: its value replaces it.
                    *cs->sp = ov_obj_exception_get_value(exc);
                    cs->ip = ip + 1;
                }
                break;
            }

            if (op != OV_BC_END_FINALLY && op != OV_BC_RAISE_LAST && ov_obj_is_exception_instance(exc)) {
                const ov_obj_fun_bc_t *fun_bc = cs->fun_bc;
                const qstr_short_t *qstr_table = fun_bc->context->constants.qstr_table;
                ov_bc_prelude_t prelude;
                ov_bc_prelude_decode(fun_bc->rc->fun_data, &prelude);
                size_t line = ov_bc_get_source_line(prelude.line_info, prelude.line_info_top,
                                                    (size_t)(ip - prelude.bytecode));
                const uint8_t *name_ip = prelude.source_info;
                qstr block_name = qstr_table[ov_decode_uint(&name_ip)];
                ov_obj_exception_add_traceback(exc, qstr_table[0], line, block_name);
            }

            // Handlers that were already running when the exception came are done.
            while (sh.exc_sp >= exc_stack && sh.exc_sp->handler <= ip) {
                sh.exc_sp = sh.exc_sp - 1;
            }
            if (sh.exc_sp < exc_stack) {
                if (cs == sh.entry) {
                    cs->state[0] = exc;
                    return OV_VM_RETURN_EXCEPTION;
                }
                if (is_gen_frame(cs)) {
                    // The generator is finished, and its caller's loop raises
                    // the exception (a StopIteration from inside a generator
                    // is an error).
                    cs->ip = nullptr;
                    if (ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_StopIteration))) {
                        exc = ov_obj_new_exception_msg(&ov_type_RuntimeError,
                                                       OV_COMPRESSED_ROM_TEXT("generator raised StopIteration"));
                    }
                    gen_frame_leave(&sh);
                    continue;
                }
                // The caller's call raises it.
                frame_pop(&sh);
                continue;
            }
            ov_obj_t *sp = OV_EXC_STACK_VAL_SP(sh.exc_sp);
            ov_obj_t active = get_active_exception(sh.exc_sp, exc_stack);
            sh.exc_sp->prev_exc = exc;
            set_context(exc, active);
            *++sp = exc;
            cs->ip = sh.exc_sp->handler;
            cs->sp = sp;
            break;
        }
        code_state = sh.code_state;
    }
}
