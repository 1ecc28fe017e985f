# strings and bytes: methods, formatting and conversions
s = "Hello, Board"
print(s.lower(), s.upper(), s.split(", "), s.replace("o", "0"), s.find("Board"), s[7:], s[-5:-1])
print(" pad ".strip(), "x".join(["a", "b", "c"]), "a,b,,c".split(","), "line1\nline2".splitlines())
print(s.startswith("Hell"), s.endswith("d"), "42".isdigit(), "ab".isalpha(), " ".isspace(), s.count("o"))
print("%d %s %r %5.2f|%-4d|%x" % (7, "str", "repr", 3.14159, 3, 255))
print("{} {!r} {:>6} {:<4}| {:^7} {:08.3f} {:,}".format(1, "q", "right", "l", "mid", 2.5, 1234567))
name = "tazmel"
print(f"name={name} len={len(name)} {name!r:>10}")
print(str(123), str(-4.5), repr("quote's"), int("  12 "), str(b"bytes"))
b = b"\x00\x01AB"
print(b, len(b), b[2], b[1:], b.hex(), bytes([65, 66]), bytes(3), "é".encode(), b"\xc3\xa9".decode())
print("é" * 3, len("añb"), "añb"[1], ord("ñ"), chr(241), "ñ" in "añb")
print("abc" < "abd", "B" < "a", "x" * 0 == "", "".join([]) == "")
print(" ".join(str(i) for i in range(5)), ",".join(map(str, [1, 2])))
try:
    "a" + 1
except TypeError:
    print("TypeError")
try:
    "abc".index("z")
except ValueError as e:
    print("ValueError")
# str() of integers at the edges of the small range and beyond, and of bools.
print([str(v) for v in [0, 7, -7, 10, -10, 123456, -2**30, 2**30 - 1, 2**30, -2**30 - 1, True, False]])
# Line ends after runs of every length up to 9, of each kind.
text = "".join("x" * (i % 10) + ("\n", "\r", "\r\n")[i % 3] for i in range(40)) + "tail"
print([len(l) for l in text.splitlines()], [l[-2:] for l in text.splitlines(True)])
