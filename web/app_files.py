#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes what a browser needs to install the page as an app, beside it: the web
app manifest and the window's icon enlarged to 192 and 512 pixels as PNG (each
icon pixel a square block, so it stays the crisp 16-pixel picture).
   app_files.py ICON.ico OUT_DIR"""
import json
import os
import struct
import sys
import zlib


def icon_pixels(data):
    """The rows of RGBA tuples of the first image of an .ico of 4 or 8 bits a pixel."""
    offset, = struct.unpack_from("<I", data, 6 + 12)
    size, width, height2, _, bpp = struct.unpack_from("<IiiHH", data, offset)
    height = height2 // 2
    colours = 1 << bpp
    palette = [data[offset + size + 4 * i: offset + size + 4 * i + 3] for i in range(colours)]
    pixels = offset + size + 4 * colours
    stride = ((width * bpp + 31) // 32) * 4
    mask = pixels + stride * height
    mask_stride = ((width + 31) // 32) * 4
    rows = []
    for y in range(height):
        src = height - 1 - y
        row = []
        for x in range(width):
            bit = x * bpp
            index = (data[pixels + src * stride + bit // 8] >> (8 - bpp - bit % 8)) & (colours - 1)
            b, g, r = palette[index]
            transparent = data[mask + src * mask_stride + x // 8] >> (7 - x % 8) & 1
            row.append((r, g, b, 0 if transparent else 255))
        rows.append(row)
    return rows


def png(rows, scale):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    width, height = len(rows[0]) * scale, len(rows) * scale
    raw = b"".join(b"\0" + bytes(c for p in row for p in [p] * scale for c in p)
                   for row in rows for _ in range(scale))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    icon, out = sys.argv[1:3]
    with open(icon, "rb") as f:
        rows = icon_pixels(f.read())
    icons = []
    for size in (192, 512):
        name = f"icon-{size}.png"
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(rows, size // len(rows)))
        icons.append({"src": name, "sizes": f"{size}x{size}", "type": "image/png", "purpose": "any"})
    manifest = {
        "name": "ミラネクト文字", "short_name": "ミラネクト", "lang": "ja",
        "start_url": "miranekuto.html", "scope": "./", "display": "standalone",
        "background_color": "#f0f0f0", "theme_color": "#fafafa", "icons": icons,
    }
    with open(os.path.join(out, "manifest.webmanifest"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
