"""msgpack against Debian's python3-msgpack, both ways."""
import hashlib
import math
import struct

import msgpack

from simrun import board_float, run_program


def normalise(v):
    """What a value becomes on the board: tuples read as lists, floats
    narrowed to the board's precision."""
    if isinstance(v, float):
        return board_float(v)
    if isinstance(v, (list, tuple)):
        return [normalise(x) for x in v]
    if isinstance(v, dict):
        return {normalise(k) if not isinstance(k, (list, tuple)) else tuple(normalise(k)): normalise(x)
                for k, x in v.items()}
    return v


def same(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a):
        return math.isnan(b)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(map(same, a, b))
    if isinstance(a, dict):
        return isinstance(b, dict) and len(a) == len(b) and all(k in b and same(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b


# One value of every format family the library writes, and maps with keys
# that are not strings.
THEIR_VALUES = [
    0, 1, 127, 128, 255, 256, 65535, 65536, 2**32 - 1, 2**32, 2**64 - 1,
    -1, -32, -33, -128, -129, -32768, -32769, -2**31, -2**31 - 1, -2**63,
    1.5, -0.0, 1e-40, 3.4028234663852886e38, float("inf"), float("nan"), 0.1,
    "", "a", "x" * 31, "y" * 32, "z" * 255, "w" * 256, "v" * 65536, "é€\U0001d11e",
    b"", b"\x00", bytes(255), bytes(256), bytes(65536),
    [], [1, [2, [3, []]]], list(range(15)), list(range(16)), list(range(300)),
    {}, {"a": 1}, {i: i for i in range(15)}, {i: str(i) for i in range(16)}, {1: 2, -3: None, True: "t"},
    None, True, False,
    msgpack.ExtType(1, b"a"), msgpack.ExtType(2, b"ab"), msgpack.ExtType(3, b"abcd"),
    msgpack.ExtType(4, b"12345678"), msgpack.ExtType(5, bytes(16)), msgpack.ExtType(6, b""),
    msgpack.ExtType(7, b"abc"), msgpack.ExtType(127, bytes(300)), msgpack.ExtType(8, bytes(70000)),
]


def pack_theirs(v):
    return msgpack.packb(v, use_bin_type=True, use_single_float=isinstance(v, float) and v == 1.5)


def segments(blob):
    """The blob as hex pieces and (byte, count) runs, so long runs stay short
    in the program's text."""
    out, i = [], 0
    while i < len(blob):
        j = i
        while j < len(blob) and blob[j] == blob[i]:
            j += 1
        if j - i >= 64:
            out.append((blob[i], j - i))
        elif out and isinstance(out[-1], str):
            out[-1] += blob[i:j].hex()
        else:
            out.append(blob[i:j].hex())
        i = j
    return out


def board_round_trip(tmp_path, blobs, use_list=True, ram=None):
    """The board reads each blob and writes the value back: the bytes it
    wrote (hex), or their SHA-256 for long ones, or the packing error."""
    program = """import io, msgpack, hashlib
def build(segs):
    out = bytearray()
    for s in segs:
        out += bytes.fromhex(s) if isinstance(s, str) else bytes([s[0]]) * s[1]
    return bytes(out)
for segs in %r:
    v = msgpack.unpack(io.BytesIO(build(segs)), use_list=%r)
    out = io.BytesIO()
    try:
        msgpack.pack(v, out)
    except ValueError as e:
        print("ValueError", e)
        continue
    data = out.getvalue()
    print(data.hex() if len(data) < 4096 else "sha256 " + hashlib.sha256(data).digest().hex())
""" % ([segments(b) for b in blobs], use_list)
    return run_program(tmp_path, program, ram=ram)


def test_board_reads_what_msgpack_writes(tmp_path):
    blobs = [pack_theirs(v) for v in THEIR_VALUES]
    # Forms the library does not choose by itself but that are valid: a
    # 32-bit array count, a 32-bit map count, a double for a float.
    blobs += [b"\xdd\x00\x00\x00\x02\x01\x02", b"\xdf\x00\x00\x00\x01\xa1k\xc3", struct.pack(">Bd", 0xcb, 2.5)]
    small = [b for b in blobs if len(b) < 4096]
    large = [b for b in blobs if len(b) >= 4096]
    lines = board_round_trip(tmp_path, small)
    for blob in large:
        # 32-bit lengths start at 64 KB: the value, its input and its output
        # do not fit the board's heap together, so these run with more RAM.
        lines += board_round_trip(tmp_path, [blob], ram="1M")
    # A map with an array as a key needs arrays read as tuples.
    keyed = msgpack.packb({(1, 2): "tuple key", b"bin": 1, 2.5: "float key", None: 0}, use_bin_type=True)
    lines += board_round_trip(tmp_path, [keyed], use_list=False)
    assert len(lines) == len(blobs) + 1
    for blob, line in zip(small + large + [keyed], lines):
        v = msgpack.unpackb(blob, strict_map_key=False, raw=False, use_list=blob is not keyed)
        if isinstance(v, int) and not -2**30 <= v < 2**30:
            # Big integers have no encoding of their own on the board.
            assert line == "ValueError no default packer", (v, line)
            continue
        if line.startswith("sha256 "):
            # Long strings, byte strings and extensions are written in the
            # same sized form as the library's.
            assert line == "sha256 " + hashlib.sha256(blob).hexdigest(), blob[:8]
            continue
        back = msgpack.unpackb(bytes.fromhex(line), strict_map_key=False, raw=False, use_list=blob is not keyed)
        assert same(normalise(v), normalise(back)), (blob[:20], line[:40])


def test_msgpack_reads_what_board_writes(tmp_path):
    program = """import io, msgpack
values = [0, 5, 127, -1, -31, -32, -128, -129, 32767, -32768, 40000, 2**30 - 1, -1073741823 - 1,
          1.5, -2.25, 1e-30, "", "s", "x" * 31, "y" * 32, "z" * 300, "é€", b"", b"\\x00\\xff", bytearray(300),
          [], [1, [2]], (3, 4), list(range(16)), {}, {"k": [None, True, False]}, {1: 2, None: 3},
          {str(i): i for i in range(20)}, msgpack.ExtType(0, b"x"), msgpack.ExtType(9, b"12"),
          msgpack.ExtType(10, b"1234"), msgpack.ExtType(11, b"12345678"), msgpack.ExtType(12, bytes(16)),
          msgpack.ExtType(13, b"abc"), msgpack.ExtType(14, bytes(300)), memoryview(b"view")]
for v in values:
    s = io.BytesIO()
    msgpack.pack(v, s)
    print(s.getvalue().hex())
"""
    expected = [0, 5, 127, -1, -31, -32, -128, -129, 32767, -32768, 40000, 2**30 - 1, -2**30,
                1.5, -2.25, board_float(1e-30), "", "s", "x" * 31, "y" * 32, "z" * 300, "é€", b"", b"\x00\xff",
                bytes(300), [], [1, [2]], [3, 4], list(range(16)), {}, {"k": [None, True, False]}, {1: 2, None: 3},
                {str(i): i for i in range(20)}, msgpack.ExtType(0, b"x"), msgpack.ExtType(9, b"12"),
                msgpack.ExtType(10, b"1234"), msgpack.ExtType(11, b"12345678"), msgpack.ExtType(12, bytes(16)),
                msgpack.ExtType(13, b"abc"), msgpack.ExtType(14, bytes(300)), b"view"]
    lines = run_program(tmp_path, program)
    assert len(lines) == len(expected)
    for want, line in zip(expected, lines):
        got = msgpack.unpackb(bytes.fromhex(line), strict_map_key=False, raw=False)
        assert same(want, got), (want, line)
    # The encodings chosen: a float is single precision, a small positive
    # beyond a fixint is int16, a str beyond 31 bytes is str8.
    assert lines[13] == "ca3fc00000" and lines[10] == "d200009c40" and lines[19].startswith("d920")
