"""Windows on the private display, through the X tools a user's desktop has:
xdotool (pointer, keys, search), wmctrl (the window manager's close and
activation), xwininfo and xprop (geometry, tree, properties).

Closing goes through the window manager only: its close request
(_NET_CLOSE_WINDOW, which openbox turns into WM_DELETE_WINDOW) or a click on its
frame's close button. Never `xdotool windowclose` (XDestroyWindow behind
everyone's back) nor `windowkill` (XKillClient ends Ardour's connection)."""

import re
import subprocess
from dataclasses import dataclass


class XTools:
    def __init__(self, env):
        self.env = env

    def _run(self, *args, check=True):
        out = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=20)
        if check and out.returncode != 0:
            raise RuntimeError(f"{' '.join(args)}: status {out.returncode}: {out.stderr.strip()}")
        return out.stdout

    # --- finding windows -------------------------------------------------
    def visible_windows(self, name_regex):
        """Ids of the viewable windows whose WM_NAME matches the (POSIX) regex."""
        out = self._run("xdotool", "search", "--onlyvisible", "--name", name_regex, check=False)
        return [int(w) for w in out.split()]

    def top_level_names(self):
        """The names of every managed window (what wmctrl lists), for reports."""
        return [line.split(None, 3)[3] if len(line.split(None, 3)) > 3 else line
                for line in self._run("wmctrl", "-l", check=False).splitlines()]

    # --- where windows are -----------------------------------------------
    def geometry(self, window):
        """(x, y, w, h) of the window's area in root coordinates, and its map state."""
        out = self._run("xwininfo", "-id", str(window))
        value = lambda key: re.search(rf"{key}:\s+(-?\d+)", out).group(1)
        state = re.search(r"Map State:\s+(\w+)", out).group(1)
        return Geometry(int(value("Absolute upper-left X")), int(value("Absolute upper-left Y")),
                        int(value("Width")), int(value("Height")), state)

    def map_state(self, window):
        """IsViewable, IsUnMapped, IsUnviewable, or "gone" when the window no longer exists."""
        out = subprocess.run(["xwininfo", "-id", str(window)], env=self.env, capture_output=True, text=True, timeout=20)
        if out.returncode != 0:
            return "gone"
        return re.search(r"Map State:\s+(\w+)", out.stdout).group(1)

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager put around the window."""
        out = self._run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        numbers = re.findall(r"\d+", out.partition("=")[2])
        return tuple(int(n) for n in numbers) if len(numbers) == 4 else None

    def descendants(self, window):
        """(id, width, height, x, y) of every window below this one, as xwininfo -tree lists them."""
        out = self._run("xwininfo", "-tree", "-id", str(window))
        found = []
        for m in re.finditer(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+", out, re.M):
            found.append((int(m.group(1), 16), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))))
        return found

    def root_window(self):
        out = self._run("xwininfo", "-root")
        return int(re.search(r"Window id: (0x[0-9a-f]+)", out).group(1), 16)

    def active_window(self):
        out = self._run("xprop", "-root", "_NET_ACTIVE_WINDOW", check=False)
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    # --- acting as the user ----------------------------------------------
    def click(self, x, y, repeat=1):
        self._run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), "--delay", "60", "1")

    def drag(self, x, y, dy, steps=6):
        """Presses at (x, y), moves down dy pixels in steps, releases: a vertical drag."""
        self._run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
        for i in range(1, steps + 1):
            self._run("xdotool", "mousemove", str(x), str(y + round(dy * i / steps)), "sleep", "0.03")
        self._run("xdotool", "mouseup", "1")

    def activate(self, window):
        """Asks the window manager to activate (raise and focus) the window."""
        self._run("wmctrl", "-i", "-a", hex(window))

    def key(self, keys):
        """Types a key combination into whatever has the keyboard focus (XTEST, as a keyboard does)."""
        self._run("xdotool", "key", keys)

    def wm_close(self, window):
        """The window manager's close: _NET_CLOSE_WINDOW to openbox, which asks the client."""
        self._run("wmctrl", "-i", "-c", hex(window))

    def click_frame_close_button(self, window):
        """Clicks the close button on openbox's frame: the rightmost button of the title bar."""
        g = self.geometry(window)
        extents = self.frame_extents(window)
        if extents is None:
            raise RuntimeError(f"window {window:#x} has no frame")
        left, right, top, bottom = extents
        # The button is about top-8 pixels square, 2-3 pixels in from the frame's right edge.
        self.click(g.x + g.w + right - 11, g.y - top // 2)


@dataclass
class Geometry:
    x: int
    y: int
    w: int
    h: int
    state: str
