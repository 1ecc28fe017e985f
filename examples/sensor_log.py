# Sensor readings packed as fixed binary records with struct, logged as
# MessagePack, compressed data unpacked with zlib, and a secret note
# sealed with AES in CTR mode.
import aesio
import io
import msgpack
import struct
import zlib

# Records of (timestamp, temperature in hundredths, flags), little-endian.
RECORD = "<IhB"
log = bytearray()
for t, temp in ((1000, 2150), (1060, 2175), (1120, -125)):
    log += struct.pack(RECORD, t, temp, temp < 0)
print(struct.calcsize(RECORD), len(log))
for off in range(0, len(log), struct.calcsize(RECORD)):
    t, temp, below_zero = struct.unpack_from(RECORD, log, off)
    print(t, temp / 100, bool(below_zero))

stream = io.BytesIO()
msgpack.pack({"device": "tazmel", "readings": [2150, 2175, -125], "raw": bytes(log)}, stream)
stream.seek(0)
print(len(stream.getvalue()), msgpack.unpack(stream)["readings"])

packed = bytes.fromhex("78da4bcecf2d284a2d2e4e4d51c8cf5328c94855c8c82f2ed15128cd2b484cce468826e52716a52824d3503500bc1e320b")
print(zlib.decompress(packed))

key = b"sixteen byte key"
nonce = bytes(range(16))
note = b"meet at the pump house"
sealed = bytearray(len(note))
aesio.AES(key, aesio.MODE_CTR, nonce).encrypt_into(note, sealed)
opened = bytearray(len(sealed))
aesio.AES(key, aesio.MODE_CTR, nonce).decrypt_into(sealed, opened)
print(sealed.hex(), bytes(opened))
