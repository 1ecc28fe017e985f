// Dictionaries: dict and OrderedDict over a map (an OrderedDict's map keeps
// insertion order), their iteration in slot order, the items/keys/values
// views, and the methods. Mutators refuse read-only tables. Loops that call
// back into Python code walk the table by index and re-read it at each step.
#include "py/objdict.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

// Casts without checking the type, so callers must already know that the object is a dict or an
// OrderedDict.
ov_obj_dict_t *dict_of(ov_obj_t o) { return (ov_obj_dict_t *)OV_OBJ_TO_PTR(o); }

// Each mutator below calls this before it touches the table. It relies on the raise not returning,
// so the code after a call can assume a writable map.
void check_not_fixed(ov_obj_dict_t *self) {
    if (self->map.is_fixed) {
        ov_raise_type(&ov_type_TypeError);
    }
}

// The next live entry at or after *cur (advancing *cur past it), or null.
ov_map_elem_t *dict_iter_next(ov_obj_dict_t *dict, size_t *cur) {
    // Filled slots may have gaps between them, so the walk is bounded by alloc, not by used. With
    // alloc 4 and slots 1 and 3 filled, calls starting from *cur = 0 give slot 1 (*cur = 2), slot
    // 3 (*cur = 4), then null. The pointer returned is into the table itself, so it must not be
    // used after anything that may resize or replace that table.
    for (size_t i = *cur; i < dict->map.alloc; i++) {
        if (ov_map_slot_is_filled(&dict->map, i)) {
            *cur = i + 1;
            return &dict->map.table[i];
        }
    }
    return nullptr;
}

// Declared early because the constructor and the | operators below are built on it.
ov_obj_t dict_update(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs);

// Writes {key: value, ...}, wrapped in the type name for an OrderedDict, as in OrderedDict({'a':
// 1}). JSON output leaves the name out and takes its separators from the extended print object,
// which is looked at only in that mode.
void dict_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    ov_obj_dict_t *self = dict_of(o);
    bool json = kind == PRINT_JSON;
    const char *item_separator = ", ";
    const char *key_separator = ": ";
    if (json) {
        item_separator = OV_PRINT_GET_EXT(print)->item_separator;
        key_separator = OV_PRINT_GET_EXT(print)->key_separator;
    } else {
        // Contents are shown in repr form even under str(), so strings inside a dictionary keep
        // their quotes.
        kind = PRINT_REPR;
    }
    bool named = !json && self->base.type != &ov_type_dict;
    if (named) {
        ov_printf(print, "%q(", (qstr)self->base.type->name);
    }
    ov_print_str(print, "{");
    size_t cur = 0;
    ov_map_elem_t *next;
    bool first = true;
    while ((next = dict_iter_next(self, &cur)) != nullptr) {
        // Printing may run Python code that changes the table: take both now.
        ov_obj_t key = next->key;
        ov_obj_t value = next->value;
        if (!first) {
            ov_print_str(print, item_separator);
        }
        first = false;
        // JSON object keys must be strings, so other keys get quotes around their printed form:
        // {1: 2} comes out with "1" as its key. String keys are quoted by the JSON printing of the
        // key itself.
        bool quote_key = json && !ov_obj_is_str(key);
        if (quote_key) {
            ov_print_str(print, "\"");
        }
        ov_obj_print_helper(print, key, kind);
        if (quote_key) {
            ov_print_str(print, "\"");
        }
        ov_print_str(print, key_separator);
        ov_obj_print_helper(print, value, kind);
    }
    ov_print_str(print, "}");
    if (named) {
        ov_print_str(print, ")");
    }
}

// Builds an empty dictionary, then hands the arguments to dict_update, so the constructor and
// update() accept the same forms and report the same errors.
ov_obj_t dict_make_new(const ov_obj_type_t *type, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_obj_t dict_out = ov_obj_new_dict(0);
    ov_obj_dict_t *dict = dict_of(dict_out);
    // The ordered flag has to be set before the first insertion, because it decides where the map
    // places entries.
    if (type == &ov_type_ordereddict) {
        dict->base.type = type;
        dict->map.is_ordered = 1;
    }
    if (n_args > 0 || n_kw > 0) {
        // With keywords alone the second word is null, but the count passed on is then 1, so
        // dict_update does not read it. Two positional arguments make the count 3, which
        // dict_update rejects before it looks past args[0].
        ov_obj_t update_args[2] = {dict_out, n_args > 0 ? args[0] : OV_OBJ_NULL};
        ov_map_t kwargs;
        // The keyword key/value pairs lie directly after the positional arguments, so the map is
        // laid over them where they are.
        ov_map_init_fixed_table(&kwargs, n_kw, args + n_args);
        dict_update(n_args + 1, update_args, &kwargs);
    }
    return dict_out;
}

ov_obj_t dict_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_obj_dict_t *self = dict_of(o);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(self->map.used != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(self->map.used);
        default:
            return OV_OBJ_NULL; // unhashable among others
    }
}

// Picks one of two comparisons: two OrderedDicts must match in order, while in other cases the
// right side must be a plain dict and order is ignored.
ov_obj_t dict_equal(ov_obj_dict_t *self, ov_obj_t rhs_in) {
    ov_cstack_check(); // values compare in turn: dictionaries nest
    if (self->base.type == &ov_type_ordereddict && ov_obj_is_type(rhs_in, &ov_type_ordereddict)) {
        // Two ordered dictionaries are equal entry by entry, in order.
        ov_obj_dict_t *rhs = dict_of(rhs_in);
        size_t c1 = 0;
        size_t c2 = 0;
        for (;;) {
            ov_map_elem_t *e1 = dict_iter_next(self, &c1);
            ov_map_elem_t *e2 = dict_iter_next(rhs, &c2);
            // Both walks must end on the same step. With 2 entries against 3, the third step has
            // e1 null and e2 set, which gives False.
            if (!e1 || !e2) {
                return ov_obj_new_bool(!e1 && !e2);
            }
            // The values are read before the keys are compared, since a key's equality may run
            // Python code that changes either table and leaves e1 or e2 stale.
            ov_obj_t v1 = e1->value;
            ov_obj_t v2 = e2->value;
            if (!ov_obj_equal(e1->key, e2->key) || !ov_obj_equal(v1, v2)) {
                return ov_const_false;
            }
        }
    }
    if (!ov_obj_is_type(rhs_in, &ov_type_dict)) {
        return ov_const_false;
    }
    ov_obj_dict_t *rhs = dict_of(rhs_in);
    // Once the counts agree, finding each left key on the right is enough, as no extra right-hand
    // key can remain. {a: 1} against {a: 1, b: 2} ends here.
    if (self->map.used != rhs->map.used) {
        return ov_const_false;
    }
    size_t cur = 0;
    ov_map_elem_t *next;
    while ((next = dict_iter_next(self, &cur)) != nullptr) {
        // Read before the lookup, which may run Python hash or equality code and so change the
        // table that next points into.
        ov_obj_t value = next->value;
        ov_map_elem_t *elem = ov_map_lookup(&rhs->map, next->key, OV_MAP_LOOKUP);
        if (!elem || !ov_obj_equal(value, elem->value)) {
            return ov_const_false;
        }
    }
    return ov_const_true;
}

ov_obj_t dict_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    ov_obj_dict_t *self = dict_of(lhs);
    switch (op) {
        case OV_BINARY_OP_CONTAINS:
            return ov_obj_new_bool(ov_map_lookup(&self->map, rhs, OV_MAP_LOOKUP) != nullptr);
        case OV_BINARY_OP_EQUAL:
            return dict_equal(self, rhs);
        case OV_BINARY_OP_OR: {
            // Unlike |=, the plain | wants a dictionary on the right. Returning null tells the
            // runtime that this operand is not supported.
            if (!ov_obj_is_dict_or_ordereddict(rhs)) {
                return OV_OBJ_NULL;
            }
            // Works on a copy, so lhs is untouched and may be read-only. The result has the type
            // of lhs, and values from rhs win: {'a': 1} | {'a': 2} gives {'a': 2}.
            ov_obj_t args[2] = {ov_obj_dict_copy(lhs), rhs};
            dict_update(2, args, nullptr);
            return args[0];
        }
        case OV_BINARY_OP_INPLACE_OR: {
            // Changes lhs itself, so a read-only one raises TypeError. As update() does the work,
            // rhs may also be an iterable of pairs.
            ov_obj_t args[2] = {lhs, rhs};
            dict_update(2, args, nullptr);
            return lhs;
        }
        default:
            return OV_OBJ_NULL;
    }
}

// One slot serves three operations, told apart by value: null deletes, the sentinel loads, and
// anything else is stored. Loading or deleting a missing key raises KeyError.
ov_obj_t dict_subscr(ov_obj_t o, ov_obj_t index, ov_obj_t value) {
    if (value == OV_OBJ_NULL) {
        ov_obj_dict_delete(o, index);
    } else if (value == OV_OBJ_SENTINEL) {
        return ov_obj_dict_get(o, index);
    } else {
        ov_obj_dict_store(o, index, value);
    }
    return ov_const_none;
}

// Iterator state is a slot index and not a table pointer, so it stays usable when the dictionary's
// table is reallocated between steps.
typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_t dict;
    size_t cur;
} ov_obj_dict_it_t;
static_assert(sizeof(ov_obj_dict_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

ov_obj_t dict_it_iternext(ov_obj_t self_in) {
    ov_obj_dict_it_t *self = (ov_obj_dict_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_map_elem_t *next = dict_iter_next(dict_of(self->dict), &self->cur);
    return next ? next->key : OV_OBJ_STOP_ITERATION;
}

// Uses the caller's buffer when there is one and allocates from the heap otherwise. A
// buffer-backed iterator must not outlive that buffer.
ov_obj_t dict_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    ov_obj_dict_it_t *it = iter_buf ? (ov_obj_dict_it_t *)iter_buf : (ov_obj_dict_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_polymorph_iter;
    // This type is shared by different iterators, so the function to step with is stored in the
    // object itself.
    it->iternext = dict_it_iternext;
    it->dict = o;
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

// ---- views ----

typedef struct {
    ov_obj_base_t base;
    // Copied from the view, so that stepping needs the dictionary alone and not the view object.
    ov_dict_view_kind_t kind;
    ov_obj_t dict;
    size_t cur;
} ov_obj_dict_view_it_t;
static_assert(sizeof(ov_obj_dict_view_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

// Turns a live entry into what the view yields. Items build a new tuple at each step, so that
// iteration allocates, while keys and values hand out the stored word.
ov_obj_t dict_view_item(ov_dict_view_kind_t kind, ov_map_elem_t *elem) {
    switch (kind) {
        case OV_DICT_VIEW_ITEMS: {
            ov_obj_t items[2] = {elem->key, elem->value};
            return ov_obj_new_tuple(2, items);
        }
        case OV_DICT_VIEW_KEYS:
            return elem->key;
        default:
            return elem->value;
    }
}

ov_obj_t dict_view_it_iternext(ov_obj_t self_in) {
    ov_obj_dict_view_it_t *self = (ov_obj_dict_view_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_map_elem_t *next = dict_iter_next(dict_of(self->dict), &self->cur);
    return next ? dict_view_item(self->kind, next) : OV_OBJ_STOP_ITERATION;
}

OV_DEFINE_CONST_OBJ_TYPE(ov_type_dict_view_it, OV_QSTR_iterator, OV_TYPE_FLAG_ITER_SLOT_ITERNEXT, iternext,
                         dict_view_it_iternext);

ov_obj_dict_view_t *view_of(ov_obj_t o) { return (ov_obj_dict_view_t *)OV_OBJ_TO_PTR(o); }

ov_obj_t dict_view_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    ov_obj_dict_view_t *view = view_of(o);
    ov_obj_dict_view_it_t *it =
        iter_buf ? (ov_obj_dict_view_it_t *)iter_buf : (ov_obj_dict_view_it_t *)m_malloc(sizeof(*it));
    it->base.type = &ov_type_dict_view_it;
    it->kind = view->kind;
    it->dict = view->dict;
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

// Indexed by the view's kind, so the order must follow ov_dict_view_kind_t.
constexpr uint16_t dict_view_names[] = {OV_QSTR_dict_items, OV_QSTR_dict_keys, OV_QSTR_dict_values};

// Prints the form dict_items([('a', 1)]) by running the view's own iterator from a stack buffer,
// so the output has the order that iteration gives.
void dict_view_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t) {
    ov_obj_dict_view_t *view = view_of(o);
    ov_printf(print, "%q([", (qstr)dict_view_names[view->kind]);
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t it = dict_view_getiter(o, &iter_buf);
    ov_obj_t item;
    bool first = true;
    while ((item = dict_view_it_iternext(it)) != OV_OBJ_STOP_ITERATION) {
        if (!first) {
            ov_print_str(print, ", ");
        }
        first = false;
        ov_obj_print_helper(print, item, PRINT_REPR);
    }
    ov_print_str(print, "])");
}

// Truth and length come from the dictionary as it is now. A values view hashes by its own address;
// for the other kinds the hash request reaches dict_unary_op, which returns null for it.
ov_obj_t dict_view_unary_op(ov_unary_op_t op, ov_obj_t o) {
    ov_obj_dict_view_t *view = view_of(o);
    if (op == OV_UNARY_OP_HASH && view->kind == OV_DICT_VIEW_VALUES) {
        return OV_OBJ_NEW_SMALL_INT((ov_uint_t)o); // identity
    }
    return dict_unary_op(op, view->dict);
}

ov_obj_t dict_view_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    ov_obj_dict_view_t *view = view_of(lhs);
    // Only a keys view handles "in" here, with the dictionary's own hash lookup. Other operators
    // and the other two kinds return null.
    if (view->kind != OV_DICT_VIEW_KEYS || op != OV_BINARY_OP_CONTAINS) {
        return OV_OBJ_NULL;
    }
    return dict_binary_op(op, view->dict, rhs);
}

// The view refers to the dictionary and does not copy it, so later changes show through and the
// dictionary stays reachable as long as the view does.
ov_obj_t dict_view_new(ov_obj_t dict, ov_dict_view_kind_t kind) {
    ov_obj_dict_view_t *o = ov_obj_malloc(ov_obj_dict_view_t, &ov_type_dict_view);
    o->dict = dict;
    o->kind = kind;
    return OV_OBJ_FROM_PTR(o);
}

// ---- methods ----

ov_obj_t dict_clear(ov_obj_t self_in) {
    ov_obj_dict_t *self = dict_of(self_in);
    check_not_fixed(self);
    ov_map_clear(&self->map);
    return ov_const_none;
}

// args = (class, iterable[, value]), with None as the default value. The same value object is
// stored under each key, so a mutable one is shared by them.
ov_obj_t dict_fromkeys(size_t n_args, const ov_obj_t *args) {
    ov_obj_t cls = args[0];
    ov_obj_t value = n_args > 2 ? args[2] : ov_const_none;
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iterable = ov_getiter(args[1], &iter_buf);
    ov_obj_t next;
    if (cls != OV_OBJ_FROM_PTR(&ov_type_dict) && cls != OV_OBJ_FROM_PTR(&ov_type_ordereddict)) {
        // A class derived from dict: make one and store through its subscription.
        ov_obj_t out = ov_call_function_0(cls);
        while ((next = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
            ov_obj_subscr(out, next, value);
        }
        return out;
    }
    ov_obj_t len = ov_obj_len_maybe(args[1]);
    // The length is only a sizing hint that spares regrowth. An iterable that reports none, such
    // as a generator, starts at 0 and the table grows as keys arrive.
    ov_obj_t out = ov_obj_new_dict(len != OV_OBJ_NULL && ov_obj_is_small_int(len) ? OV_OBJ_SMALL_INT_VALUE(len) : 0);
    ov_obj_dict_t *self = dict_of(out);
    if (cls == OV_OBJ_FROM_PTR(&ov_type_ordereddict)) {
        self->base.type = &ov_type_ordereddict;
        self->map.is_ordered = 1;
    }
    while ((next = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
        // A repeated key finds its existing entry, so fromkeys("aba") ends with two entries.
        ov_map_lookup(&self->map, next, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    }
    return out;
}

// get, setdefault and pop: args = (self, key[, default]).
ov_obj_t dict_get_helper(size_t n_args, const ov_obj_t *args, ov_map_lookup_kind_t kind) {
    ov_obj_dict_t *self = dict_of(args[0]);
    // Plain get may read a read-only table. setdefault and pop refuse one even when the call would
    // have changed nothing.
    if (kind != OV_MAP_LOOKUP) {
        check_not_fixed(self);
    }
    // The lookup does the structural change as well: it may add an entry with no value yet, or
    // remove one and return its vacated slot with the value still in it.
    ov_map_elem_t *elem = ov_map_lookup(&self->map, args[1], kind);
    ov_obj_t value;
    // A miss has two forms: a null entry for get and pop, and a new entry whose value is still
    // null for setdefault.
    if (!elem || elem->value == OV_OBJ_NULL) {
        if (n_args == 2) {
            // Only pop without a default treats a miss as an error; get and setdefault fall back
            // to None.
            if (kind == OV_MAP_LOOKUP_REMOVE_IF_FOUND) {
                ov_raise_type_arg(&ov_type_KeyError, args[1]);
            }
            value = ov_const_none;
        } else {
            value = args[2];
        }
        // The new entry must receive its value before returning, or it would stay in the table
        // with a null one.
        if (kind == OV_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            elem->value = value;
        }
    } else {
        value = elem->value;
        if (kind == OV_MAP_LOOKUP_REMOVE_IF_FOUND) {
            elem->value = OV_OBJ_NULL; // the vacated slot must not keep it alive
        }
    }
    return value;
}

ov_obj_t dict_get(size_t n_args, const ov_obj_t *args) { return dict_get_helper(n_args, args, OV_MAP_LOOKUP); }

ov_obj_t dict_setdefault(size_t n_args, const ov_obj_t *args) {
    return dict_get_helper(n_args, args, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

ov_obj_t dict_pop(size_t n_args, const ov_obj_t *args) {
    return dict_get_helper(n_args, args, OV_MAP_LOOKUP_REMOVE_IF_FOUND);
}

ov_obj_t dict_items(ov_obj_t self_in) { return dict_view_new(self_in, OV_DICT_VIEW_ITEMS); }
ov_obj_t dict_keys(ov_obj_t self_in) { return dict_view_new(self_in, OV_DICT_VIEW_KEYS); }
ov_obj_t dict_values(ov_obj_t self_in) { return dict_view_new(self_in, OV_DICT_VIEW_VALUES); }

const ov_arg_t move_to_end_args[] = {
    {OV_QSTR_key, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    {OV_QSTR_last, OV_ARG_BOOL, {.u_bool = true}},
};

ov_obj_t dict_move_to_end(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs) {
    // The method table is shared with dict, so a plain dict can reach this method. The type check
    // turns it away, because the shifting below needs an ordered table.
    ov_obj_dict_t *self = dict_of(ov_arg_validate_type(args[0], &ov_type_ordereddict, OV_QSTR_self));
    ov_arg_val_t vals[2];
    ov_arg_parse_all(n_args - 1, args + 1, kwargs, 2, move_to_end_args, vals);
    check_not_fixed(self);
    ov_map_t *map = &self->map;
    ov_map_elem_t *elem = ov_map_lookup(map, vals[0].u_obj, OV_MAP_LOOKUP);
    if (!elem) {
        ov_raise_type_arg(&ov_type_KeyError, vals[0].u_obj);
    }
    // An ordered table holds its entries in table[0 .. used-1]: shift the
    // ones between the entry and the chosen end by one place.
    size_t index = (size_t)(elem - map->table);
    // Saved first, because the shift overwrites this slot.
    ov_map_elem_t moved = *elem;
    if (vals[1].u_bool) {
        // With used = 4 and index = 1, this moves 4 - 1 - 1 = 2 entries, from slots 2 and 3 to 1
        // and 2, and the saved entry goes to slot 3. Moving to the front instead shifts one entry,
        // slot 0 to slot 1. If the entry is already at the chosen end, nothing shifts and it is
        // written back in place.
        memmove(elem, elem + 1, (map->used - index - 1) * sizeof(ov_map_elem_t));
        map->table[map->used - 1] = moved;
    } else {
        memmove(map->table + 1, map->table, index * sizeof(ov_map_elem_t));
        map->table[0] = moved;
    }
    return ov_const_none;
}

ov_obj_t dict_popitem(ov_obj_t self_in) {
    ov_obj_dict_t *self = dict_of(self_in);
    check_not_fixed(self);
    // Besides giving the error, this keeps used - 1 from wrapping around and ensures that the
    // search below finds an entry.
    if (self->map.used == 0) {
        ov_raise_msg_varg(&ov_type_KeyError, OV_COMPRESSED_ROM_TEXT("pop from empty %q"), (qstr)OV_QSTR_dict);
    }
    // The first live slot; for an ordered table the last entry.
    size_t cur = self->map.is_ordered ? self->map.used - 1 : 0;
    ov_map_elem_t *next = dict_iter_next(self, &cur);
    // Both words are copied out before the slot is overwritten.
    ov_obj_t items[2] = {next->key, next->value};
    // The entry is removed by hand and not through a lookup, so the count has to be lowered here.
    self->map.used--;
    next->key = OV_OBJ_SENTINEL; // deleted, so that probing goes on past it
    next->value = OV_OBJ_NULL;
    return ov_obj_new_tuple(2, items);
}

// Merges one optional source, either a dictionary or an iterable of pairs, and then the keywords.
// Existing keys get the new value. kwargs may be null, as it is when the | operators call this.
ov_obj_t dict_update(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs) {
    ov_obj_dict_t *self = dict_of(args[0]);
    // The count includes self and must be checked before args[1] is read, since the constructor
    // can pass a count larger than its array.
    ov_arg_check_num_sig(n_args, kwargs ? kwargs->used : 0, OV_OBJ_FUN_MAKE_SIG(1, 2, true));
    check_not_fixed(self);
    if (n_args == 2) {
        ov_obj_t other = args[1];
        if (ov_obj_is_dict_or_ordereddict(other)) {
            // Updating a dictionary from itself would change nothing, so the walk is skipped.
            if (other != args[0]) {
                size_t cur = 0;
                ov_map_elem_t *elem;
                while ((elem = dict_iter_next(dict_of(other), &cur)) != nullptr) {
                    // The lookup may run Python code (hash, equality): take both words first.
                    ov_obj_t key = elem->key;
                    ov_obj_t value = elem->value;
                    ov_map_lookup(&self->map, key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
                }
            }
        } else {
            // An iterable of pairs.
            ov_obj_t iterable = ov_getiter(other, nullptr);
            ov_obj_t next;
            while ((next = ov_iternext(iterable)) != OV_OBJ_STOP_ITERATION) {
                ov_obj_iter_buf_t inner_buf;
                ov_obj_t inner = ov_getiter(next, &inner_buf);
                ov_obj_t key = ov_iternext(inner);
                // An empty inner iterable has already stopped at the key, so it is not stepped
                // again.
                ov_obj_t value = key == OV_OBJ_STOP_ITERATION ? OV_OBJ_STOP_ITERATION : ov_iternext(inner);
                // Accepts exactly two elements: too few leave value at the stop marker, and a
                // third makes the last step return something else. Pairs stored before a bad one
                // remain: [('a', 1), ('b',)] sets 'a' and then raises.
                if (value == OV_OBJ_STOP_ITERATION || ov_iternext(inner) != OV_OBJ_STOP_ITERATION) {
                    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("dict update sequence has wrong length"));
                }
                ov_map_lookup(&self->map, key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
            }
        }
    }
    // Applied last, so keywords override the positional source: dict({'a': 1}, a=2) gives {'a':
    // 2}.
    if (kwargs) {
        for (size_t i = 0; i < kwargs->alloc; i++) {
            if (ov_map_slot_is_filled(kwargs, i)) {
                ov_obj_t key = kwargs->table[i].key;
                ov_obj_t value = kwargs->table[i].value;
                ov_map_lookup(&self->map, key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
            }
        }
    }
    return ov_const_none;
}

// The operator methods of the namespace go through the subscription slot.
ov_obj_t dict___getitem__(ov_obj_t self_in, ov_obj_t key) { return ov_obj_subscr(self_in, key, OV_OBJ_SENTINEL); }
ov_obj_t dict___setitem__(ov_obj_t self_in, ov_obj_t key, ov_obj_t value) {
    return ov_obj_subscr(self_in, key, value);
}
ov_obj_t dict___delitem__(ov_obj_t self_in, ov_obj_t key) { return ov_obj_subscr(self_in, key, OV_OBJ_NULL); }

OV_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);
OV_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, ov_obj_dict_copy);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
// Wrapped as a class method so that the class called on arrives as args[0]. The 2 to 3 arguments
// of the function count it.
const ov_obj_static_class_method_t dict_fromkeys_obj = {{&ov_type_classmethod}, OV_ROM_PTR(&dict_fromkeys_fun_obj)};
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);
OV_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);
OV_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);
OV_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 2, dict_move_to_end);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);
OV_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);
OV_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update);
OV_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);
OV_DEFINE_CONST_FUN_OBJ_2(dict___getitem___obj, dict___getitem__);
OV_DEFINE_CONST_FUN_OBJ_3(dict___setitem___obj, dict___setitem__);
OV_DEFINE_CONST_FUN_OBJ_2(dict___delitem___obj, dict___delitem__);

// Used by both dict and OrderedDict, so an entry added here appears on both.
const ov_map_elem_t dict_locals_dict_table[] = {
    {OV_ROM_QSTR(OV_QSTR_clear), OV_ROM_PTR(&dict_clear_obj)},
    {OV_ROM_QSTR(OV_QSTR_copy), OV_ROM_PTR(&dict_copy_obj)},
    {OV_ROM_QSTR(OV_QSTR_fromkeys), OV_ROM_PTR(&dict_fromkeys_obj)},
    {OV_ROM_QSTR(OV_QSTR_get), OV_ROM_PTR(&dict_get_obj)},
    {OV_ROM_QSTR(OV_QSTR_items), OV_ROM_PTR(&dict_items_obj)},
    {OV_ROM_QSTR(OV_QSTR_keys), OV_ROM_PTR(&dict_keys_obj)},
    {OV_ROM_QSTR(OV_QSTR_move_to_end), OV_ROM_PTR(&dict_move_to_end_obj)},
    {OV_ROM_QSTR(OV_QSTR_pop), OV_ROM_PTR(&dict_pop_obj)},
    {OV_ROM_QSTR(OV_QSTR_popitem), OV_ROM_PTR(&dict_popitem_obj)},
    {OV_ROM_QSTR(OV_QSTR_setdefault), OV_ROM_PTR(&dict_setdefault_obj)},
    {OV_ROM_QSTR(OV_QSTR_update), OV_ROM_PTR(&dict_update_obj)},
    {OV_ROM_QSTR(OV_QSTR_values), OV_ROM_PTR(&dict_values_obj)},
    {OV_ROM_QSTR(OV_QSTR___getitem__), OV_ROM_PTR(&dict___getitem___obj)},
    {OV_ROM_QSTR(OV_QSTR___setitem__), OV_ROM_PTR(&dict___setitem___obj)},
    {OV_ROM_QSTR(OV_QSTR___delitem__), OV_ROM_PTR(&dict___delitem___obj)},
};
OV_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_dict, OV_QSTR_dict, OV_TYPE_FLAG_JSON_PRINTABLE, make_new, dict_make_new, print,
                         dict_print, unary_op, dict_unary_op, binary_op, dict_binary_op, subscr, dict_subscr, iter,
                         dict_getiter, locals_dict, &dict_locals_dict);

// Equality with a plain dict compares contents, so an OrderedDict asks its
// own slot whatever the other operand's type.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_ordereddict, OV_QSTR_OrderedDict,
                         OV_TYPE_FLAG_JSON_PRINTABLE | OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE, make_new, dict_make_new, print,
                         dict_print, unary_op, dict_unary_op, binary_op, dict_binary_op, subscr, dict_subscr, iter,
                         dict_getiter, parent, &ov_type_dict, locals_dict, &dict_locals_dict);

// No constructor is given: views are made by dict_view_new, through items(), keys() and values().
OV_DEFINE_CONST_OBJ_TYPE(ov_type_dict_view, OV_QSTR_dict_view, OV_TYPE_FLAG_NONE, print, dict_view_print, unary_op,
                         dict_view_unary_op, binary_op, dict_view_binary_op, iter, dict_view_getiter);

const ov_obj_dict_t ov_const_empty_dict_obj = {{&ov_type_dict}, {0, 1, 1, 0, 0, nullptr}};

// Sets up a dictionary in storage that the caller provides, with n as the initial size for the
// map. ov_obj_new_dict is the same on the heap.
void ov_obj_dict_init(ov_obj_dict_t *dict, size_t n) {
    dict->base.type = &ov_type_dict;
    ov_map_init(&dict->map, n);
}

ov_obj_t ov_obj_new_dict(size_t n) {
    ov_obj_dict_t *o = (ov_obj_dict_t *)m_malloc(sizeof(ov_obj_dict_t));
    ov_obj_dict_init(o, n);
    return OV_OBJ_FROM_PTR(o);
}

size_t ov_obj_dict_len(ov_obj_t self_in) { return dict_of(self_in)->map.used; }

// A missing key raises KeyError here, whereas the get() method returns a default.
ov_obj_t ov_obj_dict_get(ov_obj_t self_in, ov_obj_t index) {
    ov_map_elem_t *elem = ov_map_lookup(&dict_of(self_in)->map, index, OV_MAP_LOOKUP);
    if (!elem) {
        ov_raise_type_arg(&ov_type_KeyError, index);
    }
    return elem->value;
}

// Adds the key or replaces its value, and returns the dictionary itself, not the value.
ov_obj_t ov_obj_dict_store(ov_obj_t self_in, ov_obj_t key, ov_obj_t value) {
    ov_obj_dict_t *self = dict_of(self_in);
    check_not_fixed(self);
    ov_map_lookup(&self->map, key, OV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

// Runs as pop without a default, so it raises KeyError for a missing key and TypeError for a
// read-only table.
ov_obj_t ov_obj_dict_delete(ov_obj_t self_in, ov_obj_t key) {
    ov_obj_t args[2] = {self_in, key};
    dict_get_helper(2, args, OV_MAP_LOOKUP_REMOVE_IF_FOUND);
    return self_in;
}

// Makes a shallow copy: the new table is separate, but keys and values are the same objects. The
// type and the ordered flag carry over.
ov_obj_t ov_obj_dict_copy(ov_obj_t self_in) {
    ov_obj_dict_t *self = dict_of(self_in);
    ov_obj_dict_t *other = (ov_obj_dict_t *)m_malloc(sizeof(ov_obj_dict_t));
    other->base.type = self->base.type;
    other->map = self->map;
    // The copy owns its table, so it is writable even when the source is read-only.
    other->map.is_fixed = 0;
    // The struct assignment left the source's table pointer here. Clearing it means an empty
    // source yields no table, not a shared one.
    other->map.table = nullptr;
    if (self->map.alloc) {
        // Copies the whole table, not just used entries: with alloc 8 and used 3, all 8 slots.
        // Live entries may sit anywhere, and deletion marks must keep their places for probing to
        // work in the copy.
        other->map.table = (ov_map_elem_t *)m_malloc(self->map.alloc * sizeof(ov_map_elem_t));
        memcpy(other->map.table, self->map.table, self->map.alloc * sizeof(ov_map_elem_t));
    }
    return OV_OBJ_FROM_PTR(other);
}

bool ov_obj_is_dict_or_ordereddict(ov_obj_t o) {
    return ov_obj_is_type(o, &ov_type_dict) || ov_obj_is_type(o, &ov_type_ordereddict);
}
