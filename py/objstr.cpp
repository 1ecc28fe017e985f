// Strings and bytes: records and interning, construction, equality, hashing,
// printing, indexing by code point, operators, iteration, the buffer view
// and the text methods shared with the byte array type.
#include "py/objstr.h"

#include <string.h>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objarray.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// The set of characters that strip removes by default. The terminating NUL belongs to the array
// but not to the set, so strip_helper takes sizeof minus one.
constexpr char whitespace[] = " \t\n\r\v\f";

// Covers the two forms of a text: an interned word held in the object value itself, and a record
// with data and length. Other values must be kept out beforehand, by is_text_obj or an equivalent
// test, as the cast checks nothing.
const uint8_t *text_data(ov_obj_t o, size_t *len) {
    if (ov_obj_is_qstr(o)) {
        return qstr_data(OV_OBJ_QSTR_VALUE(o), len);
    }
    ov_obj_str_t *s = (ov_obj_str_t *)OV_OBJ_TO_PTR(o);
    *len = s->len;
    return s->data;
}

bool is_text_obj(ov_obj_t o) {
    return ov_obj_is_qstr(o) || ov_obj_is_type(o, &ov_type_str) || ov_obj_is_type(o, &ov_type_bytes);
}

// The native str or bytes inside an instance of a user class derived from
// one of them; any other value unchanged.
ov_obj_t native_text(ov_obj_t o) {
    // Values that are not heap or static objects, such as small integers and interned words,
    // cannot be instances of a user class and skip the test.
    if (ov_obj_is_obj(o)) {
        const ov_obj_type_t *type = ov_obj_get_type(o);
        // The flag is tested first, so built-in types are done without a walk through their base
        // classes.
        if ((type->flags & OV_TYPE_FLAG_USER_CLASS) &&
            (ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(type), OV_OBJ_FROM_PTR(&ov_type_str)) ||
             ov_obj_is_subclass_fast(OV_OBJ_FROM_PTR(type), OV_OBJ_FROM_PTR(&ov_type_bytes)))) {
            return ov_obj_instance_native_base(o);
        }
    }
    return o;
}

bool is_str(ov_obj_t o) { return ov_obj_is_str(native_text(o)); }

// Marked noreturn because callers such as ov_obj_str_get_data end with this call and have no value
// to return after it.
[[noreturn]] void raise_implicit(ov_obj_t arg, qstr target) {
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert '%q' object to %q implicitly"),
                            (qstr)ov_obj_get_type(arg)->name, target);
}

// A method's receiver: a str, a bytes, or another byte buffer (a byte array),
// whose results take its type.
struct text_self {
    // The value as it was passed, perhaps an instance of a derived class, while type, data and len
    // describe the native text inside it.
    ov_obj_t obj;
    const ov_obj_type_t *type;
    // Borrowed from the receiver and not copied. For a byte array it holds good only while that
    // array is neither resized nor freed.
    const uint8_t *data;
    size_t len;
    bool is_str;
};

text_self get_self(ov_obj_t self_in) {
    text_self s;
    s.obj = self_in;
    ov_obj_t o = native_text(self_in);
    if (is_text_obj(o)) {
        s.data = text_data(o, &s.len);
        s.is_str = ov_obj_is_str(o);
        // Results of methods on a derived class instance thus get the plain str or bytes type, not
        // the derived one.
        s.type = s.is_str ? &ov_type_str : &ov_type_bytes;
        return s;
    }
    ov_buffer_info_t info;
    if (!ov_get_buffer(o, &info, OV_BUFFER_READ)) {
        raise_implicit(o, OV_QSTR_str);
    }
    s.data = (const uint8_t *)info.buf;
    s.len = info.len;
    s.is_str = false;
    // Any other buffer keeps its own type here, and new_text later calls that type to build
    // results.
    s.type = ov_obj_get_type(o);
    return s;
}

// A text argument of a method: a str for a str receiver, bytes or any other
// byte buffer (not a str) for the others.
const uint8_t *arg_data(const text_self &s, ov_obj_t arg, size_t *len) {
    ov_obj_t a = native_text(arg);
    if (s.is_str) {
        // There is no implicit conversion either way: 'abc'.find(b'a') and b'abc'.find('a') both
        // raise TypeError.
        if (!ov_obj_is_str(a)) {
            raise_implicit(arg, OV_QSTR_str);
        }
        return text_data(a, len);
    }
    if (ov_obj_is_type(a, &ov_type_bytes)) {
        return text_data(a, len);
    }
    ov_buffer_info_t info;
    // The str test has to be made separately, because str also provides a readable buffer through
    // str_get_buffer and would pass the second test.
    if (ov_obj_is_str(a) || !ov_get_buffer(a, &info, OV_BUFFER_READ)) {
        raise_implicit(arg, OV_QSTR_bytes);
    }
    *len = info.len;
    return (const uint8_t *)info.buf;
}

// A str from bytes known to be valid UTF-8: the interned word when there is one.
ov_obj_t new_str_valid(const uint8_t *data, size_t len) {
    size_t hash;
    // Looks the text up without adding it to the pool. The hash worked out during the search is
    // stored in the new record, which saves computing it again later.
    qstr q = qstr_find_strn_hashed((const char *)data, len, &hash);
    if (q != OV_QSTRnull) {
        return OV_OBJ_NEW_QSTR(q);
    }
    ov_obj_t o = ov_obj_new_str_copy(&ov_type_str, data, len);
    ((ov_obj_str_t *)OV_OBJ_TO_PTR(o))->hash = hash;
    return o;
}

// A value of the receiver's type holding a copy of the bytes.
ov_obj_t new_text(const ov_obj_type_t *type, const uint8_t *data, size_t len) {
    if (type == &ov_type_str) {
        return new_str_valid(data, len);
    }
    // Other types go through a bytes object that is handed to their constructor, so a byte array
    // result owns storage of its own.
    ov_obj_t b = ov_obj_new_bytes(data, len);
    if (type == &ov_type_bytes) {
        return b;
    }
    return ov_call_function_1(OV_OBJ_FROM_PTR(type), b);
}

ov_obj_t new_text(const text_self &s, const uint8_t *data, size_t len) { return new_text(s.type, data, len); }

// The receiver unchanged; a mutable receiver is copied so the result never
// aliases it.
ov_obj_t self_result(const text_self &s) {
    if (s.type == &ov_type_str || s.type == &ov_type_bytes) {
        return s.obj;
    }
    return new_text(s, s.data, s.len);
}

ov_obj_t empty_of(const ov_obj_type_t *type) {
    if (type == &ov_type_str) {
        // str and bytes have shared empty values, which is fine as neither can change. Other types
        // get a new object, since a shared mutable one would let one holder alter another's value.
        return OV_OBJ_NEW_QSTR(OV_QSTR_);
    }
    if (type == &ov_type_bytes) {
        return ov_const_empty_bytes;
    }
    // The null pointer is not read: ov_obj_new_bytes returns the shared empty bytes before it
    // looks at the data when the length is 0.
    return new_text(type, nullptr, 0);
}

// Start of the code point before p (p > start).
const uint8_t *prev_char(const uint8_t *start, const uint8_t *p) {
    do {
        // Steps back over UTF-8 continuation bytes to the lead byte: from the end of C3 A9 it
        // passes A9 and stops at C3. The test against start bounds the walk.
        p--;
    } while (p > start && UTF8_IS_CONT(*p));
    return p;
}

// Converts an index over a text to a position: code points for str, bytes
// otherwise; negative indices count from the end. In slice bounds an index
// out of range is clamped, otherwise IndexError.
const uint8_t *index_to_ptr(const text_self &s, ov_obj_t index, bool is_slice) {
    ov_int_t i;
    // Both bool and int are accepted as an index. An integer that does not fit the machine word
    // fails the conversion and gets the same TypeError as a value of a wrong type.
    if (!(ov_obj_is_int(index) || ov_obj_is_bool(index)) || !ov_obj_get_int_maybe(index, &i)) {
        if (s.is_str) {
            ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("string indices must be integers, not %s"),
                                    ov_obj_get_type_str(index));
        }
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("%q indices must be integers, not %s"), (qstr)s.type->name,
                                ov_obj_get_type_str(index));
    }
    const uint8_t *top = s.data + s.len;
    if (!s.is_str) {
        // The length is added once: over 5 bytes, -2 becomes 3, while -7 becomes -2 and is still
        // out of range.
        if (i < 0) {
            i += (ov_int_t)s.len;
        }
        // A position equal to the length is a legal slice bound but not a legal index, as there is
        // no byte to read there.
        if (i < 0 || (size_t)i > s.len || (!is_slice && (size_t)i == s.len)) {
            if (!is_slice) {
                ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("%q index out of range"), (qstr)s.type->name);
            }
            return i < 0 ? s.data : top;
        }
        return s.data + i;
    }
    const uint8_t *p;
    if (i >= 0) {
        p = s.data;
        // Code points vary in size, so the position is found by walking. In 'héllo' index 2 passes
        // h (one byte) and é (two bytes) and lands on byte 3.
        while (i > 0 && p < top) {
            p = utf8_next_char(p);
            i--;
        }
        // The count may run out exactly at the end of the text; that serves as a slice bound but
        // is out of range for an index.
        if (i == 0 && (p < top || is_slice)) {
            return p;
        }
        if (is_slice) {
            return top;
        }
    } else {
        p = top;
        // Negative indices walk back from the end, so -1 takes one step and lands on the last
        // character.
        while (i < 0 && p > s.data) {
            p = prev_char(s.data, p);
            i++;
        }
        // Needs no test against top, since at least one step back was taken. An index of minus the
        // length stops exactly at the start.
        if (i == 0) {
            return p;
        }
        if (is_slice) {
            return s.data;
        }
    }
    ov_raise_IndexError(OV_COMPRESSED_ROM_TEXT("string index out of range"));
}

// The range of args[first] (start) and args[first + 1] (end), None meaning
// the default, clamped to the text. False when start lies beyond the end of
// the text: nothing, not even an empty text, is found there.
bool arg_range(const text_self &s, size_t n_args, const ov_obj_t *args, size_t first, const uint8_t **start,
               const uint8_t **end) {
    *start = s.data;
    *end = s.data + s.len;
    if (n_args > first + 1 && args[first + 1] != ov_const_none) {
        *end = index_to_ptr(s, args[first + 1], true);
    }
    if (n_args > first && args[first] != ov_const_none) {
        *start = index_to_ptr(s, args[first], true);
        // index_to_ptr clamps, so a start at the end and a start past it look alike here. The
        // length in code points is worked out just for this case.
        if (*start == s.data + s.len) {
            // Clamped to the end: beyond it when the index counts further.
            ov_int_t i = ov_obj_get_int(args[first]);
            size_t units = s.is_str ? utf8_charlen(s.data, s.len) : s.len;
            // For 'abc' and an empty needle, start 3 is still in range and matches at 3, while
            // start 4 exceeds the 3 units and gives false.
            if (i > 0 && (size_t)i > units) {
                return false;
            }
        }
    }
    return true;
}

// The first (direction 1) or last (-1) occurrence of needle, or null. An
// empty needle is found at the start or the end.
const uint8_t *find_subbytes(const uint8_t *hay, size_t hlen, const uint8_t *needle, size_t nlen, int direction) {
    // Has to come before the subtractions below, as hlen - nlen is unsigned and would wrap round.
    // Matching by bytes is also right for str, because a valid UTF-8 needle begins with a lead
    // byte and so cannot match from the middle of a character.
    if (nlen > hlen) {
        return nullptr;
    }
    if (nlen == 0) {
        return direction > 0 ? hay : hay + hlen;
    }
    if (direction > 0) {
        // The last place where the needle still fits. With 8 bytes of text and a needle of 3 it is
        // offset 5.
        const uint8_t *last = hay + hlen - nlen;
        for (const uint8_t *p = hay; p <= last; p++) {
            // Jumps straight to the next byte equal to the needle's first. The count includes last
            // itself, hence the plus one, and ends there so that memcmp stays within the text.
            p = (const uint8_t *)memchr(p, needle[0], (size_t)(last - p) + 1);
            if (!p) {
                return nullptr;
            }
            if (memcmp(p, needle, nlen) == 0) {
                return p;
            }
        }
        return nullptr;
    }
    for (const uint8_t *p = hay + hlen - nlen;; p--) {
        // Comparing the first byte by hand spares a memcmp call at most positions of the backward
        // walk.
        if (*p == needle[0] && memcmp(p, needle, nlen) == 0) {
            return p;
        }
        // Tested before the decrement in the loop header, so the pointer does not move in front of
        // the text.
        if (p == hay) {
            return nullptr;
        }
    }
}

ov_obj_t list_append_text(ov_obj_t list, const text_self &s, const uint8_t *data, size_t len) {
    return ov_obj_list_append(list, new_text(s, data, len));
}

// ---- iterators ----

typedef struct {
    ov_obj_base_t base;
    ov_fun_1_t iternext;
    // The native text, already taken out of any derived instance by text_getiter, so the step
    // functions can call text_data directly.
    ov_obj_t text;
    // An offset in bytes, for str as well. str_it_iternext moves it by whole characters, so it
    // rests on a lead byte or at the end.
    size_t cur;
} text_it_t;
static_assert(sizeof(text_it_t) <= sizeof(ov_obj_iter_buf_t), "fits an iterator buffer");

ov_obj_t str_it_iternext(ov_obj_t self_in) {
    text_it_t *self = (text_it_t *)OV_OBJ_TO_PTR(self_in);
    size_t len;
    const uint8_t *data = text_data(self->text, &len);
    if (self->cur >= len) {
        return OV_OBJ_STOP_ITERATION;
    }
    const uint8_t *p = data + self->cur;
    size_t n = (size_t)(utf8_next_char(p) - p);
    self->cur += n;
    // Each character is returned as an interned word, so characters that repeat give the same
    // object and no string record is allocated for them.
    return OV_OBJ_NEW_QSTR(qstr_from_strn((const char *)p, n));
}

ov_obj_t bytes_it_iternext(ov_obj_t self_in) {
    text_it_t *self = (text_it_t *)OV_OBJ_TO_PTR(self_in);
    size_t len;
    const uint8_t *data = text_data(self->text, &len);
    if (self->cur >= len) {
        return OV_OBJ_STOP_ITERATION;
    }
    // Iterating bytes gives integers: b'ab' yields 97 and then 98.
    return OV_OBJ_NEW_SMALL_INT(data[self->cur++]);
}

ov_obj_t text_getiter(ov_obj_t o, ov_obj_iter_buf_t *iter_buf) {
    text_it_t *it = iter_buf ? (text_it_t *)iter_buf : (text_it_t *)m_malloc(sizeof(text_it_t));
    it->base.type = &ov_type_polymorph_iter;
    it->text = native_text(o);
    // The kind of text is settled once here, and the loop then calls the matching step function
    // without testing it again.
    it->iternext = ov_obj_is_str(it->text) ? str_it_iternext : bytes_it_iternext;
    it->cur = 0;
    return OV_OBJ_FROM_PTR(it);
}

// ---- slots ----

void str_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    size_t len;
    const uint8_t *data = text_data(o, &len);
    bool is_bytes = ov_obj_is_type(o, &ov_type_bytes);
    // Drops the flag bit so that the comparisons below see the plain kind.
    kind = (ov_print_kind_t)(kind & ~PRINT_EXC_SUBCLASS);
    if (kind == PRINT_JSON && !is_bytes) {
        ov_str_print_json(print, data, len);
        return;
    }
    // Raw output is verbatim for both types, and a str is also verbatim in the str form. What goes
    // on to the quoted form is a str asked for its repr, and bytes in every kind but raw.
    if (kind == PRINT_RAW || (!is_bytes && kind != PRINT_REPR)) {
        print->print_strn(print->data, (const char *)data, len);
        return;
    }
    if (is_bytes) {
        ov_print_str(print, "b");
    }
    ov_str_print_quoted(print, data, len, is_bytes);
}

ov_obj_t str_unary_op(ov_unary_op_t op, ov_obj_t self_in) {
    size_t len;
    const uint8_t *data = text_data(self_in, &len);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(len != 0);
        case OV_UNARY_OP_LEN:
            // Length is counted in code points for str and in bytes for bytes: 'é' has length 1,
            // its encoding b'\xc3\xa9' length 2.
            return OV_OBJ_NEW_SMALL_INT(ov_obj_is_type(self_in, &ov_type_bytes) ? len : utf8_charlen(data, len));
        case OV_UNARY_OP_HASH:
            return OV_OBJ_NEW_SMALL_INT(ov_obj_str_get_hash(self_in));
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t str_subscr(ov_obj_t self_in, ov_obj_t index, ov_obj_t value) {
    // The sentinel marks a read. Anything else is a store or a delete, which is answered with
    // null, meaning not supported.
    if (value != OV_OBJ_SENTINEL) {
        return OV_OBJ_NULL; // immutable
    }
    text_self s = get_self(self_in);
    if (ov_obj_is_type(index, &ov_type_slice)) {
        ov_obj_slice_t *slice = (ov_obj_slice_t *)OV_OBJ_TO_PTR(index);
        // Small integers are held in the object value itself, so the step can be compared with 1
        // directly.
        if (slice->step != ov_const_none && slice->step != OV_OBJ_NEW_SMALL_INT(1)) {
            ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // The two bounds are clamped independently of each other, so a stop before the start is
        // possible and is dealt with below.
        const uint8_t *start = slice->start == ov_const_none ? s.data : index_to_ptr(s, slice->start, true);
        const uint8_t *stop = slice->stop == ov_const_none ? s.data + s.len : index_to_ptr(s, slice->stop, true);
        // 'hello'[3:1] becomes an empty range at 3; without this the length passed to new_text
        // would wrap to a huge number.
        if (stop < start) {
            stop = start;
        }
        return new_text(s, start, (size_t)(stop - start));
    }
    const uint8_t *p = index_to_ptr(s, index, false);
    if (!s.is_str) {
        // Indexing bytes gives an integer, so b'abc'[0] is 97, whereas a str gives a string of one
        // character.
        return OV_OBJ_NEW_SMALL_INT(*p);
    }
    return OV_OBJ_NEW_QSTR(qstr_from_strn((const char *)p, (size_t)(utf8_next_char(p) - p)));
}

int str_get_buffer(ov_obj_t o, ov_buffer_info_t *info, ov_uint_t flags) {
    // A nonzero return refuses the request. Refusing writes is what makes it acceptable to cast
    // away const below.
    if (flags & OV_BUFFER_WRITE) {
        return 1; // immutable
    }
    size_t len;
    info->buf = (void *)text_data(o, &len);
    info->len = len;
    info->typecode = 'B';
    return 0;
}

// A str or bytes record sharing the data and hash of another text.
ov_obj_t share_text(const ov_obj_type_t *type, ov_obj_t from) {
    // Two records may point at the same bytes because neither type can change them. The hash can
    // be shared too, since ov_obj_str_get_hash works from the contents and not from the type.
    ov_obj_str_t *o = ov_obj_malloc(ov_obj_str_t, type);
    o->data = text_data(from, &o->len);
    o->hash = ov_obj_str_get_hash(from);
    return OV_OBJ_FROM_PTR(o);
}

// str(b, ...) of a bytes or other buffer: checked UTF-8, interned when the
// text is, else sharing the bytes of a bytes object.
ov_obj_t str_from_bytes(ov_obj_t b) {
    b = native_text(b);
    size_t len;
    const uint8_t *data;
    ov_buffer_info_t info;
    if (is_text_obj(b)) {
        data = text_data(b, &len);
    } else {
        ov_get_buffer(b, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
        data = (const uint8_t *)info.buf;
        len = info.len;
    }
    // Checked before a str is made, because the rest of the code walks str data as valid UTF-8
    // without testing it again.
    if (!utf8_check(data, len)) {
        ov_raise_type(&ov_type_UnicodeError);
    }
    qstr q = qstr_find_strn((const char *)data, len);
    if (q != OV_QSTRnull) {
        return OV_OBJ_NEW_QSTR(q);
    }
    // Sharing is limited to bytes objects. A byte array or other buffer may change later, so its
    // contents are copied.
    if (ov_obj_is_type(b, &ov_type_bytes)) {
        return share_text(&ov_type_str, b);
    }
    return ov_obj_new_str_copy(&ov_type_str, data, len);
}

// bytes(s, ...) of a str: the string's bytes and hash, shared.
ov_obj_t bytes_from_str(ov_obj_t s) {
    s = native_text(s);
    size_t len;
    // Called for the length alone; share_text fetches the data pointer again.
    text_data(s, &len);
    if (len == 0) {
        return ov_const_empty_bytes;
    }
    return share_text(&ov_type_bytes, s);
}

ov_obj_t str_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    if (n_kw != 0) {
        ov_arg_error_unimpl_kw();
    }
    ov_arg_check_num_sig(n_args, 0, OV_OBJ_FUN_MAKE_SIG(0, 3, false));
    if (n_args == 0) {
        return OV_OBJ_NEW_QSTR(OV_QSTR_);
    }
    if (n_args == 1) {
        // Strings are immutable, so str of a str gives back the same object.
        if (ov_obj_is_str(args[0])) {
            return args[0];
        }
        if (ov_obj_is_small_int(args[0])) {
            // The decimal digits of a small integer, written here.
            char buf[12];
            // Digits come out lowest first, so they are written backwards from the end of the
            // buffer and p finally points at the first character.
            char *p = buf + sizeof(buf);
            ov_int_t v = OV_OBJ_SMALL_INT_VALUE(args[0]);
            // The negation is done unsigned, so the most negative value does not overflow. For
            // -205 the magnitude 205 yields 5, 0 and 2, and the sign goes in front last.
            ov_uint_t mag = v < 0 ? 0 - (ov_uint_t)v : (ov_uint_t)v;
            // The body runs once even for 0, which is how 0 becomes the text "0".
            do {
                *--p = (char)('0' + mag % 10);
                mag /= 10;
            } while (mag != 0);
            if (v < 0) {
                *--p = '-';
            }
            return new_str_valid((const uint8_t *)p, (size_t)(buf + sizeof(buf) - p));
        }
        vstr_t vstr;
        ov_print_t print;
        VSTR_INIT_PRINT_FOR_TEXT(vstr, 16, print);
        // Other values print themselves in their str form into the growing buffer. That text may
        // come from user code, so the call below builds the str with the UTF-8 check.
        ov_obj_print_helper(&print, args[0], PRINT_STR);
        return ov_obj_new_str_from_vstr(&vstr);
    }
    // The second and third arguments are accepted but not looked at; the bytes are read as UTF-8
    // whatever they say.
    return str_from_bytes(args[0]);
}

ov_obj_t bytes_make_new(const ov_obj_type_t *, size_t n_args, size_t n_kw, const ov_obj_t *args) {
    if (n_kw != 0) {
        ov_arg_error_unimpl_kw();
    }
    if (n_args == 0) {
        return ov_const_empty_bytes;
    }
    ov_obj_t arg = args[0];
    if (is_str(arg)) {
        if (n_args == 1) {
            ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("string argument without an encoding"));
        }
        // The encoding and error arguments matter by their presence alone: the result is the
        // string's UTF-8 bytes.
        if (n_args <= 3) {
            return bytes_from_str(arg);
        }
    }
    // Reached by values that are not strings, and by a str with more than three arguments. From
    // here on exactly one argument is left.
    if (n_args != 1) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("wrong number of arguments"));
    }
    // An integer is a length and not a value: bytes(3) is three zero bytes. This has to precede
    // the iterable and buffer cases.
    if (ov_obj_is_small_int(arg) || ov_obj_is_type(arg, &ov_type_int)) {
        ov_int_t n = ov_obj_get_int(arg);
        if (n < 0) {
            ov_raise_type(&ov_type_ValueError);
        }
        return ov_obj_new_bytes_of_zeros((size_t)n);
    }
    if (ov_obj_is_type(arg, &ov_type_bytes)) {
        return arg;
    }
    ov_obj_t dest[2];
    // The user's __bytes__ takes precedence over the buffer and iteration forms. dest receives the
    // method, or null when there is none, together with what the call below needs.
    ov_load_method_maybe(arg, OV_QSTR___bytes__, dest);
    if (dest[0] != OV_OBJ_NULL) {
        return ov_call_method_n_kw(0, 0, dest);
    }
    ov_buffer_info_t info;
    if (ov_get_buffer(arg, &info, OV_BUFFER_READ)) {
        // The contents are copied, as the source may be a mutable buffer.
        return ov_obj_new_bytes((const uint8_t *)info.buf, info.len);
    }
    // An iterable of ints 0 to 255.
    ov_obj_t len_in = ov_obj_len_maybe(arg);
    // The length serves just as a first size for the buffer; values without a usable length start
    // at 16. The result's length comes from the items actually added.
    size_t alloc = len_in != OV_OBJ_NULL && ov_obj_is_small_int(len_in) ? (size_t)OV_OBJ_SMALL_INT_VALUE(len_in) : 16;
    vstr_t vstr;
    vstr_init(&vstr, alloc);
    ov_obj_iter_buf_t iter_buf;
    ov_obj_t iter = ov_getiter(arg, &iter_buf);
    ov_obj_t item;
    while ((item = ov_iternext(iter)) != OV_OBJ_STOP_ITERATION) {
        ov_int_t v = ov_obj_get_int(item);
        if (v < 0 || v > 255) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, (uint8_t)v);
    }
    // Goes through the checked construction, but text_from_vstr applies the UTF-8 test to str
    // alone, so any byte values are accepted here.
    return ov_obj_new_bytes_from_vstr(&vstr);
}

} // namespace

// ---- operators ----

ov_obj_t ov_obj_str_binary_op(ov_binary_op_t op, ov_obj_t lhs_in, ov_obj_t rhs_in) {
    ov_obj_t lhs = native_text(lhs_in);
    // Formatting takes an operand of any type, so it is handed on before the type checks on the
    // right side.
    if (op == OV_BINARY_OP_MODULO || op == OV_BINARY_OP_INPLACE_MODULO) {
        return ov_obj_str_modulo(lhs, rhs_in);
    }
    bool lhs_is_str = ov_obj_is_str(lhs);
    const ov_obj_type_t *type = lhs_is_str ? &ov_type_str : &ov_type_bytes;
    size_t lhs_len;
    const uint8_t *lhs_data = text_data(lhs, &lhs_len);

    if (op == OV_BINARY_OP_MULTIPLY || op == OV_BINARY_OP_INPLACE_MULTIPLY || op == OV_BINARY_OP_REVERSE_MULTIPLY) {
        ov_int_t n;
        if (!(ov_obj_is_int(rhs_in) || ov_obj_is_bool(rhs_in)) || !ov_obj_get_int_maybe(rhs_in, &n)) {
            // Null tells the caller that this pair of operands is not supported here.
            return OV_OBJ_NULL;
        }
        // Zero and negative counts give the shared empty value, so ov_seq_multiply gets a positive
        // count and some data to repeat.
        if (n <= 0 || lhs_len == 0) {
            return empty_of(type);
        }
        vstr_t vstr;
        vstr_init_len(&vstr, ov_seq_multiply_len(lhs_len, (size_t)n));
        ov_seq_multiply(lhs_data, 1, lhs_len, (size_t)n, vstr.buf);
        return ov_obj_new_text_from_valid_vstr(lhs_is_str ? &ov_type_str : &ov_type_bytes, &vstr);
    }

    // The right operand of the other operators has the left one's type; bytes
    // also takes any byte buffer that is not a str.
    ov_obj_t rhs = native_text(rhs_in);
    size_t rhs_len;
    const uint8_t *rhs_data;
    if (lhs_is_str) {
        if (!ov_obj_is_str(rhs)) {
            // For `in` the failed type is reported at once with a TypeError naming the operand;
            // the other operators answer null and leave the outcome to the caller.
            if (op == OV_BINARY_OP_CONTAINS) {
                raise_implicit(rhs_in, OV_QSTR_str);
            }
            return OV_OBJ_NULL;
        }
        rhs_data = text_data(rhs, &rhs_len);
    } else if (ov_obj_is_type(rhs, &ov_type_bytes)) {
        rhs_data = text_data(rhs, &rhs_len);
    } else {
        ov_buffer_info_t info;
        // A str has a readable buffer too, so without the first test b'a' + 'b' would be joined as
        // if both were bytes.
        if (ov_obj_is_str(rhs) || !ov_get_buffer(rhs, &info, OV_BUFFER_READ)) {
            return OV_OBJ_NULL;
        }
        rhs_data = (const uint8_t *)info.buf;
        rhs_len = info.len;
    }

    switch (op) {
        case OV_BINARY_OP_ADD:
        case OV_BINARY_OP_INPLACE_ADD: {
            // The right operand can be returned as it is only if it has the result's type. For b''
            // + bytearray(b'x') it has not, so the join below makes new bytes instead of passing
            // on a mutable object.
            if (lhs_len == 0 && ov_obj_get_type(rhs) == type) {
                return rhs;
            }
            // No type test is needed, since lhs is a native str or bytes and therefore already of
            // the result's type.
            if (rhs_len == 0) {
                return lhs;
            }
            vstr_t vstr;
            vstr_init_len(&vstr, lhs_len + rhs_len);
            memcpy(vstr.buf, lhs_data, lhs_len);
            memcpy(vstr.buf + lhs_len, rhs_data, rhs_len);
            // Two valid UTF-8 texts joined are valid again, so the unchecked construction is
            // enough.
            return ov_obj_new_text_from_valid_vstr(lhs_is_str ? &ov_type_str : &ov_type_bytes, &vstr);
        }
        case OV_BINARY_OP_CONTAINS:
            // The right operand is the needle. An empty one is found at the start, so '' in 'abc'
            // is true.
            return ov_obj_new_bool(find_subbytes(lhs_data, lhs_len, rhs_data, rhs_len, 1) != nullptr);
        case OV_BINARY_OP_EQUAL:
            // With equal types both operands are text records or interned words, and
            // ov_obj_str_equal can use their hashes. Other buffers keep no hash and are compared
            // by content.
            if (ov_obj_get_type(rhs) == type) {
                return ov_obj_new_bool(ov_obj_str_equal(lhs, rhs));
            }
            return ov_obj_new_bool(lhs_len == rhs_len && memcmp(lhs_data, rhs_data, lhs_len) == 0);
        case OV_BINARY_OP_LESS:
        case OV_BINARY_OP_LESS_EQUAL:
        case OV_BINARY_OP_MORE:
        case OV_BINARY_OP_MORE_EQUAL:
            // Comparing bytes gives the right order for str too, because UTF-8 byte order agrees
            // with code point order.
            return ov_obj_new_bool(ov_seq_cmp_bytes(op, lhs_data, lhs_len, rhs_data, rhs_len));
        default:
            return OV_OBJ_NULL;
    }
}

// ---- methods ----

namespace {

ov_obj_t find_helper(size_t n_args, const ov_obj_t *args, int direction, bool is_index) {
    text_self s = get_self(args[0]);
    size_t nlen;
    const uint8_t *needle = arg_data(s, args[1], &nlen);
    const uint8_t *start;
    const uint8_t *end;
    // The optional bounds are args[2] and args[3]. False here means that start lies past the end,
    // where even an empty needle must not be found.
    bool in_range = arg_range(s, n_args, args, 2, &start, &end);
    const uint8_t *p =
        !in_range || end < start ? nullptr : find_subbytes(start, (size_t)(end - start), needle, nlen, direction);
    if (!p) {
        if (is_index) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("substring not found"));
        }
        return OV_OBJ_NEW_SMALL_INT(-1);
    }
    if (s.is_str) {
        // Both results are measured from the start of the whole text, not from the start bound. In
        // 'héllo' the first l is at byte 3, which is reported as index 2.
        return OV_OBJ_NEW_SMALL_INT(utf8_ptr_to_index(s.data, p));
    }
    return OV_OBJ_NEW_SMALL_INT(p - s.data);
}

ov_obj_t str_find(size_t n_args, const ov_obj_t *args) { return find_helper(n_args, args, 1, false); }
ov_obj_t str_rfind(size_t n_args, const ov_obj_t *args) { return find_helper(n_args, args, -1, false); }
ov_obj_t str_index(size_t n_args, const ov_obj_t *args) { return find_helper(n_args, args, 1, true); }
ov_obj_t str_rindex(size_t n_args, const ov_obj_t *args) { return find_helper(n_args, args, -1, true); }

ov_obj_t str_count(size_t n_args, const ov_obj_t *args) {
    text_self s = get_self(args[0]);
    size_t nlen;
    const uint8_t *needle = arg_data(s, args[1], &nlen);
    const uint8_t *start;
    const uint8_t *end;
    if (!arg_range(s, n_args, args, 2, &start, &end) || end < start) {
        return OV_OBJ_NEW_SMALL_INT(0);
    }
    // An empty needle fits before every unit and at the end, so 'abc'.count('') is 4. It is
    // handled apart because the loop below would not advance with a length of 0.
    if (nlen == 0) {
        size_t n = (size_t)(end - start);
        return OV_OBJ_NEW_SMALL_INT((s.is_str ? utf8_charlen(start, n) : n) + 1);
    }
    size_t count = 0;
    const uint8_t *p = start;
    while ((p = find_subbytes(p, (size_t)(end - p), needle, nlen, 1)) != nullptr) {
        count++;
        // Skips the whole match, so matches do not overlap: 'aaaa'.count('aa') is 2. Once the rest
        // is shorter than the needle, find_subbytes returns null and the loop ends.
        p += nlen;
    }
    return OV_OBJ_NEW_SMALL_INT(count);
}

ov_obj_t str_join(ov_obj_t self_in, ov_obj_t iterable) {
    text_self s = get_self(self_in);
    size_t n;
    ov_obj_t *items;
    if (ov_obj_is_type(iterable, &ov_type_tuple)) {
        ov_obj_tuple_get(iterable, &n, &items);
    } else if (!ov_obj_list_get_maybe(iterable, &n, &items)) {
        // The items are walked twice, once to measure and once to copy, so an iterable that can be
        // read just once is first gathered into a list.
        ov_obj_t list = ov_obj_new_list(0, nullptr);
        ov_obj_iter_buf_t iter_buf;
        ov_obj_t iter = ov_getiter(iterable, &iter_buf);
        ov_obj_t item;
        while ((item = ov_iternext(iter)) != OV_OBJ_STOP_ITERATION) {
            ov_obj_list_append(list, item);
        }
        ov_obj_list_get(list, &n, &items);
    }
    // Every item must be of the receiver's kind: str for str, byte buffers
    // (bytes, byte arrays) for the others.
    size_t total = 0;
    for (size_t i = 0; i < n; i++) {
        ov_obj_t item = native_text(items[i]);
        // Tested before arg_data is called, so that a wrong item raises the message about join and
        // not the general conversion error.
        bool ok = s.is_str ? ov_obj_is_str(item) : ov_obj_is_bytes_like(item);
        if (!ok) {
            ov_raise_TypeError(
                OV_COMPRESSED_ROM_TEXT("join expects a list of str/bytes objects consistent with self object"));
        }
        size_t len;
        arg_data(s, item, &len);
        total += len;
    }
    // There is one separator fewer than items: '-'.join(['a', 'bc', 'd']) needs 4 + 2 = 6 bytes.
    // The test also keeps n - 1 from wrapping when there are no items.
    if (n > 1) {
        total += s.len * (n - 1);
    }
    vstr_t vstr;
    // Sized exactly from the first pass; the copying below writes through a bare pointer and
    // relies on this total.
    vstr_init_len(&vstr, total);
    char *out = vstr.buf;
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            memcpy(out, s.data, s.len);
            out += s.len;
        }
        size_t len;
        const uint8_t *data = arg_data(s, native_text(items[i]), &len);
        memcpy(out, data, len);
        out += len;
    }
    return ov_obj_new_text_from_valid_vstr(s.type, &vstr);
}

bool is_ws(uint8_t c) { return unichar_isspace(c); }

// split on white-space runs (sep None) or on sep, at most max_split times.
ov_obj_t split_helper(const text_self &s, ov_obj_t sep, ov_int_t max_split) {
    ov_obj_t result = ov_obj_new_list(0, nullptr);
    const uint8_t *p = s.data;
    const uint8_t *top = s.data + s.len;
    if (sep == ov_const_none) {
        // Leading white space gives no empty first piece, and a text made of white space alone
        // gives an empty list.
        while (p < top && is_ws(*p)) {
            p++;
        }
        while (p < top) {
            // Once the limit is used up the rest is taken as it stands, trailing white space
            // included: ' a b  c '.split(None, 1) gives 'a' and 'b  c '.
            if (max_split == 0) {
                list_append_text(result, s, p, (size_t)(top - p));
                break;
            }
            const uint8_t *q = p;
            while (q < top && !is_ws(*q)) {
                q++;
            }
            list_append_text(result, s, p, (size_t)(q - p));
            // A negative limit is not counted down, so it does not reach 0 and the splitting has
            // no limit.
            if (max_split > 0) {
                max_split--;
            }
            p = q;
            while (p < top && is_ws(*p)) {
                p++;
            }
        }
        return result;
    }
    size_t sep_len;
    const uint8_t *sep_data = arg_data(s, sep, &sep_len);
    // An empty separator would match at every position without moving p on, so it is refused.
    if (sep_len == 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("empty separator"));
    }
    for (;;) {
        // Unlike the white-space form, neighbouring separators give empty pieces: 'a,,b' splits
        // into 'a', '' and 'b', and an empty text gives one empty piece.
        const uint8_t *q = max_split == 0 ? nullptr : find_subbytes(p, (size_t)(top - p), sep_data, sep_len, 1);
        if (!q) {
            list_append_text(result, s, p, (size_t)(top - p));
            break;
        }
        list_append_text(result, s, p, (size_t)(q - p));
        p = q + sep_len;
        if (max_split > 0) {
            max_split--;
        }
    }
    return result;
}

// The order of the entries fixes the meaning of vals: index 0 is sep and index 1 is maxsplit, with
// -1 for no limit.
const ov_arg_t split_allowed[] = {
    {OV_QSTR_sep, OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    {OV_QSTR_maxsplit, OV_ARG_INT, {.u_int = -1}},
};

void split_args(size_t n_args, const ov_obj_t *args, ov_map_t *kw, ov_arg_val_t *vals) {
    // The receiver in args[0] is not among the declared arguments, hence the shift by one.
    ov_arg_parse_all(n_args - 1, args + 1, kw, 2, split_allowed, vals);
}

ov_obj_t str_split(size_t n_args, const ov_obj_t *args, ov_map_t *kw) {
    ov_arg_val_t vals[2];
    split_args(n_args, args, kw, vals);
    return split_helper(get_self(args[0]), vals[0].u_obj, vals[1].u_int);
}

ov_obj_t str_rsplit(size_t n_args, const ov_obj_t *args, ov_map_t *kw) {
    ov_arg_val_t vals[2];
    split_args(n_args, args, kw, vals);
    text_self s = get_self(args[0]);
    ov_obj_t sep = vals[0].u_obj;
    ov_int_t max_split = vals[1].u_int;
    // Without a limit the forward splitter does the work, so the code below sees a limit of 0 or
    // more.
    if (max_split < 0) {
        return split_helper(s, sep, -1);
    }
    if (sep == ov_const_none) {
        ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("rsplit(None,n)"));
    }
    size_t sep_len;
    const uint8_t *sep_data = arg_data(s, sep, &sep_len);
    if (sep_len == 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("empty separator"));
    }
    // Collect the pieces from the right, then reverse them into order.
    ov_obj_t result = ov_obj_new_list(0, nullptr);
    const uint8_t *top = s.data + s.len;
    while (max_split > 0) {
        // Searches backwards in what is left of the text, where top is the end of the part not yet
        // split off. For 'a,b,c' with a limit of 1 it finds the second comma, collects 'c' and
        // then 'a,b', and the reversal gives 'a,b', 'c'.
        const uint8_t *q = find_subbytes(s.data, (size_t)(top - s.data), sep_data, sep_len, -1);
        if (!q) {
            break;
        }
        list_append_text(result, s, q + sep_len, (size_t)(top - q - sep_len));
        top = q;
        max_split--;
    }
    // The part left of the last cut, or the whole text when nothing was found, so the list has at
    // least one piece.
    list_append_text(result, s, s.data, (size_t)(top - s.data));
    size_t n;
    ov_obj_t *items;
    ov_obj_list_get(result, &n, &items);
    // items points into the list's own storage, so swapping here reorders the list itself. A
    // middle item stays in place.
    for (size_t i = 0; i < n / 2; i++) {
        ov_obj_t t = items[i];
        items[i] = items[n - 1 - i];
        items[n - 1 - i] = t;
    }
    return result;
}

const ov_arg_t splitlines_allowed[] = {
    {OV_QSTR_keepends, OV_ARG_BOOL, {.u_bool = false}},
};

// The first line end (\n or \r) in [p, top), or top.
const uint8_t *line_end(const uint8_t *p, const uint8_t *top) {
#if OV_TEXT_WORDS
    // Four bytes at a time: a byte equal to c is a zero byte of w ^ c...c.
    for (; top - p >= 4; p += 4) {
        uint32_t w;
        // The copy allows p to be at any address; reading through a cast pointer would need
        // alignment.
        memcpy(&w, p, 4);
        // The constants repeat \n (0x0a) and \r (0x0d) in all four bytes, so a line end turns into
        // a zero byte in n or r.
        uint32_t n = w ^ 0x0a0a0a0au, r = w ^ 0x0d0d0d0du;
        // Subtracting 1 from a zero byte sets its high bit, and ~n confirms that the bit was clear
        // before. A borrow may also mark a neighbouring byte, which does no harm because this only
        // asks whether the word holds a line end.
        if ((((n - 0x01010101u) & ~n) | ((r - 0x01010101u) & ~r)) & 0x80808080u) {
            break;
        }
    }
#endif
    // Finds the exact byte inside the word that stopped the loop above, and also covers the last
    // bytes that do not fill a word.
    while (p < top && *p != '\n' && *p != '\r') {
        p++;
    }
    return p;
}

ov_obj_t str_splitlines(size_t n_args, const ov_obj_t *args, ov_map_t *kw) {
    ov_arg_val_t vals[1];
    ov_arg_parse_all(n_args - 1, args + 1, kw, 1, splitlines_allowed, vals);
    text_self s = get_self(args[0]);
    bool keepends = vals[0].u_bool;
    ov_obj_t result = ov_obj_new_list(0, nullptr);
    const uint8_t *p = s.data;
    const uint8_t *top = s.data + s.len;
    // Ends as soon as the text is used up, so a final line end adds no empty piece: 'a\r\nb\n'
    // gives 'a' and 'b'. An empty text gives an empty list.
    while (p < top) {
        const uint8_t *q = line_end(p, top);
        const uint8_t *next = q;
        if (q < top) {
            // \r\n counts as a single line end. The test of q + 1 against top comes first so that
            // q[1] is not read past the text.
            next = q + (*q == '\r' && q + 1 < top && q[1] == '\n' ? 2 : 1);
        }
        // With keepends the piece runs to the start of the next line, and otherwise stops before
        // the line end.
        list_append_text(result, s, p, (size_t)((keepends ? next : q) - p));
        p = next;
    }
    return result;
}

ov_obj_t starts_ends_helper(size_t n_args, const ov_obj_t *args, bool ends) {
    text_self s = get_self(args[0]);
    const uint8_t *start;
    const uint8_t *end;
    if (!arg_range(s, n_args, args, 2, &start, &end)) {
        return ov_const_false;
    }
    size_t n = 1;
    // A single prefix is treated as an array of one, which lets the loop below serve tuples as
    // well. An empty tuple matches nothing and gives False.
    ov_obj_t *candidates = (ov_obj_t *)&args[1];
    if (ov_obj_is_type(args[1], &ov_type_tuple)) {
        ov_obj_tuple_get(args[1], &n, &candidates);
    }
    for (size_t i = 0; i < n; i++) {
        size_t len;
        // Fetched before the length test, so a candidate of a wrong type raises TypeError even
        // when the range is too short to match.
        const uint8_t *d = arg_data(s, candidates[i], &len);
        // Must precede the pointer arithmetic below: end - len would otherwise fall before start.
        if (end < start || (size_t)(end - start) < len) {
            continue;
        }
        const uint8_t *at = ends ? end - len : start;
        if (memcmp(at, d, len) == 0) {
            return ov_const_true;
        }
    }
    return ov_const_false;
}

ov_obj_t str_startswith(size_t n_args, const ov_obj_t *args) { return starts_ends_helper(n_args, args, false); }
ov_obj_t str_endswith(size_t n_args, const ov_obj_t *args) { return starts_ends_helper(n_args, args, true); }

// Whether code point c is among the characters of chars (UTF-8).
bool has_char(const uint8_t *chars, size_t len, unichar c) {
    for (const uint8_t *p = chars, *top = chars + len; p < top; p = utf8_next_char(p)) {
        if (utf8_get_char(p) == c) {
            return true;
        }
    }
    return false;
}

enum strip_kind { STRIP_BOTH, STRIP_LEFT, STRIP_RIGHT };

ov_obj_t strip_helper(size_t n_args, const ov_obj_t *args, strip_kind kind) {
    text_self s = get_self(args[0]);
    const uint8_t *chars = (const uint8_t *)whitespace;
    size_t chars_len = sizeof(whitespace) - 1;
    // None means the same as a missing argument: white space is stripped.
    if (n_args > 1 && args[1] != ov_const_none) {
        chars = arg_data(s, args[1], &chars_len);
    }
    const uint8_t *p = s.data;
    const uint8_t *q = s.data + s.len;
    // A str loses whole code points, so non-ASCII characters to strip never
    // leave half a character behind; bytes lose bytes.
    if (s.is_str) {
        if (kind != STRIP_RIGHT) {
            while (p < q && has_char(chars, chars_len, utf8_get_char(p))) {
                p = utf8_next_char(p);
            }
        }
        if (kind != STRIP_LEFT) {
            while (q > p) {
                // Bounded by p and not by the start of the text, so the walk from the right stops
                // where the one from the left ended.
                const uint8_t *r = prev_char(p, q);
                if (!has_char(chars, chars_len, utf8_get_char(r))) {
                    break;
                }
                q = r;
            }
        }
    } else {
        if (kind != STRIP_RIGHT) {
            while (p < q && memchr(chars, *p, chars_len)) {
                p++;
            }
        }
        if (kind != STRIP_LEFT) {
            while (q > p && memchr(chars, q[-1], chars_len)) {
                q--;
            }
        }
    }
    // Nothing was stripped, so an immutable receiver is returned as it is and no copy is made. An
    // empty text ends here as well.
    if (p == s.data && q == s.data + s.len) {
        return self_result(s);
    }
    if (p == q) {
        return empty_of(s.type);
    }
    return new_text(s, p, (size_t)(q - p));
}

ov_obj_t str_strip(size_t n_args, const ov_obj_t *args) { return strip_helper(n_args, args, STRIP_BOTH); }
ov_obj_t str_lstrip(size_t n_args, const ov_obj_t *args) { return strip_helper(n_args, args, STRIP_LEFT); }
ov_obj_t str_rstrip(size_t n_args, const ov_obj_t *args) { return strip_helper(n_args, args, STRIP_RIGHT); }

ov_obj_t str_replace(size_t n_args, const ov_obj_t *args) {
    text_self s = get_self(args[0]);
    size_t old_len;
    size_t new_len;
    const uint8_t *old_data = arg_data(s, args[1], &old_len);
    const uint8_t *new_data = arg_data(s, args[2], &new_len);
    ov_int_t max_rep = -1;
    // A missing count leaves max_rep at -1, and a negative count means no limit as well.
    if (n_args == 4) {
        max_rep = ov_obj_get_int(args[3]);
        if (max_rep == 0) {
            return self_result(s);
        }
    }
    const uint8_t *top = s.data + s.len;
    vstr_t vstr;
    if (old_len == 0) {
        // new goes before every character (code point for str) and at the end.
        size_t chars = s.is_str ? utf8_charlen(s.data, s.len) : s.len;
        // One place before each character and one at the end: 'abc' has 4, so replacing '' by '-'
        // gives '-a-b-c-'. With a limit of 2 the loop gives '-a-b' and the rest is appended,
        // making '-a-bc'.
        size_t n = chars + 1;
        if (max_rep > 0 && (size_t)max_rep < n) {
            n = (size_t)max_rep;
        }
        // The extra byte leaves room for the closing NUL that text_from_vstr puts after the text.
        vstr_init(&vstr, s.len + n * new_len + 1);
        const uint8_t *p = s.data;
        for (size_t i = 0; i < n; i++) {
            vstr_add_strn(&vstr, (const char *)new_data, new_len);
            // False on the last pass of an unlimited replacement, where new goes after the final
            // character and there is nothing left to copy.
            if (p < top) {
                const uint8_t *next = s.is_str ? utf8_next_char(p) : p + 1;
                vstr_add_strn(&vstr, (const char *)p, (size_t)(next - p));
                p = next;
            }
        }
        vstr_add_strn(&vstr, (const char *)p, (size_t)(top - p));
        return ov_obj_new_text_from_valid_vstr(s.type, &vstr);
    }
    if (s.len < old_len) {
        return self_result(s);
    }
    size_t n = 0;
    // Counts the matches first so that the buffer can be given its final size. The limit is tested
    // before the search, which saves a search once it is reached.
    for (const uint8_t *p = s.data; (max_rep < 0 || (ov_int_t)n < max_rep) &&
                                    (p = find_subbytes(p, (size_t)(top - p), old_data, old_len, 1)) != nullptr;
         p += old_len) {
        n++;
    }
    if (n == 0) {
        return self_result(s);
    }
    // The matches do not overlap, so n * old_len is at most s.len and the subtraction cannot wrap.
    // Replacing X by yz in 'aXbX' needs 4 - 2 + 4 = 6 bytes and the NUL.
    vstr_init(&vstr, s.len - n * old_len + n * new_len + 1);
    const uint8_t *p = s.data;
    for (size_t i = 0; i < n; i++) {
        // Repeats the searches of the counting loop in the same order, so for these n passes q is
        // not null.
        const uint8_t *q = find_subbytes(p, (size_t)(top - p), old_data, old_len, 1);
        vstr_add_strn(&vstr, (const char *)p, (size_t)(q - p));
        vstr_add_strn(&vstr, (const char *)new_data, new_len);
        p = q + old_len;
    }
    vstr_add_strn(&vstr, (const char *)p, (size_t)(top - p));
    return ov_obj_new_text_from_valid_vstr(s.type, &vstr);
}

ov_obj_t partition_helper(ov_obj_t self_in, ov_obj_t sep, int direction) {
    text_self s = get_self(self_in);
    size_t sep_len;
    const uint8_t *sep_data = arg_data(s, sep, &sep_len);
    if (sep_len == 0) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("empty separator"));
    }
    ov_obj_t items[3];
    // The direction picks the first or the last separator: 'a=b=c' gives 'a', '=', 'b=c' for
    // partition and 'a=b', '=', 'c' for rpartition.
    const uint8_t *p = find_subbytes(s.data, s.len, sep_data, sep_len, direction);
    if (!p) {
        ov_obj_t empty = empty_of(s.type);
        // Without a match the whole text goes first for partition and last for rpartition, next to
        // two empty values.
        items[0] = direction > 0 ? self_result(s) : empty;
        // Asked for a second time and not reused, so that with a byte array the two empty items
        // are separate objects.
        items[1] = empty_of(s.type);
        items[2] = direction > 0 ? empty : self_result(s);
    } else {
        items[0] = new_text(s, s.data, (size_t)(p - s.data));
        // The separator is rebuilt in the receiver's type, since for a bytes or byte array
        // receiver the argument may be another kind of buffer.
        items[1] = new_text(s, sep_data, sep_len);
        items[2] = new_text(s, p + sep_len, s.len - (size_t)(p - s.data) - sep_len);
    }
    return ov_obj_new_tuple(3, items);
}

ov_obj_t str_partition(ov_obj_t self_in, ov_obj_t sep) { return partition_helper(self_in, sep, 1); }
ov_obj_t str_rpartition(ov_obj_t self_in, ov_obj_t sep) { return partition_helper(self_in, sep, -1); }

ov_obj_t str_center(ov_obj_t self_in, ov_obj_t width_in) {
    text_self s = get_self(self_in);
    ov_int_t width = ov_obj_get_int(width_in);
    // A str is measured in code points, so non-ASCII text centres as it shows.
    size_t length = s.is_str ? utf8_charlen(s.data, s.len) : s.len;
    if (width <= 0 || (size_t)width <= length) {
        return self_result(s);
    }
    size_t pad = (size_t)width - length;
    // An odd space goes to the right: 'ab' centred in 5 has a padding of 3, 1 on the left and 2 on
    // the right.
    size_t left = pad / 2;
    vstr_t vstr;
    // Width is counted in characters but the buffer in bytes. Adding pad to s.len is right because
    // each space takes one byte.
    vstr_init_len(&vstr, s.len + pad);
    memset(vstr.buf, ' ', left);
    memcpy(vstr.buf + left, s.data, s.len);
    memset(vstr.buf + left + s.len, ' ', pad - left);
    return ov_obj_new_text_from_valid_vstr(s.type, &vstr);
}

ov_obj_t case_helper(ov_obj_t self_in, unichar (*convert)(unichar)) {
    text_self s = get_self(self_in);
    vstr_t vstr;
    vstr_init_len(&vstr, s.len);
    for (size_t i = 0; i < s.len; i++) {
        // Works on single bytes, so a str stays valid UTF-8 only if convert leaves bytes from 0x80
        // up alone. The result is built without a check, other than the assertion in
        // text_from_vstr.
        vstr.buf[i] = (char)convert(s.data[i]);
    }
    return ov_obj_new_text_from_valid_vstr(s.type, &vstr);
}

ov_obj_t str_lower(ov_obj_t self_in) { return case_helper(self_in, unichar_tolower); }
ov_obj_t str_upper(ov_obj_t self_in) { return case_helper(self_in, unichar_toupper); }

ov_obj_t class_helper(ov_obj_t self_in, bool (*in_class)(unichar)) {
    text_self s = get_self(self_in);
    // An empty text belongs to no class, although the loop below would find no byte against it.
    if (s.len == 0) {
        return ov_const_false;
    }
    for (size_t i = 0; i < s.len; i++) {
        if (!in_class(s.data[i])) {
            return ov_const_false;
        }
    }
    return ov_const_true;
}

ov_obj_t str_isspace(ov_obj_t self_in) { return class_helper(self_in, unichar_isspace); }
ov_obj_t str_isalpha(ov_obj_t self_in) { return class_helper(self_in, unichar_isalpha); }
ov_obj_t str_isdigit(ov_obj_t self_in) { return class_helper(self_in, unichar_isdigit); }

ov_obj_t case_class_helper(ov_obj_t self_in, bool (*in_case)(unichar)) {
    text_self s = get_self(self_in);
    bool letter = false;
    for (size_t i = 0; i < s.len; i++) {
        // Characters that are not letters are passed over, but at least one letter is required:
        // 'A1' is upper case, '12' is not.
        if (unichar_isalpha(s.data[i])) {
            if (!in_case(s.data[i])) {
                return ov_const_false;
            }
            letter = true;
        }
    }
    return ov_obj_new_bool(letter);
}

ov_obj_t str_isupper(ov_obj_t self_in) { return case_class_helper(self_in, unichar_isupper); }
ov_obj_t str_islower(ov_obj_t self_in) { return case_class_helper(self_in, unichar_islower); }

ov_obj_t str_encode(size_t, const ov_obj_t *args) {
    if (!is_str(args[0])) {
        raise_implicit(args[0], OV_QSTR_str);
    }
    // The encoding arguments have no parameter name and are not read; the bytes object shares the
    // string's data.
    return bytes_from_str(args[0]);
}

ov_obj_t bytes_decode(size_t, const ov_obj_t *args) { return str_from_bytes(args[0]); }

ov_obj_t bytes_hex(size_t n_args, const ov_obj_t *args) { return ov_obj_bytes_hex(n_args, args, &ov_type_str); }

ov_obj_t str_format_method(size_t n_args, const ov_obj_t *args, ov_map_t *kw) {
    return ov_obj_str_format(n_args, args, kw);
}


} // namespace

// The same splitting for callers with plain positional arguments and no keyword map; the defaults
// repeat those in split_allowed.
ov_obj_t ov_obj_str_split(size_t n_args, const ov_obj_t *args) {
    ov_obj_t sep = n_args > 1 ? args[1] : ov_const_none;
    ov_int_t max_split = n_args > 2 ? ov_obj_get_int(args[2]) : -1;
    return split_helper(get_self(args[0]), sep, max_split);
}

ov_obj_t ov_obj_bytes_hex(size_t n_args, const ov_obj_t *args, const ov_obj_type_t *result_type) {
    ov_buffer_info_t info;
    ov_obj_t self = native_text(args[0]);
    ov_get_buffer(self, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    const uint8_t *data = (const uint8_t *)info.buf;
    // The separator is the first character of sep (a whole code point of a str).
    const uint8_t *sep = nullptr;
    size_t sep_len = 0;
    if (n_args > 1) {
        ov_obj_t sep_obj = native_text(args[1]);
        size_t len;
        sep = (const uint8_t *)ov_obj_str_get_data(sep_obj, &len);
        // An empty separator counts as none. A str gives its whole first code point, which may be
        // several bytes, and bytes give one byte.
        sep_len = len == 0 ? 0 : ov_obj_is_str(sep_obj) ? (size_t)(utf8_next_char(sep) - sep) : 1;
    }
    // Returning here also guarantees a length of at least 1 for the size computed below, where
    // info.len - 1 would otherwise wrap.
    if (info.len == 0) {
        return empty_of(result_type);
    }
    vstr_t vstr;
    // Two digits for each byte, separators between them and one spare byte: 3 bytes with ':' need
    // 6 + 2 + 1 = 9.
    vstr_init(&vstr, info.len * 2 + (info.len - 1) * sep_len + 1);
    for (size_t i = 0; i < info.len; i++) {
        if (i > 0 && sep_len) {
            vstr_add_strn(&vstr, (const char *)sep, sep_len);
        }
        static constexpr char hexdigits[] = "0123456789abcdef";
        // The high half of the byte comes first, so 0xaf is written as "af".
        vstr_add_byte(&vstr, (uint8_t)hexdigits[data[i] >> 4]);
        vstr_add_byte(&vstr, (uint8_t)hexdigits[data[i] & 15]);
    }
    return ov_obj_new_str_type_from_vstr(result_type, &vstr);
}

ov_obj_t ov_obj_bytes_fromhex(ov_obj_t type_in, ov_obj_t data_in) {
    size_t len;
    const uint8_t *p = (const uint8_t *)ov_obj_str_get_data(native_text(data_in), &len);
    const uint8_t *top = p + len;
    vstr_t vstr;
    // At most one byte comes out of two characters; white space in the input just makes this more
    // than is needed.
    vstr_init(&vstr, len / 2 + 1);
    while (p < top) {
        // White space is skipped between pairs but not within one: 'de ad' gives two bytes, while
        // 'd e' fails at the pair 'd '.
        if (unichar_isspace(*p)) {
            p++;
            continue;
        }
        // The length test comes first, so a single digit at the end is refused without reading
        // past the text.
        if (p + 1 >= top || !unichar_isxdigit(p[0]) || !unichar_isxdigit(p[1])) {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("non-hex digit"));
        }
        // The shift binds tighter than the or: '3f' gives 3 << 4 | 15, which is 63.
        vstr_add_byte(&vstr, (uint8_t)(unichar_xdigit_value(p[0]) << 4 | unichar_xdigit_value(p[1])));
        p += 2;
    }
    // type_in is normally the class the method was called on, so a byte array class gets a byte
    // array back. A value that is not a type object gives bytes.
    const ov_obj_type_t *type = ov_obj_is_type(type_in, &ov_type_type)
                                    ? (const ov_obj_type_t *)OV_OBJ_TO_PTR(type_in)
                                    : &ov_type_bytes;
    return ov_obj_new_str_type_from_vstr(type, &vstr);
}

namespace {

ov_obj_t bytes_fromhex(ov_obj_t type_in, ov_obj_t data) { return ov_obj_bytes_fromhex(type_in, data); }

// The limits count the receiver: 2 to 4 here means the text, the needle and the optional start and
// end.
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, str_rfind);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, str_index);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, str_rindex);
OV_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);
OV_DEFINE_CONST_FUN_OBJ_KW(str_split_obj, 1, str_split);
OV_DEFINE_CONST_FUN_OBJ_KW(str_splitlines_obj, 1, str_splitlines);
OV_DEFINE_CONST_FUN_OBJ_KW(str_rsplit_obj, 1, str_rsplit);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, str_startswith);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, str_endswith);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, str_lstrip);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, str_rstrip);
OV_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, str_format_method);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, str_count);
OV_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, str_partition);
OV_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, str_rpartition);
OV_DEFINE_CONST_FUN_OBJ_2(str_center_obj, str_center);
OV_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);
OV_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);
OV_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, str_isspace);
OV_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, str_isalpha);
OV_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, str_isdigit);
OV_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, str_isupper);
OV_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, str_islower);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_encode_obj, 1, 3, str_encode);
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_hex_obj, 1, 2, bytes_hex);
OV_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, bytes_fromhex);
// Wrapped as a class method, so bytes_fromhex receives the class as its first argument and not an
// instance.
const ov_obj_static_class_method_t bytes_fromhex_obj = {{&ov_type_classmethod}, OV_ROM_PTR(&bytes_fromhex_fun_obj)};
OV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(bytes_decode_obj, 1, 3, bytes_decode);

} // namespace

// In the order the types share it: array sees append and extend, bytearray
// everything but encode, bytes the 29 entries from hex, str the 27 from find.
const ov_map_elem_t ov_obj_text_locals_table[] = {
    {OV_ROM_QSTR(OV_QSTR_append), OV_ROM_PTR(&ov_obj_array_append_obj)},
    {OV_ROM_QSTR(OV_QSTR_extend), OV_ROM_PTR(&ov_obj_array_extend_obj)},
    {OV_ROM_QSTR(OV_QSTR_hex), OV_ROM_PTR(&bytes_hex_obj)},
    {OV_ROM_QSTR(OV_QSTR_fromhex), OV_ROM_PTR(&bytes_fromhex_obj)},
    {OV_ROM_QSTR(OV_QSTR_decode), OV_ROM_PTR(&bytes_decode_obj)},
    {OV_ROM_QSTR(OV_QSTR_find), OV_ROM_PTR(&str_find_obj)},
    {OV_ROM_QSTR(OV_QSTR_rfind), OV_ROM_PTR(&str_rfind_obj)},
    {OV_ROM_QSTR(OV_QSTR_index), OV_ROM_PTR(&str_index_obj)},
    {OV_ROM_QSTR(OV_QSTR_rindex), OV_ROM_PTR(&str_rindex_obj)},
    {OV_ROM_QSTR(OV_QSTR_join), OV_ROM_PTR(&str_join_obj)},
    {OV_ROM_QSTR(OV_QSTR_split), OV_ROM_PTR(&str_split_obj)},
    {OV_ROM_QSTR(OV_QSTR_splitlines), OV_ROM_PTR(&str_splitlines_obj)},
    {OV_ROM_QSTR(OV_QSTR_rsplit), OV_ROM_PTR(&str_rsplit_obj)},
    {OV_ROM_QSTR(OV_QSTR_startswith), OV_ROM_PTR(&str_startswith_obj)},
    {OV_ROM_QSTR(OV_QSTR_endswith), OV_ROM_PTR(&str_endswith_obj)},
    {OV_ROM_QSTR(OV_QSTR_strip), OV_ROM_PTR(&str_strip_obj)},
    {OV_ROM_QSTR(OV_QSTR_lstrip), OV_ROM_PTR(&str_lstrip_obj)},
    {OV_ROM_QSTR(OV_QSTR_rstrip), OV_ROM_PTR(&str_rstrip_obj)},
    {OV_ROM_QSTR(OV_QSTR_format), OV_ROM_PTR(&str_format_obj)},
    {OV_ROM_QSTR(OV_QSTR_replace), OV_ROM_PTR(&str_replace_obj)},
    {OV_ROM_QSTR(OV_QSTR_count), OV_ROM_PTR(&str_count_obj)},
    {OV_ROM_QSTR(OV_QSTR_partition), OV_ROM_PTR(&str_partition_obj)},
    {OV_ROM_QSTR(OV_QSTR_rpartition), OV_ROM_PTR(&str_rpartition_obj)},
    {OV_ROM_QSTR(OV_QSTR_center), OV_ROM_PTR(&str_center_obj)},
    {OV_ROM_QSTR(OV_QSTR_lower), OV_ROM_PTR(&str_lower_obj)},
    {OV_ROM_QSTR(OV_QSTR_upper), OV_ROM_PTR(&str_upper_obj)},
    {OV_ROM_QSTR(OV_QSTR_isspace), OV_ROM_PTR(&str_isspace_obj)},
    {OV_ROM_QSTR(OV_QSTR_isalpha), OV_ROM_PTR(&str_isalpha_obj)},
    {OV_ROM_QSTR(OV_QSTR_isdigit), OV_ROM_PTR(&str_isdigit_obj)},
    {OV_ROM_QSTR(OV_QSTR_isupper), OV_ROM_PTR(&str_isupper_obj)},
    {OV_ROM_QSTR(OV_QSTR_islower), OV_ROM_PTR(&str_islower_obj)},
    {OV_ROM_QSTR(OV_QSTR_encode), OV_ROM_PTR(&str_encode_obj)},
};
// The method dictionaries are cut out of this table by position and count. These checks catch an
// entry added or removed without adjusting the constants, but not two entries that changed places.
static_assert(sizeof(ov_obj_text_locals_table) / sizeof(ov_map_elem_t) == ov_obj_text_method_count,
              "the shared method table");
static_assert(ov_obj_str_method_first + ov_obj_str_method_count == ov_obj_text_method_count, "str sees the tail");
static_assert(ov_obj_bytes_method_first + ov_obj_bytes_method_count + 1 == ov_obj_text_method_count &&
                  ov_obj_bytearray_method_count + 1 == ov_obj_text_method_count,
              "bytes and bytearray see all but encode");

namespace {
// This dictionary and the next one point into the shared table and copy nothing. The cast removes
// const to suit the field's type; the entries themselves are constant.
const ov_obj_dict_t bytes_locals_dict = {{&ov_type_dict},
                                         {1, 1, 1, ov_obj_bytes_method_count, ov_obj_bytes_method_count,
                                          (ov_map_elem_t *)(ov_obj_text_locals_table + ov_obj_bytes_method_first)}};
const ov_obj_dict_t str_locals_dict = {{&ov_type_dict},
                                       {1, 1, 1, ov_obj_str_method_count, ov_obj_str_method_count,
                                        (ov_map_elem_t *)(ov_obj_text_locals_table + ov_obj_str_method_first)}};
} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_str, OV_QSTR_str, OV_TYPE_FLAG_JSON_PRINTABLE, make_new, str_make_new, print,
                         str_print, unary_op, str_unary_op, binary_op, ov_obj_str_binary_op, subscr, str_subscr,
                         iter, text_getiter, buffer, str_get_buffer, locals_dict, &str_locals_dict);
// Apart from the constructor, the flag and the method dictionary, bytes has the same slots as str;
// the shared functions look at the object's type where the two behave differently.
OV_DEFINE_CONST_OBJ_TYPE(ov_type_bytes, OV_QSTR_bytes, OV_TYPE_FLAG_NONE, make_new, bytes_make_new, print, str_print,
                         unary_op, str_unary_op, binary_op, ov_obj_str_binary_op, subscr, str_subscr, iter,
                         text_getiter, buffer, str_get_buffer, locals_dict, &bytes_locals_dict);

namespace {
// A single NUL, so that the empty bytes object has a valid, terminated address and not a null
// pointer.
constexpr uint8_t empty_data[1] = {0};
} // namespace
// The hash is filled in beforehand (5381 & 0xff is 5) because ov_obj_str_get_hash stores into
// records whose hash is 0, and this one is constant. It has to agree with what qstr_compute_hash
// gives for no bytes.
constexpr ov_obj_str_t ov_const_empty_bytes_obj = {{&ov_type_bytes}, 5381 & 0xff, 0, empty_data};

// ---- construction ----

ov_obj_t ov_obj_new_str_copy(const ov_obj_type_t *type, const uint8_t *data, size_t len) {
    // Neither checks the encoding nor looks for an interned word; callers making a str must have
    // done what they need of both.
    ov_obj_str_t *o = ov_obj_malloc(ov_obj_str_t, type);
    o->len = len;
    o->hash = 0;
    uint8_t *p = (uint8_t *)m_malloc_without_collect(len + 1);
    // With null data the bytes are left unset, and the caller must fill them before the object is
    // used, as ov_obj_new_bytes_of_zeros does.
    if (data) {
        memcpy(p, data, len);
    }
    // The NUL is not counted in len. It lets the data be passed on as a C string, as
    // ov_obj_str_get_str does.
    p[len] = '\0';
    o->data = p;
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_new_str(const char *data, size_t len) {
    // The entry for text whose encoding is not known to be valid; new_str_valid skips this test.
    if (!utf8_check((const uint8_t *)data, len)) {
        ov_raise_type(&ov_type_UnicodeError);
    }
    return new_str_valid((const uint8_t *)data, len);
}

// Adds the text to the interned pool if it is not there, whereas ov_obj_new_str uses a pooled word
// only when one exists.
ov_obj_t ov_obj_new_str_via_qstr(const char *data, size_t len) { return OV_OBJ_NEW_QSTR(qstr_from_strn(data, len)); }

namespace {
// Takes over the contents of vstr: on each path that returns, vstr is left empty, so the caller
// has nothing to free. With check false the caller promises valid UTF-8.
ov_obj_t text_from_vstr(const ov_obj_type_t *type, vstr_t *vstr, bool check) {
    qstr q = OV_QSTRnull;
    size_t hash = 0;
    if (type == &ov_type_str) {
        OV_ASSERT(check || utf8_check((const uint8_t *)vstr->buf, vstr->len));
        if (check && !utf8_check((const uint8_t *)vstr->buf, vstr->len)) {
            ov_raise_type(&ov_type_UnicodeError);
        }
        q = qstr_find_strn_hashed(vstr->buf, vstr->len, &hash);
        if (q != OV_QSTRnull) {
            // The pooled word replaces the text, so the buffer is given up and its fields are
            // reset.
            vstr_clear(vstr);
            vstr->alloc = 0;
            vstr->len = 0;
            return OV_OBJ_NEW_QSTR(q);
        }
    } else if (type != &ov_type_bytes) {
        // A byte array is made from the bytes.
        ov_obj_t b = ov_obj_new_bytes((const uint8_t *)vstr->buf, vstr->len);
        // Comes after the bytes object has been made, since that object copies its contents out of
        // this buffer.
        vstr_clear(vstr);
        vstr->alloc = 0;
        vstr->len = 0;
        return ov_call_function_1(OV_OBJ_FROM_PTR(type), b);
    } else if (vstr->len == 0) {
        vstr_clear(vstr);
        vstr->alloc = 0;
        return ov_const_empty_bytes;
    }
    uint8_t *data;
    // A fixed buffer is not a heap block of the vstr's own and cannot be resized or adopted, so
    // its text is copied.
    if (vstr->fixed_buf) {
        data = (uint8_t *)m_malloc_without_collect(vstr->len + 1);
        memcpy(data, vstr->buf, vstr->len);
    } else {
        // The buffer becomes the data: shrunk to the text and its NUL.
        data = (uint8_t *)m_realloc(vstr->buf, vstr->len + 1);
    }
    data[vstr->len] = '\0';
    ov_obj_str_t *o = ov_obj_malloc(ov_obj_str_t, type);
    o->len = vstr->len;
    o->data = data;
    o->hash = hash; // 0 when the search did not need it: worked out when asked for
    // The record now owns the block; clearing the pointer keeps vstr from freeing or changing the
    // string's data.
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    return OV_OBJ_FROM_PTR(o);
}

} // namespace

ov_obj_t ov_obj_new_str_type_from_vstr(const ov_obj_type_t *type, vstr_t *vstr) {
    return text_from_vstr(type, vstr, true);
}

// For text cut from or put together out of valid strings. Checking is left to an assertion, which
// saves a second pass over the data.
ov_obj_t ov_obj_new_text_from_valid_vstr(const ov_obj_type_t *type, vstr_t *vstr) {
    return text_from_vstr(type, vstr, false);
}

ov_obj_t ov_obj_new_str_from_vstr(vstr_t *vstr) { return ov_obj_new_str_type_from_vstr(&ov_type_str, vstr); }

ov_obj_t ov_obj_new_bytes_from_vstr(vstr_t *vstr) { return ov_obj_new_str_type_from_vstr(&ov_type_bytes, vstr); }

ov_obj_t ov_obj_new_bytes(const uint8_t *data, size_t len) {
    if (len == 0) {
        return ov_const_empty_bytes;
    }
    return ov_obj_new_str_copy(&ov_type_bytes, data, len);
}

ov_obj_t ov_obj_new_bytes_of_zeros(size_t len) {
    if (len == 0) {
        return ov_const_empty_bytes;
    }
    ov_obj_t b = ov_obj_new_str_copy(&ov_type_bytes, nullptr, len);
    // Writing through the const pointer is acceptable here because the record has just been made
    // and nobody else has seen it.
    memset((void *)((ov_obj_str_t *)OV_OBJ_TO_PTR(b))->data, 0, len);
    return b;
}

// ---- access ----

const char *ov_obj_str_get_data(ov_obj_t self_in, size_t *len) {
    // Accepts str, bytes and instances derived from them, but no other buffers; those raise
    // TypeError. The pointer returned belongs to the text and must not be written to.
    ov_obj_t o = native_text(self_in);
    if (is_text_obj(o)) {
        return (const char *)text_data(o, len);
    }
    raise_implicit(self_in, OV_QSTR_str);
}

const char *ov_obj_str_get_str(ov_obj_t self_in) {
    size_t len;
    // The length is dropped, so a text with a NUL inside looks shorter to a caller that reads up
    // to the terminator.
    return ov_obj_str_get_data(self_in, &len);
}

qstr ov_obj_str_get_qstr(ov_obj_t self_in) {
    if (ov_obj_is_qstr(self_in)) {
        return OV_OBJ_QSTR_VALUE(self_in);
    }
    size_t len;
    const char *data = ov_obj_str_get_data(self_in, &len);
    // Bytes are accepted here as well as str; ov_obj_str_intern_checked is the form that refuses
    // them.
    return qstr_from_strn(data, len);
}

qstr ov_obj_str_intern_checked(ov_obj_t obj) {
    if (!is_str(obj)) {
        raise_implicit(obj, OV_QSTR_str);
    }
    return ov_obj_str_get_qstr(native_text(obj));
}

bool ov_obj_str_equal(ov_obj_t s1, ov_obj_t s2) {
    if (ov_obj_is_qstr(s1) && ov_obj_is_qstr(s2)) {
        // The pool holds a text once, so two interned words are equal exactly when they are the
        // same value and no data is read.
        return s1 == s2;
    }
    // Different hashes prove the texts different. Equal ones prove nothing, as hashes can collide,
    // so length and bytes are compared below.
    if (ov_obj_str_get_hash(s1) != ov_obj_str_get_hash(s2)) {
        return false;
    }
    size_t l1;
    size_t l2;
    const uint8_t *d1 = text_data(s1, &l1);
    const uint8_t *d2 = text_data(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

size_t ov_obj_str_get_hash(ov_obj_t self_in) {
    if (ov_obj_is_qstr(self_in)) {
        return qstr_hash(OV_OBJ_QSTR_VALUE(self_in));
    }
    ov_obj_str_t *s = (ov_obj_str_t *)OV_OBJ_TO_PTR(self_in);
    // 0 stands for not yet computed. The result is stored in the record, so later comparisons and
    // look-ups can use it again.
    if (s->hash == 0) {
        s->hash = qstr_compute_hash(s->data, s->len);
    }
    return s->hash;
}

bool ov_obj_is_bytes_like(ov_obj_t o) {
    // str is ruled out first, because its own readable buffer would make the last test succeed.
    if (ov_obj_is_str(o)) {
        return false;
    }
    if (ov_obj_is_type(o, &ov_type_bytes)) {
        return true;
    }
    ov_buffer_info_t info;
    return ov_get_buffer(o, &info, OV_BUFFER_READ);
}

// ---- printing ----

void ov_str_print_quoted(const ov_print_t *print, const uint8_t *str_data, size_t str_len, bool is_bytes) {
    // Single quotes unless the text has a single quote and no double quote.
    bool has_single = memchr(str_data, '\'', str_len) != nullptr;
    // it's is printed as "it's" without escapes. A text with both kinds of quote gets single
    // quotes, and its single quotes are escaped below.
    bool has_double = memchr(str_data, '"', str_len) != nullptr;
    char quote = has_single && !has_double ? '"' : '\'';
    print->print_strn(print->data, &quote, 1);
    const uint8_t *top = str_data + str_len;
    for (const uint8_t *s = str_data; s < top;) {
        const uint8_t *next = s + 1;
        unichar c = *s;
        // A str is taken one code point at a time, so next moves past the whole sequence. Bytes
        // stay single and come out as \x escapes from 0x7f up.
        if (!is_bytes && c >= 0x80) {
            next = utf8_next_char(s);
            c = utf8_get_char(s);
        }
        // Only the quote chosen as the delimiter is escaped; the other kind goes out as it is.
        if (c == (unichar)quote || c == '\\') {
            char esc[2] = {'\\', (char)c};
            print->print_strn(print->data, esc, 2);
        } else if (c >= 0x20 && c < 0x7f) {
            print->print_strn(print->data, (const char *)s, 1);
        } else if (c == '\n') {
            ov_print_str(print, "\\n");
        } else if (c == '\r') {
            ov_print_str(print, "\\r");
        } else if (c == '\t') {
            ov_print_str(print, "\\t");
        } else if (is_bytes || c <= 0xa0 || c == 0xad) {
            // Covers the remaining control characters, 0x7f to 0xa0 and the soft hyphen 0xad, and
            // for bytes everything outside printable ASCII.
            ov_printf(print, "\\x%02x", (unsigned)c);
        } else if ((c >= 0x2000 && c <= 0x200f) || c == 0x2028 || c == 0x2029 || c == 0xffff) {
            // Characters that would not show, such as the special spaces and the line and
            // paragraph separators, are written as four hex digits.
            ov_printf(print, "\\u%04x", (unsigned)c);
        } else if (c == 0x1ffff) {
            ov_printf(print, "\\U%08x", (unsigned)c);
        } else {
            // Writes the whole encoded sequence unchanged, so 'é' appears as itself.
            print->print_strn(print->data, (const char *)s, (size_t)(next - s));
        }
        s = next;
    }
    print->print_strn(print->data, &quote, 1);
}

void ov_str_print_json(const ov_print_t *print, const uint8_t *str_data, size_t str_len) {
    print->print_strn(print->data, "\"", 1);
    // Going byte by byte is enough: the bytes of a multi-byte UTF-8 character are 0x80 or more, so
    // none can be taken for a quote, a backslash or a control character, and they pass through in
    // order.
    for (const uint8_t *s = str_data, *top = str_data + str_len; s < top; s++) {
        uint8_t c = *s;
        if (c == '"' || c == '\\') {
            char esc[2] = {'\\', (char)c};
            print->print_strn(print->data, esc, 2);
        } else if (c == '\n') {
            ov_print_str(print, "\\n");
        } else if (c == '\r') {
            ov_print_str(print, "\\r");
        } else if (c == '\t') {
            ov_print_str(print, "\\t");
        } else if (c < 0x20) {
            ov_printf(print, "\\u%04x", (unsigned)c);
        } else {
            print->print_strn(print->data, (const char *)s, 1);
        }
    }
    print->print_strn(print->data, "\"", 1);
}
