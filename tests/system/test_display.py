"""Displays as a user's program drives them, judged by independent tools.

Each scene runs as a program in the simulator with a TFT panel wired to the
SPI bus; the panel's picture (PNG) must equal, pixel for pixel after both are
reduced to the panel's 16-bit colour format, the same scene composed by PIL
from the rules of groups and tile grids. BMP files written by PIL and by
ImageMagick are shown through OnDiskBitmap and compared against PIL's own
decoding of the same files. The SPI traffic of a refresh, decoded from the
logic trace by sigrok-cli's SPI decoder, must be the controller's address
window and memory write of exactly the changed rectangle.
"""
import io
import os
import subprocess

import pytest
from PIL import Image

from conftest import TAZMEL

INIT = "bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x00])"
WIRING = """[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = {w}
height = {h}
png = "glass.png"
"""
HEADER = """import board, displayio, fourwire, busdisplay
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=24000000)
display = busdisplay.BusDisplay(bus, {init}, width={w}, height={h}, rotation={r}, auto_refresh=False)
"""


# ---- scenes: one description, written as a program and composed by PIL ----

class Grid:
    def __init__(self, pixels, palette, tile=None, size=(1, 1), tiles=None, x=0, y=0, flip_x=False, flip_y=False,
                 transpose=False, hidden=False):
        self.pixels, self.palette, self.tile, self.size = pixels, palette, tile, size
        self.tiles, self.x, self.y = tiles, x, y
        self.flip_x, self.flip_y, self.transpose, self.hidden = flip_x, flip_y, transpose, hidden


class Group:
    def __init__(self, children, x=0, y=0, scale=1, hidden=False):
        self.children, self.x, self.y, self.scale, self.hidden = children, x, y, scale, hidden


def program(node, out, counter):
    """Python lines that build node; returns the variable naming it."""
    counter[0] += 1
    name = "n%d" % counter[0]
    if isinstance(node, Group):
        out.append("%s = displayio.Group(x=%d, y=%d, scale=%d)" % (name, node.x, node.y, node.scale))
        for child in node.children:
            out.append("%s.append(%s)" % (name, program(child, out, counter)))
        if node.hidden:
            out.append("%s.hidden = True" % name)
        return name
    h, w = len(node.pixels), len(node.pixels[0])
    out.append("b = displayio.Bitmap(%d, %d, %d)" % (w, h, len(node.palette)))
    out.append("for i, v in enumerate(%r):\n    b[i] = v" % [v for row in node.pixels for v in row])
    out.append("p = displayio.Palette(%d)" % len(node.palette))
    for i, c in enumerate(node.palette):
        if c is None:
            out.append("p.make_transparent(%d)" % i)
        else:
            out.append("p[%d] = 0x%06x" % (i, c))
    tw, th = node.tile or (w, h)
    out.append("%s = displayio.TileGrid(b, pixel_shader=p, width=%d, height=%d, tile_width=%d, tile_height=%d, "
               "x=%d, y=%d)" % (name, node.size[0], node.size[1], tw, th, node.x, node.y))
    if node.tiles:
        out.append("for i, t in enumerate(%r):\n    %s[i] = t" % (node.tiles, name))
    for attr, flag in (("flip_x", node.flip_x), ("flip_y", node.flip_y), ("transpose_xy", node.transpose),
                       ("hidden", node.hidden)):
        if flag:
            out.append("%s.%s = True" % (name, attr))
    return name


def grid_image(g):
    """The grid in its own units, as RGBA (transparent entries clear)."""
    h, w = len(g.pixels), len(g.pixels[0])
    bitmap = Image.new("RGBA", (w, h))
    for y, row in enumerate(g.pixels):
        for x, v in enumerate(row):
            c = g.palette[v] if v < len(g.palette) else None
            bitmap.putpixel((x, y), (0, 0, 0, 0) if c is None else (c >> 16, (c >> 8) & 255, c & 255, 255))
    tw, th = g.tile or (w, h)
    cols = w // tw
    content = Image.new("RGBA", (tw * g.size[0], th * g.size[1]))
    tiles = g.tiles or [0] * (g.size[0] * g.size[1])
    for i, t in enumerate(tiles):
        sx, sy = (t % cols) * tw, (t // cols) * th
        content.paste(bitmap.crop((sx, sy, sx + tw, sy + th)), ((i % g.size[0]) * tw, (i // g.size[0]) * th))
    # The grid's own flips act on its content, then its transposition.
    if g.flip_x:
        content = content.transpose(Image.FLIP_LEFT_RIGHT)
    if g.flip_y:
        content = content.transpose(Image.FLIP_TOP_BOTTOM)
    if g.transpose:
        content = content.transpose(Image.TRANSPOSE)
    return content


def compose(node, canvas, ox=0, oy=0, scale=1):
    """Paints node onto canvas: children in order, later ones on top."""
    if node.hidden:
        return
    if isinstance(node, Group):
        for child in node.children:
            compose(child, canvas, ox + node.x * scale, oy + node.y * scale, scale * node.scale)
        return
    img = grid_image(node)
    img = img.resize((img.width * scale, img.height * scale), Image.NEAREST)
    canvas.paste(img, (ox + node.x * scale, oy + node.y * scale), img)


ROTATE = {0: None, 90: Image.ROTATE_270, 180: Image.ROTATE_180, 270: Image.ROTATE_90}


def expected(root, w, h, rotation):
    canvas = Image.new("RGBA", (w, h), (0, 0, 0, 255))
    compose(root, canvas)
    if ROTATE[rotation] is not None:
        canvas = canvas.transpose(ROTATE[rotation])
    return canvas.convert("RGB")


def rgb565(img):
    return [(r >> 3, g >> 2, b >> 3) for r, g, b in img.getdata()]


def run(tmp_path, source, glass_w, glass_h, extra=()):
    (tmp_path / "wiring.toml").write_text(WIRING.format(w=glass_w, h=glass_h) + "".join(extra))
    (tmp_path / "scene.py").write_text(source)
    args = [TAZMEL, "--wiring", "wiring.toml", "--run", "scene.py"]
    if any("[trace]" in e for e in extra):
        args[1:1] = ["--trace", "trace.vcd"]
    proc = subprocess.run(args, cwd=tmp_path, capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    return proc.stdout.decode()


def assert_same(got, want):
    assert got.size == want.size
    a, b = rgb565(got.convert("RGB")), rgb565(want)
    bad = [i for i in range(len(a)) if a[i] != b[i]]
    assert not bad, "%d pixels differ; first at %s: panel %s, composed %s" % (
        len(bad), divmod(bad[0], got.width)[::-1], a[bad[0]], b[bad[0]])


def checker(w, h):
    return [[(x + y) % 2 for x in range(w)] for y in range(h)]


def ramp(w, h, n):
    return [[(x + y * w) % n for x in range(w)] for y in range(h)]


PAL4 = [0x102030, 0xff0000, 0x00ff80, 0xffffff]
SCENES = {
    "solid": Group([Grid([[1] * 8] * 6, [0, 0x3366cc], size=(5, 5))]),
    "transparency": Group([
        Grid(ramp(12, 10, 4), PAL4, x=2, y=1),
        Grid(checker(6, 6), [None, 0xffff00], x=5, y=3),
        Grid([[0, 1, 2]], [0xff00ff, None, 0x00ffff], x=0, y=12),
    ]),
    "tiles": Group([
        Grid(ramp(8, 4, 4), PAL4, tile=(4, 2), size=(3, 2), tiles=[0, 1, 2, 3, 1, 0], x=1, y=1),
        Grid(ramp(8, 4, 4), PAL4, tile=(4, 2), size=(3, 2), tiles=[3, 2, 1, 0, 0, 1], x=14, y=1, flip_x=True),
        Grid(ramp(8, 4, 4), PAL4, tile=(4, 2), size=(3, 2), tiles=[0, 1, 2, 3, 1, 0], x=1, y=8, flip_y=True,
             transpose=True),
        Grid(ramp(6, 3, 4), PAL4, x=14, y=8, transpose=True, flip_x=True),
    ]),
    "nested": Group([
        Grid(ramp(4, 4, 4), PAL4, x=1, y=1),
        Group([Grid(checker(3, 3), [0x00ff00, None], x=1, y=0),
               Group([Grid(ramp(2, 2, 4), PAL4)], x=3, y=2, scale=2),
               Grid(ramp(3, 1, 4), PAL4, x=0, y=6, hidden=True)], x=4, y=2, scale=2),
        Group([Grid(ramp(5, 5, 4), PAL4)], x=20, y=0, hidden=True),
    ]),
}


@pytest.mark.parametrize("name", sorted(SCENES))
def test_scenes_match_their_composition(tmp_path, name):
    w, h = 28, 20
    lines = []
    root = program(SCENES[name], lines, [0])
    run(tmp_path, HEADER.format(init=INIT, w=w, h=h, r=0) + "\n".join(lines) +
        "\ndisplay.root_group = %s\ndisplay.refresh()\n" % root, w, h)
    assert_same(Image.open(tmp_path / "glass.png"), expected(SCENES[name], w, h, 0))


@pytest.mark.parametrize("rotation", [0, 90, 180, 270])
def test_each_rotation(tmp_path, rotation):
    w, h = 24, 16
    scene = SCENES["tiles"]
    lines = []
    root = program(scene, lines, [0])
    gw, gh = (h, w) if rotation % 180 else (w, h)
    run(tmp_path, HEADER.format(init=INIT, w=w, h=h, r=rotation) + "\n".join(lines) +
        "\ndisplay.root_group = %s\ndisplay.refresh()\nprint(display.width, display.height)\n" % root, gw, gh)
    assert_same(Image.open(tmp_path / "glass.png"), expected(scene, w, h, rotation))


def test_partial_updates_moving_a_sprite(tmp_path):
    w, h = 32, 24
    back = Grid(ramp(8, 6, 4), PAL4, size=(4, 4))
    sprite = Grid(checker(5, 5), [None, 0xff8000], x=2, y=2)
    scene = Group([back, sprite])
    lines = []
    root = program(scene, lines, [0])
    # The sprite is the root's second child; it moves in steps with a refresh
    # after each, then a tile of the background changes.
    moves = "".join("%s[1].x = %d\n%s[1].y = %d\ndisplay.refresh()\n" % (root, x, root, y, )
                    for x, y in ((3, 2), (9, 5), (20, 14), (27, 19)))
    run(tmp_path, HEADER.format(init=INIT, w=w, h=h, r=0) + "\n".join(lines) +
        "\ndisplay.root_group = %s\ndisplay.refresh()\n" % root + moves +
        "%s[0][5] = 0\ndisplay.refresh()\n" % root, w, h)
    sprite.x, sprite.y = 27, 19
    back.tiles = [0] * 16
    assert_same(Image.open(tmp_path / "glass.png"), expected(scene, w, h, 0))


# ---- BMP files from independent writers ----

def source_image():
    img = Image.new("RGB", (13, 9))
    for y in range(9):
        for x in range(13):
            img.putpixel((x, y), ((x * 37 + y * 11) % 256, (y * 53) % 256, (x * 19 + 80) % 256))
    return img


def pil_bmps():
    img = source_image()
    out = {}
    for name, im in (("pil_1bit", img.convert("1")), ("pil_8bit_gray", img.convert("L")),
                     ("pil_8bit_palette", img.convert("P", palette=Image.ADAPTIVE, colors=200)),
                     ("pil_4bit_palette", img.convert("P", palette=Image.ADAPTIVE, colors=12)),
                     ("pil_24bit", img), ("pil_32bit", img.convert("RGBA"))):
        buf = io.BytesIO()
        im.save(buf, "BMP")
        out[name] = buf.getvalue()
    return out


def magick_bmps(tmp_path):
    src = tmp_path / "src.png"
    source_image().save(src)
    out = {}
    for name, args in (("im_bmp2_8bit", ["-type", "Palette", "BMP2:"]),
                       ("im_bmp2_24bit", ["-type", "TrueColor", "BMP2:"]),
                       ("im_bmp3_4bit", ["-colors", "14", "-type", "Palette", "BMP3:"]),
                       ("im_bmp3_24bit", ["-type", "TrueColor", "BMP3:"]),
                       ("im_bmp_24bit", ["-type", "TrueColor", "BMP:"]),
                       ("im_bmp_32bit", ["-type", "TrueColorAlpha", "BMP:"]),
                       ("im_bmp_565", ["-define", "bmp:subtype=RGB565", "BMP:"]),
                       ("im_bmp_555", ["-define", "bmp:subtype=RGB555", "BMP:"]),
                       ("im_bmp_1bit", ["-monochrome", "BMP3:"])):
        dest = tmp_path / (name + ".bmp")
        cmd = ["convert", str(src)] + args[:-1] + [args[-1] + str(dest)]
        subprocess.run(cmd, check=True, capture_output=True)
        out[name] = dest.read_bytes()
    return out


def test_on_disk_bitmaps_from_pil_and_imagemagick(tmp_path):
    files = pil_bmps()
    files.update(magick_bmps(tmp_path))
    w, h = 13, 9
    for name, data in sorted(files.items()):
        case = tmp_path / name
        case.mkdir()
        source = HEADER.format(init=INIT, w=w, h=h, r=0) + (
            "with open('/f.bmp', 'wb') as f:\n    f.write(%r)\n"
            "odb = displayio.OnDiskBitmap('/f.bmp')\n"
            "root = displayio.Group()\n"
            "root.append(displayio.TileGrid(odb, pixel_shader=odb.pixel_shader))\n"
            "display.root_group = root\n"
            "display.refresh()\n"
            "print(odb.width, odb.height, type(odb.pixel_shader).__name__)\n") % data
        printed = run(case, source, w, h)
        assert printed.split()[:2] == ["13", "9"], name
        want = Image.open(io.BytesIO(data)).convert("RGB")
        try:
            assert_same(Image.open(case / "glass.png"), want)
        except AssertionError as e:
            raise AssertionError("%s: %s" % (name, e)) from None


# ---- the bytes on the bus, decoded by sigrok-cli ----

def spi_bytes(tmp_path):
    out = subprocess.run(["sigrok-cli", "-i", "trace.vcd", "-I", "vcd", "-P",
                          "spi:clk=spi0_sck:mosi=spi0_mosi:cs=GP17:cs_polarity=active-low",
                          "-A", "spi=mosi-data"], cwd=tmp_path, capture_output=True, text=True, check=True)
    return [int(line.split(":")[1], 16) for line in out.stdout.splitlines() if line.startswith("spi-1:")]


def windows(data):
    """(x1, x2, y1, y2, pixel bytes) for every memory write in the byte stream."""
    i, out, x, y = 0, [], None, None
    while i < len(data):
        c = data[i]
        if c == 0x2A:
            x = (data[i + 1] << 8 | data[i + 2], data[i + 3] << 8 | data[i + 4])
            i += 5
        elif c == 0x2B:
            y = (data[i + 1] << 8 | data[i + 2], data[i + 3] << 8 | data[i + 4])
            i += 5
        elif c == 0x2C:
            n = (x[1] - x[0] + 1) * (y[1] - y[0] + 1) * 2
            out.append((x[0], x[1], y[0], y[1], bytes(data[i + 1:i + 1 + n])))
            i += 1 + n
        else:
            i += 1  # the init sequence's commands and parameters
    return out


def test_spi_traffic_is_the_window_and_exactly_the_dirty_rectangle(tmp_path):
    w, h = 16, 12
    source = HEADER.format(init=INIT, w=w, h=h, r=0).replace("24000000", "8000000") + (
        "p = displayio.Palette(2)\np[1] = 0xffffff\n"
        "s = displayio.Bitmap(2, 2, 2)\ns.fill(1)\n"
        "g = displayio.TileGrid(s, pixel_shader=p, x=3, y=4)\n"
        "root = displayio.Group()\nroot.append(g)\n"
        "display.root_group = root\ndisplay.refresh()\n"
        "g.x = 4\ndisplay.refresh()\n")
    run(tmp_path, source, w, h, ["[trace]\nsignals = [\"spi0\", \"GP17\", \"GP20\"]\n"])
    writes = windows(spi_bytes(tmp_path))
    # First the whole display (a new root group), in bands; then the sprite's
    # move by one pixel: one 3 x 2 window, old and new place together.
    full = [wr for wr in writes if wr[0] == 0 and wr[1] == w - 1]
    assert sum(len(wr[4]) for wr in full) == w * h * 2
    assert writes[-1][:4] == (3, 5, 4, 5)
    white, black = b"\xff\xff", b"\x00\x00"
    assert writes[-1][4] == black + white + white + black + white + white
    assert len(writes) == len(full) + 1


# ---- the examples ----

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def run_example(tmp_path, name):
    proc = subprocess.run([TAZMEL, "--wiring", os.path.join(EXAMPLES, name + ".toml"), "--panel-png",
                           str(tmp_path / "glass.png"), "--run", os.path.join(EXAMPLES, name + ".py")],
                          cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    return proc.stdout


def test_display_scene_example_refreshes_in_the_background(tmp_path):
    out = run_example(tmp_path, "display_scene")
    bx, by = (int(v) for v in out.split()[-2:])
    want = Image.new("RGB", (320, 240))
    colors = {1: (0x20, 0x30, 0x40), 2: (0x30, 0x48, 0x60), 3: (0x10, 0x20, 0x10)}
    for y in range(240):
        for x in range(320):
            tile = (y // 16 + x // 16) % 2
            u, v = x % 16, y % 16
            want.putpixel((x, y), colors[3] if tile else colors[1 + ((u // 4 + v // 4) % 2)])
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 7.5) ** 2 < 56 and 0 <= bx + x < 320 and 0 <= by + y < 240:
                want.putpixel((bx + x, by + y), (0xFF, 0x80, 0x00))
    assert_same(Image.open(tmp_path / "glass.png"), want)


def test_oled_example_over_i2c(tmp_path):
    out = run_example(tmp_path, "oled")
    assert out == "oled 128 64 0.5\n"
    picture = Image.new("1", (128, 64))
    for x in range(128):
        picture.putpixel((x, 0), 1)
        picture.putpixel((x, 63), 1)
    for y in range(64):
        for p in ((0, y), (127, y), (y * 2, y)):
            picture.putpixel(p, 1)
    for y in range(8, 24):
        for x in range(96, 120):
            picture.putpixel((x, y), ((x // 4) + (y // 4)) % 2)
    # Rotation 180 in the display and the controller's two mirrors cancel.
    want = picture.convert("RGB")
    assert_same(Image.open(tmp_path / "glass.png"), want)


# ---- the display after the program that made it ----

def wait_for_picture(path, want, seconds=5.0):
    import time
    end = time.monotonic() + seconds
    got = None
    while time.monotonic() < end:
        try:
            got = Image.open(path).convert("RGB").getcolors(1 << 16)
        except (OSError, ValueError):
            got = None
        if got == want:
            return
        time.sleep(0.05)
    raise AssertionError("picture %s, expected %s" % (got, want))


def wait_for_console(path, seconds=5.0):
    import time
    end = time.monotonic() + seconds
    got = None
    while time.monotonic() < end:
        try:
            picture = Image.open(path).convert("RGB")
            got = (picture.getpixel((1, 1)), (255, 0, 0) in [c for _, c in picture.getcolors(1 << 16)])
        except (OSError, ValueError):
            got = None
        if got is not None and all(abs(a - b) <= 8 for a, b in zip(got[0], (0x2e, 0x86, 0xde))) and not got[1]:
            return
        time.sleep(0.05)
    raise AssertionError("picture: %s, expected the console" % (got,))


def test_the_display_outlives_its_program_and_shows_the_console(board, tmp_path):
    from conftest import WAIT_TEXT
    flash = tmp_path / "flash.bin"
    code = (HEADER.format(init=INIT, w=32, h=24, r=0) +
            "b = displayio.Bitmap(32, 24, 2)\n"
            "p = displayio.Palette(2)\np[0] = 0xff0000\n"
            "root = displayio.Group()\nroot.append(displayio.TileGrid(b, pixel_shader=p))\n"
            "display.root_group = root\ndisplay.refresh()\n"
            "print('drawn')\n"
            "import time\ntime.sleep(1.0)\n")
    setup = tmp_path / "setup.py"
    setup.write_text("with open('/code.py', 'w') as f:\n    f.write(%r)\n" % code)
    subprocess.run([TAZMEL, "--flash", str(flash), "--log", str(tmp_path / "setup.log"), "--run", str(setup)],
                   stdin=subprocess.DEVNULL, check=True, timeout=30, capture_output=True)
    (tmp_path / "wiring.toml").write_text(WIRING.format(w=32, h=24))
    b = board("--wiring", str(tmp_path / "wiring.toml"))
    b.expect_exact("drawn\r\n")
    wait_for_picture(tmp_path / "glass.png", [(32 * 24, (255, 0, 0))])
    b.expect_exact(WAIT_TEXT)
    # The program's group went with its heap: the display refreshes by itself
    # again and shows the console group, whose logo sits in the top left.
    wait_for_console(tmp_path / "glass.png")
    b.send("x")
    b.expect_exact(">>> ")
    # The bus is still in its slot: another cannot be made until it is released.
    b.send("import board, displayio, fourwire\r")
    b.expect_exact(">>> ")
    b.send("fourwire.FourWire(board.SPI())\r")
    b.expect_exact("RuntimeError: Too many display busses; forgot displayio.release_displays() ?")
    b.expect_exact(">>> ")
    b.send("displayio.release_displays(); print(type(fourwire.FourWire(board.SPI())).__name__)\r")
    b.expect_exact("FourWire\r\n")


def test_nine_bit_words_without_a_data_command_line(tmp_path):
    w, h = 20, 12
    scene = SCENES["transparency"]
    lines = []
    root = program(scene, lines, [0])
    source = HEADER.format(init=INIT, w=w, h=h, r=0).replace("command=board.GP20, ", "") + "\n".join(lines) + (
        "\ndisplay.root_group = %s\ndisplay.refresh()\n" % root)
    (tmp_path / "wiring.toml").write_text(WIRING.format(w=w, h=h).replace('dc = "GP20"\n', ""))
    (tmp_path / "scene.py").write_text(source)
    proc = subprocess.run([TAZMEL, "--wiring", "wiring.toml", "--run", "scene.py"], cwd=tmp_path,
                          capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert_same(Image.open(tmp_path / "glass.png"), expected(scene, w, h, 0))


def test_panel_smaller_than_its_memory_and_eighteen_bit_pixels(tmp_path):
    # A 40x24 glass in a 64x48 memory at column 12, row 9: the display's
    # colstart and rowstart put the picture there. Pixels go as 24-bit
    # values into the controller's 18-bit mode, in BGR byte order.
    w, h = 40, 24
    scene = SCENES["tiles"]
    lines = []
    root = program(scene, lines, [0])
    init = "bytes([0x11, 0x00, 0x3a, 0x01, 0x66, 0x36, 0x01, 0x08, 0x29, 0x00])"
    source = HEADER.format(init=init, w=w, h=h, r=0).replace(
        "rotation=0,", "rotation=0, colstart=12, rowstart=9, color_depth=24,") + "\n".join(lines) + (
        "\ndisplay.root_group = %s\ndisplay.refresh()\n" % root)
    extra = 'memory_width = 64\nmemory_height = 48\ncolumn_offset = 12\nrow_offset = 9\n'
    (tmp_path / "wiring.toml").write_text(WIRING.format(w=w, h=h) + extra)
    (tmp_path / "scene.py").write_text(source)
    proc = subprocess.run([TAZMEL, "--wiring", "wiring.toml", "--run", "scene.py"], cwd=tmp_path,
                          capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    got = Image.open(tmp_path / "glass.png").convert("RGB")
    want = expected(scene, w, h, 0)
    # 18 bits: compare at six bits a channel.
    a = [(r >> 2, g >> 2, b >> 2) for r, g, b in got.getdata()]
    b = [(r >> 2, g >> 2, b >> 2) for r, g, b in want.getdata()]
    assert a == b


def test_backlight_pin_follows_brightness(tmp_path):
    source = HEADER.format(init=INIT, w=8, h=8, r=0).replace(
        "auto_refresh=False", "auto_refresh=False, backlight_pin=board.GP22") + (
        "print(display.brightness)\n"
        "display.brightness = 0.5\n"
        "print(display.brightness)\n"
        "display.brightness = 1.0\n")
    extra = '[[part]]\ntype = "led"\nname = "backlight"\npin = "GP22"\n'
    (tmp_path / "wiring.toml").write_text(WIRING.format(w=8, h=8) + extra)
    (tmp_path / "scene.py").write_text(source)
    proc = subprocess.run([TAZMEL, "--wiring", "wiring.toml", "--log", "kernel.log", "--run", "scene.py"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout == "1.0\n0.5\n"
    log = (tmp_path / "kernel.log").read_text()
    states = [line.split()[-1] for line in log.splitlines() if "led backlight" in line]
    assert states == ["on", "off", "on"], log
