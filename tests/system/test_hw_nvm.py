"""nvm in the flash chip's nvm partition: it survives restarts of the
simulator, and a kill at any moment of a write leaves the old bytes or the
new ones, never a mix or erased bytes."""
import os
import random
import subprocess
import threading
import time

from conftest import TAZMEL

NVM_OFFSET = 0x180000
NVM_SIZE = 4096


def run(tmp_path, flash, text, *args):
    prog = tmp_path / "prog.py"
    prog.write_text(text)
    r = subprocess.run([TAZMEL, "--run", str(prog), "--flash", str(flash), *args], capture_output=True, text=True,
                       timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


def test_nvm_survives_a_restart_and_lives_in_its_partition(tmp_path):
    flash = tmp_path / "flash.bin"
    run(tmp_path, flash, "import microcontroller\nmicrocontroller.nvm[0:4] = b'\\x01\\x02\\x03\\x04'\n"
                         "microcontroller.nvm[4095] = 0x5a\n")
    out = run(tmp_path, flash, "import microcontroller\nprint(microcontroller.nvm[0:4].hex(), "
                               "microcontroller.nvm[4095], len(microcontroller.nvm))\n")
    assert out == "01020304 90 4096\n"
    chip = flash.read_bytes()
    page = chip[NVM_OFFSET:NVM_OFFSET + NVM_SIZE]
    assert page[:4] == b"\x01\x02\x03\x04" and page[4095] == 0x5a
    assert page[4:4095] == b"\xff" * 4091


WRITER = """\
import microcontroller
n = microcontroller.nvm
g = n[0]
if g == 255:
    g = 0
while True:
    g = (g + 1) %% 200
    n[0:%d] = bytes([g]) * %d
    print("wrote", g)
""" % (NVM_SIZE, NVM_SIZE)


def test_kills_while_nvm_is_written_leave_old_or_new(tmp_path):
    """The simulator is killed at random moments while a program rewrites
    the whole nvm page with generation after generation, at the chip's real
    timing (a kill inside an erase or a program leaves the cells half done,
    as a power cut does). After each kill the next start must find every
    byte of the page from one generation: the last one reported, or the one
    being written. tests/system's TAZMEL_NVM_KILLS sets how many kills."""
    rng = random.Random(int(os.environ.get("TAZMEL_KILL_SEED", "15")))
    kills = int(os.environ.get("TAZMEL_NVM_KILLS", "8"))
    flash = tmp_path / "flash.bin"
    run(tmp_path, flash, "import microcontroller\nmicrocontroller.nvm[0:1] = b'\\x00'\n")
    (tmp_path / "writer.py").write_text(WRITER)
    outcomes = {"old": 0, "new": 0}
    for k in range(kills):
        p = subprocess.Popen([TAZMEL, "--run", str(tmp_path / "writer.py"), "--flash", str(flash),
                              "--flash-timing", "real"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        reported = []

        def read():
            for raw in p.stdout:
                if raw.endswith(b"\n") and raw.startswith(b"wrote "):
                    reported.append(int(raw.split()[1]))
        t = threading.Thread(target=read, daemon=True)
        t.start()
        deadline = time.monotonic() + 30
        while not reported and time.monotonic() < deadline:
            time.sleep(0.01)
        assert reported, "nothing written"
        time.sleep(rng.uniform(0.0, 0.3))
        p.kill()
        p.wait()
        t.join(5)
        last = reported[-1]
        out = run(tmp_path, flash, "import microcontroller\nb = microcontroller.nvm[0:%d]\n"
                                   "print(b[0], len(set(b)))\n" % NVM_SIZE)
        first, kinds = (int(v) for v in out.split())
        assert kinds == 1, (k, out)             # one generation throughout
        assert first in (last, (last + 1) % 200), (k, last, first)
        outcomes["old" if first == last else "new"] += 1
    assert sum(outcomes.values()) == kills
