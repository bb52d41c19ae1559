# SPDX-License-Identifier: MIT
"""What the asset generators share: the BMP headers, atomic writes, and --check."""

import os
import struct
import sys
import tempfile

# The project's folder; assets/ lies below it.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def file_header(offset, pixel_bytes):
    """The 14-byte file header of a BMP whose pixels start at offset."""
    return struct.pack("<2sIHHI", b"BM", offset + pixel_bytes, 0, 0, offset)


def info_header(width, height, bpp, colours, image_size=0, pixels_per_metre=0):
    """A 40-byte information header, uncompressed, rows bottom-up."""
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, image_size,
                       pixels_per_metre, pixels_per_metre, colours, 0)


def write_atomically(path, data):
    """Replaces path with data only once the new file is complete."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + "-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def write_or_check(outputs, check, source):
    """Writes every {path: bytes} of outputs, or with check only compares them
    with the files there and names each one that differs. Returns the exit status."""
    stale = []
    for path, data in outputs.items():
        if check:
            try:
                with open(path, "rb") as f:
                    current = f.read() == data
            except OSError:
                current = False
            if not current:
                stale.append(path)
        else:
            try:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                write_atomically(path, data)
            except OSError as e:
                print(f"{path}: cannot write: {e.strerror}", file=sys.stderr)
                return 2
    for path in stale:
        print(f"{path} does not match {source}; run the generator without --check", file=sys.stderr)
    return 1 if stale else 0
