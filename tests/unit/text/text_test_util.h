// Helpers of the text tests: Python values described in C++ (as the
// generated tables write them), method calls by name, and results or
// exceptions as text.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "support/interp_fixture.h"

struct TextTest : Interp {
    TextTest() { heap_size = 96 * 1024; }
};

// A Python value to be made inside a running interpreter.
struct Val {
    enum Kind { NONE, BOOL, INT, FLOAT, STR, BYTES, TUPLE, LIST, DICT } kind = NONE;
    std::string text;
    long long i = 0;
    double f = 0;
    std::vector<Val> items;

    static Val none() { return Val{}; }
    static Val boolean(bool b) {
        Val v;
        v.kind = BOOL;
        v.i = b;
        return v;
    }
    static Val num(long long n) {
        Val v;
        v.kind = INT;
        v.i = n;
        return v;
    }
    static Val real(double x) {
        Val v;
        v.kind = FLOAT;
        v.f = x;
        return v;
    }
    static Val str(std::string s) {
        Val v;
        v.kind = STR;
        v.text = std::move(s);
        return v;
    }
    static Val bytes(std::string s) {
        Val v;
        v.kind = BYTES;
        v.text = std::move(s);
        return v;
    }
    static Val seq(Kind k, std::initializer_list<Val> items) {
        Val v;
        v.kind = k;
        v.items = items;
        return v;
    }
    static Val tuple(std::initializer_list<Val> items) { return seq(TUPLE, items); }
    static Val list(std::initializer_list<Val> items) { return seq(LIST, items); }
    // Keys and values alternating.
    static Val dict(std::initializer_list<Val> items) { return seq(DICT, items); }
};

inline ov_obj_t str_obj(const std::string &s) { return ov_obj_new_str(s.data(), s.size()); }
inline ov_obj_t bytes_obj(const std::string &s) { return ov_obj_new_bytes((const uint8_t *)s.data(), s.size()); }

// A few objects on the C stack, where the collector sees them (host
// containers such as std::vector live where it does not look).
struct Objs {
    ov_obj_t v[16] = {};
    size_t n = 0;
    void push(ov_obj_t o) {
        if (n < 16) {
            v[n++] = o;
        }
    }
};

inline ov_obj_t make(const Val &v) {
    switch (v.kind) {
        case Val::NONE:
            return ov_const_none;
        case Val::BOOL:
            return ov_obj_new_bool(v.i);
        case Val::INT:
            if (v.i >= INT32_MIN && v.i <= INT32_MAX) {
                return ov_obj_new_int((ov_int_t)v.i);
            }
            return ov_obj_new_int_from_ll(v.i);
        case Val::FLOAT:
            return ov_obj_new_float((ov_float_t)v.f);
        case Val::STR:
            return str_obj(v.text);
        case Val::BYTES:
            return bytes_obj(v.text);
        case Val::TUPLE:
        case Val::LIST: {
            Objs items;
            for (const Val &item : v.items) {
                items.push(make(item));
            }
            return v.kind == Val::TUPLE ? ov_obj_new_tuple(items.n, items.v) : ov_obj_new_list(items.n, items.v);
        }
        case Val::DICT: {
            ov_obj_t d = ov_obj_new_dict(v.items.size() / 2);
            for (size_t k = 0; k + 1 < v.items.size(); k += 2) {
                ov_obj_t key = make(v.items[k]);
                ov_obj_dict_store(d, key, make(v.items[k + 1]));
            }
            return d;
        }
    }
    return OV_OBJ_NULL;
}

typedef std::vector<std::pair<std::string, Val>> Kwargs;

// recv.name(*args, **kw); kw holds name and value objects alternating.
inline ov_obj_t call_method_n(ov_obj_t recv, const char *name, const ov_obj_t *args, size_t n_args,
                              const ov_obj_t *kw = nullptr, size_t n_kw = 0) {
    ov_obj_t block[2 + 16 + 16];
    ov_load_method(recv, qstr_from_str(name), block);
    for (size_t i = 0; i < n_args; i++) {
        block[2 + i] = args[i];
    }
    for (size_t i = 0; i < 2 * n_kw; i++) {
        block[2 + n_args + i] = kw[i];
    }
    return ov_call_method_n_kw(n_args, n_kw, block);
}

inline ov_obj_t call_method(ov_obj_t recv, const char *name, std::initializer_list<ov_obj_t> args) {
    return call_method_n(recv, name, args.begin(), args.size());
}

// A table case's arguments made into objects on the stack.
struct CallArgs {
    Objs pos;
    Objs kw;
    CallArgs(const std::vector<Val> &args, const Kwargs &kwargs) {
        for (const Val &a : args) {
            pos.push(make(a));
        }
        for (const auto &p : kwargs) {
            kw.push(OV_OBJ_NEW_QSTR(qstr_from_strn(p.first.data(), p.first.size())));
            kw.push(make(p.second));
        }
    }
    ov_obj_t call(ov_obj_t recv, const char *name) const {
        return call_method_n(recv, name, pos.v, pos.n, kw.v, kw.n / 2);
    }
};

// The repr of what f returns, or "!" and the exception text when it raises.
template <typename F>
std::string outcome(F f) {
    ov_obj_t result = OV_OBJ_NULL;
    ov_obj_t exc = catch_raise([&] { result = f(); });
    if (exc != OV_OBJ_NULL) {
        return "!" + exception_text(exc);
    }
    return print_to_string(result, PRINT_REPR);
}

// The bytes of a str or bytes result.
inline std::string data_of(ov_obj_t o) {
    size_t len;
    const char *d = ov_obj_str_get_data(o, &len);
    return std::string(d, len);
}

struct MethodCase {
    Val recv;
    std::string name;
    std::vector<Val> args;
    Kwargs kw;
    std::string expected;
};

struct ModuloCase {
    Val format;
    Val args;
    std::string expected;
};

struct FormatCase {
    std::string format;
    std::vector<Val> args;
    Kwargs kw;
    std::string expected;
};
