# hashlib and zlib: interfaces, digests that keep running, the framings of
# decompression and its refusals.
import hashlib
import zlib

def attempt(f, *args, **kw):
    try:
        r = f(*args, **kw)
        print(r.hex() if isinstance(r, (bytes, bytearray)) else repr(r))
    except Exception as e:
        print(type(e).__name__, e)

# Digests: the FIPS 180-4 "abc" vectors; digest() leaves the state running.
print(hashlib.new("sha256", b"abc").digest().hex())
print(hashlib.new("sha1", b"abc").digest().hex())
h = hashlib.new("sha256")
print(h.digest_size, hashlib.new("sha1").digest_size, h.digest().hex())
h.update(b"a")
d1 = h.digest()
h.update(memoryview(b"bc"))
print(d1 == hashlib.new("sha256", b"a").digest(), h.digest() == hashlib.sha256(b"abc").digest())
print(hashlib.sha1(bytearray(b"abc")).digest().hex(), hashlib.sha256().digest_size)
attempt(hashlib.new, "md5")
attempt(hashlib.new, "SHA256")
attempt(hashlib.new, "sha256", 5)
attempt(h.update, "text")

# zlib, over streams that Python's own zlib module wrote.
zs = bytes.fromhex("78daabcac94c52a81a25461201001394b5a5")
raw = bytes.fromhex("abcac94c52a81a2546120100")
gz = bytes.fromhex("1f8b0800000000000203abcac94c52a81a2546120100135e5062f4010000")
w9 = bytes.fromhex("18d3abcac94c52a81a25461201001394b5a5")  # a 512-byte window
z = zlib.decompress(zs)
print(type(z).__name__, len(z), z[:10], z == b"zlib " * 100)
print(zlib.decompress(raw, -15) == z, zlib.decompress(raw, -9) == z, zlib.decompress(w9) == z, zlib.decompress(zs, 15) == z)
print(zlib.decompress(gz, 31) == z, zlib.decompress(gz, 16 + 9) == z, zlib.decompress(zs, wbits=0) == z)
attempt(zlib.decompress, zs[:-1] + b"\xa6")  # Adler-32 broken
attempt(zlib.decompress, gz[:-5] + b"\x00" + gz[-4:], 31)  # CRC-32 broken
attempt(zlib.decompress, zs, -15)
attempt(zlib.decompress, raw)
attempt(zlib.decompress, gz)
attempt(zlib.decompress, zs, 31)
attempt(zlib.decompress, b"")
attempt(zlib.decompress, b"garbage!")
# Truncated input ends with an error instead of looping.
for cut in (1, 2, 5, 10, 17):
    attempt(zlib.decompress, zs[:cut])
attempt(zlib.decompress, raw[:-2], -15)
attempt(zlib.decompress, gz[:-3], 31)
# A stream that needs a preset dictionary is refused, not taken for done.
attempt(zlib.decompress, bytes.fromhex("78f9063601d2ab1a25461c01001394b5a5"))
attempt(zlib.decompress, 123)
print(zlib.decompress(b"x\x9c\x03\x00\x00\x00\x00\x01"), zlib.decompress(bytearray(zs + b"extra")) == z)
# A large output (six hundred times the input) grows the buffer geometrically.

big = zlib.decompress(bytes.fromhex("78daedc13101000000c2a0f54f6d094fa0" + "00" * 29 + "3e0675300001"))
print(len(big), big.count(b"\x00"))
