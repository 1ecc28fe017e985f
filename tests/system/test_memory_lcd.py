"""Memory displays: a SharpMemoryFramebuffer under a FramebufferDisplay on
the simulated memory LCD.

The panel's picture after each update must equal the scene composed by PIL
in black and white; the SPI bytes of the updates, decoded from the logic
trace by sigrok-cli's SPI decoder (chip select active high), must be the
write command with the VCOM bit toggling from one update to the next, then
for each changed line its bit-reversed address, its pixels and a filler
byte, and a closing zero byte.
"""
import subprocess

import numpy as np
from PIL import Image, ImageDraw

from conftest import TAZMEL

W, H = 144, 168
WIRING = """[[part]]
type = "memory_lcd"
bus = "spi0"
cs = "GP17"
width = %d
height = %d
png = "lcd.png"
[trace]
signals = ["spi0", "GP17"]
""" % (W, H)
SETUP = """import board, displayio, framebufferio, sharpdisplay, vectorio, time
fb = sharpdisplay.SharpMemoryFramebuffer(board.SPI(), board.GP17, %d, %d, baudrate=8000000)
display = framebufferio.FramebufferDisplay(fb, auto_refresh=False)
pal = displayio.Palette(2)
pal[0] = 0xffffff
pal[1] = 0x000000
root = displayio.Group()
root.append(vectorio.Rectangle(pixel_shader=pal, width=%d, height=%d, color_index=0))
bar = vectorio.Rectangle(pixel_shader=pal, width=40, height=10, x=20, y=30, color_index=1)
root.append(bar)
root.append(vectorio.Circle(pixel_shader=pal, radius=20, x=100, y=120, color_index=1))
display.root_group = root
display.refresh()
""" % (W, H, W, H)


def run(tmp_path, body):
    (tmp_path / "wiring.toml").write_text(WIRING)
    (tmp_path / "prog.py").write_text(SETUP + body)
    proc = subprocess.run([TAZMEL, "--wiring", "wiring.toml", "--trace", "trace.vcd", "--run", "prog.py"],
                          cwd=tmp_path, capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    return proc.stdout.decode().split("\n")


def composed(bar_x):
    im = Image.new("L", (W, H), 255)
    d = ImageDraw.Draw(im)
    d.rectangle([bar_x, 30, bar_x + 39, 39], fill=0)
    ys, xs = np.mgrid[0:H, 0:W]
    ax, ay = np.abs(xs - 100), np.abs(ys - 120)
    inside = (ax + ay <= 20) | ((ax <= 20) & (ay <= 20) & (ax * ax + ay * ay <= 400))
    out = np.array(im)
    out[inside] = 0
    return out


def transactions(tmp_path):
    """The bytes of each selection of the panel, decoded by sigrok-cli."""
    out = subprocess.run(["sigrok-cli", "-i", "trace.vcd", "-I", "vcd", "-P",
                          "spi:clk=spi0_sck:mosi=spi0_mosi:cs=GP17:cs_polarity=active-high",
                          "-A", "spi=mosi-data:mosi-transfer"], cwd=tmp_path, capture_output=True, text=True,
                         check=True)
    result = []
    for line in out.stdout.splitlines():
        if not line.startswith("spi-1:"):
            continue
        value = line.split(":", 1)[1].strip()
        if " " in value:
            result.append(bytes(int(b, 16) for b in value.split()))
    return result


def rev(b):
    return int("{:08b}".format(b)[::-1], 2)


def test_updates_match_pil_and_the_byte_stream_is_the_panels(tmp_path):
    lines = run(tmp_path, "first = bytes(fb)\nbar.x = 70\ndisplay.refresh()\nprint(len(first), first[:3].hex(), "
                          "first[21], first[41])\n")
    # The command byte has had its VCOM bit toggled once; row 0 is line 1
    # (0x80 reversed), white; rows 1 and 2 are lines 0x40 and 0xc0.
    assert lines[0] == "3362 c080ff 64 192"
    got = np.array(Image.open(tmp_path / "lcd.png").convert("L"))
    assert (got == composed(70)).all()

    stride = W // 8 + 2
    updates = transactions(tmp_path)
    assert len(updates) == 2
    first, second = updates
    # Command bytes: write mode, VCOM toggled between the two updates.
    assert first[0] & 0xbf == 0x80 and second[0] & 0xbf == 0x80
    assert (first[0] ^ second[0]) == 0x40
    # The first update sends every line (a new buffer), the second only the
    # lines the bar covers (30 to 39), each with its address bit-reversed.
    assert len(first) == 1 + H * stride + 1 and first[-1] == 0
    assert len(second) == 1 + 10 * stride + 1 and second[-1] == 0
    for k in range(10):
        line = second[1 + k * stride:1 + (k + 1) * stride]
        assert line[0] == rev(31 + k)
        pixels = np.unpackbits(np.frombuffer(line[1:-1], np.uint8))
        assert (pixels == (composed(70)[30 + k] == 255)).all()
        assert line[-1] == 0
    for y in range(H):
        assert first[1 + y * stride] == rev(y + 1)


def test_a_one_pixel_change_reports_its_row_and_widens_to_a_cell(tmp_path):
    run(tmp_path, "p = displayio.Palette(2)\np[0] = 0\np[1] = 0\n"
                  "dot = vectorio.Rectangle(pixel_shader=p, width=1, height=1, x=37, y=5, color_index=1)\n"
                  "root.append(dot)\ndisplay.refresh()\n")
    updates = transactions(tmp_path)
    stride = W // 8 + 2
    # One line sent: line 6 (row 5), with the pixel black among white.
    assert len(updates[-1]) == 1 + stride + 1
    line = updates[-1][1:1 + stride]
    assert line[0] == rev(6)
    pixels = np.unpackbits(np.frombuffer(line[1:-1], np.uint8))
    assert pixels[37] == 0 and pixels.sum() == W - 1
