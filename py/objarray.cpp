// Byte arrays, arrays and memory views: construction, printing, operators,
// indexing and slices, iteration, the buffer view, growth and the methods.
#include "py/objarray.h"

#include <string.h>

#include "py/gc.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

ov_obj_array_t *array_of(ov_obj_t o) { return (ov_obj_array_t *)OV_OBJ_TO_PTR(o); }

bool is_memoryview(const ov_obj_array_t *o) { return o->base.type == &ov_type_memoryview; }

size_t item_size(char typecode) { return ov_binary_get_size('@', typecode, nullptr); }
size_t item_size(const ov_obj_array_t *o) { return item_size(ov_obj_array_typecode(o)); }

// The first visible element: a view starts `free` elements into `items`.
uint8_t *first_item(const ov_obj_array_t *o) {
    uint8_t *p = (uint8_t *)o->items;
    return is_memoryview(o) ? p + o->free * item_size(o) : p;
}

// memcpy and memmove that accept a null pointer with nothing to copy (empty
// arrays have no storage).
void copy_bytes(void *dest, const void *src, size_t n) {
    if (n) {
        memcpy(dest, src, n);
    }
}
void move_bytes(void *dest, const void *src, size_t n) {
    if (n) {
        memmove(dest, src, n);
    }
}

[[noreturn]] void raise_bad_typecode() { ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("bad typecode")); }

// A typecode that array() and memoryview.cast() accept: the first character
// of a string naming an element type. The struct-only "x" and "e" and the
// bytearray's internal code have no element access of their own here.
char user_typecode(ov_obj_t code_in) {
    size_t len;
    const char *s = ov_obj_str_get_data(code_in, &len);
    char c = len ? s[0] : 0;
    if (c == 'x' || c == 'e' || c == OV_BYTEARRAY_TYPECODE) {
        raise_bad_typecode();
    }
    ov_binary_get_size('@', c, nullptr);
    return c;
}

// A new bytearray or array of n zeroed elements, no spare slots.
ov_obj_array_t *array_new(const ov_obj_type_t *type, char typecode, size_t n) {
    size_t bytes = ov_seq_multiply_len(item_size(typecode), n);
    ov_obj_array_t *o = ov_obj_malloc(ov_obj_array_t, type);
    o->typecode = (uint8_t)typecode;
    o->free = 0;
    o->len = n;
    o->items = nullptr;
    if (bytes) {
        o->items = m_malloc_without_collect(bytes);
        memset(o->items, 0, bytes);
    }
    return o;
}

ov_obj_t new_view(uint8_t typecode, size_t offset, size_t nitems, void *items) {
    if (offset > OV_OBJ_ARRAY_MAX_OFFSET) {
        ov_raise_msg(&ov_type_OverflowError, OV_COMPRESSED_ROM_TEXT("memoryview offset too large"));
    }
    ov_obj_t view = ov_obj_new_memoryview((char)typecode, nitems, items);
    array_of(view)->free = offset;
    return view;
}

// The bytearray or array record behind o: o itself, or the native part of
// an instance of a user class derived from one; else null.
ov_obj_array_t *array_native_maybe(ov_obj_t o) {
    if (ov_obj_is_type(o, &ov_type_bytearray) || ov_obj_is_type(o, &ov_type_array)) {
        return array_of(o);
    }
    if (!ov_obj_is_obj(o)) {
        return nullptr;
    }
    const ov_obj_type_t *type = ov_obj_get_type(o);
    if ((type->flags & OV_TYPE_FLAG_USER_CLASS) &&
        (ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(type), OV_OBJ_FROM_PTR(&ov_type_bytearray)) ||
         ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(type), OV_OBJ_FROM_PTR(&ov_type_array)))) {
        ov_obj_t native = ov_obj_instance_native_base(o);
        if (ov_obj_is_type(native, &ov_type_bytearray) || ov_obj_is_type(native, &ov_type_array)) {
            return array_of(native);
        }
    }
    return nullptr;
}

// Whether the type's subscription is this one: bytearray, array, memoryview.
bool has_array_subscr(ov_obj_t o) {
    return ov_obj_is_type(o, &ov_type_bytearray) || ov_obj_is_type(o, &ov_type_array) ||
           ov_obj_is_type(o, &ov_type_memoryview);
}

// A byte-buffer operand: anything with a readable buffer except a str, which
// is text rather than bytes (as for bytes operands).
bool byte_buffer_maybe(ov_obj_t o, ov_buffer_info_t *info) {
    return !ov_obj_is_str(o) && ov_get_buffer(o, info, OV_BUFFER_READ);
}

// ---- growth ----

// A memoryview holds only the address of the storage it shows: storage that
// moved would leave the view on the old block, its writes lost. Once a view
// has been made, nothing records when the last one is gone, so the length
// stays fixed for the rest of the object's life.
void check_resizable(const ov_obj_array_t *o) {
    if (o->typecode & OV_OBJ_ARRAY_TYPECODE_FLAG_SHARED) {
        ov_raise_RuntimeError_varg(OV_COMPRESSED_ROM_TEXT("can't resize %q: its memory is shared"),
                                   (qstr)o->base.type->name);
    }
}

// Reallocates the storage to n elements; the contents up to the smaller size
// stay. The block stays unscanned.
void set_storage(ov_obj_array_t *o, size_t n) {
    size_t bytes = ov_seq_multiply_len(item_size(o), n);
    if (!o->items) {
        o->items = bytes ? m_malloc_without_collect(bytes) : nullptr;
    } else {
        o->items = m_realloc(o->items, bytes);
    }
}

void append_item(ov_obj_array_t *o, ov_obj_t item) {
    check_resizable(o);
    if (o->free == 0) {
        size_t sz = item_size(o);
        set_storage(o, o->len + 8);
        memset((uint8_t *)o->items + (o->len + 1) * sz, 0, 7 * sz);
        o->free = 8;
    }
    // Written before the length counts it, so a value that does not fit
    // leaves the array as it was.
    ov_binary_set_val_array(ov_obj_array_typecode(o), o->items, o->len, item);
    o->len++;
    o->free--;
}

void extend_from(ov_obj_t self_in, ov_obj_t other) {
    ov_obj_array_t *o = array_of(self_in);
    ov_buffer_info_t info;
    if (!byte_buffer_maybe(other, &info)) {
        ov_obj_iter_buf_t iter_buf;
        ov_obj_t iter = ov_getiter(other, &iter_buf);
        ov_obj_t item;
        while ((item = ov_iternext(iter)) != OV_OBJ_STOP_ITERATION) {
            append_item(o, item);
        }
        return;
    }
    size_t sz = item_size(o);
    size_t count = info.len / sz;
    if (count == 0) {
        return;
    }
    check_resizable(o);
    if (o->free < count) {
        set_storage(o, o->len + count);
        o->free = 0;
        if (other == self_in) {
            info.buf = o->items; // a.extend(a): the source moved with the storage
        }
    } else {
        o->free -= count;
    }
    memcpy((uint8_t *)o->items + o->len * sz, info.buf, count * sz);
    o->len += count;
}

// Builds a bytearray or array from an initializer: the raw bytes of a buffer
// for the bytearray code or a bytes/bytearray initializer, else its items.
ov_obj_t array_construct(const ov_obj_type_t *type, char typecode, ov_obj_t initializer) {
    ov_buffer_info_t info;
    if ((typecode == OV_BYTEARRAY_TYPECODE || ov_obj_is_type(initializer, &ov_type_bytes) ||
         ov_obj_is_type(initializer, &ov_type_bytearray)) &&
        ov_get_buffer(initializer, &info, OV_BUFFER_READ)) {
        size_t sz = item_size(typecode);
        if (info.len % sz != 0) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("bytes length not a multiple of item size"));
        }
        ov_obj_array_t *o = array_new(type, typecode, info.len / sz);
        copy_bytes(o->items, info.buf, info.len);
        return OV_OBJ_FROM_PTR(o);
    }
    // A known length allocates the storage once; its slots are filled as
    // spare slots, so an iterator that yields more items than the length
    // said still only appends.
    ov_obj_t len_in = ov_obj_len_maybe(initializer);
    size_t len = len_in == OV_OBJ_NULL ? 0 : (size_t)ov_obj_get_int(len_in);
    ov_obj_array_t *o = array_new(type, typecode, len);
    o->len = 0;
    o->free = len; // the heap holds far fewer than 2^24 elements
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iter = ov_getiter(initializer, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iter)) != OV_OBJ_STOP_ITERATION) {
        append_item(o, item);
    }
    return OV_OBJ_FROM_PTR(o);
}

// ---- constructors ----

ov_obj_t bytearray_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(0, 3, false));
    if (n_args == 0) {
        return OV_OBJ_FROM_PTR(array_new(&ov_type_bytearray, OV_BYTEARRAY_TYPECODE, 0));
    }
    ov_obj_t arg = args[0];
    if (ov_obj_is_str(arg)) {
        if (n_args == 1) {
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("string argument without an encoding"));
        }
        // The encoding is not examined: the text is UTF-8 already.
        size_t len;
        const char *data = ov_obj_str_get_data(arg, &len);
        return ov_obj_new_bytearray(len, data);
    }
    if (n_args != 1) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("wrong number of arguments"));
    }
    if (ov_obj_is_small_int(arg) || ov_obj_is_type(arg, &ov_type_int)) {
        ov_int_t n = ov_obj_get_int(arg);
        if (n < 0) {
            ov_raise_type(&ov_type_ValueError);
        }
        return ov_obj_new_bytearray_of_zeros((size_t)n);
    }
    return array_construct(&ov_type_bytearray, OV_BYTEARRAY_TYPECODE, arg);
}

ov_obj_t array_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 2, false));
    char typecode = user_typecode(args[0]);
    if (n_args == 1) {
        return OV_OBJ_FROM_PTR(array_new(&ov_type_array, typecode, 0));
    }
    return array_construct(&ov_type_array, typecode, args[1]);
}

ov_obj_t memoryview_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    ov_arg_check_num_sig(n_args, n_kw, OV_OBJ_FUN_MAKE_SIG(1, 1, false));
    ov_obj_t obj = args[0];
    ov_buffer_info_t info;
    ov_get_buffer(obj, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    char typecode = (char)info.typecode;
    ov_obj_t view_in = ov_obj_new_memoryview(typecode, info.len / item_size(typecode), info.buf);
    ov_obj_array_t *view = array_of(view_in);
    if (ov_obj_is_type(obj, &ov_type_memoryview)) {
        // A view of a view shares its storage pointer and offset, so the
        // pointer stays the start of the heap block that keeps it alive.
        ov_obj_array_t *src = array_of(obj);
        view->items = src->items;
        view->free = src->free;
    }
    ov_buffer_info_t write_info;
    if (ov_get_buffer(obj, &write_info, OV_BUFFER_WRITE)) {
        view->typecode |= OV_OBJ_ARRAY_TYPECODE_FLAG_RW;
    }
    ov_obj_array_t *owner = array_native_maybe(obj);
    if (owner) {
        owner->typecode |= OV_OBJ_ARRAY_TYPECODE_FLAG_SHARED;
    }
    return view_in;
}

// ---- slots ----

void array_print(const ov_print_t *print, ov_obj_t o_in, ov_print_kind_t) {
    ov_obj_array_t *o = array_of(o_in);
    if (o->base.type == &ov_type_bytearray) {
        ov_print_str(print, "bytearray(b");
        ov_str_print_quoted(print, o->items ? (const uint8_t *)o->items : (const uint8_t *)"", o->len, true);
        ov_print_str(print, ")");
        return;
    }
    char typecode = ov_obj_array_typecode(o);
    ov_printf(print, "array('%c'", typecode);
    if (o->len > 0) {
        ov_print_str(print, ", [");
        for (size_t i = 0; i < o->len; i++) {
            if (i > 0) {
                ov_print_str(print, ", ");
            }
            ov_obj_print_helper(print, ov_binary_get_val_array(typecode, o->items, i), PRINT_REPR);
        }
        ov_print_str(print, "]");
    }
    ov_print_str(print, ")");
}

ov_obj_t array_unary_op(ov_unary_op_t op, ov_obj_t o_in) {
    ov_obj_array_t *o = array_of(o_in);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(o->len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(o->len);
        default:
            return OV_OBJ_NULL;
    }
}

int array_get_buffer(ov_obj_t o_in, ov_buffer_info_t *info, ov_uint_t flags) {
    ov_obj_array_t *o = array_of(o_in);
    if (is_memoryview(o) && (flags & OV_BUFFER_WRITE) && !(o->typecode & OV_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return 1;
    }
    info->buf = first_item(o);
    info->len = o->len * item_size(o);
    info->typecode = ov_obj_array_typecode(o);
    return 0;
}

// The element code for comparisons: the bytearray code counts as "b" and
// upper-case codes as lower-case, both noted as unsigned.
char compare_code(int code, bool *is_unsigned) {
    if (code == OV_BYTEARRAY_TYPECODE) {
        *is_unsigned = true;
        return 'b';
    }
    if (code >= 'A' && code <= 'Z') {
        *is_unsigned = true;
        return (char)(code - 'A' + 'a');
    }
    return (char)code;
}

// Ordering of two runs of unsigned elements of sz bytes (little-endian), by
// value: a byte-wise comparison would weigh the low byte first.
bool compare_unsigned_items(ov_binary_op_t op, size_t sz, const uint8_t *a, size_t a_len, const uint8_t *b,
                            size_t b_len) {
    size_t na = a_len / sz;
    size_t nb = b_len / sz;
    for (size_t i = 0; i < na && i < nb; i++) {
        unsigned long long va = (unsigned long long)ov_binary_get_int(sz, false, false, a + i * sz);
        unsigned long long vb = (unsigned long long)ov_binary_get_int(sz, false, false, b + i * sz);
        if (va != vb) {
            return op == OV_BINARY_OP_LESS || op == OV_BINARY_OP_LESS_EQUAL ? va < vb : va > vb;
        }
    }
    switch (op) {
        case OV_BINARY_OP_LESS:
            return na < nb;
        case OV_BINARY_OP_LESS_EQUAL:
            return na <= nb;
        case OV_BINARY_OP_MORE:
            return na > nb;
        default:
            return na >= nb;
    }
}

ov_obj_t array_compare(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in) {
    ov_buffer_info_t lhs;
    ov_buffer_info_t rhs;
    array_get_buffer(lhs_in, &lhs, OV_BUFFER_READ);
    if (!byte_buffer_maybe(rhs_in, &rhs)) {
        return ov_const_false;
    }
    bool is_unsigned = false;
    char lhs_code = compare_code(lhs.typecode, &is_unsigned);
    char rhs_code = compare_code(rhs.typecode, &is_unsigned);
    // Signed elements and floats do not order byte by byte.
    if (lhs_code != rhs_code || lhs_code == 'f' || lhs_code == 'd' || !(op == OV_BINARY_OP_EQUAL || is_unsigned)) {
        ov_raise_type(&ov_type_NotImplementedError);
    }
    size_t sz = item_size(lhs_code);
    if (op == OV_BINARY_OP_EQUAL || sz == 1) {
        return ov_obj_new_bool(
            ov_seq_cmp_bytes(op, (const uint8_t *)lhs.buf, lhs.len, (const uint8_t *)rhs.buf, rhs.len));
    }
    return ov_obj_new_bool(
        compare_unsigned_items(op, sz, (const uint8_t *)lhs.buf, lhs.len, (const uint8_t *)rhs.buf, rhs.len));
}

bool contains_bytes(const uint8_t *hay, size_t hay_len, const uint8_t *needle, size_t needle_len) {
    if (needle_len == 0) {
        return true;
    }
    for (size_t i = 0; i + needle_len <= hay_len; i++) {
        if (hay[i] == needle[0] && memcmp(hay + i, needle, needle_len) == 0) {
            return true;
        }
    }
    return false;
}

// The repeat count of `*`: an int or a bool, negative counting as 0.
bool repeat_count(ov_obj_t rhs, size_t *n) {
    ov_int_t v;
    if (!(ov_obj_is_int(rhs) || ov_obj_is_bool(rhs)) || !ov_obj_get_int_maybe(rhs, &v)) {
        return false;
    }
    *n = v < 0 ? 0 : (size_t)v;
    return true;
}

ov_obj_t array_binary_op(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in) {
    ov_obj_array_t *lhs = array_of(lhs_in);
    // A view has no storage of its own to join, repeat or grow.
    bool view = is_memoryview(lhs);
    switch (op) {
        case OV_BINARY_OP_ADD: {
            ov_buffer_info_t rhs;
            if (view || !byte_buffer_maybe(rhs_in, &rhs)) {
                return OV_OBJ_NULL;
            }
            size_t sz = item_size(lhs);
            size_t count = rhs.len / sz;
            ov_obj_array_t *r = array_new(lhs->base.type, ov_obj_array_typecode(lhs), lhs->len + count);
            copy_bytes(r->items, lhs->items, lhs->len * sz);
            copy_bytes((uint8_t *)r->items + lhs->len * sz, rhs.buf, count * sz);
            return OV_OBJ_FROM_PTR(r);
        }
        case OV_BINARY_OP_INPLACE_ADD:
            if (view) {
                return OV_OBJ_NULL;
            }
            extend_from(lhs_in, rhs_in);
            return lhs_in;
        case OV_BINARY_OP_MULTIPLY:
        case OV_BINARY_OP_REVERSE_MULTIPLY: {
            size_t n;
            if (view || !repeat_count(rhs_in, &n)) {
                return OV_OBJ_NULL;
            }
            size_t sz = item_size(lhs);
            ov_obj_array_t *r =
                array_new(lhs->base.type, ov_obj_array_typecode(lhs), ov_seq_multiply_len(lhs->len, n));
            if (r->len) {
                ov_seq_multiply(lhs->items, sz, lhs->len, n, r->items);
            }
            return OV_OBJ_FROM_PTR(r);
        }
        case OV_BINARY_OP_INPLACE_MULTIPLY: {
            size_t n;
            if (view || !repeat_count(rhs_in, &n)) {
                return OV_OBJ_NULL;
            }
            size_t len = lhs->len;
            size_t new_len = ov_seq_multiply_len(len, n);
            if (new_len == len) {
                return lhs_in;
            }
            check_resizable(lhs);
            size_t sz = item_size(lhs);
            set_storage(lhs, new_len);
            lhs->free = 0;
            for (size_t k = 1; k < n; k++) {
                memcpy((uint8_t *)lhs->items + k * len * sz, lhs->items, len * sz);
            }
            lhs->len = new_len;
            return lhs_in;
        }
        case OV_BINARY_OP_CONTAINS: {
            ov_buffer_info_t needle;
            if (byte_buffer_maybe(rhs_in, &needle)) {
                // Only a bytearray searches for a run of bytes.
                if (lhs->base.type != &ov_type_bytearray) {
                    return ov_const_false;
                }
                return ov_obj_new_bool(contains_bytes((const uint8_t *)lhs->items, lhs->len,
                                                      (const uint8_t *)needle.buf, needle.len));
            }
            if (ov_obj_is_int(rhs_in)) {
                ov_raise_type(&ov_type_NotImplementedError);
            }
            return ov_const_false;
        }
        case OV_BINARY_OP_EQUAL:
        case OV_BINARY_OP_LESS:
        case OV_BINARY_OP_LESS_EQUAL:
        case OV_BINARY_OP_MORE:
        case OV_BINARY_OP_MORE_EQUAL:
            return array_compare(op, lhs_in, rhs_in);
        default:
            return OV_OBJ_NULL;
    }
}

[[noreturn]] void raise_incompatible() {
    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("lhs and rhs should be compatible"));
}

// o[start:stop] = value.
void store_slice(ov_obj_array_t *o, size_t start, size_t stop, ov_obj_t value) {
    size_t sz = item_size(o);
    const uint8_t *src;
    size_t src_len;
    if (has_array_subscr(value)) {
        ov_buffer_info_t info;
        array_get_buffer(value, &info, OV_BUFFER_READ);
        if (item_size((char)info.typecode) != sz) {
            raise_incompatible();
        }
        src = (const uint8_t *)info.buf;
        src_len = info.len / sz;
    } else if (ov_obj_is_type(value, &ov_type_bytes) && sz == 1) {
        size_t len;
        src = (const uint8_t *)ov_obj_str_get_data(value, &len);
        src_len = len;
    } else {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("array/bytes required on right side"));
    }
    size_t removed = stop - start;
    if (is_memoryview(o)) {
        if (src_len != removed) {
            raise_incompatible();
        }
        move_bytes(first_item(o) + start * sz, src, src_len * sz);
        return;
    }
    if (src_len == removed) {
        move_bytes((uint8_t *)o->items + start * sz, src, src_len * sz);
        return;
    }
    check_resizable(o);
    // a[i:j] = a: moving the tail or the storage would change the source
    // before it is read, so it is copied first.
    uint8_t *copy = nullptr;
    const uint8_t *storage = (const uint8_t *)o->items;
    if (src_len && storage && src >= storage && src < storage + (o->len + o->free) * sz) {
        copy = (uint8_t *)m_malloc_without_collect(src_len * sz);
        memcpy(copy, src, src_len * sz);
        src = copy;
    }
    size_t tail = o->len - stop;
    if (src_len > removed) {
        size_t growth = src_len - removed;
        if (o->free < growth) {
            set_storage(o, o->len + growth);
            o->free = 0;
        } else {
            o->free -= growth;
        }
        uint8_t *items = (uint8_t *)o->items;
        move_bytes(items + (stop + growth) * sz, items + stop * sz, tail * sz);
    } else {
        uint8_t *items = (uint8_t *)o->items;
        move_bytes(items + (start + src_len) * sz, items + stop * sz, tail * sz);
        o->free += removed - src_len;
    }
    copy_bytes((uint8_t *)o->items + start * sz, src, src_len * sz);
    o->len = o->len - removed + src_len;
    if (copy) {
        m_free(copy);
    }
}

ov_obj_t array_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    ov_obj_array_t *o = array_of(self_in);
    if (value == OV_OBJ_NULL) {
        return OV_OBJ_NULL; // deleting items is not supported
    }
    bool view = is_memoryview(o);
    if (view && value != OV_OBJ_SENTINEL && !(o->typecode & OV_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return OV_OBJ_NULL; // a read-only view
    }
    char typecode = ov_obj_array_typecode(o);
    if (ov_obj_is_type(index, &ov_type_slice)) {
        ov_bound_slice_t slice;
        if (!ov_seq_get_fast_slice_indexes(o->len, index, &slice)) {
            ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("only slices with step=1 (aka None) are supported"));
        }
        size_t start = (size_t)slice.start;
        size_t n = (size_t)(slice.stop - slice.start);
        if (value != OV_OBJ_SENTINEL) {
            store_slice(o, start, (size_t)slice.stop, value);
            return ov_const_none;
        }
        if (view) {
            return new_view((uint8_t)o->typecode, o->free + start, n, o->items);
        }
        size_t sz = item_size(typecode);
        ov_obj_array_t *r = array_new(o->base.type, typecode, n);
        copy_bytes(r->items, (uint8_t *)o->items + start * sz, n * sz);
        return OV_OBJ_FROM_PTR(r);
    }
    size_t i = ov_get_index(o->base.type, o->len, index, false);
    if (view) {
        i += o->free;
    }
    if (value == OV_OBJ_SENTINEL) {
        return ov_binary_get_val_array(typecode, o->items, i);
    }
    ov_binary_set_val_array(typecode, o->items, i, value);
    return ov_const_none;
}

// ---- iteration ----

typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    ov_obj_t array;
    size_t cur;
} array_it_t;
static_assert(sizeof(array_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

ov_obj_t array_it_iternext(ov_obj_t self_in) {
    array_it_t *self = (array_it_t *)OV_OBJ_TO_PTR(self_in);
    ov_obj_array_t *o = array_of(self->array);
    // The length and storage are read afresh: the array may change meanwhile.
    if (self->cur >= o->len) {
        return OV_OBJ_STOP_ITERATION;
    }
    size_t i = self->cur++;
    if (is_memoryview(o)) {
        i += o->free;
    }
    return ov_binary_get_val_array(ov_obj_array_typecode(o), o->items, i);
}

ov_obj_t array_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    array_it_t *it = iter_buf ? (array_it_t *)iter_buf : (array_it_t *)m_malloc(sizeof(array_it_t));
    it->base.type = &ov_type_polymorph_iter;
    it->iternext = array_it_iternext;
    it->array = o;
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

// ---- methods ----

ov_obj_t array_append(ov_obj_t self_in, ov_obj_t arg) {
    append_item(array_of(self_in), arg);
    return ov_const_none;
}

ov_obj_t array_extend(ov_obj_t self_in, ov_obj_t arg) {
    extend_from(self_in, arg);
    return ov_const_none;
}

ov_obj_t memoryview_cast(ov_obj_t self_in, ov_obj_t typecode_in) {
    ov_obj_array_t *self = array_of(self_in);
    char typecode = user_typecode(typecode_in);
    size_t old_size = item_size(self);
    size_t new_size = item_size(typecode);
    size_t byte_len = self->len * old_size;
    if (byte_len % new_size != 0) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    // The offset counts new elements; a view that starts inside one cannot
    // be described.
    size_t byte_offset = self->free * old_size;
    if (byte_offset % new_size != 0) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("memoryview: offset is not a multiple of itemsize"));
    }
    return new_view((uint8_t)((uint8_t)typecode | (self->typecode & OV_OBJ_ARRAY_TYPECODE_FLAG_RW)),
                    byte_offset / new_size, byte_len / new_size, self->items);
}

ov_obj_t memoryview_hex(size_t n_args, const ov_obj_t *args) { return ov_obj_bytes_hex(n_args, args, &ov_type_str); }

OV_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(memoryview_hex_obj, 1, 2, memoryview_hex);

} // namespace

OV_DEFINE_CONST_FUN_OBJ_2(ov_obj_array_append_obj, array_append);
OV_DEFINE_CONST_FUN_OBJ_2(ov_obj_array_extend_obj, array_extend);

namespace {

// bytearray and array see the front of the shared text method table.
const ov_obj_dict_t bytearray_locals_dict = {{&ov_type_dict},
                                             {1, 1, 1, ov_obj_bytearray_method_count, ov_obj_bytearray_method_count,
                                              (ov_map_elem_t *)ov_obj_text_locals_table}};
const ov_obj_dict_t array_locals_dict = {
    {&ov_type_dict},
    {1, 1, 1, ov_obj_array_method_count, ov_obj_array_method_count, (ov_map_elem_t *)ov_obj_text_locals_table}};

const ov_map_elem_t memoryview_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_cast), OV_ROM_PTR(&memoryview_cast_obj)},
    {OV_ROM_QSTR(OV_QSTR_hex), OV_ROM_PTR(&memoryview_hex_obj)},
};
OV_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_table);

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_bytearray, OV_QSTR_bytearray,
                         OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE | OV_TYPE_FLAG_STACK_SLICE_OK, make_new, bytearray_make_new,
                         print, array_print, unary_op, array_unary_op, binary_op, array_binary_op, subscr,
                         array_subscr, iter, array_getiter, buffer, array_get_buffer, locals_dict,
                         &bytearray_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_array, OV_QSTR_array, OV_TYPE_FLAG_NONE, make_new, array_make_new, print,
                         array_print, unary_op, array_unary_op, binary_op, array_binary_op, subscr, array_subscr,
                         iter, array_getiter, buffer, array_get_buffer, locals_dict, &array_locals_dict);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_memoryview, OV_QSTR_memoryview,
                         OV_TYPE_FLAG_EQ_ANY_OTHER_TYPE | OV_TYPE_FLAG_STACK_SLICE_OK, make_new, memoryview_make_new,
                         unary_op, array_unary_op, binary_op, array_binary_op, subscr, array_subscr, iter,
                         array_getiter, buffer, array_get_buffer, locals_dict, &memoryview_locals_dict);

// ---- construction from C ----

ov_obj_t ov_obj_new_bytearray(size_t n, const void *items) {
    ov_obj_array_t *o = array_new(&ov_type_bytearray, OV_BYTEARRAY_TYPECODE, n);
    if (items) {
        copy_bytes(o->items, items, n);
    }
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_new_bytearray_of_zeros(size_t n) {
    return OV_OBJ_FROM_PTR(array_new(&ov_type_bytearray, OV_BYTEARRAY_TYPECODE, n));
}

ov_obj_t ov_obj_new_bytearray_by_ref(size_t n, void *items) {
    // The memory is not the heap's to move: the length stays fixed.
    ov_obj_array_t *o = ov_obj_malloc(ov_obj_array_t, &ov_type_bytearray);
    o->typecode = (uint8_t)OV_BYTEARRAY_TYPECODE | OV_OBJ_ARRAY_TYPECODE_FLAG_SHARED;
    o->free = 0;
    o->len = n;
    o->items = items;
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_new_memoryview(char typecode, size_t nitems, void *items) {
    ov_obj_array_t *o = ov_obj_malloc(ov_obj_array_t, &ov_type_memoryview);
    o->typecode = (uint8_t)typecode;
    o->free = 0;
    o->len = nitems;
    o->items = items;
    return OV_OBJ_FROM_PTR(o);
}
