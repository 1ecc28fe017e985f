// Lists: a capacity of at least 4 that doubles on append and halves on
// shrinking pops; the vacated tail is always zeroed. Every loop that calls
// back into Python code (comparisons, key functions, printing) re-reads the
// length and the item array after each call, because the callee may change
// the list and move its array.
#include "py/objlist.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/sortkey.h"

namespace {

// Implements the list type: its operators, subscripts, iteration, methods and sort, together with
// the C functions that other runtime code calls on lists. Python operations enter through the
// slots of ov_type_list or its method table and share helpers such as list_grow,
// list_replace_slice, ov_obj_list_append and ov_obj_list_pop. These work on one record of items,
// len and alloc, where len never exceeds alloc. A saved pointer to items can go stale once the
// list grows, shrinks or is cleared. Sorting detaches the array from its list and puts it back at
// the end, also after an exception.
constexpr size_t min_alloc = 4;

// The cast is unchecked, so o must already be known to be a list record. An instance of a derived
// class has to go through list_native_maybe first.
ov_obj_list_t *list_of(ov_obj_t o) { return (ov_obj_list_t *)OV_OBJ_TO_PTR(o); }

// The list record behind o: o itself, or the native part of an instance of
// a user class derived from list; else null.
ov_obj_list_t *list_native_maybe(ov_obj_t o) {
    if (ov_obj_is_type(o, &ov_type_list)) {
        return list_of(o);
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    // A derived instance is not itself a list record, and casting it would read the wrong layout.
    // Its native part is fetched instead, and the type of that part is confirmed before the cast.
    if ((type->flags & OV_TYPE_FLAG_USER_CLASS) &&
        ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(type), OV_OBJ_FROM_PTR(&ov_type_list))) {
        ov_obj_t native = ov_obj_instance_native_base(o);
        if (ov_obj_is_type(native, &ov_type_list)) {
            return list_of(native);
        }
    }
    return nullptr;
}

// Grows the array to new_alloc slots (more than now) and zeroes the new ones.
void list_grow(ov_obj_list_t *self, size_t new_alloc) {
    self->items = (ov_obj_t *)m_realloc(self->items, ov_seq_multiply_len(sizeof(ov_obj_t), new_alloc));
    // alloc is overwritten only after this, because its old value tells where the new slots begin:
    // growing from 4 to 8 clears slots 4 to 7.
    memset(self->items + self->alloc, 0, (new_alloc - self->alloc) * sizeof(ov_obj_t));
    self->alloc = new_alloc;
}

void list_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_obj_list_t *self = list_of(o);
    bool json = kind == PRINT_JSON;
    // The extended printer fields are read only in the JSON case, so a plain printer need not
    // carry them.
    const char *separator = json ? OV_PRINT_GET_EXT(print)->item_separator : ", ";
    if (!json) {
        // Items print in repr form even when the list itself is printed with str, so ['a'] keeps
        // its quotes.
        kind = PRINT_REPR;
    }
    ov_print_str(print, "[");
    // An item's repr may change the list: length and array are read afresh.
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ov_print_str(print, separator);
        }
        ov_obj_print_helper(print, self->items[i], kind);
    }
    ov_print_str(print, "]");
}

// The type argument is ignored, so the result is a plain list. An argument is handed to
// ov_obj_list_extend, which copies a list in bulk and iterates anything else.
ov_obj_t list_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 1, false));
    ov_obj_t list = ov_obj_new_list(0, nullptr);
    if (n_args == 1) {
        ov_obj_list_extend(list, args[0]);
    }
    return list;
}

ov_obj_t list_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_obj_list_t *self = list_of(o);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(self->len);
        default:
            return OV_OBJ_NULL; // unhashable among others
    }
}

// Sequence comparison as the runtime's helper does it, but over two lists
// that the item comparisons may change: the bounds are checked again before
// every step, and the two items compared are held here meanwhile.
bool list_cmp(ov_binary_op_t op, ov_obj_list_t *a, ov_obj_list_t *b) {
    ov_cstack_check(); // items compare in turn: lists nest
    if (op == OV_BINARY_OP_EQUAL && a->len != b->len) {
        return false;
    }
    if (op == OV_BINARY_OP_LESS || op == OV_BINARY_OP_LESS_EQUAL) {
        ov_obj_list_t *t = a;
        a = b;
        b = t;
        op = op == OV_BINARY_OP_LESS ? OV_BINARY_OP_MORE : OV_BINARY_OP_MORE_EQUAL;
    }
    for (size_t i = 0; i < a->len && i < b->len; i++) {
        ov_obj_t x = a->items[i];
        ov_obj_t y = b->items[i];
        if (ov_obj_equal(x, y)) {
            continue;
        }
        if (op == OV_BINARY_OP_EQUAL) {
            return false;
        }
        return ov_obj_is_true(ov_binary_op(op, x, y));
    }
    if (a->len != b->len) {
        return op != OV_BINARY_OP_EQUAL && a->len > b->len;
    }
    return op != OV_BINARY_OP_MORE;
}

// l *= n: repeats the items in place.
void list_repeat_in_place(ov_obj_list_t *self, ov_int_t n) {
    // A count of zero or less empties the list. An empty list also ends here, so the code below
    // has at least one item and a positive n.
    if (n <= 0 || self->len == 0) {
        ov_obj_list_clear(OV_OBJ_FROM_PTR(self));
        return;
    }
    size_t len = self->len;
    size_t new_len = ov_seq_multiply_len(len, (size_t)n);
    if (new_len > self->alloc) {
        list_grow(self, new_len);
    }
    // The first len items are the source of each copy, and self->len is raised only afterwards.
    // With [1, 2] and n = 3, new_len is 6 and the copies land at slots 2 and 4.
    for (size_t k = 1; k < (size_t)n; k++) {
        memcpy(self->items + k * len, self->items, len * sizeof(ov_obj_t));
    }
    self->len = new_len;
}

ov_obj_t list_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    ov_obj_list_t *self = list_of(lhs);
    switch (op) {
        case OV_BINARY_OP_ADD: {
            ov_obj_list_t *other = list_native_maybe(rhs);
            if (!other) {
                // OV_OBJ_NULL tells the runtime that this pair of operands is not supported.
                return OV_OBJ_NULL;
            }
            ov_obj_t result = ov_obj_new_list(self->len + other->len, nullptr);
            ov_obj_list_t *r = list_of(result);
            if (self->len) {
                memcpy(r->items, self->items, self->len * sizeof(ov_obj_t));
            }
            if (other->len) {
                memcpy(r->items + self->len, other->items, other->len * sizeof(ov_obj_t));
            }
            return result;
        }
        case OV_BINARY_OP_INPLACE_ADD:
            // Unlike +, += accepts other iterables too, since the extend function iterates
            // whatever is not a list. The same object is returned because it was changed in place.
            ov_obj_list_extend(lhs, rhs);
            return lhs;
        case OV_BINARY_OP_MULTIPLY:
        case OV_BINARY_OP_REVERSE_MULTIPLY: {
            ov_int_t n;
            if (!ov_obj_get_int_maybe(rhs, &n)) {
                return OV_OBJ_NULL;
            }
            // Without this, the cast to size_t would turn a count of -1 into a huge one.
            if (n < 0) {
                n = 0;
            }
            size_t len = ov_seq_multiply_len(self->len, (size_t)n);
            ov_seq_multiply_len(sizeof(ov_obj_t), len);
            ov_obj_t result = ov_obj_new_list(len, nullptr);
            if (len) {
                ov_seq_multiply(self->items, sizeof(ov_obj_t), self->len, (size_t)n, list_of(result)->items);
            }
            return result;
        }
        case OV_BINARY_OP_INPLACE_MULTIPLY: {
            ov_int_t n;
            if (!ov_obj_get_int_maybe(rhs, &n)) {
                return OV_OBJ_NULL;
            }
            list_repeat_in_place(self, n);
            return lhs;
        }
        case OV_BINARY_OP_EQUAL:
        case OV_BINARY_OP_LESS:
        case OV_BINARY_OP_LESS_EQUAL:
        case OV_BINARY_OP_MORE:
        case OV_BINARY_OP_MORE_EQUAL: {
            ov_obj_list_t *other = list_native_maybe(rhs);
            if (!other) {
                // A list is simply unequal to something that is not a list, while ordering the two
                // is reported as unsupported.
                return op == OV_BINARY_OP_EQUAL ? ov_const_false : OV_OBJ_NULL;
            }
            return ov_obj_new_bool(list_cmp(op, self, other));
        }
        default:
            return OV_OBJ_NULL;
    }
}

// Replaces items [start, stop) by value_len items; the list grows to exactly
// the new length when its capacity is too small.
void list_replace_slice(ov_obj_list_t *self, size_t start, size_t stop, const ov_obj_t *value_items,
                        size_t value_len) {
    size_t old_len = self->len;
    size_t removed = stop - start;
    // The values fit into the removed range, so they go in first and the tail then moves down.
    // Replacing [1, 3) of five items by one value moves two items from slot 3 to slot 2, makes
    // new_len 4 and clears slot 4.
    if (value_len <= removed) {
        memmove(self->items + start, value_items, value_len * sizeof(ov_obj_t));
        memmove(self->items + start + value_len, self->items + stop, (old_len - stop) * sizeof(ov_obj_t));
        size_t new_len = old_len - (removed - value_len);
        memset(self->items + new_len, 0, (old_len - new_len) * sizeof(ov_obj_t));
        self->len = new_len;
    } else {
        size_t new_len = old_len + (value_len - removed);
        // value_items must not point into this list's own array: growing may move that array, and
        // shifting the tail may overwrite the values.
        if (new_len > self->alloc) {
            list_grow(self, new_len);
        }
        // The tail has to move up before the values are written, since they reach past stop and
        // would overwrite items not yet moved. The old and new places of the tail can overlap,
        // hence memmove.
        memmove(self->items + start + value_len, self->items + stop, (old_len - stop) * sizeof(ov_obj_t));
        memcpy(self->items + start, value_items, value_len * sizeof(ov_obj_t));
        self->len = new_len;
    }
}

// One slot serves three operations, told apart by value: OV_OBJ_SENTINEL reads, OV_OBJ_NULL
// deletes, and anything else is stored. A read returns the item or a new list, the other two
// return None.
ov_obj_t list_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    ov_obj_list_t *self = list_of(self_in);
    if (ov_obj_is_type(index, &ov_type_slice)) {
        ov_bound_slice_t slice;
        bool fast = ov_seq_get_fast_slice_indexes(self->len, index, &slice);
        if (value == OV_OBJ_SENTINEL) {
            if (!fast) {
                return ov_seq_extract_slice(self->items, &slice);
            }
            return ov_obj_new_list((size_t)(slice.stop - slice.start), self->items + slice.start);
        }
        // A slice that the helper does not report as fast can be read, but neither assigned nor
        // deleted.
        if (!fast) {
            ov_raise_type(&ov_type_NotImplementedError);
        }
        // A deletion replaces the slice by nothing.
        ov_obj_t source = value == OV_OBJ_NULL ? ov_const_empty_tuple : value;
        size_t value_len;
        ov_obj_t *value_items;
        ov_obj_get_array(source, &value_len, &value_items);
        if (value_items == self->items && value_len) {
            // l[a:b] = l: growing would move the source array; copy it first.
            ov_obj_t *copy = m_new(ov_obj_t, value_len);
            memcpy(copy, value_items, value_len * sizeof(ov_obj_t));
            value_items = copy;
        }
        list_replace_slice(self, (size_t)slice.start, (size_t)slice.stop, value_items, value_len);
        return ov_const_none;
    }
    // The index comes back normalised, so -1 on three items gives 2. One out of range raises here,
    // which the unchecked accesses below rely on.
    size_t i = ov_get_index(self->base.type, self->len, index, false);
    if (value == OV_OBJ_SENTINEL) {
        return self->items[i];
    }
    if (value == OV_OBJ_NULL) {
        ov_obj_list_pop(self_in, i);
    } else {
        self->items[i] = value;
    }
    return ov_const_none;
}

// Iterator state that fits the caller's buffer or a heap block. iternext must stay directly behind
// base, because ov_type_polymorph_iter calls the function it finds there.
typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_t list;
    size_t cur;
} ov_obj_list_it_t;
static_assert(sizeof(ov_obj_list_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

ov_obj_t list_it_iternext(ov_obj_t self_in) {
    ov_obj_list_it_t *self = (ov_obj_list_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_list_t *list = list_of(self->list);
    // The list may change while it is iterated: its current length decides.
    if (self->cur < list->len) {
        return list->items[self->cur++];
    }
    return OV_OBJ_STOP_ITERATION;
}

// With an iter_buf the iterator lives in the caller's storage and needs no heap, but it is then
// valid only as long as that buffer.
ov_obj_t list_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    ov_obj_list_it_t *it = iter_buf ? (ov_obj_list_it_t *)iter_buf : (ov_obj_list_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = list_it_iternext;
    it->list = o;
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

// The first index in [start, stop) whose item equals value, or -1. The
// comparisons may shrink the list, so the bound is checked at every step.
ov_int_t list_find(ov_obj_list_t *self, ov_obj_t value, size_t start, size_t stop) {
    for (size_t i = start; i < stop && i < self->len; i++) {
        if (ov_obj_equal(self->items[i], value)) {
            return (ov_int_t)i;
        }
    }
    return -1;
}

[[noreturn]] void raise_not_in_list() { ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("object not in sequence")); }

// ---- methods ----

ov_obj_t list_clear(ov_obj_t self_in) {
    ov_obj_list_clear(self_in);
    return ov_const_none;
}

ov_obj_t list_copy(ov_obj_t self_in) {
    ov_obj_list_t *self = list_of(self_in);
    return ov_obj_new_list(self->len, self->items);
}

ov_obj_t list_count(ov_obj_t self_in, ov_obj_t value) {
    ov_obj_list_t *self = list_of(self_in);
    size_t count = 0;
    for (size_t i = 0; i < self->len; i++) {
        if (ov_obj_equal(self->items[i], value)) {
            count++;
        }
    }
    return OV_OBJ_NEW_SMALL_INT(count);
}

// args holds the list, the value and optionally start and stop. Passing true to ov_get_index
// clamps a bound to the list instead of raising, so a start of -100 searches from 0. An empty
// range ends in the ValueError below.
ov_obj_t list_index(size_t n_args, const ov_obj_t *args) {
    ov_obj_list_t *self = list_of(args[0]);
    size_t start = 0;
    size_t stop = self->len;
    if (n_args >= 3) {
        start = ov_get_index(self->base.type, self->len, args[2], true);
        if (n_args >= 4) {
            stop = ov_get_index(self->base.type, self->len, args[3], true);
        }
    }
    ov_int_t i = list_find(self, args[1], start, stop);
    if (i < 0) {
        raise_not_in_list();
    }
    return OV_OBJ_NEW_SMALL_INT(i);
}

ov_obj_t list_pop(size_t n_args, const ov_obj_t *args) {
    ov_obj_list_t *self = list_of(args[0]);
    // This must come before the index is formed, as len - 1 would wrap around for a length of
    // zero.
    if (self->len == 0) {
        ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("pop from empty %q"), (qstr)OV_QSTR_list);
    }
    size_t i = n_args == 1 ? self->len - 1 : ov_get_index(self->base.type, self->len, args[1], false);
    return ov_obj_list_pop(args[0], i);
}

ov_obj_t list_reverse(ov_obj_t self_in) {
    ov_obj_list_t *self = list_of(self_in);
    // j is one past the right-hand item, so an empty list causes no underflow. With three items,
    // slots 0 and 2 are swapped, then i = 1 and j = 2 end the loop with the middle item in place.
    for (size_t i = 0, j = self->len; i + 1 < j; i++, j--) {
        ov_obj_t t = self->items[i];
        self->items[i] = self->items[j - 1];
        self->items[j - 1] = t;
    }
    return ov_const_none;
}

// Quicksort over a detached array (no Python code can reach it). The pivot
// is the last item; a key is computed afresh at each comparison; the smaller
// partition recurses so that the depth stays logarithmic.
void quicksort(ov_obj_t *items, ov_int_t lo, ov_int_t hi, ov_obj_t key_fn, ov_obj_t less_result) {
    ov_cstack_check();
    auto key = [key_fn](ov_obj_t item) { return key_fn == OV_OBJ_NULL ? item : ov_call_function_1(key_fn, item); };
    // Small integers compare in place; everything else through the operator.
    auto less = [](ov_obj_t a, ov_obj_t b) {
        if (ov_obj_is_small_int(a) && ov_obj_is_small_int(b)) {
            return ov_obj_new_bool(OV_OBJ_SMALL_INT_VALUE(a) < OV_OBJ_SMALL_INT_VALUE(b));
        }
        return ov_binary_op(OV_BINARY_OP_LESS, a, b);
    };
    while (lo < hi) {
        ov_native_poll(); // a long sort takes Ctrl-C
        ov_int_t h = lo - 1;
        ov_int_t t = hi;
        ov_obj_t pivot = key(items[hi]);
        for (;;) {
            do {
                h++;
            } while (h < t && less(key(items[h]), pivot) == less_result);
            do {
                t--;
            } while (h < t && less(pivot, key(items[t])) == less_result);
            if (h >= t) {
                break;
            }
            ov_obj_t x = items[h];
            items[h] = items[t];
            items[t] = x;
        }
        ov_obj_t x = items[h];
        items[h] = items[hi];
        items[hi] = x;
        if (t - lo < hi - h - 1) {
            quicksort(items, lo, t, key_fn, less_result);
            lo = h + 1;
        } else {
            quicksort(items, h + 1, hi, key_fn, less_result);
            hi = t;
        }
    }
}

#if OV_SORT_FAST_PATHS
// The same quicksort, over keys computed beforehand: keys[i] is the key of
// items[i] and moves with it (keys may be items itself). `before(a, b)` is
// what the comparison of a with the pivot (or the pivot with b) decides, so
// the same comparisons run in the same order and leave the same order.
template <class Before>
void quicksort_keyed(ov_obj_t *items, ov_obj_t *keys, ov_int_t lo, ov_int_t hi, const Before &before) {
    ov_cstack_check();
    auto swap = [items, keys](ov_int_t a, ov_int_t b) {
        ov_obj_t x = items[a];
        items[a] = items[b];
        items[b] = x;
        if (keys != items) {
            x = keys[a];
            keys[a] = keys[b];
            keys[b] = x;
        }
    };
    while (lo < hi) {
        ov_native_poll();
        ov_int_t h = lo - 1;
        ov_int_t t = hi;
        ov_obj_t pivot = keys[hi];
        for (;;) {
            do {
                h++;
            } while (h < t && before(keys[h], pivot));
            do {
                t--;
            } while (h < t && before(pivot, keys[t]));
            if (h >= t) {
                break;
            }
            swap(h, t);
        }
        swap(h, hi);
        if (t - lo < hi - h - 1) {
            quicksort_keyed(items, keys, lo, t, before);
            lo = h + 1;
        } else {
            quicksort_keyed(items, keys, h + 1, hi, before);
            hi = t;
        }
    }
}

bool is_plain_str(ov_obj_t o) { return ov_obj_is_qstr(o) || ov_obj_is_type(o, &ov_type_str); }

const uint8_t *str_bytes(ov_obj_t o, size_t *len) {
    if (ov_obj_is_qstr(o)) {
        return qstr_data(OV_OBJ_QSTR_VALUE(o), len);
    }
    const ov_obj_str_t *s = (const ov_obj_str_t *)OV_OBJ_TO_PTR(o);
    *len = s->len;
    return s->data;
}

// Small integers sorted as themselves: equal ones are the same word, so
// every sorting method leaves the same list, and a radix sort (four passes
// over the bytes of the words, least significant first, skipping a byte
// that all words share) takes far fewer steps than the quicksort. Its
// scratch array comes only from free memory (no collection, no growth):
// false, with nothing done, when there is none or the list is short.
bool radix_sort_words(ov_obj_t *items, size_t len, bool ascending) {
    if (len < 64) {
        return false;
    }
    // The words' copy, then the counts of a pass (on the heap rather than
    // the machine stack, which a sort deep in a recursion may lack).
    uint32_t *tmp =
        (uint32_t *)gc_alloc((len + 256) * sizeof(uint32_t), GC_ALLOC_FLAG_DO_NOT_COLLECT | GC_ALLOC_FLAG_NO_GROW);
    if (tmp == nullptr) {
        return false;
    }
    uint32_t *count = tmp + len;
    // Signed order of the words is the unsigned order with the top bit
    // flipped.
    uint32_t *a = (uint32_t *)items;
    for (size_t i = 0; i < len; i++) {
        a[i] ^= 0x80000000u;
    }
    uint32_t *from = a, *to = tmp;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        memset(count, 0, 256 * sizeof(uint32_t));
        for (size_t i = 0; i < len; i++) {
            count[(from[i] >> shift) & 0xff]++;
        }
        if (count[(from[0] >> shift) & 0xff] == len) {
            continue; // every word has this byte
        }
        uint32_t at = 0;
        for (size_t b = 0; b < 256; b++) {
            uint32_t c = count[b];
            count[b] = at;
            at += c;
        }
        for (size_t i = 0; i < len; i++) {
            to[count[(from[i] >> shift) & 0xff]++] = from[i];
        }
        uint32_t *t = from;
        from = to;
        to = t;
    }
    // Back into the list (where the passes did not leave it), flipped
    // back, in the order asked for.
    if (from != a) {
        for (size_t i = 0; i < len; i++) {
            a[i] = (ascending ? from[i] : from[len - 1 - i]) ^ 0x80000000u;
        }
    } else {
        for (size_t i = 0; i < len; i++) {
            a[i] ^= 0x80000000u;
        }
        for (size_t i = 0, j = len - 1; !ascending && i < j; i++, j--) {
            uint32_t t = a[i];
            a[i] = a[j];
            a[j] = t;
        }
    }
    gc_free(tmp);
    return true;
}

// Sorts by keys[0..len) with the comparison their kind allows: when every
// key is a small integer, a float or a str, LESS is computed here exactly as
// the operator computes it for that type; else through the operator.
void sort_by_keys(ov_obj_t *items, ov_obj_t *keys, size_t len, ov_obj_t less_result) {
    bool ints = true, floats = true, strs = true;
    for (size_t i = 0; i < len && (ints || floats || strs); i++) {
        ints = ints && ov_obj_is_small_int(keys[i]);
        floats = floats && ov_obj_is_float(keys[i]);
        strs = strs && is_plain_str(keys[i]);
    }
    // reverse=True counts a False result as "less".
    bool want = less_result == ov_const_true;
    ov_int_t hi = (ov_int_t)len - 1;
    if (ints && keys == items && radix_sort_words(items, len, want)) {
        return;
    }
    if (ints) {
        // A small integer's word orders as its value.
        quicksort_keyed(items, keys, 0, hi, [want](ov_obj_t a, ov_obj_t b) { return ((ov_int_t)a < (ov_int_t)b) == want; });
    } else if (floats) {
        quicksort_keyed(items, keys, 0, hi, [want](ov_obj_t a, ov_obj_t b) {
            return (ov_obj_float_get(a) < ov_obj_float_get(b)) == want;
        });
    } else if (strs) {
        quicksort_keyed(items, keys, 0, hi, [want](ov_obj_t a, ov_obj_t b) {
            size_t la, lb;
            const uint8_t *da = str_bytes(a, &la);
            const uint8_t *db = str_bytes(b, &lb);
            return ov_seq_cmp_bytes(OV_BINARY_OP_LESS, da, la, db, lb) == want;
        });
    } else {
        quicksort_keyed(items, keys, 0, hi, [less_result](ov_obj_t a, ov_obj_t b) {
            ov_obj_t r = ov_obj_is_small_int(a) && ov_obj_is_small_int(b)
                             ? ov_obj_new_bool(OV_OBJ_SMALL_INT_VALUE(a) < OV_OBJ_SMALL_INT_VALUE(b))
                             : ov_binary_op(OV_BINARY_OP_LESS, a, b);
            return r == less_result;
        });
    }
}

// The keys of items[0..len) by one call each, in order, when the key
// function is pure (see sortkey.h); null when it is not, when there is no
// memory for them, or when a call raised: the sort then calls the key at
// every comparison as always, which for a pure key gives the same order and
// raises the same error. Only an exception that is no Exception (Ctrl-C,
// SystemExit) goes straight on.
ov_obj_t *pure_keys(const ov_obj_t *items, size_t len, ov_obj_t key_fn) {
    if (!ov_sort_key_is_pure(key_fn, items, len)) {
        return nullptr;
    }
    ov_obj_t *keys = (ov_obj_t *)m_malloc_maybe(len * sizeof(ov_obj_t));
    if (keys == nullptr) {
        return nullptr;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        for (size_t i = 0; i < len; i++) {
            keys[i] = ov_call_function_1(key_fn, items[i]);
        }
        nlr_pop();
        return keys;
    }
    m_free(keys);
    ov_obj_t exc = OV_OBJ_FROM_PTR(nlr.ret_val);
    if (!ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(ov_obj_get_type(exc)), OV_OBJ_FROM_PTR(&ov_type_Exception))) {
        nlr_jump(nlr.ret_val);
    }
    return nullptr;
}
#endif

// Sorts items[0..len) (len >= 2) in place.
void sort_items(ov_obj_t *items, size_t len, ov_obj_t key_fn, ov_obj_t less_result) {
#if OV_SORT_FAST_PATHS
    if (key_fn == OV_OBJ_NULL) {
        sort_by_keys(items, items, len, less_result);
        return;
    }
    if (ov_obj_t *keys = pure_keys(items, len, key_fn)) {
        sort_by_keys(items, keys, len, less_result);
        m_free(keys);
        return;
    }
#endif
    quicksort(items, 0, (ov_int_t)len - 1, key_fn, less_result);
}

// The order matters: ov_obj_list_sort reads key from vals[0] and reverse from vals[1].
const ov_arg_t sort_args[] = {
    {OV_QSTR_key, OV_ARG_KW_ONLY | OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    {OV_QSTR_reverse, OV_ARG_KW_ONLY | OV_ARG_BOOL, {.u_bool = false}},
};

// append, extend, insert, remove and sort expose the public C functions directly, so those must
// keep returning a Python object.
OV_DEFINE_CONST_FUN_OBJ_2(list_append_obj, ov_obj_list_append);
OV_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, list_clear);
OV_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);
OV_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);
OV_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, ov_obj_list_extend);
// The bounds count the list itself: Python code passes one to three arguments to index, and none
// or one to pop.
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);
OV_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, ov_obj_list_insert);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop);
OV_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, ov_obj_list_remove);
OV_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);
OV_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, ov_obj_list_sort);

const ov_map_elem_t list_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_append), OV_ROM_PTR(&list_append_obj)},
    {OV_ROM_QSTR(OV_QSTR_clear), OV_ROM_PTR(&list_clear_obj)},
    {OV_ROM_QSTR(OV_QSTR_copy), OV_ROM_PTR(&list_copy_obj)},
    {OV_ROM_QSTR(OV_QSTR_count), OV_ROM_PTR(&list_count_obj)},
    {OV_ROM_QSTR(OV_QSTR_extend), OV_ROM_PTR(&list_extend_obj)},
    {OV_ROM_QSTR(OV_QSTR_index), OV_ROM_PTR(&list_index_obj)},
    {OV_ROM_QSTR(OV_QSTR_insert), OV_ROM_PTR(&list_insert_obj)},
    {OV_ROM_QSTR(OV_QSTR_pop), OV_ROM_PTR(&list_pop_obj)},
    {OV_ROM_QSTR(OV_QSTR_remove), OV_ROM_PTR(&list_remove_obj)},
    {OV_ROM_QSTR(OV_QSTR_reverse), OV_ROM_PTR(&list_reverse_obj)},
    {OV_ROM_QSTR(OV_QSTR_sort), OV_ROM_PTR(&list_sort_obj)},
};
OV_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_list, OV_QSTR_list, OV_TYPE_FLAG_JSON_PRINTABLE, make_new, list_make_new, print,
                         list_print, unary_op, list_unary_op, binary_op, list_binary_op, subscr, list_subscr, iter,
                         list_getiter, locals_dict, &list_locals_dict);

// Initialises a record that the caller has allocated. The n counted slots start as zero too, so
// they must be filled before Python code sees the list. n = 0 still gets 4 slots, while n = 10
// gets exactly 10 and no spare.
void ov_obj_list_init(ov_obj_list_t *list, size_t n) {
    list->base.type = &ov_type_list;
    list->alloc = n < min_alloc ? min_alloc : n;
    list->len = n;
    list->items = (ov_obj_t *)m_malloc0(ov_seq_multiply_len(sizeof(ov_obj_t), list->alloc));
}

ov_obj_t ov_obj_new_list(size_t n, const ov_obj_t *items) {
    ov_obj_list_t *o = (ov_obj_list_t *)m_malloc(sizeof(ov_obj_list_t));
    ov_obj_list_init(o, n);
    if (items && n) {
        memcpy(o->items, items, n * sizeof(ov_obj_t));
    }
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_list_append(ov_obj_t self_in, ov_obj_t item) {
    ov_obj_list_t *self = list_of(self_in);
    // Doubling keeps the average cost of an append constant: the fifth item takes the array from 4
    // to 8 slots, the ninth to 16.
    if (self->len >= self->alloc) {
        // A list detached by a running sort has no array at all.
        list_grow(self, self->alloc ? self->alloc * 2 : min_alloc);
    }
    self->items[self->len++] = item;
    return ov_const_none;
}

// Hands out the live array, not a copy. The pointer must be fetched again after anything that may
// resize the list.
void ov_obj_list_get(ov_obj_t self_in, size_t *len, ov_obj_t **items) {
    ov_obj_list_t *self = list_of(self_in);
    *len = self->len;
    *items = self->items;
}

// The test is for the exact type, so an instance of a derived class gives false and leaves the
// outputs untouched.
bool ov_obj_list_get_maybe(ov_obj_t o, size_t *len, ov_obj_t **items) {
    if (!ov_obj_is_type(o, &ov_type_list)) {
        return false;
    }
    ov_obj_list_get(o, len, items);
    return true;
}

// The capacity stays as it is. Nothing is reallocated, so pointers to the array remain valid.
void ov_obj_list_set_len(ov_obj_t self_in, size_t len) {
    ov_obj_list_t *self = list_of(self_in);
    if (len < self->len) {
        memset(self->items + len, 0, (self->len - len) * sizeof(ov_obj_t));
        self->len = len;
    }
}

void ov_obj_list_store(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    ov_obj_list_t *self = list_of(self_in);
    size_t i = ov_get_index(self->base.type, self->len, index, false);
    self->items[i] = value;
}

ov_obj_t ov_obj_list_pop(ov_obj_t self_in, size_t index) {
    ov_obj_list_t *self = list_of(self_in);
    ov_obj_t item = self->items[index];
    // len is lowered first, so len - index counts just the items behind the removed one: popping
    // index 1 of four moves two.
    self->len--;
    memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(ov_obj_t));
    self->items[self->len] = OV_OBJ_NULL;
    // Halving waits until fewer than half the slots are in use, so the items left still fit: an
    // array of 8 slots is halved when len drops to 3, not at 4.
    if (self->alloc > min_alloc && 2 * self->len < self->alloc) {
        // Giving memory back is optional: a locked heap keeps the array.
        ov_obj_t *smaller = (ov_obj_t *)m_realloc_maybe(self->items, self->alloc / 2 * sizeof(ov_obj_t), false);
        if (smaller) {
            self->items = smaller;
            self->alloc /= 2;
        }
    }
    return item;
}

ov_obj_t ov_obj_list_remove(ov_obj_t self_in, ov_obj_t value) {
    ov_obj_list_t *self = list_of(self_in);
    ov_int_t i = list_find(self, value, 0, self->len);
    if (i < 0) {
        raise_not_in_list();
    }
    // The comparison that matched may have shortened the list.
    if ((size_t)i < self->len) {
        ov_obj_list_pop(self_in, (size_t)i);
    }
    return ov_const_none;
}

ov_obj_t ov_obj_list_insert(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    ov_obj_list_t *self = list_of(self_in);
    ov_int_t len = (ov_int_t)self->len;
    ov_int_t i = ov_obj_get_int(index);
    // Positions outside the list are clamped, not refused: with two items, -5 becomes -3 and then
    // 0, while 9 becomes 2.
    if (i < 0) {
        i += len;
        if (i < 0) {
            i = 0;
        }
    }
    if (i > len) {
        i = len;
    }
    // The None is a placeholder that makes room, growing the array if needed, and the shift then
    // overwrites it. self->items must be read after this call, because the array may have moved.
    ov_obj_list_append(self_in, ov_const_none);
    memmove(self->items + i + 1, self->items + i, (size_t)(len - i) * sizeof(ov_obj_t));
    self->items[i] = value;
    return ov_const_none;
}

// Only a plain list is copied in bulk; an instance of a derived class goes through its iterator.
// If that iterator raises midway, the items already appended stay.
ov_obj_t ov_obj_list_extend(ov_obj_t self_in, ov_obj_t arg) {
    ov_obj_list_t *self = list_of(self_in);
    if (ov_obj_is_type(arg, &ov_type_list)) {
        ov_obj_list_t *other = list_of(arg);
        // arg may be self: the count is taken before growing, the array after.
        size_t n = other->len;
        if (self->len + n > self->alloc) {
            // The extra 4 slots let a few later appends go without another reallocation.
            list_grow(self, self->len + n + 4);
        }
        if (n) {
            // When arg is self, the source is [0, n) and the target [n, 2n), so the two never
            // overlap and memcpy is enough.
            memcpy(self->items + self->len, other->items, n * sizeof(ov_obj_t));
        }
        self->len += n;
    } else {
        ov_obj_iter_buf_t iter_buf;
        ov_obj_t iterable = ov_getiter(arg, &iter_buf);
        ov_obj_t item;
        while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
            ov_obj_list_append(self_in, item);
        }
    }
    return ov_const_none;
}

void ov_obj_list_clear(ov_obj_t self_in) {
    ov_obj_list_t *self = list_of(self_in);
    self->len = 0;
    // A list detached by a running sort gets a new array here, which is how the sort notices even
    // a clear().
    self->items = (ov_obj_t *)m_realloc(self->items, min_alloc * sizeof(ov_obj_t));
    self->alloc = min_alloc;
    memset(self->items, 0, min_alloc * sizeof(ov_obj_t));
}

ov_obj_t ov_obj_list_sort(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs) {
    ov_arg_val_t vals[2];
    ov_arg_parse_all(n_args - 1, args + 1, kwargs, 2, sort_args, vals);
    ov_obj_list_t *self = list_of(args[0]);
    if (self->len < 2) {
        return ov_const_none;
    }
    ov_obj_t key_fn = vals[0].u_obj == ov_const_none ? OV_OBJ_NULL : vals[0].u_obj;
    ov_obj_t less_result = vals[1].u_bool ? ov_const_false : ov_const_true;

    // Key functions and comparisons may change the list. The items are sorted
    // in an array detached from it: meanwhile the list is empty with no
    // array, so nothing they do can touch or free the array being sorted.
    ov_obj_t *const items = self->items;
    const size_t len = self->len;
    const size_t alloc = self->alloc;
    self->items = nullptr;
    self->len = 0;
    self->alloc = 0;

    nlr_buf_t nlr;
    bool failed = nlr_push(&nlr) != 0;
    if (!failed) {
        sort_items(items, len, key_fn, less_result);
        nlr_pop();
    }
    // Whatever the callbacks stored meanwhile is dropped (the collector takes
    // it); the sorted array goes back.
    bool modified = self->items != nullptr || self->len != 0;
    self->items = items;
    self->len = len;
    self->alloc = alloc;
    if (failed) {
        nlr_jump(nlr.ret_val);
    }
    if (modified) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("list modified during sort"));
    }
    return ov_const_none;
}
