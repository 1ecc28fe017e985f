// Strings and bytes: records, interning, equality, hashing and printing.
#include "py/objstr.h"

#include <string.h>

#include "py/gc.h"
#include "py/ovprint.h"
#include "py/runtime.h"

namespace {

const uint8_t *str_data(ov_obj_t o, size_t *len) {
    if (ov_obj_is_qstr(o)) {
        return qstr_data(OV_OBJ_QSTR_VALUE(o), len);
    }
    ov_obj_str_t *s = (ov_obj_str_t *)OV_OBJ_TO_PTR(o);
    *len = s->len;
    return s->data;
}

size_t utf8_charlen(const uint8_t *s, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; i++) {
        if ((s[i] & 0xc0) != 0x80) {
            n++;
        }
    }
    return n;
}

void str_print(const ov_print_t *print, ov_obj_t o, ov_print_kind_t kind) {
    size_t len;
    const uint8_t *data = str_data(o, &len);
    bool is_bytes = ov_obj_is_type(o, &ov_type_bytes);
    if (kind == PRINT_RAW || (kind == PRINT_STR && !is_bytes)) {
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
    const uint8_t *data = str_data(self_in, &len);
    switch (op) {
        case OV_UNARY_OP_BOOL:
            return ov_obj_new_bool(len != 0);
        case OV_UNARY_OP_LEN:
            return OV_OBJ_NEW_SMALL_INT(ov_obj_is_type(self_in, &ov_type_bytes) ? len : utf8_charlen(data, len));
        case OV_UNARY_OP_HASH:
            if (ov_obj_is_qstr(self_in)) {
                return OV_OBJ_NEW_SMALL_INT(qstr_hash(OV_OBJ_QSTR_VALUE(self_in)));
            }
            return OV_OBJ_NEW_SMALL_INT(ov_obj_str_get_hash(self_in));
        default:
            return OV_OBJ_NULL;
    }
}

ov_obj_t str_binary_op(ov_binary_op_t op, ov_obj_t lhs, ov_obj_t rhs) {
    if (op == OV_BINARY_OP_EQUAL && ov_obj_get_type(lhs) == ov_obj_get_type(rhs)) {
        return ov_obj_new_bool(ov_obj_str_equal(lhs, rhs));
    }
    return OV_OBJ_NULL;
}

} // namespace

OV_DEFINE_CONST_OBJ_TYPE(ov_type_str, OV_QSTR_str, OV_TYPE_FLAG_JSON_PRINTABLE, print, str_print, unary_op,
                         str_unary_op, binary_op, str_binary_op);
OV_DEFINE_CONST_OBJ_TYPE(ov_type_bytes, OV_QSTR_bytes, OV_TYPE_FLAG_NONE, print, str_print, unary_op, str_unary_op,
                         binary_op, str_binary_op);

ov_obj_t ov_obj_new_str_copy(const ov_obj_type_t *type, const uint8_t *data, size_t len) {
    ov_obj_str_t *o = ov_obj_malloc(ov_obj_str_t, type);
    o->len = len;
    o->hash = 0;
    uint8_t *p = (uint8_t *)m_malloc_without_collect(len + 1);
    if (data) {
        memcpy(p, data, len);
    }
    p[len] = '\0';
    o->data = p;
    return OV_OBJ_FROM_PTR(o);
}

ov_obj_t ov_obj_new_str(const char *data, size_t len) {
    qstr q = qstr_find_strn(data, len);
    if (q != OV_QSTRnull) {
        return OV_OBJ_NEW_QSTR(q);
    }
    return ov_obj_new_str_copy(&ov_type_str, (const uint8_t *)data, len);
}

ov_obj_t ov_obj_new_str_via_qstr(const char *data, size_t len) { return OV_OBJ_NEW_QSTR(qstr_from_strn(data, len)); }

ov_obj_t ov_obj_new_bytes(const uint8_t *data, size_t len) { return ov_obj_new_str_copy(&ov_type_bytes, data, len); }

const char *ov_obj_str_get_data(ov_obj_t self_in, size_t *len) {
    if (ov_obj_is_qstr(self_in) || ov_obj_is_type(self_in, &ov_type_str) || ov_obj_is_type(self_in, &ov_type_bytes)) {
        return (const char *)str_data(self_in, len);
    }
    ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert '%q' object to %q implicitly"),
                            (qstr)ov_obj_get_type(self_in)->name, (qstr)OV_QSTR_str);
}

const char *ov_obj_str_get_str(ov_obj_t self_in) {
    size_t len;
    return ov_obj_str_get_data(self_in, &len);
}

qstr ov_obj_str_get_qstr(ov_obj_t self_in) {
    if (ov_obj_is_qstr(self_in)) {
        return OV_OBJ_QSTR_VALUE(self_in);
    }
    size_t len;
    const char *data = ov_obj_str_get_data(self_in, &len);
    return qstr_from_strn(data, len);
}

qstr ov_obj_str_intern_checked(ov_obj_t obj) {
    if (!ov_obj_is_str(obj)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert '%q' object to %q implicitly"),
                                (qstr)ov_obj_get_type(obj)->name, (qstr)OV_QSTR_str);
    }
    return ov_obj_str_get_qstr(obj);
}

bool ov_obj_str_equal(ov_obj_t s1, ov_obj_t s2) {
    if (ov_obj_is_qstr(s1) && ov_obj_is_qstr(s2)) {
        return s1 == s2;
    }
    size_t h1 = ov_obj_is_qstr(s1) ? qstr_hash(OV_OBJ_QSTR_VALUE(s1)) : ov_obj_str_get_hash(s1);
    size_t h2 = ov_obj_is_qstr(s2) ? qstr_hash(OV_OBJ_QSTR_VALUE(s2)) : ov_obj_str_get_hash(s2);
    if (h1 != h2) {
        return false;
    }
    size_t l1, l2;
    const uint8_t *d1 = str_data(s1, &l1);
    const uint8_t *d2 = str_data(s2, &l2);
    return l1 == l2 && memcmp(d1, d2, l1) == 0;
}

size_t ov_obj_str_get_hash(ov_obj_t self_in) {
    if (ov_obj_is_qstr(self_in)) {
        return qstr_hash(OV_OBJ_QSTR_VALUE(self_in));
    }
    ov_obj_str_t *s = (ov_obj_str_t *)OV_OBJ_TO_PTR(self_in);
    if (s->hash == 0) {
        s->hash = qstr_compute_hash(s->data, s->len);
    }
    return s->hash;
}

void ov_str_print_quoted(const ov_print_t *print, const uint8_t *str_data, size_t str_len, bool is_bytes) {
    // Single quotes unless the text has a single quote and no double quote.
    bool has_single = memchr(str_data, '\'', str_len) != nullptr;
    bool has_double = memchr(str_data, '"', str_len) != nullptr;
    char quote = has_single && !has_double ? '"' : '\'';
    ov_printf(print, "%c", quote);
    for (const uint8_t *s = str_data, *top = str_data + str_len; s < top; s++) {
        uint8_t c = *s;
        if (c == quote || c == '\\') {
            ov_printf(print, "\\%c", c);
        } else if (c >= 0x20 && c < 0x7f) {
            print->print_strn(print->data, (const char *)s, 1);
        } else if (c == '\n') {
            ov_print_str(print, "\\n");
        } else if (c == '\r') {
            ov_print_str(print, "\\r");
        } else if (c == '\t') {
            ov_print_str(print, "\\t");
        } else if (c >= 0x80 && !is_bytes) {
            print->print_strn(print->data, (const char *)s, 1);
        } else {
            ov_printf(print, "\\x%02x", c);
        }
    }
    ov_printf(print, "%c", quote);
}
