# hashlib, aesio and zlib: interfaces, state kept between calls, and the
# argument checks of every mode.
import aesio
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

# AES.
key = bytes(range(16))
attempt(aesio.AES, bytes(15))
attempt(aesio.AES, bytes(33))
attempt(aesio.AES, bytes(16), 3)
attempt(aesio.AES, "k" * 16)
for mode in (aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR):
    # The IV is checked in every mode: a wrong length or a value that is no
    # buffer is refused, never ignored.
    attempt(aesio.AES, key, mode, bytes(15))
    attempt(aesio.AES, key, mode, bytes(17))
    attempt(aesio.AES, key, mode, 12345)
    attempt(aesio.AES, key, mode, IV=[0] * 16)
    a = aesio.AES(key, mode, bytes(16))
    attempt(a.rekey, bytes(20))
    attempt(a.rekey, key, bytes(8))
    attempt(a.rekey, key, 7)
print(aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR, aesio.block_size, aesio.key_size, aesio.AES.__name__)

a = aesio.AES(key)
out = bytearray(16)
a.encrypt_into(bytes(16), out)
print(out.hex())
back = bytearray(16)
a.decrypt_into(out, back)
print(back == bytes(16))
attempt(a.encrypt_into, bytes(32), bytearray(32))
attempt(a.encrypt_into, bytes(16), bytearray(15))
attempt(a.encrypt_into, bytes(16), bytes(16))
a.mode = aesio.MODE_CBC
print(a.mode)
attempt(a.encrypt_into, bytes(20), bytearray(20))
try:
    a.mode = 4
except NotImplementedError as e:
    print("NotImplementedError", e)
print(a.mode)

# CBC: two calls continue one chain.
iv = bytes(range(100, 116))
one = bytearray(32)
aesio.AES(key, aesio.MODE_CBC, iv).encrypt_into(bytes(range(32)), one)
a = aesio.AES(key, aesio.MODE_CBC, iv)
first, second = bytearray(16), bytearray(16)
a.encrypt_into(bytes(range(16)), first)
a.encrypt_into(bytes(range(16, 32)), second)
print(one == first + second)
plain = bytearray(32)
aesio.AES(key, aesio.MODE_CBC, iv).decrypt_into(one, plain)
print(plain == bytes(range(32)))

# CTR: leftover keystream is dropped at the end of a call.
whole = bytearray(20)
aesio.AES(key, aesio.MODE_CTR, iv).encrypt_into(bytes(20), whole)
a = aesio.AES(key, aesio.MODE_CTR, iv)
p1, p2 = bytearray(10), bytearray(10)
a.encrypt_into(bytes(10), p1)
a.encrypt_into(bytes(10), p2)
print(whole[:10] == p1, whole[10:] == p2)
# The counter carries across every byte of the block.
a = aesio.AES(key, aesio.MODE_CTR, b"\xff" * 16)
two = bytearray(32)
a.encrypt_into(bytes(32), two)
b = aesio.AES(key, aesio.MODE_CTR, bytes(16))
zero = bytearray(16)
b.encrypt_into(bytes(16), zero)
print(two[16:] == zero)
a.rekey(key)
again = bytearray(16)
a.encrypt_into(bytes(16), again)
print(again == zero)
print(aesio.AES(key, aesio.MODE_CTR, counter=5).mode)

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
