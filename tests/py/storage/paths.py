# os: the current directory and relative paths, listing, creating, renaming
# and removing, status, free space and times, and the errors of each.
import os


def err(f, *args):
    try:
        f(*args)
    except OSError as e:
        return e.args[0]
    return "no error"


print(os.getcwd(), os.sep)
os.mkdir("/lib/pkg")
open("/lib/x.py", "w").close()
os.chdir("/lib")
print(os.getcwd(), os.stat("x.py")[0], sorted(os.listdir()))
os.chdir("pkg")
print(os.getcwd(), os.listdir())
os.chdir("..")
print(os.getcwd())
os.chdir("..")
print(os.getcwd())

# ".." components are resolved, "." ones kept unless a ".." is there too.
for path in ("/lib/pkg/..", "/lib/pkg/../pkg", "/lib/./../lib", "/..", "/lib/./pkg"):
    os.chdir(path)
    print(path, "->", os.getcwd())
os.chdir("/")

# A failing chdir still moves the current directory.
print(err(os.chdir, "/missing"), os.getcwd())
os.chdir("/")

# The virtual root answers without a file system.
print(os.stat("/"))
print(err(os.mkdir, "/"), err(os.remove, "/"), err(os.rmdir, "/"))

# Directories and files are told apart.
os.mkdir("/d")
open("/d/f.txt", "w").close()
print(err(os.mkdir, "/d"), err(os.rmdir, "/d/f.txt"), err(os.remove, "/d"), err(os.rmdir, "/d"))
print(err(os.listdir, "/nothing"), err(os.remove, "/nothing"), err(os.mkdir, "/nothing/x"))

# rename moves and replaces an existing file.
with open("/d/g.txt", "w") as f:
    f.write("new")
os.rename("/d/g.txt", "/d/f.txt")
print(sorted(os.listdir("/d")), open("/d/f.txt").read())
os.rename("/d/f.txt", "/lib/moved.txt")
print(os.listdir("/d"), "moved.txt" in os.listdir("/lib"))
os.unlink("/lib/moved.txt")
os.rmdir("/d")
print(err(os.stat, "/d"))

# Long names, names with spaces and non-ASCII names round-trip.
names = ["A file with a rather long name.text", "\u00e9t\u00e9.py", "lower.TXT", "UPPER.txt", "x" * 200]
os.mkdir("/names")
for n in names:
    with open("/names/" + n, "w") as f:
        f.write(n[:3])
print(sorted(os.listdir("/names")) == sorted(names))
print([open("/names/" + n).read() for n in names])
for n in names:
    os.remove("/names/" + n)
os.rmdir("/names")

# stat: mode, size and the three times; files made here carry the board's
# fixed time, 2016-09-01 16:43:34; utime sets the modification time.
st = os.stat("/code.py")
print(st[0], st[6], st[7], st[7] == st[8] == st[9])
os.utime("/code.py", (1700000000, 0))
print(os.stat("/code.py")[8])
os.utime("/code.py", (0, 0))  # before 1980: the earliest FAT time
print(os.stat("/code.py")[8])
try:
    os.utime("/code.py", [0, 0])
except TypeError:
    print("utime needs a tuple")

# statvfs: 512-byte clusters on this drive, free space shrinks as files grow.
before = os.statvfs("/")
with open("/fill.bin", "wb") as f:
    f.write(bytes(5000))
after = os.statvfs("/")
print(before[0], before[1], before[2], before[9], before[3] - after[3])
os.remove("/fill.bin")
os.sync()

# Paths are str only.
for f in (os.stat, os.listdir, os.mkdir):
    try:
        f(b"/")
    except TypeError as e:
        print(e)
try:
    os.urandom(4)
except NotImplementedError as e:
    print(e)
