"""The session the test opens, made headless by Ardour's Lua tool (ardour7-lua
running make-session.lua), and what its saved file says."""

import os
import re
import subprocess
from pathlib import Path

from waits import StepFailed

HERE = Path(__file__).resolve().parent
SESSION_NAME = "lumo"


def make_session(home, parent: Path, plugin, kind):
    """Makes <parent>/lumo/lumo.ardour; returns the session's folder. (Given a
    folder, Ardour's GUI takes the session's name from the folder's.)"""
    folder = parent / SESSION_NAME
    env = dict(os.environ, **home.env())
    env.pop("DISPLAY", None)
    out = subprocess.run(["ardour7-lua", str(HERE / "make-session.lua"), str(folder), SESSION_NAME, plugin, kind],
                         env=env, capture_output=True, text=True, timeout=180)
    (home.folder / "make-session.log").write_text(out.stdout + out.stderr)
    if out.returncode != 0 or not (folder / f"{SESSION_NAME}.ardour").exists():
        raise StepFailed(f"ardour7-lua could not make the session (status {out.returncode}):\n{out.stdout}{out.stderr}")
    return folder


def visible_plugin_windows(folder: Path):
    """The processor windows the saved session will show again when it is opened:
    Ardour's GUI records them under <Extra><UI> as <Window name="P-..." visible="1">."""
    text = (folder / f"{SESSION_NAME}.ardour").read_text()
    return re.findall(r'<Window name="P-[^"]*"[^>]*\bvisible="1"[^>]*>', text)
