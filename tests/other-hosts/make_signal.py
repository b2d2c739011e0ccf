#!/usr/bin/env python3
"""Writes a steady test signal as a PCM WAV file: DC or a sine tone, the same on every channel.

    make_signal.py OUT.wav [--kind dc|tone] [--level 0.5] [--freq 1000] [--seconds 8]
                           [--rate 48000] [--channels 2] [--bits 16|24]

A render of it through the plug-in shows the plug-in's gain directly: the output's level
divided by --level.
"""
import argparse
import math
import struct
import wave


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--kind", choices=["dc", "tone"], default="dc")
    ap.add_argument("--level", type=float, default=0.5)
    ap.add_argument("--freq", type=float, default=1000.0)
    ap.add_argument("--seconds", type=float, default=8.0)
    ap.add_argument("--rate", type=int, default=48000)
    ap.add_argument("--channels", type=int, default=2)
    ap.add_argument("--bits", type=int, choices=[16, 24], default=16)
    a = ap.parse_args()

    frames = int(round(a.seconds * a.rate))
    full = (1 << (a.bits - 1)) - 1
    width = a.bits // 8
    out = bytearray()
    for n in range(frames):
        if a.kind == "dc":
            v = a.level
        else:
            v = a.level * math.sin(2.0 * math.pi * a.freq * n / a.rate)
        s = int(round(v * full))
        b = struct.pack("<i", s)[:width]
        out += b * a.channels

    with wave.open(a.out, "wb") as w:
        w.setnchannels(a.channels)
        w.setsampwidth(width)
        w.setframerate(a.rate)
        w.writeframes(bytes(out))
    print(f"{a.out}: {a.kind} level {a.level} {a.channels} ch {a.bits}-bit {a.rate} Hz {a.seconds} s")


if __name__ == "__main__":
    main()
