"""Waiting for a condition with a time limit, and the failure a step raises.

Every wait in this test asks a question again and again (is the window there,
what does the pixel say, what does Ardour read) until the answer is right or
the time is up; a timed-out wait says what it saw last."""

import time


class StepFailed(Exception):
    """A step saw something other than what it expects; the message says what."""


def wait_for(what, probe, timeout, interval=0.05):
    """Calls probe() until it returns (True, seen); returns that seen.

    probe returns (done, seen): seen is what it found, shown if the time runs
    out. An exception from probe counts as "not yet" and is shown the same way."""
    deadline = time.monotonic() + timeout
    seen = None
    while True:
        try:
            done, seen = probe()
        except StepFailed:
            raise
        except Exception as e:  # a window that vanished between two questions, say
            done, seen = False, f"{type(e).__name__}: {e}"
        if done:
            return seen
        if time.monotonic() >= deadline:
            raise StepFailed(f"{what}: not within {timeout:g} s; last seen: {seen}")
        time.sleep(interval)


def check(condition, message):
    """Fails the step with the message unless the condition holds."""
    if not condition:
        raise StepFailed(message)
