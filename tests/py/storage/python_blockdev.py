# Block devices written in Python: the buffers their methods are given stay
# valid after the call, and files left open on them are written when the
# collector closes them (by a device that allocates, and by one that collects).
import gc
import os
import storage


class RAMDisk:
    def __init__(self, blocks):
        self.data = bytearray(512 * blocks)
        self.blocks = blocks
        self.calls = []

    def readblocks(self, n, buf):
        self.calls.append(("r", n, len(buf)))
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.calls.append(("w", n, len(buf)))
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        if op == 4:
            return self.blocks
        if op == 5:
            return 512
        return 0


class Keeper(RAMDisk):
    """Keeps every buffer it is given, a view of it and a copy of its bytes."""

    def __init__(self, blocks):
        super().__init__(blocks)
        self.kept = []

    def readblocks(self, n, buf):
        super().readblocks(n, buf)
        self.kept.append((buf, memoryview(buf), bytes(buf)))

    def writeblocks(self, n, buf):
        super().writeblocks(n, buf)
        self.kept.append((buf, memoryview(buf), bytes(buf)))


class Allocating(RAMDisk):
    """writeblocks allocates: a copy of the blocks and a growing log."""

    def writeblocks(self, n, buf):
        copy = bytes(buf)
        self.calls.append(("w", n, len(copy)))
        self.data[n * 512:n * 512 + len(copy)] = copy


class Collecting(RAMDisk):
    """writeblocks runs a collection every time."""

    def writeblocks(self, n, buf):
        gc.collect()
        super().writeblocks(n, buf)


def err(f, *args):
    try:
        f(*args)
    except Exception as e:
        return type(e).__name__
    return "no error"


def scribble():
    # Uses the machine stack where the device calls' frames were: printing
    # and comparing nested lists recurse in native code.
    a = b = []
    for _ in range(40):
        a, b = [a, 1], [b, 1]
    return len(repr(a)), a == b


def volume(disk, path):
    if path[1:] not in os.listdir("/"):
        os.mkdir(path)
    storage.VfsFat.mkfs(disk)
    fs = storage.VfsFat(disk)
    storage.mount(fs, path)
    return fs


# Buffers kept by the device: after the calls, and after the stack that held
# the calls has been used again, each still has its own length and bytes.
disk = Keeper(64)
volume(disk, "/keep")
with open("/keep/a.txt", "w") as f:
    f.write("kept buffers " * 100)
print(open("/keep/a.txt").read()[:25])
scribble()
intact = all(len(b) == len(c) and bytes(b) == c and bytes(m) == c for b, m, c in disk.kept)
print(len(disk.kept) > 5, intact)
buf, view, copy = disk.kept[0]
buf[0] ^= 0xFF
view[1] ^= 0xFF
print(bytes(buf[2:]) == copy[2:], err(buf.append, 1), err(buf.extend, b"xy"))
# What the device does to a kept buffer later reaches neither file nor disk.
for b, m, c in disk.kept:
    b[:] = bytes(len(b))
print(open("/keep/a.txt").read()[:12], len(open("/keep/a.txt").read()))
storage.umount("/keep")
del disk, buf, view, copy, b, m, c
gc.collect()

# Files left open, closed by the collector: a device that allocates in
# writeblocks and one that collects there. The data reaches the volume.
def leave_open(path, text, n):
    f = open(path, "w")
    f.write(text * n)


for cls in (Allocating, Collecting):
    disk = cls(64)
    volume(disk, "/sd")
    leave_open("/sd/left.txt", "left open ", 60)
    gc.collect()
    print(cls.__name__, os.stat("/sd/left.txt")[6], open("/sd/left.txt").read()[:20])
    # Several at once, each on its own file.
    for i in range(5):
        leave_open("/sd/f%d.txt" % i, str(i), 700 + i)
    gc.collect()
    print([os.stat("/sd/f%d.txt" % i)[6] for i in range(5)])
    # Left open while the program keeps allocating: closed at the next
    # collection that may run Python code, written all the same.
    leave_open("/sd/later.txt", "later ", 50)
    junk = [bytearray(64) for _ in range(200)]
    del junk
    gc.collect()
    print(os.stat("/sd/later.txt")[6])
    storage.umount("/sd")
    # Mounted again from the device's blocks alone: the files are there.
    storage.mount(storage.VfsFat(disk), "/sd")
    print(sorted(os.listdir("/sd")), open("/sd/f4.txt").read() == "4" * 704)
    storage.umount("/sd")
    del disk
    gc.collect()
