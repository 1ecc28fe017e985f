"""E-paper displays on the simulated two-memory e-paper controller.

The panel's picture (written only when the controller refreshes the glass)
must equal the scene composed by PIL in the panel's three colours; the
colour plane, the inverted black plane, the minimum interval between
refreshes, the busy line and its time limit are checked from outside.
"""
import os
import subprocess
import time

import numpy as np
from PIL import Image, ImageDraw

from conftest import TAZMEL

WIRING = """[[part]]
type = "epaper_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
busy = "GP22"
reset = "GP21"
width = 128
height = 296
refresh_ms = {refresh_ms}
reset_ms = {reset_ms}
png = "paper.png"
"""
SETUP = """import board, displayio, fourwire, epaperdisplay, vectorio, time
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, reset=board.GP21, baudrate=4000000)
start = bytes([0x12, 0x80, 0x14, 0x11, 0x01, 0x03, 0x3C, 0x01, 0x05])
stop = bytes([0x10, 0x81, 0x01, 0x64])
display = epaperdisplay.EPaperDisplay(bus, start, stop, width=128, height=296, ram_width=128, ram_height=296,
    set_column_window_command=0x44, set_row_window_command=0x45, set_current_column_command=0x4E,
    set_current_row_command=0x4F, write_black_ram_command=0x24, write_color_ram_command=0x26,
    highlight_color=0xff0000, refresh_display_command=bytes([0x22, 0x01, 0xF7, 0x20, 0x00]), busy_pin=board.GP22,
    address_little_endian=True, seconds_per_frame={spf}, refresh_time={refresh_time}, {extra})
pal = displayio.Palette(3)
pal[0] = 0xffffff
pal[1] = 0x000000
pal[2] = 0xff0000
"""
SCENE = [("rect", 0, 0, 128, 296, 0), ("rect", 10, 20, 60, 40, 1), ("circle", 64, 150, 30, 0, 2),
         ("rect", 90, 5, 30, 280, 2), ("circle", 20, 250, 12, 0, 1)]


def scene_program(scene):
    lines = ["root = displayio.Group()"]
    for kind, x, y, a, b, c in scene:
        if kind == "rect":
            lines.append("root.append(vectorio.Rectangle(pixel_shader=pal, width=%d, height=%d, x=%d, y=%d, "
                         "color_index=%d))" % (a, b, x, y, c))
        else:
            lines.append("root.append(vectorio.Circle(pixel_shader=pal, radius=%d, x=%d, y=%d, color_index=%d))" % (
                a, x, y, c))
    return "\n".join(lines) + "\ndisplay.root_group = root\n"


def composed(scene):
    colours = [(255, 255, 255), (0, 0, 0), (255, 0, 0)]
    im = Image.new("RGB", (128, 296))
    d = ImageDraw.Draw(im)
    for kind, x, y, a, b, c in scene:
        if kind == "rect":
            d.rectangle([x, y, x + a - 1, y + b - 1], fill=colours[c])
        else:
            # The shapes' circle test, as a mask (PIL's own circle rounds otherwise).
            ys, xs = np.mgrid[0:296, 0:128]
            ax, ay = np.abs(xs - x), np.abs(ys - y)
            inside = (ax + ay <= a) | ((ax <= a) & (ay <= a) & (ax * ax + ay * ay <= a * a))
            im.paste(colours[c], mask=Image.fromarray((inside * 255).astype(np.uint8)))
            d = ImageDraw.Draw(im)
    return np.array(im)


def run(tmp_path, body, refresh_ms=100, reset_ms=2, spf=1, refresh_time=0.1, extra="busy_state=True", timeout=60):
    (tmp_path / "wiring.toml").write_text(WIRING.format(refresh_ms=refresh_ms, reset_ms=reset_ms))
    (tmp_path / "prog.py").write_text(SETUP.format(spf=spf, refresh_time=refresh_time, extra=extra) + body)
    t0 = time.monotonic()
    proc = subprocess.run([TAZMEL, "--wiring", "wiring.toml", "--run", "prog.py"], cwd=tmp_path, capture_output=True,
                          timeout=timeout)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    return proc.stdout.decode().split("\n"), time.monotonic() - t0


def picture(tmp_path):
    return np.array(Image.open(tmp_path / "paper.png").convert("RGB"))


def test_three_colour_scene_matches_pil(tmp_path):
    lines, _ = run(tmp_path, scene_program(SCENE) + "display.refresh()\nprint(display.busy)\n"
                   "while display.busy:\n    time.sleep(0.01)\nprint(display.busy)\n")
    assert lines[:2] == ["True", "False"]
    got, want = picture(tmp_path), composed(SCENE)
    bad = np.argwhere((got != want).any(-1))
    assert not len(bad), "%d pixels differ, first at %s" % (len(bad), bad[0][::-1])


def test_inverted_black_plane(tmp_path):
    # The controller takes 1 as white: a program that says its panel's black
    # bits are inverted sends white as 0, which this controller shows black.
    run(tmp_path, scene_program(SCENE) + "display.refresh()\n", extra="black_bits_inverted=True")
    want = composed(SCENE)
    white, black = (want == 255).all(-1), (want == 0).all(-1)
    want[white], want[black] = 0, 255
    assert (picture(tmp_path) == want).all()


def test_the_glass_changes_only_at_a_refresh(tmp_path):
    body = (scene_program(SCENE) + "display.refresh()\nwhile display.busy:\n    time.sleep(0.01)\n"
            "print('one')\n"
            "root[1].x = 60\n"
            "time.sleep(0.5)\n"
            "print(display.time_to_refresh)\n")
    lines, _ = run(tmp_path, body, spf=100)
    # The second scene was painted into the groups but never sent: the
    # picture is still the first one.
    assert float(lines[1]) > 98
    assert (picture(tmp_path) == composed(SCENE)).all()
    moved = list(SCENE)
    moved[1] = ("rect", 60, 20, 60, 40, 1)
    run(tmp_path, scene_program(SCENE) + "display.refresh()\nwhile display.busy:\n    time.sleep(0.01)\n"
        "root[1].x = 60\ntime.sleep(1.1)\ndisplay.refresh()\n")
    assert (picture(tmp_path) == composed(moved)).all()


def test_refresh_too_soon_and_long_intervals(tmp_path):
    body = (scene_program(SCENE) + "display.refresh()\n"
            "try:\n    display.refresh()\nexcept RuntimeError as e:\n    print(e)\n"
            "print(round(display.time_to_refresh, 1))\n")
    lines, _ = run(tmp_path, body, spf=180)
    assert lines[0] == "Refresh too soon"
    assert 179.5 < float(lines[1]) <= 180.1
    # 70 s is more than 16 bits of milliseconds hold: it must not wrap.
    lines, _ = run(tmp_path, scene_program(SCENE) + "display.refresh()\nprint(round(display.time_to_refresh))\n", spf=70)
    assert 69 <= int(lines[0]) <= 70


def test_a_busy_line_that_never_falls_does_not_hang(tmp_path):
    # BUSY stays high after the software reset of the start sequence: the
    # wait ends at the refresh time plus a second.
    lines, took = run(tmp_path, scene_program(SCENE) + "t = time.monotonic()\ndisplay.refresh()\n"
                      "print(round(time.monotonic() - t, 1))\n",
                      refresh_ms=600000, reset_ms=600000, refresh_time=0.2, timeout=30)
    assert 1.0 <= float(lines[0]) <= 3.0
    assert took < 20


def test_ctrl_c_ends_a_busy_wait(tmp_path):
    # BUSY stuck high and a refresh time of a minute: Ctrl-C on the console
    # ends the wait at once, as a KeyboardInterrupt in the program.
    (tmp_path / "wiring.toml").write_text(WIRING.format(refresh_ms=600000, reset_ms=600000))
    (tmp_path / "prog.py").write_text(
        SETUP.format(spf=1, refresh_time=60, extra="busy_state=True") + scene_program(SCENE) +
        "print('refreshing')\nt = time.monotonic()\n"
        "try:\n    display.refresh()\nexcept KeyboardInterrupt:\n    print('interrupted')\n"
        "print(time.monotonic() - t < 20)\n")
    proc = subprocess.Popen([TAZMEL, "--wiring", "wiring.toml", "--run", "prog.py"], cwd=tmp_path,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        assert proc.stdout.readline() == b"refreshing\n"
        time.sleep(1)
        proc.stdin.write(b"\x03")
        proc.stdin.flush()
        out, _ = proc.communicate(timeout=30)
    finally:
        proc.kill()
    assert out.decode().split("\n")[:2] == ["interrupted", "True"]


def test_an_integer_refresh_command(tmp_path):
    # refresh_display_command=0x20 is the one-entry sequence 20 00: the
    # controller's master activation alone.
    (tmp_path / "wiring.toml").write_text(WIRING.format(refresh_ms=50, reset_ms=2))
    source = SETUP.format(spf=1, refresh_time=0.1, extra="busy_state=True").replace(
        "refresh_display_command=bytes([0x22, 0x01, 0xF7, 0x20, 0x00])", "refresh_display_command=0x20")
    (tmp_path / "prog.py").write_text(source + scene_program(SCENE) + "display.refresh()\n")
    proc = subprocess.run([TAZMEL, "--wiring", "wiring.toml", "--run", "prog.py"], cwd=tmp_path, capture_output=True,
                          timeout=60)
    assert proc.returncode == 0, proc.stderr.decode()
    assert (picture(tmp_path) == composed(SCENE)).all()
