#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The PNG writer's file sizes against optipng -o2 of the same pictures, and
the PNG run's time against the BMP run of the same picture.

usage: bench/png_vs_optipng.py [RENDERER] [PAIRS]
       (default build/cli/miranekuto-render, 9 pairs)

Prints one row a case: our bytes, optipng's, their ratio, then the whole
process's CPU and wall time writing the PNG against writing the BMP, the
medians of PAIRS runs taken in turn, PNG then BMP, each pair's ratio. (A BMP
has no transparency: the transparent case is timed against its opaque BMP.)
The cases are the kinds of picture the writer codes its own way: text in 16-
and 8-pixel cells, enlarged, transparent, and on tiles of random colours, of
16 colours and of a smooth gradient."""

import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from bmp_file import file_header, info_header, ROOT  # noqa: E402

POOL = b"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789&=\xD2\xC4\xBB\xB5\xBC !?.,:;()\xB1\xB2\xB3\x82\xA0\x83\x41"


def bmp(path, w, h, colour_at):
    """A 24-bit BMP of w x h pixels, colour_at(x, y) giving (r, g, b)."""
    rows = b""
    for y in range(h - 1, -1, -1):
        row = b"".join(bytes(colour_at(x, y)[::-1]) for x in range(w))
        rows += row + b"\0" * (-len(row) % 4)
    with open(path, "wb") as f:
        f.write(file_header(54, len(rows)) + info_header(w, h, 24, 0, len(rows)) + rows)


def text(path, lines, length, seed):
    rng = random.Random(seed)
    with open(path, "wb") as f:
        for _ in range(lines):
            f.write(bytes(rng.choice(POOL) for _ in range(length)) + b"\r\n")


def timed(command):
    """(CPU seconds, wall seconds) of one run of the command as a process."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command} failed")
    return usage.ru_utime + usage.ru_stime, wall


def png_against_bmp(png_command, bmp_command, pairs):
    """Medians of the pair by pair ratios PNG / BMP: (CPU, wall)."""
    timed(png_command)
    timed(bmp_command)  # warm the caches
    cpu, wall = [], []
    for _ in range(pairs):
        png, bmp_run = timed(png_command), timed(bmp_command)
        cpu.append(png[0] / max(bmp_run[0], 1e-4))
        wall.append(png[1] / bmp_run[1])
    return statistics.median(cpu), statistics.median(wall)


def main():
    renderer = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "cli", "miranekuto-render")
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    if not shutil.which("optipng"):
        sys.exit("optipng is not installed (scripts/install-deps.sh installs it)")
    with tempfile.TemporaryDirectory() as d:
        rng = random.Random(32)
        noise = [[tuple(rng.randrange(256) for _ in range(3)) for _ in range(32)] for _ in range(32)]
        sixteen = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(16)]
        few = [[rng.choice(sixteen) for _ in range(32)] for _ in range(32)]
        bmp(os.path.join(d, "noise.bmp"), 32, 32, lambda x, y: noise[y][x])
        bmp(os.path.join(d, "sixteen.bmp"), 32, 32, lambda x, y: few[y][x])
        bmp(os.path.join(d, "gradient.bmp"), 64, 64, lambda x, y: (x * 4, y * 4, (x + y) * 2))
        screen, short = os.path.join(d, "screen.txt"), os.path.join(d, "short.txt")
        text(screen, 67, 120, 7)
        text(short, 20, 40, 9)
        cases = [
            ("text 1920x1080", screen, ["--size", "1920x1080"]),
            ("text --scale 4", short, ["--scale", "4"]),
            ("32x32 noise tile", screen, ["--back-tile", os.path.join(d, "noise.bmp")]),
            ("16-colour tile", screen, ["--back-tile", os.path.join(d, "sixteen.bmp")]),
            ("gradient tile", screen, ["--back-tile", os.path.join(d, "gradient.bmp")]),
            ("transparent background", screen, ["--back-color", "none"], []),
            ("8-pixel cells", screen, ["--cell", "8"]),
        ]
        print(f"{'case':<24} {'ours':>9} {'optipng':>9} {'ratio':>6} {'PNG/BMP cpu':>12} {'wall':>6}")
        for name, source, options, *bmp_options in cases:
            ours, theirs = os.path.join(d, "ours.png"), os.path.join(d, "theirs.png")
            subprocess.run([renderer, source, *options, "-o", ours], check=True)
            shutil.copy(ours, theirs)
            subprocess.run(["optipng", "-quiet", "-o2", theirs], check=True)
            a, b = os.path.getsize(ours), os.path.getsize(theirs)
            bmp_options = bmp_options[0] if bmp_options else options
            cpu, wall = png_against_bmp([renderer, source, *options, "-o", ours],
                                        [renderer, source, *bmp_options, "-o", os.path.join(d, "ours.bmp")], pairs)
            print(f"{name:<24} {a:>9} {b:>9} {a / b:>6.3f} {cpu:>12.2f} {wall:>6.2f}", flush=True)


if __name__ == "__main__":
    main()
