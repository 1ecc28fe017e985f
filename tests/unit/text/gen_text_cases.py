#!/usr/bin/python3
# Writes the text test tables (a C++ include): method calls on str and bytes,
# the % operator and str.format, each with the repr of its result as Python
# itself computes it. Only cases where this system agrees with Python belong
# here; the others are written by hand in the tests. Usage: gen_text_cases.py OUTPUT
import sys

# (receiver, method, positional arguments[, keyword arguments])
METHODS = [
    ("hello world", "find", ("o",)),
    ("hello world", "find", ("o", 5)),
    ("hello world", "find", ("o", 5, 7)),
    ("hello", "find", ("z",)),
    ("hello", "find", ("l", -2)),
    ("hello", "find", ("", 5)),
    ("hello", "find", ("", 6)),
    ("hello world", "rfind", ("o",)),
    ("hello world", "rfind", ("o", 0, 6)),
    ("hello", "rfind", ("",)),
    ("hello", "index", ("l",)),
    ("hello", "rindex", ("l",)),
    ("aaaa", "count", ("aa",)),
    ("abc", "count", ("",)),
    ("abc", "count", ("", 4)),
    ("abcabc", "count", ("bc", 1, 5)),
    ("abcabc", "count", ("c", -1)),
    (",", "join", (["a", "b", "c"],)),
    ("", "join", ([],)),
    ("-", "join", (("x",),)),
    ("ab", "join", ("xyz",)),
    ("a b  c ", "split", ()),
    (" a b c ", "split", (None, 1)),
    ("a,,b", "split", (",",)),
    ("a,b,c", "split", (",", 1)),
    ("a b c", "split", (), {"maxsplit": 1}),
    ("a--b--c", "split", (), {"sep": "--"}),
    ("", "split", ()),
    ("", "split", (",",)),
    ("   ", "split", ()),
    ("a,b,c", "rsplit", (",", 1)),
    ("a,b,c", "rsplit", (",",)),
    ("a b", "rsplit", ()),
    ("a,b,c", "rsplit", (",", 0)),
    ("a\r\nb\rc\n", "splitlines", ()),
    ("a\r\nb\rc\n", "splitlines", (True,)),
    ("a\r\nb", "splitlines", (), {"keepends": True}),
    ("", "splitlines", ()),
    ("a\n\nb", "splitlines", ()),
    ("hello", "startswith", ("he",)),
    ("hello", "startswith", (("x", "he"),)),
    ("hello", "startswith", ("l", 2)),
    ("hello", "startswith", ("", 6)),
    ("hello", "endswith", ("lo",)),
    ("hello", "endswith", ("l", 0, 4)),
    ("hello", "endswith", (("a", "b"),)),
    ("  hi  ", "strip", ()),
    ("xxhixx", "strip", ("x",)),
    ("  hi  ", "lstrip", ()),
    ("  hi  ", "rstrip", ()),
    ("abc", "strip", ("cba",)),
    ("\t\n\r\x0b\x0c hi", "lstrip", ()),
    ("ab", "replace", ("", "-")),
    ("ab", "replace", ("", "-", 2)),
    ("aaa", "replace", ("a", "b", 2)),
    ("aaa", "replace", ("a", "b", 0)),
    ("abc", "replace", ("x", "y")),
    ("abab", "replace", ("ab", "")),
    ("a", "replace", ("abc", "")),
    ("a=b=c", "partition", ("=",)),
    ("a=b=c", "rpartition", ("=",)),
    ("abc", "partition", ("x",)),
    ("abc", "rpartition", ("x",)),
    ("abc", "center", (6,)),
    ("abc", "center", (2,)),
    ("", "center", (4,)),
    ("Hello World 42", "lower", ()),
    ("Hello World 42", "upper", ()),
    (" \t\n", "isspace", ()),
    ("", "isspace", ()),
    ("abc", "isalpha", ()),
    ("ab1", "isalpha", ()),
    ("123", "isdigit", ()),
    ("", "isdigit", ()),
    ("", "isupper", ()),
    ("123", "isupper", ()),
    ("A1", "isupper", ()),
    ("Ab", "isupper", ()),
    ("a1", "islower", ()),
    ("aB", "islower", ()),
    ("abc", "encode", ()),
    ("abc", "encode", ("utf-8",)),
    ("a{}b{}", "format", (1, "x")),
    (b"hello", "find", (b"l",)),
    (b"hello", "rfind", (b"l",)),
    (b"hello", "count", (b"l",)),
    (b"abc", "count", (b"",)),
    (b"a,b", "split", (b",",)),
    (b" a b ", "split", ()),
    (b"  x ", "strip", ()),
    (b"xyx", "strip", (b"x",)),
    (b"\x01\xff", "hex", ()),
    (b"\x01\xff\x10", "hex", (":",)),
    (b"\x01\xff", "hex", (b"-",)),
    (b"", "hex", ()),
    (b"abc", "decode", ()),
    (b"ab", "replace", (b"", b"-")),
    (b"-", "join", ([b"a", b"b"],)),
    (b"abc", "upper", ()),
    (b"a\nb", "splitlines", ()),
    (b"abc", "partition", (b"b",)),
    (b"abc", "startswith", (b"ab",)),
    (b"abc", "endswith", ((b"x", b"bc"),)),
    (b"a1", "isalpha", ()),
    (b"ABC", "isupper", ()),
    (b"abc", "center", (5,)),
]

# (format, argument) for the % operator
MODULO = [
    ("%5d|%-5d|%05d|%+d", (42, 42, -42, 42)),
    ("%5.3d", 7),
    ("%-5.3d", 7),
    ("%#x", 255),
    ("%#X", 255),
    ("%#o", 8),
    ("%o", 8),
    ("%x", -255),
    ("%c", 65),
    ("%c", "x"),
    ("%c", 233),
    ("%3c|", 65),
    ("%d", 3.9),
    ("%d", -3.9),
    ("%i %u", (5, 6)),
    ("% d", 5),
    ("%+5d", 5),
    ("%*d", (5, 42)),
    ("%-*d|", (5, 42)),
    ("%.*s", (2, "abc")),
    ("%(a)s", {"a": 1}),
    ("%(a)s-%(b)03d", {"a": "x", "b": 2}),
    ("%s", {"a": 1}),
    ("%s %r", ("a", "a")),
    ("%r", "it's"),
    ("%10s|", "ab"),
    ("%-10s|", "ab"),
    ("%.2s", "abc"),
    ("%%", ()),
    ("100%%", ()),
    ("abc", ()),
    ("%s", (1,)),
    ("%s", [1, 2]),
    ("%s", None),
    ("%s", b"x"),
    ("%d", 2 ** 40),
    ("%x", -(2 ** 40)),
    ("%e", 1.5),
    ("%.2f", 3.14159),
    ("%g", 0.5),
    # Values that are not exact binary ties: ties round half up here.
    ("%5.1f", 2.26),
    ("%+.1e", 12.6),
    ("%010.3f", -2.5),
    (b"%s", b"x"),
    (b"%d|%5s", (5, b"ab")),
    (b"%c", 65),
]

# (format, positional arguments[, keyword arguments]) for str.format
FORMAT = [
    ("{} {}", (1, 2)),
    ("{:>6}", ("ab",)),
    ("{:*^7}", ("ab",)),
    ("{:^6}", ("ab",)),
    ("{:+}", (5,)),
    ("{:08.3f}", (-3.14159,)),
    ("{:x}", (255,)),
    ("{:#b}", (5,)),
    ("{:,}", (1234567,)),
    ("{:%}", (0.5,)),
    ("{:010,}", (1234,)),
    ("{:08,}", (1234,)),
    ("{:010_}", (1234,)),
    ("{:010_x}", (0x1234,)),
    ("{:_x}", (2 ** 40,)),
    ("{:,}", (2 ** 40,)),
    ("{:,}", (-(2 ** 40),)),
    ("{:020,}", (-(2 ** 40),)),
    ("{0}{1}{0}", ("a", "b")),
    ("{a}-{b}", (), {"a": 1, "b": 2}),
    ("{!r}", ("x",)),
    ("{!s:>4}", ("x",)),
    ("{!r:>5}", ("x",)),
    ("{0:{1}}", (3, 5)),
    ("{:>{}}", ("a", 3)),
    ("{:<5}|", (7,)),
    ("{:^5}|", (7,)),
    ("{:=+6}", (7,)),
    ("{: }", (7,)),
    ("{:-}", (-7,)),
    ("{:o}", (8,)),
    ("{:#o}", (8,)),
    ("{:X}", (255,)),
    ("{:#X}", (255,)),
    ("{:c}", (65,)),
    ("{:c}", (233,)),
    ("{:>3c}", (65,)),
    ("{:d}", (True,)),
    ("{}", (True,)),
    ("{:5}", (True,)),
    ("{{}}", ()),
    ("{{{}}}", (1,)),
    ("{:.2}", ("abc",)),
    ("{:10.2f}|", (2.5,)),
    ("{:e}", (1234.5,)),
    ("{:g}", (0.0001,)),
    ("{:.3e}", (-0.5,)),
    ("{:+.1f}", (0.25,)),
    ("{:E}", (1.5,)),
    ("{:5}|", (1.5,)),
    ("{:}", (5,)),
    ("{:b}", (-5,)),
    ("{:#x}", (-255,)),
    ("{:08b}", (5,)),
    ("{:#010x}", (255,)),
    ("{:+08d}", (-42,)),
    ("{: d}", (42,)),
    ("{:,d}", (-1234567,)),
    ("{:_b}", (255,)),
    ("{:n}", (1234,)),
    ("{:s}", ("ab",)),
    ("{:5s}|", ("ab",)),
    ("{:0>5}", ("ab",)),
    ("{:0<5}", (7,)),
    ("{:é^7}", ("ab",)),
    ("{:>4}", ("é",)),
    ("{:.1}", ("éa",)),
    ("{}", (b"x",)),
    ("{}", ([1, "a"],)),
    ("{}", (None,)),
]


def c_bytes(data):
    return '"' + "".join("\\%03o" % b if b < 32 or b > 126 or chr(b) in '"\\?' else chr(b) for b in data) + '"'


def c_str(text):
    if isinstance(text, str):
        text = text.encode("utf-8")
    return "std::string(%s, %d)" % (c_bytes(text), len(text))


def val(v):
    if v is None:
        return "Val::none()"
    if v is True or v is False:
        return "Val::boolean(%s)" % ("true" if v else "false")
    if isinstance(v, int):
        return "Val::num(%dLL)" % v
    if isinstance(v, float):
        return "Val::real(%r)" % v
    if isinstance(v, str):
        return "Val::str(%s)" % c_str(v)
    if isinstance(v, bytes):
        return "Val::bytes(%s)" % c_str(v)
    if isinstance(v, tuple):
        return "Val::tuple({%s})" % ", ".join(val(x) for x in v)
    if isinstance(v, list):
        return "Val::list({%s})" % ", ".join(val(x) for x in v)
    if isinstance(v, dict):
        return "Val::dict({%s})" % ", ".join(val(x) for kv in v.items() for x in kv)
    raise TypeError(v)


def kwargs(kw):
    return "{%s}" % ", ".join("{%s, %s}" % (c_str(k), val(v)) for k, v in kw.items())


def main():
    out = ["// Generated by gen_text_cases.py from Python's own results; do not edit.", ""]
    out.append("const MethodCase method_cases[] = {")
    for case in METHODS:
        recv, name, args = case[:3]
        kw = case[3] if len(case) > 3 else {}
        result = repr(getattr(recv, name)(*args, **kw))
        out.append("    {%s, %s, {%s}, %s, %s}," % (val(recv), c_str(name), ", ".join(val(a) for a in args),
                                                  kwargs(kw), c_str(result)))
    out.append("};")
    out.append("const ModuloCase modulo_cases[] = {")
    for fmt, arg in MODULO:
        out.append("    {%s, %s, %s}," % (val(fmt), val(arg), c_str(repr(fmt % arg))))
    out.append("};")
    out.append("const FormatCase format_cases[] = {")
    for case in FORMAT:
        fmt, args = case[:2]
        kw = case[2] if len(case) > 2 else {}
        result = repr(fmt.format(*args, **kw))
        out.append("    {%s, {%s}, %s, %s}," % (c_str(fmt), ", ".join(val(a) for a in args), kwargs(kw), c_str(result)))
    out.append("};")
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
