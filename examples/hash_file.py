# The SHA-256 and SHA-1 digests of a file on the drive, read in pieces so a
# file larger than the memory can be hashed.
import hashlib

with open("/data.bin", "wb") as f:
    for i in range(64):
        f.write(bytes((i + k) & 255 for k in range(256)))


def file_digest(path, name):
    h = hashlib.new(name)
    buf = bytearray(512)
    with open(path, "rb") as f:
        while True:
            n = f.readinto(buf)
            if not n:
                break
            h.update(memoryview(buf)[:n])
    return h.digest().hex()


print("sha256", file_digest("/data.bin", "sha256"))
print("sha1", file_digest("/data.bin", "sha1"))
