#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Builds the font of the script, assets/font/Miranekuto.ttf, from assets/glyphs.txt.

One TrueType glyph per cell of the atlases, its 16 x 16 pixels traced into closed outlines
(outer outlines and holes, pixel corners only), 64 units to the pixel on a 1024-unit em,
every advance 1024. The characters are those the tool draws as glyphs: A-Z and a-z, 0-9,
"&", "=" and the half-width katakana of the symbols; a space is an empty cell. Every other
character is left out, so programs draw it in another face. The build is reproducible
(fixed timestamps), so --check can compare bytes.

Runs with the system's Python, which has fontTools (Debian's python3-fonttools).
"""

import argparse
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_atlases import ATLASES, GLYPH, ROOT, GlyphError, parse_glyphs  # noqa: E402
from bmp_file import write_or_check  # noqa: E402

from fontTools.fontBuilder import FontBuilder  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402

UNITS_PER_PIXEL = 64
EM = GLYPH * UNITS_PER_PIXEL
# The cell is the line: 15 rows above the baseline, so ink (rows 1-14) stands on it, 1 below.
BASELINE_ROW = 15
ASCENT = BASELINE_ROW * UNITS_PER_PIXEL
DESCENT = EM - ASCENT
# 2026-01-01 00:00:00 UTC in seconds since 1904, the font's epoch: a fixed stamp keeps the bytes stable.
TIMESTAMP = 3850070400
VERSION = "2.000"

# The code page 932 byte of each symbol cell and the Unicode character it is.
SYMBOL_CHARACTERS = {0x26: 0x0026, 0xD2: 0xFF92, 0x3D: 0x003D, 0xC4: 0xFF84, 0xBB: 0xFF7B, 0xB5: 0xFF75, 0xBC: 0xFF7C}
SYMBOL_NAMES = {0x26: "ampersand", 0xD2: "me.halfwidth", 0x3D: "equal", 0xC4: "to.halfwidth",
                0xBB: "sa.halfwidth", 0xB5: "o.halfwidth", 0xBC: "shi.halfwidth"}
DIGIT_NAMES = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]

LICENSE = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
           "This license is available with a FAQ at: https://openfontlicense.org")


def trace(rows):
    """Closed outlines of the ink of a grid (rows of booleans, True = ink), y down.

    Every boundary between ink and paper becomes a unit edge with ink on its right; the edges
    are joined into loops (outer outlines clockwise on the screen, holes anticlockwise), turning
    towards the ink where two pieces touch only at a corner, so no loop crosses itself. Straight
    runs are merged, so each loop is the list of its corners, starting at its top left corner."""
    height, width = len(rows), len(rows[0]) if rows else 0

    def ink(x, y):
        return 0 <= y < height and 0 <= x < width and rows[y][x]

    # Outgoing edges from each vertex: (dx, dy) directions with ink on the right.
    out = {}
    for y in range(height):
        for x in range(width):
            if not rows[y][x]:
                continue
            if not ink(x, y - 1):
                out.setdefault((x, y), []).append((1, 0))
            if not ink(x + 1, y):
                out.setdefault((x + 1, y), []).append((0, 1))
            if not ink(x, y + 1):
                out.setdefault((x + 1, y + 1), []).append((-1, 0))
            if not ink(x - 1, y):
                out.setdefault((x, y + 1), []).append((0, -1))
    loops = []
    while out:
        # The top left vertex of what is left is a corner with one edge leaving it: east on an
        # outer outline, south on a hole.
        start = min(out, key=lambda v: (v[1], v[0]))
        v, (d,) = start, out.pop(start)
        corners = [start]
        while True:
            v = (v[0] + d[0], v[1] + d[1])
            if v == start:
                break
            options = out[v]
            right = (-d[1], d[0])
            nd = right if right in options else (d if d in options else options[0])
            options.remove(nd)
            if not options:
                del out[v]
            if nd != d:
                corners.append(v)
            d = nd
        loops.append(corners)
    return loops


def glyph_of(rows):
    """A TrueType glyph of a cell: y up, the baseline at BASELINE_ROW. The loops keep their turn
    as they look (ink on the right: outer outlines clockwise), as TrueType wants them."""
    pen = TTGlyphPen(None)
    for corners in trace(rows):
        points = [(x * UNITS_PER_PIXEL, (BASELINE_ROW - y) * UNITS_PER_PIXEL) for x, y in corners]
        pen.moveTo(points[0])
        for p in points[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def notdef_glyph():
    """An empty box, as fonts show a character they lack."""
    pen = TTGlyphPen(None)
    u = UNITS_PER_PIXEL
    box = [(2 * u, 0), (2 * u, 12 * u), (14 * u, 12 * u), (14 * u, 0)]  # clockwise
    hole = [(3 * u, u), (13 * u, u), (13 * u, 11 * u), (3 * u, 11 * u)]  # anticlockwise
    for contour in (box, hole):
        pen.moveTo(contour[0])
        for p in contour[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build_font(cells):
    """The bytes of the font file."""
    glyphs = {".notdef": notdef_glyph(), "space": TTGlyphPen(None).glyph()}
    cmap = {0x20: "space"}
    for name, selectors in ATLASES.items():
        for i, byte in enumerate(selectors):
            if name == "word_":
                glyph_name = chr(byte)
                cmap[byte] = glyph_name
                cmap[byte + 0x20] = glyph_name  # lower case draws the same glyph
            elif name == "suuji":
                glyph_name = DIGIT_NAMES[i]
                cmap[byte] = glyph_name
            else:
                glyph_name = SYMBOL_NAMES[byte]
                cmap[SYMBOL_CHARACTERS[byte]] = glyph_name
            glyphs[glyph_name] = glyph_of(cells[name][i])
    order = list(glyphs)

    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({g: (EM, getattr(glyf[g], "xMin", 0)) for g in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "copyright": "Copyright 2026 The Miranekuto Project Authors",
        "familyName": "Miranekuto",
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{VERSION};MIRA;Miranekuto-Regular",
        "fullName": "Miranekuto",
        "version": f"Version {VERSION}",
        "psName": "Miranekuto-Regular",
        "description": "The ミラネクト script: letters, digits and symbols drawn on a 16 x 16 pixel grid.",
        "licenseDescription": LICENSE,
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(
        version=4, achVendID="MIRA", usWeightClass=400, fsType=0, fsSelection=0x40 | 0x80,  # regular, typo metrics
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT, sxHeight=ASCENT - 2 * UNITS_PER_PIXEL,
        sCapHeight=ASCENT - 2 * UNITS_PER_PIXEL, ulCodePageRange1=(1 << 0) | (1 << 17),  # Latin 1, JIS
        usDefaultChar=0, usBreakChar=0x20, usMaxContext=0)
    fb.setupPost(isFixedPitch=1, underlinePosition=-UNITS_PER_PIXEL, underlineThickness=UNITS_PER_PIXEL)
    fb.updateHead(created=TIMESTAMP, modified=TIMESTAMP, fontRevision=float(VERSION), lowestRecPPEM=16)
    out = io.BytesIO()
    fb.save(out)
    return out.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--glyphs", default=os.path.join(ROOT, "assets", "glyphs.txt"))
    parser.add_argument("--out", default=os.path.join(ROOT, "assets", "font", "Miranekuto.ttf"))
    parser.add_argument("--check", action="store_true", help="only compare with the file at --out")
    args = parser.parse_args()
    try:
        with open(args.glyphs, encoding="utf-8") as f:
            cells = parse_glyphs(f.read())
    except (OSError, GlyphError) as e:
        print(f"{args.glyphs}: {e}", file=sys.stderr)
        return 2
    return write_or_check({args.out: build_font(cells)}, args.check, args.glyphs)


if __name__ == "__main__":
    sys.exit(main())
