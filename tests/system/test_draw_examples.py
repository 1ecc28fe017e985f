"""The drawing examples, run as a user would; their output judged by what
the picture must show."""
import os

from simrun import run_program

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def run_example(tmp_path, name):
    return run_program(tmp_path, open(os.path.join(EXAMPLES, name)).read())


def test_bitmap_tools_picture(tmp_path):
    lines = run_example(tmp_path, "bitmap_tools.py")
    assert len(lines) == 27 and all(len(line) == 48 for line in lines)
    picture, dots = lines[:24], lines[24:]
    assert picture[0] == "." * 48 and picture[23] == "," * 48
    # The sun: a filled disc of radius 4 around (38, 5), nothing else of its colour.
    sun = {(x, y) for y, row in enumerate(picture) for x, c in enumerate(row) if c == "o"}
    assert (38, 5) in sun and all((x - 38) ** 2 + (y - 5) ** 2 <= 25 for x, y in sun) and len(sun) > 50
    # The bird copied without its background: only its own pixels changed.
    assert picture[3][26:31] == "v.v.v" and picture[4][26:31] == ".v.v."
    # The house: outlined, and filled inside both above and below the ground line.
    assert picture[14][6] == "#" and set(picture[14][7:22]) == {"="} and set(picture[18][7:22]) == {"="}
    # The dithered ramp: darker on the left, brighter on the right.
    left = sum(row[:16].count("#") for row in dots)
    right = sum(row[32:].count("#") for row in dots)
    assert left < 16 < right


def test_shapes_on_a_tft_panel(tmp_path):
    import subprocess

    from PIL import Image

    from conftest import TAZMEL
    proc = subprocess.run([TAZMEL, "--wiring", os.path.join(EXAMPLES, "shapes.toml"), "--panel-png",
                           str(tmp_path / "glass.png"), "--run", os.path.join(EXAMPLES, "shapes.py")],
                          cwd=tmp_path, capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stderr.decode()
    assert proc.stdout.decode().split("\n")[0] == "ball at (300, 200) sun holds (260, 50): True"
    glass = Image.open(tmp_path / "glass.png").convert("RGB")

    def c565(rgb):
        return (rgb >> 19, (rgb >> 10) & 63, (rgb >> 3) & 31)

    def at(x, y):
        r, g, b = glass.getpixel((x, y))
        return (r >> 3, g >> 2, b >> 3)

    sky, grass, sun, roof, wall, ball = 0x6090E0, 0x308030, 0xFFD020, 0xC04020, 0xE0D0B0, 0xFF2060
    for (x, y), colour in (((5, 5), sky), ((260, 50), sun), ((283, 50), sun), ((286, 50), sky), ((80, 100), roof),
                           ((80, 150), wall), ((300, 200), ball), ((150, 200), grass), ((200, 200), grass),
                           ((5, 235), grass)):
        assert at(x, y) == c565(colour), (x, y)


def test_epaper_picture(tmp_path):
    import subprocess

    from PIL import Image

    from conftest import TAZMEL
    proc = subprocess.run([TAZMEL, "--wiring", os.path.join(EXAMPLES, "epaper.toml"), "--panel-png",
                           str(tmp_path / "paper.png"), "--run", os.path.join(EXAMPLES, "epaper.py")],
                          cwd=tmp_path, capture_output=True, timeout=60)
    assert proc.returncode == 0, proc.stderr.decode()
    assert proc.stdout.decode().split("\n")[:2] == ["second refresh: Refresh too soon",
                                                   "refreshed; next one in about 5 s"]
    paper = Image.open(tmp_path / "paper.png").convert("RGB")
    assert paper.size == (128, 296)
    white, black, red = (255, 255, 255), (0, 0, 0), (255, 0, 0)
    for (x, y), colour in (((2, 2), white), ((64, 41), black), ((64, 140), red), ((64, 100), red), ((64, 99), white),
                           ((64, 240), black), ((30, 240), white)):
        assert paper.getpixel((x, y)) == colour, (x, y)
