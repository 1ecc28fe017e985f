# aesio: the AES class in ECB, CBC and CTR modes, the state kept between
# calls, and the argument checks of every mode.
import aesio

def attempt(f, *args, **kw):
    try:
        r = f(*args, **kw)
        print(r.hex() if isinstance(r, (bytes, bytearray)) else repr(r))
    except Exception as e:
        print(type(e).__name__, e)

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

