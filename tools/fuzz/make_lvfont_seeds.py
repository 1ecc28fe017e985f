#!/usr/bin/env python3
"""Writes small fonts in LVGL's binary format as seeds for the font reader's
fuzz target: each kind of cmap range, 16- and 32-bit glyph offsets, several
depths, half- and full-width glyphs.

usage: make_lvfont_seeds.py DIR
"""
import os
import struct
import sys


def bits_of(fields):
    acc, n = 0, 0
    for value, width in fields:
        acc = (acc << width) | (value & ((1 << width) - 1))
        n += width
    pad = -n % 8
    return (acc << pad).to_bytes((n + pad) // 8, "big") if n else b""


def glyph(advance, x, y, w, h, bpp, adv_bits=6, xy=4, wh=5):
    fields = [(advance, adv_bits), (x, xy), (y, xy), (w, wh), (h, wh)]
    fields += [((i * 7 + 3) % (1 << bpp), bpp) for i in range(w * h)]
    return bits_of(fields)


def table(tag, data):
    return struct.pack("<I", 8 + len(data)) + tag + data


def font(glyphs, cmaps, bpp, size=8, ascent=7, default_advance=0, adv_bits=6, loc32=False):
    head = bytearray(40)
    struct.pack_into("<IHHHh", head, 0, 1, 4, size, ascent, ascent - size)
    struct.pack_into("<H", head, 22, default_advance)
    head[26], head[29], head[30], head[31], head[32] = 1 if loc32 else 0, bpp, 4, 5, adv_bits
    records = [b""] + glyphs
    offsets, pos = [], 8
    for r in records:
        offsets.append(pos)
        pos += len(r)
    loca = struct.pack("<I", len(records)) + b"".join(struct.pack("<I" if loc32 else "<H", o) for o in offsets)
    sub, data = b"", b""
    base = 4 + 16 * len(cmaps) + 8
    for start, length, first, fmt, payload in cmaps:
        entries = len(payload) // (2 if fmt == 3 else 1) if payload else length
        sub += struct.pack("<IIHHHBB", base + len(data), start, length, first, entries, fmt, 0)
        data += payload
    cmap = struct.pack("<I", len(cmaps)) + sub + data
    return b"".join(table(t, b) for t, b in ((b"head", bytes(head)), (b"cmap", cmap), (b"loca", loca),
                                             (b"glyf", b"".join(records))))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {}
    for bpp in (1, 2, 4, 8):
        g = [glyph(4, 0, 0, 4, 6, bpp), glyph(4, 1, -1, 3, 7, bpp), glyph(8, 0, -2, 8, 8, bpp)]
        seeds["tiny_%d" % bpp] = font(g, [(0x20, 2, 1, 2, b""), (0x4E00, 1, 3, 2, b"")], bpp)
        seeds["sparse_%d" % bpp] = font(g, [(0x41, 40, 1, 3, struct.pack("<HHH", 0, 5, 39))], bpp, loc32=True)
        seeds["full_%d" % bpp] = font(g, [(0x30, 4, 0, 0, bytes([1, 2, 3, 1]))], bpp)
    mono = [glyph(0, 0, 0, 5, 7, 1, adv_bits=0)] * 10
    seeds["mono"] = font(mono, [(0x30, 10, 1, 2, b"")], 1, default_advance=5, adv_bits=0)
    for name, data in seeds.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
