"""Ardour 7's GUI as one process of the test's: started on the private display
into the session, asked things through the command channel (gui-channel.lua),
quit with the keyboard, its log searched.

Lessons of the hook: never quit or select from inside it (Ardour crashed, or
stopped on a programming error); save with the GUI's own action, which also
records the open plug-in windows."""

import os
import re
import subprocess
import time
from pathlib import Path

from ardour_session import SESSION_NAME
from waits import StepFailed, wait_for

# What an X error, or a failed assertion of the plug-in's framework, leaves in
# Ardour's output. (Xlib has one error handler per process: GDK's, unless the
# plug-in's framework put its own in front; GDK's prints Gdk-ERROR and ends the
# process. The framework prints its assertions in builds that log them.)
TROUBLE_IN_LOG = re.compile(
    r"X Window System error|X Error|BadWindow|BadDrawable|BadMatch|BadAccess|Gdk-ERROR|Gdk-WARNING.*X|"
    r"Gdk-CRITICAL|Gtk-CRITICAL|JUCE Assertion failure")

MAIN_WINDOW = rf"^\*?{SESSION_NAME} - Ardour$"  # "*" while the session has unsaved changes

# Debian's start script; another program may stand in for it (one that starts
# Ardour under a debugger, say), taking the same arguments.
ARDOUR_PROGRAM = os.environ.get("LUMODRAVE_DAW_GUI_ARDOUR", "ardour")


class ArdourGui:
    def __init__(self, home, display, xtools, session: Path, logs: Path):
        self.home = home
        self.display = display
        self.x = xtools
        self.session = session
        self.logs = logs
        self.process = None
        self.log_path = None
        self.starts = 0

    # --- the process -----------------------------------------------------
    def start(self):
        """Starts Ardour into the session; returns once its main window is up and
        the command channel answers (the session is loaded and the GUI idle)."""
        for old in self.home.channel.iterdir():
            old.unlink()
        self.starts += 1
        self.log_path = self.logs / f"ardour-{self.starts}.log"
        started = time.monotonic()
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [ARDOUR_PROGRAM, "--no-splash", "--no-announcements", str(self.session)],
                env=self.display.env(**self.home.env()), stdout=log, stderr=subprocess.STDOUT,
                stdin=subprocess.DEVNULL)
        wait_for("Ardour's main window", self._main_window_probe, timeout=120, interval=0.1)
        self.lua("say (Session:name ())", timeout=60)
        return time.monotonic() - started

    def _main_window_probe(self):
        if not self.alive():
            raise StepFailed(f"Ardour ended while starting (status {self.process.returncode}):\n{self.log_tail()}")
        windows = self.x.visible_windows(MAIN_WINDOW)
        return bool(windows), f"windows: {self.x.top_level_names()}"

    def main_window(self):
        """Ardour's main window. (Asked again on an empty answer: xdotool's search
        walks every window and gives up when one goes away under it.)"""
        def found():
            windows = self.x.visible_windows(MAIN_WINDOW)
            return bool(windows), windows[0] if windows else f"windows: {self.x.top_level_names()}"

        return wait_for("Ardour's main window", found, timeout=10, interval=0.1)

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def quit_with_keys(self, timeout=60):
        """Ctrl+Q in the main window, as a user quits; returns the exit status and
        the seconds it took. The session must have no unsaved changes (else Ardour asks)."""
        main = self.main_window()
        self.x.activate(main)
        wait_for("the main window to have the focus", lambda: (self.x.active_window() == main, self.x.active_window()),
                 timeout=10)
        started = time.monotonic()
        self.x.key("ctrl+q")
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"Ardour still running {timeout} s after Ctrl+Q; windows: {self.x.top_level_names()}")
        return status, time.monotonic() - started

    def stop(self):
        """Ends a process left running by a failed step (only the one this test started)."""
        if self.alive():
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    # --- its log ---------------------------------------------------------
    def log_text(self):
        return self.log_path.read_text(errors="replace") if self.log_path and self.log_path.exists() else ""

    def log_tail(self, lines=25):
        return "\n".join(self.log_text().splitlines()[-lines:])

    def trouble_in_log(self):
        """Lines of the log that speak of an X error or a failed assertion."""
        return [line for line in self.log_text().splitlines() if TROUBLE_IN_LOG.search(line)]

    # --- the command channel ---------------------------------------------
    def lua(self, code, timeout=15):
        """Runs Lua in Ardour's GUI thread; returns what it say()s, a line each."""
        channel = self.home.channel
        n = 1
        while (channel / f"cmd-{n}.lua").exists():
            n += 1
        aside = channel / ".cmd.tmp"
        aside.write_text(code + "\n")
        os.replace(aside, channel / f"cmd-{n}.lua")
        answer = channel / f"out-{n}.txt"

        def answered():
            if not self.alive():
                raise StepFailed(f"Ardour ended (status {self.process.returncode}) before answering "
                                 f"{code.strip()[:60]!r}; its log ends:\n{self.log_tail()}")
            return answer.exists(), None

        wait_for(f"Ardour's answer to: {code.strip()[:120]}", answered, timeout=timeout, interval=0.02)
        lines = answer.read_text().splitlines()
        if not lines or lines[-1] != "ok":
            raise StepFailed(f"Lua in Ardour failed: {lines[-1] if lines else 'no answer'}\nthe code:\n{code}")
        return lines[:-1]

    def roll(self):
        self.lua("Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)")
        wait_for("the transport rolling", lambda: (self.lua("say (Session:transport_rolling ())") == ["true"], None),
                 timeout=10, interval=0.1)

    def stop_transport(self):
        self.lua("Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)")
        wait_for("the transport stopped", lambda: (self.lua("say (Session:transport_rolling ())") == ["false"], None),
                 timeout=10, interval=0.1)

    def transport_sample(self):
        """(Ardour's transport position in samples, the GUI thread's monotonic clock
        in seconds when it read it: the clock time.monotonic() reads)."""
        sample, micros = self.lua("say (string.format ('%d %d', Session:transport_sample (), "
                                  "ARDOUR.LuaAPI.monotonic_time ()))")[0].split()
        return int(sample), int(micros) / 1e6

    def save(self):
        """The GUI's own Save (Ctrl+S's action): it records the open plug-in windows too."""
        self.lua('Editor:access_action ("Common", "Save")')

    def show_mixer(self):
        self.lua('Editor:access_action ("Common", "show-mixer")')
