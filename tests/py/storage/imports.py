# Imports from the drive: modules in / and /lib, packages with and without
# __init__, relative imports, failures, and compiled module files.
import os
import sys


def write(path, text):
    with open(path, "wb" if isinstance(text, bytes) else "w") as f:
        f.write(text)


print(sys.path)
write("/lib/plain.py", "print('running plain')\nvalue = 42\n")
import plain
import plain  # a second import runs nothing
print(plain.value, plain.__file__, plain)
print(sys.modules["plain"] is plain)

# The drive's root comes before /lib.
write("/both.py", "where = 'root'\n")
write("/lib/both.py", "where = 'lib'\n")
import both
print(both.where)

# Packages: __init__ runs, submodules are attributes, relative imports work.
os.mkdir("/lib/pkg")
write("/lib/pkg/__init__.py", "print('pkg init')\n")
write("/lib/pkg/mod.py", "from . import other\nfrom .other import name\nprint('mod sees', name)\n")
write("/lib/pkg/other.py", "name = 'other'\n")
import pkg.mod
print(pkg.__path__, pkg.mod.other is pkg.other, "pkg.other" in sys.modules)
print(pkg)
from pkg import other
print(other.name)

# A folder without __init__ is an empty package.
os.mkdir("/lib/space")
write("/lib/space/inner.py", "x = 1\n")
import space.inner
print(space.__path__, space.inner.x)

# A module whose code fails is forgotten and tried again next time.
write("/lib/broken.py", "print('broken runs')\nraise ValueError('bad module')\n")
for attempt in range(2):
    try:
        import broken
    except ValueError as e:
        print(e, "broken" in sys.modules)
try:
    import nothing_here
except ImportError as e:
    print(e)
try:
    from pkg import missing
except ImportError as e:
    print(e)
try:
    from . import x
except ImportError as e:
    print(e)

# A file on the path shadows an extensible built-in, never another one.
write("/errno.py", "shadow = True\n")
write("/gc.py", "shadow = True\n")
import errno
import gc
print(hasattr(errno, "shadow"), hasattr(gc, "shadow"))

# Compiled module files: strings ("m.py", <module>, "x"), one object
# ('hello'), and code that stores the object in x.
def ovc(header=b"T\x06\x00\x1f", store=2, code=None):
    if code is None:
        code = b"\x23\x00" + b"\x16" + bytes([store]) + b"\x51\x63"
    unit = b"\x00\x02\x01" + code
    return (header + b"\x03\x01" + b"\x08m.py\x00" + b"\x0f" + b"\x02x\x00" + b"\x05\x05hello\x00" +
            bytes([len(unit) << 3]) + unit)


write("/lib/compiled.ovc", ovc())
import compiled
print(compiled.x, compiled.__file__)

# A source file wins over a compiled one of the same name.
write("/lib/twice.py", "kind = 'source'\n")
write("/lib/twice.ovc", ovc())
import twice
print(twice.kind, twice.__file__)

# Refused files raise ValueError and leave nothing behind.
bad = [
    ("foreign", ovc(b"O\x06\x00\x1f")),
    ("version", ovc(b"T\x05\x00\x1f")),
    ("native", ovc(b"T\x06\x0b\x1f")),
    ("short", ovc()[:20]),
    ("operand", ovc(store=9)),
    ("stack", ovc(code=b"\x59\x51\x63")),
    ("empty", b""),
]
for name, data in bad:
    write("/lib/%s.ovc" % name, data)
    try:
        __import__(name)
    except ValueError as e:
        print(name, e, name in sys.modules)

# With an empty search path only built-in modules can be imported.
sys.path.clear()
for name in ("plain", "gc"):
    try:
        __import__(name)
        print(name, "imported")
    except ImportError as e:
        print(e)
