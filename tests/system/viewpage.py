"""The live view's page in a real browser: Debian's Chromium, headless,
driven through Selenium and ChromeDriver, against a simulator started with
--view. Chromium is found on PATH (or TAZMEL_CHROMIUM, TAZMEL_CHROMEDRIVER)."""
import os
import re
import shutil
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

TAZMEL = os.environ.get("TAZMEL") or os.path.join(os.path.dirname(__file__), "..", "..", "build", "tazmel")

URL_RE = re.compile(r"tazmel: view on (http://[^\s]+)")


def chromium_paths():
    browser = os.environ.get("TAZMEL_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    driver = os.environ.get("TAZMEL_CHROMEDRIVER") or shutil.which("chromedriver")
    if not browser or not driver:
        raise RuntimeError("Chromium and ChromeDriver are needed (tools/dev installs chromium and chromium-driver)")
    return browser, driver


class Browser:
    def __init__(self, nice=0):
        browser, driver = chromium_paths()
        self.profile = tempfile.mkdtemp(prefix="tazmel-chromium-")
        if nice:
            # For measurements: the browser at a lower priority than the simulator.
            wrapper = os.path.join(self.profile, "chromium-niced")
            with open(wrapper, "w") as f:
                f.write('#!/bin/sh\nexec nice -n %d "%s" "$@"\n' % (nice, browser))
            os.chmod(wrapper, 0o755)
            browser = wrapper
        opts = webdriver.ChromeOptions()
        opts.binary_location = browser
        for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--user-data-dir=" + self.profile, "--window-size=1400,1100"):
            opts.add_argument(arg)
        # Chromium's sandbox cannot start as root; people run it as themselves.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            opts.add_argument("--no-sandbox")
        self.driver = webdriver.Chrome(service=Service(executable_path=driver), options=opts)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, script, what, timeout=20, *args):
        """Waits until the script returns a true value; returns it."""
        end = time.monotonic() + timeout
        while True:
            value = self.js(script, *args)
            if value:
                return value
            if time.monotonic() > end:
                raise AssertionError("page: timed out waiting for " + what)
            time.sleep(0.05)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


class ViewedBoard:
    """A simulator with --view on a free port; its stdout is read line by line."""

    def __init__(self, tmp_path, args, timeout=20, tazmel=None):
        self.log_path = tmp_path / "kernel.log"
        self.stderr_path = tmp_path / "stderr.txt"
        self.stderr = open(self.stderr_path, "w")
        self.proc = subprocess.Popen([tazmel or TAZMEL, "--log", str(self.log_path), "--view", "0", *args],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr,
                                     cwd=str(tmp_path))
        self.lines = []
        end = time.monotonic() + timeout
        while True:
            m = URL_RE.search(self.stderr_path.read_text())
            if m:
                self.url = m.group(1)
                break
            if self.proc.poll() is not None or time.monotonic() > end:
                raise AssertionError("no view address: " + self.stderr_path.read_text())
            time.sleep(0.02)
        self.port = int(re.search(r":(\d+)/", self.url).group(1))
        self.token = self.url.split("t=")[1]
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.buffer = b""

    def output(self):
        try:
            chunk = self.proc.stdout.read()
        except BlockingIOError:
            chunk = None
        if chunk:
            self.buffer += chunk
        return self.buffer.decode("utf-8", "replace")

    def expect(self, text, timeout=20):
        end = time.monotonic() + timeout
        while text not in self.output():
            if self.proc.poll() is not None and text not in self.output():
                raise AssertionError("simulator ended before %r: %r" % (text, self.output()))
            if time.monotonic() > end:
                raise AssertionError("timed out waiting for %r in %r" % (text, self.output()))
            time.sleep(0.02)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.stderr.close()
