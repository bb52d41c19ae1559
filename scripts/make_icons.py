#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the desktop icons (dist/icons/hicolor/...) from assets/icon.ico and assets/glyphs.txt.

The 16 x 16 icon is the window's own (assets/icon.ico) as a PNG. The larger icon is the
script's emblem, the ミラネクトシンボル glyph (kigou cell 6), in white on the window icon's
blue tile: every glyph pixel a k x k square, so it stays crisp at 32, 48, 64, 128 and 256
pixels; the SVG is the 256-pixel drawing. Run it after editing either source and commit the
files with them; --check only reports whether the files are current.
"""

import argparse
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_atlases import GlyphError, parse_glyphs  # noqa: E402
from bmp_file import write_atomically  # noqa: E402

ICON_ID = "org.miranekuto.miranekuto"
EMBLEM = ("kigou", 6)

# Size -> pixels per glyph pixel. The 16-pixel cell fills the small sizes; the
# large ones leave a wider rim around it.
SCALES = {32: 2, 48: 3, 64: 4, 128: 7, 256: 14}

TILE = (0x00, 0x00, 0xFF)   # the blue of the window icon
RIM = (0x00, 0x00, 0x80)    # its navy edge
INK = (0xFF, 0xFF, 0xFF)


class IconError(Exception):
    pass


def read_ico(data):
    """The first image of an uncompressed ICO (1, 4, 8, 24 or 32 bits) as rows of RGBA tuples."""
    if len(data) < 22 or struct.unpack_from("<HHH", data, 0)[:2] != (0, 1):
        raise IconError("not an icon file")
    _, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    if offset + size > len(data):
        raise IconError("icon image cut short")
    header = struct.unpack_from("<IiiHHI", data, offset)
    hsize, width, height2, _, bpp, compression = header
    height = height2 // 2
    if hsize != 40 or compression != 0 or bpp not in (1, 4, 8, 24, 32):
        raise IconError("unsupported icon image")
    colors = struct.unpack_from("<I", data, offset + 32)[0] or (1 << bpp if bpp <= 8 else 0)
    pal_at = offset + hsize
    palette = [tuple(data[pal_at + 4 * i + 2 - c] for c in range(3)) for i in range(colors)]
    xor_at = pal_at + 4 * colors
    xor_stride = (width * bpp + 31) // 32 * 4
    and_at = xor_at + xor_stride * height
    and_stride = (width + 31) // 32 * 4
    if and_at + and_stride * height > offset + size:
        raise IconError("icon image cut short")
    rows = []
    for y in range(height):
        src = height - 1 - y
        xor_row = data[xor_at + src * xor_stride:]
        and_row = data[and_at + src * and_stride:]
        row = []
        for x in range(width):
            if bpp <= 8:
                bit = x * bpp
                index = (xor_row[bit // 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1)
                rgb = palette[index]
            else:
                n = bpp // 8
                b, g, r = xor_row[x * n:x * n + 3]
                rgb = (r, g, b)
            transparent = (and_row[x // 8] >> (7 - x % 8)) & 1
            row.append(rgb + ((0,) if transparent else (255,)))
        rows.append(row)
    return rows


def tile_coverage(size, x, y, radius, inset=0.0):
    """The part of pixel (x, y) inside the rounded square inset from the edges, 4 x 4 samples."""
    lo, hi = inset, size - inset
    r = radius - inset
    if lo <= x and x + 1 <= hi and lo <= y and y + 1 <= hi and (lo + r <= x <= hi - r - 1 or lo + r <= y <= hi - r - 1):
        return 1.0  # wholly inside, away from the rounded corners
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            cx = min(max(px, lo + r), hi - r)
            cy = min(max(py, lo + r), hi - r)
            if lo <= px <= hi and lo <= py <= hi and (px - cx) ** 2 + (py - cy) ** 2 <= r * r:
                inside += 1
    return inside / 16


def layout(size):
    scale = SCALES[size]
    return {
        "scale": scale,
        "origin": (size - 16 * scale) // 2,
        "radius": size * 3 / 16,
        "rim": max(1, size // 32),
    }


def draw_emblem(glyph, size):
    """The large icon at one size as rows of RGBA tuples."""
    g = layout(size)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            outer = tile_coverage(size, x, y, g["radius"])
            if outer == 0:
                row.append((0, 0, 0, 0))
                continue
            inner = tile_coverage(size, x, y, g["radius"], g["rim"])
            gx, gy = (x - g["origin"]) // g["scale"], (y - g["origin"]) // g["scale"]
            if 0 <= gx < 16 and 0 <= gy < 16 and glyph[gy][gx]:
                rgb = INK
            else:
                rgb = tuple(round(RIM[c] + (TILE[c] - RIM[c]) * inner) for c in range(3))
            row.append(rgb + (round(255 * outer),))
        rows.append(row)
    return rows


def emblem_svg(glyph):
    """The 256-pixel drawing as SVG: the tile, its rim, and the glyph as pixel squares."""
    size = 256
    g = layout(size)
    s, o, rim = g["scale"], g["origin"], g["rim"]
    runs = []
    for y in range(16):
        x = 0
        while x < 16:
            if glyph[y][x]:
                start = x
                while x < 16 and glyph[y][x]:
                    x += 1
                runs.append(f"M{o + start * s} {o + y * s}h{(x - start) * s}v{s}h-{(x - start) * s}z")
            else:
                x += 1
    hex_ = "#{:02x}{:02x}{:02x}".format
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 {size} {size}">\n'
        f'  <rect width="{size}" height="{size}" rx="{g["radius"]:g}" fill="{hex_(*RIM)}"/>\n'
        f'  <rect x="{rim}" y="{rim}" width="{size - 2 * rim}" height="{size - 2 * rim}" '
        f'rx="{g["radius"] - rim:g}" fill="{hex_(*TILE)}"/>\n'
        f'  <path shape-rendering="crispEdges" fill="{hex_(*INK)}" d="{"".join(runs)}"/>\n'
        "</svg>\n"
    ).encode()


def encode_png(rows):
    height, width = len(rows), len(rows[0])

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_pixels(data):
    """The header and decompressed pixel data of a PNG, to compare files whatever zlib wrote."""
    at, header, idat = 8, b"", b""
    while at + 8 <= len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    try:
        return header, zlib.decompress(idat)
    except zlib.error:
        return header, None


def icon_files(glyphs_text, ico_data):
    """{path under the icon folder: bytes} of every icon."""
    emblem = parse_glyphs(glyphs_text)[EMBLEM[0]][EMBLEM[1]]
    files = {f"hicolor/16x16/apps/{ICON_ID}.png": encode_png(read_ico(ico_data))}
    for size in SCALES:
        files[f"hicolor/{size}x{size}/apps/{ICON_ID}.png"] = encode_png(draw_emblem(emblem, size))
    files[f"hicolor/scalable/apps/{ICON_ID}.svg"] = emblem_svg(emblem)
    return files


def same_file(path, data):
    try:
        with open(path, "rb") as f:
            current = f.read()
    except OSError:
        return False
    if path.endswith(".png"):
        return png_pixels(current) == png_pixels(data)
    return current == data


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--glyphs", default=os.path.join(ROOT, "assets", "glyphs.txt"))
    parser.add_argument("--ico", default=os.path.join(ROOT, "assets", "icon.ico"))
    parser.add_argument("--out", default=os.path.join(ROOT, "dist", "icons"), help="folder of the icon theme")
    parser.add_argument("--check", action="store_true", help="only compare with the files in --out")
    args = parser.parse_args()
    try:
        with open(args.glyphs, encoding="utf-8") as f:
            glyphs_text = f.read()
        with open(args.ico, "rb") as f:
            ico_data = f.read()
        files = icon_files(glyphs_text, ico_data)
    except (OSError, GlyphError, IconError, struct.error, IndexError) as e:
        print(f"make_icons: {e}", file=sys.stderr)
        return 2
    stale = []
    for name, data in files.items():
        path = os.path.join(args.out, name)
        if args.check:
            if not same_file(path, data):
                stale.append(path)
        else:
            write_atomically(path, data)
    for path in stale:
        print(f"{path} does not match {args.glyphs} and {args.ico}", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
