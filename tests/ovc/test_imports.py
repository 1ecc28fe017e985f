"""Modules compiled by ovc-cross, put on the drive as /lib/m.ovc and imported
on the simulated board, print exactly what importing the source /lib/m.py
prints, tracebacks and exit status included: every tests/py program and a
table of programs of our own."""
import glob
import os
import sys

import pytest

from ovcboard import ROOT, HERE, Drive, compile_source, import_both_ways, ovc_cross

TESTS_PY = sorted(glob.glob(os.path.join(ROOT, "tests", "py", "*", "*.py")))
PROGRAMS = sorted(glob.glob(os.path.join(HERE, "programs", "*.py")))
# Programs whose output depends on being the main program rather than a
# module, with the reason.
NOT_MODULES = {
    "storage/paths.py": "lists /lib, which holds the module itself as m.py or as m.ovc",
}


# Programs whose output depends on the pace of the simulated hardware, which a
# busy host changes: a difference must repeat in all of three tries.
PACED = {
    "hardware/uart.py": "reads a looped-back UART against real-time timeouts",
}


def check_same(tmp_path, source, wiring=None, tries=1):
    for attempt in range(tries):
        (out_py, status_py), (out_ovc, status_ovc) = import_both_ways(tmp_path / str(attempt), {"/lib/m.py": source},
                                                                      wiring=wiring)
        if (out_ovc, status_ovc) == (out_py, status_py):
            break
    assert out_ovc == out_py
    assert status_ovc == status_py
    return out_py, status_py


def module_programs():
    for path in TESTS_PY:
        if os.path.relpath(path, os.path.join(ROOT, "tests", "py")) not in NOT_MODULES:
            yield path


@pytest.mark.parametrize("path", list(module_programs()),
                         ids=lambda p: os.path.relpath(p, os.path.join(ROOT, "tests", "py")))
def test_tests_py_program(tmp_path, path):
    wiring = path[:-3] + ".toml"
    with open(path, "rb") as f:
        source = f.read()
    rel = os.path.relpath(path, os.path.join(ROOT, "tests", "py"))
    out, _ = check_same(tmp_path, source, wiring if os.path.exists(wiring) else None, tries=3 if rel in PACED else 1)
    assert out != ""


@pytest.mark.parametrize("path", PROGRAMS, ids=os.path.basename)
def test_program(tmp_path, path):
    with open(path, "rb") as f:
        source = f.read()
    out, status = check_same(tmp_path, source)
    # The table's programs end normally, except the one that shows a
    # traceback from inside the module.
    if os.path.basename(path) == "traceback_deep.py":
        assert status == 1
        assert out.endswith('  File "main.py", line 1, in <module>\n'
                            '  File "/lib/m.py", line 19, in <module>\n'
                            '  File "/lib/m.py", line 13, in level1\n'
                            '  File "/lib/m.py", line 8, in level2\n'
                            '  File "/lib/m.py", line 4, in level3\n'
                            "KeyError: missing\n")
    else:
        assert status == 0, out
        assert "Traceback" not in out


def test_lines_far_apart(tmp_path):
    # Line-table entries that jump thousands of lines, and a traceback there.
    source = "x = 1\n" + "\n" * 3000 + "def f():\n" + "    #\n" * 2100 + "    return x / 0\n" + "print(x)\nf()\n"
    out, status = check_same(tmp_path, source.encode())
    assert status == 1
    assert out.endswith('  File "/lib/m.py", line 5105, in <module>\n  File "/lib/m.py", line 5103, in f\n'
                        "ZeroDivisionError: division by zero\n")


def test_empty_module(tmp_path):
    (out_py, status_py), (out_ovc, status_ovc) = import_both_ways(
        tmp_path, {"/lib/m.py": b""}, program="import m\nprint(m.__name__, sorted(dir(m)))\n")
    assert (out_ovc, status_ovc) == (out_py, status_py)
    assert status_py == 0 and out_py.startswith("m [") and "'__file__'" in out_py


def test_file_name_of_a_compiled_module(tmp_path):
    # __file__ names the file that was imported; tracebacks the source name
    # stored in it.
    (out_py, _), (out_ovc, _) = import_both_ways(tmp_path, {"/lib/m.py": b"x = 1\n"},
                                                 program="import m\nprint(m.__file__, m)\n")
    assert out_py == "/lib/m.py <module 'm' from '/lib/m.py'>\n"
    assert out_ovc == "/lib/m.ovc <module 'm' from '/lib/m.ovc'>\n"


def test_large_module_fits_the_board(tmp_path):
    # A 2,000-line module needs more heap to compile than the board has; its
    # .ovc file imports on the board's own RAM and runs as the source does
    # with room to compile.
    sys.path.insert(0, os.path.join(ROOT, "tools", "ovc-cross"))
    import bigmodule
    source = bigmodule.generate(2000).encode()
    from_py = Drive(tmp_path / "py")
    from_py.put("/lib/big.py", source)
    from_ovc = Drive(tmp_path / "ovc")
    from_ovc.put("/lib/big.ovc", compile_source(source, tmp_path, name="/lib/big.py"))
    out_ovc = from_ovc.run("import big\n")
    assert out_ovc == from_py.run("import big\n", ram="1M")
    assert out_ovc[1] == 0 and out_ovc[0].startswith("loaded ")


def test_tracebacks_name_the_stored_source_name(tmp_path):
    # Without -s the name is the path given to ovc-cross.
    os.makedirs(tmp_path / "src" / "lib")
    with open(tmp_path / "src" / "lib" / "mod.py", "w") as f:
        f.write("x = 1\nraise ValueError(x)\n")
    proc = ovc_cross("lib/mod.py", cwd=tmp_path / "src")
    assert proc.returncode == 0, proc.stderr
    drive = Drive(tmp_path / "board")
    drive.put("/lib/mod.ovc", (tmp_path / "src" / "lib" / "mod.ovc").read_bytes())
    assert drive.run("import mod\n") == ('Traceback (most recent call last):\n  File "main.py", line 1, in <module>\n'
                                         '  File "lib/mod.py", line 2, in <module>\nValueError: 1\n', 1)
