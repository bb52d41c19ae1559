#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The window's start-up, from the launch to its first picture painted, against
a plain Qt Widgets window showing a label, both on one Xvfb display (xcb).

usage: bench/window_start.py [BUILD_DIR] [PAIRS]   (default build, 15 rounds)

Each round runs the plain window, the window with its initial text and the
window given an 8 KiB text file, in turn; each prints the clock once it has
painted (bench/window_start.cpp, bench/plain_window.cpp). Prints the medians in
milliseconds and the medians of the round by round ratios to the plain window."""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
POOL = b"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789&=\xD2\xC4\xBB\xB5\xBC !?.,:;()\xB1\xB2\xB3\x82\xA0\x83\x41"


def start_display():
    """An Xvfb server of its own; (process, display name)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return server, ":" + number


def until_painted(command, env):
    """Milliseconds from the launch to the clock the program prints."""
    start = time.monotonic_ns()
    out = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60, check=True)
    return (int(out.stdout.split()[0]) - start) / 1e6


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    window = os.path.join(build, "bench", "miranekuto-window-start")
    plain = os.path.join(build, "bench", "plain-qt-window")
    server, display = start_display()
    try:
        with tempfile.TemporaryDirectory() as d:
            text = os.path.join(d, "8k.txt")
            rng = random.Random(7)
            with open(text, "wb") as f:
                for _ in range(67):
                    f.write(bytes(rng.choice(POOL) for _ in range(120)) + b"\r\n")
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
            env.pop("WAYLAND_DISPLAY", None)
            cases = [("plain Qt window with a label", [plain]), ("window, initial text", [window]),
                     ("window, 8 KiB file", [window, text])]
            for _, command in cases:  # warm the caches
                until_painted(command, env)
            times = {name: [] for name, _ in cases}
            for _ in range(rounds):
                for name, command in cases:
                    times[name].append(until_painted(command, env))
            base = times[cases[0][0]]
            print(f"{'case':<30} {'median ms':>10} {'/ plain':>8}")
            for name, _ in cases:
                ratio = statistics.median(t / b for t, b in zip(times[name], base))
                print(f"{name:<30} {statistics.median(times[name]):>10.1f} {ratio:>8.2f}")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
