"""The hardware examples as a user runs them: the blink's LED changes in the
kernel log, the button's presses as its timeline has them, the sensor read."""
import os
import re
import signal
import subprocess
import time

from conftest import TAZMEL

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
TICK = 1 / 1024


def run_for(args, seconds, tmp_path):
    """Runs the simulator for a while, then ends it as a user would."""
    p = subprocess.Popen([TAZMEL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         cwd=tmp_path)
    time.sleep(seconds)
    p.send_signal(signal.SIGTERM)
    out, err = p.communicate(timeout=10)
    return out, err


def test_blink_toggles_every_half_second(tmp_path):
    log = tmp_path / "log"
    run_for(["--run", os.path.join(EXAMPLES, "blink.py"), "--log", str(log)], 2.8, tmp_path)
    changes = [(float(t), s) for t, s in re.findall(r"\[\s*([\d.]+)\] sim: gpio0 25 \(LED\) (on|off)",
                                                    log.read_text())]
    assert len(changes) >= 5, changes
    assert [s for _, s in changes[:4]] == ["on", "off", "on", "off"]
    times = [t for t, _ in changes]
    intervals = sorted(b - a for a, b in zip(times, times[1:]))
    # The sleep ends on its tick: on an idle host the typical interval is 0.5 s
    # within one tick. A busy host makes wake-ups late, never early.
    assert intervals[0] >= 0.5 - TICK, intervals
    assert intervals[len(intervals) // 2] - 0.5 <= TICK + 0.02, intervals


def test_button_presses_arrive_as_the_timeline_says(tmp_path):
    out, _ = run_for(["--run", os.path.join(EXAMPLES, "button.py"), "--wiring",
                      os.path.join(EXAMPLES, "button.toml")], 1.8, tmp_path)
    seen = re.findall(r"(pressed|released) at ([\d.]+)", out)
    assert [s for s, _ in seen] == ["pressed", "released", "pressed", "released"], out
    for (_, t), want in zip(seen, (0.5, 0.8, 1.2, 1.3)):
        assert abs(float(t) - want) < 0.03, seen


def test_i2c_sensor_reads_the_register_file(tmp_path):
    r = subprocess.run([TAZMEL, "--run", os.path.join(EXAMPLES, "i2c_sensor.py"), "--wiring",
                        os.path.join(EXAMPLES, "i2c_sensor.toml")], capture_output=True, text=True, timeout=30)
    assert r.returncode == 0, r.stderr
    assert r.stdout == "devices: ['0x48']\n" + "temperature: 25.3750 C\n" * 3
