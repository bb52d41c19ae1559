#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the hostile pictures --read must read in proportion to their size,
and with --measure RENDERER prints each one's peak memory, time and result.

    fuzz/hostile_pictures.py OUTDIR [--measure build/cli/miranekuto-render]

The small ones are kept as seeds in fuzz/corpus/picture_reader; the large
ones (made by the renderer itself) are only made here.
"""
import os
import resource
import struct
import subprocess
import sys
import time
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, rows_data, interlace=0, extra=b"", palette=None):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    out += extra
    if palette is not None:
        out += chunk(b"PLTE", palette)
    out += chunk(b"IDAT", rows_data) + chunk(b"IEND", b"")
    return out


def compressed_zeros(count, level=9):
    z = zlib.compressobj(level)
    piece = bytes(1 << 20)
    out = []
    while count > 0:
        n = min(count, len(piece))
        out.append(z.compress(piece[:n]))
        count -= n
    out.append(z.flush())
    return b"".join(out)


def make(outdir, renderer=None):
    os.makedirs(outdir, exist_ok=True)
    files = {}
    bw = b"\x00\x00\x00\xff\xff\xff"
    # 69 bytes claiming 268,435,456 x 1 RGBA pixels.
    files["claims-2p28x1.png"] = png(1 << 28, 1, 8, 6, zlib.compress(b"\x00" * 16))
    # A zlib bomb of that size: 1 GiB of zeros in about 1 MB.
    files["bomb-2p28x1.png"] = png(1 << 28, 1, 8, 6, compressed_zeros(1 + (1 << 30)))
    # A one-bit 16384 x 16384 checkerboard, every row unlike the one above.
    rows = (b"\x00" + b"\x55" * 2048 + b"\x00" + b"\xaa" * 2048) * 8192
    files["checkerboard-16384.png"] = png(16384, 16384, 1, 3, zlib.compress(rows, 9), palette=bw)
    # 200 compressed iTXt chunks of 15 MiB each, around a 16 x 16 picture.
    text = zlib.compress(b"A" * (15 << 20), 9)
    itxt = b"".join(chunk(b"iTXt", b"Comment\x00\x01\x00\x00\x00" + text) for _ in range(200))
    files["itxt-200.png"] = png(16, 16, 1, 3, zlib.compress(b"\x00\x00\x00" * 16), extra=itxt, palette=bw)
    # An interlaced 16384 x 16384 palette picture of one colour in 32 KB
    # (its image data cut short: no 32 KB can hold it).
    raw = []
    for x0, y0, dx, dy in ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)):
        w, h = (16384 - x0 + dx - 1) // dx, (16384 - y0 + dy - 1) // dy
        raw.append((1 + w) * h)
    files["interlaced-16384.png"] = png(16384, 16384, 8, 3, compressed_zeros(sum(raw))[:32 << 10], interlace=1,
                                        palette=bw)
    # An interlaced picture whose image data ends half-way through its passes.
    noise = bytes((i * 7919 >> 5) & 1 for i in range(64 * 64 * 2))
    stream = zlib.compress(noise, 0)
    files["interlaced-cut.png"] = png(64, 64, 8, 3, stream[: len(stream) // 2], interlace=1, palette=bw)
    # A kept text holding terminal commands and bytes that are no UTF-8.
    evil = b"\x1b]0;title\x07\x1b[2J\x1b[6n\xff\xfe\xc0\x80\xed\xa0\x80\xc2\x9b2J\ttab\rCR\nsecond line"
    files["escapes.png"] = png(16, 16, 1, 3, zlib.compress(b"\x00\x00\x00" * 16),
                               extra=chunk(b"iTXt", b"Description\x00\x00\x00\x00\x00" + evil), palette=bw)
    # 1,080 bytes of RLE8 claiming 268,435,456 x 1 pixels, colour 0 white:
    # runs of 255 black pixels, the rest of the row unreached.
    header = struct.pack("<2sIHHI", b"BM", 1080, 0, 0, 54 + 8)
    info = struct.pack("<IiiHHIIiiII", 40, 1 << 28, 1, 1, 8, 1, 0, 0, 0, 2, 0)
    palette = b"\xff\xff\xff\x00\x00\x00\x00\x00"
    files["rle8-2p28x1.bmp"] = header + info + palette + b"\xff\x01" * ((1080 - 62) // 2)
    for name, data in files.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
    if renderer:
        text = os.path.join(outdir, "t.txt")
        with open(text, "wb") as f:
            f.write(b"HELLO 123\n" * 3)
        subprocess.run([renderer, text, "--size", "16384x16384", "-o", os.path.join(outdir, "tool-16384.bmp")], check=True)
        subprocess.run([renderer, text, "--size", "516x434", "-o", os.path.join(outdir, "window-516x434.bmp")], check=True)
    return sorted(files) + (["tool-16384.bmp", "window-516x434.bmp"] if renderer else [])


def measure(renderer, path):
    start = time.monotonic()
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        err = os.open(path + ".err", os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(fd, 1)
        os.dup2(err, 2)
        os.execv(renderer, [renderer, "--read", path])
    _, status, usage = os.wait4(pid, 0)
    with open(path + ".err", "rb") as f:
        said = f.read().decode("utf-8", "replace").strip().replace("\n", " | ")
    os.unlink(path + ".err")
    del before
    return usage.ru_maxrss / 1024, time.monotonic() - start, os.waitstatus_to_exitcode(status), said


def main():
    outdir = sys.argv[1]
    renderer = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--measure" else None
    names = make(outdir, renderer)
    if not renderer:
        return
    print(f"{'picture':28} {'bytes':>13} {'peak MiB':>9} {'seconds':>8}  exit  message")
    for name in names + ["/dev/zero"]:
        path = name if name.startswith("/") else os.path.join(outdir, name)
        size = os.path.getsize(path) if not name.startswith("/dev") else 0
        peak, seconds, code, said = measure(renderer, path)
        print(f"{os.path.basename(path):28} {size:13,} {peak:9.1f} {seconds:8.2f}  {code:4}  {said[:110]}")


if __name__ == "__main__":
    main()
