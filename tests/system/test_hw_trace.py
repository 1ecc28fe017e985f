"""The logic trace (--trace) judged by sigrok-cli's protocol decoders: the
bytes, addresses and read/write bits they find on the wires equal what the
program wrote and read."""
import os
import re
import subprocess

from conftest import TAZMEL


def run_traced(tmp_path, program, wiring):
    (tmp_path / "prog.py").write_text(program)
    (tmp_path / "wiring.toml").write_text(wiring)
    vcd = tmp_path / "trace.vcd"
    r = subprocess.run([TAZMEL, "--run", "prog.py", "--wiring", "wiring.toml", "--trace", str(vcd)],
                       cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout, vcd


def decode(vcd, decoder, annotations):
    r = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", str(vcd), "-P", decoder, "-A", annotations],
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert "rror" not in r.stderr, r.stderr
    return [line.split(": ", 1)[1] for line in r.stdout.splitlines() if ": " in line]


def i2c_transactions(lines):
    """[(address, 'R' or 'W', [bytes]), ...] of the transfers whose address was acknowledged."""
    out = []
    cur = None
    expect_addr_ack = False
    for a in lines:
        m = re.match(r"Address (read|write): ([0-9A-F]+)", a)
        d = re.match(r"Data (read|write): ([0-9A-F]+)", a)
        if m:
            cur = (int(m.group(2), 16), "R" if m.group(1) == "read" else "W", [])
            expect_addr_ack = True
        elif a in ("ACK", "NACK") and expect_addr_ack:
            expect_addr_ack = False
            if a == "ACK":
                out.append(cur)
            else:
                cur = None
        elif d and cur is not None:
            cur[2].append(int(d.group(2), 16))
    return out


def test_i2c_page_write_and_read_back_of_a_24c02(tmp_path):
    prog = """
import board
i2c = board.I2C()
i2c.try_lock()
i2c.writeto(0x50, bytes([0x10, 0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04]))
refused = 0
while True:
    try:
        i2c.writeto(0x50, b"")
        break
    except OSError:
        refused += 1
got = bytearray(8)
i2c.writeto_then_readfrom(0x50, bytes([0x10]), got)
print(got.hex(), refused)
"""
    out, vcd = run_traced(tmp_path, prog, '[[part]]\ntype = "eeprom_24c02"\n[trace]\nsignals = ["i2c0"]\n')
    data, refused = out.split()
    assert data == "deadbeef01020304"
    lines = decode(vcd, "i2c:scl=i2c0_scl:sda=i2c0_sda",
                   "i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:data-write")
    # The page write, the acknowledge polls refused during the write cycle
    # (NACKed addresses), the empty write that is accepted, then the random
    # read: a write of the word address and a read after a repeated start.
    # How many polls fall into the 5 ms write cycle depends on the host's pace;
    # each one the program saw refused is a NACKed address on the wire, and the
    # read's last byte is NACKed by the controller.
    assert lines.count("NACK") == int(refused) + 1, (refused, lines)
    assert lines.count("Start repeat") == 1 or any(a.lower().startswith("start repeat") for a in lines), lines
    tx = i2c_transactions(lines)
    assert tx[0] == (0x50, "W", [0x10, 0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04])
    assert tx[1] == (0x50, "W", [])
    assert tx[2] == (0x50, "W", [0x10])
    assert tx[3] == (0x50, "R", [0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04])
    assert len(tx) == 4


def test_spi_transfers_in_each_mode(tmp_path):
    wiring = ('[[part]]\ntype = "spi_recorder"\ncs = "GP17"\nreplies = { "a5" = "5aa55a" }\n'
              'record = "rec.txt"\n[trace]\nsignals = ["spi0", "GP17"]\n')
    for mode in range(4):
        prog = """
import board, digitalio
cs = digitalio.DigitalInOut(board.GP17)
cs.switch_to_output(True)
spi = board.SPI()
spi.try_lock()
spi.configure(baudrate=250000, polarity=%d, phase=%d)
cs.value = False
got = bytearray(4)
spi.write_readinto(bytes([0xa5, 0x01, 0x80, 0x3c]), got)
cs.value = True
print(got.hex())
""" % (mode >> 1, mode & 1)
        out, vcd = run_traced(tmp_path, prog, wiring)
        assert out.strip() == "ff5aa55a", mode
        assert (tmp_path / "rec.txt").read_text() == "mode %d bits 8: a5 01 80 3c -> ff 5a a5 5a\n" % mode
        dec = "spi:clk=spi0_sck:mosi=spi0_mosi:miso=spi0_miso:cs=GP17:cpol=%d:cpha=%d" % (mode >> 1, mode & 1)
        assert decode(vcd, dec, "spi=mosi-data") == ["A5", "01", "80", "3C"], mode
        assert decode(vcd, dec, "spi=miso-data") == ["FF", "5A", "A5", "5A"], mode


def test_uart_frames_at_two_baud_rates_with_parity_and_stop_bits(tmp_path):
    text = b"Hello, sigrok!\x00\xff"
    for baud, parity, stop, sigrok_stop in ((9600, "even", 2, "1.5"), (115200, "odd", 1, "1.0")):
        prog = """
import board, time
u = board.UART()
u.timeout = 0.5
u.write(%r)
print(u.read(%d) == %r)
""" % (text, len(text), text)
        wiring = ('[uart0]\nlink = "loopback"\nbaudrate = %d\nparity = "%s"\nstop_bits = %d\n'
                  '[trace]\nsignals = ["uart0"]\n' % (baud, parity, stop))
        out, vcd = run_traced(tmp_path, prog, wiring)
        assert out.strip() == "True"
        for line in ("uart0_tx", "uart0_rx"):
            dec = "uart:rx=%s:baudrate=%d:parity=%s:stop_bits=%s" % (line, baud, parity, sigrok_stop)
            assert decode(vcd, dec, "uart=rx-data") == ["%02X" % b for b in text], (baud, line)
            checks = decode(vcd, dec, "uart")
            assert checks.count("Parity bit") == len(text), checks
            assert not [c for c in checks if "error" in c.lower()], checks
        # With 9600 8E2 a frame is 12 bits long: back-to-back start bits
        # are 1250 us apart (11 bits at 115200 8O1).
        frame_ns = (1 + 8 + 1 + stop) * 1e9 / baud
        starts = frame_starts(vcd, "uart0_tx", frame_ns)
        assert len(starts) == len(text)
        for a, b in zip(starts, starts[1:]):
            assert abs(b - a - frame_ns) < 10 * len(text), (baud, a, b)


def vcd_changes(vcd, name):
    text = vcd.read_text()
    ident = re.search(r"\$var wire 1 (\S+) %s \$end" % re.escape(name), text).group(1)
    t = 0
    out = []
    for line in text.split("$enddefinitions $end", 1)[1].splitlines():
        if line.startswith("#"):
            t = int(line[1:])
        elif line[1:] == ident and line[0] in "01":
            out.append((t, int(line[0])))
    return out


def frame_starts(vcd, name, frame_ns):
    """Times of the start bits: the first falling edge of the idle-high
    line, then the first one at least a frame after the last start."""
    starts = []
    for t, v in vcd_changes(vcd, name):
        if v == 0 and (not starts or t >= starts[-1] + frame_ns - 100):
            starts.append(t)
    return starts


def test_spi_device_chip_select_never_glitches_low_when_it_is_set_up(tmp_path):
    prog = """
import board, digitalio, time
from brevorn_bus_device.spi_device import SPIDevice
cs = digitalio.DigitalInOut(board.GP17)
cs.switch_to_input(pull=digitalio.Pull.UP)
time.sleep(0.01)
dev = SPIDevice(board.SPI(), cs)
time.sleep(0.01)
with dev as spi:
    spi.write(b"\\x42")
"""
    wiring = '[[part]]\ntype = "spi_recorder"\ncs = "GP17"\n[trace]\nsignals = ["GP17"]\n'
    _, vcd = run_traced(tmp_path, prog, wiring)
    levels = [v for _, v in vcd_changes(vcd, "GP17")]
    # Pulled up, then driven high without a dip, then one selection.
    assert levels[-3:] == [1, 0, 1], levels
    assert levels.count(0) <= 2 and levels[levels.index(1):].count(0) == 1, levels
