#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The PNG writer's file sizes against optipng -o2 of the same pictures, and
the PNG run's time against the BMP run of the same picture and against cp.

usage: bench/png_vs_optipng.py [RENDERER] [PAIRS] [CPUS]
       (default build/cli/miranekuto-render, 9 pairs, every processor;
       CPUS such as 0-1 or 0,2 runs every command on those alone)

Prints one row a case: our bytes, optipng's, their ratio, then the whole
process's CPU and wall time writing the PNG against writing the BMP, and the
BMP's wall time against cp of its bytes: the medians of PAIRS rounds taken
in turn (PNG, BMP, cp), each round's ratio. Every run writes a new file,
removed before the next run (a file replaced would wait for the disk, as a
first save does not). (A BMP has no transparency: the transparent case is
timed against its opaque BMP.) The cases are the kinds of picture the writer
codes its own way: text in 16- and 8-pixel cells, Japanese text, enlarged,
transparent, and on tiles of random colours, of 16 colours and of a smooth
gradient."""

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


def japanese_text(path, lines, characters, seed):
    """Lines of double-byte characters: kana and the first kanji of code page 932."""
    rng = random.Random(seed)
    pool = [bytes([0x82, t]) for t in range(0x9F, 0xF1)] + [bytes([l, t]) for l in range(0x88, 0x98)
                                                           for t in range(0x9F, 0xFC)]
    with open(path, "wb") as f:
        for _ in range(lines):
            f.write(b"".join(rng.choice(pool) for _ in range(characters)) + b"\r\n")


def text(path, lines, length, seed):
    rng = random.Random(seed)
    with open(path, "wb") as f:
        for _ in range(lines):
            f.write(bytes(rng.choice(POOL) for _ in range(length)) + b"\r\n")


CPUS = None  # the processors every command runs on; None: all


def timed(command, output):
    """(CPU seconds, wall seconds) of one run of the command as a process,
    which writes the new file output (removed afterwards)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                               preexec_fn=(lambda: os.sched_setaffinity(0, CPUS)) if CPUS else None)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command} failed")
    os.remove(output)
    return usage.ru_utime + usage.ru_stime, wall


def png_against_bmp(png_command, bmp_command, made_bmp, folder, pairs):
    """Medians of the round by round ratios PNG / BMP (CPU, wall) and BMP / cp (wall)."""
    png_out, bmp_out, cp_out = (os.path.join(folder, "run" + e) for e in (".png", ".bmp", ".copy"))
    rounds = [(png_command + [png_out], png_out), (bmp_command + [bmp_out], bmp_out),
              (["cp", made_bmp, cp_out], cp_out)]
    for command, output in rounds:
        timed(command, output)  # warm the caches
    cpu, wall, floor = [], [], []
    for _ in range(pairs):
        png, bmp_run, cp = (timed(command, output) for command, output in rounds)
        cpu.append(png[0] / max(bmp_run[0], 1e-4))
        wall.append(png[1] / bmp_run[1])
        floor.append(bmp_run[1] / cp[1])
    return statistics.median(cpu), statistics.median(wall), statistics.median(floor)


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def main():
    renderer = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "cli", "miranekuto-render")
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    global CPUS
    CPUS = cpu_list(sys.argv[3]) if len(sys.argv) > 3 else None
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
        japanese = os.path.join(d, "japanese.txt")
        text(screen, 67, 120, 7)
        text(short, 20, 40, 9)
        japanese_text(japanese, 67, 60, 11)
        cases = [
            ("text 1920x1080", screen, ["--size", "1920x1080"]),
            ("Japanese 1920x1080", japanese, ["--size", "1920x1080"]),
            ("text --scale 4", short, ["--scale", "4"]),
            ("32x32 noise tile", screen, ["--back-tile", os.path.join(d, "noise.bmp")]),
            ("16-colour tile", screen, ["--back-tile", os.path.join(d, "sixteen.bmp")]),
            ("gradient tile", screen, ["--back-tile", os.path.join(d, "gradient.bmp")]),
            ("transparent background", screen, ["--back-color", "none"], []),
            ("8-pixel cells", screen, ["--cell", "8"]),
        ]
        print(f"{'case':<24} {'ours':>9} {'optipng':>9} {'ratio':>6} {'PNG/BMP cpu':>12} {'wall':>6} {'BMP/cp':>7}"
              + (f"   (on processors {sorted(CPUS)})" if CPUS else ""))
        for name, source, options, *bmp_options in cases:
            ours, theirs = os.path.join(d, "ours.png"), os.path.join(d, "theirs.png")
            subprocess.run([renderer, source, *options, "-o", ours], check=True)
            shutil.copy(ours, theirs)
            subprocess.run(["optipng", "-quiet", "-o2", theirs], check=True)
            a, b = os.path.getsize(ours), os.path.getsize(theirs)
            bmp_options = bmp_options[0] if bmp_options else options
            made_bmp = os.path.join(d, "made.bmp")
            subprocess.run([renderer, source, *bmp_options, "-o", made_bmp], check=True)
            cpu, wall, floor = png_against_bmp([renderer, source, *options, "-o"],
                                               [renderer, source, *bmp_options, "-o"], made_bmp, d, pairs)
            print(f"{name:<24} {a:>9} {b:>9} {a / b:>6.3f} {cpu:>12.2f} {wall:>6.2f} {floor:>7.2f}", flush=True)


if __name__ == "__main__":
    main()
