#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Builds the fonts of the script in assets/font/ from assets/glyphs.txt.

Two faces: "Miranekuto", the 16 x 16 cells, and "Miranekuto Narrow", the cells squeezed to
8 x 16 as the tool's 8-pixel cells squeeze them (a column is ink where either of its two
source columns is). Each face is written as
  - TrueType (.ttf): every cell's pixels traced into closed outlines (outer outlines and holes,
    pixel corners only), 64 units to the pixel on a 1024-unit em, plus a 16-pixel bitmap
    strike (EBDT/EBLC) of the same cells, which renderers take at that size unsmoothed;
  - WOFF2 (.woff2): the same font compressed for web pages;
  - BDF (.bdf) and PCF (.pcf, by bdftopcf): the cells as an X bitmap font;
  - OTB (.otb): the TrueType font without its outlines, with strikes at 16 and 32 pixels: a
    bitmap-only OpenType font as Pango wants one, with the TrueType font's advances, line and
    names.

The characters are those the tool draws as glyphs: A-Z and a-z, 0-9, "&", "=" and the
half-width katakana of the symbols; a space is an empty cell. Every other character is left
out, so programs draw it in another face. Every file is reproducible (fixed timestamps), so
--check can compare bytes.

Runs with the system's Python, which has fontTools and brotli (Debian's python3-fonttools,
python3-brotli), and needs bdftopcf (xfonts-utils).
"""

import argparse
import io
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_atlases import ATLASES, GLYPH, ROOT, GlyphError, parse_glyphs  # noqa: E402
from bmp_file import write_or_check  # noqa: E402

from fontTools.fontBuilder import FontBuilder  # noqa: E402
from fontTools.pens.ttGlyphPen import TTGlyphPen  # noqa: E402
from fontTools.ttLib import TTFont, newTable  # noqa: E402
from fontTools.ttLib.tables import ttProgram  # noqa: E402
from fontTools.ttLib.tables.BitmapGlyphMetrics import BigGlyphMetrics  # noqa: E402
from fontTools.ttLib.tables.E_B_D_T_ import ebdt_bitmap_format_5  # noqa: E402
from fontTools.ttLib.tables.E_B_L_C_ import SbitLineMetrics, Strike, eblc_index_sub_table_2  # noqa: E402

UNITS_PER_PIXEL = 64
EM = GLYPH * UNITS_PER_PIXEL
# The scales of the bitmap strikes (16 x scale pixels) of the TrueType and the OTB fonts.
TTF_STRIKES = (1,)
OTB_STRIKES = (1, 2)
# How far an ink corner where two pixels meet diagonally is cut back, in font units.
CORNER_CUT = 1
# The cell is the line: 15 rows above the baseline, so ink (rows 1-14) stands on it, 1 below.
BASELINE_ROW = 15
ASCENT = BASELINE_ROW * UNITS_PER_PIXEL
DESCENT = EM - ASCENT
# 2026-01-01 00:00:00 UTC in seconds since 1904, the font's epoch: a fixed stamp keeps the bytes stable.
TIMESTAMP = 3850070400
VERSION = "2.000"
# The resolution the X fonts are drawn for, and their size in decipoints at it.
X_DPI = 75
X_POINT_SIZE = round(GLYPH * 722.7 / X_DPI)

# The code page 932 byte of each symbol cell and the Unicode character it is.
SYMBOL_CHARACTERS = {0x26: 0x0026, 0xD2: 0xFF92, 0x3D: 0x003D, 0xC4: 0xFF84, 0xBB: 0xFF7B, 0xB5: 0xFF75, 0xBC: 0xFF7C}
SYMBOL_NAMES = {0x26: "ampersand", 0xD2: "me.halfwidth", 0x3D: "equal", 0xC4: "to.halfwidth",
                0xBB: "sa.halfwidth", 0xB5: "o.halfwidth", 0xBC: "shi.halfwidth"}
DIGIT_NAMES = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]

COPYRIGHT = "Copyright 2026 The Miranekuto Project Authors"
LICENSE = ("This Font Software is licensed under the SIL Open Font License, Version 1.1. "
           "This license is available with a FAQ at: https://openfontlicense.org")


class Face:
    """One face: its names, its cell width in pixels and its glyphs as grids of pixels."""

    def __init__(self, family, file_stem, ps_family, width, width_class, setwidth):
        self.family = family
        self.file_stem = file_stem
        self.ps_name = f"{ps_family}-Regular"
        self.width = width
        self.width_class = width_class  # OS/2: 5 normal, 1 half the normal width
        self.setwidth = setwidth  # the X font name's width word
        self.glyphs = {}  # glyph name -> rows of booleans (True = ink), in glyph order
        self.cmap = {}  # Unicode -> glyph name


def squeeze(rows):
    """A cell as the 8-pixel cells draw it: column x is ink where column 2x or 2x + 1 is."""
    return [[row[2 * x] or row[2 * x + 1] for x in range(len(row) // 2)] for row in rows]


def notdef_rows():
    """An empty box, as fonts show a character they lack: rows 3-14, columns 2-13."""
    rows = [[False] * GLYPH for _ in range(GLYPH)]
    for y in range(3, 15):
        for x in range(2, 14):
            rows[y][x] = y in (3, 14) or x in (2, 13)
    return rows


def make_faces(cells):
    """The two faces of the cells of glyphs.txt."""
    regular = Face("Miranekuto", "Miranekuto", "Miranekuto", GLYPH, 5, "Normal")
    narrow = Face("Miranekuto Narrow", "Miranekuto-Narrow", "MiranekutoNarrow", GLYPH // 2, 1, "Narrow")
    shapes = {".notdef": notdef_rows(), "space": [[False] * GLYPH for _ in range(GLYPH)]}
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
            shapes[glyph_name] = cells[name][i]
    for face in (regular, narrow):
        face.cmap = dict(cmap)
        face.glyphs = {g: rows if face.width == GLYPH else squeeze(rows) for g, rows in shapes.items()}
    return regular, narrow


def trace(rows):
    """Closed outlines of the ink of a grid (rows of booleans, True = ink), y down.

    Every boundary between ink and paper becomes a unit edge with ink on its right; the edges
    are joined into loops (outer outlines clockwise on the screen, holes anticlockwise), turning
    towards the ink where two pieces touch only at a corner, so no loop crosses itself (it may
    touch itself or another loop there; glyph_of keeps them apart). Straight runs are merged, so
    each loop is the list of its corners, starting at its top left corner."""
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


def diagonal(rows, v):
    """Whether two cells' pixels meet only at the corner v: of the four pixels around it, two
    diagonal ones are ink and the other two paper."""
    x, y = v

    def ink(px, py):
        return 0 <= py < len(rows) and 0 <= px < len(rows[0]) and rows[py][px]

    nw, ne, sw, se = ink(x - 1, y - 1), ink(x, y - 1), ink(x - 1, y), ink(x, y)
    return nw == se and ne == sw and nw != ne


def sign(n):
    return (n > 0) - (n < 0)


def glyph_of(rows):
    """A TrueType glyph of a cell: y up, the baseline at BASELINE_ROW. The loops keep their turn
    as they look (ink on the right: outer outlines clockwise), as TrueType wants them.

    Where two pixels meet only at a corner, each outline would touch itself or the other one
    there, which font validators reject as a self-intersection (fontlint) and some renderers
    repair. So each of the two ink corners is cut by CORNER_CUT units (a 64th of a pixel): the
    outlines stay apart, and no pixel changes, since a pixel's centre lies half a pixel from
    every corner (at sizes that are multiples of 16 pixels up to 496, and at 16 hinted or not)."""
    pen = TTGlyphPen(None)
    for corners in trace(rows):
        points = []
        for i, (x, y) in enumerate(corners):
            px, py = x * UNITS_PER_PIXEL, (BASELINE_ROW - y) * UNITS_PER_PIXEL
            if not diagonal(rows, (x, y)):
                points.append((px, py))
                continue
            # The directions in and out, y up; the corner becomes a short cut between them.
            (ax, ay), (bx, by) = corners[i - 1], corners[(i + 1) % len(corners)]
            din = (sign(x - ax), -sign(y - ay))
            dout = (sign(bx - x), -sign(by - y))
            points.append((px - CORNER_CUT * din[0], py - CORNER_CUT * din[1]))
            points.append((px + CORNER_CUT * dout[0], py + CORNER_CUT * dout[1]))
        pen.moveTo(points[0])
        for p in points[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def row_bytes(row):
    """A row of pixels as bytes, the leftmost pixel in the top bit, padded with paper."""
    out = bytearray((len(row) + 7) // 8)
    for x, ink in enumerate(row):
        if ink:
            out[x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def setup_strikes(font, face, scales):
    """Adds a bitmap strike for each scale, at 16 x scale pixels: every glyph a whole cell (width
    x 16, its top left at the cell's) with each pixel a square of scale x scale, stored
    bit-aligned with the metrics kept once for all (EBLC index format 2, EBDT image format 5),
    so a renderer at that size draws the cells themselves."""
    strikes, strike_data = [], []
    for scale in scales:
        width, height, baseline = face.width * scale, GLYPH * scale, BASELINE_ROW * scale
        line = SbitLineMetrics()
        for field, value in (("ascender", baseline), ("descender", baseline - height), ("widthMax", width),
                             ("caretSlopeNumerator", 1), ("caretSlopeDenominator", 0), ("caretOffset", 0),
                             ("minOriginSB", 0), ("minAdvanceSB", 0), ("maxBeforeBL", baseline),
                             ("minAfterBL", baseline - height), ("pad1", 0), ("pad2", 0)):
            setattr(line, field, value)
        metrics = BigGlyphMetrics()
        for field, value in (("height", height), ("width", width), ("horiBearingX", 0), ("horiBearingY", baseline),
                             ("horiAdvance", width), ("vertBearingX", -(width // 2)), ("vertBearingY", 0),
                             ("vertAdvance", height)):
            setattr(metrics, field, value)

        strike = Strike()
        size = strike.bitmapSizeTable
        size.hori = line
        size.vert = line
        size.colorRef = 0
        size.ppemX = size.ppemY = height
        size.bitDepth = 1
        size.flags = 1  # horizontal metrics
        index = eblc_index_sub_table_2(None, None)
        index.indexFormat = 2
        index.imageFormat = 5
        index.imageSize = width * height // 8
        index.metrics = metrics
        index.names = list(face.glyphs)
        strike.indexSubTables = [index]
        strikes.append(strike)

        images = {}
        for name, rows in face.glyphs.items():
            image = ebdt_bitmap_format_5(None, None)
            enlarged = [[ink for ink in row for _ in range(scale)] for row in rows for _ in range(scale)]
            # Rows of whole bytes (the widths are multiples of 8): bit- and byte-aligned alike.
            image.imageData = b"".join(row_bytes(r) for r in enlarged)
            images[name] = image
        strike_data.append(images)

    eblc = newTable("EBLC")
    eblc.version = 2.0
    eblc.strikes = strikes
    ebdt = newTable("EBDT")
    ebdt.version = 2.0
    ebdt.strikeData = strike_data
    font["EBDT"] = ebdt
    font["EBLC"] = eblc


def name_strings(face):
    """The name table of every sfnt font of a face: names, version and licence."""
    return {
        "copyright": COPYRIGHT,
        "familyName": face.family,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{VERSION};MIRA;{face.ps_name}",
        "fullName": face.family,
        "version": f"Version {VERSION}",
        "psName": face.ps_name,
        "description": f"The ミラネクト script: letters, digits and symbols drawn on a {face.width} x {GLYPH} pixel grid.",
        "licenseDescription": LICENSE,
        "licenseInfoURL": "https://openfontlicense.org",
    }


def build_sfnt(face):
    """The face as a TrueType font with its strike, the same font as WOFF2, and its strike
    alone as OTB."""
    glyphs = {name: glyph_of(rows) for name, rows in face.glyphs.items()}
    order = list(glyphs)
    advance = face.width * UNITS_PER_PIXEL

    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(face.cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    fb.setupHorizontalMetrics({g: (advance, getattr(glyf[g], "xMin", 0)) for g in order})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable(name_strings(face))
    fb.setupOS2(
        version=4, achVendID="MIRA", usWeightClass=400, usWidthClass=face.width_class, fsType=0,
        fsSelection=0x40 | 0x80,  # regular, typo metrics
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT, sxHeight=ASCENT - 2 * UNITS_PER_PIXEL,
        sCapHeight=ASCENT - 2 * UNITS_PER_PIXEL, ulCodePageRange1=(1 << 0) | (1 << 17),  # Latin 1, JIS
        usDefaultChar=0, usBreakChar=0x20, usMaxContext=0)
    fb.setupPost(isFixedPitch=1, underlinePosition=-UNITS_PER_PIXEL, underlineThickness=UNITS_PER_PIXEL)
    fb.updateHead(created=TIMESTAMP, modified=TIMESTAMP, fontRevision=float(VERSION), lowestRecPPEM=16)
    setup_strikes(fb.font, face, TTF_STRIKES)
    # A control program that does nothing. FreeType hands a TrueType font without any program
    # to its autohinter, which moves stems by a fraction of a pixel (grey columns at 32 pixels
    # with full hinting); with one, its interpreter runs it and leaves the outlines as drawn.
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["PUSHB[ ]", "0", "POP[ ]"])
    fb.font["prep"] = prep
    fb.font["maxp"].maxStackElements = 1
    ttf = io.BytesIO()
    fb.save(ttf)
    fb.font.flavor = "woff2"
    woff2 = io.BytesIO()
    fb.font.save(woff2)
    return ttf.getvalue(), woff2.getvalue(), bitmap_only(ttf.getvalue(), face)


def bitmap_only(ttf, face):
    """The TrueType font without its outlines (glyf, loca, prep; maxp of version 0.5), with strikes at
    16 and 32 pixels: a bitmap-only OpenType font (OTB), as Pango draws bitmap faces from (it
    would smooth the 16-pixel strike enlarged to 32). Every other table is the TrueType font's,
    so advances, line, names and ranges agree by construction."""
    font = TTFont(io.BytesIO(ttf), recalcBBoxes=False, recalcTimestamp=False)
    del font["glyf"], font["loca"], font["prep"]
    setup_strikes(font, face, OTB_STRIKES)
    font["maxp"].tableVersion = 0x00005000
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def xlfd(face):
    """The X font name of a face."""
    return (f"-Miranekuto-{face.family}-Medium-R-{face.setwidth}--{GLYPH}-{X_POINT_SIZE}-{X_DPI}-{X_DPI}"
            f"-C-{face.width * 10}-ISO10646-1")


def build_bdf(face):
    """The face as a BDF font: one character cell of width x 16 per character, the baseline
    one row above the cell's bottom, every character at its Unicode code."""
    width = face.width
    properties = [
        ("FOUNDRY", '"Miranekuto"'), ("FAMILY_NAME", f'"{face.family}"'), ("WEIGHT_NAME", '"Medium"'),
        ("SLANT", '"R"'), ("SETWIDTH_NAME", f'"{face.setwidth}"'), ("ADD_STYLE_NAME", '""'),
        ("PIXEL_SIZE", GLYPH), ("POINT_SIZE", X_POINT_SIZE), ("RESOLUTION_X", X_DPI), ("RESOLUTION_Y", X_DPI),
        ("SPACING", '"C"'), ("AVERAGE_WIDTH", width * 10), ("CHARSET_REGISTRY", '"ISO10646"'),
        ("CHARSET_ENCODING", '"1"'), ("FONT_ASCENT", BASELINE_ROW), ("FONT_DESCENT", GLYPH - BASELINE_ROW),
        ("DEFAULT_CHAR", 0x20), ("FONT_VERSION", f'"{VERSION}"'), ("COPYRIGHT", f'"{COPYRIGHT}"'),
        ("NOTICE", f'"{LICENSE}"'),
    ]
    lines = ["STARTFONT 2.1", f"FONT {xlfd(face)}", f"SIZE {GLYPH} {X_DPI} {X_DPI}",
             f"FONTBOUNDINGBOX {width} {GLYPH} 0 {BASELINE_ROW - GLYPH}", f"STARTPROPERTIES {len(properties)}"]
    lines += [f"{key} {value}" for key, value in properties]
    lines += ["ENDPROPERTIES", f"CHARS {len(face.cmap)}"]
    for code in sorted(face.cmap):
        glyph = face.cmap[code]
        name = chr(code) if glyph.isupper() and len(glyph) == 1 else glyph  # "a" and "A" draw alike
        lines += [f"STARTCHAR {name}", f"ENCODING {code}", f"SWIDTH {width * 1000 // GLYPH} 0", f"DWIDTH {width} 0",
                  f"BBX {width} {GLYPH} 0 {BASELINE_ROW - GLYPH}", "BITMAP"]
        lines += [row_bytes(r).hex().upper() for r in face.glyphs[glyph]]
        lines.append("ENDCHAR")
    lines.append("ENDFONT")
    return ("\n".join(lines) + "\n").encode("ascii")


def run_tool(command, bdf, suffix):
    """The output of a font tool run on a BDF font in a private folder."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "face.bdf")
        target = os.path.join(folder, "face" + suffix)
        with open(source, "wb") as f:
            f.write(bdf)
        subprocess.run(command + ["-o", target, source], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        with open(target, "rb") as f:
            return f.read()


FORMATS = ("ttf", "woff2", "bdf", "pcf", "otb")


def build_all(cells, formats):
    """{file name: bytes} of every file of the formats asked for."""
    outputs = {}
    for face in make_faces(cells):
        bdf = build_bdf(face)
        outputs[face.file_stem + ".bdf"] = bdf
        if {"ttf", "woff2", "otb"} & formats:
            sfnt = build_sfnt(face)
            for suffix, data in zip((".ttf", ".woff2", ".otb"), sfnt):
                outputs[face.file_stem + suffix] = data
        if "pcf" in formats:
            outputs[face.file_stem + ".pcf"] = run_tool(["bdftopcf"], bdf, ".pcf")
    return {name: data for name, data in outputs.items() if name.rsplit(".", 1)[1] in formats}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--glyphs", default=os.path.join(ROOT, "assets", "glyphs.txt"))
    parser.add_argument("--out", default=os.path.join(ROOT, "assets", "font"), help="folder of the font files")
    parser.add_argument("--format", action="append", choices=FORMATS,
                        help="only this format (may be repeated; default all)")
    parser.add_argument("--check", action="store_true", help="only compare with the files in --out")
    args = parser.parse_args()
    try:
        with open(args.glyphs, encoding="utf-8") as f:
            cells = parse_glyphs(f.read())
    except (OSError, GlyphError) as e:
        print(f"{args.glyphs}: {e}", file=sys.stderr)
        return 2
    try:
        outputs = build_all(cells, set(args.format or FORMATS))
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"cannot build the fonts: {e}", file=sys.stderr)
        return 2
    return write_or_check({os.path.join(args.out, name): data for name, data in outputs.items()},
                          args.check, args.glyphs)


if __name__ == "__main__":
    sys.exit(main())
