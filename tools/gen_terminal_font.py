#!/usr/bin/env python3
"""Generates the console's built-in 6x12 font from a PCF bitmap font file.

usage: gen_terminal_font.py FONT.pcf[.gz] OUT.cpp

Reads the glyphs of the characters 0x20 to 0x7E from a monospace 6x12 PCF
font (Debian's misc-fixed 6x12 of xfonts-base) and writes a C++ source that
defines the font's bitmap (all glyphs side by side in one row, 1 bit per
pixel, ink = 1, rows of 18 words) and the terminalio.FONT object over it.
Nothing but the font file decides a pixel.
"""
import gzip
import os
import struct
import sys

CELL_W, CELL_H = 6, 12
FIRST, LAST = 0x20, 0x7E

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MASK = 1 << 2  # set: multi-byte numbers most significant byte first
PCF_BIT_MASK = 1 << 3  # set: bits of a byte most significant first


class FontError(Exception):
    pass


class Table:
    def __init__(self, data, offset):
        self.data = data
        self.fmt = struct.unpack_from("<I", data, offset)[0]
        self.pos = offset + 4
        self.big = bool(self.fmt & PCF_BYTE_MASK)

    def read(self, code):
        code = (">" if self.big else "<") + code
        values = struct.unpack_from(code, self.data, self.pos)
        self.pos += struct.calcsize(code)
        return values if len(values) > 1 else values[0]


def read_pcf(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:4] != b"\x01fcp":
        raise FontError("%s is not a PCF font" % path)
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = offset
    for needed in (PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS):
        if needed not in tables:
            raise FontError("%s lacks table %#x" % (path, needed))

    accel = tables.get(PCF_BDF_ACCELERATORS, tables.get(PCF_ACCELERATORS))
    if accel is None:
        raise FontError("%s has no accelerator table" % path)
    t = Table(data, accel)
    t.pos += 8  # eight one-byte flags
    font_ascent, font_descent = t.read("i"), t.read("i")

    t = Table(data, tables[PCF_METRICS])
    metrics = []
    if t.fmt & PCF_COMPRESSED_METRICS:
        n = t.read("H")
        for _ in range(n):
            lsb, rsb, width, ascent, descent = (b - 0x80 for b in t.read("5B"))
            metrics.append((lsb, rsb, width, ascent, descent))
    else:
        n = t.read("I")
        for _ in range(n):
            lsb, rsb, width, ascent, descent, _attr = t.read("5hH")
            metrics.append((lsb, rsb, width, ascent, descent))

    t = Table(data, tables[PCF_BITMAPS])
    n = t.read("I")
    offsets = [t.read("I") for _ in range(n)]
    sizes = [t.read("I") for _ in range(4)]
    pad = 1 << (t.fmt & 3)
    unit = 1 << ((t.fmt >> 4) & 3)
    bits_msb_first = bool(t.fmt & PCF_BIT_MASK)
    base = t.pos
    blob = data[base:base + sizes[t.fmt & 3]]

    t = Table(data, tables[PCF_BDF_ENCODINGS])
    min2, max2, min1, max1, _default = t.read("5h")
    encoding = {}
    for b1 in range(min1, max1 + 1):
        for b2 in range(min2, max2 + 1):
            index = t.read("H")
            if index != 0xFFFF:
                encoding[(b1 << 8) | b2] = index

    def pixels(index):
        lsb, rsb, _width, ascent, descent = metrics[index]
        w, h = rsb - lsb, ascent + descent
        stride = (w + 8 * pad - 1) // (8 * pad) * pad
        rows = []
        for r in range(h):
            row_bytes = bytearray(blob[offsets[index] + r * stride: offsets[index] + (r + 1) * stride])
            if unit > 1 and t.big != bits_msb_first:
                # Scan units stored in the other byte order.
                for u in range(0, len(row_bytes), unit):
                    row_bytes[u:u + unit] = row_bytes[u:u + unit][::-1]
            row = []
            for c in range(w):
                byte = row_bytes[c // 8]
                bit = (byte >> (7 - c % 8)) & 1 if bits_msb_first else (byte >> (c % 8)) & 1
                row.append(bit)
            rows.append(row)
        return metrics[index], rows

    return font_ascent, font_descent, encoding, pixels


def build_bitmap(path):
    font_ascent, font_descent, encoding, pixels = read_pcf(path)
    if font_ascent + font_descent != CELL_H:
        raise FontError("%s: cell height %d, not %d" % (path, font_ascent + font_descent, CELL_H))
    count = LAST - FIRST + 1
    width = count * CELL_W
    stride_words = (width + 31) // 32
    rows = [bytearray(stride_words * 4) for _ in range(CELL_H)]
    for i, code in enumerate(range(FIRST, LAST + 1)):
        if code not in encoding:
            raise FontError("%s has no glyph for %#x" % (path, code))
        (lsb, _rsb, advance, ascent, _descent), glyph = pixels(encoding[code])
        if advance != CELL_W:
            raise FontError("%s: glyph %#x advances %d, not %d" % (path, code, advance, CELL_W))
        for r, row in enumerate(glyph):
            y = font_ascent - ascent + r
            for c, ink in enumerate(row):
                x = lsb + c
                if not ink:
                    continue
                if not (0 <= x < CELL_W and 0 <= y < CELL_H):
                    raise FontError("%s: glyph %#x inks outside its cell" % (path, code))
                px = i * CELL_W + x
                rows[y][px >> 3] |= 0x80 >> (px & 7)
    return width, stride_words, rows


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    src, out = sys.argv[1], sys.argv[2]
    try:
        width, stride_words, rows = build_bitmap(src)
    except (OSError, FontError, struct.error) as e:
        print("gen_terminal_font.py: %s" % e, file=sys.stderr)
        return 1
    words = []
    for row in rows:
        words.extend(struct.unpack("<%dI" % stride_words, bytes(row)))
    lines = [
        "// Generated by tools/gen_terminal_font.py from %s: do not edit." % src,
        "// The console's built-in font: %d glyphs of %dx%d pixels for the characters" % (LAST - FIRST + 1, CELL_W, CELL_H),
        "// 0x%02X to 0x%02X, side by side in one row of a %dx%d 1-bit bitmap." % (FIRST, LAST, width, CELL_H),
        '#include "shared-module/fontio/BuiltinFont.h"',
        "",
        "// Bitmap rows pack pixels per byte, most significant bit first; the words",
        "// below hold those bytes in memory order.",
        'static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words of bytes in little-endian order");',
        "",
        "namespace {",
        "constexpr uint32_t font_words[%d] = {" % len(words),
    ]
    for i in range(0, len(words), 6):
        lines.append("    " + " ".join("0x%08x," % w for w in words[i:i + 6]))
    lines += [
        "};",
        "} // namespace",
        "",
        "constinit displayio_bitmap_t supervisor_terminal_font_bitmap = {",
        "    {&displayio_bitmap_type}, %d, %d, const_cast<uint32_t *>(font_words), %d, 1, 3, 7," % (width, CELL_H, stride_words),
        "    {0, 0, 0, 0, nullptr}, 1, true, false};",
        "",
        "constinit fontio_builtinfont_t supervisor_terminal_font = {",
        "    {&fontio_builtinfont_type}, &supervisor_terminal_font_bitmap, %d, %d, nullptr, 0};" % (CELL_W, CELL_H),
        "",
    ]
    text = "\n".join(lines)
    try:
        with open(out + ".tmp", "w") as f:
            f.write(text)
        os.replace(out + ".tmp", out)
    except OSError as e:
        print("gen_terminal_font.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
