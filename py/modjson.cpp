// The json module: values written by the print machinery's JSON kind, and a
// single-pass reader that keeps its open containers on a list instead of
// the machine stack.
#include <string.h>

#include "py/argcheck.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/unicode.h"

namespace {

// ---- writing ----

void json_print(const ov_print_t *print, ov_obj_t obj, ov_obj_t separators) {
    ov_print_ext_t ext = {*print, ", ", ": "};
    if (separators != ov_const_none) {
        ov_obj_t *items;
        ov_obj_get_array_fixed_n(separators, 2, &items);
        ext.item_separator = ov_obj_str_get_str(items[0]);
        ext.key_separator = ov_obj_str_get_str(items[1]);
    }
    ov_obj_print_helper(&ext.base, obj, PRINT_JSON);
}

const ov_arg_t dump_args[] = {
    {OV_QSTR_obj, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    {OV_QSTR_stream, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
    {OV_QSTR_separators, OV_ARG_KW_ONLY | OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
};

ov_obj_t json_dump(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    ov_arg_val_t args[3];
    ov_arg_parse_all(n_args, pos_args, kw_args, 3, dump_args, args);
    ov_obj_t stream = args[1].u_obj;
    ov_get_stream_raise(stream, OV_STREAM_OP_WRITE);
    ov_print_t print = {OV_OBJ_TO_PTR(stream), ov_stream_write_adaptor};
    json_print(&print, args[0].u_obj, args[2].u_obj);
    return ov_const_none;
}
OV_DEFINE_CONST_FUN_OBJ_KW(json_dump_obj, 0, json_dump);

ov_obj_t json_dumps(size_t n_args, const ov_obj_t *pos_args, ov_map_t *kw_args) {
    static const ov_arg_t allowed[] = {
        {OV_QSTR_obj, OV_ARG_REQUIRED | OV_ARG_OBJ, {.u_obj = OV_OBJ_NULL}},
        {OV_QSTR_separators, OV_ARG_KW_ONLY | OV_ARG_OBJ, {.u_rom_obj = ov_const_none}},
    };
    ov_arg_val_t args[2];
    ov_arg_parse_all(n_args, pos_args, kw_args, 2, allowed, args);
    vstr_t vstr;
    ov_print_t print;
    vstr_init_print(&vstr, 8, &print);
    json_print(&print, args[0].u_obj, args[1].u_obj);
    return ov_obj_new_str_from_vstr(&vstr);
}
OV_DEFINE_CONST_FUN_OBJ_KW(json_dumps_obj, 0, json_dumps);

// ---- reading ----

[[noreturn]] void syntax_error() { ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("syntax error in JSON")); }

constexpr int byte_pending = -1; // the current byte is yet to be read
constexpr size_t chunk_size = 64;

// Where the bytes come from: a buffer (loads), a stream's read operation,
// or an object's readinto method filling a 64-byte chunk.
struct json_reader_t {
    const uint8_t *p;
    const uint8_t *end;
    ov_obj_t stream;
    const ov_stream_p_t *proto;
    ov_obj_t readinto[3]; // method, self, chunk (a bytearray)
    int cur;
};

// The next input byte, 0 at the end of the input.
int read_byte(json_reader_t *r) {
    if (r->p < r->end) {
        return *r->p++;
    }
    if (r->proto != nullptr) {
        uint8_t b;
        int errcode;
        ov_uint_t n = r->proto->read(r->stream, &b, 1, &errcode);
        if (n == OV_STREAM_ERROR) {
            ov_raise_OSError(errcode);
        }
        if (n > 1) {
            ov_raise_OSError(OV_STREAM_EINVAL); // more than was asked for
        }
        return n == 0 ? 0 : b;
    }
    if (r->readinto[0] != OV_OBJ_NULL) {
        ov_obj_t got = ov_call_method_n_kw(1, 0, r->readinto);
        if (got == ov_const_none) {
            ov_raise_OSError(OV_STREAM_EAGAIN);
        }
        ov_int_t n = ov_obj_get_int(got);
        // The method may have resized the chunk: its storage is fetched
        // anew, and the count, the method's word, must lie within it.
        ov_obj_array_t *chunk = (ov_obj_array_t *)OV_OBJ_TO_PTR(r->readinto[2]);
        if (n < 0 || (size_t)n > chunk->len) {
            ov_raise_OSError(OV_STREAM_EINVAL);
        }
        if (n == 0) {
            r->readinto[0] = OV_OBJ_NULL;
            return 0;
        }
        r->p = (const uint8_t *)chunk->items;
        r->end = r->p + n;
        return *r->p++;
    }
    return 0;
}

int cur_byte(json_reader_t *r) {
    if (r->cur == byte_pending) {
        r->cur = read_byte(r);
    }
    return r->cur;
}

int next_byte(json_reader_t *r) {
    r->cur = read_byte(r);
    return r->cur;
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_number_char(int c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c |= 0x20;
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The four hex digits after "\u".
unichar read_hex4(json_reader_t *r) {
    unichar v = 0;
    for (int i = 0; i < 4; i++) {
        int d = hex_value(read_byte(r));
        if (d < 0) {
            syntax_error();
        }
        v = v << 4 | (unichar)d;
    }
    return v;
}

// A string whose opening quote is the current byte. Surrogate escapes pair
// up into one code point; a lone one, or bytes that are not UTF-8, are
// refused, so the str is always valid.
ov_obj_t read_string(json_reader_t *r, vstr_t *vstr) {
    vstr_reset(vstr);
    for (;;) {
        int c = read_byte(r);
        if (c == 0) {
            syntax_error();
        }
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            c = read_byte(r);
            switch (c) {
                case 0:
                    syntax_error();
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'u': {
                    unichar u = read_hex4(r);
                    if (u >= 0xdc00 && u <= 0xdfff) {
                        syntax_error(); // a low surrogate with no high one before it
                    }
                    if (u >= 0xd800 && u <= 0xdbff) {
                        if (read_byte(r) != '\\' || read_byte(r) != 'u') {
                            syntax_error();
                        }
                        unichar low = read_hex4(r);
                        if (low < 0xdc00 || low > 0xdfff) {
                            syntax_error();
                        }
                        u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
                    }
                    char utf8[4];
                    vstr_add_strn(vstr, utf8, utf8_encode(u, utf8));
                    continue;
                }
                default:
                    break; // any other escaped character stands for itself
            }
        }
        vstr_add_byte(vstr, (uint8_t)c);
    }
    if (!utf8_check_strict((const uint8_t *)vstr->buf, vstr->len)) {
        syntax_error();
    }
    return ov_obj_new_str(vstr->buf, vstr->len);
}

// The rest of a literal whose first letter is the current byte.
void expect_word(json_reader_t *r, const char *rest) {
    for (; *rest; rest++) {
        if (read_byte(r) != *rest) {
            syntax_error();
        }
    }
}

// Reads one value. With `whole`, only whitespace may follow it.
ov_obj_t json_read(json_reader_t *r, bool whole) {
    vstr_t vstr;
    vstr_init(&vstr, 8);
    ov_obj_t stack = ov_obj_new_list(0, nullptr); // the enclosing containers
    ov_obj_t container = OV_OBJ_NULL;
    bool in_dict = false;
    ov_obj_t key = OV_OBJ_NULL;
    ov_obj_t result = OV_OBJ_NULL;
    for (;;) {
        ov_obj_t value;
        bool opened = false;
        int c = cur_byte(r);
        switch (c) {
            case 0:
                syntax_error();
            case ' ':
            case '\t':
            case '\n':
            case '\r':
            case ',':
            case ':':
                // Separators are skipped, not checked.
                next_byte(r);
                continue;
            case '"':
                value = read_string(r, &vstr);
                r->cur = byte_pending;
                break;
            case 't':
                expect_word(r, "rue");
                value = ov_const_true;
                r->cur = byte_pending;
                break;
            case 'f':
                expect_word(r, "alse");
                value = ov_const_false;
                r->cur = byte_pending;
                break;
            case 'n':
                expect_word(r, "ull");
                value = ov_const_none;
                r->cur = byte_pending;
                break;
            case '[':
            case '{':
                value = c == '[' ? ov_obj_new_list(0, nullptr) : ov_obj_new_dict(0);
                opened = true;
                r->cur = byte_pending;
                break;
            case ']':
            case '}': {
                // Closes the current container, whatever its kind.
                if (container == OV_OBJ_NULL) {
                    syntax_error();
                }
                r->cur = byte_pending;
                size_t depth;
                ov_obj_t *items;
                ov_obj_list_get(stack, &depth, &items);
                if (depth == 0) {
                    result = container;
                    goto done;
                }
                // The outer container's value was stored when this one
                // opened, so it has no pending key.
                container = items[depth - 1];
                ov_obj_list_set_len(stack, depth - 1);
                in_dict = ov_obj_is_type(container, &ov_type_dict);
                key = OV_OBJ_NULL;
                continue;
            }
            default:
                if (c != '-' && !(c >= '0' && c <= '9')) {
                    syntax_error();
                }
                {
                    vstr_reset(&vstr);
                    bool is_float = false;
                    while (is_number_char(c)) {
                        is_float |= c == '.' || c == 'e' || c == 'E';
                        vstr_add_byte(&vstr, (uint8_t)c);
                        c = next_byte(r);
                    }
                    value = is_float ? ov_parse_num_decimal(vstr.buf, vstr.len, false, false, nullptr)
                                     : ov_parse_num_integer(vstr.buf, vstr.len, 10, nullptr);
                }
                break;
        }
        // Placing the value.
        if (container == OV_OBJ_NULL) {
            if (!opened) {
                result = value;
                goto done;
            }
        } else if (!in_dict) {
            ov_obj_list_append(container, value);
        } else if (key == OV_OBJ_NULL) {
            if (opened) {
                syntax_error(); // containers cannot be keys
            }
            key = value;
        } else {
            ov_obj_dict_store(container, key, value);
            key = OV_OBJ_NULL;
        }
        if (opened) {
            if (container != OV_OBJ_NULL) {
                ov_obj_list_append(stack, container);
            }
            container = value;
            in_dict = c == '{';
            key = OV_OBJ_NULL;
        }
    }
done:
    vstr_clear(&vstr);
    if (whole) {
        int c = cur_byte(r);
        while (is_space(c)) {
            c = next_byte(r);
        }
        if (c != 0) {
            syntax_error();
        }
    }
    return result;
}

ov_obj_t json_load(ov_obj_t stream) {
    json_reader_t r = {};
    r.cur = byte_pending;
    const ov_stream_p_t *proto = ov_get_stream(stream);
    if (proto != nullptr && proto->read != nullptr) {
        r.stream = stream;
        r.proto = proto;
    } else {
        ov_load_method(stream, OV_QSTR_readinto, r.readinto);
        r.readinto[2] = ov_obj_new_bytearray_of_zeros(chunk_size);
    }
    return json_read(&r, false);
}
OV_DEFINE_CONST_FUN_OBJ_1(json_load_obj, json_load);

ov_obj_t json_loads(ov_obj_t data) {
    ov_buffer_info_t info;
    ov_get_buffer(data, &info, OV_BUFFER_READ | OV_BUFFER_RAISE_IF_UNSUPPORTED);
    json_reader_t r = {};
    r.p = (const uint8_t *)info.buf;
    r.end = r.p + info.len;
    r.cur = byte_pending;
    return json_read(&r, true);
}
OV_DEFINE_CONST_FUN_OBJ_1(json_loads_obj, json_loads);

const ov_map_elem_t json_module_globals_table[] = {
    {OV_ROM_QSTR(OV_QSTR___name__), OV_ROM_QSTR(OV_QSTR_json)},
    {OV_ROM_QSTR(OV_QSTR_dump), OV_ROM_PTR(&json_dump_obj)},
    {OV_ROM_QSTR(OV_QSTR_dumps), OV_ROM_PTR(&json_dumps_obj)},
    {OV_ROM_QSTR(OV_QSTR_load), OV_ROM_PTR(&json_load_obj)},
    {OV_ROM_QSTR(OV_QSTR_loads), OV_ROM_PTR(&json_loads_obj)},
};
OV_DEFINE_CONST_DICT(json_module_globals, json_module_globals_table);

} // namespace

const ov_obj_module_t ov_module_json = {{&ov_type_module}, (ov_obj_dict_t *)&json_module_globals};
