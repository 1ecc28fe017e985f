"""The simulated board with files put on its drive as a user copies them from
the host (mtools writes them into the drive's FAT volume in the flash image),
and ovc-cross run as a user runs it."""
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TAZMEL = os.environ.get("TAZMEL") or os.path.join(ROOT, "build", "tazmel")
OVC_CROSS = os.environ.get("OVC_CROSS") or os.path.join(ROOT, "build", "ovc-cross")
# The drive partition of the flash image.
DRIVE_OFFSET = 0x181000
MTOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def ovc_cross(*args, **kw):
    return subprocess.run([OVC_CROSS, *[str(a) for a in args]], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60, **kw)


def compile_source(source, workdir, name="/lib/m.py"):
    """The bytes ovc-cross makes of the source text, stored under the source
    name NAME."""
    src = os.path.join(workdir, "src.py")
    with open(src, "wb") as f:
        f.write(source)
    out = os.path.join(workdir, "out.ovc")
    proc = ovc_cross("-s", name, "-o", out, src)
    assert proc.returncode == 0, proc.stderr.decode("utf-8", "replace")
    assert proc.stdout == b"" and proc.stderr == b""
    with open(out, "rb") as f:
        return f.read()


class Drive:
    """A flash image whose drive is made by the board's first start; the
    test's files are copied onto it."""

    def __init__(self, workdir, base=None):
        self.workdir = str(workdir)
        os.makedirs(self.workdir, exist_ok=True)
        self.image = os.path.join(self.workdir, "flash.bin")
        if base:
            shutil.copyfile(base, self.image)
        else:
            empty = os.path.join(self.workdir, "empty.py")
            with open(empty, "w") as f:
                f.write("")
            proc = subprocess.run([TAZMEL, "--flash", self.image, "--run", empty], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
            assert proc.returncode == 0, proc.stderr
        self.dirs = {"/", "/lib"}

    def put(self, path, data):
        parent = os.path.dirname(path)
        missing = []
        while parent not in self.dirs:
            missing.append(parent)
            parent = os.path.dirname(parent)
        for d in reversed(missing):
            self._mtools("mmd", "::" + d)
            self.dirs.add(d)
        local = os.path.join(self.workdir, "upload.bin")
        with open(local, "wb") as f:
            f.write(data)
        self._mtools("mcopy", "-o", local, "::" + path)

    def _mtools(self, tool, *args):
        proc = subprocess.run([tool, "-i", "%s@@%d" % (self.image, DRIVE_OFFSET), *args], env=MTOOLS_ENV,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        assert proc.returncode == 0, proc.stderr.decode("utf-8", "replace")

    def run(self, program, wiring=None, ram=None):
        """Runs the program text on the board with this drive: (stdout, exit status)."""
        main = os.path.join(self.workdir, "main.py")
        with open(main, "w") as f:
            f.write(program)
        args = [TAZMEL, "--flash", self.image, "--run", "main.py"]
        if wiring:
            shutil.copyfile(wiring, os.path.join(self.workdir, "wiring.toml"))
            args += ["--wiring", "wiring.toml"]
        if ram:
            args += ["--ram", str(ram)]
        proc = subprocess.run(args, cwd=self.workdir, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120)
        return proc.stdout.decode("utf-8", "replace"), proc.returncode


def import_both_ways(workdir, files, program="import m\n", wiring=None, ram=None):
    """Puts the source files (drive path -> source bytes) on one drive and
    what ovc-cross makes of them (as .ovc files) on another, runs the program
    on each, and returns both results: ((stdout, status) from source,
    (stdout, status) from .ovc)."""
    workdir = str(workdir)
    os.makedirs(os.path.join(workdir, "py"), exist_ok=True)
    os.makedirs(os.path.join(workdir, "ovc"), exist_ok=True)
    base = os.path.join(workdir, "base.bin")
    if not os.path.exists(base):
        shutil.copyfile(Drive(os.path.join(workdir, "py")).image, base)
    from_py = Drive(os.path.join(workdir, "py"), base)
    from_ovc = Drive(os.path.join(workdir, "ovc"), base)
    for path, source in files.items():
        assert path.endswith(".py")
        from_py.put(path, source)
        from_ovc.put(path[:-3] + ".ovc", compile_source(source, workdir, name=path))
    return from_py.run(program, wiring, ram), from_ovc.run(program, wiring, ram)
