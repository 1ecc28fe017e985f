"""The image examples, run as a user would: the GIF the recording example
leaves on the drive read by PIL, and the photo the display example shows on
the panel compared with djpeg's decoding of the same file."""
import io
import math
import os
import subprocess

import numpy as np
from PIL import Image

from conftest import TAZMEL
from test_drive import DRIVE_BLOCKS, extract_volume, install_volume, mtools, tool
from test_jpegio import expand565, psnr, scene, to565

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def run(tmp_path, flash, name, *extra):
    proc = subprocess.run([TAZMEL, "--flash", str(flash), *extra, "--run", os.path.join(EXAMPLES, name)],
                          cwd=tmp_path, capture_output=True, timeout=120)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    return proc.stdout.decode().split("\n")


def test_recorded_gif_is_read_by_pil(tmp_path):
    flash = tmp_path / "flash.bin"
    out = run(tmp_path, flash, "gif_record.py")
    assert out[0].startswith("recorded /anim.gif: 12 frames,")
    assert out[1] == "playing 64 x 48 12 frames 0.96 s"
    assert out[2] == "12 of 12 frames as drawn; delay 0.08"
    vol = extract_volume(flash, tmp_path / "vol.img")
    gif = tmp_path / "anim.gif"
    mtools("mcopy", vol, "::/anim.gif", str(gif))
    with Image.open(gif) as im:
        assert im.n_frames == 12 and im.info["loop"] == 0
        for i in range(12):
            im.seek(i)
            f = np.array(im.convert("RGB"))
            assert im.info["duration"] == 80
            y = 28 - (i % 4) * 6
            assert tuple(f[y + 3, i * 4 + 3]) == (255, 255, 0)  # the square
            assert tuple(f[2, 60]) == (0, 0, 255)  # sky
            assert tuple(f[44, 1]) == (0, 255, 0)  # ground


def test_photo_on_the_panel_matches_djpeg(tmp_path):
    src = tmp_path / "photo.ppm"
    scene(400, 300, 4).save(src)  # larger than the screen: shown at 1/2
    jpg = tmp_path / "photo.jpg"
    subprocess.run(["cjpeg", "-quality", "90", "-outfile", str(jpg), str(src)], check=True)
    vol = tmp_path / "vol.img"
    subprocess.run([tool("mkfs.fat"), "-C", "-n", "TAZMEL", "-h", "1", "-S", "512", str(vol), str(DRIVE_BLOCKS // 2)],
                   check=True, stdout=subprocess.DEVNULL)
    mtools("mcopy", vol, str(jpg), "::/photo.jpg")
    flash = tmp_path / "flash.bin"
    install_volume(vol, flash)
    out = run(tmp_path, flash, "jpeg_show.py", "--wiring", os.path.join(EXAMPLES, "jpeg_show.toml"),
              "--panel-png", str(tmp_path / "glass.png"))
    assert out[0] == "photo.jpg 400x300 shown at 1/2, 200x150 at (60, 45)"
    glass = np.array(Image.open(tmp_path / "glass.png").convert("RGB"))
    ref = subprocess.run(["djpeg", "-dct", "int", "-nosmooth", "-scale", "1/2", "-ppm", str(jpg)], check=True,
                         stdout=subprocess.PIPE).stdout
    ref = np.array(Image.open(io.BytesIO(ref)).convert("RGB"))
    shown = glass[45:45 + 150, 60:60 + 200]
    assert psnr(to565(shown), to565(ref)) >= 50
    # Around the photo the screen stays black.
    assert not glass[:45].any() and not glass[:, :60].any()
