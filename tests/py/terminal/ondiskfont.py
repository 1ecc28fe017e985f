# lvfontio.OnDiskFont over font files this program writes itself: the cell
# size, the cache size, half- and full-width glyphs through a Terminal, the
# cmap kinds, and every kind of malformed file, which must raise ValueError
# or leave the glyph out, never read or write outside a buffer.
import struct

import displayio
import lvfontio
import terminalio


def bits_of(fields):
    """(value, width) pairs as bytes, most significant bit first."""
    acc, n = 0, 0
    for value, width in fields:
        acc = (acc << width) | (value & ((1 << width) - 1))
        n += width
    pad = -n % 8
    return (acc << pad).to_bytes((n + pad) // 8, "big") if n else b""


def glyph(advance, x, y, rows, bpp=1, adv_bits=6, xy=4, wh=5):
    h = len(rows)
    w = len(rows[0]) if rows else 0
    fields = [(advance, adv_bits), (x, xy), (y, xy), (w, wh), (h, wh)]
    for row in rows:
        fields += [(int(c, 16), bpp) for c in row]
    return bits_of(fields)


def table(tag, data):
    return struct.pack("<I", 8 + len(data)) + tag + data


def font(glyphs, cmaps, size=8, ascent=7, default_advance=0, bpp=1, adv_bits=6, xy=4, wh=5, loc32=False,
         skip=(), cmap_count=None, head_extra=b""):
    head = bytearray(40)
    struct.pack_into("<IHHHh", head, 0, 1, 4, size, ascent, ascent - size)
    struct.pack_into("<H", head, 22, default_advance)
    head[26], head[29], head[30], head[31], head[32] = 1 if loc32 else 0, bpp, xy, wh, adv_bits
    records = [b""] + glyphs
    offsets, pos = [], 8
    for r in records:
        offsets.append(pos)
        pos += len(r)
    glyf = b"".join(records)
    loca = struct.pack("<I", len(records)) + b"".join(struct.pack("<I" if loc32 else "<H", o) for o in offsets)
    sub, data = b"", b""
    base = 4 + 16 * len(cmaps) + 8
    for start, length, glyph_offset, fmt, payload in cmaps:
        sub += struct.pack("<IIHHHBB", base + len(data), start, length, glyph_offset,
                           len(payload) // (2 if fmt == 3 else 1) if payload else length, fmt, 0)
        data += payload
    cmap = struct.pack("<I", len(cmaps) if cmap_count is None else cmap_count) + sub + data
    out = b""
    for tag, body in ((b"head", bytes(head) + head_extra), (b"cmap", cmap), (b"loca", loca), (b"glyf", glyf)):
        if tag not in skip:
            out += table(tag, body)
    return out


def save(name, data):
    with open(name, "wb") as f:
        f.write(data)
    return name


def error(f):
    try:
        f()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)


SPACE = glyph(4, 0, 0, [])
A = glyph(4, 0, 0, ["0110", "1001", "1111", "1001", "1001"])
B = glyph(4, 0, 0, ["1110", "1001", "1110", "1001", "1110"])
WIDE = glyph(8, 0, -1, ["10000001", "01000010", "00111100", "01000010", "10000001", "11111111"])
# Glyph ids: 1 space, 2 A, 3 B, 4 the wide glyph at U+4E00.
ASCII = (0x20, 0x23, 1, 3, struct.pack("<HHH", 0, 0x21, 0x22))  # space, A at "A", B at "B"
basic = [SPACE, A, B, WIDE]
cmaps = [(0x20, 1, 1, 2, b""), (0x41, 2, 2, 2, b""), (0x4E00, 1, 4, 2, b"")]

f = lvfontio.OnDiskFont(save("/basic.bin", font(basic, cmaps)))
print(f.get_bounding_box(), f.bitmap.width, f.bitmap.height, f.bitmap.bits_per_value)


def terminal(font_obj, w=6, h=2):
    cw, ch = font_obj.get_bounding_box()
    grid = displayio.TileGrid(font_obj.bitmap, pixel_shader=displayio.Palette(2), width=w, height=h, tile_width=cw,
                              tile_height=ch)
    return grid, terminalio.Terminal(grid, font_obj)


def cell(font_obj, slot):
    cw, ch = font_obj.get_bounding_box()
    b = font_obj.bitmap
    return ["".join(str(b[slot * cw + x, y]) for x in range(cw)) for y in range(ch)]


# Advances 4 and 8: cells of 4, the wide glyph in two adjacent slots.
grid, t = terminal(f)
t.write("AB")
print(t.cursor_x, grid[0, 0], grid[1, 0])
print(cell(f, grid[0, 0]))
t.write("\u4e00")
print(t.cursor_x, grid[3, 0] == grid[2, 0] + 1)
print(cell(f, grid[2, 0])[:5], cell(f, grid[3, 0])[:5])
# The same character twice shares its slot; one without a glyph is skipped.
t.write("A\u263aC")
print(t.cursor_x, grid[4, 0] == grid[0, 0])

# A wide glyph at the last column moves to the next row, which scrolls up
# and keeps it (the new row is cleared before the glyph goes in).
grid, t = terminal(f, w=6, h=2)
t.write("ABABA\u4e00")
print(t.cursor_x, t.cursor_y, cell(f, grid[5, 0]) == ["0000"] * 8, grid[1, 1] == grid[0, 1] + 1,
      cell(f, grid[0, 1])[2:4], cell(f, grid[1, 1])[2:4])

# Monospace, no advance per glyph: 60 glyphs of cell 5 and max_glyphs=100 give 60 slots.
mono = [glyph(0, 0, 0, ["11111"] * 3, adv_bits=0)] * 60
m = lvfontio.OnDiskFont(save("/mono.bin", font(mono, [(0x21, 60, 1, 2, b"")], default_advance=5, adv_bits=0)))
print(m.get_bounding_box(), m.bitmap.width)
m = lvfontio.OnDiskFont("/mono.bin", max_glyphs=7)
print(m.bitmap.width)

# The two other cmap kinds: a list of offsets (3) and a byte per code point (0).
sparse = [(0x41, 10, 2, 3, struct.pack("<HH", 0, 9))]  # "A" -> glyph 2, "J" -> glyph 3
f3 = lvfontio.OnDiskFont(save("/sparse.bin", font(basic, sparse + [(0x20, 1, 1, 2, b"")])))
grid, t = terminal(f3)
t.write("AJB")
print(t.cursor_x, cell(f3, grid[0, 0])[2], cell(f3, grid[1, 0])[2])
full = [(0x41, 3, 0, 0, bytes([3, 2, 2]))]  # "A" -> 3 (B), "B" and "C" -> 2 (A)
f0 = lvfontio.OnDiskFont(save("/full.bin", font(basic, full + [(0x20, 1, 1, 2, b"")])))
grid, t = terminal(f0)
t.write("AC")
print(t.cursor_x, cell(f0, grid[0, 0])[2], cell(f0, grid[1, 0])[2])

# A glyph box far larger than its cell is drawn clipped to the cell.
BIG = glyph(4, -3, -4, ["1" * 30] * 30, wh=5)
big = lvfontio.OnDiskFont(save("/big.bin", font([SPACE, BIG], [(0x20, 2, 1, 2, b"")])))
grid, t = terminal(big)
t.write("!")
print(t.cursor_x, cell(big, grid[0, 0]), big.bitmap.width)

# A cache of three slots: space (in every cell), A and B fill it; the wide
# glyph finds no two free slots and is left out; B released and written
# again takes its old slot.
small = lvfontio.OnDiskFont("/basic.bin", max_glyphs=3)
grid, t = terminal(small, w=4, h=2)
t.write("AB\u4e00")
print(small.bitmap.width, t.cursor_x, grid[0, 0], grid[1, 0], grid[2, 0])
t.write("\033[2JB")
print(t.cursor_x, grid[0, 0])

# No glyph advances at all: cells one pixel wide, never a division by zero.
flat = [glyph(0, 0, 0, ["1"] * 3)] * 3
z = lvfontio.OnDiskFont(save("/flat.bin", font(flat, [(0x41, 3, 1, 2, b"")])))
grid, t = terminal(z)
t.write("ABC")
print(z.get_bounding_box(), z.bitmap.width, t.cursor_x)

print("faults")
good = font(basic, cmaps)
error(lambda: lvfontio.OnDiskFont("/missing.bin"))
error(lambda: lvfontio.OnDiskFont("/basic.bin", max_glyphs=0))
error(lambda: lvfontio.OnDiskFont(5))
error(lambda: lvfontio.OnDiskFont(save("/x1.bin", font(basic, cmaps, skip=(b"loca",)))))
error(lambda: lvfontio.OnDiskFont(save("/x2.bin", font(basic, cmaps, skip=(b"head",)))))
error(lambda: lvfontio.OnDiskFont(save("/x3.bin", b"")))
error(lambda: lvfontio.OnDiskFont(save("/x4.bin", font(basic, cmaps, cmap_count=0x10000000))))
error(lambda: lvfontio.OnDiskFont(save("/x5.bin", font(basic, cmaps, cmap_count=4))))
for bpp in (0, 5, 7, 9):
    error(lambda: lvfontio.OnDiskFont(save("/x6.bin", font(basic, cmaps, bpp=bpp))))
error(lambda: lvfontio.OnDiskFont(save("/x7.bin", font(basic, cmaps, size=0))))
error(lambda: lvfontio.OnDiskFont(save("/x8.bin", font(basic, cmaps, wh=31))))
# A table longer than the file; a table length below its own header.
error(lambda: lvfontio.OnDiskFont(save("/x9.bin", good[:-3])))
error(lambda: lvfontio.OnDiskFont(save("/x10.bin", struct.pack("<I", 4) + b"head" + good)))
# A cmap range whose offset list lies past its table.
error(lambda: lvfontio.OnDiskFont(save("/x11.bin", font(basic, [(0x41, 10, 2, 3, b"")]))))
# loca claiming more glyphs than it holds.
bad_loca = bytearray(good)
at = bad_loca.find(b"loca") + 4
bad_loca[at:at + 4] = struct.pack("<I", 1000)
error(lambda: lvfontio.OnDiskFont(save("/x12.bin", bytes(bad_loca))))
# Glyph offsets past the end of the file: the glyph is left out, nothing else.
far = bytearray(good)
at = far.find(b"loca") + 8
far[at + 2 * 2:at + 2 * 2 + 2] = struct.pack("<H", 0xFFF0)
ff = lvfontio.OnDiskFont(save("/x13.bin", bytes(far)))
grid, t = terminal(ff)
t.write("AB")
print(t.cursor_x)
# Glyph ids past the glyphs the font has.
fi = lvfontio.OnDiskFont(save("/x14.bin", font(basic, [(0x20, 1, 1, 2, b""), (0x41, 2, 200, 2, b"")])))
grid, t = terminal(fi)
t.write("AB ")
print(t.cursor_x)

print("console")
import os
import supervisor


def console(setting):
    with open("/settings.toml", "w") as f:
        f.write(setting)
    supervisor.reset_terminal(320, 240)
    scroll = displayio.TAZMEL_TERMINAL[0]
    print(scroll.tile_width, scroll.tile_height, scroll.width, scroll.height, scroll.x, scroll.y)


console('TAZMEL_TERMINAL_FONT = "/basic.bin"\n')
console('TAZMEL_TERMINAL_FONT = "/x1.bin"\n')  # not a usable font: the built-in one
os.mkdir("/fonts")
save("/fonts/terminal.lvfontbin", font(basic, cmaps, size=10, ascent=8))
console('TAZMEL_TERMINAL_FONT = "/nothing/here.bin"\n')  # missing: the default path
console("")
print(len(displayio.TAZMEL_TERMINAL[0].pixel_shader))
# A font of four bits per pixel gets sixteen grey levels.
grey = [glyph(4, 0, 0, ["0f", "f0"], bpp=4), glyph(4, 0, 0, ["8"], bpp=4)]
save("/grey.bin", font(grey, [(0x20, 2, 1, 2, b"")], bpp=4))
console('TAZMEL_TERMINAL_FONT = "/grey.bin"\n')
shader = displayio.TAZMEL_TERMINAL[0].pixel_shader
print(len(shader), hex(shader[0]), hex(shader[8]), hex(shader[15]))
# The console holds its font file open; a setting naming a file that is no
# font gives the built-in font back and lets the file go.
console('TAZMEL_TERMINAL_FONT = "/x1.bin"\n')
print(len(displayio.TAZMEL_TERMINAL[0].pixel_shader))
os.remove("/fonts/terminal.lvfontbin")
os.remove("/settings.toml")

# The cache bitmap is a program's object: deinitialised, the font draws no
# more glyphs into it (the terminal leaves the cells out) instead of writing
# through a released bitmap.
f = lvfontio.OnDiskFont(save("/cache.bin", font(basic, cmaps)))
grid, t = terminal(f)
t.write("A")
f.bitmap.deinit()
print(t.write("B\u4e00A"), t.cursor_x, grid[0, 0] == grid[3, 0])
# The console font's cache bitmap, held by a program, stays a bitmap when the
# console lets the font go (here for the built-in one): deinitialised, not
# freed under the program.
console('TAZMEL_TERMINAL_FONT = "/basic.bin"\n')
held = displayio.TAZMEL_TERMINAL[0].bitmap
console('TAZMEL_TERMINAL_FONT = "/x1.bin"\n')
error(lambda: held.width)
error(lambda: held.fill(1))
os.remove("/settings.toml")
