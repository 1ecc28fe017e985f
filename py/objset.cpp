// Sets and frozensets over the key-only hash table: construction, printing,
// the frozenset hash, set algebra as methods and operators. Results of the
// algebra keep the left operand's type; the in-place forms change a set and
// make a new object for a frozenset. Table walks go by index and re-read the
// table at each step, since hashing and equality may run Python code.
#include "py/objset.h"

#include <string.h>

#include "py/gc.h"
#include "py/objfun.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

// A bare cast with no type check: the caller must already know that o is a set or frozenset
// record.
ov_obj_set_t *set_of(ov_obj_t o) { return (ov_obj_set_t *)OV_OBJ_TO_PTR(o); }

// A frozenset keeps its hash once computed: its items cannot change, and a
// frozenset of frozensets then hashes without going down into them again
// (so one nested deeper than the stack can be built and hashed).
typedef struct {
    // Must stay the first member, because set_of and set_unary_op use one pointer both as an
    // ov_obj_set_t and as a frozenset_t.
    ov_obj_set_t set;
    ov_obj_t hash; // a small integer, or null until first asked
} frozenset_t;

// A new empty record of the type, with room for the kept hash of a frozenset.
ov_obj_set_t *alloc_set(const ov_obj_type_t *type) {
    // set_unary_op writes the hash just past the ov_obj_set_t part, so a frozenset allocated at
    // the smaller size would have that write land outside its block.
    if (type == &ov_type_frozenset) {
        return (ov_obj_set_t *)ov_obj_malloc(frozenset_t, type);
    }
    return ov_obj_malloc(ov_obj_set_t, type);
}

// The next live item at or after *cur (advancing *cur past it), or null.
ov_obj_t set_iter_next(ov_obj_set_t *self, size_t *cur) {
    // With slots [empty, a, empty, b] and *cur 0, the calls give a (cursor 2), b (cursor 4), then
    // null. On null the cursor stays where it was, so a later call scans the same tail again.
    for (size_t i = *cur; i < self->set.alloc; i++) {
        if (ov_set_slot_is_filled(&self->set, i)) {
            *cur = i + 1;
            return self->set.table[i];
        }
    }
    return OV_OBJ_NULL;
}

// Starts with a table of no slots; the table gets its room from the adding lookups that follow, so
// an empty result costs just the record.
ov_obj_t set_new_of_type(const ov_obj_type_t *type) {
    ov_obj_set_t *o = alloc_set(type);
    ov_set_init(&o->set, 0);
    return OV_OBJ_FROM_PTR(o);
}

void set_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_set_t *self = set_of(o);
    bool frozen = ov_obj_is_type(o, &ov_type_frozenset);
    // An empty set needs the constructor form, since {} is how Python writes an empty dict. A
    // non-empty frozenset comes out as frozenset({1, 2}).
    if (self->set.used == 0) {
        ov_print_str(print, frozen ? "frozenset()" : "set()");
        return;
    }
    if (frozen) {
        ov_print_str(print, "frozenset(");
    }
    ov_print_str(print, "{");
    size_t cur = 0;
    ov_obj_t item;
    bool first = true;
    while ((item = set_iter_next(self, &cur)) != OV_OBJ_NULL) {
        if (!first) {
            ov_print_str(print, ", ");
        }
        first = false;
        // Items are printed in repr form whatever kind was asked for, which is why the kind
        // parameter has no name.
        ov_obj_print_helper(print, item, PRINT_REPR);
    }
    ov_print_str(print, "}");
    if (frozen) {
        ov_print_str(print, ")");
    }
}

// Changes self_in in place whatever its type, so a frozenset may be passed only while it is still
// private to its maker, as in set_make_new and set_union. An item equal to one already present
// leaves the older object in the table.
void set_update_int(ov_obj_t self_in, ov_obj_t other) {
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(other, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
}

ov_obj_t set_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 1, false));
    // Every requested type other than frozenset gives a plain set record, so alloc_set sees just
    // the two types it has layouts for.
    if (type != &ov_type_frozenset) {
        type = &ov_type_set;
    }
    ov_obj_t self = set_new_of_type(type);
    if (n_args == 1) {
        set_update_int(self, args[0]);
    }
    return self;
}

// Has no type object of its own: the record carries its step function in iternext and uses the
// shared ov_type_polymorph_iter as its type.
typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_set_t *set;
    size_t cur;
} ov_obj_set_it_t;
static_assert(sizeof(ov_obj_set_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

ov_obj_t set_it_iternext(ov_obj_t self_in) {
    ov_obj_set_it_t *self = (ov_obj_set_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_t item = set_iter_next(self->set, &self->cur);
    // Translates the end marker: set_iter_next reports the end with null, while the iterator
    // protocol expects OV_OBJ_STOP_ITERATION.
    return item != OV_OBJ_NULL ? item : OV_OBJ_STOP_ITERATION;
}

ov_obj_t set_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    // With a buffer from the caller no heap block is needed, but the iterator then lives no longer
    // than that buffer. Without one the record goes on the heap.
    ov_obj_set_it_t *it = iter_buf ? (ov_obj_set_it_t *)iter_buf : (ov_obj_set_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = set_it_iternext;
    // Points at the set itself and not at a copy, so items added or removed during the iteration
    // can show up in it.
    it->set = set_of(o);
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

// ---- methods ----

ov_obj_t set_add(ov_obj_t self_in, ov_obj_t item) {
    ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    return ov_const_none;
}

ov_obj_t set_clear(ov_obj_t self_in) {
    ov_set_clear(&set_of(self_in)->set);
    return ov_const_none;
}

ov_obj_t set_copy(ov_obj_t self_in) {
    ov_obj_set_t *self = set_of(self_in);
    // The kept hash of a frozenset is deliberately not carried over by this function: set_union,
    // set_diff_int and set_symmetric_difference go on to change the copy, and an inherited hash
    // would no longer fit its items.
    ov_obj_set_t *other = alloc_set(self->base.type);
    ov_set_init(&other->set, self->set.alloc);
    other->set.used = self->set.used;
    if (self->set.alloc) {
        // Slots are copied position by position, which keeps the hash order valid because both
        // tables have the same number of slots. No item is hashed or compared, so no Python code
        // runs here.
        memcpy(other->set.table, self->set.table, self->set.alloc * sizeof(ov_obj_t));
    }
    return OV_OBJ_FROM_PTR(other);
}

ov_obj_t set_discard(ov_obj_t self_in, ov_obj_t item) {
    // The lookup's result is ignored, so an absent item is no error; set_remove is the form that
    // raises KeyError.
    ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP_REMOVE_IF_FOUND);
    return ov_const_none;
}

// self - others..., into self (update) or into a copy of it.
ov_obj_t set_diff_int(size_t n_args, const ov_obj_t *args, bool update) {
    ov_obj_t self = update ? args[0] : set_copy(args[0]);
    for (size_t i = 1; i < n_args; i++) {
        ov_obj_t other = args[i];
        // Can be true only with update, since otherwise self is a fresh copy. Clearing at once
        // avoids removing items from the very table that the iterator below would be walking.
        if (other == self) {
            ov_set_clear(&set_of(self)->set);
            continue;
        }
        ov_obj_iter_buf_t iter_buf;
        ov_obj_t iterable = ov_getiter(other, &iter_buf);
        ov_obj_t item;
        while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
            // Items that self lacks are passed over. For {1, 2, 3} with others [1] and [3, 9], the
            // first pass leaves {2, 3} and the second {2}.
            ov_set_lookup(&set_of(self)->set, item, OV_MAP_LOOKUP_REMOVE_IF_FOUND);
        }
    }
    return self;
}

ov_obj_t set_difference(size_t n_args, const ov_obj_t *args) { return set_diff_int(n_args, args, false); }

ov_obj_t set_difference_update(size_t n_args, const ov_obj_t *args) {
    set_diff_int(n_args, args, true);
    return ov_const_none;
}

// self & other: with update the result replaces self's table and None is
// returned; otherwise a new object of self's type.
ov_obj_t set_intersect_int(ov_obj_t self_in, ov_obj_t other, bool update) {
    // A set meets itself unchanged, so the update form has nothing to do and the other form needs
    // just a copy.
    if (self_in == other) {
        return update ? ov_const_none : set_copy(self_in);
    }
    ov_obj_t out = set_new_of_type(set_of(self_in)->base.type);
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(other, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        if (ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP) != OV_OBJ_NULL) {
            // The object stored is the one that came from other, not the equal one in self.
            // Repeated items in other collapse here, as the second one is found already present.
            ov_set_lookup(&set_of(out)->set, item, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    if (!update) {
        return out;
    }
    // The table is replaced only after the loop, which still looks items up in the old one. If
    // iteration, hashing or comparison raises, self is therefore left as it was.
    ov_obj_set_t *self = set_of(self_in);
    m_free(self->set.table);
    self->set = set_of(out)->set;
    // self now owns the table that out had. Emptying out's fields keeps two records from pointing
    // at the same block, which either of them could free or rewrite.
    set_of(out)->set.table = nullptr;
    set_of(out)->set.alloc = 0;
    set_of(out)->set.used = 0;
    return ov_const_none;
}

ov_obj_t set_intersection(ov_obj_t self_in, ov_obj_t other) { return set_intersect_int(self_in, other, false); }
ov_obj_t set_intersection_update(ov_obj_t self_in, ov_obj_t other) { return set_intersect_int(self_in, other, true); }

ov_obj_t set_isdisjoint(ov_obj_t self_in, ov_obj_t other) {
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(other, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        // The first common item settles the answer, so the rest of other is not consumed. An other
        // without items gives True.
        if (ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP) != OV_OBJ_NULL) {
            return ov_const_false;
        }
    }
    return ov_const_true;
}

// Whether every item of self is in other (and, when proper, the sizes
// differ). Operands that are not sets are made into temporary sets first.
ov_obj_t set_issubset_internal(ov_obj_t self_in, ov_obj_t other_in, bool proper) {
    ov_cstack_check(); // membership compares items, which may be sets again
    bool temp_self = !ov_obj_is_set_or_frozenset(self_in);
    bool temp_other = !ov_obj_is_set_or_frozenset(other_in);
    // set_make_new turns any iterable into a set here, which also means that its items must be
    // hashable; an iterator passed in is used up.
    ov_obj_t self = temp_self ? set_make_new(&ov_type_set, 1, 0, &self_in) : self_in;
    ov_obj_t other = temp_other ? set_make_new(&ov_type_set, 1, 0, &other_in) : other_in;
    ov_obj_t out = ov_const_true;
    // With equal sizes self is either the same set or not a subset, so the proper test fails
    // without a lookup. If self is the larger one, some item has to be missing from other and the
    // loop finds it: {1, 2} < {1, 2, 3} is true, the reverse is not.
    if (proper && set_of(self)->set.used == set_of(other)->set.used) {
        out = ov_const_false;
    } else {
        size_t cur = 0;
        ov_obj_t item;
        while ((item = set_iter_next(set_of(self), &cur)) != OV_OBJ_NULL) {
            if (ov_set_lookup(&set_of(other)->set, item, OV_MAP_LOOKUP) == OV_OBJ_NULL) {
                out = ov_const_false;
                break;
            }
        }
    }
    // Nobody else holds the temporary sets, so their tables are emptied at once instead of waiting
    // for the collector.
    if (temp_self) {
        ov_set_clear(&set_of(self)->set);
    }
    if (temp_other) {
        ov_set_clear(&set_of(other)->set);
    }
    return out;
}

ov_obj_t set_issubset(ov_obj_t self_in, ov_obj_t other) { return set_issubset_internal(self_in, other, false); }
// Swaps the operands: self is a superset of other exactly when other is a subset of self. Either
// side may be the one converted to a temporary set.
ov_obj_t set_issuperset(ov_obj_t self_in, ov_obj_t other) { return set_issubset_internal(other, self_in, false); }

ov_obj_t set_equal(ov_obj_t self_in, ov_obj_t other) {
    // Sets hold no duplicates, so equal sizes plus a one-way subset test prove equality and no
    // reverse walk is needed. A value that is not a set compares unequal instead of raising.
    if (!ov_obj_is_set_or_frozenset(other) || set_of(self_in)->set.used != set_of(other)->set.used) {
        return ov_const_false;
    }
    return set_issubset(self_in, other);
}

ov_obj_t set_pop(ov_obj_t self_in) {
    // Which item comes out depends on the table's slots, not on the order of insertion.
    ov_obj_t item = ov_set_remove_first(&set_of(self_in)->set);
    if (item == OV_OBJ_NULL) {
        ov_raise_msg_varg(&ov_type_KeyError, OV_COMPRESSED_ROM_TEXT("pop from empty %q"), (qstr)OV_QSTR_set);
    }
    return item;
}

ov_obj_t set_remove(ov_obj_t self_in, ov_obj_t item) {
    // The removing lookup hands back null when nothing matched, and that is the one case that
    // raises; the KeyError carries the item asked for.
    if (ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP_REMOVE_IF_FOUND) == OV_OBJ_NULL) {
        ov_raise_type_arg(&ov_type_KeyError, item);
    }
    return ov_const_none;
}

ov_obj_t set_symmetric_difference_update(ov_obj_t self_in, ov_obj_t other) {
    // A set differs from itself in nothing. Taking this path also avoids toggling entries in the
    // table that is being iterated.
    if (other == self_in) {
        ov_set_clear(&set_of(self_in)->set);
        return ov_const_none;
    }
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(other, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        // Toggles membership: with self {1, 2} and other {2, 3}, 2 is found and removed, 3 is
        // missing and added, leaving {1, 3}.
        ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    }
    return ov_const_none;
}

ov_obj_t set_symmetric_difference(ov_obj_t self_in, ov_obj_t other) {
    // Working on a copy makes this usable for frozensets and keeps self_in intact. When other is
    // self_in, the copy is a different object, so its items are toggled away one by one.
    ov_obj_t out = set_copy(self_in);
    set_symmetric_difference_update(out, other);
    return out;
}

ov_obj_t set_union(ov_obj_t self_in, ov_obj_t other) {
    // The copy has the type of the left operand, and where items are equal the left operand's
    // objects stay in the result.
    ov_obj_t out = set_copy(self_in);
    set_update_int(out, other);
    return out;
}

ov_obj_t set_update(size_t n_args, const ov_obj_t *args) {
    for (size_t i = 1; i < n_args; i++) {
        // The iterables are added one after another, so if a later one raises, the items of the
        // earlier ones remain in the set.
        set_update_int(args[0], args[i]);
    }
    return ov_const_none;
}

ov_obj_t set_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    ov_obj_set_t *self = set_of(self_in);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->set.used != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(self->set.used);
        case OV_UNARY_OP_HASH: {
            if (!ov_obj_is_type(self_in, &ov_type_frozenset)) {
                return OV_OBJ_NULL; // a mutable set is unhashable
            }
            frozenset_t *frozen = (frozenset_t *)self;
            if (frozen->hash != OV_OBJ_NULL) {
                return frozen->hash;
            }
            // Seeded with the identity of the type; the sum ignores slot order.
            ov_cstack_check(); // items hash in turn: frozensets nest
            ov_uint_t hash = (ov_uint_t)&ov_type_frozenset;
            size_t cur = 0;
            ov_obj_t item;
            while ((item = set_iter_next(self, &cur)) != OV_OBJ_NULL) {
                // Addition is done unsigned, so a large sum wraps. As its order does not matter,
                // equal frozensets whose tables were filled in different orders get the same hash.
                hash += (ov_uint_t)OV_OBJ_SMALL_INT_VALUE(ov_obj_hash(item));
            }
            // Kept as a small integer object and not as a raw number, which leaves null free to
            // mean that the hash is not yet known.
            frozen->hash = OV_OBJ_NEW_SMALL_INT(hash);
            return frozen->hash;
        }
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t set_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (op != OV_BINARY_OP_CONTAINS && !ov_obj_is_set_or_frozenset(rhs)) {
        return OV_OBJ_NULL; // only sets on the right, except for `in`
    }
    // True for a set and false for a frozenset. The in-place cases use it to choose between
    // changing lhs and building a new object.
    bool update = ov_obj_is_type(lhs, &ov_type_set);
    ov_obj_t args[2] = {lhs, rhs};
    switch (op) {
        case OV_BINARY_OP_OR:
            return set_union(lhs, rhs);
        case OV_BINARY_OP_XOR:
            return set_symmetric_difference(lhs, rhs);
        case OV_BINARY_OP_AND:
            return set_intersect_int(lhs, rhs, false);
        case OV_BINARY_OP_SUBTRACT:
            return set_diff_int(2, args, false);
        case OV_BINARY_OP_INPLACE_OR:
            if (!update) {
                return set_union(lhs, rhs);
            }
            set_update_int(lhs, rhs);
            // An in-place operator must return the object to bind to the name. Returning lhs keeps
            // its identity, whereas the None of the update methods would replace the set.
            return lhs;
        case OV_BINARY_OP_INPLACE_XOR:
            if (!update) {
                return set_symmetric_difference(lhs, rhs);
            }
            set_symmetric_difference_update(lhs, rhs);
            return lhs;
        case OV_BINARY_OP_INPLACE_AND:
            if (!update) {
                return set_intersect_int(lhs, rhs, false);
            }
            set_intersect_int(lhs, rhs, true);
            return lhs;
        case OV_BINARY_OP_INPLACE_SUBTRACT:
            // set_diff_int returns the changed operand or the changed copy according to update, so
            // one call serves both types.
            return set_diff_int(2, args, update);
        case OV_BINARY_OP_LESS:
            return set_issubset_internal(lhs, rhs, true);
        case OV_BINARY_OP_MORE:
            // a > b is answered as b < a, with the operands swapped and the proper test kept.
            return set_issubset_internal(rhs, lhs, true);
        case OV_BINARY_OP_EQUAL:
            return set_equal(lhs, rhs);
        case OV_BINARY_OP_LESS_EQUAL:
            return set_issubset(lhs, rhs);
        case OV_BINARY_OP_MORE_EQUAL:
            return set_issuperset(lhs, rhs);
        case OV_BINARY_OP_CONTAINS:
            // Here lhs is the container and rhs the item looked for, so rhs may be of any type
            // that can be hashed.
            return ov_obj_new_bool(ov_set_lookup(&set_of(lhs)->set, rhs, OV_MAP_LOOKUP) != OV_OBJ_NULL);
        default:
            return OV_OBJ_NULL;
    }
}

// __contains__ asks the binary operation slot of self's type.
ov_obj_t set___contains__(ov_obj_t self_in, ov_obj_t value) {
    const ov_obj_type_t *type = ov_obj_get_type(self_in);
    return OV_OBJ_TYPE_GET_SLOT(type, binary_op)(OV_BINARY_OP_CONTAINS, self_in, value);
}

OV_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);
OV_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);
OV_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy);
OV_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);
// The 1 is the least number of arguments and counts the receiver, so difference() without others
// is allowed and gives a copy.
OV_DEFINE_CONST_FUN_OBJ_VAR(set_difference_obj, 1, set_difference);
OV_DEFINE_CONST_FUN_OBJ_VAR(set_difference_update_obj, 1, set_difference_update);
OV_DEFINE_CONST_FUN_OBJ_2(set_intersection_obj, set_intersection);
OV_DEFINE_CONST_FUN_OBJ_2(set_intersection_update_obj, set_intersection_update);
OV_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);
OV_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);
OV_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);
OV_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);
OV_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);
OV_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);
OV_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update);
OV_DEFINE_CONST_FUN_OBJ_2(set_union_obj, set_union);
OV_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);
OV_DEFINE_CONST_FUN_OBJ_2(set___contains___obj, set___contains__);

const ov_map_elem_t set_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_add), OV_ROM_PTR(&set_add_obj)},
    {OV_ROM_QSTR(OV_QSTR_clear), OV_ROM_PTR(&set_clear_obj)},
    {OV_ROM_QSTR(OV_QSTR_copy), OV_ROM_PTR(&set_copy_obj)},
    {OV_ROM_QSTR(OV_QSTR_discard), OV_ROM_PTR(&set_discard_obj)},
    {OV_ROM_QSTR(OV_QSTR_difference), OV_ROM_PTR(&set_difference_obj)},
    {OV_ROM_QSTR(OV_QSTR_difference_update), OV_ROM_PTR(&set_difference_update_obj)},
    {OV_ROM_QSTR(OV_QSTR_intersection), OV_ROM_PTR(&set_intersection_obj)},
    {OV_ROM_QSTR(OV_QSTR_intersection_update), OV_ROM_PTR(&set_intersection_update_obj)},
    {OV_ROM_QSTR(OV_QSTR_isdisjoint), OV_ROM_PTR(&set_isdisjoint_obj)},
    {OV_ROM_QSTR(OV_QSTR_issubset), OV_ROM_PTR(&set_issubset_obj)},
    {OV_ROM_QSTR(OV_QSTR_issuperset), OV_ROM_PTR(&set_issuperset_obj)},
    {OV_ROM_QSTR(OV_QSTR_pop), OV_ROM_PTR(&set_pop_obj)},
    {OV_ROM_QSTR(OV_QSTR_remove), OV_ROM_PTR(&set_remove_obj)},
    {OV_ROM_QSTR(OV_QSTR_symmetric_difference), OV_ROM_PTR(&set_symmetric_difference_obj)},
    {OV_ROM_QSTR(OV_QSTR_symmetric_difference_update), OV_ROM_PTR(&set_symmetric_difference_update_obj)},
    {OV_ROM_QSTR(OV_QSTR_union), OV_ROM_PTR(&set_union_obj)},
    {OV_ROM_QSTR(OV_QSTR_update), OV_ROM_PTR(&set_update_obj)},
    {OV_ROM_QSTR(OV_QSTR___contains__), OV_ROM_PTR(&set___contains___obj)},
};
OV_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

// Holds just the methods that leave the receiver alone. Listing a changing one such as set_add
// here would break both immutability and the kept hash.
const ov_map_elem_t frozenset_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_copy), OV_ROM_PTR(&set_copy_obj)},
    {OV_ROM_QSTR(OV_QSTR_difference), OV_ROM_PTR(&set_difference_obj)},
    {OV_ROM_QSTR(OV_QSTR_intersection), OV_ROM_PTR(&set_intersection_obj)},
    {OV_ROM_QSTR(OV_QSTR_isdisjoint), OV_ROM_PTR(&set_isdisjoint_obj)},
    {OV_ROM_QSTR(OV_QSTR_issubset), OV_ROM_PTR(&set_issubset_obj)},
    {OV_ROM_QSTR(OV_QSTR_issuperset), OV_ROM_PTR(&set_issuperset_obj)},
    {OV_ROM_QSTR(OV_QSTR_symmetric_difference), OV_ROM_PTR(&set_symmetric_difference_obj)},
    {OV_ROM_QSTR(OV_QSTR_union), OV_ROM_PTR(&set_union_obj)},
    {OV_ROM_QSTR(OV_QSTR___contains__), OV_ROM_PTR(&set___contains___obj)},
};
OV_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_dict_table);

} // namespace

// Both types use the same slot functions, which tell a set from a frozenset by the type in the
// record or, in set_make_new, by the type passed in.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_set, OV_QSTR_set, OV_TYPE_FLAG_NONE, make_new, set_make_new, print, set_print,
                         unary_op, set_unary_op, binary_op, set_binary_op, iter, set_getiter, locals_dict,
                         &set_locals_dict);

OV_DEFINE_CONST_OBJ_TYPE(ov_type_frozenset, OV_QSTR_frozenset, OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, make_new, set_make_new,
                         print, set_print, unary_op, set_unary_op, binary_op, set_binary_op, iter, set_getiter,
                         locals_dict, &frozenset_locals_dict);

// The test to make before set_of is applied to a value of unknown type, as set_equal and
// set_binary_op do.
bool ov_obj_is_set_or_frozenset(ov_obj_t o) {
    return ov_obj_is_type(o, &ov_type_set) || ov_obj_is_type(o, &ov_type_frozenset);
}

ov_obj_t ov_obj_new_set(size_t n, const ov_obj_t *items) {
    ov_obj_t o = set_new_of_type(&ov_type_set);
    for (size_t i = 0; i < n; i++) {
        // Duplicates among the items collapse, and the first of several equal ones is kept.
        ov_set_lookup(&set_of(o)->set, items[i], OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return o;
}

// Does not check the type: self_in has to be a set, since a frozenset's kept hash would not follow
// the change.
void ov_obj_set_store(ov_obj_t self_in, ov_obj_t item) {
    ov_set_lookup(&set_of(self_in)->set, item, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}
