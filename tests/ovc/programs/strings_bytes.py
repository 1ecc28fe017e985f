# str and bytes constants: short and long strings, non-ASCII text, escapes
# and NUL characters, bytes, nested constant tuples of strings, identity of
# interned strings, f-strings
short = "abc"
long_text = "a string that is much longer than ten bytes"
very_long = "x" * 3 + """Line one
line two with 'quotes' and "doubles" and a tab\there
""" + "é" * 300
print(short, len(long_text), len(very_long), very_long[-3:], very_long.count("é"))
print("naïve café ☕ 𝄞", "\x00nul\x00", len("\x00nul\x00"), "\u00e9" == "é")
print(b"bytes", b"\x00\xff\x80", len(b"\x00" * 5), b"", b"" == bytes(), b"ab" + b"cd")
words = ("alpha", "beta", "only_in_this_tuple", ("nested", b"raw", ""), ())
print(words, words[0] is "alpha", words[3][0] == "nested", len(words[4]))
key = "only_in_this_tuple"
print(words[2] == key, {"k": 1, "another key of some length": 2})
name, value, width = "pi", 3.14159, 10
print(f"{name}={value:.3f}", f"[{name:>{width}}]", f"{value!r} {'nested ' + name}", f"{{literal}}")
print(f"{1 + 2}{'x' * 3}{[i for i in range(3)]}", f"{long_text[:6]!s:*^12}")
