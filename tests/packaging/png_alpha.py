#!/usr/bin/env python3
"""Checks that each RGBA PNG given shows its picture on a transparent ground: the four
corners fully transparent, the middle fully opaque. Prints one line per fault."""

import struct
import sys
import zlib


def pixels(path):
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                raise ValueError(f"depth {depth}, colour type {colour}: not 8-bit RGBA")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4 + 1
    rows = []
    for y in range(height):
        if raw[y * stride] != 0:
            raise ValueError("a row uses a PNG filter; only unfiltered rows are read here")
        rows.append(raw[y * stride + 1:(y + 1) * stride])
    return rows, width, height


def main():
    faults = 0
    for path in sys.argv[1:]:
        try:
            rows, width, height = pixels(path)
        except (OSError, ValueError, zlib.error) as e:
            print(f"{path}: {e}")
            faults += 1
            continue
        alpha = lambda x, y: rows[y][x * 4 + 3]
        corners = [alpha(x, y) for x in (0, width - 1) for y in (0, height - 1)]
        if any(corners):
            print(f"{path}: corners not transparent (alpha {corners})")
            faults += 1
        if alpha(width // 2, height // 2) != 255:
            print(f"{path}: middle not opaque (alpha {alpha(width // 2, height // 2)})")
            faults += 1
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
