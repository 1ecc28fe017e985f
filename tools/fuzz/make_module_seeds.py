#!/usr/bin/python3
"""Writes seed inputs for the library modules' fuzz targets.

usage: make_module_seeds.py json|msgpack|zlib DIR

Each seed is a mode byte (the target's first-byte option) followed by data
that Python's own json and zlib modules, or Debian's msgpack, wrote.
"""
import json
import os
import sys
import zlib

VALUES = [
    0, 1, -1, 127, -32, 255, 65536, -2**31, 2**40, 1.5, -0.0, 3.4028234663852886e38, 1e-40,
    "", "a", "é☃€𝄞", "x" * 40, "q\"\\\n\t\u0001", True, False, None,
    [], [1, [2, [3, [4]]]], {"a": 1, "b": [True, None], "c": {"d": "e"}},
    {"k%d" % i: i for i in range(20)}, list(range(20)),
]


def write(directory, name, mode, data):
    with open(os.path.join(directory, name), "wb") as f:
        f.write(bytes([mode]) + data)


def main():
    kind, directory = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    if kind == "json":
        for i, v in enumerate(VALUES):
            for mode in (0, 1):
                write(directory, "v%d_%d" % (i, mode), mode, json.dumps(v).encode())
        write(directory, "ascii", 0, json.dumps(VALUES, ensure_ascii=True).encode())
        write(directory, "utf8", 0, json.dumps(VALUES, ensure_ascii=False).encode())
        write(directory, "loose", 0, b'[1 2,,]{"a" 1}')
    elif kind == "msgpack":
        import msgpack
        for i, v in enumerate(VALUES):
            write(directory, "v%d" % i, 1, msgpack.packb(v, use_bin_type=True))
        write(directory, "all", 0, msgpack.packb(VALUES, use_bin_type=True))
        write(directory, "bin", 1, msgpack.packb([b"", b"\x00" * 300, bytearray(70000)], use_bin_type=True))
        for n in (1, 2, 4, 8, 16, 3, 300):
            write(directory, "ext%d" % n, 1, msgpack.packb(msgpack.ExtType(5, b"z" * n)))
        write(directory, "keys", 1, msgpack.packb({1: 2, (1, 2): 3, None: 4}, use_bin_type=True))
        write(directory, "double", 1, msgpack.packb(1.1, use_single_float=False))
    elif kind == "zlib":
        text = json.dumps(VALUES * 20).encode() + bytes(range(256)) * 4
        for level in (0, 1, 6, 9):
            for mode, wbits in ((0, 15), (2, 31), (3, -15)):
                c = zlib.compressobj(level, zlib.DEFLATED, wbits)
                write(directory, "l%d_m%d" % (level, mode), mode, c.compress(text) + c.flush())
        write(directory, "short", 0, zlib.compress(b"hello"))
        write(directory, "dict", 0, (lambda c: c.compress(b"abcabc") + c.flush())(
            zlib.compressobj(zdict=b"abc")))
        write(directory, "empty", 0, zlib.compress(b""))
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
