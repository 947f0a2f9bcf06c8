#!/usr/bin/env python3
"""Turns a 24-bit BMP file (as the UI driver saves its pictures) into a small PNG file.

    bmp-to-png.py <picture.bmp> <picture.png>

A picture of at most 256 colours, as a box or a dialog is, is stored with a palette. The PNG
holds no time or other metadata, so that the same picture always gives the same file.
"""
import struct
import sys
import zlib

MAX_PALETTE = 256


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        raise SystemExit(f"{path}: {bits} bits a pixel, not 24")
    row_bytes = (3 * width + 3) & ~3
    rows = []
    for y in range(abs(height)):
        # Rows are stored bottom-up unless the height is negative; pixels as blue, green, red.
        source = height - 1 - y if height > 0 else y
        start = offset + source * row_bytes
        row = data[start:start + 3 * width]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    return width, abs(height), rows


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(path, width, height, rows):
    colours = sorted({pixel for row in rows for pixel in row})
    if len(colours) <= MAX_PALETTE:
        index = {colour: i for i, colour in enumerate(colours)}
        header = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
        raw = b"".join(b"\0" + bytes(index[pixel] for pixel in row) for row in rows)
        extra = chunk(b"PLTE", b"".join(bytes(colour) for colour in colours))
    else:
        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in rows)
        extra = b""
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: bmp-to-png.py <picture.bmp> <picture.png>")
    width, height, rows = read_bmp(sys.argv[1])
    write_png(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
