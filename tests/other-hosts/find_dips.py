#!/usr/bin/env python3
"""Finds the level dips in a rendered WAV of a steady signal (DC or a tone) and checks them.

    find_dips.py RENDER.wav --level 0.5 [--bpm 120 --mix 100] [--expect dips|none]
                 [--window-ms 1] [--skip 0] [--json OUT.json]

The level is the peak of |sample| over windows of --window-ms (1 ms suits DC and tones from
1 kHz up), divided by --level (the level of the signal that went in). A dip is a run of
windows whose gain is below 0.95.

Expected, worked out here from the plug-in's documented behaviour and not from its code:
  - a dip begins on every quarter note, so the dips are 60/bpm seconds apart;
  - at the bottom of a dip the gain is 1 - (mix/100)**0.7: 0 at Mix 100, 0.3844 at Mix 50,
    0.5013 at Mix 37 (the dip holds long enough for the 5 ms smoothing to reach it);
  - with no transport, no dips: the gain stays within 1 % of 1 (at rest it is
    1 - d * e^-5.5, 0.9959 at Mix 100).

--expect dips passes when there are at least 3 dips, every gap between dip starts is within
3 ms of 60/bpm (a dip cut by the end of the file is left out: hosts fade the last block),
and every dip's bottom is within 0.03 of the expected gain (dips cut by the
ends of the file are reported but not judged). --expect none passes when no window is below
0.99. Exit status 0 = pass, 1 = fail, 2 = unreadable file. Standard library only.
"""
import argparse
import array
import json
import struct
import sys
import wave

THRESHOLD = 0.95


def read_wav(path):
    """Returns (rate, channels, list of per-channel float lists in -1..1)."""
    try:
        with wave.open(path, "rb") as w:
            ch, width, rate, n = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
            raw = w.readframes(n)
        if width == 2:
            a = array.array("h")
            a.frombytes(raw)
            full = 32768.0
            vals = a
        elif width == 4:
            a = array.array("i")
            a.frombytes(raw)
            full = 2147483648.0
            vals = a
        elif width == 3:
            full = 8388608.0
            vals = [int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)]
        elif width == 1:
            full = 128.0
            vals = [b - 128 for b in raw]
        else:
            raise ValueError(f"sample width {width}")
        data = [[v / full for v in vals[c::ch]] for c in range(ch)]
        return rate, ch, data
    except wave.Error:
        # wave reads integer PCM only; IEEE float files (format 3, or extensible with a float
        # sub-format) are read here from the RIFF chunks.
        return read_float_wav(path)


def read_float_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        cid, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError("no fmt or data chunk")
    tag, ch, rate = struct.unpack("<HHI", fmt[:8])
    bits = struct.unpack("<H", fmt[14:16])[0]
    if tag == 0xFFFE:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag != 3:
        raise ValueError(f"format tag {tag}, {bits} bits: not handled")
    a = array.array("f" if bits == 32 else "d")
    a.frombytes(data[: len(data) - len(data) % a.itemsize])
    return rate, ch, [list(a[c::ch]) for c in range(ch)]


def envelope(samples, win):
    return [max(abs(v) for v in samples[i:i + win]) for i in range(0, len(samples) - win + 1, win)]


def find_dips(gain, win_s):
    dips, start = [], None
    for k, g in enumerate(gain):
        if g < THRESHOLD and start is None:
            start = k
        elif g >= THRESHOLD and start is not None:
            dips.append((start, k))
            start = None
    if start is not None:
        dips.append((start, len(gain)))
    out = []
    for s, e in dips:
        seg = gain[s:e]
        out.append({
            "start_s": round(s * win_s, 4),
            "end_s": round(e * win_s, 4),
            "min_gain": round(min(seg), 4),
            "cut": s == 0 or e == len(gain),
        })
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("wav")
    ap.add_argument("--level", type=float, default=None, help="level of the signal that went in (default: the render's largest window)")
    ap.add_argument("--bpm", type=float, default=None)
    ap.add_argument("--mix", type=float, default=None)
    ap.add_argument("--expect", choices=["dips", "none", "report"], default="report")
    ap.add_argument("--window-ms", type=float, default=1.0)
    ap.add_argument("--skip", type=float, default=0.0, help="seconds at the start to leave out")
    ap.add_argument("--json", default=None)
    a = ap.parse_args()

    try:
        rate, ch, data = read_wav(a.wav)
    except Exception as e:  # noqa: BLE001 - any unreadable file is reported the same way
        print(f"{a.wav}: cannot read: {e}")
        return 2

    win = max(1, int(round(a.window_ms * rate / 1000.0)))
    win_s = win / rate
    skip = int(a.skip * rate)
    result = {"file": a.wav, "rate": rate, "channels": ch, "seconds": round(len(data[0]) / rate, 4), "per_channel": []}
    ok = True
    for c in range(ch):
        env = envelope(data[c][skip:], win)
        ref = a.level if a.level else (max(env) if env else 1.0)
        gain = [v / ref for v in env]
        dips = find_dips(gain, win_s)
        whole = [d for d in dips if not d["cut"]]
        # A dip cut by the end of the file may be the host's own fade at the end of a clip
        # or a render: it is listed but takes no part in the gaps.
        starts = [d["start_s"] for d in dips if not (d["cut"] and d["start_s"] > 0)]
        gaps = [round(b - s, 4) for s, b in zip(starts, starts[1:])]
        info = {
            "channel": c,
            "reference_level": ref,
            "gain_max": round(max(gain), 5) if gain else None,
            "gain_min": round(min(gain), 5) if gain else None,
            "gain_median": round(sorted(gain)[len(gain) // 2], 5) if gain else None,
            "dips": len(dips),
            "first_dip_s": round(starts[0] + a.skip, 4) if starts else None,
            "gaps_s": sorted(set(gaps)),
            "dip_min_gains": sorted(set(d["min_gain"] for d in whole)),
        }
        verdict = None
        if a.expect == "dips":
            problems = []
            if len(dips) < 3:
                problems.append(f"only {len(dips)} dips")
            if a.bpm:
                period = 60.0 / a.bpm
                info["expected_gap_s"] = period
                offs = [round(1000 * (t - round(t / period) * period), 1) for t in starts]
                info["dip_start_after_beat_ms"] = [min(offs), max(offs)] if offs else None
                bad = [g for g in gaps if abs(g - period) > 0.003]
                if bad:
                    problems.append(f"gaps off {period:.4f}s: {sorted(set(bad))[:8]}")
            if a.mix is not None:
                expect_min = 1.0 - min(max(a.mix / 100.0, 0.0), 1.0) ** 0.7
                info["expected_min_gain"] = round(expect_min, 4)
                bad = [d["min_gain"] for d in whole if abs(d["min_gain"] - expect_min) > 0.03]
                if bad:
                    problems.append(f"dip bottoms off {expect_min:.4f}: {sorted(set(bad))[:8]}")
            verdict = "PASS" if not problems else "FAIL: " + "; ".join(problems)
        elif a.expect == "none":
            low = min(gain) if gain else 1.0
            verdict = "PASS" if low >= 0.99 else f"FAIL: gain falls to {low:.4f}"
        info["verdict"] = verdict
        if verdict and verdict != "PASS":
            ok = False
        result["per_channel"].append(info)

    print(f"{a.wav}: {ch} ch, {rate} Hz, {result['seconds']} s, window {win} samples")
    for info in result["per_channel"]:
        print(f"  ch{info['channel']}: ref {info['reference_level']:.4f} gain max {info['gain_max']} median {info['gain_median']} min {info['gain_min']}; "
              f"{info['dips']} dips, first at {info['first_dip_s']} s")
        print(f"       gaps between dip starts (s): {info['gaps_s'][:12]}")
        print(f"       dip bottoms (whole dips): {info['dip_min_gains'][:12]}")
        if info.get("dip_start_after_beat_ms"):
            lo, hi = info["dip_start_after_beat_ms"]
            print(f"       dip starts fall {lo} to {hi} ms after the beat grid (a dip starts about 4 ms after its beat)")
        if info["verdict"]:
            print(f"       {info['verdict']}")
    if a.json:
        with open(a.json, "w") as f:
            json.dump(result, f, indent=1)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
