#!/usr/bin/env python3
"""Draws the three glyph atlases (assets/word_.bmp, suuji.bmp, kigou.bmp) from assets/glyphs.txt.

Each atlas is one row of 16 x 16 cells stored as a 1-bit Windows BMP: colour 0 black (ink),
colour 1 white (paper), rows bottom-up, 2834 pixels per metre. Run it after editing the
drawings and commit the BMPs with them; --check only reports whether the files are current.
"""

import argparse
import os
import sys

from bmp_file import ROOT, file_header, info_header, write_or_check

GLYPH = 16

# Atlas name -> the bytes that select its cells, in cell order.
ATLASES = {
    "word_": bytes(range(0x41, 0x5B)),
    "suuji": bytes(range(0x30, 0x3A)),
    "kigou": bytes([0x26, 0xD2, 0x3D, 0xC4, 0xBB, 0xB5, 0xBC]),
}


class GlyphError(Exception):
    pass


def parse_glyphs(text):
    """Returns {atlas: [16 rows of 16 booleans (True = ink)] per cell}."""
    cells = {name: [None] * len(sel) for name, sel in ATLASES.items()}
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if not line or line.startswith(";"):
            continue
        where = f"line {i}"
        fields = line.split()
        if len(fields) < 3 or fields[0] not in ATLASES:
            raise GlyphError(f"{where}: expected '<atlas> <cell> <character> ...', got {line!r}")
        name, cell = fields[0], fields[1]
        selectors = ATLASES[name]
        if not cell.isdigit() or int(cell) >= len(selectors):
            raise GlyphError(f"{where}: {name} has no cell {cell}")
        cell = int(cell)
        if cells[name][cell] is not None:
            raise GlyphError(f"{where}: {name} cell {cell} drawn twice")
        byte = selectors[cell]
        if name == "kigou":
            if len(fields) < 4 or fields[3].lower() != f"0x{byte:02x}":
                raise GlyphError(f"{where}: kigou cell {cell} is byte 0x{byte:02X}")
        elif fields[2] != chr(byte):
            raise GlyphError(f"{where}: {name} cell {cell} is {chr(byte)!r}, not {fields[2]!r}")
        rows = []
        for r in range(GLYPH):
            if i >= len(lines):
                raise GlyphError(f"{where}: {name} cell {cell} has only {r} rows")
            row = lines[i].rstrip()
            i += 1
            if len(row) != GLYPH or set(row) - set("#."):
                raise GlyphError(f"line {i}: a row is 16 of '#' and '.', got {row!r}")
            rows.append([c == "#" for c in row])
        cells[name][cell] = rows
    for name, drawn in cells.items():
        missing = [str(c) for c, rows in enumerate(drawn) if rows is None]
        if missing:
            raise GlyphError(f"{name}: cells {', '.join(missing)} are not drawn")
    return cells


def encode_bmp(glyphs):
    """The stored form of one atlas: glyphs side by side, 16 x 16 each."""
    width = GLYPH * len(glyphs)
    stride = (width + 31) // 32 * 4
    image_size = stride * GLYPH
    offset = 14 + 40 + 2 * 4
    header = file_header(offset, image_size)
    info = info_header(width, GLYPH, 1, 2, image_size=image_size, pixels_per_metre=2834)
    palette = bytes([0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0])
    pixels = bytearray()
    for y in reversed(range(GLYPH)):
        row = bytearray(stride)
        for x in range(width):
            if not glyphs[x // GLYPH][y][x % GLYPH]:
                row[x // 8] |= 0x80 >> (x % 8)
        pixels += row
    return header + info + palette + bytes(pixels)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--glyphs", default=os.path.join(ROOT, "assets", "glyphs.txt"))
    parser.add_argument("--out", default=os.path.join(ROOT, "assets"), help="folder of the BMP files")
    parser.add_argument("--check", action="store_true", help="only compare with the files in --out")
    args = parser.parse_args()
    try:
        with open(args.glyphs, encoding="utf-8") as f:
            cells = parse_glyphs(f.read())
    except (OSError, GlyphError) as e:
        print(f"{args.glyphs}: {e}", file=sys.stderr)
        return 2
    outputs = {os.path.join(args.out, name + ".bmp"): encode_bmp(glyphs) for name, glyphs in cells.items()}
    return write_or_check(outputs, args.check, args.glyphs)


if __name__ == "__main__":
    sys.exit(main())
