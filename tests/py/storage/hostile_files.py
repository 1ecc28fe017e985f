# Files a program cannot use to damage the drive: paths with a NUL byte are
# refused everywhere, an open file cannot be removed, renamed or opened for
# writing once more, and a seek past the end that does not fit on the drive
# changes nothing. tests/system/test_drive.py runs this on a flash image and
# checks the volume with fsck.fat afterwards.
import os
import storage


def err(f, *args):
    try:
        f(*args)
        return "ok"
    except OSError as e:
        return "OSError %d" % e.args[0]
    except ValueError as e:
        return "ValueError: %s" % e


with open("/keep.txt", "w") as f:
    f.write("keep me")

# A NUL byte would cut the path short: /keep.txt would be overwritten or removed.
vfs = storage.getmount("/")
calls = [
    ("open w", open, "/keep.txt\x00.bak", "w"),
    ("open r", open, "/keep.txt\x00"),
    ("remove", os.remove, "/keep.txt\x00.old"),
    ("rename from", os.rename, "/keep.txt\x00", "/other.txt"),
    ("rename to", os.rename, "/keep.txt", "/keep.txt\x00x"),
    ("stat", os.stat, "/keep.txt\x00"),
    ("listdir", os.listdir, "/\x00lib"),
    ("mkdir", os.mkdir, "/d\x00"),
    ("rmdir", os.rmdir, "/lib\x00"),
    ("chdir", os.chdir, "/lib\x00"),
    ("statvfs", os.statvfs, "/\x00"),
    ("utime", os.utime, "/keep.txt\x00", (0, 0)),
    ("getmount", storage.getmount, "/\x00"),
    ("remount", storage.remount, "/\x00"),
    ("umount", storage.umount, "/\x00"),
    ("VfsFat.open", vfs.open, "/keep.txt\x00", "w"),
    ("VfsFat.remove", vfs.remove, "/keep.txt\x00"),
    ("VfsFat.ilistdir", vfs.ilistdir, b"/\x00"),
    ("relative", open, "keep.txt\x00", "w"),
]
for name, f, *args in calls:
    print(name, err(f, *args))
print(os.getcwd(), open("/keep.txt").read(), sorted(os.listdir("/")))
try:
    __import__("lib\x00x")
except ImportError:
    print("import refused")

# An open file keeps its name: removing or renaming it, or opening it for
# writing a second time, is refused while it is open.
w = open("/open.txt", "w")
w.write("written through the first handle")
print("remove", err(os.remove, "/open.txt"))
print("rename", err(os.rename, "/open.txt", "/moved.txt"))
print("rename over it", err(os.rename, "/keep.txt", "/open.txt"))
print("second writer", err(open, "/open.txt", "a"))
print("reader beside the writer", err(open, "/open.txt"))
w.close()
print(open("/open.txt").read(), sorted(os.listdir("/")))

# Read-opens are shared, and while one is open nothing may change the file.
r1 = open("/open.txt")
r2 = open("/open.txt", "rb")
print(r1.read(7), r2.read(7))
print("writer beside readers", err(open, "/open.txt", "w"))
print("remove", err(os.remove, "/open.txt"))
r1.close()
r2.close()

# A file nobody refers to any more does not hold its name.
print(open("/open.txt").read(4))
os.rename("/open.txt", "/moved.txt")
print(open("/moved.txt", "rb").read(4))
os.remove("/moved.txt")
print(sorted(os.listdir("/")))

# More open files than the drive tracks: the next open fails, and closing
# one makes room.
held = [open("/many%d.txt" % i, "w") for i in range(16)]
print("one more", err(open, "/one more.txt", "w"))
held.pop().close()
with open("/one more.txt", "w") as f:
    f.write("1")
for f in held:
    f.close()
for n in os.listdir("/"):
    if n.startswith("many") or n.startswith("one more"):
        os.remove("/" + n)

# A seek past the end that does not fit on the drive: the file keeps its
# size, content and position, and the free space is as it was.
with open("/small.bin", "wb") as f:
    f.write(b"0123456789")
cluster = os.statvfs("/")[0]
with open("/fill.bin", "wb") as f:
    chunk = bytes(cluster)
    while True:
        try:
            f.write(chunk)
        except OSError as e:
            print("drive full", e.args[0])
            break
free = os.statvfs("/")[3]
with open("/small.bin", "r+b") as f:
    f.seek(4)
    print("seek", err(f.seek, (free + 2) * cluster))
    print(f.tell(), f.read())
    print(os.statvfs("/")[3] == free)
    # One that fits extends the file with zeros.
    os.remove("/fill.bin")
    print(f.seek(3 * cluster), f.tell())
with open("/small.bin", "rb") as f:
    print(os.stat("/small.bin")[6] == 3 * cluster, f.read(12))
os.remove("/small.bin")
print(sorted(os.listdir("/")))
