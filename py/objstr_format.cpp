// Text formatting of str and bytes: the % operator and the str.format
// mini-language, both writing through a sink into a buffer that becomes the
// result (of the format's own type).
#include <string.h>

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/ovprint.h"
#include "py/runtime.h"
#include "py/unicode.h"

namespace {

// A bool takes the integer path of both formatters: it is right-aligned by default and accepts
// codes such as d and x.
bool is_int_value(ov_obj_t o) { return ov_obj_is_int(o) || ov_obj_is_bool(o); }

// Characters, not bytes, count in the width and precision of str text: the
// width is widened by the bytes beyond one per character, the precision
// becomes the bytes of that many characters.
size_t char_prefix_bytes(const char *s, size_t len, size_t chars) {
    const uint8_t *p = (const uint8_t *)s;
    const uint8_t *top = p + len;
    // For "aéb" (4 bytes) and chars 2 the loop steps over 1 and then 2 bytes, giving 3. Text with
    // fewer characters than asked ends at top, so the full len comes back. The text must be valid
    // UTF-8 ending on a whole character, as a single step is not checked against top.
    while (chars > 0 && p < top) {
        p = utf8_next_char(p);
        chars--;
    }
    return (size_t)(p - (const uint8_t *)s);
}

// Shared by the % operator and the format mini-language for text. is_str chooses whether prec and
// width count characters or bytes; a negative prec means no cut.
int emit_text(const ov_print_t *print, const char *s, size_t len, bool is_str, int prec, int flags, unichar fill,
              int width) {
    // The cut comes before the widening below, which has to count the characters that are really
    // printed.
    if (prec >= 0) {
        size_t cut = is_str ? char_prefix_bytes(s, len, (size_t)prec) : (size_t)prec;
        if (cut < len) {
            len = cut;
        }
    }
    if (is_str) {
        // "é" is 2 bytes but 1 character, so width 5 becomes 6 and 4 fill characters are added, 5
        // characters in all. With width 0 the sum cannot exceed len, so nothing is padded.
        width += (int)(len - utf8_charlen((const uint8_t *)s, len));
    }
    return ov_print_strn(print, s, len, flags, fill, width);
}

// One character: the UTF-8 form of a code point for str results, one byte for
// bytes results.
void emit_char(const ov_print_t *print, ov_int_t value, bool is_bytes, int flags, int width) {
    if (is_bytes) {
        if (value < 0 || value > 0xff) {
            ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("%%c arg not in range(256)"));
        }
        char b = (char)value;
        ov_print_strn(print, &b, 1, flags, ' ', width);
        return;
    }
    if (value < 0 || value > 0x10ffff) {
        ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("%%c arg not in range(0x110000)"));
    }
    // Four bytes are enough for any code point up to 0x10ffff, which the check above has ensured.
    char enc[4];
    size_t n = utf8_encode((unichar)value, enc);
    // The same widening as in emit_text for a single character: 0x20ac takes 3 bytes, so width 5
    // is passed as 7 and 4 spaces are added.
    ov_print_strn(print, enc, n, flags, ' ', width + (int)n - 1);
}

// The printed form of a value in a temporary buffer.
void print_to_vstr(vstr_t *vstr, ov_obj_t value, ov_print_kind_t kind) {
    // The vstr is set up here, so callers pass an uninitialised one and own its buffer afterwards:
    // ov_obj_str_modulo clears it, while format_helper hands it on to become a str object.
    ov_print_t print;
    vstr_init_print(vstr, 16, &print);
    ov_obj_print_helper(&print, value, kind);
}

// A str format's text is valid UTF-8 by construction: its own text, cut
// only at ASCII bytes, the printed forms of values (str text, or ASCII),
// and whole characters; it is not checked again.
ov_obj_t result_of(bool is_bytes, vstr_t *vstr) {
    // The buffer passes to the new object, so callers must not clear or use the vstr after this.
    return ov_obj_new_text_from_valid_vstr(is_bytes ? &ov_type_bytes : &ov_type_str, vstr);
}

// ---- the % operator ----

[[noreturn]] void raise_more_args() {
    // Raised when a value is missing, and also when the number for a * width or precision is.
    ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("format string needs more arguments"));
}

// Covers both a lone % at the end of the format and a specifier that stops before its conversion
// letter, such as "%5".
[[noreturn]] void raise_incomplete() { ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("incomplete format")); }

} // namespace

// Scans the format once from left to right. Literal runs are copied to the buffer; each specifier
// is parsed in the order key, flags, width, precision, conversion letter, and its value is then
// printed into the same buffer. A tuple supplies its items, a dict supplies values by key, and
// anything else is one single value.
ov_obj_t ov_obj_str_modulo(ov_obj_t format, ov_obj_t args_in) {
    size_t fmt_len;
    const char *fmt = ov_obj_str_get_data(format, &fmt_len);
    bool is_bytes = !ov_obj_is_str(format) && ov_obj_is_type(format, &ov_type_bytes);
    const char *top = fmt + fmt_len;

    size_t n_args = 1;
    // A value that is not a tuple is treated as an array of one by pointing at the parameter
    // itself, so the code below needs no separate case for it.
    ov_obj_t *args = &args_in;
    ov_obj_t dict = OV_OBJ_NULL;
    if (ov_obj_is_type(args_in, &ov_type_tuple)) {
        ov_obj_tuple_get(args_in, &n_args, &args);
    } else if (ov_obj_is_dict_or_ordereddict(args_in)) {
        dict = args_in;
    }
    // Counts the arguments used so far, including those taken by *. It is compared with n_args
    // before a read from args, and once more at the end to find leftovers.
    size_t arg_i = 0;

    vstr_t vstr;
    ov_print_t print;
    VSTR_INIT_PRINT_FOR_TEXT(vstr, fmt_len + 16, print);
    for (const char *p = fmt; p < top;) {
        if (*p != '%') {
            const char *q = p;
            while (q < top && *q != '%') {
                q++;
            }
            vstr_add_strn(&vstr, p, (size_t)(q - p));
            p = q;
            continue;
        }
        if (++p >= top) {
            raise_incomplete();
        }
        // Only a % directly after the first one is an escape; "%5%" reaches the switch below and
        // is refused as an unsupported character.
        if (*p == '%') {
            vstr_add_byte(&vstr, '%');
            p++;
            continue;
        }
        ov_obj_t arg = OV_OBJ_NULL;
        // The key runs to the first ')', so it cannot contain one itself. A keyed specifier sets
        // arg here, which makes the code below skip the positional arguments and leave arg_i
        // alone.
        if (*p == '(') {
            if (dict == OV_OBJ_NULL) {
                ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("format needs a dict"));
            }
            const char *key = ++p;
            while (p < top && *p != ')') {
                p++;
            }
            if (p >= top) {
                ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("incomplete format key"));
            }
            arg = ov_obj_dict_get(dict, ov_obj_new_str(key, (size_t)(p - key)));
            p++;
        }
        int flags = 0;
        unichar fill = ' ';
        // Flags may come in any order and may repeat. Since 0 is taken as a flag here, the width
        // starts at the first digit from 1 to 9: "%-05d" gives two flags and width 5.
        for (; p < top; p++) {
            if (*p == ' ') {
                flags |= PF_FLAG_SPACE_SIGN;
            } else if (*p == '#') {
                flags |= PF_FLAG_SHOW_PREFIX;
            } else if (*p == '+') {
                flags |= PF_FLAG_SHOW_SIGN;
            } else if (*p == '-') {
                flags |= PF_FLAG_LEFT_ADJUST;
            } else if (*p == '0') {
                flags |= PF_FLAG_PAD_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        int width = 0;
        if (p < top && *p == '*') {
            if (arg_i >= n_args) {
                raise_more_args();
            }
            // The width is taken before the value, so "%*d" % (5, 42) prints 42 in 5 columns. A
            // negative width asks for left alignment: -5 acts like "-5" written in the format.
            width = (int)ov_obj_get_int(args[arg_i++]);
            if (width < 0) {
                flags |= PF_FLAG_LEFT_ADJUST;
                width = -width;
            }
            p++;
        } else {
            while (p < top && *p >= '0' && *p <= '9') {
                width = width * 10 + (*p++ - '0');
            }
        }
        // -1 stands for no precision given, which emit_text reads as no cut. A bare "." means 0,
        // and a negative number from * is raised to 0, so that it is not mistaken for this mark.
        int prec = -1;
        if (p < top && *p == '.') {
            p++;
            if (p < top && *p == '*') {
                if (arg_i >= n_args) {
                    raise_more_args();
                }
                prec = (int)ov_obj_get_int(args[arg_i++]);
                if (prec < 0) {
                    prec = 0;
                }
                p++;
            } else {
                prec = 0;
                while (p < top && *p >= '0' && *p <= '9') {
                    prec = prec * 10 + (*p++ - '0');
                }
            }
        }
        // This has to come before *p is read as the conversion letter. It also comes before an
        // argument is taken, so "%5" % () reports an incomplete format and not a missing argument.
        if (p >= top) {
            raise_incomplete();
        }
        if (arg == OV_OBJ_NULL) {
            if (dict != OV_OBJ_NULL) {
                arg = dict; // "%s" % {...} prints the dict itself
                // The dict counts as a single positional value: a second specifier without a key
                // finds arg_i at 1 and raises.
                if (arg_i++ >= 1) {
                    raise_more_args();
                }
            } else {
                if (arg_i >= n_args) {
                    raise_more_args();
                }
                arg = args[arg_i++];
            }
        }
        // Zeros to the right would change how a number reads: 42 under "%-05d" has to come out as
        // 42 and three spaces, not as 42000.
        if (flags & PF_FLAG_LEFT_ADJUST) {
            fill = ' ';
        }
        char conv = *p;
        switch (conv) {
            case 'c': {
                ov_obj_t a = arg;
                size_t len;
                if (ov_obj_is_str(a) || ov_obj_is_type(a, &ov_type_bytes)) {
                    const char *s = ov_obj_str_get_data(a, &len);
                    // One character: a code point of a str, a byte of a bytes.
                    bool one = ov_obj_is_str(a) ? len > 0 && utf8_charlen((const uint8_t *)s, len) == 1 : len == 1;
                    if (!one) {
                        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("%%c needs int or char"));
                    }
                    // The fill is a plain space even with the 0 flag, and -1 drops any precision,
                    // so the one character cannot be cut away.
                    emit_text(&print, s, len, ov_obj_is_str(a), -1, flags, ' ', width);
                } else if (is_int_value(a)) {
                    emit_char(&print, ov_obj_get_int(a), is_bytes, flags, width);
                } else {
                    ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("%%c needs int or char"));
                }
                break;
            }
            case 'd':
            case 'i':
            case 'u':
                // Only these decimal conversions turn a float into an integer first; the octal and
                // hex cases below pass their argument on unchanged.
                if (ov_obj_is_float(arg)) {
                    arg = ov_obj_new_int_from_float(ov_obj_float_get(arg));
                }
                ov_print_ov_int(&print, arg, 10, 'a', flags, fill, width, prec);
                break;
            case 'o':
                ov_print_ov_int(&print, arg, 8, 'a', flags | PF_FLAG_SHOW_OCTAL_LETTER, fill, width, prec);
                break;
            case 'x':
            case 'X':
                ov_print_ov_int(&print, arg, 16, conv == 'x' ? 'a' : 'A', flags, fill, width, prec);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                ov_print_float(&print, ov_obj_get_float(arg), conv, flags, fill, width, prec);
                break;
            case 's':
            case 'r': {
                // The value is printed to a temporary buffer first, because its length must be
                // known before it can be cut and padded: "%5.2s" % "abc" is cut to "ab" and then
                // gets three spaces in front.
                vstr_t text;
                ov_obj_t a = arg;
                if (conv == 's' && is_bytes && ov_obj_is_type(a, &ov_type_bytes)) {
                    print_to_vstr(&text, a, PRINT_RAW);
                } else {
                    print_to_vstr(&text, a, conv == 's' ? PRINT_STR : PRINT_REPR);
                }
                emit_text(&print, text.buf, text.len, !is_bytes, prec, flags, ' ', width);
                vstr_clear(&text);
                break;
            }
            default: {
                // The whole character, so the message stays valid text.
                unichar c = (uint8_t)conv;
                // In a str format a byte from 0x80 up starts a longer character, as p stands on a
                // character boundary here; a bytes format reports the single byte.
                if (!is_bytes && c >= 0x80) {
                    c = utf8_get_char((const uint8_t *)p);
                }
                size_t index = (size_t)(p - fmt);
                if (!is_bytes) {
                    // For str the index counts characters: in "é%y" the y is at byte 3, and the 3
                    // bytes before it hold 2 characters, so index 2 is reported.
                    index = utf8_charlen((const uint8_t *)fmt, index);
                }
                ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("unsupported format character '%c' (0x%x) at index %d"),
                                         (int)c, (unsigned)c, (int)index);
            }
        }
        p++;
    }
    // Unused dict entries are allowed, but leftover positional values are not. "abc" % 5 raises,
    // since the single value counts as one argument, while an empty tuple passes.
    if (dict == OV_OBJ_NULL && arg_i < n_args) {
        ov_raise_TypeError(OV_COMPRESSED_ROM_TEXT("format string didn't convert all arguments"));
    }
    return result_of(is_bytes, &vstr);
}

// ---- the format mini-language ----

namespace {

// An int given with one of these codes leaves the integer branch and is printed as a float. The
// code n is not listed, so integers keep their integer form with it.
constexpr char float_types[] = "eEfFgG%";

// All four are ASCII, and no byte of a longer UTF-8 character is, so testing a single byte is
// enough.
bool is_align(uint8_t c) { return c == '<' || c == '>' || c == '=' || c == '^'; }

[[noreturn]] void raise_unknown_code(unichar type, ov_obj_t value) {
    ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("unknown format code '%c' for object of type '%q'"), (int)type,
                             (qstr)ov_obj_get_type(value)->name);
}

// Formats one value by an expanded format_spec
// [[fill]align][sign][#][0][width][separator][.precision][type].
void format_by_format_spec(const ov_print_t *print, ov_obj_t value, const char *format_spec, size_t format_spec_len) {
    // The spec is read once from left to right, and each part is optional. What was found is
    // gathered in flags, fill, width and prec, then the value's kind selects the integer, float or
    // text output at the end.
    const uint8_t *p = (const uint8_t *)format_spec;
    const uint8_t *top = p + format_spec_len;
    bool is_number = is_int_value(value) || ov_obj_is_float(value);

    // In fill and align, 0 means not given; the 0 option and the defaults below fill in only what
    // is still 0.
    unichar fill = 0;
    uint8_t align = 0;
    if (p < top) {
        // The second character is tested first, so that an alignment character can also serve as
        // the fill: "<<5" means fill '<', align '<' and width 5. Stepping by character lets a fill
        // outside ASCII work too.
        const uint8_t *second = utf8_next_char(p);
        if (second < top && is_align(*second)) {
            fill = utf8_get_char(p);
            align = *second;
            p = second + 1;
        } else if (is_align(*p)) {
            align = *p++;
        }
    }
    uint8_t sign = 0;
    if (p < top && (*p == '+' || *p == '-' || *p == ' ')) {
        sign = *p++;
    }
    int flags = 0;
    if (p < top && *p == '#') {
        flags |= PF_FLAG_SHOW_PREFIX;
        p++;
    }
    // For a number "05" means fill '0' with padding after the sign, so -42 becomes -0042. An
    // explicit align or fill is kept: ">05" stays right-aligned. Text gets only the fill, so "ab"
    // becomes ab000.
    if (p < top && *p == '0') {
        if (!align && is_number) {
            align = '=';
        }
        if (!fill) {
            fill = '0';
        }
        p++;
    }
    int width = 0;
    while (p < top && *p >= '0' && *p <= '9') {
        width = width * 10 + (*p++ - '0');
    }
    if (p < top && (*p == ',' || *p == '_')) {
        // The separator character itself travels in the upper bits of flags. The text and
        // character outputs mask it off, as they have no digits to group.
        flags |= (int)((unsigned)*p << PF_FLAG_SEP_POS);
        p++;
    }
    int prec = -1;
    if (p < top && *p == '.') {
        p++;
        prec = 0;
        while (p < top && *p >= '0' && *p <= '9') {
            prec = prec * 10 + (*p++ - '0');
        }
    }
    unichar type = 0;
    // strchr also finds the terminating NUL of its list, so a zero byte in the spec must be
    // excluded first or it would be consumed as a type code.
    if (p < top && *p != 0 && *p < 0x80 && strchr("bcdeEfFgGnosxX%", *p)) {
        type = *p++;
    }
    // Any text left over means that a part was unknown or out of order, such as the y in "5y".
    if (p < top) {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("invalid format specifier"));
    }
    // The defaults wait until the whole spec is read, because the 0 option has to see whether a
    // fill or an alignment was written.
    if (!fill) {
        fill = ' ';
    }
    if (!align) {
        align = is_number ? '>' : '<';
    }
    // '>' sets no flag, as right alignment is what remains when none of these three is set. A '-'
    // sign likewise sets none below, but it still counts as a sign for the check on s and c.
    if (align == '=') {
        flags |= PF_FLAG_PAD_AFTER_SIGN;
    } else if (align == '^') {
        flags |= PF_FLAG_CENTER_ADJUST;
    } else if (align == '<') {
        flags |= PF_FLAG_LEFT_ADJUST;
    }
    if (sign == '+') {
        flags |= PF_FLAG_SHOW_SIGN;
    } else if (sign == ' ') {
        flags |= PF_FLAG_SPACE_SIGN;
    }
    if (sign) {
        if (type == 's') {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("sign not allowed in string format specifier"));
        }
        if (type == 'c') {
            ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("sign not allowed with integer format specifier 'c'"));
        }
    }

    // The test for type keeps a missing code, 0, from matching the end of float_types in strchr.
    // Without it, an int with no code would be printed as a float.
    if (is_int_value(value) && !(type && strchr(float_types, (int)type))) {
        int base = 10;
        int base_char = 'a';
        switch (type) {
            case 0:
            case 'd':
            case 'n':
                break;
            case 'x':
                base = 16;
                break;
            case 'X':
                base = 16;
                base_char = 'A';
                break;
            case 'b':
                base = 2;
                break;
            case 'o':
                base = 8;
                flags |= PF_FLAG_SHOW_OCTAL_LETTER;
                break;
            case 'c': {
                // The character of the code point, UTF-8 encoded.
                ov_int_t v = ov_obj_get_int(value);
                if (v < 0 || v > 0x10ffff) {
                    ov_raise_OverflowError_varg(OV_COMPRESSED_ROM_TEXT("%%c arg not in range(0x110000)"));
                }
                char enc[4];
                size_t n = utf8_encode((unichar)v, enc);
                ov_print_strn(print, enc, n, flags & ~PF_FLAG_SEP_MASK, fill, width + (int)n - 1);
                return;
            }
            // Of the codes the parser accepts, only s gets this far: an integer is not formatted
            // as text unless it was converted first.
            default:
                raise_unknown_code(type, value);
        }
        ov_print_ov_int(print, value, base, base_char, flags, fill, width, 0);
        return;
    }

    if (is_number) {
        // Reached by floats and by integers with a float code, so 3 with ".2f" is converted here
        // and printed as 3.00.
        ov_float_t f = ov_obj_get_float(value);
        char fmt = (char)type;
        switch (type) {
            // No code uses the g form plus a flag that an explicit g or n does not set, so the two
            // can print differently.
            case 0:
                fmt = 'g';
                flags |= PF_FLAG_ALWAYS_DECIMAL;
                break;
            case 'n':
                fmt = 'g';
                break;
            case '%':
                fmt = 'f';
                // 0.25 is printed as 25 in the f form, and the flag leaves the percent sign to the
                // printer.
                f *= 100.0f;
                flags |= PF_FLAG_ADD_PERCENT;
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                break;
            default:
                raise_unknown_code(type, value);
        }
        ov_print_float(print, f, fmt, flags, fill, width, prec);
        return;
    }

    // The 0 option sets '=' for numbers only, so here it was written out in the spec.
    if (align == '=') {
        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("'=' alignment not allowed in string format specifier"));
    }
    if (type && type != 's') {
        raise_unknown_code(type, value);
    }
    bool value_is_str = ov_obj_is_str(value);
    // Other objects, such as a list, are refused here; in format_helper a conversion like !s turns
    // them into a str first.
    if (!value_is_str && !ov_obj_is_type(value, &ov_type_bytes)) {
        ov_raise_TypeError_varg(OV_COMPRESSED_ROM_TEXT("can't convert '%q' object to %q implicitly"),
                                (qstr)ov_obj_get_type(value)->name, (qstr)OV_QSTR_str);
    }
    size_t len;
    const char *s = ov_obj_str_get_data(value, &len);
    emit_text(print, s, len, value_is_str, prec, flags & ~PF_FLAG_SEP_MASK, fill, width);
}

[[noreturn]] void raise_unmatched(char c) {
    ov_raise_ValueError_varg(OV_COMPRESSED_ROM_TEXT("unmatched '%c' in format"), (int)c);
}

// Expands the format text [str, top) into print. *arg_i is the next automatic
// index, or -1 once a field was numbered by hand. args[0] is the format.
void format_helper(const ov_print_t *print, const char *str, const char *top, int *arg_i, size_t n_args,
                   const ov_obj_t *args, ov_map_t *kwargs) {
    // Literal text goes straight to the sink. Each field is first split into name, conversion and
    // spec, then its argument is found, and only then is the spec expanded and applied. A nested
    // spec runs through this same function with a sink of its own.
    while (str < top) {
        if (*str == '}') {
            if (str + 1 < top && str[1] == '}') {
                print->print_strn(print->data, "}", 1);
                str += 2;
                continue;
            }
            raise_unmatched('}');
        }
        if (*str != '{') {
            const char *q = str;
            // The run stops at either brace, so a lone '}' in the text comes back to the check at
            // the top of the loop.
            while (q < top && *q != '{' && *q != '}') {
                q++;
            }
            print->print_strn(print->data, str, (size_t)(q - str));
            str = q;
            continue;
        }
        if (++str >= top) {
            raise_unmatched('{');
        }
        if (*str == '{') {
            print->print_strn(print->data, "{", 1);
            str++;
            continue;
        }

        // {name!conversion:format_spec}
        const char *name = str;
        while (str < top && *str != '!' && *str != ':' && *str != '}') {
            str++;
        }
        const char *name_end = str;
        char conversion = 0;
        if (str < top && *str == '!') {
            if (++str >= top) {
                raise_unmatched('{');
            }
            if (*str != 'r' && *str != 's') {
                ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("bad conversion specifier"));
            }
            conversion = *str++;
            if (str >= top) {
                raise_unmatched('{');
            }
            if (*str != ':' && *str != '}') {
                ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("expected ':' after format specifier"));
            }
        }
        // Stays null when the field has no colon, which later selects the direct print without
        // width or alignment.
        const char *format_spec = nullptr;
        const char *format_spec_end = nullptr;
        if (str < top && *str == ':') {
            format_spec = ++str;
            // Depth 1 stands for the field's own opening brace. In "{0:{1}}" the inner braces
            // raise it to 2 and lower it to 1, and the last brace brings it to 0, which leaves
            // "{1}" as the spec.
            int depth = 1;
            while (str < top) {
                if (*str == '{') {
                    depth++;
                } else if (*str == '}' && --depth == 0) {
                    break;
                }
                str++;
            }
            format_spec_end = str;
        }
        if (str >= top) {
            raise_unmatched('{');
        }
        str++; // the closing brace

        // The argument.
        ov_obj_t value;
        size_t name_len = (size_t)(name_end - name);
        // Checked before the name is used, so "{a.b}" raises here and is not looked up as a
        // keyword called "a.b".
        if (memchr(name, '.', name_len) || memchr(name, '[', name_len)) {
            ov_raise_NotImplementedError(OV_COMPRESSED_ROM_TEXT("attributes not supported"));
        }
        if (name_len == 0 || (*name >= '0' && *name <= '9')) {
            size_t index;
            if (name_len == 0) {
                // *arg_i is 0 before any numbered or automatic field, positive after automatic
                // ones and -1 after a numbered one. So "{}{0}" and "{0}{}" both raise, while
                // fields with keyword names leave it alone and mix with either style.
                if (*arg_i < 0) {
                    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT(
                        "can't switch from manual field specification to automatic field numbering"));
                }
                index = (size_t)(*arg_i)++;
            } else {
                if (*arg_i > 0) {
                    ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT(
                        "can't switch from automatic field numbering to manual field specification"));
                }
                *arg_i = -1;
                index = 0;
                for (const char *d = name; d < name_end; d++) {
                    if (*d < '0' || *d > '9') {
                        ov_raise_ValueError(OV_COMPRESSED_ROM_TEXT("invalid format specifier"));
                    }
                    index = index * 10 + (size_t)(*d - '0');
                }
            }
            // The offset of 1 skips the format in args[0]. "{} {}".format(5) has n_args 2, so its
            // second field, index 1, raises.
            if (index + 1 >= n_args) {
                ov_raise_IndexError_varg(OV_COMPRESSED_ROM_TEXT("%q index out of range"), (qstr)OV_QSTR_tuple);
            }
            value = args[index + 1];
        } else {
            ov_obj_t key = ov_obj_new_str(name, name_len);
            ov_map_elem_t *elem = kwargs ? ov_map_lookup(kwargs, key, OV_MAP_LOOKUP) : nullptr;
            if (!elem) {
                ov_raise_type_arg(&ov_type_KeyError, key);
            }
            value = elem->value;
        }

        if (format_spec == nullptr) {
            // Printed straight into the result.
            ov_obj_print_helper(print, value, conversion == 'r' ? PRINT_REPR : PRINT_STR);
            continue;
        }
        // The conversion comes before the spec, so the spec sees a str: 42 with "{!s:5}" is
        // left-aligned as text. The new object takes over the buffer, so text is not cleared here.
        if (conversion) {
            vstr_t text;
            print_to_vstr(&text, value, conversion == 'r' ? PRINT_REPR : PRINT_STR);
            value = ov_obj_new_str_from_vstr(&text);
        }

        // The format_spec may itself hold fields: {0:{1}}; without any it is
        // used as it stands.
        size_t spec_len = (size_t)(format_spec_end - format_spec);
        bool nested = memchr(format_spec, '{', spec_len) != nullptr;
        vstr_t format_spec_text;
        if (nested) {
            // Each level of nested braces is one more recursive call, so the depth depends on the
            // format text and the stack is checked before going down.
            ov_cstack_check();
            ov_print_t format_spec_print;
            vstr_init_print(&format_spec_text, 16, &format_spec_print);
            // The counter is shared with the outer field, whose value is already taken:
            // "{:{}}".format(42, 5) uses index 0 for the value and index 1 for the width.
            format_helper(&format_spec_print, format_spec, format_spec_end, arg_i, n_args, args, kwargs);
            format_spec = format_spec_text.buf;
            spec_len = format_spec_text.len;
        }
        format_by_format_spec(print, value, format_spec, spec_len);
        // The spec points into this buffer, so it can be released only after the value has been
        // formatted.
        if (nested) {
            vstr_clear(&format_spec_text);
        }
    }
}

} // namespace

ov_obj_t ov_obj_str_format(size_t n_args, const ov_obj_t *args, ov_map_t *kwargs) {
    size_t len;
    const char *fmt = ov_obj_str_get_data(args[0], &len);
    bool is_bytes = ov_obj_is_type(args[0], &ov_type_bytes);
    vstr_t vstr;
    ov_print_t print;
    VSTR_INIT_PRINT_FOR_TEXT(vstr, len + 16, print);
    // Starts in the undecided state, in which the first field may be either automatic or numbered.
    int arg_i = 0;
    format_helper(&print, fmt, fmt + len, &arg_i, n_args, args, kwargs);
    return result_of(is_bytes, &vstr);
}

ov_obj_t ov_obj_format_value(ov_obj_t value, ov_obj_t format_spec) {
    size_t len;
    const char *s = ov_obj_str_get_data(format_spec, &len);
    vstr_t vstr;
    ov_print_t print;
    VSTR_INIT_PRINT_FOR_TEXT(vstr, 16, print);
    // An empty spec prints an object of any type in its str form. Otherwise the spec is applied as
    // it stands, without expanding fields in braces, and only numbers, str and bytes are accepted.
    if (len == 0) {
        ov_obj_print_helper(&print, value, PRINT_STR);
    } else {
        format_by_format_spec(&print, value, s, len);
    }
    // This constructor checks the UTF-8, unlike result_of: a bytes value is written as its raw
    // data, which need not be valid text.
    return ov_obj_new_str_from_vstr(&vstr);
}
