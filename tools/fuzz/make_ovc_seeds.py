#!/usr/bin/env python3
"""Writes seed files for the loader fuzz target: small .ovc files of each
kind of entry, behind the mode byte 0 (a .ovc file).

usage: make_ovc_seeds.py FOLDER
"""
import os
import sys

MODULE_QSTR = 7  # <module> in the static pool


def uint(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def text(kind, s, zero=True):
    return bytes([kind]) + uint(len(s)) + s + (b"\0" if zero else b"")


def code(body, n_state=1, n_children=0):
    # Signature: n_state - 1 in bits 3-6; size: one byte of source info
    # (the scope name, string 1); then the body.
    prelude = bytes([(n_state - 1) << 3, 1 << 1, 1])
    data = prelude + body
    return uint((len(data) << 3) | (4 if n_children else 0)) + data


def module(objs, body, n_state=1, children=b"", n_children=0, extra_qstrs=()):
    qstrs = [uint(4 << 1) + b"t.py\0", uint((MODULE_QSTR << 1) | 1)] + list(extra_qstrs)
    out = b"T\x06\x00\x1f" + uint(len(qstrs)) + uint(len(objs))
    out += b"".join(qstrs) + b"".join(objs)
    out += code(body, n_state, n_children)
    if n_children:
        out += uint(n_children) + children
    return out


LOAD_CONST_OBJ, RETURN_VALUE, LOAD_CONST_NONE, STORE_NAME, MAKE_FUNCTION = 0x23, 0x63, 0x51, 0x16, 0x32
seeds = {
    "none": module([b"\x01"], bytes([LOAD_CONST_OBJ, 0, RETURN_VALUE])),
    "str": module([text(5, b"h\xc3\xa9")], bytes([LOAD_CONST_OBJ, 0, RETURN_VALUE])),
    "bytes": module([text(6, b"ab")], bytes([LOAD_CONST_OBJ, 0, RETURN_VALUE])),
    "int": module([text(7, b"12345678901234567890", False)], bytes([LOAD_CONST_OBJ, 0, RETURN_VALUE])),
    "float": module([text(8, b"2.5", False)], bytes([LOAD_CONST_OBJ, 0, RETURN_VALUE])),
    "tuple": module([b"\x0a\x03\x0a\x00\x03" + text(7, b"1", False)], bytes([LOAD_CONST_OBJ, 0, RETURN_VALUE])),
    "store": module([text(5, b"x")], bytes([LOAD_CONST_OBJ, 0, STORE_NAME, 2, LOAD_CONST_NONE, RETURN_VALUE]),
                    extra_qstrs=[uint(1 << 1) + b"x\0"]),
    "children": module([b"\x01"], bytes([MAKE_FUNCTION, 0, RETURN_VALUE]), n_children=2,
                       children=code(bytes([LOAD_CONST_NONE, RETURN_VALUE])) * 2),
}

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, "ovc_" + name), "wb") as f:
        f.write(b"\0" + data)
