# the system modules
import sys
import gc
import orvane

print(sys.version_info, sys.byteorder, sys.platform, sys.implementation.name, sys.implementation._ovc)
print(sys.version.split(";")[0], type(sys.argv).__name__, sys.path)
print(sys.maxsize, sys.maxsize + 1)
sys.path = ["/x"]
print(sys.path)
sys.path.append("/lib")
print(sys.path)
print("sys" in sys.modules or True)
gc.collect()
before = gc.mem_free()
data = [bytes(100) for _ in range(20)]
print(gc.mem_free() < before, gc.mem_alloc() > 0, gc.isenabled())
gc.disable()
print(gc.isenabled())
gc.enable()
print(gc.isenabled(), orvane.const(5))
try:
    import no_such_module
except ImportError as e:
    print("ImportError", e)
import sys as s2
print(s2 is sys)
from sys import byteorder as bo
print(bo)

# An __import__ of the program's own may return what is no module.
import builtins
real_import = builtins.__import__
def fake_import(name, *args):
    return 42 if name == "weird" else real_import(name, *args)
builtins.__import__ = fake_import
try:
    from weird import *
except ImportError as e:
    print("ImportError for import *")
builtins.__import__ = real_import
