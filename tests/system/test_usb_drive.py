"""The drive as the USB host sees it, through the NBD server of the
mass-storage function: libnbd's tools read the whole disk, dosfstools and
mtools judge the volume, a program saved from the host restarts the board's
program, and a drive that Python owns is write-protected for the host."""
import os
import re
import shutil
import subprocess
import time

from conftest import TAZMEL, WAIT_TEXT
from rawrepl import RawRepl, open_console

MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")
DISK_BLOCKS = 1009  # the synthetic boot record and the 1008 blocks of the volume
DRIVE_OFFSET = 0x181000


def tool(name):
    path = shutil.which(name) or ("/usr/sbin/" + name if os.path.exists("/usr/sbin/" + name) else None)
    assert path, "%s is missing: tools/dev installs it" % name
    return path


def run(*args, check=True):
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=MTOOLS_ENV,
                          timeout=60)
    if check:
        assert proc.returncode == 0, (args, proc.stdout)
    return proc


class UsbBoard:
    def __init__(self, tmp_path):
        self.tmp = tmp_path
        self.flash = tmp_path / "flash.bin"
        self.sock = str(tmp_path / "drive.sock")
        self.uri = "nbd+unix:///?socket=" + self.sock
        self.proc = subprocess.Popen([TAZMEL, "--console", "pty", "--flash", str(self.flash),
                                      "--log", str(tmp_path / "kernel.log"), "--drive-socket", self.sock],
                                     stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        m = re.match(r"tazmel: console on (\S+)", self.proc.stdout.readline())
        self.fd = open_console(m.group(1))
        self.repl = RawRepl(self.fd, timeout=20)

    def wait_socket(self):
        deadline = time.monotonic() + 20
        while not os.path.exists(self.sock):
            assert time.monotonic() < deadline
            time.sleep(0.05)

    def read_disk(self, name="disk.img"):
        out = self.tmp / name
        run(tool("nbdcopy"), self.uri, str(out))
        return out

    def close(self):
        os.close(self.fd)
        self.proc.kill()
        self.proc.wait()


def volume_of(disk, out):
    with open(disk, "rb") as f:
        f.seek(512)
        data = f.read()
    out.write_bytes(data)
    return out


def test_the_host_reads_the_disk_and_saves_a_program_that_restarts_the_board(tmp_path):
    b = UsbBoard(tmp_path)
    try:
        b.repl.read_until(WAIT_TEXT.encode())
        b.wait_socket()
        info = run(tool("nbdinfo"), "--size", b.uri).stdout.strip()
        assert info == str(DISK_BLOCKS * 512)
        disk = b.read_disk()
        vol = volume_of(disk, tmp_path / "vol.img")
        assert run(tool("fsck.fat"), "-n", str(vol), check=False).returncode == 0
        assert run(tool("mtype"), "-i", str(vol), "::/code.py").stdout == 'print("Hello World!")\n'

        # A program that runs until it is stopped.
        (tmp_path / "loop.py").write_text("print('looping')\nwhile True:\n    pass\n")
        run(tool("mcopy"), "-o", "-i", str(vol), str(tmp_path / "loop.py"), "::/code.py")
        with open(disk, "r+b") as f:
            f.seek(512)
            f.write(vol.read_bytes())
        run(tool("nbdcopy"), "--flush", str(disk), b.uri)
        b.repl.read_until(b"looping\r\n")

        (tmp_path / "new.py").write_text("print('the new program')\n")
        run(tool("mcopy"), "-o", "-i", str(vol), str(tmp_path / "new.py"), "::/code.py")
        with open(disk, "r+b") as f:
            f.seek(512)
            f.write(vol.read_bytes())
        run(tool("nbdcopy"), "--flush", str(disk), b.uri)
        text = b.repl.read_until(b"the new program\r\n")
        assert b"Code stopped by auto-reload. Reloading soon.\r\n" in text
        assert b"soft reboot\r\n" in text
        b.repl.read_until(WAIT_TEXT.encode())
    finally:
        b.close()
    # What reached the chip is a clean volume with the new program.
    chip = tmp_path / "chip_vol.img"
    with open(b.flash, "rb") as f:
        f.seek(DRIVE_OFFSET)
        chip.write_bytes(f.read(1008 * 512))
    assert run(tool("fsck.fat"), "-n", str(chip), check=False).returncode == 0
    assert run(tool("mtype"), "-i", str(chip), "::/code.py").stdout == "print('the new program')\n"


def test_writes_to_the_boot_sector_area_alone_do_not_reload(tmp_path):
    b = UsbBoard(tmp_path)
    try:
        b.repl.read_until(WAIT_TEXT.encode())
        b.wait_socket()
        disk = b.read_disk()
        # The volume's boot sector again, as it is: before the FAT area.
        boot = tmp_path / "boot.bin"
        with open(disk, "rb") as f:
            f.seek(512)
            boot.write_bytes(f.read(512))
        # nbdcopy writes from the start of the disk: the boot record, then
        # the volume's boot sector.
        two = tmp_path / "two.bin"
        two.write_bytes(disk.read_bytes()[:1024])
        run(tool("nbdcopy"), "--flush", str(two), b.uri)
        time.sleep(1.5)
        assert b"soft reboot" not in b.repl.pending
    finally:
        b.close()


def test_the_drive_is_write_protected_for_the_host_while_python_owns_it(tmp_path):
    flash = tmp_path / "flash.bin"
    setup = tmp_path / "setup.py"
    setup.write_text("open('/boot.py', 'w').write('import storage\\nstorage.remount(\"/\", readonly=False)\\n')\n")
    run(TAZMEL, "--flash", str(flash), "--run", str(setup))
    b = UsbBoard(tmp_path)
    try:
        b.repl.read_until(WAIT_TEXT.encode())
        b.wait_socket()
        assert "is_read_only: true" in run(tool("nbdinfo"), b.uri).stdout
        before = b.read_disk("before.img")
        junk = tmp_path / "junk.img"
        junk.write_bytes(b"\xa5" * (DISK_BLOCKS * 512))
        proc = run(tool("nbdcopy"), "--flush", str(junk), b.uri, check=False)
        assert proc.returncode != 0
        assert b.read_disk("after.img").read_bytes() == before.read_bytes()
        # Python itself may write it.
        b.repl.enter()
        out, err = b.repl.exec_raw("with open('/mine.txt', 'w') as f:\n    f.write('ok')\nprint(open('/mine.txt').read())")
        assert (out, err) == (b"ok\r\n", b"")
    finally:
        b.close()
    assert "Status: Read-only" in (tmp_path / "kernel.log").read_text()


def test_writes_in_a_row_reload_once_after_the_quiet_time_of_the_last(tmp_path):
    b = UsbBoard(tmp_path)
    try:
        b.repl.read_until(WAIT_TEXT.encode())
        b.wait_socket()
        disk = b.read_disk()
        vol = volume_of(disk, tmp_path / "vol.img")
        # The board waits in the dark phase of its LED pattern (5 s) now.
        time.sleep(0.3)
        for n in range(3):
            (tmp_path / "new.py").write_text("print('saved %d')\n" % n)
            run(tool("mcopy"), "-o", "-i", str(vol), str(tmp_path / "new.py"), "::/code.py")
            with open(disk, "r+b") as f:
                f.seek(512)
                f.write(vol.read_bytes())
            if n:
                time.sleep(0.3)
            run(tool("nbdcopy"), "--flush", str(disk), b.uri)
            last = time.monotonic()
        text = b.repl.read_until(b"soft reboot\r\n")
        waited = time.monotonic() - last
        # Not before the quiet time after the last write; and then at once,
        # not when the LED next changes.
        assert 0.7 < waited < 2.5, waited
        assert b"Code stopped" not in text  # no program was running
        out = b.repl.read_until(WAIT_TEXT.encode())
        assert b"saved 2\r\n" in out and b"saved 0" not in out and b"soft reboot" not in out
    finally:
        b.close()
