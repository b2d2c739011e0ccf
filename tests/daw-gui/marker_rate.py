"""The marker's rate, in beats a second, from timed readings of its phase.

The marker comes round once a beat, so its phase (0 .. 1) wraps. Between two
grabs less than MAX_GAP apart it cannot have gone round more than once at any
rate below 1 / MAX_GAP beats a second, so the advance from one reading to the
next is the difference taken modulo 1; their running sum is the unwrapped phase,
its number of wraps the beats counted. A step back of less than JITTER is not a
turn but the same moment read twice (a frame not yet repainted, or read a
fraction of a pixel apart). The rate is the least-squares slope of
the unwrapped phase over the grabs' times: every grab counts, so one late frame
moves it little.

Across a longer gap (a grab held up on a busy machine) the turns cannot be
counted, so the readings are cut there into runs, each unwrapped on its own;
the slope is the one that fits all runs best, each run with its own offset."""

from dataclasses import dataclass

MAX_GAP = 0.25      # seconds: unambiguous up to (1 - JITTER) / MAX_GAP = 3.8 beats a second
JITTER = 0.05       # of a beat
MIN_COVERED = 3.0   # seconds the runs must span together


@dataclass
class MarkerRate:
    beats_per_second: float
    wraps: int       # times the marker came round within the runs
    span: float      # seconds the runs cover
    readings: int
    runs: int


def _runs(readings):
    runs = [[readings[0]]]
    for before, after in zip(readings, readings[1:]):
        if after[0] - before[0] > MAX_GAP:
            runs.append([])
        runs[-1].append(after)
    return [run for run in runs if len(run) >= 2]


def _unwrap(run):
    """[(time, unwrapped phase)] and the wraps in one run."""
    out = [run[0]]
    wraps = 0
    for (_, before), (t, after) in zip(run, run[1:]):
        step = after - before
        if step <= -JITTER:
            wraps += 1
            step += 1.0
        out.append((t, out[-1][1] + step))
    return out, wraps


def marker_rate(readings):
    """readings: [(time in seconds, phase 0 .. 1)], in time order, every one with a marker."""
    if len(readings) < 3:
        raise ValueError(f"{len(readings)} readings are too few for a rate")
    runs = _runs(readings)
    covered = sum(run[-1][0] - run[0][0] for run in runs)
    if covered < MIN_COVERED:
        raise ValueError(f"the grabs came too far apart: runs of grabs under {MAX_GAP} s apart cover only "
                         f"{covered:.2f} s, not {MIN_COVERED} s")
    numerator = denominator = 0.0
    wraps = 0
    for run in runs:
        points, run_wraps = _unwrap(run)
        wraps += run_wraps
        mean_t = sum(t for t, _ in points) / len(points)
        mean_p = sum(p for _, p in points) / len(points)
        numerator += sum((t - mean_t) * (p - mean_p) for t, p in points)
        denominator += sum((t - mean_t) ** 2 for t, _ in points)
    return MarkerRate(numerator / denominator, wraps, covered, sum(len(r) for r in runs), len(runs))
