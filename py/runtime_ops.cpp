// Runtime operators, iteration, unpacking and the sequence helpers: the
// generic dispatch through type slots with the small-integer fast paths and
// the in-place and reflected fallbacks.
#include <string.h>

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

// ---- small-integer helpers ----

ov_int_t ov_small_int_floor_divide(ov_int_t num, ov_int_t denom) {
    // C++ division truncates toward zero, so the numerator is first moved away from zero when the
    // signs differ. For 7 // -2 it becomes 7 + 2 - 1 = 8 and 8 / -2 = -4; for -7 // 2 it becomes
    // -8 and the result is -4 again. With equal signs truncation already rounds down. The caller
    // must rule out a zero denom.
    if (num >= 0) {
        if (denom < 0) {
            num += -denom - 1;
        }
    } else {
        if (denom >= 0) {
            num += -denom + 1;
        }
    }
    return num / denom;
}

ov_int_t ov_small_int_modulo(ov_int_t dividend, ov_int_t divisor) {
    // The result takes the sign of the divisor.
    dividend %= divisor;
    // The C++ remainder has the sign of the dividend, so a nonzero remainder of the other sign is
    // moved by one divisor: -7 % 3 gives -1, then 2, and 7 % -3 gives 1, then -2. This matches
    // ov_small_int_floor_divide, so quotient * divisor + remainder gives the dividend back. A zero
    // divisor must be caught before the call.
    if ((dividend < 0 && divisor > 0) || (dividend > 0 && divisor < 0)) {
        dividend += divisor;
    }
    return dividend;
}

namespace {

[[noreturn]] void raise_unsupported_types(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    // The method name table is read only for operators below OV_BINARY_OP_NUM_RUNTIME; the bound
    // keeps a larger value from indexing past it.
    qstr name = op < OV_BINARY_OP_NUM_RUNTIME ? ov_binary_op_method_name[op] : 0;
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported types for %q: '%q', '%q'"), name ? name : (qstr)OV_QSTR_,
                            (qstr)ov_obj_get_type(lhs)->name, (qstr)ov_obj_get_type(rhs)->name);
}

// Whether lhs * rhs overflows a machine word.
bool small_int_mul_overflow(ov_int_t x, ov_int_t y) {
    // The product is formed in long long, where two 32-bit operands cannot overflow, and only then
    // compared with the 32-bit range.
    long long r = (long long)x * (long long)y;
    return r > INT32_MAX || r < INT32_MIN;
}

// Computes an operator on two small integers. When a result does not fit machine arithmetic it
// sets *generic and returns OV_OBJ_NULL, and the caller must redo the operation with a big
// integer. The flag is never cleared here, so the caller has to start it at false. Errors such as
// division by zero are raised directly.
ov_obj_t small_int_binary_op(ov_binary_op_t op, ov_int_t lhs_val, ov_int_t rhs_val, ov_obj_t lhs, ov_obj_t rhs,
                             bool *generic) {
    ov_obj_t fast;
    if (ov_small_int_binary_op_fast(op, lhs_val, rhs_val, &fast)) {
        return fast;
    }
    // What is left: big results, errors and the other operators.
    op = ov_binary_op_without_inplace(op);
    ov_int_t r;
    switch (op) {
        case OV_BINARY_OP_LSHIFT:
            // The limits are shifted right instead of the value left, so the test itself cannot
            // overflow. With a maximum of 2**30 - 1 and a count of 28 the limit is 3: 3 << 28
            // still fits, while 4 << 28 would be 2**30 and goes to the generic path.
            if (rhs_val < 0) {
                ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("negative shift count"));
            }
            // Counts of 31 and more never fit: MIN >> 31 would admit -1.
            if (rhs_val < 31 && lhs_val >= (OV_SMALL_INT_MIN >> rhs_val) && lhs_val <= (OV_SMALL_INT_MAX >> rhs_val)) {
                // The shift is done on the unsigned type because shifting a negative signed value
                // left is not defined in older C++ standards.
                return OV_OBJ_NEW_SMALL_INT((ov_int_t)((ov_uint_t)lhs_val << rhs_val));
            }
            *generic = true;
            return OV_OBJ_NULL;
        case OV_BINARY_OP_RSHIFT: // only a negative count is left
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("negative shift count"));
        case OV_BINARY_OP_ADD:
            // Two small integers leave a spare bit in the machine word, so the sum cannot wrap,
            // but it may leave the small range; hence ov_obj_new_int and not the small-integer
            // macro.
            return ov_obj_new_int(lhs_val + rhs_val);
        case OV_BINARY_OP_SUBTRACT:
            return ov_obj_new_int(lhs_val - rhs_val);
        case OV_BINARY_OP_MULTIPLY:
            if (small_int_mul_overflow(lhs_val, rhs_val)) {
                *generic = true;
                return OV_OBJ_NULL;
            }
            return ov_obj_new_int(lhs_val * rhs_val);
        case OV_BINARY_OP_FLOOR_DIVIDE:
            if (rhs_val == 0) {
                ov_raise_ZeroDivisionError();
            }
            // The quotient can leave the small range in one case, the smallest value divided by
            // -1, so it goes through ov_obj_new_int.
            return ov_obj_new_int(ov_small_int_floor_divide(lhs_val, rhs_val));
        case OV_BINARY_OP_MODULO:
            if (rhs_val == 0) {
                ov_raise_ZeroDivisionError();
            }
            // A remainder is smaller in magnitude than the divisor, so it always fits a small
            // integer.
            return OV_OBJ_NEW_SMALL_INT(ov_small_int_modulo(lhs_val, rhs_val));
        case OV_BINARY_OP_TRUE_DIVIDE:
            if (rhs_val == 0) {
                ov_raise_ZeroDivisionError();
            }
            return ov_obj_new_float((ov_float_t)lhs_val / (ov_float_t)rhs_val);
        case OV_BINARY_OP_POWER:
            // A negative exponent gives a fraction, as in 2 ** -1 = 0.5, so the float code takes
            // over with the base converted and the exponent still an object.
            if (rhs_val < 0) {
                return ov_obj_float_binary_op(op, (ov_float_t)lhs_val, rhs);
            }
            // Square and multiply over the bits of the exponent. For 3 ** 5 (binary 101): r
            // becomes 3, the base goes to 9 and then 81, and the last bit gives r = 3 * 81 = 243.
            // An exponent of 0 skips the loop and gives 1.
            r = 1;
            while (rhs_val > 0) {
                if (rhs_val & 1) {
                    if (small_int_mul_overflow(r, lhs_val)) {
                        *generic = true;
                        return OV_OBJ_NULL;
                    }
                    r *= lhs_val;
                }
                rhs_val >>= 1;
                // Leaving before the next squaring matters: that square would not be used, yet its
                // overflow would send a result that fits to the big-integer path.
                if (rhs_val == 0) {
                    break;
                }
                // Further bits remain, so this square is certainly needed and its overflow means
                // the result overflows too. lhs_val is a local copy, so the caller can restart
                // from the untouched operand.
                if (small_int_mul_overflow(lhs_val, lhs_val)) {
                    *generic = true;
                    return OV_OBJ_NULL;
                }
                lhs_val *= lhs_val;
            }
            return ov_obj_new_int(r);
        case OV_BINARY_OP_DIVMOD: {
            if (rhs_val == 0) {
                ov_raise_ZeroDivisionError();
            }
            // The pair is (quotient, remainder), using the same helpers as the separate operators
            // so that divmod agrees with // and %.
            ov_obj_t items[2] = {ov_obj_new_int(ov_small_int_floor_divide(lhs_val, rhs_val)),
                                 OV_OBJ_NEW_SMALL_INT(ov_small_int_modulo(lhs_val, rhs_val))};
            return ov_obj_new_tuple(2, items);
        }
        default:
            raise_unsupported_types(op, lhs, rhs);
    }
}

} // namespace

ov_obj_t ov_unary_op(ov_unary_op_t op, ov_obj_t arg) {
    // Negation is answered from the truth value for all types, so no type slot is ever asked for
    // OV_UNARY_OP_NOT.
    if (op == OV_UNARY_OP_NOT) {
        return ov_obj_new_bool(!ov_obj_is_true(arg));
    }
    if (ov_obj_is_small_int(arg)) {
        ov_int_t v = OV_OBJ_SMALL_INT_VALUE(arg);
        switch (op) {
            case OV_UNARY_OP_BOOL:
                return ov_obj_new_bool(v != 0);
            case OV_UNARY_OP_HASH:
            case OV_UNARY_OP_POSITIVE:
            case OV_UNARY_OP_INT_MAYBE:
                return arg;
            case OV_UNARY_OP_INVERT:
                // Inverting maps the small range onto itself (-2**30 becomes 2**30 - 1), so no
                // range check is needed, unlike for negation.
                return OV_OBJ_NEW_SMALL_INT(~v);
            case OV_UNARY_OP_ABS:
                if (v >= 0) {
                    return arg;
                }
                [[fallthrough]];
            case OV_UNARY_OP_NEGATIVE:
                // -(-2**30) leaves the small-integer range.
                return ov_obj_new_int(-v);
            default:
                // The remaining operators, among them OV_UNARY_OP_FLOAT_MAYBE and
                // OV_UNARY_OP_COMPLEX_MAYBE, are fatal here and raise no Python exception. Callers
                // must deal with small integers before asking for those.
                ov_fatal("unary operation on a small integer");
        }
    }
    // Interned strings and plain str or bytes objects get their hash without a slot call. The test
    // is for the exact type, so other types go on to their slot.
    if (op == OV_UNARY_OP_HASH) {
        if (ov_obj_is_qstr(arg)) {
            return OV_OBJ_NEW_SMALL_INT(qstr_hash(OV_OBJ_QSTR_VALUE(arg)));
        }
        if (ov_obj_is_type(arg, &ov_type_str) || ov_obj_is_type(arg, &ov_type_bytes)) {
            return OV_OBJ_NEW_SMALL_INT(ov_obj_str_get_hash(arg));
        }
    }
    const ov_obj_type_t *type = ov_obj_get_type(arg);
    if (OV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        // A slot returns OV_OBJ_NULL for an operator it does not support, and the defaults below
        // then decide. A type whose slot refuses OV_UNARY_OP_HASH therefore ends in the TypeError
        // and does not get the identity hash.
        ov_obj_t result = OV_OBJ_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (result != OV_OBJ_NULL) {
            return result;
        }
    } else if (op == OV_UNARY_OP_HASH) {
        // Only types with no unary slot at all come here. The result word is built straight from
        // the object's own word, for example 0x1000 gives 0x2001, so it depends on identity and
        // not on content.
        return (ov_obj_t)(((ov_uint_t)arg << 1) | 1); // identity hash
    }
    switch (op) {
        case OV_UNARY_OP_BOOL:
            // An object whose type gives no answer about its truth counts as true.
            return ov_const_true;
        case OV_UNARY_OP_INT_MAYBE:
        case OV_UNARY_OP_FLOAT_MAYBE:
        case OV_UNARY_OP_COMPLEX_MAYBE:
            // For the conversion queries null is an answer, not an error: it tells the caller that
            // no such conversion exists, and the caller picks the message.
            return OV_OBJ_NULL;
        default:
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("unsupported type for %q: '%s'"),
                                    (qstr)ov_unary_op_method_name[op], ov_obj_get_type_str(arg));
    }
}

// Dispatches a binary operator in stages: equality, identity and exception matching first, then a
// small integer on the left, then the type slots with their fallbacks, and last a linear search
// for containment. It returns a result or raises, never OV_OBJ_NULL.
ov_obj_t ov_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (op == OV_BINARY_OP_EQUAL || op == OV_BINARY_OP_NOT_EQUAL) {
        return ov_obj_equal_not_equal(op, lhs, rhs);
    }
    if (op == OV_BINARY_OP_IS) {
        return ov_obj_new_bool(lhs == rhs);
    }
    if (op == OV_BINARY_OP_EXCEPTION_MATCH) {
        if (ov_obj_is_exception_type(rhs)) {
            return ov_obj_new_bool(ov_obj_exception_match(lhs, rhs));
        }
        if (ov_obj_is_type(rhs, &ov_type_tuple)) {
            ov_obj_tuple_t *t = (ov_obj_tuple_t *)OV_OBJ_TO_PTR(rhs);
            // Entries are checked one by one as the search reaches them, so a match returns before
            // a later entry that is not an exception class could raise. An empty tuple matches
            // nothing.
            for (size_t i = 0; i < t->len; i++) {
                if (!ov_obj_is_exception_type(t->items[i])) {
                    raise_unsupported_types(op, lhs, rhs);
                }
                if (ov_obj_exception_match(lhs, t->items[i])) {
                    return ov_const_true;
                }
            }
            return ov_const_false;
        }
        raise_unsupported_types(op, lhs, rhs);
    }
    if (ov_obj_is_small_int(lhs)) {
        ov_int_t lhs_val = OV_OBJ_SMALL_INT_VALUE(lhs);
        if (ov_obj_is_small_int(rhs)) {
            bool generic = false;
            // For 2 ** 40 the helper sets generic; the left side then becomes a big integer object
            // while rhs stays small, and the slot loop below computes the result with the left
            // type's slot.
            ov_obj_t r = small_int_binary_op(op, lhs_val, OV_OBJ_SMALL_INT_VALUE(rhs), lhs, rhs, &generic);
            if (!generic) {
                return r;
            }
            // The machine result overflowed: redo it with a big left operand.
            lhs = ov_obj_new_int_from_ll(lhs_val);
        } else if (ov_obj_is_float(rhs)) {
            // An integer left of a float is computed here directly, so 1 + 2.5 needs no detour
            // through the reflected operator.
            ov_obj_t r = ov_obj_float_binary_op(op, (ov_float_t)lhs_val, rhs);
            if (r == OV_OBJ_NULL) {
                raise_unsupported_types(op, lhs, rhs);
            }
            return r;
        } else if (ov_obj_is_type(rhs, &ov_type_complex)) {
            ov_obj_t r = ov_obj_complex_binary_op(op, (ov_float_t)lhs_val, 0, rhs);
            if (r == OV_OBJ_NULL) {
                raise_unsupported_types(op, lhs, rhs);
            }
            return r;
        }
    }

    // For "x in c" the container must answer, so the operands are swapped and the slot is looked
    // up on the type of c. From here on lhs is the container and rhs the item.
    if (op == OV_BINARY_OP_IN) {
        op = OV_BINARY_OP_CONTAINS;
        ov_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    // Runs at most three rounds. For a += b it tries the in-place add on a, then the plain add on
    // a, then the reflected add on b with the operands swapped. Each step is a constant offset, so
    // the in-place, plain and reflected operators must be listed in the same order in the enum.
    // Other operators get one round.
    for (;;) {
        const ov_obj_type_t *type = ov_obj_get_type(lhs);
        if (OV_OBJ_TYPE_HAS_SLOT(type, binary_op)) {
            ov_obj_t r = OV_OBJ_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
            if (r != OV_OBJ_NULL) {
                return r;
            }
        }
        if (op >= OV_BINARY_OP_INPLACE_OR && op <= OV_BINARY_OP_INPLACE_POWER) {
            op = (ov_binary_op_t)(op + (OV_BINARY_OP_OR - OV_BINARY_OP_INPLACE_OR));
            continue;
        }
        if (op >= OV_BINARY_OP_OR && op <= OV_BINARY_OP_POWER) {
            op = (ov_binary_op_t)(op + (OV_BINARY_OP_REVERSE_OR - OV_BINARY_OP_OR));
            ov_obj_t t = lhs;
            lhs = rhs;
            rhs = t;
            continue;
        }
        break;
    }
    // Undoes the last swap, so that the error message names the plain operator and the operands in
    // their source order.
    if (op >= OV_BINARY_OP_REVERSE_OR && op <= OV_BINARY_OP_REVERSE_POWER) {
        op = (ov_binary_op_t)(op - (OV_BINARY_OP_REVERSE_OR - OV_BINARY_OP_OR));
        ov_obj_t t = lhs;
        lhs = rhs;
        rhs = t;
    }
    if (op == OV_BINARY_OP_CONTAINS) {
        // Fall back to iterating the container.
        ov_obj_iter_buf_t iter_buf;
        // The iterator may live in the stack buffer, which is enough because it is not kept after
        // this call. A left side that is not iterable makes ov_getiter raise the TypeError.
        ov_obj_t iter = ov_getiter(lhs, &iter_buf);
        ov_obj_t item;
        while ((item = ov_iternext(iter)) != OV_OBJ_STOP_ITERATION) {
            if (ov_obj_equal(item, rhs)) {
                return ov_const_true;
            }
        }
        return ov_const_false;
    }
    raise_unsupported_types(op, lhs, rhs);
}

// ---- iteration ----

namespace {

ov_obj_t stream_iternext_missing(ov_obj_t) {
    ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("stream iteration"));
}

// One function serves every type flagged as a stream iterator. Until ov_set_stream_iternext
// replaces it, iterating a stream raises NotImplementedError.
ov_fun_1_t stream_iternext = stream_iternext_missing;

// Iterator state for objects that offer only __getitem__. The array is laid out as
// ov_call_method_n_kw expects, so each step only has to fill in the index.
typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_t getitem[3]; // the bound __getitem__ call: method, self, index
    size_t index;
} ov_obj_getitem_iter_t;

ov_obj_t getitem_iternext(ov_obj_t self_in) {
    ov_obj_getitem_iter_t *self = (ov_obj_getitem_iter_t *)OV_OBJ_TO_PTR(self_in);
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass and nonzero when an exception jumps back here. The
    // handler is popped on the normal path before returning, since its buffer lives in this stack
    // frame.
    if (nlr_push(&nlr) == 0) {
        self->getitem[2] = OV_OBJ_NEW_SMALL_INT(self->index);
        ov_obj_t value = ov_call_method_n_kw(1, 0, self->getitem);
        // The index advances only after a successful call, so a step that raises leaves it where
        // it was.
        self->index++;
        nlr_pop();
        return value;
    }
    ov_obj_t exc = OV_OBJ_FROM_PTR(nlr.ret_val);
    // These two exceptions mean the end of the sequence and become the sentinel; all others are
    // raised again below.
    if (ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_StopIteration)) ||
        ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_IndexError))) {
        return OV_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

} // namespace

void ov_set_stream_iternext(ov_fun_1_t fun) { stream_iternext = fun; }

// Finds the native step function according to how the type stores it. A null result means there is
// none, and the callers then look for a __next__ method.
ov_fun_1_t type_get_iternext(const ov_obj_type_t *type) {
    switch (type->flags & OV_TYPE_FLAG_ITER_SLOT_MASK) {
        case OV_TYPE_FLAG_ITER_SLOT_STREAM:
            return stream_iternext;
        case OV_TYPE_FLAG_ITER_SLOT_ITERNEXT:
            return OV_OBJ_TYPE_GET_ITERNEXT(type);
        case OV_TYPE_FLAG_ITER_SLOT_CUSTOM:
            return OV_OBJ_TYPE_GET_ITER_CUSTOM(type)->iternext;
        default:
            return nullptr;
    }
}

ov_obj_t ov_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    const ov_obj_type_t *type = ov_obj_get_type(o);
    unsigned iter_kind = type->flags & OV_TYPE_FLAG_ITER_SLOT_MASK;
    // Such an object is its own iterator, so it is returned as it is and iter_buf stays unused.
    if (iter_kind == OV_TYPE_FLAG_ITER_SLOT_ITERNEXT || iter_kind == OV_TYPE_FLAG_ITER_SLOT_STREAM) {
        return o;
    }
    if (OV_OBJ_TYPE_HAS_SLOT(type, iter)) {
        ov_getiter_fun_t getiter = iter_kind == OV_TYPE_FLAG_ITER_SLOT_CUSTOM
                                       ? OV_OBJ_TYPE_GET_ITER_CUSTOM(type)->getiter
                                       : OV_OBJ_TYPE_GET_SLOT(type, iter);
        // A caller that passes no buffer gets one from the heap. A caller with a buffer on its own
        // stack must not let the iterator outlive it.
        if (!iter_buf && !(type->flags & OV_TYPE_FLAG_USER_CLASS)) {
            iter_buf = (ov_obj_iter_buf_t *)m_malloc(sizeof(ov_obj_iter_buf_t));
        }
        ov_obj_t it = getiter(o, iter_buf);
        // A getiter may decline with OV_OBJ_NULL; the __getitem__ protocol is then tried before
        // giving up.
        if (it != OV_OBJ_NULL) {
            return it;
        }
    }
    ov_obj_t dest[2];
    ov_load_method_maybe(o, OV_QSTR___getitem__, dest);
    if (dest[0] != OV_OBJ_NULL) {
        // Iterate by index until IndexError or StopIteration.
        static_assert(sizeof(ov_obj_getitem_iter_t) <= 2 * sizeof(ov_obj_iter_buf_t), "getitem iterator size");
        // This state goes on the heap even when the caller gave a buffer, since it may take up to
        // twice the size of one.
        ov_obj_getitem_iter_t *it = (ov_obj_getitem_iter_t *)m_malloc(sizeof(ov_obj_getitem_iter_t));
        it->base.type = &ov_type_polymorph_iter;
        it->iternext = getitem_iternext;
        it->getitem[0] = dest[0];
        it->getitem[1] = dest[1];
        it->index = 0;
        return OV_OBJ_FROM_PTR(it);
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' object isn't iterable"), (qstr)type->name);
}

// Like ov_iternext, but a StopIteration raised by a __next__ method passes through as an
// exception. Callers must be ready for both that and the sentinel from native iterators.
ov_obj_t ov_iternext_allow_raise(ov_obj_t o) {
    const ov_obj_type_t *type = ov_obj_get_type(o);
    ov_fun_1_t iternext = type_get_iternext(type);
    if (iternext) {
        // Clearing the argument first keeps a value left by an earlier iterator from being taken
        // for the result of this one.
        OV_STATE_THREAD(stop_iteration_arg) = OV_OBJ_NULL;
        return iternext(o);
    }
    ov_obj_t dest[2];
    ov_load_method_maybe(o, OV_QSTR___next__, dest);
    if (dest[0] == OV_OBJ_NULL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' object isn't an iterator"), (qstr)type->name);
    }
    return ov_call_method_n_kw(0, 0, dest);
}

// Advances an iterator and reports the end only as OV_OBJ_STOP_ITERATION, turning a StopIteration
// from __next__ into it. Other exceptions propagate.
ov_obj_t ov_iternext(ov_obj_t o) {
    ov_cstack_check();
    ov_native_poll(); // native loops over iterators: sum, min, max, list(...), join, ...
    const ov_obj_type_t *type = ov_obj_get_type(o);
    ov_fun_1_t iternext = type_get_iternext(type);
    if (iternext) {
        OV_STATE_THREAD(stop_iteration_arg) = OV_OBJ_NULL;
        return iternext(o);
    }
    ov_obj_t dest[2];
    ov_load_method_maybe(o, OV_QSTR___next__, dest);
    if (dest[0] == OV_OBJ_NULL) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("'%q' object isn't an iterator"), (qstr)type->name);
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ov_obj_t value = ov_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return value;
    }
    ov_obj_t exc = OV_OBJ_FROM_PTR(nlr.ret_val);
    if (ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_StopIteration))) {
        // The value carried by the exception would be lost with the sentinel, so it is kept in the
        // thread state, where native iterators leave theirs too.
        OV_STATE_THREAD(stop_iteration_arg) = ov_obj_exception_get_value(exc);
        return OV_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

// Unpacks exactly num values and stores them in reverse, so the last one lands in items[0]: (1, 2,
// 3) fills items with 3, 2, 1. Too few or too many values raise ValueError.
void ov_unpack_sequence(ov_obj_t seq, size_t num, ov_obj_t *items) {
    size_t seq_len;
    ov_obj_t *seq_items;
    // For a tuple the first test succeeds and the length and pointer are still unset, so the tuple
    // branch must fill them. For a list the second test has already done so.
    if (ov_obj_is_type(seq, &ov_type_tuple) || ov_obj_list_get_maybe(seq, &seq_len, &seq_items)) {
        if (ov_obj_is_type(seq, &ov_type_tuple)) {
            ov_obj_tuple_get(seq, &seq_len, &seq_items);
        }
        if (seq_len < num) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("need more than %d values to unpack"), (int)seq_len);
        }
        if (seq_len > num) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("too many values to unpack (expected %d)"), (int)num);
        }
        for (size_t i = 0; i < num; i++) {
            items[i] = seq_items[num - 1 - i];
        }
        return;
    }
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num; i++) {
        ov_obj_t el = ov_iternext(iterable);
        if (el == OV_OBJ_STOP_ITERATION) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("need more than %d values to unpack"), (int)i);
        }
        items[num - 1 - i] = el;
    }
    // Only one more step can show that the source has ended, so an iterator that is too long loses
    // one extra item before the error.
    if (ov_iternext(iterable) != OV_OBJ_STOP_ITERATION) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("too many values to unpack (expected %d)"), (int)num);
    }
}

// Unpacks with a starred target. The low byte of num_in counts the targets before the star and the
// next byte those after it. items needs room for both plus one list, stored in reverse: for a, *b,
// c = (1, 2, 3, 4) num_in is 0x0101 and items becomes 4, [2, 3], 1.
void ov_unpack_ex(ov_obj_t seq, size_t num_in, ov_obj_t *items) {
    size_t num_left = num_in & 0xff;
    size_t num_right = (num_in >> 8) & 0xff;
    size_t seq_len;
    ov_obj_t *seq_items;
    if (ov_obj_is_type(seq, &ov_type_tuple) || ov_obj_list_get_maybe(seq, &seq_len, &seq_items)) {
        if (ov_obj_is_type(seq, &ov_type_tuple)) {
            ov_obj_tuple_get(seq, &seq_len, &seq_items);
        }
        if (seq_len < num_left + num_right) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("need more than %d values to unpack"), (int)seq_len);
        }
        for (size_t i = 0; i < num_right; i++) {
            items[i] = seq_items[seq_len - 1 - i];
        }
        // The starred target always gets a new list, which is empty when the fixed targets use up
        // the whole sequence.
        items[num_right] = ov_obj_new_list(seq_len - num_left - num_right, seq_items + num_left);
        for (size_t i = 0; i < num_left; i++) {
            items[num_right + 1 + i] = seq_items[num_left - 1 - i];
        }
        return;
    }
    ov_obj_t iterable = ov_getiter(seq, nullptr);
    for (size_t i = 0; i < num_left; i++) {
        ov_obj_t item = ov_iternext(iterable);
        if (item == OV_OBJ_STOP_ITERATION) {
            ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("need more than %d values to unpack"), (int)i);
        }
        items[num_left + num_right - i] = item; // its place at the top, above the list and the right part
    }
    // The length is unknown in advance, so everything after the left part is collected first and
    // the right part is then taken off its end.
    ov_obj_t rest = ov_obj_new_list(0, nullptr);
    ov_obj_t item;
    while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        ov_obj_list_append(rest, item);
    }
    size_t rest_len;
    ov_obj_t *rest_items;
    // The item pointer is fetched after the last append, because a growing list may move its
    // storage.
    ov_obj_list_get(rest, &rest_len, &rest_items);
    if (rest_len < num_right) {
        ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("need more than %d values to unpack"),
                                 (int)(num_left + rest_len));
    }
    for (size_t i = 0; i < num_right; i++) {
        items[i] = rest_items[rest_len - 1 - i];
    }
    // The list is shortened only after the right-hand values were copied out, as the cut positions
    // no longer belong to it afterwards.
    ov_obj_list_set_len(rest, rest_len - num_right);
    items[num_right] = rest;
}

// Turns the operand of a raise into an exception object: a class is called without arguments and
// an instance is used as it is. Anything else yields a TypeError instance, which is returned and
// not raised here.
ov_obj_t ov_make_raise_obj(ov_obj_t o) {
    if (ov_obj_is_exception_type(o)) {
        return ov_call_function_n_kw(o, 0, 0, nullptr);
    }
    if (ov_obj_is_exception_instance(o)) {
        return o;
    }
    return ov_obj_new_exception_msg(&ov_type_TypeError, OV_COMPRESSED_ROM_TEXT("exceptions must derive from BaseException"));
}

// Continues a generator or any other iterator with either a value or an exception. *ret_val holds
// the yielded item for OV_VM_RETURN_YIELD, the final value for OV_VM_RETURN_NORMAL and the
// exception for OV_VM_RETURN_EXCEPTION. Exceptions raised by the methods called here are not
// caught and jump on to the caller.
ov_vm_return_kind_t ov_resume(ov_obj_t self_in, ov_obj_t send_value, ov_obj_t throw_value, ov_obj_t *ret_val) {
    if ((send_value == OV_OBJ_NULL) == (throw_value == OV_OBJ_NULL)) {
        ov_fatal("resume needs exactly one of send and throw");
    }
    const ov_obj_type_t *type = ov_obj_get_type(self_in);
    if (type == &ov_type_gen_instance || type == &ov_type_coro_instance) {
        return ov_obj_gen_resume(self_in, send_value, throw_value, ret_val);
    }
    ov_fun_1_t iternext = type_get_iternext(type);
    // A native step function has no way to receive a value, so it serves only when None is sent.
    if (iternext && send_value == ov_const_none) {
        OV_STATE_THREAD(stop_iteration_arg) = OV_OBJ_NULL;
        ov_obj_t item = iternext(self_in);
        if (item != OV_OBJ_STOP_ITERATION) {
            *ret_val = item;
            return OV_VM_RETURN_YIELD;
        }
        // The iterator may have left a return value when it stopped; without one the result is
        // None.
        ov_obj_t arg = OV_STATE_THREAD(stop_iteration_arg);
        *ret_val = arg != OV_OBJ_NULL ? arg : ov_const_none;
        return OV_VM_RETURN_NORMAL;
    }
    ov_obj_t dest[3];
    if (send_value == ov_const_none) {
        ov_load_method_maybe(self_in, OV_QSTR___next__, dest);
        if (dest[0] != OV_OBJ_NULL) {
            *ret_val = ov_call_method_n_kw(0, 0, dest);
            return OV_VM_RETURN_YIELD;
        }
    }
    // Reached for any value other than None, and also for None when the object has no __next__.
    // The sent value follows method and self in dest.
    if (send_value != OV_OBJ_NULL) {
        ov_load_method(self_in, OV_QSTR_send, dest);
        dest[2] = send_value;
        *ret_val = ov_call_method_n_kw(1, 0, dest);
        return OV_VM_RETURN_YIELD;
    }
    // The first test matches a GeneratorExit instance, the second the class itself. Either one
    // asks the iterator to finish, so close() is called and the result counts as a normal return.
    if (ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(ov_obj_get_type(throw_value)),
                                OV_OBJ_FROM_PTR(&ov_type_GeneratorExit)) ||
        throw_value == OV_OBJ_FROM_PTR(&ov_type_GeneratorExit)) {
        ov_load_method_maybe(self_in, OV_QSTR_close, dest);
        if (dest[0] != OV_OBJ_NULL) {
            *ret_val = ov_call_method_n_kw(0, 0, dest);
            return OV_VM_RETURN_NORMAL;
        }
    } else {
        ov_load_method_maybe(self_in, OV_QSTR_throw, dest);
        if (dest[0] != OV_OBJ_NULL) {
            dest[2] = throw_value;
            *ret_val = ov_call_method_n_kw(1, 0, dest);
            return OV_VM_RETURN_YIELD;
        }
    }
    // The object has no method to receive the exception, so it is handed back for the caller to
    // raise.
    ov_obj_t exc = ov_make_raise_obj(throw_value);
    // A StopIteration escaping from here would look like the ordinary end of iteration, so it is
    // replaced by a RuntimeError.
    if (ov_obj_exception_match(exc, OV_OBJ_FROM_PTR(&ov_type_StopIteration))) {
        exc = ov_obj_new_exception_msg(&ov_type_RuntimeError,
                                       OV_COMPRESSED_ROM_TEXT("generator raised StopIteration"));
    }
    *ret_val = exc;
    return OV_VM_RETURN_EXCEPTION;
}

// ---- sequence helpers ----

size_t ov_seq_multiply_len(size_t item_sz, size_t len) {
    // A wrapped product would lead to an allocation that is too small for the data, so overflow
    // raises OverflowError instead.
    size_t r;
    if (__builtin_mul_overflow(item_sz, len, &r)) {
        ov_raise_msg(&ov_type_OverflowError, OV_COMPRESSED_ROM_TEXT("small int overflow"));
    }
    return r;
}

void ov_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest) {
    // This product is not checked, nor is the total: dest must already have room for item_sz * len
    // * times bytes.
    size_t bytes = item_sz * len;
    uint8_t *d = (uint8_t *)dest;
    for (size_t i = 0; i < times; i++) {
        memcpy(d, items, bytes);
        d += bytes;
        // Polls after every 1024 copies, first at i = 1023, so a long repetition stays responsive
        // at little cost per copy.
        if ((i & 1023) == 1023) {
            ov_native_poll(); // b'' * 10**9 copies nothing, a billion times
        }
    }
}

bool ov_seq_get_fast_slice_indexes(size_t len, ov_obj_t slice, ov_bound_slice_t *indexes) {
    ov_obj_slice_indices(slice, len, indexes);
    // A slice whose end lies before its start is empty.
    if (indexes->step > 0 && indexes->stop < indexes->start) {
        indexes->stop = indexes->start;
    }
    // True means the slice is one contiguous run, which a caller can copy as a block.
    return indexes->step == 1;
}

// Copies the selected items into a new list. The bounds must already fit the sequence and the step
// must not be 0, or the loops would not end.
ov_obj_t ov_seq_extract_slice(ov_obj_t *seq, ov_bound_slice_t *indexes) {
    ov_int_t start = indexes->start;
    ov_int_t stop = indexes->stop;
    ov_int_t step = indexes->step;
    ov_obj_t res = ov_obj_new_list(0, nullptr);
    if (step < 0) {
        // Going backwards the end is exclusive and may be -1, which is why the bounds are signed:
        // start 4, stop -1, step -2 takes items 4, 2 and 0.
        while (start > stop) {
            ov_obj_list_append(res, seq[start]);
            start += step;
        }
    } else {
        while (start < stop) {
            ov_obj_list_append(res, seq[start]);
            start += step;
        }
    }
    return res;
}

bool ov_seq_cmp_bytes(int op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2) {
    if (op == OV_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    // a < b is the same as b > a, so swapping the operands leaves only equal, greater and
    // greater-or-equal to handle.
    if (op == OV_BINARY_OP_LESS || op == OV_BINARY_OP_LESS_EQUAL) {
        const uint8_t *td = data1;
        data1 = data2;
        data2 = td;
        size_t tl = len1;
        len1 = len2;
        len2 = tl;
        op = op == OV_BINARY_OP_LESS ? OV_BINARY_OP_MORE : OV_BINARY_OP_MORE_EQUAL;
    }
    size_t min_len = len1 < len2 ? len1 : len2;
    // memcmp compares unsigned bytes, so 0x80 sorts above 0x7f. For "ab" < "abc" the swap puts
    // "abc" first, the two common bytes are equal, and the longer first operand makes the result
    // true.
    int res = memcmp(data1, data2, min_len);
    if (op == OV_BINARY_OP_EQUAL) {
        return res == 0;
    }
    if (res < 0) {
        return false;
    }
    if (res > 0) {
        return true;
    }
    // One is a prefix of the other: the longer one is greater.
    if (len2 > len1) {
        return false;
    }
    if (len1 > len2) {
        return true;
    }
    return op == OV_BINARY_OP_MORE_EQUAL;
}

bool ov_seq_cmp_objs(int op, const ov_obj_t *items1, size_t len1, const ov_obj_t *items2, size_t len2) {
    ov_cstack_check(); // items compare in turn: sequences nest
    if (op == OV_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    if (op == OV_BINARY_OP_LESS || op == OV_BINARY_OP_LESS_EQUAL) {
        const ov_obj_t *ti = items1;
        items1 = items2;
        items2 = ti;
        size_t tl = len1;
        len1 = len2;
        len2 = tl;
        op = op == OV_BINARY_OP_LESS ? OV_BINARY_OP_MORE : OV_BINARY_OP_MORE_EQUAL;
    }
    size_t len = len1 < len2 ? len1 : len2;
    for (size_t i = 0; i < len; i++) {
        // The first unequal pair decides and later items are not looked at. For (1, 2, 9) < (1, 3)
        // the swapped test reaches 3 > 2 and returns true, whatever the lengths.
        if (ov_obj_equal(items1[i], items2[i])) {
            continue;
        }
        if (op == OV_BINARY_OP_EQUAL) {
            return false;
        }
        // An item's own comparison may return any object, so its truth value is taken.
        return ov_obj_is_true(ov_binary_op((ov_binary_op_t)op, items1[i], items2[i]));
    }
    if (len1 != len2) {
        // The common part is equal, so the longer sequence is the greater one. An equality test
        // cannot get here, as unequal lengths were refused at the start.
        return len1 > len2;
    }
    // Both sequences are equal throughout, which satisfies every remaining operator except
    // strictly greater.
    return op != OV_BINARY_OP_MORE;
}

// args holds the sequence, the value and optionally a start and a stop. The sequence object is
// used only for its type; the items come separately, so different sequence types can share this
// search.
ov_obj_t ov_seq_index_obj(const ov_obj_t *items, size_t len, size_t n_args, const ov_obj_t *args) {
    ov_obj_t value = args[1];
    size_t start = 0;
    size_t stop = len;
    const ov_obj_type_t *type = ov_obj_get_type(args[0]);
    if (n_args >= 3) {
        start = ov_get_index(type, len, args[2], true);
        if (n_args >= 4) {
            stop = ov_get_index(type, len, args[3], true);
        }
    }
    // The returned index counts from the beginning of the sequence, not from start. An empty
    // range, with start at or past stop, goes straight to the ValueError.
    for (size_t i = start; i < stop; i++) {
        if (ov_obj_equal(items[i], value)) {
            return OV_OBJ_NEW_SMALL_INT(i);
        }
    }
    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("object not in sequence"));
}

ov_obj_t ov_seq_count_obj(const ov_obj_t *items, size_t len, ov_obj_t value) {
    size_t count = 0;
    for (size_t i = 0; i < len; i++) {
        if (ov_obj_equal(items[i], value)) {
            count++;
        }
    }
    return OV_OBJ_NEW_SMALL_INT(count);
}
