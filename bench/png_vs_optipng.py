#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The PNG writer's file sizes against optipng -o2 of the same pictures.

usage: bench/png_vs_optipng.py [RENDERER]   (default build/cli/miranekuto-render)

Prints one row a case: our bytes, optipng's, and their ratio. The cases are
the kinds of picture the writer codes its own way: text in 16- and 8-pixel
cells, enlarged, transparent, and on tiles of random colours, of 16 colours
and of a smooth gradient."""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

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


def main():
    renderer = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "cli", "miranekuto-render")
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
            ("transparent background", screen, ["--back-color", "none"]),
            ("8-pixel cells", screen, ["--cell", "8"]),
        ]
        print(f"{'case':<24} {'ours':>9} {'optipng':>9} {'ratio':>6}")
        for name, source, options in cases:
            ours, theirs = os.path.join(d, "ours.png"), os.path.join(d, "theirs.png")
            subprocess.run([renderer, source, *options, "-o", ours], check=True)
            shutil.copy(ours, theirs)
            subprocess.run(["optipng", "-quiet", "-o2", theirs], check=True)
            a, b = os.path.getsize(ours), os.path.getsize(theirs)
            print(f"{name:<24} {a:>9} {b:>9} {a / b:>6.3f}")


if __name__ == "__main__":
    main()
