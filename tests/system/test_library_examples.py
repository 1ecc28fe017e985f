"""The library modules' example programs, run as a user would and judged by
Python's own modules and pycryptodome."""
import hashlib
import json
import os

from Cryptodome.Cipher import AES

from simrun import run_program

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def run_example(tmp_path, name):
    # The flash image stays between runs, as the board's drive does.
    return run_program(tmp_path, open(os.path.join(EXAMPLES, name)).read(), flash=tmp_path / "flash.bin")


def test_json_settings_survive_a_restart(tmp_path):
    first = run_example(tmp_path, "json_settings.py")
    assert json.loads(first[0].split(" ", 1)[1]) == {"brightness": 0.5, "name": "tazmel", "alarms": []}
    saved = json.loads(first[1].split(" ", 1)[1])
    assert saved["brightness"] == 0.75 and saved["alarms"] == [{"at": "07:30", "days": [1, 2, 3, 4, 5]}]
    # The same drive again: the file written last time is read back.
    second = run_example(tmp_path, "json_settings.py")
    assert json.loads(second[0].split(" ", 1)[1]) == saved
    assert len(json.loads(second[1].split(" ", 1)[1])["alarms"]) == 2


def test_hash_of_a_file_on_the_drive(tmp_path):
    lines = run_example(tmp_path, "hash_file.py")
    data = b"".join(bytes((i + k) & 255 for k in range(256)) for i in range(64))
    assert lines == ["sha256 " + hashlib.sha256(data).hexdigest(), "sha1 " + hashlib.sha1(data).hexdigest()]


def test_sensor_log(tmp_path):
    lines = run_example(tmp_path, "sensor_log.py")
    assert lines[:4] == ["7 21", "1000 21.5 False", "1060 21.75 False", "1120 -1.25 True"]
    assert lines[4].endswith("[2150, 2175, -125]")
    assert lines[5] == "bytearray(b'" + "compressed on the host, unpacked on the board " * 3 + "')"
    sealed = AES.new(b"sixteen byte key", AES.MODE_CTR, nonce=b"", initial_value=bytes(range(16))).encrypt(
        b"meet at the pump house")
    assert lines[6] == sealed.hex() + " b'meet at the pump house'"


def test_colour_cycle(tmp_path):
    lines = run_example(tmp_path, "colour_cycle.py")
    assert lines[0].split() == ["0", "ff0000", "8c0000"] and len(lines) == 11
    assert lines[8:] == ["Warning: brightness 1.5 clipped", "1", "0"]
