"""The steps a user takes with LumoDrave in Ardour's GUI, each a function that
checks what it sees and says what that was when it is not what it should be.

One run is one plug-in format in one Ardour home, session and display:
  open_editor_from_mixer      double-click on the plug-in in the mixer strip
  check_marker_and_bar        rolling: the marker's rate, the bar's pulse; stopped: neither
  check_knob_and_ardour       a drag on the knob reaches Ardour; Ardour's control turns the knob
  close_many_times            the window manager's close, with focus and rolling, Ardour alive
  save_quit_and_reopen        the editor and its Mix come back with the session
  quit_cleanly                status 0, nothing in the log"""

import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

import editor_pixels
import mixer_pixels
import xwd_image
from ardour_gui import TROUBLE_IN_LOG, ArdourGui
from ardour_home import ArdourHome
from ardour_session import make_session, visible_plugin_windows
from marker_rate import marker_rate
from private_display import PrivateDisplay
from waits import StepFailed, check, wait_for
from xwindows import XTools

SAMPLE_RATE = 48000
BEATS_PER_SECOND = 2.0   # 120 bpm
RATE_TOLERANCE = 0.05    # the marker against the transport, relative; why: see check_marker_and_bar
TRANSPORT_TOLERANCE = 0.25  # the transport against the wall clock: only that the engine keeps going
MIX_TOLERANCE = 1.5      # percent; the knob's pointer is read to about 0.5 %
ROLLING_SECONDS = 5.0
GRAB_EVERY = 0.07        # seconds, well under marker_rate.MAX_GAP
CLOSE_ROUNDS = 30        # 20 by the frame's close button, 10 by _NET_CLOSE_WINDOW
# GDK makes a third press on the same widget within twice its double-click time
# (2 x 250 ms) a triple click, which Ardour's processor box ignores: a user's
# double-clicks on the plug-in's entry are further apart than that.
DOUBLE_CLICK_SPACING = 0.6


@dataclass
class Editor:
    window: int   # Ardour's plug-in window (top level)
    view: int     # the plug-in's own 500 x 270 window inside it


@dataclass
class Run:
    fmt: object
    work: Path
    display: PrivateDisplay = None
    x: XTools = None
    home: ArdourHome = None
    gui: ArdourGui = None
    session: Path = None
    entry: tuple = None                     # the plug-in's entry in the mixer, root coordinates
    last_double_click: float = 0.0          # time.monotonic() after it
    notes: dict = field(default_factory=dict)  # what the summary reports

    def grab(self, window, name=None):
        image = xwd_image.grab(self.display.env(), window)
        if name:
            image.save_png(self.work / name)
        return image

    def screenshot(self, name):
        """The whole screen, kept in the work folder (for a failed step)."""
        try:
            self.grab(self.x.root_window(), name)
        except Exception as e:  # the display itself may be what failed
            print(f"  (no screenshot: {e})")


# --- setting up --------------------------------------------------------------
def set_up(run):
    """The display, Ardour's home with the plug-in, the session; Ardour started."""
    run.work.mkdir(parents=True, exist_ok=True)
    run.display = PrivateDisplay(run.work).start()
    run.x = XTools(run.display.env())
    run.home = ArdourHome(run.work / "home")
    run.home.make("PluginGUIHide")
    run.home.add_plugin(run.fmt.bundle, run.fmt.kind)
    run.session = make_session(run.home, run.work, run.fmt.plugin, run.fmt.kind)
    run.gui = ArdourGui(run.home, run.display, run.x, run.session, run.work)
    run.notes["first start (s)"] = round(run.gui.start(), 1)


def tear_down(run):
    if run.gui is not None:
        run.gui.stop()
    if run.display is not None:
        run.display.stop()


# --- step 1 ------------------------------------------------------------------
def find_plugin_entry(run):
    """Shows the mixer and finds LumoDrave's entry in the track's strip (no plug-in
    window may cover it then)."""
    run.gui.show_mixer()
    main = run.gui.main_window()

    def entry():
        found = mixer_pixels.plugin_entry(run.grab(main))
        return found is not None, found or "no plug-in's red entry in the main window (mixer.png)"

    try:
        x, y, w, h = wait_for("the plug-in's entry in the mixer strip", entry, timeout=10, interval=0.3)
    except StepFailed:
        run.grab(main, "mixer.png")
        raise
    g = run.x.geometry(main)
    run.entry = (g.x + x + w // 2, g.y + y + h // 2)


def wait_for_editor(run, timeout):
    """The plug-in's window, viewable, with the editor's 500 x 270 view inside its
    client area, drawn; returns an Editor."""
    def shown():
        windows = run.x.visible_windows(run.fmt.window_title)
        if not windows:
            return False, f"no window titled {run.fmt.window_title}; windows: {run.x.top_level_names()}"
        window = windows[0]
        outer = run.x.geometry(window)
        views = [d for d in run.x.descendants(window) if (d[1], d[2]) == (editor_pixels.WIDTH, editor_pixels.HEIGHT)]
        if not views:
            return False, f"window {window:#x} ({outer.w} x {outer.h}) has no 500 x 270 window: {run.x.descendants(window)}"
        view = views[-1][0]  # the innermost: the plug-in's own
        inner = run.x.geometry(view)
        inside = (outer.x <= inner.x and inner.x + inner.w <= outer.x + outer.w
                  and outer.y <= inner.y and inner.y + inner.h <= outer.y + outer.h)
        if not inside or inner.state != "IsViewable":
            return False, f"view {view:#x} at {inner} is not shown inside window {outer}"
        looks, why = editor_pixels.looks_like_the_editor(run.grab(view))
        return looks, Editor(window, view) if looks else f"view {view:#x} does not show the editor: {why}"

    return wait_for("the plug-in's editor", shown, timeout=timeout, interval=0.05)


def open_editor_from_mixer(run, what="opening the editor"):
    """A double-click on the plug-in's entry in the mixer strip, as a user opens it."""
    wait_for(f"{what}: {DOUBLE_CLICK_SPACING} s since the last double-click on the entry",
             lambda: (time.monotonic() - run.last_double_click >= DOUBLE_CLICK_SPACING, None),
             timeout=DOUBLE_CLICK_SPACING + 1, interval=0.02)
    run.x.click(*run.entry, repeat=2)
    run.last_double_click = time.monotonic()
    try:
        return wait_for_editor(run, timeout=15)
    except StepFailed as e:
        raise StepFailed(f"{what}: {e}")


def step_open_editor(run):
    find_plugin_entry(run)
    started = time.monotonic()
    editor = open_editor_from_mixer(run)
    run.notes["editor opened (s)"] = round(time.monotonic() - started, 2)
    g = run.x.geometry(editor.window)
    run.notes["plug-in window"] = f"{g.w} x {g.h}, view 500 x 270"
    run.grab(editor.view, "editor-opened.png")
    return editor


# --- step 2 ------------------------------------------------------------------
def wait_for_rest(run, editor, what):
    """Stopped: no marker and an empty bar (the bar falls by a tenth each 1/30 s,
    so from full it takes about 1.7 s), held over three grabs."""
    def at_rest():
        image = run.grab(editor.view)
        phase, fill = editor_pixels.marker_phase(image), editor_pixels.bar_fill(image)
        return phase is None and fill == 0.0, f"marker at phase {phase}, bar {fill:.3f} full"

    try:
        wait_for(what, at_rest, timeout=6, interval=0.1)
        for _ in range(3):
            time.sleep(0.15)
            done, seen = at_rest()
            check(done, f"{what}: came back after it had gone: {seen}")
    except StepFailed:
        run.grab(editor.view, "not-at-rest.png")
        raise


def grab_rolling(run, editor):
    """Grabs of the view for ROLLING_SECONDS, every GRAB_EVERY; decoded afterwards so
    that the grabs come evenly."""
    env = run.display.env()
    raw = []
    start = time.monotonic()
    next_grab = start
    while time.monotonic() - start < ROLLING_SECONDS:
        before = time.monotonic()
        out = subprocess.run(["xwd", "-silent", "-id", str(editor.view)], env=env, capture_output=True, timeout=20)
        raw.append((out.stdout, 0.5 * (before + time.monotonic())))
        next_grab += GRAB_EVERY
        time.sleep(max(0.0, next_grab - time.monotonic()))
    return [xwd_image.read_xwd(data, taken) for data, taken in raw]


def check_marker_and_bar(run, editor):
    """Rolling, the marker crosses the graph once a beat and the bar pulses; stopped,
    neither shows.

    The marker must move at the transport's rate: 2 beats a second at 120 bpm
    as far as the Dummy backend keeps time. It sleeps between cycles, and on a
    busy machine its transport was seen to run up to 5.5 % slow (load 7 on two
    cores), so the transport's own rate is measured over the same seconds from
    its sample position, read with the GUI's monotonic clock, and the marker is
    judged against it. The transport itself need only be within
    TRANSPORT_TOLERANCE of 2 beats a second: a sign that the engine runs.

    The marker's rate is the least-squares slope of its unwrapped phase over about
    70 grabs in 5 s (10 beats). A grab shows the phase of the last audio block
    (21 ms at 1024 samples) at the last repaint (every 33 ms at 30 Hz), taken at
    its midpoint (an xwd takes about 35 ms): each reading lags by 0 to 90 ms.
    Over 5 s that is at most 1.8 % if the first and the last reading alone
    decided, and the fit over all of them does better (0.2 to 1 % seen). 5 %
    keeps room for a loaded machine's late repaints and still tells a wrong beat
    length: 48 kHz taken for 44.1 kHz is 8.8 % off, a beat of eighths or halves
    100 % or 50 %."""
    wait_for_rest(run, editor, "stopped at the session's start: no marker and an empty bar")
    run.grab(editor.view, "stopped-before.png")

    run.gui.roll()
    wait_for("the marker once rolling", lambda: (editor_pixels.marker_phase(run.grab(editor.view)) is not None, None),
             timeout=5)
    sample0, time0 = run.gui.transport_sample()
    images = grab_rolling(run, editor)
    sample1, time1 = run.gui.transport_sample()
    run.gui.stop_transport()

    readings = []
    fills = []
    for image in images:
        phase = editor_pixels.marker_phase(image)
        fills.append(editor_pixels.bar_fill(image))
        if phase is not None:
            readings.append((image.taken, phase))
    for i in (0, len(images) // 3, 2 * len(images) // 3):
        images[i].save_png(run.work / f"rolling-{i:02d}.png")

    def keep_all_grabs():
        for i, image in enumerate(images):
            image.save_png(run.work / f"rolling-{i:02d}.png")

    missing = len(images) - len(readings)
    # The marker hides only at phases of 0.999 and up: one grab in a thousand.
    if missing > 2:
        keep_all_grabs()
        raise StepFailed(f"rolling, {missing} of {len(images)} grabs show no marker (rolling-*.png)")
    try:
        rate = marker_rate(readings)
    except ValueError as e:
        keep_all_grabs()
        raise StepFailed(f"the marker's rate cannot be measured: {e}")

    transport_rate = (sample1 - sample0) / SAMPLE_RATE / (time1 - time0) * BEATS_PER_SECOND
    run.notes["marker rate (beats/s)"] = round(rate.beats_per_second, 3)
    run.notes["transport's rate (beats/s)"] = round(transport_rate, 3)
    run.notes["marker wraps"] = f"{rate.wraps} in {rate.span:.2f} s over {rate.readings} grabs"
    if abs(transport_rate / BEATS_PER_SECOND - 1.0) > TRANSPORT_TOLERANCE:
        raise StepFailed(f"Ardour's transport ran at {transport_rate:.3f} beats/s, not {BEATS_PER_SECOND} "
                         f"+- {TRANSPORT_TOLERANCE:.0%}: the machine is too busy for the Dummy backend to keep time")
    if abs(rate.beats_per_second / transport_rate - 1.0) > RATE_TOLERANCE:
        keep_all_grabs()
        phases = ", ".join(f"{t - readings[0][0]:.2f}s:{p:.2f}" for t, p in readings)
        raise StepFailed(f"the marker moves at {rate.beats_per_second:.3f} beats/s ({rate.wraps} wraps in {rate.span:.2f} s), "
                         f"the transport at {transport_rate:.3f} (+- {RATE_TOLERANCE:.0%} allowed); phases seen: {phases}")

    # The bar rises within a frame or two at each beat and falls back between beats.
    rises = sum(1 for a, b in zip(fills, fills[1:]) if b - a >= 0.2)
    run.notes["bar"] = f"{min(fills):.2f} .. {max(fills):.2f} full, {rises} rises"
    if max(fills) < 0.6 or min(fills) > 0.5 or rises < 0.7 * rate.wraps:
        keep_all_grabs()
        raise StepFailed(f"rolling, the bar does not fill and empty with the beats: {min(fills):.2f} .. {max(fills):.2f} full, "
                         f"{rises} rises for {rate.wraps} beats; fills seen: {' '.join(f'{f:.2f}' for f in fills)}")

    wait_for_rest(run, editor, "stopped: no marker and an empty bar")
    run.grab(editor.view, "stopped-after.png")


# --- step 3 ------------------------------------------------------------------
def knob_reading(run, editor):
    """The knob's Mix once it holds still (two grabs in a row agree)."""
    previous = [None]

    def steady():
        now = editor_pixels.knob_percent(run.grab(editor.view))
        done = now is not None and previous[0] is not None and abs(now - previous[0]) < 0.2
        previous[0] = now
        return done, now

    return wait_for("the knob to hold still", steady, timeout=5, interval=0.1)


def wait_knob_shows(run, editor, percent, what):
    """Waits until the knob shows percent; returns what it shows."""
    def shows():
        now = editor_pixels.knob_percent(run.grab(editor.view))
        return now is not None and abs(now - percent) <= MIX_TOLERANCE, now

    try:
        return wait_for(f"{what}: the knob at {percent} %", shows, timeout=5, interval=0.1)
    except StepFailed:
        run.grab(editor.view, "knob-wrong.png")
        raise


def check_knob_and_ardour(run, editor):
    fmt, gui = run.fmt, run.gui
    before = knob_reading(run, editor)
    ardour_before, where = fmt.mix_as_ardour_knows_it(gui, run.session)
    check(abs(before - ardour_before) <= MIX_TOLERANCE,
          f"before any change, the knob shows {before:.1f} % and {where} {ardour_before:.1f} %")

    # A drag down on the knob, as a user turns it down.
    g = run.x.geometry(editor.view)
    cx, cy = editor_pixels.KNOB_CENTRE
    run.x.drag(g.x + int(cx), g.y + int(cy), 60)
    after = knob_reading(run, editor)
    run.grab(editor.view, "knob-dragged.png")
    check(before - after >= 10, f"a 60 px drag down moved the knob from {before:.1f} % only to {after:.1f} %")

    def ardour_follows():
        value, _ = fmt.mix_as_ardour_knows_it(gui, run.session)
        return abs(value - after) <= MIX_TOLERANCE, f"{value:.2f} %"

    seen = wait_for(f"{where} to follow the knob to {after:.1f} %", ardour_follows, timeout=5, interval=0.2)
    run.notes["knob drag"] = f"{before:.1f} % -> {after:.1f} %; {where}: {seen}"

    # Ardour's control turns the knob, to more than one place.
    for percent in (25.0, 62.0):
        fmt.set_ardour_mix(gui, percent)
        wait_knob_shows(run, editor, percent, f"Ardour's control set to {percent} %")
    run.notes["Ardour -> knob"] = "25 %, 62 %"


# --- step 4 ------------------------------------------------------------------
def wait_closed(run, window, destroyed, what):
    """Ardour hides a closed plug-in window (its default) or destroys it."""
    expected = "gone" if destroyed else "IsUnMapped"

    def closed():
        state = run.x.map_state(window)
        return state == expected, state

    return wait_for(f"{what}: the window {'destroyed' if destroyed else 'hidden'}", closed, timeout=10, interval=0.02)


def check_alive(run, what):
    """Ardour's process runs, its GUI answers, and its log holds no X error."""
    gui = run.gui
    try:
        gui.lua("say ('here')", timeout=10)
    except StepFailed as e:
        raise StepFailed(f"{what}: {e}")
    trouble = gui.trouble_in_log()
    check(not trouble, f"{what}: Ardour's log says:\n" + "\n".join(trouble))


def close_many_times(run, editor):
    """Opens the editor from the mixer and closes it with the window manager,
    CLOSE_ROUNDS times: two rounds of three by the frame's close button, the
    third by _NET_CLOSE_WINDOW; the keyboard focus put into the editor with a
    click before every other close; the transport rolling in rounds 6 to 12 and
    21 to 27. From round 16 on Ardour destroys the window and the plug-in's view
    on every close (PluginGUIDestroyAny) instead of hiding them (its default),
    so the editor is torn down and made anew each round."""
    gui = run.gui
    counts = {"frame button": 0, "_NET_CLOSE_WINDOW": 0, "with focus in the editor": 0, "rolling": 0,
              "window hidden": 0, "window destroyed": 0}
    started = time.monotonic()
    for r in range(1, CLOSE_ROUNDS + 1):
        if r == 16:
            gui.lua("ArdourUI.config ():set_plugin_gui_behavior (ARDOUR.PluginGUIBehavior.PluginGUIDestroyAny)")
        rolling = 6 <= r <= 12 or 21 <= r <= 27
        if r in (6, 21):
            gui.roll()
        if r in (13, 28):
            gui.stop_transport()
        if rolling:
            check(gui.lua("say (Session:transport_rolling ())") == ["true"], f"round {r}: the transport stopped by itself")
        what = f"close round {r}"
        if r > 1:  # the first round closes the editor the steps before left open
            editor = open_editor_from_mixer(run, what)
        focus = r % 2 == 1
        if focus:
            g = run.x.geometry(editor.view)
            run.x.click(g.x + 250, g.y + 40)  # the panel beside the title: nothing there reacts
            wait_for(f"{what}: the plug-in's window to have the focus",
                     lambda: (run.x.active_window() == editor.window, run.x.active_window()), timeout=5)
        by_button = r % 3 != 0
        if by_button:
            run.x.click_frame_close_button(editor.window)
        else:
            run.x.wm_close(editor.window)
        destroyed = r >= 16
        wait_closed(run, editor.window, destroyed, what)
        check_alive(run, what)
        counts["frame button" if by_button else "_NET_CLOSE_WINDOW"] += 1
        counts["with focus in the editor"] += focus
        counts["rolling"] += rolling
        counts["window destroyed" if destroyed else "window hidden"] += 1
    if gui.lua("say (Session:transport_rolling ())") == ["true"]:
        gui.stop_transport()
    gui.lua("ArdourUI.config ():set_plugin_gui_behavior (ARDOUR.PluginGUIBehavior.PluginGUIHide)")
    run.notes["closes"] = f"{CLOSE_ROUNDS} in {time.monotonic() - started:.1f} s: " + ", ".join(
        f"{v} {k}" for k, v in counts.items())


# --- step 5 ------------------------------------------------------------------
SAVED_MIX = 37.0


def save_quit_and_reopen(run):
    """Mix set to SAVED_MIX, saved with the editor open, Ardour quit and started
    again: the editor is back without a click, showing that Mix."""
    gui = run.gui
    editor = open_editor_from_mixer(run)
    run.fmt.set_ardour_mix(gui, SAVED_MIX)
    wait_knob_shows(run, editor, SAVED_MIX, "before saving")
    gui.save()
    windows = visible_plugin_windows(run.session)
    check(len(windows) == 1, f"the saved session should record one open plug-in window, it records: {windows}")
    status, seconds = gui.quit_with_keys()
    check(status == 0, f"Ardour quit with status {status}; its log ends:\n{gui.log_tail()}")
    run.notes["quit with the editor open (s)"] = round(seconds, 2)

    run.notes["second start (s)"] = round(gui.start(), 1)
    editor = wait_for_editor(run, timeout=30)
    shown = wait_knob_shows(run, editor, SAVED_MIX, "after reopening the session")
    run.grab(editor.view, "reopened.png")
    run.notes["reopened"] = f"editor back, knob at {shown:.1f} %"
    if run.fmt.kind == "VST3":
        held = run.fmt.ardour_mix(gui)
        check(abs(held - SAVED_MIX) <= 0.5, f"after reopening, Ardour's control holds {held:.2f} %, not {SAVED_MIX} %")
    return editor


# --- step 6 ------------------------------------------------------------------
def quit_cleanly(run):
    gui = run.gui
    gui.save()  # nothing left unsaved: Ctrl+Q then quits without asking
    status, seconds = gui.quit_with_keys()
    check(status == 0, f"Ardour quit with status {status}; its log ends:\n{gui.log_tail()}")
    run.notes["final quit (s)"] = round(seconds, 2)
    trouble = [line for n in range(1, gui.starts + 1)
               for line in (run.work / f"ardour-{n}.log").read_text(errors="replace").splitlines()
               if TROUBLE_IN_LOG.search(line)]
    check(not trouble, "Ardour's logs say:\n" + "\n".join(trouble))
