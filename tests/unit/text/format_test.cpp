// The % operator and str.format: tables against Python's results, this
// system's own rules and error messages, and format(value, format_spec).
#include <string>
#include <vector>

#include "py/objstr.h"
#include "text_test_util.h"

namespace {

#include "text_cases.inc"

TEST_F(TextTest, ModuloAgreesWithPython) {
    for (const ModuloCase &c : modulo_cases) {
        std::string got = outcome([&] {
            // Built inside the lambda, so an exception raised while making the arguments also
            // becomes part of the outcome.
            ov_obj_t args = make(c.args);
            return ov_binary_op(OV_BINARY_OP_MODULO, make(c.format), args);
        });
        // The streamed part is evaluated only when the check fails, so the objects are made a
        // second time only then.
        EXPECT_EQ(got, c.expected) << print_to_string(make(c.format)) << " % " << print_to_string(make(c.args));
    }
}

TEST_F(TextTest, FormatAgreesWithPython) {
    for (const FormatCase &c : format_cases) {
        std::string got = outcome([&] {
            CallArgs args(c.args, c.kw);
            return args.call(str_obj(c.format), "format");
        });
        EXPECT_EQ(got, c.expected) << c.format;
    }
}

ov_obj_t S(const char *s) { return str_obj(s); }
ov_obj_t I(ov_int_t i) { return OV_OBJ_NEW_SMALL_INT(i); }
ov_obj_t T(std::initializer_list<ov_obj_t> items) { return ov_obj_new_tuple(items.size(), items.begin()); }

// A tuple in args supplies one argument per item; another value counts as a single argument.
std::string mod(const char *fmt, ov_obj_t args) {
    return outcome([&] { return ov_binary_op(OV_BINARY_OP_MODULO, S(fmt), args); });
}

// f.format(*args, **kw); kw holds names and values alternating.
std::string fmt(const char *f, std::initializer_list<ov_obj_t> args, std::initializer_list<ov_obj_t> kw = {}) {
    // The last argument counts pairs, not entries: a name and a value are two entries and give 1.
    // Names and values must therefore come in twos.
    return outcome([&] { return call_method_n(S(f), "format", args.begin(), args.size(), kw.begin(), kw.size() / 2); });
}

TEST_F(TextTest, ModuloErrors) {
    EXPECT_EQ(mod("%s %s", T({I(1)})), "!TypeError: format string needs more arguments");
    // The star takes the 1 as the width, which leaves nothing for the d itself.
    EXPECT_EQ(mod("%*d", T({I(1)})), "!TypeError: format string needs more arguments");
    EXPECT_EQ(mod("%.*f", T({})), "!TypeError: format string needs more arguments");
    EXPECT_EQ(mod("%s", T({I(1), I(2)})), "!TypeError: format string didn't convert all arguments");
    // The bare 1 counts as one argument and the format uses none, so it is left over just as in
    // the tuple case above.
    EXPECT_EQ(mod("x", I(1)), "!TypeError: format string didn't convert all arguments");
    EXPECT_EQ(mod("%(a)s", I(1)), "!TypeError: format needs a dict");
    EXPECT_EQ(mod("%y", I(1)), "!ValueError: unsupported format character 'y' (0x79) at index 1");
    // The index is that of the offending character, not of the percent sign: a is 0, b is 1, % is
    // 2, the flag 3, the width 4 and y is 5.
    EXPECT_EQ(mod("ab%-5y", I(1)), "!ValueError: unsupported format character 'y' (0x79) at index 5");
    // The index counts characters and the character is whole, so the message is valid text.
    EXPECT_EQ(mod("\xc3\xa9%\xc3\xa9", I(1)),
              "!ValueError: unsupported format character '\xc3\xa9' (0xe9) at index 2");
    EXPECT_EQ(mod("%", T({})), "!ValueError: incomplete format");
    // The text ends after the width, before a conversion character is reached.
    EXPECT_EQ(mod("abc%5", I(1)), "!ValueError: incomplete format");
    ov_obj_t d = ov_obj_new_dict(1);
    ov_obj_dict_store(d, S("a"), I(1));
    // A real dict is passed so that the unclosed key is reported and not the lack of a dict.
    EXPECT_EQ(mod("%(a", d), "!ValueError: incomplete format key");
    // Only the exception type is compared: the exclamation mark and KeyError make up the 9
    // characters.
    EXPECT_EQ(mod("%(b)s", d).substr(0, 9), "!KeyError");
    EXPECT_EQ(mod("%c", S("ab")), "!TypeError: %c needs int or char");
    EXPECT_EQ(mod("%c", ov_const_none), "!TypeError: %c needs int or char");
    // One past 0x10ffff, the last Unicode code point. A bytes format has the smaller limit of one
    // byte, so 256 is the first value refused there.
    EXPECT_EQ(mod("%c", I(0x110000)), "!OverflowError: %c arg not in range(0x110000)");
    EXPECT_EQ(outcome([] { return ov_binary_op(OV_BINARY_OP_MODULO, bytes_obj("%c"), I(256)); }),
              "!OverflowError: %c arg not in range(256)");
    EXPECT_EQ(mod("%d", S("x")), "!TypeError: can't convert str to int");
}

TEST_F(TextTest, ModuloRulesOfThisSystem) {
    // Zero fill takes the precision into the width.
    EXPECT_EQ(mod("%05.3d", I(7)), "'00007'");
    // %c with a code point writes its UTF-8 form; with a one-character str, that character.
    EXPECT_EQ(mod("[%c]", I(0x20ac)), "'[\xe2\x82\xac]'");
    // The argument is two bytes but one character, so width 3 adds two spaces.
    EXPECT_EQ(mod("[%-3c]", S("\xc3\xa9")), "'[\xc3\xa9  ]'");
    // Width and precision count characters.
    EXPECT_EQ(mod("[%4s]", S("\xc3\xa9")), "'[   \xc3\xa9]'");
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter a is one.
    EXPECT_EQ(mod("[%.1s]", S("\xc3\xa9" "a")), "'[\xc3\xa9]'");
    // A bytes format with %s prints a bytes argument raw, other arguments as str does.
    EXPECT_EQ(outcome([] { return ov_binary_op(OV_BINARY_OP_MODULO, bytes_obj("%s|%s"), T({bytes_obj("x"), I(5)})); }),
              "b'x|5'");
}

TEST_F(TextTest, FormatErrors) {
    // The first field settles the numbering style for the whole format, and a later field of the
    // other style is refused, in either order.
    EXPECT_EQ(fmt("{0} {}", {I(1), I(2)}),
              "!ValueError: can't switch from manual field specification to automatic field numbering");
    EXPECT_EQ(fmt("{} {0}", {I(1)}),
              "!ValueError: can't switch from automatic field numbering to manual field specification");
    EXPECT_EQ(fmt("{:s}", {I(1)}), "!ValueError: unknown format code 's' for object of type 'int'");
    EXPECT_EQ(fmt("{:d}", {S("a")}), "!ValueError: unknown format code 'd' for object of type 'str'");
    EXPECT_EQ(fmt("{:x}", {ov_obj_new_float(1.5f)}), "!ValueError: unknown format code 'x' for object of type 'float'");
    EXPECT_EQ(fmt("{:=5}", {S("a")}), "!ValueError: '=' alignment not allowed in string format specifier");
    // The keyword a is supplied, so the error comes from the attribute access and not from a
    // missing name.
    EXPECT_EQ(fmt("{a.b}", {}, {OV_OBJ_NEW_QSTR(qstr_from_str("a")), I(1)}),
              "!NotImplementedError: attributes not supported");
    EXPECT_EQ(fmt("{0[1]}", {I(1)}), "!NotImplementedError: attributes not supported");
    EXPECT_EQ(fmt("{", {}), "!ValueError: unmatched '{' in format");
    EXPECT_EQ(fmt("{0", {I(1)}), "!ValueError: unmatched '{' in format");
    // The inner braces close each other as a nested width field, which leaves the outer field
    // open.
    EXPECT_EQ(fmt("{:>{}", {I(1)}), "!ValueError: unmatched '{' in format");
    EXPECT_EQ(fmt("a}b", {}), "!ValueError: unmatched '}' in format");
    EXPECT_EQ(fmt("{!x}", {I(1)}), "!ValueError: bad conversion specifier");
    // After the conversion letter only a colon or the closing brace can follow.
    EXPECT_EQ(fmt("{!rx}", {I(1)}), "!ValueError: expected ':' after format specifier");
    EXPECT_EQ(fmt("{:+s}", {S("a")}), "!ValueError: sign not allowed in string format specifier");
    EXPECT_EQ(fmt("{:+c}", {I(65)}), "!ValueError: sign not allowed with integer format specifier 'c'");
    EXPECT_EQ(fmt("{:q}", {I(1)}), "!ValueError: invalid format specifier");
    EXPECT_EQ(fmt("{:5.2.1}", {I(1)}), "!ValueError: invalid format specifier");
    EXPECT_EQ(fmt("{1}", {I(1)}), "!IndexError: tuple index out of range");
    // Automatic numbering asks for items 0 and 1, and only item 0 exists.
    EXPECT_EQ(fmt("{} {}", {I(1)}), "!IndexError: tuple index out of range");
    EXPECT_EQ(fmt("{x}", {}).substr(0, 9), "!KeyError");
    // None is refused once the spec has content; with an empty spec it prints as None, as
    // FormatOfSingleValues checks.
    EXPECT_EQ(fmt("{:>5}", {ov_const_none}), "!TypeError: can't convert 'NoneType' object to str implicitly");
    // Values below zero get the same range message as those above the limit.
    EXPECT_EQ(fmt("{:c}", {I(-1)}), "!OverflowError: %c arg not in range(0x110000)");
}

TEST_F(TextTest, FormatOfSingleValues) {
    auto f = [](ov_obj_t v, const char *format_spec) {
        return outcome([&] { return ov_obj_format_value(v, S(format_spec)); });
    };
    EXPECT_EQ(f(I(255), "#x"), "'0xff'");
    EXPECT_EQ(f(I(5), ""), "'5'");
    EXPECT_EQ(f(S("ab"), "^6"), "'  ab  '");
    EXPECT_EQ(f(ov_const_none, ""), "'None'");
    // The percent type multiplies by 100 and uses the default precision of six: 0.5 becomes
    // 50.000000.
    EXPECT_EQ(f(ov_obj_new_float(0.5f), "%"), "'50.000000%'");
    // The format_spec is not expanded again here: braces are ordinary fill characters.
    EXPECT_EQ(f(S("a"), "{^3"), "'{a{'");
}

} // namespace
