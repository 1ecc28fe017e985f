"""ovc-cross's command line: where it writes, what it prints, its exit
status, bad inputs and outputs, and the same bytes on every run."""
import os
import resource
import signal
import subprocess

import pytest

from ovcboard import TAZMEL, ovc_cross

GOOD = b"def double(x):\n    return 2 * x\n\nprint(double(21))\n"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def listing(folder):
    return sorted(os.listdir(folder))


def test_help_and_version():
    proc = ovc_cross("--help")
    assert proc.returncode == 0 and proc.stderr == b""
    assert proc.stdout.startswith(b"usage: ovc-cross [options] FILE.py\n")
    for option in (b"-o OUT", b"-s NAME", b"--version", b"--help"):
        assert option in proc.stdout
    proc = ovc_cross("--version")
    assert proc.returncode == 0
    assert proc.stdout == (b"ovc-cross 10.3.0-alpha.4 (Brevorn Tazmel): .ovc format version 6, bytecode, "
                           b"31-bit small integers\n")


@pytest.mark.parametrize("args, message", [
    ([], b"no input file"),
    (["-o"], b"option needs an argument: -o"),
    (["m.py", "-s"], b"option needs an argument: -s"),
    (["--verbose", "m.py"], b"unknown option: --verbose"),
    (["-x", "m.py"], b"unknown option: -x"),
    (["m.py", "n.py"], b"more than one input file: n.py"),
    (["-o", "a.ovc", "-o", "b.ovc", "m.py"], b"-o given twice"),
    (["-o", "", "m.py"], b"empty output path"),
    (["-s", "", "m.py"], b"empty source name"),
])
def test_bad_usage(tmp_path, args, message):
    write(tmp_path / "m.py", GOOD)
    proc = ovc_cross(*args, cwd=tmp_path)
    assert proc.returncode == 2
    assert proc.stderr.startswith(b"ovc-cross: " + message + b"\nusage: ovc-cross")
    assert proc.stdout == b""
    assert listing(tmp_path) == ["m.py"]


def test_where_the_output_goes(tmp_path):
    os.mkdir(tmp_path / "lib")
    write(tmp_path / "lib" / "mod.py", GOOD)
    write(tmp_path / "notes.txt", GOOD)
    assert ovc_cross("lib/mod.py", cwd=tmp_path).returncode == 0
    assert ovc_cross("notes.txt", cwd=tmp_path).returncode == 0
    assert ovc_cross("-o", "elsewhere.ovc", "lib/mod.py", cwd=tmp_path).returncode == 0
    stdout = ovc_cross("-o", "-", "lib/mod.py", cwd=tmp_path)
    assert stdout.returncode == 0 and stdout.stderr == b""
    assert listing(tmp_path) == ["elsewhere.ovc", "lib", "notes.txt", "notes.txt.ovc"]
    assert listing(tmp_path / "lib") == ["mod.ovc", "mod.py"]
    made = (tmp_path / "lib" / "mod.ovc").read_bytes()
    assert made[:4] == b"T\x06\x00\x1f"
    assert (tmp_path / "elsewhere.ovc").read_bytes() == made == stdout.stdout
    # The source name is the path as given, unless -s names another.
    assert b"lib/mod.py\0" in made
    named = ovc_cross("-s", "/lib/mod.py", "-o", "-", "lib/mod.py", cwd=tmp_path).stdout
    assert b"/lib/mod.py\0" in named and named != made
    assert oct(os.stat(tmp_path / "lib" / "mod.ovc").st_mode & 0o777) == oct(0o666 & ~current_umask())


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def test_same_bytes_every_time(tmp_path):
    source = open(os.path.join(os.path.dirname(__file__), "programs", "strings_bytes.py"), "rb").read()
    write(tmp_path / "a.py", source)
    os.mkdir(tmp_path / "other")
    write(tmp_path / "other" / "b.py", source)
    runs = [ovc_cross("-s", "m.py", "-o", "-", "a.py", cwd=tmp_path).stdout for _ in range(3)]
    runs.append(ovc_cross("-s", "m.py", "-o", "-", str(tmp_path / "other" / "b.py")).stdout)
    assert runs[0] and all(r == runs[0] for r in runs)


# Sources the board does not compile, with the text the board prints.
BAD_SOURCES = [
    ("syntax", b"x = 1\ndef f(:\n    pass\n"),
    ("indent", b"if True:\n    x = 1\n      y = 2\n"),
    ("dedent", b"if True:\n        x = 1\n    y = 2\n"),
    ("return", b"x = 1\nreturn x\n"),
    ("nonlocal", b"def f():\n    nonlocal q\n"),
    ("string_not_utf8", b"ok = 1\ntext = '\xff\xfe'\n"),
    ("nul_byte", b"x = 1\ny = 2\x00\n"),
    ("unterminated", b"s = 'abc\n"),
]


@pytest.mark.parametrize("name, source", BAD_SOURCES, ids=[b[0] for b in BAD_SOURCES])
def test_compile_errors_print_the_boards_text(tmp_path, name, source):
    write(tmp_path / "bad.py", source)
    write(tmp_path / "bad.ovc", b"the previous file")
    proc = ovc_cross("bad.py", cwd=tmp_path)
    assert proc.returncode == 1
    assert proc.stdout == b""
    board = subprocess.run([TAZMEL, "--run", "bad.py"], cwd=tmp_path, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
    assert board.returncode == 1
    assert proc.stderr == board.stdout
    assert b'  File "bad.py", line ' in proc.stderr
    assert (tmp_path / "bad.ovc").read_bytes() == b"the previous file"
    assert listing(tmp_path) == ["bad.ovc", "bad.py"]


def test_names_that_are_not_utf8(tmp_path):
    # The board compiles such a name from source, but the loader refuses it in
    # a file: refused here, with no file written.
    write(tmp_path / "n.py", b"caf\xe9 = 1\nprint(caf\xe9)\n")
    proc = ovc_cross("n.py", cwd=tmp_path)
    assert proc.returncode == 1
    assert proc.stderr == b"ovc-cross: n.py: the name 'caf\\xe9' is not UTF-8 text, which a .ovc file cannot hold\n"
    assert listing(tmp_path) == ["n.py"]
    # Elsewhere such bytes are harmless, as on the board.
    write(tmp_path / "c.py", b"# caf\xe9\nx = 1\n")
    assert ovc_cross("c.py", cwd=tmp_path).returncode == 0


def test_inputs_that_cannot_be_read(tmp_path):
    write(tmp_path / "plain.py", GOOD)
    os.mkdir(tmp_path / "folder.py")
    cases = [
        ("missing.py", b"ovc-cross: missing.py: No such file or directory\n"),
        ("folder.py", b"ovc-cross: folder.py: Is a directory\n"),
        ("plain.py/inner.py", b"ovc-cross: plain.py/inner.py: Not a directory\n"),
    ]
    if os.getuid() != 0:
        write(tmp_path / "secret.py", GOOD)
        os.chmod(tmp_path / "secret.py", 0)
        cases.append(("secret.py", b"ovc-cross: secret.py: Permission denied\n"))
    for path, message in cases:
        proc = ovc_cross(path, cwd=tmp_path)
        assert (proc.returncode, proc.stderr, proc.stdout) == (1, message, b""), path
    assert not [f for f in listing(tmp_path) if f.endswith(".ovc")]


def test_outputs_that_cannot_be_written(tmp_path):
    write(tmp_path / "m.py", GOOD)
    write(tmp_path / "file", b"")
    os.mkdir(tmp_path / "dir")
    cases = [
        ("nowhere/m.ovc", b"ovc-cross: nowhere/m.ovc: No such file or directory\n"),
        ("file/m.ovc", b"ovc-cross: file/m.ovc: Not a directory\n"),
        ("dir", b"ovc-cross: dir: Is a directory\n"),
        ("/dev/full", b"ovc-cross: /dev/full: No space left on device\n"),
    ]
    for out, message in cases:
        proc = ovc_cross("-o", out, "m.py", cwd=tmp_path)
        assert (proc.returncode, proc.stderr) == (1, message), out
    assert listing(tmp_path) == ["dir", "file", "m.py"]
    assert listing(tmp_path / "dir") == []


def test_a_failed_write_leaves_the_old_file(tmp_path):
    # The file system refuses more than 64 bytes: the new file is never
    # complete, so the old one stays and nothing else is left behind.
    write(tmp_path / "m.py", GOOD * 20)
    write(tmp_path / "m.ovc", b"old")

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

    proc = ovc_cross("m.py", cwd=tmp_path, preexec_fn=limit)
    assert (proc.returncode, proc.stderr) == (1, b"ovc-cross: m.ovc: File too large\n")
    assert listing(tmp_path) == ["m.ovc", "m.py"]
    assert (tmp_path / "m.ovc").read_bytes() == b"old"
    assert ovc_cross("m.py", cwd=tmp_path).returncode == 0
    assert (tmp_path / "m.ovc").read_bytes()[:2] == b"T\x06"
