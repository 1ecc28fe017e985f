# storage: FAT volumes on block devices written in Python, mounted beside the
# drive; the mount table's rules and errors; who may write.
import os
import storage


class RAMDisk:
    """A block device with the ioctl protocol."""

    def __init__(self, blocks, fail_reads=False):
        self.data = bytearray(512 * blocks)
        self.blocks = blocks
        self.fail_reads = fail_reads

    def readblocks(self, n, buf):
        if self.fail_reads:
            return False
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf

    def ioctl(self, op, arg):
        if op == 4:
            return self.blocks
        if op == 5:
            return 512
        return 0


class ReadOnlyDisk:
    """No writeblocks: a device that cannot write."""

    def __init__(self, image):
        self.data = image

    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def ioctl(self, op, arg):
        return len(self.data) // 512 if op == 4 else None


class OldDisk:
    """The older protocol: count() and sync() instead of ioctl."""

    def __init__(self, image):
        self.data = image
        self.synced = 0

    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]

    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf

    def count(self):
        return len(self.data) // 512

    def sync(self):
        self.synced += 1


def err(f, *args, **kw):
    try:
        f(*args, **kw)
    except Exception as e:
        return "%s %s" % (type(e).__name__, e.args[0] if e.args else "")
    return "no error"


disk = RAMDisk(64)
print(err(storage.VfsFat, disk))  # no file system yet: the object is made
fs = storage.VfsFat(disk)
print(err(storage.mount, fs, "/sd"))  # mounting finds nothing to mount
storage.VfsFat.mkfs(disk)
fs = storage.VfsFat(disk)
fs.label = "RAMDISK"
print(fs.label, fs.readonly)
storage.mount(fs, "/sd")
print(storage.getmount("/sd") is fs, os.listdir("/sd"))

with open("/sd/hello.txt", "w") as f:
    f.write("hello from the RAM disk")
os.mkdir("/sd/sub")
print(sorted(os.listdir("/sd")), open("/sd/hello.txt").read())
print(os.stat("/sd")[0], os.stat("/sd/sub")[0], os.statvfs("/sd")[0])
print(list(fs.ilistdir(b"/")))
print(list(fs.ilistdir("/sub")))

# The drive's own /sd folder is hidden while the volume is mounted over it.
print("placeholder.txt" in os.listdir("/sd"))

os.chdir("/sd/sub")
print(os.getcwd(), os.listdir(), os.listdir(".."))
os.chdir("/")

# Mount rules: an existing directory, not a mount point, not inside one.
print(err(os.mkdir, "/sd"), err(os.rename, "/code.py", "/sd/code.py"))
print(err(storage.mount, storage.VfsFat(disk), "/sd"))
print(err(storage.mount, storage.VfsFat(disk), "/sd/sub"))
print(err(storage.mount, storage.VfsFat(disk), "/nowhere"))
print(err(storage.mount, storage.VfsFat(disk), "/code.py"))
print(err(storage.mount, storage.VfsFat(disk), "/"))
print(err(storage.mount, disk, "/lib"))

storage.umount("/sd")
print(err(storage.getmount, "/sd"), err(storage.umount, "/sd"), err(storage.umount, fs))
print("placeholder.txt" in os.listdir("/sd"))

# Mounted read-only: Python may not write it (the USB host may).
storage.mount(fs, "/sd", readonly=True)
print(fs.readonly, open("/sd/hello.txt").read()[:5], err(open, "/sd/new.txt", "w"), err(os.mkdir, "/sd/x"))
try:
    fs.label = "X"
except OSError as e:
    print(e.args[0])
storage.umount(fs)

# A device without writeblocks mounts for reading only.
rofs = storage.VfsFat(ReadOnlyDisk(bytearray(disk.data)))
storage.mount(rofs, "/sd")
print(os.listdir("/sd"), err(open, "/sd/new.txt", "w"))
storage.umount("/sd")
del rofs

# A device whose reads fail cannot be mounted.
print(err(storage.VfsFat, RAMDisk(16, fail_reads=True)))

# The older protocol.
old = OldDisk(bytearray(disk.data))
ofs = storage.VfsFat(old)
storage.mount(ofs, "/sd")
with open("/sd/old.txt", "w") as f:
    f.write("x")
print(sorted(os.listdir("/sd")), old.synced > 0)
storage.umount(ofs)

# remount only takes mount points; the drive itself is one.
print(err(storage.remount, "/lib"), err(storage.remount, "/nowhere/x"))
storage.remount("/", readonly=False)
print(err(storage.erase_filesystem, extended=True))
print(err(storage.disable_usb_drive), err(storage.enable_usb_drive), err(storage.unsafe_disable_usb_drive))
print(err(storage.mount, "x", "/sd"))
