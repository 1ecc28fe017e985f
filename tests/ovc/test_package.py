"""A package with relative imports, compiled file by file with ovc-cross and
copied to /lib/pkg/ on the drive, imports as its source does."""
from ovcboard import import_both_ways

PACKAGE = {
    "/lib/pkg/__init__.py": b"from . import util\nfrom .util import helper as h\nVERSION = (1, 2)\n"
                            b"print('init', __name__)\n",
    "/lib/pkg/util.py": b"def helper(x):\n    return x * 2\n\nprint('util', __name__)\n",
    "/lib/pkg/sub/__init__.py": b"from .. import util\nfrom ..util import helper\nprint('sub', helper(5))\n",
    "/lib/pkg/sub/mod.py": b"from .. import VERSION\nfrom . import helper\nfrom ..sub import util as u\n"
                           b"value = helper(VERSION[1]) + u.helper(1)\n\n"
                           b"def fail():\n    return {}[VERSION]\n",
    "/lib/pkg/sub/beyond.py": b"from .... import nothing\n",
}

PROGRAM = """import pkg.sub.mod
from pkg.sub import mod
import sys
print(pkg.h(3), mod.value, pkg.sub.mod is mod, pkg.util is pkg.sub.util)
print(pkg.__path__, pkg.sub.__path__, sorted(k for k in sys.modules if k.startswith("pkg")))
try:
    import pkg.sub.beyond
except ImportError as e:
    print("ImportError", e, "pkg.sub.beyond" in sys.modules)
mod.fail()
"""


def test_package_with_relative_imports(tmp_path):
    from_py, from_ovc = import_both_ways(tmp_path, PACKAGE, program=PROGRAM)
    assert from_ovc == from_py
    out, status = from_ovc
    assert status == 1
    assert out == ("util pkg.util\ninit pkg\nsub 10\n"
                   "6 6 True True\n"
                   "/lib/pkg /lib/pkg/sub ['pkg', 'pkg.sub', 'pkg.sub.mod', 'pkg.util']\n"
                   "ImportError can't perform relative import False\n"
                   "Traceback (most recent call last):\n"
                   '  File "main.py", line 10, in <module>\n'
                   '  File "/lib/pkg/sub/mod.py", line 7, in fail\n'
                   "KeyError: (1, 2)\n")
