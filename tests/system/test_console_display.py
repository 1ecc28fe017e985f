"""The console on a display, read back from the panel's picture.

boot.py makes a 320x240 TFT display; the board then runs code.py, and the
panel's PNG must show, in the built-in font at the console's positions
(status bar of 51 cells at (14, 0), scroll area of 53 x 19 cells at (2, 12)),
the status line and the "code.py output:" lines. Cells are read with glyphs
that PIL's own PCF reader takes from Debian's misc-fixed 6x12 font file, so
the firmware's font generator is not the judge of its own output.
"""
import gzip
import io
import subprocess
import time

from PIL import Image, PcfFontFile

from conftest import TAZMEL

FONT_FILE = "/usr/share/fonts/X11/misc/6x12.pcf.gz"
CELL_W, CELL_H = 6, 12
WIRING = """[[part]]
type = "tft_panel"
bus = "spi0"
cs = "GP17"
dc = "GP20"
width = {w}
height = {h}
png = "glass.png"
"""
BOOT = """import board, busdisplay, fourwire
bus = fourwire.FourWire(board.SPI(), command=board.GP20, chip_select=board.GP17, baudrate=24000000)
busdisplay.BusDisplay(bus, bytes([0x11, 0x00, 0x3a, 0x01, 0x55, 0x36, 0x01, 0x00, 0x29, 0x00]), width={w}, height={h})
"""


def pil_cells():
    """Each printable ASCII character as its 6x12 cell, from PIL's PCF reader."""
    with gzip.open(FONT_FILE) as f:
        font = PcfFontFile.PcfFontFile(io.BytesIO(f.read()))
    # The cell's top is the highest glyph top above the baseline.
    ascent = -min(g[1][1] for g in font.glyph if g)
    assert ascent - min(-g[1][3] for g in font.glyph if g) == CELL_H
    cells = {}
    for c in range(0x20, 0x7F):
        cell = Image.new("1", (CELL_W, CELL_H), 0)
        (_, _), (x0, y0, _, _), _, glyph = font.glyph[c]
        cell.paste(glyph, (x0, ascent + y0))
        cells[cell.tobytes()] = chr(c)
    return cells


def read_text(picture, cells, x, y, columns, rows):
    """The text shown in a grid of cells whose top left is (x, y); '?' for a
    cell that is no glyph of the font."""
    ink = picture.convert("L").point(lambda v: 255 if v > 127 else 0).convert("1")
    lines = []
    for r in range(rows):
        line = ""
        for c in range(columns):
            box = (x + c * CELL_W, y + r * CELL_H, x + (c + 1) * CELL_W, y + (r + 1) * CELL_H)
            line += cells.get(ink.crop(box).tobytes(), "?")
        lines.append(line)
    return lines


def boot_with_display(board, tmp_path, code, w=320, h=240):
    flash = tmp_path / "flash.bin"
    setup = tmp_path / "setup.py"
    setup.write_text("for name, text in %r:\n    with open(name, 'w') as f:\n        f.write(text)\n" %
                     [("/boot.py", BOOT.format(w=w, h=h)), ("/code.py", code)])
    subprocess.run([TAZMEL, "--flash", str(flash), "--log", str(tmp_path / "setup.log"), "--run", str(setup)],
                   stdin=subprocess.DEVNULL, check=True, timeout=30, capture_output=True)
    (tmp_path / "wiring.toml").write_text(WIRING.format(w=w, h=h))
    return board("--wiring", str(tmp_path / "wiring.toml"))


def wait_for_screen(path, read, want, seconds=10.0):
    end = time.monotonic() + seconds
    got = None
    while time.monotonic() < end:
        try:
            got = read(Image.open(path).convert("RGB"))
        except (OSError, ValueError):
            got = None
        if got is not None and want(got):
            return got
        time.sleep(0.1)
    raise AssertionError("the panel shows %r" % (got,))


def test_console_after_boot_shows_status_bar_and_program_output(board, tmp_path):
    cells = pil_cells()
    b = boot_with_display(board, tmp_path, "print('hello from code.py')\nimport time\nwhile True:\n    time.sleep(1)\n")
    b.expect_exact("hello from code.py\r\n")

    def read(picture):
        return (read_text(picture, cells, 14, 0, 51, 1)[0], read_text(picture, cells, 2, 12, 53, 19))

    status, screen = wait_for_screen(tmp_path / "glass.png", read,
                                     lambda got: got[1][-2].startswith("hello from code.py") and
                                     got[0].startswith("code.py |"))
    # The snake of the status line has no glyph in the built-in font.
    assert status == "code.py | 10.3.0-alpha.4".ljust(51)
    assert screen[-3] == "code.py output:".ljust(53)
    assert screen[-2] == "hello from code.py".ljust(53)
    assert screen[-1] == " " * 53  # the cursor's row
    assert all(line == " " * 53 for line in screen[:-3])

    # The logo in the top left corner, drawn through its palette (565 on the panel).
    picture = Image.open(tmp_path / "glass.png").convert("RGB")
    def near(p, rgb):
        return all(abs(a - b) <= 8 for a, b in zip(p, rgb))
    assert near(picture.getpixel((0, 0)), (0, 0, 0))  # see-through corner
    assert near(picture.getpixel((1, 0)), (0x1b, 0x2a, 0x41))
    assert near(picture.getpixel((1, 1)), (0x2e, 0x86, 0xde))
    assert near(picture.getpixel((2, 2)), (0xff, 0xff, 0xff))
    assert near(picture.getpixel((5, 6)), (0xff, 0xff, 0xff))
    assert near(picture.getpixel((9, 6)), (0xf9, 0xc8, 0x0e))
    assert near(picture.getpixel((2, 9)), (0x3c, 0xb3, 0x71))
    assert near(picture.getpixel((9, 9)), (0xe4, 0x57, 0x2e))


def test_console_between_runs_and_status_bar_switch(board, tmp_path):
    from conftest import WAIT_TEXT
    cells = pil_cells()
    b = boot_with_display(board, tmp_path, "print('done soon')\n", w=240, h=135)
    b.expect_exact(WAIT_TEXT)

    def read(picture):
        return (read_text(picture, cells, 18, 0, 37, 1)[0], read_text(picture, cells, 0, 15, 40, 10))

    # After the run the console starts afresh and shows what the board waits for.
    def text(got):
        return "".join(got[1])

    status, screen = wait_for_screen(tmp_path / "glass.png", read,
                                     lambda got: "CTRL-D to reload." in text(got) and got[0].startswith("Done |"))
    assert status == "Done | 10.3.0-alpha.4".ljust(37)
    # 40 columns: the long lines wrap.
    assert ("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.".ljust(120) +
            " " * 40 + "Press any key to enter the REPL. Use CTRL-D to reload.".ljust(80) + " " * 40) in text(
                (status, screen))
    # The REPL's input is echoed on the panel too; the status bar goes blank
    # when a program switches it off.
    b.send("x")
    b.expect_exact(">>> ")
    b.send("import supervisor; supervisor.status_bar.display = False; print(6 * 7)\r")
    b.expect_exact("42\r\n")
    # A picture may be caught between two bands of a refresh: wait for the whole of it.
    status, screen = wait_for_screen(tmp_path / "glass.png", read,
                                     lambda got: got[1][-2].startswith("42") and got[0] == " " * 37)
    assert (screen[-4] + screen[-3]).startswith(">>> import supervisor; supervisor.status_bar.display = False; "
                                                "print(6 * 7)")


def test_terminal_text_example(tmp_path):
    import os
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
    proc = subprocess.run([TAZMEL, "--wiring", os.path.join(root, "terminal_text.toml"), "--panel-png",
                           str(tmp_path / "glass.png"), "--run", os.path.join(root, "terminal_text.py")],
                          cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert proc.stdout == "shown 26 x 10 cells\n"
    # Group scale 2: every font pixel is a 2x2 block; one sample of each.
    picture = Image.open(tmp_path / "glass.png").convert("RGB")
    small = picture.resize((160, 120), Image.NEAREST)
    assert picture.getpixel((300, 200)) == small.getpixel((150, 100))
    lines = read_text(small, pil_cells(), 0, 0, 26, 5)
    assert [line.rstrip() for line in lines] == ["Hello from Tazmel!", "line 1 of the demo", "line 2 of the demo",
                                                 "line 3 of the demo", ""]
