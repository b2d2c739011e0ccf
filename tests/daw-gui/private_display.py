"""A virtual X display of the test's own (Xvfb) with a real window manager (openbox).

Xvfb picks a free display number itself (-displayfd), so runs side by side never
meet on one display. openbox runs with the configuration next to this file: its
theme and title layout place the frame's close button where the test clicks."""

import os
import select
import subprocess
import time
from pathlib import Path

from waits import StepFailed, wait_for

HERE = Path(__file__).resolve().parent
SCREEN = "1600x1000x24"


class PrivateDisplay:
    def __init__(self, logs: Path):
        self.logs = logs
        self.xvfb = None
        self.openbox = None
        self.name = None

    def start(self):
        read_end, write_end = os.pipe()
        with open(self.logs / "xvfb.log", "wb") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                pass_fds=[write_end], stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise StepFailed(f"Xvfb gave no display number within 20 s (got {number!r}); see {self.logs / 'xvfb.log'}")
        self.name = ":" + number.strip().decode()

        with open(self.logs / "openbox.log", "wb") as log:
            self.openbox = subprocess.Popen(
                ["openbox", "--config-file", str(HERE / "openbox-rc.xml")],
                env=self.env(), stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wait_for("openbox owning the screen", self._window_manager_ready, timeout=20, interval=0.05)
        return self

    def _window_manager_ready(self):
        if self.openbox.poll() is not None:
            raise StepFailed(f"openbox ended with status {self.openbox.returncode}; see {self.logs / 'openbox.log'}")
        out = subprocess.run(["wmctrl", "-m"], env=self.env(), capture_output=True, text=True)
        return out.returncode == 0 and "Openbox" in out.stdout, out.stdout.strip() or out.stderr.strip()

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("XAUTHORITY", None)
        env.update(extra)
        return env

    def stop(self):
        for process in (self.openbox, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
