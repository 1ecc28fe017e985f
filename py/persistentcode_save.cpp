// The .ovc writer: a compiled module's string table, object table and tree of
// code units, in the order and encoding the loader reads. Built only into the
// host's cross compiler (kept out of the firmware by py/py.cmake).
#include "py/persistentcode_save.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "py/gc.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/parsenum.h"
#include "py/persistentcode.h"
#include "py/unicode.h"
#include "py/vstr.h"

namespace {

struct writer_t {
    const ov_print_t *print;
    ov_ovc_save_result_t result;
    ov_obj_t culprit;
};

// The first error is kept; writing goes on into the discarded output.
void fail(writer_t *w, ov_ovc_save_result_t result, ov_obj_t culprit) {
    if (w->result == OV_OVC_SAVE_OK) {
        w->result = result;
        w->culprit = culprit;
    }
}

void put_bytes(writer_t *w, const void *data, size_t len) {
    if (len > 0) {
        w->print->print_strn(w->print->data, (const char *)data, len);
    }
}

void put_byte(writer_t *w, uint8_t b) { put_bytes(w, &b, 1); }

void put_uint(writer_t *w, size_t v) {
    uint8_t buf[5];
    put_bytes(w, buf, ov_encode_uint(buf, v));
}

// A string entry: a static-pool string by number, any other inline.
void put_qstr(writer_t *w, qstr q) {
    if (q < OV_QSTRnumber_of_static) {
        put_uint(w, ((size_t)q << 1) | 1);
        return;
    }
    size_t len;
    const uint8_t *data = qstr_data(q, &len);
    if (!utf8_check(data, len)) {
        fail(w, OV_OVC_SAVE_NAME_NOT_UTF8, OV_OBJ_NEW_QSTR(q));
    }
    put_uint(w, len << 1);
    put_bytes(w, data, len);
    put_byte(w, 0);
}

// Text entries: kind, length, the bytes, and for str and bytes a zero byte.
void put_text(writer_t *w, uint8_t kind, const void *data, size_t len, bool zero) {
    put_byte(w, kind);
    put_uint(w, len);
    put_bytes(w, data, len);
    if (zero) {
        put_byte(w, 0);
    }
}

void put_obj(writer_t *w, ov_obj_t o) {
    if (o == ov_const_none) {
        put_byte(w, OV_OVC_OBJ_NONE);
    } else if (o == ov_const_false) {
        put_byte(w, OV_OVC_OBJ_FALSE);
    } else if (o == ov_const_true) {
        put_byte(w, OV_OVC_OBJ_TRUE);
    } else if (o == ov_const_ellipsis) {
        put_byte(w, OV_OVC_OBJ_ELLIPSIS);
    } else if (ov_obj_is_str(o)) {
        size_t len;
        const char *data = ov_obj_str_get_data(o, &len);
        if (!utf8_check((const uint8_t *)data, len)) {
            fail(w, OV_OVC_SAVE_UNSUPPORTED_CONSTANT, o);
        }
        put_text(w, OV_OVC_OBJ_STR, data, len, true);
    } else if (ov_obj_is_type(o, &ov_type_bytes)) {
        size_t len;
        const char *data = ov_obj_str_get_data(o, &len);
        put_text(w, OV_OVC_OBJ_BYTES, data, len, true);
    } else if (ov_obj_is_int(o)) {
        vstr_t text;
        ov_print_t print;
        vstr_init_print(&text, 16, &print);
        ov_print_ov_int(&print, o, 10, 'a', 0, ' ', 0, 0);
        put_text(w, OV_OVC_OBJ_INT, text.buf, text.len, false);
        vstr_clear(&text);
    } else if (ov_obj_is_float(o) || ov_obj_is_type(o, &ov_type_complex)) {
        char buf[32];
        size_t len = 0;
        if (!ov_ovc_float_text(o, buf, &len)) {
            fail(w, OV_OVC_SAVE_INEXACT_FLOAT, o);
        }
        put_text(w, ov_obj_is_float(o) ? OV_OVC_OBJ_FLOAT : OV_OVC_OBJ_COMPLEX, buf, len, false);
    } else if (ov_obj_is_type(o, &ov_type_tuple)) {
        size_t n;
        ov_obj_t *items;
        ov_obj_tuple_get(o, &n, &items);
        put_byte(w, OV_OVC_OBJ_TUPLE);
        put_uint(w, n);
        for (size_t i = 0; i < n; i++) {
            put_obj(w, items[i]);
        }
    } else {
        fail(w, OV_OVC_SAVE_UNSUPPORTED_CONSTANT, o);
        put_byte(w, OV_OVC_OBJ_NONE);
    }
}

// A code unit, then its children in the order of the parent's operands.
void put_raw_code(writer_t *w, const ov_raw_code_t *rc) {
    size_t flags = rc->n_children > 0 ? ov_ovc_has_children : 0;
    put_uint(w, (rc->fun_data_len << ov_ovc_len_shift) | flags | ov_ovc_kind_bytecode);
    put_bytes(w, rc->fun_data, rc->fun_data_len);
    if (rc->n_children > 0) {
        put_uint(w, rc->n_children);
        for (size_t i = 0; i < rc->n_children; i++) {
            put_raw_code(w, rc->children[i]);
        }
    }
}

// The interned strings that constant tuples hold, in order of appearance,
// that the string table lacks.
struct extra_qstrs_t {
    const qstr_short_t *table;
    size_t n_table;
    qstr_short_t *extra;
    size_t n_extra;
    size_t alloc;
};

bool has_qstr(const qstr_short_t *list, size_t n, qstr q) {
    for (size_t i = 0; i < n; i++) {
        if (list[i] == q) {
            return true;
        }
    }
    return false;
}

void collect_tuple_qstrs(extra_qstrs_t *x, ov_obj_t o, bool in_tuple) {
    if (in_tuple && ov_obj_is_qstr(o)) {
        qstr q = OV_OBJ_QSTR_VALUE(o);
        if (!has_qstr(x->table, x->n_table, q) && !has_qstr(x->extra, x->n_extra, q)) {
            if (x->n_extra == x->alloc) {
                size_t alloc = x->alloc * 2 + 8;
                x->extra = m_renew(qstr_short_t, x->extra, x->alloc, alloc);
                x->alloc = alloc;
            }
            x->extra[x->n_extra++] = (qstr_short_t)q;
        }
    } else if (ov_obj_is_type(o, &ov_type_tuple)) {
        size_t n;
        ov_obj_t *items;
        ov_obj_tuple_get(o, &n, &items);
        for (size_t i = 0; i < n; i++) {
            collect_tuple_qstrs(x, items[i], true);
        }
    }
}

bool same_float_bits(ov_float_t a, ov_float_t b) { return memcmp(&a, &b, sizeof(a)) == 0; }

// Whether text reads back, through the reader the loader uses, as value.
bool reads_back(ov_obj_t value, const char *text, size_t len, bool imag) {
    ov_obj_t back = ov_parse_num_decimal(text, len, imag, false, nullptr);
    if (!imag) {
        return back == value;
    }
    ov_float_t real, im, back_real, back_im;
    ov_obj_complex_get(value, &real, &im);
    ov_obj_complex_get(back, &back_real, &back_im);
    return same_float_bits(real, back_real) && same_float_bits(im, back_im);
}

} // namespace

bool ov_ovc_float_text(ov_obj_t value, char *buf, size_t *len) {
    bool imag = !ov_obj_is_float(value);
    ov_float_t f;
    if (imag) {
        // A file holds imaginary numbers only; their real part is +0.
        ov_float_t real;
        ov_obj_complex_get(value, &real, &f);
    } else {
        f = ov_obj_float_get(value);
    }
    // The nearest decimal of 1 to 17 significant digits: 17 name any
    // double, so any float, exactly.
    for (int prec = 1; prec <= 17; prec++) {
        int n = snprintf(buf, 30, "%.*g", prec, (double)f);
        if (n <= 0 || n >= 30) {
            return false;
        }
        if (imag) {
            buf[n++] = 'j';
        }
        buf[n] = 0;
        if (reads_back(value, buf, (size_t)n, imag)) {
            *len = (size_t)n;
            return true;
        }
    }
    // The reader rounds more than once on the way (the mantissa to a float,
    // then the product with a power of five), so near the ends of the range
    // and for a few values elsewhere the nearest decimal reads as a
    // neighbour. Another mantissa or exponent that reads as the value is
    // looked for around it: M e D with M of 8 to 10 digits (a mantissa of 10
    // digits is itself rounded to 24 bits, so hundreds of them read alike).
    if (f == 0 || !isfinite(f)) {
        return false;
    }
    double mag = fabs((double)f);
    int d0 = (int)floor(log10(mag)) - 9;
    for (int dd = 0; dd <= 6; dd++) {
        int d = d0 + ((dd & 1) ? (dd + 1) / 2 : -(dd / 2));
        double m0 = floor(mag / pow(10.0, d) + 0.5);
        for (int k = 0; k <= 2048; k++) {
            double m = m0 + ((k & 1) ? (k + 1) / 2 : -(k / 2));
            if (m < 1e7 || m > 4294967279.0) {
                continue; // the reader keeps at most 32 bits of mantissa
            }
            int n = snprintf(buf, 30, "%s%.0fe%d%s", signbit(f) ? "-" : "", m, d, imag ? "j" : "");
            if (n > 0 && n < 30 && reads_back(value, buf, (size_t)n, imag)) {
                *len = (size_t)n;
                return true;
            }
        }
    }
    return false;
}

ov_ovc_save_result_t ov_raw_code_save(const ov_compiled_module_t *cm, const ov_print_t *print, ov_obj_t *culprit) {
    writer_t w = {print, OV_OVC_SAVE_OK, OV_OBJ_NULL};
    const ov_module_constants_t *consts = &cm->context->constants;

    extra_qstrs_t extra = {consts->qstr_table, cm->n_qstr, nullptr, 0, 0};
    for (size_t i = 0; i < cm->n_obj; i++) {
        collect_tuple_qstrs(&extra, consts->obj_table[i], false);
    }

    const uint8_t header[4] = {ov_ovc_magic, ov_ovc_version, 0, ov_ovc_small_int_bits};
    put_bytes(&w, header, sizeof(header));
    put_uint(&w, cm->n_qstr + extra.n_extra);
    put_uint(&w, cm->n_obj);
    for (size_t i = 0; i < cm->n_qstr; i++) {
        put_qstr(&w, consts->qstr_table[i]);
    }
    for (size_t i = 0; i < extra.n_extra; i++) {
        put_qstr(&w, extra.extra[i]);
    }
    for (size_t i = 0; i < cm->n_obj; i++) {
        put_obj(&w, consts->obj_table[i]);
    }
    put_raw_code(&w, cm->rc);
    m_del(qstr_short_t, extra.extra, extra.alloc);
    *culprit = w.culprit;
    return w.result;
}
