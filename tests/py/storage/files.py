# Files on the drive: open modes, text and binary reads and writes, seeking,
# lines, and the errors of bad modes and missing files.
import os

with open("/t.txt", "w") as f:
    print(type(f).__name__)
    print(f.write("line one\n"), f.write("zwei \u00e9\n"), f.write("3"))
print(os.stat("/t.txt")[6])

f = open("/t.txt")
print(repr(f.read(5)), repr(f.readline()), f.tell())
print(f.readlines())
print(repr(f.read()))
f.close()
f.close()  # closing twice is harmless

# Text reads count characters, binary reads bytes.
with open("/t.txt") as f:
    f.seek(9)
    print(repr(f.read(6)))
with open("/t.txt", "rb") as f:
    print(type(f).__name__)
    f.seek(9)
    print(f.read(6))
    print(f.seek(-1, 2), f.read(), f.seek(0), f.seek(3, 1), f.read(1))

# Iterating a file yields its lines.
with open("/t.txt") as f:
    print([line for line in f])

# Append goes to the end; "+" reads and writes; "x" refuses an existing file.
with open("/t.txt", "a") as f:
    f.write("\nfour")
print(open("/t.txt").read().split("\n"))
with open("/t.txt", "r+b") as f:
    f.seek(5)
    f.write(b"ONE")
    f.seek(0)
    print(f.read(9))
try:
    open("/t.txt", "x")
except OSError as e:
    print("x:", e.args[0])
with open("/new.bin", "xb") as f:
    f.write(bytearray(b"\x00\x01\xff"))
print(open("/new.bin", "rb").read())

# "w" truncates.
open("/t.txt", "w").close()
print(os.stat("/t.txt")[6], repr(open("/t.txt").read()))

# A big file across many clusters, written in pieces and read back whole,
# then read from the middle through the cluster map.
chunk = bytes(range(256)) * 8
with open("/big.bin", "wb") as f:
    for i in range(20):
        f.write(chunk)
with open("/big.bin", "rb") as f:
    data = f.read()
    print(len(data), data == chunk * 20)
    f.seek(30000)
    print(f.read(4) == chunk[30000 % 2048:30000 % 2048 + 4], f.tell())
os.remove("/big.bin")

# readinto and write with an offset and a count.
buf = bytearray(4)
with open("/new.bin", "rb") as f:
    print(f.readinto(buf), buf)
with open("/new.bin", "wb") as f:
    print(f.write(b"abcdef", 2, 3))
print(open("/new.bin", "rb").read())

# Modes: exactly one of r, w, x, a; at most one b or t and one +.
for mode in ("rw", "rbb", "r++", "bt", "rq", "", "b"):
    try:
        open("/new.bin", mode)
    except ValueError as e:
        print(repr(mode), e)
for mode in ("rb+", "+br", "rt", "r+"):
    open("/new.bin", mode).close()
print("accepted")

# Missing files and folders carry the path.
for path in ("/missing.txt", "/no/such/file"):
    try:
        open(path)
    except OSError as e:
        print(e.args)
try:
    open("/")
except OSError as e:
    print("root:", e.args[0])

# Writing to a file opened for reading, and using a closed file.
f = open("/new.bin", "rb")
try:
    f.write(b"x")
except OSError as e:
    print("write:", e.args[0])
f.close()
try:
    f.read()
except OSError as e:
    print("closed:", e.args[0])

# buffering and encoding are accepted.
print(open("/new.bin", "r", -1, "utf-8").read())
print(open(file="/new.bin", mode="rb", buffering=0, encoding=None).read())
print(repr(open("/new.bin")).startswith("<io.TextIOWrapper "))
