// Calls of bytecode functions: the frame on the Python stack, argument
// binding from the prelude's signature, closures and cells.
#include <string.h>

#include "py/gc.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/vm.h"

// Gives the bytes of a whole frame: the header, then the value slots, then the exception stack
// entries. The slot count is handed back as well, because the frame's n_state must be set before
// arguments are bound.
size_t ov_code_state_size(const uint8_t *fun_data, size_t *n_state_out) {
    const uint8_t *ip = fun_data;
    ov_bc_signature_t sig;
    ov_bc_decode_signature(&ip, &sig);
    *n_state_out = sig.n_state;
    return sizeof(ov_code_state_t) + sig.n_state * sizeof(ov_obj_t) + sig.n_exc_stack * sizeof(ov_exc_stack_t);
}

namespace {

// Used for both directions of mismatch. With 3 parameters, 1 default and 1 argument given, the
// caller passes 3 - 1 = 2 as the expected count. As it never returns, callers carry on without an
// else.
[[noreturn]] void raise_positional_count(size_t expected, size_t given) {
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function takes %d positional arguments but %d were given"),
                            (int)expected, (int)given);
}

} // namespace

namespace {

// Binds the arguments into a frame whose signature is already decoded; ip
// points just past the signature. (Kept from turning the clearing loop back
// into a call of memset.)
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void setup_code_state_sig(ov_code_state_t *code_state, const ov_bc_signature_t &sig, const uint8_t *ip,
                          size_t n_args, size_t n_kw, const ov_obj_t *args) {
    // The caller must already have set fun_bc and n_state, which are read here.
    const ov_obj_fun_bc_t *self = code_state->fun_bc;
    size_t n_info, n_cell;
    ov_bc_decode_size(&ip, &n_info, &n_cell);
    const uint8_t *source_info = ip;
    // The prelude continues with n_info bytes of source info, then one byte per cell naming a
    // slot, then the bytecode.
    const uint8_t *cell_info = ip + n_info;

    size_t n_state = code_state->n_state;
    size_t A = sig.n_pos_args;
    size_t K = sig.n_kwonly_args;
    size_t D = sig.n_def_pos_args;
    size_t flags = sig.scope_flags;

    // The value stack starts empty, one below state[0], and grows upwards, while the locals are
    // numbered downwards from the top. With 6 slots, local 0 is state[5] and local 1 is state[4].
    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    ov_obj_t *fastn = &code_state->state[n_state - 1];

    // The common call: exactly the positional parameters, no keywords, no
    // star parameters. The arguments fill the top slots, the rest is cleared.
    if (n_kw == 0 && n_args == A && K == 0 &&
        !(flags & (OV_SCOPE_FLAG_VARARGS | OV_SCOPE_FLAG_VARKEYWORDS | OV_SCOPE_FLAG_DEFKWARGS))) {
        for (size_t i = 0; i < n_args; i++) {
            fastn[-(ov_int_t)i] = args[i];
        }
        // With 6 slots and 2 arguments this clears state[0] to state[3] and leaves the two just
        // written.
        for (size_t i = 0; i < n_state - n_args; i++) {
            code_state->state[i] = OV_OBJ_NULL;
        }
        // Must follow the copying, since each cell takes over the slot's current value. A captured
        // parameter moves into its cell; a captured local that is not a parameter gets a cell
        // holding null.
        for (size_t i = 0; i < n_cell; i++) {
            size_t slot = cell_info[i];
            fastn[-(ov_int_t)slot] = ov_obj_new_cell(fastn[-(ov_int_t)slot]);
        }
        code_state->ip = cell_info + n_cell;
        return;
    }

    // Frames are a few words: a loop beats a call of memset.
    for (size_t i = 0; i < n_state; i++) {
        code_state->state[i] = OV_OBJ_NULL;
    }
    // Locals are laid out as positional, keyword-only, star tuple, keyword dictionary. With A = 2,
    // K = 1 and both star parameters, the tuple is slot 3 and the dictionary slot 4; without the
    // tuple, the dictionary moves to slot 3.
    const size_t varargs_slot = A + K;
    const size_t varkw_slot = A + K + ((flags & OV_SCOPE_FLAG_VARARGS) ? 1 : 0);

    if (n_args > A) {
        if (!(flags & OV_SCOPE_FLAG_VARARGS)) {
            raise_positional_count(A, n_args);
        }
        // With 2 parameters and 5 arguments the tuple takes args[2] to args[4].
        fastn[-(ov_int_t)varargs_slot] = ov_obj_new_tuple(n_args - A, args + A);
    } else if (flags & OV_SCOPE_FLAG_VARARGS) {
        // The empty tuple can be shared between calls because tuples are immutable.
        fastn[-(ov_int_t)varargs_slot] = ov_const_empty_tuple;
    }

    // Without keywords, the positional count alone shows what is missing, so defaults can be
    // filled in at once. Otherwise this has to wait until the keywords are bound.
    if (n_kw == 0 && !(flags & OV_SCOPE_FLAG_DEFKWARGS)) {
        if (n_args < A - D) {
            raise_positional_count(A - D, n_args);
        }
        // The last D parameters have defaults.
        for (size_t i = n_args; i < A; i++) {
            // With A = 3, D = 2 and 2 arguments, only parameter 2 is left, and it takes
            // extra_args[2 - 1], the second default.
            fastn[-(ov_int_t)i] = self->extra_args[i - (A - D)];
        }
    }

    // Surplus arguments are already in the star tuple, so the copy stops at A. It must come before
    // the keyword loop, which detects duplicates by finding a slot filled.
    size_t n_copy = n_args < A ? n_args : A;
    for (size_t i = 0; i < n_copy; i++) {
        fastn[-(ov_int_t)i] = args[i];
    }

    // Entered even without keywords when there is a defaults dictionary, as the keyword-only
    // parameters still have to be filled from it.
    if (n_kw > 0 || (flags & OV_SCOPE_FLAG_DEFKWARGS)) {
        ov_obj_t dict = OV_OBJ_NULL;
        if (flags & OV_SCOPE_FLAG_VARKEYWORDS) {
            dict = ov_obj_new_dict(n_kw);
            fastn[-(ov_int_t)varkw_slot] = dict;
        }
        // The parameter names follow the scope name in the source info.
        const uint8_t *names = ov_decode_uint_skip(source_info);
        const qstr_short_t *qstr_table = self->context->constants.qstr_table;
        for (size_t i = 0; i < n_kw; i++) {
            ov_obj_t key = args[n_args + 2 * i];
            ov_obj_t value = args[n_args + 2 * i + 1];
            // Interning turns the key into a number, so that the search below compares integers
            // rather than text.
            qstr key_q = ov_obj_is_qstr(key) ? OV_OBJ_QSTR_VALUE(key) : ov_obj_str_intern_checked(key);
            const uint8_t *p = names;
            bool matched = false;
            // The search covers the A + K ordinary parameters only. The names of the star
            // parameters are left out, so a keyword spelled like one of them is treated as an
            // unknown name.
            for (size_t j = 0; j < A + K; j++) {
                // (Names are mostly among the first 128 of the table: one byte.)
                size_t index = *p;
                // Bit 7 marks a longer number. The pointer has not moved yet, so the decoder
                // starts again from the first byte; a single byte such as 5 is used directly and
                // skipped.
                if (index & 0x80) {
                    index = ov_decode_uint(&p);
                } else {
                    p++;
                }
                if (qstr_table[index] == key_q) {
                    // A filled slot means that a positional argument or an earlier keyword already
                    // set this parameter. This depends on the whole frame having been cleared.
                    if (fastn[-(ov_int_t)j] != OV_OBJ_NULL) {
                        ov_raise_TypeError_varg(
                            OV_COMPRESSED_ROM_TEXT("function got multiple values for argument '%q'"), key_q);
                    }
                    fastn[-(ov_int_t)j] = value;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
            // No dictionary was created because the function has no parameter for extra keywords.
            if (dict == OV_OBJ_NULL) {
                ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unexpected keyword argument '%q'"), key_q);
            }
            ov_map_t *map = ov_obj_dict_get_map(dict);
            // Looked up first without adding, since the adding lookup below would find an existing
            // entry and its value would be silently replaced.
            if (ov_map_lookup(map, OV_OBJ_NEW_QSTR(key_q), OV_MAP_LOOKUP)) {
                ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function got multiple values for argument '%q'"),
                                        key_q);
            }
            ov_map_lookup(map, OV_OBJ_NEW_QSTR(key_q), OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
        }
        // Positional parameters left unset take their defaults; the last
        // one without a default that is still unset is reported. (The
        // first n_args are set already.)
        for (size_t i = n_args > A - D ? n_args : A - D; i < A; i++) {
            if (fastn[-(ov_int_t)i] == OV_OBJ_NULL) {
                fastn[-(ov_int_t)i] = self->extra_args[i - (A - D)];
            }
        }
        // Counts down from A - D - 1 to n_args, and does not run at all if the arguments cover
        // every parameter without a default. The number reported is the zero-based slot.
        for (size_t i = A - D; i-- > n_args;) {
            if (fastn[-(ov_int_t)i] == OV_OBJ_NULL) {
                ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("function missing required positional argument #%d"),
                                        (int)i);
            }
        }
        if (K > 0) {
            const uint8_t *p = names;
            // The encoded names vary in length, so the positional ones have to be stepped over one
            // at a time to reach the keyword-only names.
            for (size_t j = 0; j < A; j++) {
                p = ov_decode_uint_skip(p);
            }
            // The dictionary sits right after the D positional defaults.
            ov_map_t *kw_defaults =
                (flags & OV_SCOPE_FLAG_DEFKWARGS) ? ov_obj_dict_get_map(self->extra_args[D]) : nullptr;
            for (size_t j = A; j < A + K; j++) {
                qstr name = qstr_table[ov_decode_uint(&p)];
                if (fastn[-(ov_int_t)j] != OV_OBJ_NULL) {
                    continue;
                }
                ov_map_elem_t *elem =
                    kw_defaults ? ov_map_lookup(kw_defaults, OV_OBJ_NEW_QSTR(name), OV_MAP_LOOKUP) : nullptr;
                // Reached with null both when the function has no defaults dictionary and when the
                // dictionary lacks this name; either way the parameter was required.
                if (!elem) {
                    ov_raise_TypeError_varg(
                        OV_COMPRESSED_ROM_TEXT("function missing required keyword argument '%q'"), name);
                }
                fastn[-(ov_int_t)j] = elem->value;
            }
        }
    } else {
        // There are neither keywords nor keyword defaults on this path, so any keyword-only
        // parameter is certainly missing.
        if (K > 0) {
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("function missing keyword-only argument"));
        }
        if (flags & OV_SCOPE_FLAG_VARKEYWORDS) {
            // A new dictionary for each call, unlike the shared empty tuple, because the function
            // may modify it.
            fastn[-(ov_int_t)varkw_slot] = ov_obj_new_dict(0);
        }
    }

    // Locals captured by inner functions live in cells.
    for (size_t i = 0; i < n_cell; i++) {
        size_t slot = cell_info[i];
        fastn[-(ov_int_t)slot] = ov_obj_new_cell(fastn[-(ov_int_t)slot]);
    }
    code_state->ip = cell_info + n_cell;
}

} // namespace

// Binds arguments into a frame allocated by the caller, who must have set fun_bc and n_state. The
// saved globals are left untouched.
void ov_setup_code_state(ov_code_state_t *code_state, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    const uint8_t *ip = code_state->fun_bc->rc->fun_data;
    ov_bc_signature_t sig;
    ov_bc_decode_signature(&ip, &sig);
    setup_code_state_sig(code_state, sig, ip, n_args, n_kw, args);
}

// (Kept from turning the clearing loop into a call of memset.)
__attribute__((optimize("no-tree-loop-distribute-patterns"))) ov_code_state_t *ov_fun_bc_new_frame(
    const ov_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    const ov_raw_code_t *rc = self->rc;
    size_t n_state = rc->n_state;
    // The frame belongs to the caller, who has to release it from the Python stack once its result
    // has been read.
    ov_code_state_t *code_state = (ov_code_state_t *)ov_pystack_alloc(ov_code_state_frame_bytes(rc));
    code_state->fun_bc = self;
    code_state->n_state = (uint16_t)n_state;
    code_state->old_globals = nullptr;
    size_t n_pos = rc->n_pos_args;
    // Written as an addition so that nothing can wrap below zero. With 3 parameters and 1 default
    // it accepts 2 or 3 arguments; a wrong count goes to the general path, which raises the error.
    // No cells are made here, so simple_args must be clear for a function that has them.
    if (OV_LIKELY(rc->simple_args && n_kw == 0 && n_args <= n_pos && n_args + rc->n_def_pos_args >= n_pos)) {
        // Positional parameters only: the arguments, then the defaults of
        // the parameters they leave out, fill the top slots (downwards); the
        // rest of the frame is cleared.
        ov_obj_t *dst = &code_state->state[n_state - 1];
        for (const ov_obj_t *src = args, *end = args + n_args; src != end;) {
            *dst-- = *src++;
        }
        if (n_args < n_pos) {
            // Shifted so that it can be indexed by parameter number: with 3 parameters and 2
            // defaults, defaults[1] is extra_args[0] and defaults[2] is extra_args[1].
            const ov_obj_t *defaults = self->extra_args + (rc->n_def_pos_args - n_pos);
            for (size_t i = n_args; i < n_pos; i++) {
                *dst-- = defaults[i];
            }
        }
        // dst now points at the highest slot not yet filled. If the parameters take the whole
        // frame, it lies below state[0] and nothing is cleared.
        for (ov_obj_t *p = code_state->state; p <= dst; p++) {
            *p = OV_OBJ_NULL;
        }
        code_state->sp = &code_state->state[0] - 1;
        code_state->exc_sp_idx = 0;
        code_state->ip = rc->fun_data + rc->code_offset;
    } else {
        const uint8_t *ip = rc->fun_data;
        ov_bc_signature_t sig;
        // The summary already holds the signature's fields, so they are copied instead of decoded,
        // but ip must still be moved past the encoded bytes for the binding step.
        if (rc->sig_in_summary) {
            sig.n_state = n_state;
            sig.n_exc_stack = rc->n_exc_stack;
            sig.scope_flags = rc->scope_flags;
            sig.n_pos_args = n_pos;
            sig.n_kwonly_args = rc->n_kwonly_args;
            sig.n_def_pos_args = rc->n_def_pos_args;
            // Past the signature: each of its bytes but the last has bit 7 set.
            while (*ip++ & 0x80) {
            }
        } else {
            ov_bc_decode_signature(&ip, &sig);
        }
        setup_code_state_sig(code_state, sig, ip, n_args, n_kw, args);
    }
    return code_state;
}

ov_obj_t fun_bc_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_cstack_check();
    const ov_obj_fun_bc_t *self = (const ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(self_in);
    // Binding runs before the globals are switched, so an argument error is raised with the
    // caller's globals still in place.
    ov_code_state_t *code_state = ov_fun_bc_new_frame(self, n_args, n_kw, args);

    ov_obj_dict_t *old_globals = ov_globals_get();
    code_state->old_globals = old_globals;
    ov_globals_set(self->context->module.globals);
    // An exception comes back as a return kind, which lets the globals be restored and the frame
    // be released before it is raised again.
    ov_vm_return_kind_t kind = ov_execute_bytecode(code_state, OV_OBJ_NULL);
    ov_globals_set(old_globals);

    ov_obj_t result;
    if (OV_LIKELY(kind == OV_VM_RETURN_NORMAL)) {
        // A normal result is on top of the value stack, an exception in state[0]. Both lie inside
        // the frame, so they are read before it is freed.
        result = *code_state->sp;
    } else {
        // Functions that yield are given a generator type with a different call entry, so a yield
        // arriving here is an internal error.
        if (kind != OV_VM_RETURN_EXCEPTION) {
            ov_fatal("a plain function yielded");
        }
        result = code_state->state[0];
    }
    ov_pystack_free(code_state);
    if (kind == OV_VM_RETURN_EXCEPTION) {
        // Does not return, hence the release of the frame beforehand.
        nlr_raise(result);
    }
    return result;
}

// ---- closures ----

namespace {

ov_obj_t closure_call(ov_obj_t self_in, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_obj_closure_t *self = (ov_obj_closure_t *)OV_OBJ_TO_PTR(self_in);
    // The cells go in front of the arguments: on the machine stack when the
    // whole fits 5 words, else on the heap for the duration of the call.
    size_t n_total = self->n_closed + n_args + 2 * n_kw;
    // Each keyword counts as two words: 2 cells, 1 positional argument and 1 keyword pair make
    // exactly 5 and still use the local buffer.
    if (n_total <= 5) {
        ov_obj_t buf[5];
        memcpy(buf, self->closed, self->n_closed * sizeof(ov_obj_t));
        memcpy(buf + self->n_closed, args, (n_args + 2 * n_kw) * sizeof(ov_obj_t));
        // The cells count as extra leading positional arguments, so the inner function receives
        // them in its first parameters; the keyword pairs stay behind the positional values.
        return ov_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, buf);
    }
    ov_obj_t *buf = (ov_obj_t *)m_malloc(n_total * sizeof(ov_obj_t));
    memcpy(buf, self->closed, self->n_closed * sizeof(ov_obj_t));
    memcpy(buf + self->n_closed, args, (n_args + 2 * n_kw) * sizeof(ov_obj_t));
    ov_obj_t result = ov_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, buf);
    m_free(buf);
    return result;
}

void closure_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_obj_closure_t *self = (ov_obj_closure_t *)OV_OBJ_TO_PTR(o);
    ov_obj_print_helper(print, self->fun, kind);
}

void closure_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    // A closure answers its function's attributes.
    ov_obj_closure_t *self = (ov_obj_closure_t *)OV_OBJ_TO_PTR(self_in);
    // A null first word means a load; for other requests dest is left as it was.
    if (dest[0] == OV_OBJ_NULL) {
        ov_load_method_maybe(self->fun, attr, dest);
    }
}

void fun_bc_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) {
    if (dest[0] != OV_OBJ_NULL) {
        return; // read-only
    }
    // A name that matches neither case leaves dest null, so nothing is found.
    if (attr == OV_QSTR___name__) {
        dest[0] = OV_OBJ_NEW_QSTR(ov_obj_fun_get_name(self_in));
    } else if (attr == OV_QSTR___globals__) {
        // This is the module's own dictionary, not a copy, so changes made through it are seen by
        // the module.
        dest[0] = OV_OBJ_FROM_PTR(((ov_obj_fun_bc_t *)OV_OBJ_TO_PTR(self_in))->context->module.globals);
    }
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_closure, OV_QSTR_closure, OV_TYPE_FLAG_BIND_SELF, call, closure_call, print,
                         closure_print, attr, closure_attr);
OV_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ov_type_cell, OV_QSTR_, OV_TYPE_FLAG_NONE);

// Gives the local function above external linkage, as the type tables of the plain and generator
// functions refer to it by this name.
void ov_obj_fun_bc_attr(ov_obj_t self_in, qstr attr, ov_obj_t *dest) { fun_bc_attr(self_in, attr, dest); }

// The value may be null, which stands for a captured local that has not been assigned yet.
ov_obj_t ov_obj_new_cell(ov_obj_t obj) {
    ov_obj_cell_t *o = ov_obj_malloc(ov_obj_cell_t, &ov_type_cell);
    o->obj = obj;
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_new_closure(ov_obj_t fun, size_t n_closed, const ov_obj_t *closed) {
    ov_obj_closure_t *o = ov_obj_malloc_var(ov_obj_closure_t, closed, ov_obj_t, n_closed, &ov_type_closure);
    o->fun = fun;
    o->n_closed = n_closed;
    // Copies references to the cells, not their contents, so the closure and the enclosing
    // function keep seeing the same variables.
    memcpy(o->closed, closed, n_closed * sizeof(ov_obj_t));
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_make_closure_from_proto_fun(const ov_raw_code_t *rc, const ov_module_context_t *context,
                                        size_t n_closed_over, const ov_obj_t *args) {
    // The function reaches what it closes over as cells; only code from a
    // file can pass anything else.
    const ov_obj_t *closed = args + ((n_closed_over & 0x100) ? 2 : 0);
    // The low byte is the number of cells. For 0x102, args holds two default words and then two
    // cells, so the test starts at args[2].
    for (size_t i = 0; i < (n_closed_over & 0xff); i++) {
        if (!ov_obj_is_type(closed[i], &ov_type_cell)) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("incompatible .ovc file"));
        }
    }
    ov_obj_t fun;
    if (n_closed_over & 0x100) {
        fun = ov_make_function_from_proto_fun(rc, context, args);
        // Skipped only after the defaults have been used, so that args points at the first cell
        // for the closure.
        args += 2;
    } else {
        fun = ov_make_function_from_proto_fun(rc, context, nullptr);
    }
    return ov_obj_new_closure(fun, n_closed_over & 0xff, args);
}
