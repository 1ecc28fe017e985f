# msgpack: the encodings written, every format read, extension types,
# handlers, and inputs whose counts, nesting or text cannot be trusted.
import io
import msgpack

def show(v):
    if isinstance(v, msgpack.ExtType):
        return "ExtType(%d, %r)" % (v.code, v.data)
    return repr(v)

def attempt(f, *args, **kw):
    try:
        print(show(f(*args, **kw)))
    except Exception as e:
        print(type(e).__name__, e)

def packed(obj, **kw):
    s = io.BytesIO()
    msgpack.pack(obj, s, **kw)
    return s.getvalue().hex()

def unpacked(data, **kw):
    if isinstance(data, str):
        data = bytes.fromhex(data)
    return msgpack.unpack(io.BytesIO(data), **kw)

for v in (0, 127, -1, -31, -32, -128, -129, 128, 32767, -32768, 32768, 2**30 - 1, -1073741823 - 1, 1.5, -0.0,
          None, False, True, "", "é", "x" * 31, "x" * 32, b"", b"\x00\x01", bytearray(3), memoryview(b"mv"),
          [], (1, 2), [[1], [2, [3]]], {}, {"a": 1, 2: [None]}, msgpack.ExtType(1, b"a"),
          msgpack.ExtType(2, b"ab"), msgpack.ExtType(3, b"abcd"), msgpack.ExtType(4, b"8" * 8),
          msgpack.ExtType(5, b"s" * 16), msgpack.ExtType(6, b"abc"), msgpack.ExtType(7, b"")):
    print(show(v), packed(v))
print(packed("x" * 40)[:8], len(packed("x" * 300)) // 2, packed("y" * 300)[:6])
print(packed(list(range(16)))[:6], packed({i: i for i in range(16)})[:6])
print(packed(bytes(256))[:6], packed(msgpack.ExtType(9, bytes(256)))[:10])
attempt(packed, 2**40)
attempt(packed, 2**40, default=lambda o: str(o))
attempt(packed, {1, 2}, default=lambda o: sorted(o))
attempt(packed, 1, default=5)
attempt(packed, 1, default=print)

def outer():
    tag = "seen"
    def handler(o):
        return [tag, str(o)]
    return handler
print(packed(2**35, default=outer()))

class Packer:
    def as_list(self, o):
        return list(o)
print(packed({3}, default=Packer().as_list))
# The default handler's result is packed without the handler again.
attempt(packed, 2**40, default=lambda o: o)

for h in ("00", "7f", "e0", "ff", "c0", "c2", "c3", "cc80", "cdffff", "ceffffffff", "cfffffffffffffffff",
          "d0ff", "d18000", "d280000000", "d38000000000000000", "ca3fc00000", "cb3ff8000000000000",
          "a3616263", "d903616263", "da0003616263", "db00000003616263", "c40100", "c5000100", "c600000001ff",
          "9201029103", "dc0002c0c2", "dd00000001c3", "82a161019102039100a162c0", "de0001a17801",
          "df0000000101c0", "d40161", "d5026162", "d603", "c70309616263", "c8000109ff", "c900000000ff",
          "d7fe0102030405060708"):
    attempt(unpacked, h + "00" * 0)
print(unpacked("d603" + "01020304"), unpacked("920102", use_list=False), unpacked("9291019102", use_list=False))
print(unpacked("d50561ff", ext_hook=lambda code, data: (code, data)))
e = unpacked("c70109ab")
print(type(e).__name__, e.code, e.data)
attempt(unpacked, "c1")
attempt(unpacked, "")
attempt(unpacked, "92")
attempt(unpacked, "a5616263")
attempt(unpacked, "cd01")
attempt(unpacked, "81c0", ext_hook=3)
attempt(unpacked, "9190", use_list=True)

# Counts from the input reserve nothing: a header claiming 2^32 - 1
# entries ends at the end of the data.
attempt(unpacked, "ddffffffff01")
attempt(unpacked, "dfffffffff0102")
attempt(unpacked, "c6ffffffff00")
attempt(unpacked, "dbffffffff41")
attempt(unpacked, "c9ffffffff0100")
# Nesting deeper than the stack allows is refused before the stack runs out.
attempt(unpacked, b"\x91" * 20000)
attempt(unpacked, b"\x81\xc0" * 20000)
print(len(str(unpacked("91" * 50 + "c0"))))
deep = [1]
for i in range(2000):
    deep = [deep]
attempt(packed, deep)
# Text that is not UTF-8 is refused.
for h in ("a1ff", "a2c328", "a3eda080", "a2c080", "a4f4908080", "a2e282"):
    attempt(unpacked, h)
print(unpacked("a4f09d849e") == "\U0001d11e")

x = msgpack.ExtType(5, b"data")
print(x.code, x.data)
x.code = 127
x.data = b"other"
print(x.code, x.data)
try:
    x.code = 128
except AttributeError as err:
    print("AttributeError", err)
print(x.code)
attempt(msgpack.ExtType, 128, b"")
attempt(msgpack.ExtType, -1, b"")
print(msgpack.ExtType(code=3, data=b"kw").code)

# The stream must read or write, and its errors come through.
attempt(msgpack.pack, 1, object())
attempt(msgpack.unpack, object())
s = io.BytesIO(b"\x01\x02")
print(msgpack.unpack(s), msgpack.unpack(s))
attempt(msgpack.unpack, s)
# -(2**30) made by negating a big integer is the smallest small integer, and packs as the literal does
print(packed(-2**30) == packed(-1073741823 - 1), packed(-(1 << 30)), packed(~(2**30 - 1)))

# A default handler that changes the dict being packed: refused, never a map
# whose header announces more pairs than follow.
for change in ("clear", "swap"):
    d = {i: object() for i in range(20)}

    def changing(o):
        if change == "clear":
            d.clear()
        elif 0 in d:
            del d[0]
            d[100] = 0
        return 1

    attempt(packed, d, default=changing)
