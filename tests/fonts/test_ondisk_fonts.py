#!/usr/bin/env python3
"""On-disk fonts made from Debian's fonts by lv_font_conv, drawn by the board.

usage: test_ondisk_fonts.py TAZMEL LV_FONT_CONV

Each font is converted twice by lv_font_conv: to its binary format (the file
the board reads through lvfontio.OnDiskFont) and to its C-array format, which
this test decodes itself. Every glyph the board caches must equal, pixel for
pixel, the C array's glyph placed in its cell (ascent - (ofs_y + box_h) rows
down, ofs_x columns in, cut at the glyph's own cells). A full-width CJK glyph
must take two adjacent cells. Then a terminal in the on-disk font is shown on
a simulated TFT panel, and PIL reads the text back from the panel's PNG.
"""
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image

MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CJK = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
CJK_TEXT = "中文字体"
WIRING = """[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = 240
height = 135
png = "glass.png"
"""


def convert(conv, out, fmt, bpp, size, sources):
    args = [conv, "--size", str(size), "--bpp", str(bpp), "--format", fmt, "--no-compress", "--no-kerning", "-o", out]
    for font, kind, chars in sources:
        args += ["--font", font, kind, chars]
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, timeout=120)


def c_array(text, name):
    body = re.search(r"\b%s\[\] = \{(.*?)\n\};" % name, text, re.S).group(1)
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    return body


class CFont:
    """The glyphs of lv_font_conv's C-array output."""

    def __init__(self, path, bpp):
        text = open(path).read()
        self.bpp = bpp
        self.bitmap = [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\b\d+\b", c_array(text, "glyph_bitmap"))]
        self.glyphs = [dict((k, int(v)) for k, v in re.findall(r"\.(\w+) = (-?\d+)", entry))
                       for entry in re.findall(r"\{([^{}]*)\}", c_array(text, "glyph_dsc"))]
        line_height = int(re.search(r"\.line_height = (\d+)", text).group(1))
        base_line = int(re.search(r"\.base_line = (-?\d+)", text).group(1))
        self.ascent = line_height - base_line
        self.ids = {}
        for m in re.finditer(r"\.range_start = (\d+), \.range_length = (\d+), \.glyph_id_start = (\d+),\s*"
                             r"\.unicode_list = (\w+)", text):
            start, length, first, ulist = (int(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(4))
            if ulist == "NULL":
                for i in range(length):
                    self.ids[start + i] = first + i
            else:
                offsets = [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\b\d+\b", c_array(text, ulist))]
                for i, o in enumerate(offsets):
                    self.ids[start + o] = first + i

    def cell(self, codepoint, cell_w, cells, height):
        """The glyph as the rows of its cells: pixel values, cut at the cells."""
        g = self.glyphs[self.ids[codepoint]]
        w, h = g["box_w"], g["box_h"]
        out = [[0] * (cell_w * cells) for _ in range(height)]
        bit = g["bitmap_index"] * 8
        top = self.ascent - (g["ofs_y"] + h)
        for row in range(h):
            for col in range(w):
                v = 0
                for _ in range(self.bpp):
                    v = v << 1 | (self.bitmap[bit >> 3] >> (7 - (bit & 7))) & 1
                    bit += 1
                x, y = g["ofs_x"] + col, top + row
                if 0 <= x < cell_w * cells and 0 <= y < height:
                    out[y][x] = v
        return out


BOARD = """import displayio, lvfontio, terminalio
with open("/font.bin", "wb") as f:
    f.write({data!r})
font = lvfontio.OnDiskFont("/font.bin", max_glyphs=400)
cw, ch = font.get_bounding_box()
print(cw, ch)
grid = displayio.TileGrid(font.bitmap, pixel_shader=displayio.Palette(2), width=40, height=6, tile_width=cw,
                          tile_height=ch)
t = terminalio.Terminal(grid, font)
b = font.bitmap
for c in {text!r}:
    x0 = t.cursor_x
    t.write(c)
    cells = t.cursor_x - x0
    slot = grid[x0, 0]
    rows = [" ".join("%x" % b[slot * cw + x, y] for x in range(cw * cells)) for y in range(ch)]
    print(ord(c), cells, "|".join(rows))
    t.write("\\r")
"""


def board_glyphs(tazmel, tmp, data, text):
    prog = os.path.join(tmp, "glyphs.py")
    with open(prog, "w") as f:
        f.write(BOARD.format(data=data, text=text))
    out = subprocess.run([tazmel, "--run", "glyphs.py"], cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         check=True, timeout=120).stdout.decode().split("\n")
    cw, ch = map(int, out[0].split())
    glyphs = {}
    for line in out[1:]:
        if line:
            cp, cells, rows = line.split(" ", 2)
            glyphs[int(cp)] = (int(cells), [[int(v, 16) for v in r.split()] for r in rows.split("|")])
    return cw, ch, glyphs


def check_font(tazmel, conv, tmp, name, bpp, size, sources, text):
    binary, c_file = os.path.join(tmp, name + ".bin"), os.path.join(tmp, name + ".c")
    convert(conv, binary, "bin", bpp, size, sources)
    convert(conv, c_file, "lvgl", bpp, size, sources)
    ref = CFont(c_file, bpp)
    cw, ch, glyphs = board_glyphs(tazmel, tmp, open(binary, "rb").read(), text)
    assert ch == size, (ch, size)
    failures = 0
    for c in text:
        cells, got = glyphs[ord(c)]
        adv = (ref.glyphs[ref.ids[ord(c)]]["adv_w"] + 8) // 16
        assert cells == (2 if adv > cw else 1), (c, cells, adv, cw)
        want = ref.cell(ord(c), cw, cells, ch)
        if got != want:
            failures += 1
            print("%s: glyph %r differs\n board %r\n C     %r" % (name, c, got, want))
    print("%s: %d glyphs, cell %dx%d, %d differ" % (name, len(text), cw, ch, failures))
    return failures, binary, ref, cw, ch


def panel_text(tazmel, tmp, binary, ref, cw, ch, lines):
    """The lines written by a terminal in the font, read back from the panel."""
    prog = os.path.join(tmp, "panel.py")
    with open(prog, "w") as f:
        f.write("""import board, busdisplay, displayio, fourwire, lvfontio, terminalio
with open("/font.bin", "wb") as f:
    f.write(%r)
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width=240, height=135,
                                auto_refresh=False)
font = lvfontio.OnDiskFont("/font.bin", max_glyphs=200)
cw, ch = font.get_bounding_box()
palette = displayio.Palette(2)
palette[1] = 0xffffff
grid = displayio.TileGrid(font.bitmap, pixel_shader=palette, width=240 // cw, height=135 // ch, tile_width=cw,
                          tile_height=ch)
t = terminalio.Terminal(grid, font)
t.write("\\033[2J\\033[H" + %r)
root = displayio.Group()
root.append(grid)
display.root_group = root
display.refresh()
""" % (open(binary, "rb").read(), "\r\n".join(lines)))
    with open(os.path.join(tmp, "wiring.toml"), "w") as f:
        f.write(WIRING)
    subprocess.run([tazmel, "--wiring", "wiring.toml", "--run", "panel.py"], cwd=tmp, check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    return read_lines(Image.open(os.path.join(tmp, "glass.png")), ref, cw, ch, lines)


def read_lines(picture, ref, cw, ch, lines, width=240):
    """The lines shown from the top left of the picture, cell by cell, each
    cell matched with the C arrays' glyphs; '?' for a cell that is none."""
    picture = picture.convert("L")
    known = {}
    for c in set("".join(lines)):
        adv = (ref.glyphs[ref.ids[ord(c)]]["adv_w"] + 8) // 16
        cells = 2 if adv > cw else 1
        known[tuple(map(tuple, ref.cell(ord(c), cw, cells, ch)))] = (c, cells)
    read = []
    for r in range(len(lines)):
        x, line = 0, ""
        while x + cw <= width and len(line) < len(lines[r]):
            for cells in (1, 2):
                box = picture.crop((x, r * ch, x + cells * cw, (r + 1) * ch))
                key = tuple(tuple(1 if box.getpixel((i, j)) > 127 else 0 for i in range(cells * cw))
                            for j in range(ch))
                if key in known and known[key][1] == cells:
                    line += known[key][0]
                    x += cells * cw
                    break
            else:
                line += "?"
                x += cw
        read.append(line)
    return read


def example(tazmel, conv, tmp, root):
    """examples/ondisk_font.py with a font made from DejaVu Sans Mono on the drive."""
    font = os.path.join(tmp, "demo.lvfontbin")
    sources = [(MONO, "-r", "0x20-0x7E")]
    convert(conv, font, "bin", 1, 16, sources)
    convert(conv, os.path.join(tmp, "demo.c"), "lvgl", 1, 16, sources)
    ref = CFont(os.path.join(tmp, "demo.c"), 1)
    flash = os.path.join(tmp, "flash.bin")
    with open(os.path.join(tmp, "setup.py"), "w") as f:
        f.write("import os\nos.mkdir('/fonts')\nwith open('/fonts/demo.lvfontbin', 'wb') as f:\n    f.write(%r)\n"
                % open(font, "rb").read())
    subprocess.run([tazmel, "--flash", flash, "--run", "setup.py"], cwd=tmp, check=True, timeout=60,
                   stdout=subprocess.DEVNULL)
    out = subprocess.run([tazmel, "--flash", flash, "--wiring", os.path.join(root, "examples", "terminal_text.toml"),
                          "--panel-png", os.path.join(tmp, "example.png"), "--run",
                          os.path.join(root, "examples", "ondisk_font.py")], cwd=tmp, check=True, timeout=60,
                         stdout=subprocess.PIPE).stdout.decode()
    cw, ch = (int(v) for v in out.split()[1::2])
    lines = ["Fonts from the drive,", "read a glyph at a time."]
    return read_lines(Image.open(os.path.join(tmp, "example.png")), ref, cw, ch, lines, 320), lines


def main():
    tazmel, conv = os.path.abspath(sys.argv[1]), sys.argv[2]
    ascii_text = "".join(chr(c) for c in range(0x21, 0x7F))
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        mono = [(MONO, "-r", "0x20-0x7E")]
        n, binary, ref, cw, ch = check_font(tazmel, conv, tmp, "mono", 1, 12, mono, ascii_text)
        failures += n
        mixed = [(MONO, "-r", "0x20-0x7E"), (CJK, "--symbols", CJK_TEXT)]
        n, _, _, _, _ = check_font(tazmel, conv, tmp, "cjk", 4, 16, mixed, "Tazmel, " + CJK_TEXT)
        failures += n
        lines = ["Hello from the drive!", "0123456789 +-*/ ()[]"]
        # Glyphs whose pixels are the same in the font (none in these lines) could not be told apart.
        read = panel_text(tazmel, tmp, binary, ref, cw, ch, lines)
        if read != lines:
            failures += 1
            print("panel shows %r, expected %r" % (read, lines))
        else:
            print("panel shows the %d lines" % len(lines))
        read, lines = example(tazmel, conv, tmp, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
        if read != lines:
            failures += 1
            print("the example shows %r, expected %r" % (read, lines))
        else:
            print("examples/ondisk_font.py shows its lines")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
