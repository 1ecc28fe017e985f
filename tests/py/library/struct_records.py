# struct: sizes, packing, unpacking, buffer checks, and counts too large
# for any buffer.
import struct

def attempt(f, *args):
    try:
        print(repr(f(*args)))
    except Exception as e:
        print(type(e).__name__, e)

print(struct.__name__)
for fmt in ("bi", "<bi", "3s", "@hq", ">q", "!hH", "2x3h", "", "0i", "<5sxi", "lL"):
    print(fmt, struct.calcsize(fmt))
attempt(struct.calcsize, "=i")
attempt(struct.calcsize, "z")
attempt(struct.calcsize, "3")
print(struct.calcsize("2000000000x"), struct.calcsize("2147483647s"), struct.calcsize("<536870911i"))

print(struct.pack("2s", b"abc"), struct.pack("4s", b"ab"), struct.pack("<3sh", "xy", -2))
print(struct.pack(">e", 1.0), struct.pack("<hHbB", -2, 65535, -128, 255))
print(struct.pack("@bi", 1, 2), struct.pack("<bi", 1, 2), struct.pack(">iI", -1, 2**32 - 1))
print(struct.pack("<qQ", -2**63, 2**64 - 1), struct.pack(">d", 0.5), struct.pack("<f", -2.0))
attempt(struct.pack, "hh", 1)
attempt(struct.pack, "h", 1, 2)
attempt(struct.pack, "<b", 128)
attempt(struct.pack, "<H", -1)

print(struct.unpack("<hH", b"\xff\xff\xff\xff"), struct.unpack(">3sb", b"abc\x80"))
print(struct.unpack("@bi", struct.pack("@bi", -5, 7)), struct.unpack("<2xh", b"\x00\x00\x05\x00"))
print(struct.unpack("<qQ", b"\xff" * 16), struct.unpack(">e", b"\x3c\x00"))
attempt(struct.unpack, "h", b"\x01")
attempt(struct.unpack, "h", b"\x01\x02\x03")
print(struct.unpack_from("h", b"\x01\x00\x02", 1), struct.unpack_from("<b", b"\x01\x02\x03", -1))
print(struct.unpack_from(format="<h", buffer=bytearray(b"\x07\x00")), struct.unpack_from("<b", memoryview(b"xyz"), offset=2))
# Offsets outside the buffer are refused, never read.
attempt(struct.unpack_from, "<b", b"\x01\x02\x03", 3)
attempt(struct.unpack_from, "<b", b"\x01\x02\x03", 99)
attempt(struct.unpack_from, "<b", b"\x01\x02\x03", -4)
attempt(struct.unpack_from, "<b", b"\x01\x02\x03", -2**30)

buf = bytearray(8)
struct.pack_into("<hh", buf, 2, 1, -1)
print(buf)
struct.pack_into("<b", buf, -1, 9)
print(buf)
attempt(struct.pack_into, "<i", buf, 5, 1)
attempt(struct.pack_into, "<b", buf, -9, 1)
attempt(struct.pack_into, "<b", b"read-only", 0, 1)
print(buf)

# Repeat counts whose size would wrap the arithmetic fit no buffer.
for fmt in ("4294967296s", "4294967297s", "99999999999i", "2147483648s", "1073741824i", "536870912q", "2147483647s2147483647s", "4294967295x"):
    attempt(struct.calcsize, fmt)
    attempt(struct.pack, fmt)
    attempt(struct.unpack, fmt, b"")
    attempt(struct.unpack_from, fmt, bytearray(16))
    attempt(struct.pack_into, fmt, bytearray(16), 0)

# A value whose __index__ empties the buffer being packed into: the record is
# not written into the freed storage.
target = bytearray(8)


class Emptying:
    def __index__(self):
        target[:] = b""
        return 1

    __int__ = __index__


attempt(struct.pack_into, "<ii", target, 0, Emptying(), 0x41414141)
others = [bytearray(8) for i in range(200)]
print(len(target), all(o == bytearray(8) for o in others))
