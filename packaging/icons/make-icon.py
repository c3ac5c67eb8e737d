#!/usr/bin/env python3
"""Draws the Lorimet light bulb (a lit yellow bulb on black, 32 x 32, 16 colours).

Writes lorimet.png, lorimet-256.png (the same picture scaled up 8 times, for
high-DPI desktops) and lorimet.ico beside this script. Standard library only,
so the pictures can be remade anywhere: python3 packaging/icons/make-icon.py
"""

import math
import os
import struct
import sys
import zlib

SIZE = 32

PALETTE = [
    (0, 0, 0),        # 0 background
    (255, 255, 230),  # 1 hottest glass, highlight
    (255, 246, 140),  # 2 light yellow glass
    (255, 226, 40),   # 3 yellow glass
    (250, 186, 20),   # 4 deep yellow glass, towards the rim
    (214, 128, 10),   # 5 orange rim
    (120, 66, 6),     # 6 dark glow outline
    (255, 210, 60),   # 7 glow rays
    (150, 110, 20),   # 8 faint ray tips
    (255, 255, 255),  # 9 filament
    (226, 226, 220),  # 10 base highlight
    (170, 170, 164),  # 11 base
    (112, 112, 108),  # 12 base thread shadow
    (66, 66, 64),     # 13 base dark edge, contact
    (255, 160, 40),   # 14 filament glow
    (40, 40, 40),     # 15 contact tip
]
assert len(PALETTE) <= 16

# Glass: a sphere and a neck that narrows to the screw base.
CX, CY, R = 16.0, 13.0, 8.6
NECK_TOP, NECK_BOTTOM = 17.0, 22.0
NECK_TOP_HALF, NECK_BOTTOM_HALF = 6.2, 4.0
BASE_TOP, BASE_BOTTOM, BASE_HALF = 22.0, 28.0, 4.0


def glass_depth(x, y):
    """How far (x, y) lies inside the glass, in pixels; negative outside."""
    sphere = R - math.hypot(x - CX, y - CY)
    if NECK_TOP <= y <= NECK_BOTTOM:
        t = (y - NECK_TOP) / (NECK_BOTTOM - NECK_TOP)
        half = NECK_TOP_HALF + (NECK_BOTTOM_HALF - NECK_TOP_HALF) * t
        neck = min(half - abs(x - CX), NECK_BOTTOM - y + 1.0)
        return max(sphere, neck)
    return sphere


def glass_colour(x, y, depth):
    if depth < 0.9:
        return 5
    angle = math.degrees(math.atan2(y - CY, x - CX))
    # A streak of reflected light along the upper left of the glass.
    if depth < 2.4 and -165 <= angle <= -110:
        return 1
    if depth < 2.0:
        return 4
    # The glass is brightest around the glowing wire.
    if math.hypot((x - CX) * 0.8, y - (CY + 0.5)) < 4.2:
        return 2
    return 3


def filament(x, y):
    """A coiled wire held by two posts, the lit heart of the bulb."""
    px, py = int(x), int(y - CY) + 13
    if px in (13, 18) and 14 <= py <= 21:
        return 5
    coil = {(13, 13), (14, 12), (15, 12), (16, 12), (17, 12), (18, 13)}
    if (px, py) in coil:
        return 9
    if (px, py) in {(14, 11), (15, 11), (16, 11), (17, 11)}:
        return 14
    return None


def base_colour(x, y):
    px, py = int(x), int(y)
    if BASE_TOP <= y < BASE_BOTTOM and abs(x - CX) < BASE_HALF:
        # Screw threads: a shadow every other row, lit from the left.
        row = py - int(BASE_TOP)
        col = px - int(CX - BASE_HALF)
        edge = col in (0, 7)
        if row % 2 == 1:
            return 13 if edge else 12
        if edge:
            return 12
        return 10 if col in (1, 2) else 11
    # Rounded bottom and the contact tip.
    if py == 28 and abs(x - CX) < 3.0:
        return 13
    if py == 29 and abs(x - CX) < 1.8:
        return 15 if abs(x - CX) > 1.0 else 13
    return None


RAYS_DEG = [-90, -55, -125, -20, -160, 15, 165]


def ray_colour(x, y):
    dx, dy = x - CX, y - CY
    r = math.hypot(dx, dy)
    if not (R + 1.6 <= r <= R + 5.2):
        return None
    angle = math.degrees(math.atan2(dy, dx))
    for a in RAYS_DEG:
        diff = (angle - a + 180) % 360 - 180
        # Keep each ray about one pixel wide, whatever its distance.
        if abs(math.radians(diff)) * r < 0.62:
            return 7 if r <= R + 4.0 else 8
    return None


def draw():
    pixels = [[0] * SIZE for _ in range(SIZE)]
    for py in range(SIZE):
        for px in range(SIZE):
            x, y = px + 0.5, py + 0.5
            colour = base_colour(x, y)
            if colour is None:
                depth = glass_depth(x, y)
                if depth >= 0:
                    colour = filament(x, y) or glass_colour(x, y, depth)
                elif depth > -0.8:
                    colour = 6
                else:
                    colour = ray_colour(x, y) or 0
            pixels[py][px] = colour
    return pixels


def scaled(pixels, factor):
    return [[c for c in row for _ in range(factor)] for row in pixels for _ in range(factor)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(pixels):
    """An indexed-colour PNG, 4 bits per pixel."""
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for i in range(0, width, 2):
            raw.append(row[i] << 4 | (row[i + 1] if i + 1 < width else 0))
    header = struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0)
    plte = b"".join(bytes(c) for c in PALETTE)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", plte)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico(pixels):
    """A Windows icon with one 32 x 32, 16-colour bitmap (the classic form every tool reads)."""
    height, width = len(pixels), len(pixels[0])
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    palette += b"\0\0\0\0" * (16 - len(PALETTE))
    colour_rows = b"".join(
        bytes(row[i] << 4 | row[i + 1] for i in range(0, width, 2)) for row in reversed(pixels))
    mask_rows = b"\0" * (((width + 31) // 32) * 4 * height)  # every pixel opaque
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0,
                       len(colour_rows) + len(mask_rows), 0, 0, 16, 0)
    image = info + palette + colour_rows + mask_rows
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1:
        out = sys.argv[1]
    pixels = draw()
    with open(os.path.join(out, "lorimet.png"), "wb") as f:
        f.write(png(pixels))
    with open(os.path.join(out, "lorimet-256.png"), "wb") as f:
        f.write(png(scaled(pixels, 8)))
    with open(os.path.join(out, "lorimet.ico"), "wb") as f:
        f.write(ico(pixels))


if __name__ == "__main__":
    main()
