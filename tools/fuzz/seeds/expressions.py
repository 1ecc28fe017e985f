x = [i * j for i in range(3) for j in range(i) if i != j]
y = {k: v for k, v in zip(a, b)}
z = {s for s in "abc"}
g = (n for n in nums)
w = [(m := n) for n in nums]
s = a[1:2], a[::3], a[:], a[1:2:3], a[..., None]
t = (1, 2.5, 3j, "str", b"bytes", None, True, False, ...)
u = 1 if x else 2
v = not x, -x, +x, ~x, x ** -y, x // y % z @ w
f"{x!r:>{width}} {y=} {{literal}} {f'{nested}'}"
r"raw\n" rb"raw bytes" u"unicode" "\u1234\U0001F600\x41\101\N"
n = 0x1F + 0o17 + 0b101 + 1_000 + 1e10 + .5 + 1.
OrderedDict({"a": 1, "b": 2})
