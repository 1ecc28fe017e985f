#!/usr/bin/env python3
"""Writes seed files for the BMP reader's fuzz target: small BMP files of
every header kind and depth the reader knows.

usage: make_bmp_seeds.py FOLDER
"""
import struct
import sys
import os


def info_header(size, w, h, bpp, compression=0, colors=0, masks=None):
    hdr = struct.pack("<IiiHHIIiiII", size, w, h, 1, bpp, compression, 0, 2835, 2835, colors, 0)
    extra = b""
    if size > 40:
        m = masks or (0, 0, 0)
        extra = struct.pack("<IIII", m[0], m[1], m[2], 0) + b"\0" * (size - 56)
    return hdr + extra


def bmp(header, palette, rows, after_header=b""):
    offset = 14 + len(header) + len(after_header) + len(palette)
    body = header + after_header + palette + rows
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def pixel_rows(w, h, bpp):
    stride = ((w * bpp + 31) // 32) * 4
    return bytes((i * 37 + 11) & 0xFF for i in range(stride * h))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seeds = {}
    w, h = 5, 3
    for bpp in (1, 2, 4, 8):
        n = 1 << bpp
        pal = b"".join(struct.pack("<BBBB", i * 3 & 255, i * 5 & 255, i * 7 & 255, 0) for i in range(n))
        seeds["pal%d.bmp" % bpp] = bmp(info_header(40, w, h, bpp, colors=n), pal, pixel_rows(w, h, bpp))
    seeds["rgb24.bmp"] = bmp(info_header(40, w, h, 24), b"", pixel_rows(w, h, 24))
    seeds["rgb24_topdown.bmp"] = bmp(info_header(40, w, -h, 24), b"", pixel_rows(w, h, 24))
    seeds["rgb32.bmp"] = bmp(info_header(40, w, h, 32), b"", pixel_rows(w, h, 32))
    seeds["rgb16_555.bmp"] = bmp(info_header(40, w, h, 16), b"", pixel_rows(w, h, 16))
    seeds["rgb16_565.bmp"] = bmp(info_header(40, w, h, 16, 3), b"", pixel_rows(w, h, 16),
                                 struct.pack("<III", 0xF800, 0x07E0, 0x001F))
    seeds["v4_565.bmp"] = bmp(info_header(108, w, h, 16, 3, masks=(0xF800, 0x07E0, 0x001F)), b"", pixel_rows(w, h, 16))
    seeds["v5_32.bmp"] = bmp(info_header(124, w, h, 32, 3, masks=(0xFF0000, 0xFF00, 0xFF)), b"", pixel_rows(w, h, 32))
    core = struct.pack("<IHHHH", 12, w, h, 1, 8)
    seeds["os2_8.bmp"] = bmp(core, bytes(range(256 * 3 % 256)) * 3, pixel_rows(w, h, 8))
    seeds["os2_24.bmp"] = bmp(struct.pack("<IHHHH", 12, w, h, 1, 24), b"", pixel_rows(w, h, 24))
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
