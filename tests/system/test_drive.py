"""The drive as other FAT implementations see it: the volume inside the flash
image checked with dosfstools and read with mtools, a volume made by the host
tools read by the firmware, heavy file churn leaving a clean volume, and
kills at random moments while a program writes files."""
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import threading
import time

import pytest

from conftest import BANNER, TAZMEL, WAIT_TEXT

DRIVE_OFFSET = 0x181000  # the drive partition in the chip
DRIVE_BLOCKS = 1008      # flash blocks before the partition's scratch page
CHIP_SIZE = 2 * 1024 * 1024
TOOLS = ("fsck.fat", "mkfs.fat", "mdir", "mtype", "mcopy", "mmd")
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")

pytestmark = pytest.mark.skipif(
    any(shutil.which(t) is None and not os.path.exists("/usr/sbin/" + t) for t in TOOLS),
    reason="needs dosfstools and mtools (apt-get install dosfstools mtools)")


def tool(name):
    return shutil.which(name) or "/usr/sbin/" + name


def extract_volume(flash, out):
    """The FAT volume behind the synthetic boot record: the drive's blocks."""
    with open(flash, "rb") as f:
        f.seek(DRIVE_OFFSET)
        data = f.read(DRIVE_BLOCKS * 512)
    with open(out, "wb") as f:
        f.write(data)
    return out


def install_volume(volume, flash):
    """A chip whose drive partition holds this volume, everything else erased."""
    with open(volume, "rb") as f:
        data = f.read()
    assert len(data) <= DRIVE_BLOCKS * 512
    image = bytearray(b"\xff" * CHIP_SIZE)
    image[DRIVE_OFFSET:DRIVE_OFFSET + len(data)] = data
    with open(flash, "wb") as f:
        f.write(image)


def fsck(volume, repair=False):
    proc = subprocess.run([tool("fsck.fat"), "-a" if repair else "-n", str(volume)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return proc.returncode, proc.stdout


def mtools(cmd, volume, *args):
    proc = subprocess.run([tool(cmd), "-i", str(volume), *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=MTOOLS_ENV)
    assert proc.returncode == 0, (cmd, args, proc.stderr)
    return proc.stdout


def listing(volume):
    """Every path on the volume, directories ending in "/"."""
    out = mtools("mdir", volume, "-/", "-b", "::/").decode()
    return sorted(line[3:] for line in out.splitlines() if line.startswith("::/"))


def run_program(tmp_path, flash, source, timeout=60):
    """Runs a program on the board's drive (tazmel --run with the image)."""
    prog = tmp_path / "program.py"
    prog.write_text(source)
    proc = subprocess.run([TAZMEL, "--flash", str(flash), "--log", str(tmp_path / "run.log"), "--run", str(prog)],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout)
    assert proc.returncode == 0, proc.stdout.decode() + proc.stderr.decode()
    return proc.stdout.decode()


def test_first_boot_makes_a_volume_the_host_tools_accept(board, tmp_path):
    b = board()
    b.expect_exact("code.py output:\r\n")
    b.expect_exact("Hello World!\r\n")
    b.expect_exact(WAIT_TEXT)
    vol = extract_volume(b.flash_path, tmp_path / "vol.img")
    rc, out = fsck(vol)
    assert rc == 0, out
    assert listing(vol) == sorted([
        ".Trash-1000", ".Trashes", ".fseventsd/", ".fseventsd/no_log", ".metadata_never_index",
        "boot_out.txt", "code.py", "lib/", "sd/", "sd/placeholder.txt", "settings.toml"])
    assert mtools("mtype", vol, "::/code.py") == b'print("Hello World!")\n'
    assert mtools("mtype", vol, "::/sd/placeholder.txt") == \
        b"SD cards mounted at /sd will hide this file from Python.\n"
    assert mtools("mtype", vol, "::/settings.toml") == b""
    boot_out = mtools("mtype", vol, "::/boot_out.txt").decode()
    assert re.fullmatch(re.escape(BANNER) + r"\nBoard ID:raspberrypi_rpi_pico_zephyr\nUID:[0-9A-F]{64}\n",
                        boot_out), boot_out
    top = mtools("mdir", vol, "::/").decode()
    assert "Volume in drive : is TAZMEL" in top
    # Entries made by the firmware carry its fixed time.
    assert re.search(r"code\s+py\s+22 2016-09-01\s+16:43", top), top
    b.close()

    # A second boot finds the same start-up output and writes nothing.
    before = hashlib.sha256(b.flash_path.read_bytes()).hexdigest()
    b2 = board()
    b2.expect_exact(WAIT_TEXT)
    b2.close()
    assert "refused to program" not in b.log()
    assert hashlib.sha256(b2.flash_path.read_bytes()).hexdigest() == before


BOOT_PY = """\
import os
print("boot sees", sorted(os.listdir("/")))
"""

CODE_PY = """\
import os
import storage
import helper
print(helper.greeting)
print(open("/A file with a long name.txt").read())
print(sorted(os.listdir("/lib")), os.listdir("/lib/deep/er"))
print(storage.getmount("/").label, storage.getmount("/").readonly)
try:
    open("/new.txt", "w")
except OSError as e:
    print("write refused", e.args[0])
"""


def test_a_volume_made_by_the_host_tools_is_read_by_the_firmware(board, tmp_path):
    vol = tmp_path / "host.img"
    subprocess.run([tool("mkfs.fat"), "-C", "-n", "HOSTMADE", "-h", "1", "-S", "512", str(vol),
                    str(DRIVE_BLOCKS // 2)], check=True, stdout=subprocess.DEVNULL)
    files = {
        "boot.py": BOOT_PY,
        "code.py": CODE_PY,
        "lib/helper.py": "greeting = 'hello from /lib'\n",
        "A file with a long name.txt": "long names read back\n" * 3,
        "lib/deep/er/data.bin": "x" * 3000,
    }
    mtools("mmd", vol, "::/lib", "::/lib/deep", "::/lib/deep/er")
    for name, text in files.items():
        src = tmp_path / "src"
        src.write_text(text)
        mtools("mcopy", vol, str(src), "::/" + name)
    install_volume(vol, tmp_path / "flash.bin")

    b = board()
    # boot.py runs before USB is up: its output goes to boot_out.txt only.
    b.expect_exact("code.py output:\r\n")
    b.expect_exact("hello from /lib\r\n")
    b.expect_exact("long names read back\r\n" * 3)
    b.expect_exact("['deep', 'helper.py'] ['data.bin']\r\n")
    b.expect_exact("HOSTMADE True\r\n")
    # The USB host may write the drive, so Python may not.
    b.expect_exact("write refused 30\r\n")
    b.expect_exact(WAIT_TEXT)
    b.close()
    assert "refused to program" not in b.log()

    # The firmware wrote boot_out.txt beside the host's files; the host
    # tools still find the volume clean and read that file.
    after = extract_volume(b.flash_path, tmp_path / "after.img")
    rc, out = fsck(after)
    assert rc == 0, out
    boot_out = mtools("mtype", after, "::/boot_out.txt").decode()
    assert boot_out.startswith(BANNER + "\n")
    assert "boot.py output:\r\nboot sees ['A file with a long name.txt', 'boot.py', 'code.py', 'lib']" in boot_out
    assert mtools("mtype", after, "::/lib/deep/er/data.bin") == b"x" * 3000


def test_erase_filesystem_makes_a_new_drive_and_restarts(board, tmp_path):
    flash = tmp_path / "flash.bin"
    run_program(tmp_path, flash, "with open('/mine.txt', 'w') as f:\n    f.write('x')\n"
                "with open('/code.py', 'w') as f:\n"
                "    f.write('import storage\\nprint(\\'erasing\\')\\nstorage.erase_filesystem()\\n')\n")
    b = board()
    b.expect_exact("erasing\r\n")
    # The board restarts on the new drive, whose code.py is the default one.
    b.expect_exact("code.py output:\r\n")
    b.expect_exact("Hello World!\r\n")
    b.expect_exact(WAIT_TEXT)
    vol = extract_volume(flash, tmp_path / "vol.img")
    rc, out = fsck(vol)
    assert rc == 0, out
    assert "mine.txt" not in listing(vol)
    assert mtools("mtype", vol, "::/code.py") == b'print("Hello World!")\n'


MOUNT_CODE_PY = """\
import os
import storage
print("sd holds", os.listdir("/sd"))
class RAMDisk:
    def __init__(self, blocks):
        self.data = bytearray(512 * blocks)
    def readblocks(self, n, buf):
        buf[:] = self.data[n * 512:n * 512 + len(buf)]
    def writeblocks(self, n, buf):
        self.data[n * 512:n * 512 + len(buf)] = buf
    def ioctl(self, op, arg):
        return len(self.data) // 512 if op == 4 else None
disk = RAMDisk(64)
storage.VfsFat.mkfs(disk)
storage.mount(storage.VfsFat(disk), "/sd")
print("mounted", os.listdir("/sd"))
"""


def test_mounts_made_by_a_program_end_with_its_run(board, tmp_path):
    run_program(tmp_path, tmp_path / "flash.bin", "with open('/code.py', 'w') as f:\n    f.write(%r)\n"
                % MOUNT_CODE_PY)
    b = board()
    b.expect_exact("sd holds ['placeholder.txt']\r\n")
    b.expect_exact("mounted []\r\n")
    b.expect_exact(WAIT_TEXT)
    b.send("\x04")  # Ctrl-D: run it again
    b.expect_exact("soft reboot\r\n")
    b.expect_exact("sd holds ['placeholder.txt']\r\n")
    b.expect_exact("mounted []\r\n")
    b.expect_exact(WAIT_TEXT)


CHURN = r"""
import os

def name(d, i):
    return "/churn/%s/a file with a long name number %d of the churn.txt" % (d, i)

def content(d, i):
    return ("%s:%d;" % (d, i)) * (1 + (i * 37) % 60)

os.mkdir("/churn")
live = {}
for rnd in range(6):
    dirs = ["directory with a long name %d" % (rnd * 3 + k) for k in range(3)]
    for d in dirs:
        os.mkdir("/churn/" + d)
        for i in range(12):
            text = content(d, i)
            with open(name(d, i), "w") as f:
                f.write(text)
            live[name(d, i)] = (d, i)
    # Renames inside and across directories, removals of every third file.
    for d in dirs:
        for i in range(0, 12, 3):
            os.remove(name(d, i))
            del live[name(d, i)]
        for i in range(1, 12, 3):
            new = name(dirs[(dirs.index(d) + 1) % 3], i + 100)
            os.rename(name(d, i), new)
            live[new] = live.pop(name(d, i))
    # The first directory of every other round goes again, files and all.
    if rnd % 2:
        d = dirs[0]
        for path in [p for p in live if p.startswith("/churn/" + d + "/")]:
            os.remove(path)
            del live[path]
        os.rmdir("/churn/" + d)
for path in sorted(live):
    print("%s|%s|%d" % (path, live[path][0], live[path][1]))
"""


def test_heavy_churn_leaves_a_volume_fsck_finds_clean(tmp_path):
    flash = tmp_path / "flash.bin"
    out = run_program(tmp_path, flash, CHURN)
    expected = {}
    for line in out.splitlines():
        path, d, i = line.split("|")
        # The text a file was written with, where ever it went since.
        expected[path[1:]] = (("%s:%s;" % (d, i)) * (1 + (int(i) * 37) % 60)).encode()
    assert len(expected) > 100
    vol = extract_volume(flash, tmp_path / "vol.img")
    rc, report = fsck(vol)
    assert rc == 0, report
    on_disk = [p for p in listing(vol) if p.startswith("churn/") and not p.endswith("/")]
    assert sorted(on_disk) == sorted(expected)
    for path in sorted(expected)[::7]:
        assert mtools("mtype", vol, "::/" + path) == expected[path], path


def test_hostile_file_use_leaves_a_volume_fsck_finds_clean(tmp_path):
    """The program of tests/py/storage/hostile_files.py (paths with NUL
    bytes, open files removed, renamed and opened twice for writing, too
    many open files, a seek past the end of a full drive) on the board's
    drive: its output as expected, and nothing for fsck.fat to repair."""
    here = os.path.join(os.path.dirname(__file__), "..", "py", "storage")
    with open(os.path.join(here, "hostile_files.py")) as f:
        source = f.read()
    with open(os.path.join(here, "hostile_files.exp")) as f:
        expected = f.read()
    flash = tmp_path / "flash.bin"
    assert run_program(tmp_path, flash, source) == expected
    vol = extract_volume(flash, tmp_path / "vol.img")
    rc, report = fsck(vol)
    assert rc == 0, report
    assert mtools("mtype", vol, "::/keep.txt") == b"keep me"
    assert listing(vol) == sorted([
        ".Trash-1000", ".Trashes", ".fseventsd/", ".fseventsd/no_log", ".metadata_never_index",
        "code.py", "keep.txt", "lib/", "sd/", "sd/placeholder.txt", "settings.toml"])


# ---- kills while writing ----

KEEP = 6  # files kept: file i is removed once file i + KEEP is complete

KILL_BOOT_PY = """\
import storage
storage.remount("/", readonly=False)
"""

KILL_CODE_PY = """\
import os
D = "/kill"
KEEP = %d

def name(i):
    return D + "/data file with a long name %%05d.bin" %% i

def content(i):
    n = 100 + (i * 733) %% 2900
    return bytes((i * 7 + j) & 0xff for j in range(n))

try:
    os.mkdir(D)
except OSError:
    pass
start = 0
for n in os.listdir(D):
    if n.startswith("data file"):
        start = max(start, int(n[n.rindex(" ") + 1:-4]) + 1)
print("start", start)
i = start
while True:
    with open(D + "/incoming.part", "wb") as f:
        f.write(content(i))
    os.rename(D + "/incoming.part", name(i))
    print("closed", i)
    try:
        os.remove(name(i - KEEP))
    except OSError:
        pass
    i += 1
""" % KEEP


def expected_content(i):
    n = 100 + (i * 733) % 2900
    return bytes((i * 7 + j) & 0xff for j in range(n))


def window_page(path):
    """The page the chip was erasing and programming again, or None."""
    data = path.read_bytes()
    if len(data) < 8:
        return None
    page = int.from_bytes(data[4:8], "little", signed=True)
    return page if page >= 0 else None


SCRATCH_PAGE = DRIVE_OFFSET + 0x7E000
JOURNAL_PAGE = 0x17F000


def window_kind(page):
    """What the page a kill caught in its erase-and-program window holds."""
    if page is None:
        return "none"
    if page == SCRATCH_PAGE:
        return "scratch page"
    if page == JOURNAL_PAGE:
        return "journal"
    if DRIVE_OFFSET <= page < SCRATCH_PAGE:
        return "volume page"
    return "page 0x%06x" % page


def damaged_files(volume, must_have):
    """Indices among must_have (files reported closed and not yet due for
    removal) that are missing or damaged. A file the kill caught in its
    rename (never reported) or in its removal may be lost or damaged: FAT
    changes a directory and its allocation table in separate writes, and
    fsck.fat repairs the half-done change by dropping or truncating it."""
    names = [p for p in listing(volume) if p.startswith("kill/data file")]
    present = {int(p[p.rindex(" ") + 1:-4]): p for p in names}
    bad = []
    for i in must_have:
        if i not in present or mtools("mtype", volume, "::/" + present[i]) != expected_content(i):
            bad.append(i)
    return bad


class Writer:
    """The board running the writing program; its console read on a thread."""

    def __init__(self, tmp_path, flash, window, timing):
        self.proc = subprocess.Popen(
            [TAZMEL, "--flash", str(flash), "--flash-window", str(window), "--flash-timing", timing,
             "--log", str(tmp_path / "kill.log")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.closed = []
        self.started = threading.Event()
        self.first_close = threading.Event()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        for raw in self.proc.stdout:
            if not raw.endswith(b"\n"):
                break  # cut off by the kill
            line = raw.decode("utf-8", "replace").strip()
            m = re.search(r"(start|closed) (\d+)$", line)
            if m and m.group(1) == "start":
                self.started.set()
            elif m:
                self.closed.append(int(m.group(2)))
                self.first_close.set()

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.thread.join(5)


def test_kills_while_writing_lose_no_closed_file(tmp_path, request):
    """The board is killed at random moments while a program writes, renames
    and removes files, at the chip's real timing (so that kills land inside
    erases and programs as power cuts do); after each kill the volume must
    be one fsck.fat can repair and every file closed before the kill must
    be intact, whatever flash operation the kill interrupted.
    tests/system/kill_soak runs this for hundreds of kills."""
    rng = random.Random(int(os.environ.get("TAZMEL_KILL_SEED", "9")))
    timing = os.environ.get("TAZMEL_KILL_TIMING", "real")
    flash = tmp_path / "flash.bin"
    window = tmp_path / "window"
    run_program(tmp_path, flash, "open('/boot.py', 'w').write(%r)\nopen('/code.py', 'w').write(%r)\n"
                % (KILL_BOOT_PY, KILL_CODE_PY))
    kills = int(os.environ.get("TAZMEL_KILLS", "12"))
    windows = {}
    written = []
    repaired = 0
    lost_clusters = 0
    last_closed = -1
    writers = []
    request.addfinalizer(lambda: [w.proc.kill() for w in writers if w.proc.poll() is None])
    for k in range(kills):
        w = Writer(tmp_path, flash, window, timing)
        writers.append(w)
        assert w.first_close.wait(60), "the program wrote nothing"
        time.sleep(rng.uniform(0.0, 1.2))
        w.kill()
        assert w.closed, "nothing closed"
        log = (tmp_path / "kill.log").read_text()
        assert "refused to program" not in log, log[-2000:]
        written.append(len(w.closed))
        kind = window_kind(window_page(window))
        windows[kind] = windows.get(kind, 0) + 1
        # A boot goes on after the last complete file (the kill may have
        # come between a rename and its report).
        assert last_closed < 0 or w.closed[0] in (last_closed + 1, last_closed + 2), \
            (k, kind, last_closed, w.closed[:3])

        # The power comes back: the board's bring-up finishes a page
        # replacement the kill interrupted. Files closed before the kill and
        # not yet due for removal must then be intact, after fsck.fat has
        # repaired whatever else the kill left: FAT changes a directory and
        # its allocation table in separate writes.
        run_program(tmp_path, flash, "")
        vol = extract_volume(flash, tmp_path / ("kill%d.img" % k))
        rc, report = fsck(vol)
        repaired += rc != 0
        m = re.search(r"Reclaimed (\d+) unused cluster", report)
        lost_clusters = int(m.group(1)) if m else 0
        for _ in range(2):  # some repairs take fsck.fat a second pass
            if rc == 0:
                break
            fsck(vol, repair=True)
            rc, report = fsck(vol)
        assert rc == 0, (k, kind, report)
        lost = damaged_files(vol, range(max(0, w.closed[-1] - KEEP + 1), w.closed[-1] + 1))
        assert not lost, (k, kind, lost, w.closed[-3:], report)
        last_closed = w.closed[-1]
        os.remove(vol)
    # A run that ends normally leaves everything on the flash.
    w = Writer(tmp_path, flash, window, timing)
    writers.append(w)
    assert w.first_close.wait(60)
    time.sleep(0.3)
    w.proc.stdin.write(b"\x03")  # Ctrl-C stops the program
    w.proc.stdin.flush()
    time.sleep(1.5)
    w.kill()
    vol = extract_volume(flash, tmp_path / "end.img")
    # The interrupt may have come after a file was complete but before its
    # report reached the console.
    last = w.closed[-1]
    assert not damaged_files(vol, range(last - KEEP + 2, last + 1))
    # The board's drive itself is never repaired: clusters that interrupted
    # writes had taken and not yet named stay taken, and add up.
    print("kills: %d at %s timing, files closed per run: %s, kills by the erase-and-program window they "
          "caught: %s, volumes with something for fsck.fat to repair (all repairable, no closed file lost): "
          "%d, lost clusters on the drive after the last kill: %d"
          % (kills, timing, written, windows, repaired, lost_clusters))
