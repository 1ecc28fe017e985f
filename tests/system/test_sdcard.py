"""SD cards on the SPI bus, judged by independent tools: card images made and
filled by dosfstools and mtools are read and changed by programs through
the simulated card, then fsck.fat and mtools check what the firmware left;
sigrok-cli's SD card decoder reads the command sequence off the logic
trace; and what a program leaves open on a card when its run ends (normally,
by Ctrl-C or by an automatic reload) is on the card afterwards."""
import os
import random
import re
import shutil
import subprocess
import time

from conftest import TAZMEL, WAIT_TEXT, Board

MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def tool(name):
    path = shutil.which(name) or ("/usr/sbin/" + name if os.path.exists("/usr/sbin/" + name) else None)
    assert path, "%s is missing: tools/dev installs it" % name
    return path


def run(*args, check=True, timeout=60):
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=MTOOLS_ENV, timeout=timeout)
    if check:
        assert proc.returncode == 0, (args, proc.stdout.decode("utf-8", "replace"))
    return proc


def wiring(image, kind="sdhc", extra=""):
    return '[[part]]\ntype = "sd_card"\ncs = "GP17"\nimage = "%s"\nkind = "%s"\n%s' % (image, kind, extra)


def run_program(tmp_path, program, wiring_text, extra=()):
    (tmp_path / "prog.py").write_text(program)
    (tmp_path / "wiring.toml").write_text(wiring_text)
    r = subprocess.run([TAZMEL, "--run", "prog.py", "--wiring", "wiring.toml", *extra], cwd=tmp_path,
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


def make_image(path, size, fat):
    with open(path, "wb") as f:
        f.truncate(size)
    run(tool("mkfs.fat"), "-F", fat, "-n", "CARD", str(path))


def mtype(image, name):
    return run(tool("mtype"), "-i", str(image), "::" + name).stdout


def mread(image, name, tmp_path):
    out = tmp_path / "out.bin"
    if out.exists():
        out.unlink()
    run(tool("mcopy"), "-n", "-i", str(image), "::" + name, str(out))
    return out.read_bytes()


def fsck_clean(image):
    r = run(tool("fsck.fat"), "-n", str(image), check=False)
    text = r.stdout.decode("utf-8", "replace")
    assert r.returncode == 0, text
    return text


CHANGE_PROGRAM = """
import board, os, sdcardio, storage
sd = sdcardio.SDCard(board.SPI(), board.GP17)
print("blocks", sd.count())
storage.mount(storage.VfsFat(sd), "/sd")
print(sorted(os.listdir("/sd")), sorted(os.listdir("/sd/docs")))
with open("/sd/hello.txt") as f:
    print(repr(f.read()))
n = 0
with open("/sd/random.bin", "rb") as f, open("/sd/copy.bin", "wb") as out:
    while True:
        data = f.read(3000)
        if not data:
            break
        if n == 0:
            first = data[:4].hex()
        n += len(data)
        out.write(data)
print("random", n, first)
with open("/sd/docs/notes.txt", "a") as f:
    f.write("a line the board added\\n")
os.rename("/sd/hello.txt", "/sd/docs/moved.txt")
os.remove("/sd/gone.txt")
os.mkdir("/sd/new")
with open("/sd/new/made on the board.txt", "w") as f:
    for i in range(500):
        f.write("line %d written through the card\\n" % i)
print(sorted(os.listdir("/sd")), sorted(os.listdir("/sd/docs")))
"""


def test_images_made_by_mkfs_fat_are_read_and_changed_through_the_card(tmp_path):
    random_data = random.Random(16).randbytes(150000)
    # FAT16 on a byte-addressed card, FAT32 on a block-addressed one.
    for kind, fat, size in (("sdsc", "16", 64 << 20), ("sdhc", "32", 300 << 20)):
        image = tmp_path / ("card%s.img" % fat)
        make_image(image, size, fat)
        (tmp_path / "hello.txt").write_text("hello from the host\n")
        (tmp_path / "random.bin").write_bytes(random_data)
        (tmp_path / "gone.txt").write_text("to be removed\n")
        (tmp_path / "notes.txt").write_text("first line from the host\n")
        for name in ("hello.txt", "random.bin", "gone.txt"):
            run(tool("mcopy"), "-i", str(image), str(tmp_path / name), "::/" + name)
        run(tool("mmd"), "-i", str(image), "::/docs")
        run(tool("mcopy"), "-i", str(image), str(tmp_path / "notes.txt"), "::/docs/notes.txt")
        out = run_program(tmp_path, CHANGE_PROGRAM, wiring(image.name, kind)).splitlines()
        blocks = size // 512 if kind == "sdhc" else None
        if blocks:
            assert out[0] == "blocks %d" % blocks
        assert out[1] == "['docs', 'gone.txt', 'hello.txt', 'random.bin'] ['notes.txt']"
        assert out[2] == "'hello from the host\\n'"
        assert out[3] == "random 150000 " + random_data[:4].hex()
        assert out[4] == "['copy.bin', 'docs', 'new', 'random.bin'] ['moved.txt', 'notes.txt']"
        text = fsck_clean(image)
        assert "differ" not in text and "Free cluster summary" not in text, text
        assert mread(image, "/copy.bin", tmp_path) == random_data
        assert mread(image, "/random.bin", tmp_path) == random_data
        assert mtype(image, "/docs/moved.txt") == b"hello from the host\n"
        assert mtype(image, "/docs/notes.txt") == b"first line from the host\na line the board added\n"
        assert mtype(image, "/new/made on the board.txt") == b"".join(
            b"line %d written through the card\n" % i for i in range(500))
        assert b"gone" not in run(tool("mdir"), "-i", str(image), "::/").stdout
        # The host's label survives the board's writes.
        assert b"CARD" in run(tool("mlabel"), "-s", "-i", str(image), "::").stdout


def sd_commands(vcd):
    r = subprocess.run([tool("sigrok-cli"), "-I", "vcd", "-i", str(vcd), "-P",
                        "spi:clk=spi0_sck:mosi=spi0_mosi:miso=spi0_miso:cs=GP17,sdcard_spi", "-A", "sdcard_spi"],
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    lines = [line.split(": ", 1)[1] for line in r.stdout.splitlines() if ": " in line]
    # (command, argument, R1) in order; the decoder knows no multi-block
    # write, so it shows each block's 0xFC token as a "CMD60" answered by the
    # data-response token, and the 0xFD stop token as a "CMD61".
    cmds = []
    block_data = []
    for a in lines:
        m = re.match(r"Command: (A?CMD\d+)", a)
        if m:
            cmds.append([m.group(1), None, None])
        elif a.startswith("Argument: ") and cmds:
            cmds[-1][1] = int(a.split()[1], 16)
        elif a.startswith("R1: ") and cmds and cmds[-1][2] is None:
            cmds[-1][2] = int(a.split()[1], 16)
        elif a.startswith("Block data: "):
            block_data.append(bytes(int(x) for x in a[len("Block data: "):].strip("[]").split(", ")))
    return [tuple(c) for c in cmds], block_data


def test_the_sd_card_decoder_reads_initialisation_reads_and_writes_off_the_trace(tmp_path):
    prog = """
import board, sdcardio
sd = sdcardio.SDCard(board.SPI(), board.GP17)
b = bytes(range(256)) * 2
sd.writeblocks(10, b * 2)
sd.writeblocks(12, b * 2)   # continues the open write
sd.writeblocks(20, b)       # elsewhere: the open write is stopped first
buf = bytearray(1024)
sd.readblocks(10, buf)      # stops the open write, then one multi-block read
one = bytearray(512)
sd.readblocks(20, one)
print(buf == b * 2, one == b)
"""
    image = tmp_path / "card.img"
    with open(image, "wb") as f:
        f.truncate(8 << 20)
    vcd = tmp_path / "trace.vcd"
    out = run_program(tmp_path, prog, wiring(image.name) + '[trace]\nsignals = ["GP17", "spi0"]\n',
                      ["--trace", str(vcd)])
    assert out == "True True\n"
    cmds, blocks = sd_commands(vcd)
    init = [c[0] for c in cmds[:cmds.index(("CMD16", 0x200, 0))]]
    # Reset, interface condition, then ACMD41 with the high-capacity bit
    # until the card is ready, the OCR again, the CSD.
    assert init[:2] == ["CMD0", "CMD8"] and cmds[0][2] == 0x01 and cmds[1] == ("CMD8", 0x1AA, 0x01)
    assert init[-3:] == ["ACMD41", "CMD58", "CMD9"]
    assert ("ACMD41", 0x40000000, 0x00) in cmds and all(c[1] == 0x40000000 for c in cmds if c[0] == "ACMD41")
    after = cmds[cmds.index(("CMD16", 0x200, 0)) + 1:]
    token = ("CMD60", 0x00010203, 0x05)  # a block starting 00 01 02 03 04, accepted
    assert after == [("CMD25", 10, 0), token, token, token, token, ("CMD61", 0xFFFFFFFF, 0),
                     ("CMD25", 20, 0), token, ("CMD61", 0xFFFFFFFF, 0),
                     ("CMD18", 10, 0), ("CMD12", 0, 0), ("CMD17", 20, 0)]
    assert blocks == [bytes(range(256)) * 2]


END_PROGRAM = """
import board, os, sdcardio, storage, supervisor, time
if supervisor.runtime.run_reason == supervisor.RunReason.AUTO_RELOAD:
    print("after the reload")
else:
    sd = sdcardio.SDCard(board.SPI(), board.GP17)
    storage.mount(storage.VfsFat(sd), "/sd")
    os.mkdir("/sd/logs")
    f = open("/sd/logs/last.txt", "w")
    for i in range(300):
        f.write("line %d of the last file\\n" % i)
    print("written")
    WAIT
"""


def put_code(tmp_path, code):
    setup = tmp_path / "setup.py"
    setup.write_text("with open('/code.py', 'w') as f:\n    f.write(%r)\n" % code)
    subprocess.run([TAZMEL, "--flash", str(tmp_path / "flash.bin"), "--log", str(tmp_path / "setup.log"),
                    "--run", str(setup)], stdin=subprocess.DEVNULL, check=True, timeout=30, capture_output=True)


def test_what_a_program_leaves_open_on_a_card_is_written_when_its_run_ends(tmp_path):
    expected = b"".join(b"line %d of the last file\n" % i for i in range(300))
    for way in ("end", "ctrl-c", "reload"):
        case = tmp_path / way
        case.mkdir()
        image = case / "card.img"
        make_image(image, 64 << 20, "16")
        (case / "wiring.toml").write_text(wiring(image.name))
        put_code(case, END_PROGRAM.replace("WAIT", "pass" if way == "end" else "while True:\n        time.sleep(0.05)"))
        sock = str(case / "drive.sock")
        b = Board(case, ["--wiring", str(case / "wiring.toml"), "--drive-socket", sock])
        try:
            b.expect_exact("written\r\n")
            if way == "ctrl-c":
                b.send("\x03")
                b.expect_exact("KeyboardInterrupt")
            elif way == "reload":
                # The host saves the drive: the program stops for a reload.
                uri = "nbd+unix:///?socket=" + sock
                disk = case / "disk.img"
                run(tool("nbdcopy"), uri, str(disk))
                run(tool("nbdcopy"), "--flush", str(disk), uri)
                b.expect_exact("Code stopped by auto-reload. Reloading soon.\r\n")
                b.expect_exact("after the reload\r\n")
            b.expect_exact(WAIT_TEXT)
        finally:
            b.close()
        fsck_clean(image)
        assert mtype(image, "/logs/last.txt") == expected, way


def test_the_sd_card_example_formats_a_blank_card_and_uses_it(tmp_path):
    examples = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
    r = subprocess.run([TAZMEL, "--run", os.path.join(examples, "sd_card.py"), "--wiring",
                        os.path.join(examples, "sd_card.toml")], cwd=tmp_path, capture_output=True, text=True,
                       timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    lines = r.stdout.splitlines()
    assert lines[:7] == ["card of 32 MiB", "no file system on the card: formatting it", "hello, card",
                         "reading 0", "reading 1", "reading 2", "files: ['lib', 'log.txt']"]
    assert re.fullmatch(r"free: \d+ KiB", lines[7]) and 32000 < int(lines[7].split()[1]) < 32768


EXFAT_PROGRAM = """
import board, os, sdcardio, storage
sd = sdcardio.SDCard(board.SPI(), board.GP17)
print(sd.count())
vfs = storage.VfsFat(sd)
storage.mount(vfs, "/sd")
print(vfs.label, os.listdir("/sd"))
folder = "/sd/a folder with a name longer than one entry"
os.mkdir(folder)
long_name = folder + "/" + "n" * 200 + ".txt"
with open(long_name, "w") as f:
    for i in range(100):
        f.write("line %d of a file with a long name\\n" % i)
with open("/sd/caf\\u00e9 \\u03b1\\u03b2\\u03b3.txt", "w") as f:
    f.write("non-ASCII name\\n")
with open("/sd/data.bin", "wb") as f:
    for i in range(150):
        f.write(bytes([i % 251]) * 2000)
with open("/sd/gone.txt", "w") as f:
    f.write("removed again\\n")
os.remove("/sd/gone.txt")
os.rename("/sd/data.bin", folder + "/data.bin")
with open(folder + "/data.bin", "rb") as f:
    data = f.read(2000)
    print(len(data), data[0], os.stat(folder + "/data.bin")[6])
vfs.label = "SDXC CARD"
print(sorted(os.listdir("/sd")), len(os.listdir(folder)))
st = os.statvfs("/sd")
print(st[0], st[2], st[3])
"""


def test_an_sdxc_card_made_by_mkfs_exfat_is_used_and_stays_clean(tmp_path):
    image = tmp_path / "sdxc.img"
    with open(image, "wb") as f:
        f.truncate(64 << 30)  # sparse: 64 GiB
    run(tool("mkfs.exfat"), "-L", "TOOLS", str(image))
    out = run_program(tmp_path, EXFAT_PROGRAM, wiring(image.name)).splitlines()
    # The whole 22-bit C_SIZE of the CSD: 131072 units of 512 KiB.
    assert out[0] == str(64 << 21)
    assert out[1] == "TOOLS []"
    assert out[2] == "2000 0 300000"
    assert out[3] == "['a folder with a name longer than one entry', 'caf\u00e9 \u03b1\u03b2\u03b3.txt'] 2"
    cluster, total, free = (int(x) for x in out[4].split())
    assert run(tool("fsck.exfat"), "-n", str(image)).returncode == 0
    assert "SDXC CARD" in run(tool("exfatlabel"), str(image)).stdout.decode()
    dump = run(tool("dump.exfat"), str(image)).stdout.decode()
    assert int(re.search(r"Free Clusters:\s+(\d+)", dump).group(1)) == free
    assert int(re.search(r"Cluster Count:\s+(\d+)", dump).group(1)) == total
    assert cluster == 1 << int(re.search(r"Sector per Cluster bits:\s+(\d+)", dump).group(1)) + 9
