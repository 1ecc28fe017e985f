"""Files a program leaves open on block devices written in Python are
written when its run ends: the devices keep their volumes in image files on
the drive, and after the run mtools and fsck.fat read the drive, take the
images out and check the volumes and files inside them."""
import os
import shutil
import subprocess

from conftest import TAZMEL

DRIVE_OFFSET = 0x181000  # the drive partition in the chip
DRIVE_BLOCKS = 1008      # flash blocks before the partition's scratch page
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def tool(name):
    path = shutil.which(name) or ("/usr/sbin/" + name if os.path.exists("/usr/sbin/" + name) else None)
    assert path, "%s is missing: tools/dev installs it" % name
    return path


def run(*args):
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=MTOOLS_ENV, timeout=60)
    assert proc.returncode == 0, (args, proc.stdout.decode("utf-8", "replace"))
    return proc.stdout


PROGRAM = r"""
import gc
import os
import storage


class ImageDisk:
    # A device over an image file on the drive; writeblocks allocates, and
    # with `collect` it runs a collection as well.
    def __init__(self, path, blocks, collect):
        with open(path, "wb") as f:
            f.write(bytes(512 * blocks))
        self.f = open(path, "r+b")
        self.blocks = blocks
        self.collect = collect

    def readblocks(self, n, buf):
        self.f.seek(n * 512)
        self.f.readinto(buf)

    def writeblocks(self, n, buf):
        if self.collect:
            gc.collect()
        self.f.seek(n * 512)
        self.f.write(bytes(buf))
        self.f.flush()

    def ioctl(self, op, arg):
        if op == 4:
            return self.blocks
        if op == 5:
            return 512
        return 0


def volume(path, collect):
    disk = ImageDisk(path, 128, collect)
    storage.VfsFat.mkfs(disk)
    return storage.VfsFat(disk)


# One volume mounted, one used without a mount; on each, one file still
# referenced when the run ends and one that is garbage by then.
mounted = volume("/mounted.img", False)
storage.mount(mounted, "/sd")
kept = open("/sd/kept.txt", "w")
kept.write("kept to the end\n" * 40)
open("/sd/dropped.txt", "w").write("dropped early\n" * 30)
loose = volume("/loose.img", True)
kept2 = loose.open("/kept.txt", "w")
kept2.write("loose and kept\n" * 50)
loose.open("/dropped.txt", "w").write("loose and dropped\n" * 20)
print("written")
"""


def test_files_left_open_on_python_devices_are_written_when_the_run_ends(tmp_path):
    flash = tmp_path / "flash.bin"
    prog = tmp_path / "program.py"
    prog.write_text(PROGRAM)
    proc = subprocess.run([TAZMEL, "--flash", str(flash), "--log", str(tmp_path / "run.log"), "--run", str(prog)],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    out = proc.stdout.decode("utf-8", "replace")
    assert proc.returncode == 0 and out == "written\n", out + proc.stderr.decode("utf-8", "replace")
    drive = tmp_path / "drive.img"
    with open(flash, "rb") as f:
        f.seek(DRIVE_OFFSET)
        drive.write_bytes(f.read(DRIVE_BLOCKS * 512))
    run(tool("fsck.fat"), "-n", str(drive))
    expected = {
        "mounted.img": {"/kept.txt": b"kept to the end\n" * 40, "/dropped.txt": b"dropped early\n" * 30},
        "loose.img": {"/kept.txt": b"loose and kept\n" * 50, "/dropped.txt": b"loose and dropped\n" * 20},
    }
    for image, files in expected.items():
        inner = tmp_path / image
        run(tool("mcopy"), "-n", "-i", str(drive), "::/" + image, str(inner))
        assert inner.stat().st_size == 128 * 512
        run(tool("fsck.fat"), "-n", str(inner))
        for name, data in files.items():
            assert run(tool("mtype"), "-i", str(inner), "::" + name) == data, (image, name)
