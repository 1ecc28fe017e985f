"""Vector shapes on a TFT panel, judged by a numpy model of the inside tests.

Each scene runs as a program in the simulator with a TFT panel on the SPI
bus; the panel's picture must equal, pixel for pixel, the scene painted by
numpy from the shapes' rules: a circle by its radius, a rectangle by its
edges, a polygon by the non-zero winding rule (concave and self-crossing
outlines included), later shapes over earlier ones, a group's scale moving
only the origin, and the display's rotation turning the whole picture. PIL's
polygon fill is a second opinion on convex outlines.
"""
import subprocess

import numpy as np
import pytest
from PIL import Image, ImageDraw

from conftest import TAZMEL

W, H = 40, 30
WIRING = """[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = {w}
height = {h}
png = "glass.png"
"""
HEADER = """import board, displayio, fourwire, busdisplay, vectorio
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=24000000)
display = busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x29, 0x00]), width={w}, height={h},
                                rotation={r}, auto_refresh=False)
pal = displayio.Palette(5)
for i, c in enumerate({colors}):
    pal[i] = c
pal.make_transparent(4)
"""
COLORS = [0x000000, 0xff0000, 0x00ff00, 0x3060ff, 0xffffff]


def run(tmp_path, source, rotation=0):
    gw, gh = (H, W) if rotation % 180 else (W, H)
    (tmp_path / "wiring.toml").write_text(WIRING.format(w=gw, h=gh))
    (tmp_path / "scene.py").write_text(HEADER.format(w=W, h=H, r=rotation, colors=COLORS) + source)
    proc = subprocess.run([TAZMEL, "--wiring", "wiring.toml", "--run", "scene.py"], cwd=tmp_path,
                          capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    return np.array(Image.open(tmp_path / "glass.png").convert("RGB"), np.int64)


# ---- the model: inside tests in shape coordinates ----

def inside_circle(sx, sy, r):
    ax, ay = np.abs(sx), np.abs(sy)
    return (ax + ay <= r) | ((ax <= r) & (ay <= r) & (ax * ax + ay * ay <= r * r))


def inside_rect(sx, sy, w, h):
    return (sx >= 0) & (sy >= 0) & (sx < w) & (sy < h)


def inside_polygon(sx, sy, pts):
    """Non-zero winding number about the closed outline."""
    wn = np.zeros(sx.shape, np.int64)
    for (x1, y1), (x2, y2) in zip(pts, pts[1:] + pts[:1]):
        d = (sy - y1) * (x2 - x1)
        e = (sx - x1) * (y2 - y1)
        up = (y1 <= sy) & (sy < y2) & (e < d)
        down = (y1 > sy) & (y2 <= sy) & (d < e)
        wn += up.astype(np.int64) - down.astype(np.int64)
    return wn != 0


def paint(shapes, w=W, h=H):
    """shapes: (kind, params, x, y, colour index, (group x, group y, group scale))."""
    canvas = np.zeros((h, w), np.int64)
    ys, xs = np.mgrid[0:h, 0:w]
    for kind, params, x, y, ci, (gx, gy, gs) in shapes:
        sx, sy = xs - gx - x * gs, ys - gy - y * gs
        inside = {"circle": lambda: inside_circle(sx, sy, *params), "rect": lambda: inside_rect(sx, sy, *params),
                  "polygon": lambda: inside_polygon(sx, sy, params)}[kind]()
        # A transparent entry still claims its pixels: nothing below shows.
        canvas[inside] = ci
    return canvas


def to_rgb(canvas, rotation=0):
    rgb = np.zeros(canvas.shape + (3,), np.int64)
    for i, c in enumerate(COLORS):
        col = (0, 0, 0) if i == 4 else (c >> 16, (c >> 8) & 255, c & 255)
        rgb[canvas == i] = col
    img = Image.fromarray(rgb.astype(np.uint8))
    turn = {0: None, 90: Image.ROTATE_270, 180: Image.ROTATE_180, 270: Image.ROTATE_90}[rotation]
    if turn is not None:
        img = img.transpose(turn)
    return np.array(img, np.int64)


def assert_same(got, want):
    g = np.stack([got[..., 0] >> 3, got[..., 1] >> 2, got[..., 2] >> 3], -1)
    w = np.stack([want[..., 0] >> 3, want[..., 1] >> 2, want[..., 2] >> 3], -1)
    bad = np.argwhere((g != w).any(-1))
    assert not len(bad), "%d pixels differ; first at (x=%d, y=%d): panel %s, model %s" % (
        len(bad), bad[0][1], bad[0][0], got[tuple(bad[0])], want[tuple(bad[0])])


def program(shapes):
    """Python lines building the shapes into groups appended to `root`."""
    lines = ["root = displayio.Group()", "groups = {}"]
    for i, (kind, params, x, y, ci, (gx, gy, gs)) in enumerate(shapes):
        key = (gx, gy, gs)
        lines.append("if %r not in groups:\n    groups[%r] = displayio.Group(x=%d, y=%d, scale=%d)\n"
                     "    root.append(groups[%r])" % (key, key, gx, gy, gs, key))
        if kind == "circle":
            ctor = "vectorio.Circle(pixel_shader=pal, radius=%d" % params
        elif kind == "rect":
            ctor = "vectorio.Rectangle(pixel_shader=pal, width=%d, height=%d" % params
        else:
            ctor = "vectorio.Polygon(pixel_shader=pal, points=%r" % (params,)
        lines.append("s%d = %s, x=%d, y=%d, color_index=%d)" % (i, ctor, x, y, ci))
        lines.append("groups[%r].append(s%d)" % (key, i))
    return "\n".join(lines) + "\n"


ARROW = [(0, 4), (8, 4), (8, 0), (14, 7), (8, 14), (8, 10), (0, 10)]          # concave
BOWTIE = [(0, 0), (10, 10), (10, 0), (0, 10)]                                   # self-crossing
STAR = [(0, -9), (5, 7), (-8, -3), (8, -3), (-5, 7)]                            # winds twice in the centre
HEX = [(4, 0), (12, 0), (16, 7), (12, 14), (4, 14), (0, 7)]                     # convex
SCENE = [
    ("rect", (40, 30), 0, 0, 3, (0, 0, 1)),
    ("circle", (1,), 3, 3, 1, (0, 0, 1)),
    ("circle", (2,), 8, 3, 2, (0, 0, 1)),
    ("circle", (7,), 30, 20, 1, (0, 0, 1)),
    ("circle", (9,), -2, 28, 2, (0, 0, 1)),
    ("polygon", ARROW, 2, 10, 2, (0, 0, 1)),
    ("polygon", BOWTIE, 25, 2, 1, (0, 0, 1)),
    ("polygon", STAR, 20, 18, 0, (0, 0, 1)),
    ("rect", (6, 3), 3, 2, 1, (1, 0, 2)),
    ("circle", (3,), 9, 6, 4, (1, 0, 2)),
    ("polygon", HEX, 12, 3, 1, (2, 1, 1)),
]


@pytest.mark.parametrize("rotation", [0, 90, 180, 270])
def test_shapes_match_the_model(tmp_path, rotation):
    got = run(tmp_path, program(SCENE) + "display.root_group = root\ndisplay.refresh()\n", rotation)
    assert_same(got, to_rgb(paint(SCENE), rotation))


def test_moves_hides_and_changes_repaint_exactly(tmp_path):
    before = program(SCENE) + "display.root_group = root\ndisplay.refresh()\n"
    changes = ("s3.x = 12\ns3.y = 9\ns6.location = (1, 18)\ns2.radius = 5\ns5.hidden = True\n"
               "s10.points = %r\ns1.color_index = 3\ngroups[(1, 0, 2)].x = 5\n"
               "s4.x = s4.x + 1\ndisplay.refresh()\n" % (STAR,))
    got = run(tmp_path, before + changes)
    scene = [list(s) for s in SCENE]
    scene[3][2:4] = [12, 9]
    scene[6][2:4] = [1, 18]
    scene[2][1] = (5,)
    scene[10][1] = STAR
    scene[1][4] = 3
    scene[4][2] += 1
    scene[8][5] = scene[9][5] = (5, 0, 2)
    del scene[5]
    assert_same(got, to_rgb(paint([tuple(s) for s in scene])))


def test_convex_polygons_agree_with_pil(tmp_path):
    polys = [HEX, [(0, 0), (13, 2), (9, 11)], [(3, 0), (9, 3), (7, 12), (0, 9)]]
    xs = [1, 19, 31]
    shapes = [("polygon", p, xs[i], 8, 1 + i, (0, 0, 1)) for i, p in enumerate(polys)]
    got = run(tmp_path, program(shapes) + "display.root_group = root\ndisplay.refresh()\n")
    for i, p in enumerate(polys):
        want = to_rgb(np.full((H, W), 1 + i))[0, 0] >> np.array([3, 2, 3])
        ours = ((got >> np.array([3, 2, 3])) == want).all(-1)
        im = Image.new("L", (W, H))
        ImageDraw.Draw(im).polygon([(x + xs[i], y + 8) for x, y in p], fill=1)
        pil = np.array(im, bool)
        # PIL's fill takes in the outline itself; the winding rule leaves out
        # the right and bottom edges. Every shape pixel is in PIL's fill, and
        # every pixel of PIL's fill is a shape pixel or touches one.
        assert (ours & ~pil).sum() == 0
        near = ours.copy()
        near[:, 1:] |= ours[:, :-1]
        near[1:, :] |= near[:-1, :].copy()
        near[:, :-1] |= ours[:, 1:]
        near[:-1, :] |= near[1:, :].copy()
        assert (pil & ~near).sum() == 0
        assert ours.sum() > 0.6 * pil.sum()
