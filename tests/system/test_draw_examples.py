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
