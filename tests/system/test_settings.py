"""The settings file: os.getenv and supervisor.get_setting checked against
Python's own TOML reader on a table of files, the cases where the board's
small subset of TOML reads differently, the firmware's own keys, and files
that are no TOML at all."""
import ast
import subprocess
import tomllib

from conftest import TAZMEL

# Files that both the board and tomllib accept; every top-level key is
# compared.
AGREED = [
    'A = 12 # note\nB = "a\\tb"\n',
    'KEY = "\\u00e9"\nOTHER = "x\\U0001F40Dy"\n',
    '# comment\n\n   SPACED   =   "  inner  "   # after\n',
    'ESC = "q\\"q\\\\b\\n\\r\\f\\b"\n',
    'F = 1.5\nNEG = -7\nHEX = 0x1F\nT = true\nFALSE_ = false\nE = 6.02e23\n',
    'FIRST = "one"\nSECOND = 2\n',
    'UTF = "Grüße, 世界"\n',
    'CRLF = "x"\r\nBARE = 5\r\n',
]

# Text of a bare value as written in its line.
def literal(text, key):
    for line in text.splitlines():
        k, sep, v = line.partition("=")
        if sep and k.strip() == key:
            return v.split("#")[0].strip(" \t\r")
    raise KeyError(key)


def run(tmp_path, source, flash=None, name="prog.py"):
    prog = tmp_path / name
    prog.write_text(source)
    args = [TAZMEL, "--run", str(prog)]
    if flash:
        args[1:1] = ["--flash", str(flash)]
    proc = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    return proc.stdout.decode()


def lookups(tmp_path, cases):
    """For each (file bytes, keys): what os.getenv answers for each key, with
    a marker for the default."""
    prog = ["import os", "out = []"]
    for data, keys in cases:
        # Large files are written in pieces: (head, piece, count, tail).
        head, piece, count, tail = data if isinstance(data, tuple) else (data, b"", 0, b"")
        prog.append("with open('/settings.toml', 'wb') as f:")
        prog.append("    f.write(%r)" % head)
        prog.append("    for i in range(%d): f.write(%r)" % (count, piece))
        prog.append("    f.write(%r)" % tail)
        prog.append("out.append([os.getenv(k, '<default>') for k in %r])" % (keys,))
    prog.append("print(repr(out))")
    return ast.literal_eval(run(tmp_path, "\n".join(prog) + "\n").strip().splitlines()[-1])


def test_getenv_agrees_with_tomllib(tmp_path):
    cases = []
    expected = []
    for text in AGREED:
        parsed = tomllib.loads(text)
        keys = sorted(parsed)
        cases.append((text.encode(), keys))
        expected.append([parsed[k] if isinstance(parsed[k], str) else literal(text, k) for k in keys])
    assert lookups(tmp_path, cases) == expected


def test_where_the_subset_differs_from_toml(tmp_path):
    cases = [
        # Keys only count before the first table header.
        (b'TOP = 1\n[table]\nINNER = 2\n', ["TOP", "INNER"]),
        # A dotted key is no table: its text is the key.
        (b'a.b = "x"\n', ["a", "a.b"]),
        # Single quotes have no meaning: the text as written.
        (b"Q = 'abc'\n", ["Q"]),
        # The first definition decides, and keys are case-sensitive.
        (b'K = 1\nK = 2\nk = 3\nK2 = 4\n', ["K", "k"]),
        # Malformed values read as absent through os.getenv.
        (b'OPEN = "abc\nAFTER = "abc" x\nEMPTY =\nBADU = "\\U00110000"\nSHORTU = "\\u12"\n',
         ["OPEN", "AFTER", "EMPTY", "BADU", "SHORTU"]),
        # A byte-order mark makes the first line unmatchable.
        (b'\xef\xbb\xbfFIRST = 1\nNEXT = 2\n', ["FIRST", "NEXT"]),
        # The key alone on its line continues into the next one.
        (b'SPLIT\n= 7\n', ["SPLIT"]),
    ]
    for data, _ in cases[:3]:
        tomllib.loads(data.decode())  # TOML itself accepts these three
    assert lookups(tmp_path, cases) == [
        ["1", "<default>"],
        ["<default>", "x"],
        ["'abc'"],
        ["1", "3"],
        ["<default>"] * 5,
        ["<default>", "2"],
        ["7"],
    ]


def test_files_that_are_no_toml_end_every_lookup(tmp_path):
    cases = [
        ((b"", b"X" * 1000, 300, b""), ["X", "KEY"]),  # 300 KB without a line end
        ((b"A = 1\n", b"junk " * 200, 200, b"\nKEY = 5\n"), ["KEY"]),
        (b"KEY\x00 = 1\nKEY = \"a\x00b\"\nNUL = 3\n", ["KEY", "NUL"]),
        (b"KEY = \"\xff\xfe\"\nBARE = \xc3\n", ["KEY", "BARE"]),
        (b"\x00\nKEY = 1\n", ["KEY"]),
        (b"KEY = \"\\u\x00\x00\x00\x00\"\n", ["KEY"]),
    ]
    assert lookups(tmp_path, cases) == [
        ["<default>", "<default>"],
        ["5"],
        ["<default>", "3"],  # a NUL ends a line like a line feed
        ["<default>", "<default>"],  # not UTF-8: no str can hold it
        ["<default>"],
        ["<default>"],
    ]


def test_get_setting_types_and_errors(tmp_path):
    out = run(tmp_path, r'''
import supervisor
with open('/settings.toml', 'w') as f:
    f.write('S = "text"\nI = 0x10\nBIG = 99999999999\nLONG = 1234567890123456\nF = -2.5\n'
            'B = true\nW = word\nU = "\\U00110000"\n')
for k in ('S', 'I', 'BIG', 'LONG', 'F', 'B', 'MISSING'):
    print(k, repr(supervisor.get_setting(k, 'dflt')))
for k in ('W', 'U'):
    try:
        supervisor.get_setting(k)
    except ValueError as e:
        print(k, 'ValueError', e)
''')
    assert out.splitlines() == [
        "S 'text'", "I 16", "BIG 2147483647", "LONG 1234568000000000.0", "F -2.5", "B True", "MISSING 'dflt'",
        "W ValueError Invalid value", "U ValueError Invalid value",
    ]


# How deep plain recursion goes, and what stops it: the machine stack's
# check, or a frame stack that is full first.
DEPTH_PROBE = """
d = 0
def f():
    global d
    d += 1
    f()
try:
    f()
except RuntimeError as e:
    print('depth', d, e)
"""


def depth(out):
    return int(out.split("depth ")[1].split()[0])


def test_firmware_keys_take_effect_and_bad_ones_are_reported(tmp_path):
    flash = tmp_path / "flash.bin"

    def settings(text):
        run(tmp_path, "open('/settings.toml', 'w').write(%r)\n" % text, flash, "w.py")

    out = run(tmp_path, DEPTH_PROBE, flash)
    default_depth = depth(out)
    # Calls between Python functions take no machine stack: the Python
    # stack is the limit.
    assert "pystack exhausted" in out
    settings("TAZMEL_PYSTACK_SIZE = 0x100\n")
    out = run(tmp_path, DEPTH_PROBE, flash)
    assert "pystack exhausted" in out and depth(out) < default_depth / 4
    settings('TAZMEL_PYSTACK_SIZE = "big"\nTAZMEL_HEAP_START_SIZE = 1234567890123456\n')
    out = run(tmp_path, DEPTH_PROBE, flash)
    assert "An error occurred while retrieving 'TAZMEL_PYSTACK_SIZE':\nInvalid format\n" in out
    assert "An error occurred while retrieving 'TAZMEL_HEAP_START_SIZE':\nInternal error\n" in out
    assert depth(out) == default_depth
