#!/usr/bin/env python3
"""LumoDrave in Ardour 7.3's GUI, driven as a user drives it, on a virtual display
of the test's own with openbox as the window manager, the Dummy backend, and a
session the test makes: one stereo track hearing a steady signal at 120 bpm,
LumoDrave on it.

    daw-gui-test.py --vst3 <LumoDrave.vst3> [--lv2 <LumoDrave.lv2>] --work <folder> [--keep]

For each bundle given (copied into the work folder first), in a fresh Ardour home:
  1. the editor opened from the mixer strip: a 500 x 270 view in Ardour's plug-in window;
  2. rolling, the graph's marker moves at the transport's rate (2 beats a second)
     and the bar pulses; stopped, no marker and an empty bar;
  3. a drag on the knob reaches Ardour's Mix; Ardour's control turns the knob;
  4. 30 closes by the window manager (20 by the frame's close button), with the
     focus in the editor and the transport rolling in some: Ardour lives on and
     its log holds no X error;
  5. saved with the editor open, quit, started again: the editor is back with its Mix;
  6. quit: status 0, no X error nor framework assertion in the logs.
A failing step says what it saw; the work folder then keeps the screenshots and
Ardour's logs. It is removed after a pass unless --keep is given.
Needs: Xvfb, openbox, ardour (7.3), xdotool, wmctrl, xwd (x11-apps), xwininfo
and xprop (x11-utils), python3. LUMODRAVE_DAW_GUI_ARDOUR names another program
to start in place of Debian's `ardour` script (Ardour under a debugger, say)."""

import argparse
import shutil
import signal
import sys
import time
from pathlib import Path

# The modules beside this script; no bytecode caches left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

import plugin_formats  # noqa: E402
import scenario  # noqa: E402
from waits import StepFailed  # noqa: E402

REQUIRED_PROGRAMS = ["Xvfb", "openbox", "ardour", "ardour7-lua", "xdotool", "wmctrl", "xwd", "xwininfo", "xprop"]


def run_format(fmt, work):
    """All steps for one format; returns (passed, notes)."""
    run = scenario.Run(fmt, work)
    step = "setting up"
    started = time.monotonic()
    log = lambda text: print(f"[{fmt.kind} {time.monotonic() - started:6.1f} s] {text}", flush=True)
    try:
        scenario.set_up(run)
        log(f"Ardour up on display {run.display.name}")

        step = "1 the editor opened from the mixer strip"
        editor = scenario.step_open_editor(run)
        log(f"step {step}: ok")

        step = "2 the marker and the bar, rolling and stopped"
        scenario.check_marker_and_bar(run, editor)
        log(f"step {step}: ok (marker {run.notes['marker rate (beats/s)']} beats/s)")

        step = "3 the knob and Ardour follow each other"
        scenario.check_knob_and_ardour(run, editor)
        log(f"step {step}: ok")

        step = "4 closed by the window manager, Ardour alive"
        scenario.close_many_times(run, editor)
        log(f"step {step}: ok")

        step = "5 saved with the editor open, quit, reopened"
        scenario.save_quit_and_reopen(run)
        log(f"step {step}: ok")

        step = "6 quit with status 0, clean logs"
        scenario.quit_cleanly(run)
        log(f"step {step}: ok")
        run.notes["whole run (s)"] = round(time.monotonic() - started, 1)
        return True, run.notes
    except (StepFailed, Exception) as e:
        kind = "" if isinstance(e, StepFailed) else f"{type(e).__name__}: "
        log(f"FAILED at step {step}: {kind}{e}")
        if run.display is not None and run.display.name:
            run.screenshot("failure-screen.png")
        if run.gui is not None and run.gui.log_path is not None:
            print(f"--- Ardour's log ({run.gui.log_path}) ends:\n{run.gui.log_tail(40)}\n---")
        print(f"screenshots and logs kept in {work}")
        run.notes["failed at"] = step
        return False, run.notes
    finally:
        scenario.tear_down(run)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vst3", help="the VST3 bundle (LumoDrave.vst3)")
    parser.add_argument("--lv2", help="the LV2 bundle (LumoDrave.lv2)")
    parser.add_argument("--work", required=True, help="a folder of the test's own (emptied first)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder after a pass")
    args = parser.parse_args()

    # A time limit that ends the test (ctest's) must still end Ardour and the display.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))

    missing = [p for p in REQUIRED_PROGRAMS if shutil.which(p) is None]
    if missing:
        print(f"missing programs: {' '.join(missing)} (scripts/setup.sh installs them)")
        return 1
    formats = []
    if args.vst3:
        formats.append(plugin_formats.vst3(args.vst3))
    if args.lv2:
        formats.append(plugin_formats.lv2(args.lv2))
    if not formats:
        parser.error("give --vst3 and/or --lv2")
    for fmt in formats:
        if not fmt.bundle.is_dir():
            print(f"no bundle at {fmt.bundle}")
            return 1

    work = Path(args.work).resolve()
    shutil.rmtree(work, ignore_errors=True)
    results = []
    for fmt in formats:
        passed, notes = run_format(fmt, work / fmt.kind.lower())
        results.append((fmt.kind, passed, notes))

    print("\nsummary:")
    for kind, passed, notes in results:
        print(f"  {kind}: {'passed' if passed else 'FAILED'}")
        for key, value in notes.items():
            print(f"    {key}: {value}")
    all_passed = all(passed for _, passed, _ in results)
    if all_passed and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if all_passed else 1


if __name__ == "__main__":
    sys.exit(main())
