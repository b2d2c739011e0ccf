#!/usr/bin/env python3
"""Sends commands to a running Audacity through mod-script-pipe and prints the answers.

    audacity_pipe.py 'Command: Arg=Value' ['Command2: ...' ...]

The pipes are /tmp/audacity_script_pipe.to.<uid> and .from.<uid>; Audacity creates them when
the module is enabled. Each answer ends with a line "BatchCommand finished: OK" (or Failed)
and an empty line. Exit status 1 if any command did not finish with OK, 3 if the pipes do
not open within --wait seconds.
"""
import argparse
import os
import sys
import threading
import time


def open_pipes(wait):
    """Opens both pipes at once: Audacity opens them one after the other and may be waiting on
    either (after a client went away it first reopens the answer pipe), so opening them in a
    fixed order can wait forever."""
    uid = os.getuid()
    to_name = f"/tmp/audacity_script_pipe.to.{uid}"
    from_name = f"/tmp/audacity_script_pipe.from.{uid}"
    deadline = time.time() + wait
    while not (os.path.exists(to_name) and os.path.exists(from_name)):
        if time.time() > deadline:
            return None, None
        time.sleep(0.2)
    opened = {}

    def opener(key, name, mode):
        opened[key] = open(name, mode)

    threads = [threading.Thread(target=opener, args=("to", to_name, "w"), daemon=True),
               threading.Thread(target=opener, args=("from", from_name, "r"), daemon=True)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(max(0.1, deadline - time.time()))
    if len(opened) != 2:
        return None, None
    return opened["to"], opened["from"]


def send(to_pipe, from_pipe, command, timeout):
    to_pipe.write(command + "\n")
    to_pipe.flush()
    lines = []
    done = threading.Event()

    def reader():
        while True:
            line = from_pipe.readline()
            if line == "":
                break
            if line == "\n" and any(l.startswith("BatchCommand finished") for l in lines):
                break
            lines.append(line.rstrip("\n"))
        done.set()

    t = threading.Thread(target=reader, daemon=True)
    t.start()
    if not done.wait(timeout):
        return None
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("commands", nargs="+")
    ap.add_argument("--wait", type=float, default=30.0, help="seconds to wait for the pipes")
    ap.add_argument("--timeout", type=float, default=120.0, help="seconds to wait for each answer")
    a = ap.parse_args()
    to_pipe, from_pipe = open_pipes(a.wait)
    if to_pipe is None:
        print("mod-script-pipe: the pipes in /tmp did not open in time")
        return 3
    ok = True
    for c in a.commands:
        print(f">>> {c}")
        answer = send(to_pipe, from_pipe, c, a.timeout)
        if answer is None:
            print("<<< (no answer in time)")
            return 1
        for line in answer:
            print(f"<<< {line}")
        if not any(l == "BatchCommand finished: OK" for l in answer):
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
